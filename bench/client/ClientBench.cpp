// A whole request of the NNDSVD client (STFT, magnitudes, decomposition,
// writing both buffers, on in-memory buffers) on 44.1 kHz noise at the
// default settings, beside an SVD alone of the same 60 s magnitude matrix
// (5168 x 513): Eigen's divide-and-conquer SVD as a plain call would make it
// (thin U and V of the transposed matrix), and LAPACK's when present. Also
// the request's peak memory, measured in a fresh child process, as a multiple
// of the magnitude matrix. The ratios are printed after the table.

#include "clients/NNDSVDClient.hpp"
#include "clients/common/ClientParameters.hpp"
#include "clients/common/JobContext.hpp"
#include "clients/common/MemoryBufferAdaptor.hpp"

#include "algorithms/STFT.hpp"
#include "data/ZorvicTensor.hpp"

#include <Eigen/SVD>
#include <benchmark/benchmark.h>

#ifdef ZORVIC_HAVE_LAPACKE
#include <lapacke.h>
#endif

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zorvic::index;
using namespace zorvic::client;

constexpr double kSampleRate = 44100.0;
constexpr index  kHop = 512; // the default window of 1024, halved
constexpr index  kBins = 513;

index sourceFrames(index seconds) { return seconds * static_cast<index>(kSampleRate); }

// A host buffer of one channel of noise in [-1, 1), from which the in-memory
// source copies.
class NoiseBuffer : public BufferAdaptor
{
public:
  explicit NoiseBuffer(index frames) : mSamples(frames, 1)
  {
    std::mt19937_64                       generator(2024);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (index i = 0; i < frames; ++i) mSamples.data()[i] = uniform(generator);
  }

  bool        acquire() const override { return true; }
  void        release() const override {}
  bool        valid() const override { return true; }
  bool        exists() const override { return true; }
  Result      resize(index, index, double) override { return Result(Result::kError, "read only"); }
  std::string asString() const override { return "noise"; }

  zorvic::ZorvicTensorView<const float, 1> samps(index offset, index nframes,
                                                 index chanoffset) const override
  {
    return mSamples(zorvic::SliceSpec(offset, nframes, 1), zorvic::SliceSpec(chanoffset, 1, 1))
        .col(0);
  }
  zorvic::ZorvicTensorView<const float, 1> samps(index channel) const override
  {
    return mSamples.col(channel);
  }
  zorvic::ZorvicTensorView<float, 1> samps(index offset, index nframes, index chanoffset) override
  {
    return mSamples(zorvic::SliceSpec(offset, nframes, 1), zorvic::SliceSpec(chanoffset, 1, 1))
        .col(0);
  }
  zorvic::ZorvicTensorView<float, 1> samps(index channel) override { return mSamples.col(channel); }

  index  numFrames() const override { return mSamples.rows(); }
  index  numChans() const override { return 1; }
  double sampleRate() const override { return kSampleRate; }

private:
  zorvic::ZorvicTensor<float, 2> mSamples;
};

// The source as a worker job sees it: an in-memory copy without an origin.
std::shared_ptr<const BufferAdaptor> noiseSource(index seconds)
{
  const std::shared_ptr<const BufferAdaptor> noise =
      std::make_shared<NoiseBuffer>(sourceFrames(seconds));
  return std::make_shared<MemoryBufferAdaptor>(noise);
}

// One request at the default settings, on fresh in-memory destinations
// (copies of an empty host buffer).
Result runRequest(const std::shared_ptr<const BufferAdaptor>& source)
{
  NNDSVDClient::ParamSetType params(persistentParameterDescriptors<NNDSVDClient>());
  params.set<NNDSVDClient::kSource>(source);
  const std::shared_ptr<BufferAdaptor> empty = std::make_shared<NoiseBuffer>(0);
  params.set<NNDSVDClient::kBases>(std::make_shared<MemoryBufferAdaptor>(empty));
  params.set<NNDSVDClient::kActivations>(std::make_shared<MemoryBufferAdaptor>(empty));
  NNDSVDClient client(params);
  JobProgress  progress;
  JobContext   context{&progress, {}};
  return client.process(context);
}

void ClientRequest(benchmark::State& state)
{
  const index seconds = state.range(0);
  const auto  source = noiseSource(seconds);
  for (auto _ : state)
  {
    const Result result = runRequest(source);
    if (!result.ok()) state.SkipWithError(result.message().c_str());
  }
  // Time per second of audio.
  state.counters["perAudioSecond"] = benchmark::Counter(
      static_cast<double>(seconds), benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
}
BENCHMARK(ClientRequest)->Arg(10)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ClientRequest)->Arg(60)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ClientRequest)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

