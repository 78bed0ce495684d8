// The decomposition on the spectrogram of 60 s of audio at the default
// settings (5168 frames x 513 bins), beside Eigen's divide-and-conquer SVD
// as a plain call would use it (OpenBLAS is timed in bench_peers).

#include <algorithms/NNDSVD.hpp>
#include <algorithms/ThinSVD.hpp>
#include <data/ZorvicTensor.hpp>

#include <Eigen/SVD>
#include <benchmark/benchmark.h>

#if defined(__unix__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <random>

namespace {

using zorvic::index;

constexpr index frames = 5168;
constexpr index bins = 513;
constexpr index maxComponents = 200;

// Uniform [0, 1) from a local generator, the same matrix on every call.
zorvic::ZorvicTensor<double, 2> randomSpectrogram()
{
  zorvic::ZorvicTensor<double, 2>        x(frames, bins);
  std::mt19937_64                        generator(42);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (index i = 0; i < x.size(); ++i) x.data()[i] = uniform(generator);
  return x;
}

void ThinSVDSingularValues(benchmark::State& state)
{
  const auto x = randomSpectrogram();
  for (auto _ : state)
  {
    zorvic::algorithm::ThinSVD svd;
    benchmark::DoNotOptimize(svd.compute(zorvic::asEigen<Eigen::Matrix>(x).transpose()));
    benchmark::DoNotOptimize(svd.singularValues().data());
  }
}
BENCHMARK(ThinSVDSingularValues)->Unit(benchmark::kMillisecond)->Iterations(3);

// A constant spectrogram, on which the divide-and-conquer SVD of the reduced
// factor fails its check and the rank-revealing fallback runs.
void ThinSVDConstantSpectrogram(benchmark::State& state)
{
  const Eigen::MatrixXd x = Eigen::MatrixXd::Constant(frames, bins, 0.37);
  for (auto _ : state)
  {
    zorvic::algorithm::ThinSVD svd;
    benchmark::DoNotOptimize(svd.compute(x.transpose()));
    benchmark::DoNotOptimize(svd.rightSingularVectors(1).data());
  }
}
BENCHMARK(ThinSVDConstantSpectrogram)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rank chosen at the default coverage (0.5) and maximum (200).
void NNDSVDProcess(benchmark::State& state)
{
  const auto                      x = randomSpectrogram();
  zorvic::ZorvicTensor<double, 2> w(maxComponents, bins), h(frames, maxComponents);
  index                           rank = 0;
  for (auto _ : state)
    rank = zorvic::algorithm::NNDSVD().process(x, w, h, 1, maxComponents, 0.5, state.range(0));
  state.counters["rank"] = double(rank);
}
BENCHMARK(NNDSVDProcess)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

void EigenBDCSVD(benchmark::State& state)
{
  const auto            x = randomSpectrogram();
  const Eigen::MatrixXd xt = zorvic::asEigen<Eigen::Matrix>(x).transpose();
  for (auto _ : state)
  {
    Eigen::BDCSVD<Eigen::MatrixXd> svd(xt, Eigen::ComputeThinU | Eigen::ComputeThinV);
    benchmark::DoNotOptimize(svd.singularValues().data());
  }
}
BENCHMARK(EigenBDCSVD)->Unit(benchmark::kMillisecond)->Iterations(2);

#if defined(__unix__)
// Peak resident memory that one process call adds, as a multiple of the size
// of X, measured in a child process so that nothing earlier counts.
void NNDSVDPeakMemory(benchmark::State& state)
{
  double ratio = 0;
  for (auto _ : state)
  {
    int fds[2];
    if (pipe(fds) != 0) state.SkipWithError("pipe failed");
    const pid_t child = fork();
    if (child == 0)
    {
      const auto                      x = randomSpectrogram();
      zorvic::ZorvicTensor<double, 2> w(maxComponents, bins), h(frames, maxComponents);
      rusage                          usage{};
      getrusage(RUSAGE_SELF, &usage);
      const long before = usage.ru_maxrss;
      zorvic::algorithm::NNDSVD().process(x, w, h, 1, maxComponents, 0.5, 3);
      getrusage(RUSAGE_SELF, &usage);
      const double added = double(usage.ru_maxrss - before) * 1024.0;
      const double result = added / (double(frames * bins) * sizeof(double));
      if (write(fds[1], &result, sizeof result) != sizeof result) _exit(1);
      _exit(0);
    }
    if (read(fds[0], &ratio, sizeof ratio) != sizeof ratio) state.SkipWithError("no result");
    waitpid(child, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
  }
  state.counters["peakOverX"] = ratio;
}
BENCHMARK(NNDSVDPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
