// Real forward transforms from real input, double and float, 2^6 to 2^16
// samples; FFTW's measured r2c plans on the same sizes when FFTW is present;
// and the STFT of a minute of audio as the client runs it.
//
// On a shared machine the speed drifts between one benchmark and the next, so
// the ratio to FFTW is also measured head to head: "ours_over_fftw" runs the
// two in alternating short bursts and reports the ratio of their best bursts.

#include "algorithms/STFT.hpp"
#include "data/ZorvicTensor.hpp"
#include "fft/ZorvicFFT.hpp"

#include <benchmark/benchmark.h>

#ifdef ZORVIC_BENCH_FFTW
#include <fftw3.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>

namespace {

using namespace zorvic::fft;

constexpr std::size_t kAlignment = 32;

// A 32-byte aligned array, so that our transforms take their vector path.
template <typename T>
struct AlignedArray
{
  explicit AlignedArray(std::size_t count)
      : data(static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t{kAlignment})))
  {
    std::mt19937 generator(42);
    for (std::size_t i = 0; i < count; ++i)
      data[i] = static_cast<T>(generator() / 4294967296.0 - 0.5);
  }
  ~AlignedArray() { ::operator delete(data, std::align_val_t{kAlignment}); }
  AlignedArray(const AlignedArray&) = delete;
  AlignedArray& operator=(const AlignedArray&) = delete;

  T* data;
};

template <typename T>
void realFFT(benchmark::State& state)
{
  const std::uint64_t log2n = static_cast<std::uint64_t>(state.range(0));
  const std::size_t   N = std::size_t(1) << log2n;
  FFTSetup<T>*        setup = nullptr;
  createSetup(&setup, log2n);
  AlignedArray<T> input(N), re(N / 2), im(N / 2);
  SplitComplex<T> output(re.data, im.data);
  for (auto _ : state)
  {
    rfft(setup, input.data, &output, N, log2n);
    benchmark::DoNotOptimize(re.data[1]);
    benchmark::ClobberMemory();
  }
  destroySetup(setup);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(N));
}

BENCHMARK_TEMPLATE(realFFT, double)->Name("rfft/double")->DenseRange(6, 16);
BENCHMARK_TEMPLATE(realFFT, float)->Name("rfft/float")->DenseRange(6, 16);

// 60 s at 44.1 kHz, window and FFT 1024, hop 512: the spectrogram the client
// decomposes at its default settings.
void stftOfOneMinute(benchmark::State& state)
{
  const zorvic::index window = 1024, hop = 512, length = 60 * 44100;
  zorvic::ZorvicTensor<double, 1> audio(length);
  std::mt19937                    generator(1);
  for (zorvic::index i = 0; i < length; ++i)
    audio.data()[i] = generator() / 4294967296.0 - 0.5;
  zorvic::algorithm::STFT stft(window, window, hop);
  zorvic::ZorvicTensor<double, 2> spectrogram(stft.numFrames(length), stft.frameSize());
  for (auto _ : state)
  {
    stft.process(audio, spectrogram);
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = static_cast<double>(spectrogram.rows());
  state.SetItemsProcessed(state.iterations() * spectrogram.rows());
}

BENCHMARK(stftOfOneMinute)->Name("stft/60s_44100Hz_w1024_h512")->Unit(benchmark::kMillisecond);

#ifdef ZORVIC_BENCH_FFTW
void fftwRealDouble(benchmark::State& state)
{
  const int     N = 1 << state.range(0);
  double*       input = fftw_alloc_real(N);
  fftw_complex* output = fftw_alloc_complex(N / 2 + 1);
  fftw_plan     plan = fftw_plan_dft_r2c_1d(N, input, output, FFTW_MEASURE);
  AlignedArray<double> values(static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) input[i] = values.data[i];
  for (auto _ : state)
  {
    fftw_execute(plan);
    benchmark::DoNotOptimize(output[1][0]);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_free(output);
  fftw_free(input);
  state.SetItemsProcessed(state.iterations() * N);
}

void fftwRealFloat(benchmark::State& state)
{
  const int      N = 1 << state.range(0);
  float*         input = fftwf_alloc_real(N);
  fftwf_complex* output = fftwf_alloc_complex(N / 2 + 1);
  fftwf_plan     plan = fftwf_plan_dft_r2c_1d(N, input, output, FFTW_MEASURE);
  AlignedArray<float> values(static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) input[i] = values.data[i];
  for (auto _ : state)
  {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(output[1][0]);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(output);
  fftwf_free(input);
  state.SetItemsProcessed(state.iterations() * N);
}

BENCHMARK(fftwRealDouble)->Name("fftw_r2c_measure/double")->DenseRange(6, 16);
BENCHMARK(fftwRealFloat)->Name("fftw_r2c_measure/float")->DenseRange(6, 16);

// Nanoseconds per call of f over a burst of `calls` calls.
template <typename F>
double burst(F&& f, int calls)
{
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(stop - start).count() / calls;
}

void oursOverFFTWDouble(benchmark::State& state)
{
  const std::uint64_t log2n = static_cast<std::uint64_t>(state.range(0));
  const int           N = 1 << log2n;
  const int           calls = std::max(1, (1 << 16) / N);
  FFTSetup<double>*   setup = nullptr;
  createSetup(&setup, log2n);
  AlignedArray<double> input(static_cast<std::size_t>(N)), re(N / 2), im(N / 2);
  SplitComplex<double> output(re.data, im.data);
  double*       fftwInput = fftw_alloc_real(N);
  fftw_complex* fftwOutput = fftw_alloc_complex(N / 2 + 1);
  fftw_plan     plan = fftw_plan_dft_r2c_1d(N, fftwInput, fftwOutput, FFTW_MEASURE);
  std::copy(input.data, input.data + N, fftwInput);
  double ours = 1e300, theirs = 1e300;
  for (auto _ : state)
  {
    ours = std::min(ours, burst([&] { rfft(setup, input.data, &output, N, log2n); }, calls));
    theirs = std::min(theirs, burst([&] { fftw_execute(plan); }, calls));
    benchmark::DoNotOptimize(re.data[1]);
    benchmark::DoNotOptimize(fftwOutput[1][0]);
  }
  state.counters["ours_ns"] = ours;
  state.counters["fftw_ns"] = theirs;
  state.counters["ratio"] = ours / theirs;
  fftw_destroy_plan(plan);
  fftw_free(fftwOutput);
  fftw_free(fftwInput);
  destroySetup(setup);
}

BENCHMARK(oursOverFFTWDouble)->Name("ours_over_fftw/double")->DenseRange(6, 16)->MinTime(1.0);
#endif

} // namespace