// The magnitude matrix the request decomposes, transposed (bins x frames)
// as the decomposition's plain form takes it.
Eigen::MatrixXd transposedMagnitudes(index seconds)
{
  const auto               source = noiseSource(seconds);
  BufferAdaptor::ReadAccess access(source.get());
  const index               frames = access.numFrames();
  zorvic::ZorvicTensor<double, 1> signal(frames);
  signal = access.samps(0, frames, 0);
  zorvic::algorithm::STFT         stft(1024, 1024, kHop);
  zorvic::ZorvicTensor<double, 2> magnitude(stft.numFrames(frames), kBins);
  stft.process(signal, magnitude);
  return zorvic::asEigen<Eigen::Matrix>(magnitude).transpose();
}

void EigenBDCSVD(benchmark::State& state)
{
  const Eigen::MatrixXd xt = transposedMagnitudes(60);
  for (auto _ : state)
  {
    Eigen::BDCSVD<Eigen::MatrixXd> svd(xt, Eigen::ComputeThinU | Eigen::ComputeThinV);
    benchmark::DoNotOptimize(svd.matrixV().data());
  }
}
BENCHMARK(EigenBDCSVD)->Iterations(2)->Unit(benchmark::kMillisecond);

#ifdef ZORVIC_HAVE_LAPACKE
void LapackeDgesdd(benchmark::State& state)
{
  const Eigen::MatrixXd xt = transposedMagnitudes(60);
  const lapack_int      m = static_cast<lapack_int>(xt.rows());
  const lapack_int      n = static_cast<lapack_int>(xt.cols());
  const lapack_int      k = std::min(m, n);
  Eigen::VectorXd       s(k);
  Eigen::MatrixXd       u(m, k), vt(k, n);
  for (auto _ : state)
  {
    state.PauseTiming();
    Eigen::MatrixXd a = xt; // overwritten by the call
    state.ResumeTiming();
    const lapack_int info = LAPACKE_dgesdd(LAPACK_COL_MAJOR, 'S', m, n, a.data(), m, s.data(),
                                           u.data(), m, vt.data(), k);
    if (info != 0) state.SkipWithError("dgesdd failed");
  }
}
BENCHMARK(LapackeDgesdd)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

#if defined(__linux__)
// Resident bytes now, which the high-water mark may already exceed.
double residentBytes()
{
  std::ifstream statm("/proc/self/statm");
  double        pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Peak resident memory that one 60 s request adds to what the process holds
// once the source is in memory, as a multiple of the magnitude matrix
// (frames x bins doubles). Measured in a fresh child, so that nothing that
// ran earlier has raised the high-water mark.
void ClientRequestPeakMemory(benchmark::State& state)
{
  constexpr index seconds = 60;
  double          ratio = 0;
  for (auto _ : state)
  {
    int fds[2];
    if (pipe(fds) != 0)
    {
      state.SkipWithError("pipe failed");
      break;
    }
    const pid_t child = fork();
    if (child == 0)
    {
      const auto   source = noiseSource(seconds);
      const double baseline = residentBytes();
      const bool   ok = runRequest(source).ok();
      rusage       usage{};
      getrusage(RUSAGE_SELF, &usage);
      const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
      const double magnitudeBytes =
          static_cast<double>((sourceFrames(seconds) / kHop + 1) * kBins) * sizeof(double);
      const double result = ok ? (peak - baseline) / magnitudeBytes : -1.0;
      if (write(fds[1], &result, sizeof result) != sizeof result) _exit(1);
      _exit(0);
    }
    if (read(fds[0], &ratio, sizeof ratio) != sizeof ratio || ratio < 0)
      state.SkipWithError("no measurement");
    waitpid(child, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
  }
  state.counters["peakOverMagnitudes"] = ratio;
}
BENCHMARK(ClientRequestPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// The console table, then how many times longer each SVD alone takes than
// the whole 60 s request.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& runs) override
  {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        mMilliseconds[run.run_name.function_name + "/" + run.run_name.args] =
            run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override
  {
    ConsoleReporter::Finalize();
    const double request = lookUp("ClientRequest/60");
    for (const char* svd : {"EigenBDCSVD/", "LapackeDgesdd/"})
      if (request > 0 && lookUp(svd) > 0)
        std::printf("%s alone / whole 60 s request: %.2f\n", svd, lookUp(svd) / request);
  }

private:
  double lookUp(const std::string& name) const
  {
    const auto found = mMilliseconds.find(name);
    return found == mMilliseconds.end() ? 0.0 : found->second;
  }

  std::map<std::string, double> mMilliseconds;
};

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
