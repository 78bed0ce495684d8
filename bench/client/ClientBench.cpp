// A whole request of the NNDSVD client (STFT, magnitudes, decomposition,
// writing both buffers, on in-memory buffers) on 44.1 kHz noise and on a
// tonal signal at the default settings, 10, 60 and 300 s long, and the
// request's peak memory, measured in a fresh child process, as a multiple of
// the magnitude matrix. scripts/bench sets these beside their peers.

#include "clients/NNDSVDClient.hpp"
#include "clients/common/ClientParameters.hpp"
#include "clients/common/JobContext.hpp"
#include "clients/common/MemoryBufferAdaptor.hpp"
#include "clients/common/TensorBufferAdaptor.hpp"

#include "data/ZorvicTensor.hpp"

#include <benchmark/benchmark.h>

#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace {

using zorvic::index;
using namespace zorvic::client;

constexpr double kSampleRate = 44100.0;
constexpr index  kHop = 512; // the default window of 1024, halved
constexpr index  kBins = 513;

index sourceFrames(index seconds) { return seconds * static_cast<index>(kSampleRate); }

enum Signal : int64_t { kNoise, kTonal };

// A host buffer of one channel, from which the in-memory source copies:
// noise in [-1, 1), or four harmonics at falling levels (what the numpy peer
// analyses too).
class SignalBuffer : public TensorBufferAdaptor
{
public:
  SignalBuffer(index frames, Signal signal) : TensorBufferAdaptor(frames, 1)
  {
    std::mt19937_64                       generator(2024);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const double                          tones[] = {220.0, 330.0, 440.0, 660.0};
    for (index i = 0; i < frames; ++i)
    {
      double tonal = 0;
      if (signal == kTonal)
        for (int t = 0; t < 4; ++t)
          tonal += std::sin(2 * M_PI * tones[t] * static_cast<double>(i) / kSampleRate) / (t + 1);
      mSamples.data()[i] = signal == kNoise ? uniform(generator) : static_cast<float>(0.2 * tonal);
    }
  }

  bool        acquire() const override { return true; }
  void        release() const override {}
  bool        valid() const override { return true; }
  bool        exists() const override { return true; }
  Result      resize(index, index, double) override { return Result(Result::kError, "read only"); }
  std::string asString() const override { return "noise"; }

  index  numFrames() const override { return mSamples.rows(); }
  index  numChans() const override { return 1; }
  double sampleRate() const override { return kSampleRate; }
};

// The source as a worker job sees it: an in-memory copy without an origin.
std::shared_ptr<const BufferAdaptor> source(index seconds, Signal signal)
{
  const std::shared_ptr<const BufferAdaptor> samples =
      std::make_shared<SignalBuffer>(sourceFrames(seconds), signal);
  return std::make_shared<MemoryBufferAdaptor>(samples);
}

// One request at the default settings, on fresh in-memory destinations
// (copies of an empty host buffer).
Result runRequest(const std::shared_ptr<const BufferAdaptor>& source)
{
  NNDSVDClient::ParamSetType params(persistentParameterDescriptors<NNDSVDClient>());
  params.set<NNDSVDClient::kSource>(source);
  const std::shared_ptr<BufferAdaptor> empty = std::make_shared<SignalBuffer>(0, kNoise);
  params.set<NNDSVDClient::kBases>(std::make_shared<MemoryBufferAdaptor>(empty));
  params.set<NNDSVDClient::kActivations>(std::make_shared<MemoryBufferAdaptor>(empty));
  NNDSVDClient client(params);
  JobProgress  progress;
  JobContext   context{&progress, {}};
  return client.process(context);
}

void ClientRequest(benchmark::State& state)
{
  const Signal signal = static_cast<Signal>(state.range(0));
  const index  seconds = state.range(1);
  const auto   input = source(seconds, signal);
  for (auto _ : state)
  {
    const Result result = runRequest(input);
    if (!result.ok()) state.SkipWithError(result.message().c_str());
  }
  // Time per second of audio.
  state.counters["perAudioSecond"] = benchmark::Counter(
      static_cast<double>(seconds),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ClientRequest)
    ->ArgNames({"tonal", "seconds"})
    ->Args({kNoise, 10})
    ->Args({kTonal, 10})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ClientRequest)
    ->ArgNames({"tonal", "seconds"})
    ->Args({kNoise, 60})
    ->Args({kTonal, 60})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ClientRequest)
    ->ArgNames({"tonal", "seconds"})
    ->Args({kNoise, 300})
    ->Args({kTonal, 300})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

#if defined(__linux__)
// Resident bytes now, and the most since the last resetPeak(), from the
// process's status.
double statusBytes(const std::string& field)
{
  std::ifstream status("/proc/self/status");
  std::string   line;
  while (std::getline(status, line))
    if (line.compare(0, field.size(), field) == 0)
      return std::stod(line.substr(field.size())) * 1024.0;
  return -1.0;
}

// Lowers the high-water mark to what is resident now, so that the source's
// making does not count.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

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
      const auto input = source(seconds, kNoise);
      resetPeak();
      const double baseline = statusBytes("VmRSS:");
      const bool   ok = runRequest(input).ok();
      const double peak = statusBytes("VmHWM:");
      const double magnitudeBytes =
          static_cast<double>((sourceFrames(seconds) / kHop + 1) * kBins) * sizeof(double);
      const double result =
          ok && baseline >= 0 && peak >= 0 ? (peak - baseline) / magnitudeBytes : -1.0;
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

} // namespace

BENCHMARK_MAIN();
