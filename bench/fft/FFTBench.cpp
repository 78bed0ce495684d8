// The real forward transform from real input, double and float, 2^6 to 2^16
// samples, head to head with FFTW's measured r2c plans and with itself on
// misaligned arrays; and the STFT of a minute of audio as the client runs it.
//
// On a shared machine the speed drifts between one benchmark and the next, so
// every ratio is measured within one benchmark: the contenders run in
// alternating short bursts and each keeps its best burst.
//   fftw_ratio       ours (32-byte aligned arrays) / FFTW_MEASURE r2c
//   unaligned_ratio  ours on the worst of the misaligned placements / ours aligned
// The label names that placement in bytes past a 32-byte boundary.
//
// unaligned_ratio measures the cost of alignment alone: each placement puts
// the input and the two output arrays in one block of its own at the same
// distances from one another and from the block's page-aligned start, only
// shifted by the placement's offsets. Separate allocations would also move
// the arrays relative to one another modulo 4096 (cache sets, store-to-load
// aliasing), which changes the time by itself whatever the alignment.

#include "algorithms/STFT.hpp"
#include "data/ZorvicTensor.hpp"
#include "fft/ZorvicFFT.hpp"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zorvic::fft;

constexpr std::size_t kAlignment = 32;
constexpr std::size_t kPage = 4096;
// Between the arrays: past a whole number of pages, so that the elements of
// one index in the three arrays do not share their place modulo 4096 (which
// would make them alias in the store buffer and meet in the same cache sets).
constexpr std::size_t kGap = 1024 + 64;

// Byte offsets of the input, the real and the imaginary array past a 32-byte
// boundary.
struct Placement
{
  std::size_t input, real, imag;
};

// Aligned first; then every array one element off, 16 bytes off (where any
// std::vector lands), 32 - one element off, and a mix of the three.
template <typename T>
std::vector<Placement> placements()
{
  const std::size_t e = sizeof(T);
  return {{0, 0, 0}, {e, e, e}, {0, 16, 16}, {16, 16, 16}, {32 - e, 32 - e, 32 - e}, {e, 0, 16}};
}

// The N samples (filled with a fixed pseudo-random signal) and the two halves
// of the output in one page-aligned block, one after the other with kGap
// between them, each shifted by its offset of the placement. Every placement
// thus keeps the arrays' distances from one another and from the page
// boundaries of the aligned one, give or take the offsets themselves: what
// it changes is the alignment, not where the arrays meet in the caches.
template <typename T>
class PlacedArrays
{
public:
  PlacedArrays(std::size_t N, const Placement& where)
      : mBlock(
            static_cast<unsigned char*>(::operator new (blockBytes(N), std::align_val_t{kPage}))),
        mInput(reinterpret_cast<T*>(mBlock + where.input)),
        mReal(reinterpret_cast<T*>(mBlock + realStart(N) + where.real)),
        mImag(reinterpret_cast<T*>(mBlock + imagStart(N) + where.imag))
  {
    std::mt19937 generator(42);
    for (std::size_t i = 0; i < N; ++i)
      mInput[i] = static_cast<T>(generator() / 4294967296.0 - 0.5);
  }
  ~PlacedArrays() { ::operator delete (mBlock, std::align_val_t{kPage}); }
  PlacedArrays(const PlacedArrays&) = delete;
  PlacedArrays& operator=(const PlacedArrays&) = delete;

  T* input() { return mInput; }
  T* real() { return mReal; }
  T* imag() { return mImag; }

private:
  static std::size_t realStart(std::size_t N) { return N * sizeof(T) + kGap; }
  static std::size_t imagStart(std::size_t N) { return realStart(N) + N / 2 * sizeof(T) + kGap; }
  static std::size_t blockBytes(std::size_t N)
  {
    return imagStart(N) + N / 2 * sizeof(T) + kAlignment;
  }

  unsigned char* mBlock;
  T*             mInput;
  T*             mReal;
  T*             mImag;
};

// Nanoseconds per call of f over a burst of `calls` calls.
template <typename F>
double burst(F&& f, int calls)
{
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(stop - start).count() / calls;
}

// FFTW's single and double precision interfaces under one name.
template <typename T>
struct FFTW;

template <>
struct FFTW<double>
{
  explicit FFTW(int N)
      : input(fftw_alloc_real(N)), output(fftw_alloc_complex(N / 2 + 1)),
        plan(fftw_plan_dft_r2c_1d(N, input, output, FFTW_MEASURE))
  {}
  ~FFTW()
  {
    fftw_destroy_plan(plan);
    fftw_free(output);
    fftw_free(input);
  }
  void run() { fftw_execute(plan); }

  double*       input;
  fftw_complex* output;
  fftw_plan     plan;
};

template <>
struct FFTW<float>
{
  explicit FFTW(int N)
      : input(fftwf_alloc_real(N)), output(fftwf_alloc_complex(N / 2 + 1)),
        plan(fftwf_plan_dft_r2c_1d(N, input, output, FFTW_MEASURE))
  {}
  ~FFTW()
  {
    fftwf_destroy_plan(plan);
    fftwf_free(output);
    fftwf_free(input);
  }
  void run() { fftwf_execute(plan); }

  float*         input;
  fftwf_complex* output;
  fftwf_plan     plan;
};

// Our rfft from N interleaved samples, on arrays at one placement.
template <typename T>
struct OurTransform
{
  OurTransform(const FFTSetup<T>* s, std::uint64_t log2n, const Placement& where)
      : setup(s), log2n(log2n), N(std::size_t(1) << log2n), arrays(N, where)
  {}
  void run()
  {
    SplitComplex<T> output(arrays.real(), arrays.imag());
    rfft(setup, arrays.input(), &output, N, log2n);
    benchmark::DoNotOptimize(arrays.real()[1]);
  }

  const FFTSetup<T>* setup;
  std::uint64_t      log2n;
  std::size_t        N;
  PlacedArrays<T>    arrays;
};

template <typename T>
void realFFTHeadToHead(benchmark::State& state)
{
  const std::uint64_t log2n = static_cast<std::uint64_t>(state.range(0));
  const int           N = 1 << log2n;
  const int           calls = std::max(1, (1 << 15) / N);
  FFTSetup<T>*        setup = nullptr;
  createSetup(&setup, log2n);

  const std::vector<Placement>  where = placements<T>();
  std::vector<OurTransform<T>*> ours;
  for (const Placement& p : where) ours.push_back(new OurTransform<T>(setup, log2n, p));
  FFTW<T> theirs(N);
  std::copy(ours[0]->arrays.input(), ours[0]->arrays.input() + N, theirs.input);

  std::vector<double> best(where.size(), 1e300);
  double              fftwBest = 1e300;
  for (auto _ : state)
  {
    for (std::size_t i = 0; i < ours.size(); ++i)
      best[i] = std::min(best[i], burst([&] { ours[i]->run(); }, calls));
    fftwBest = std::min(fftwBest, burst([&] { theirs.run(); }, calls));
    benchmark::DoNotOptimize(theirs.output[1][0]);
  }
  const std::size_t worst =
      static_cast<std::size_t>(std::max_element(best.begin() + 1, best.end()) - best.begin());
  state.counters["ours_ns"] = best[0];
  state.counters["fftw_ns"] = fftwBest;
  state.counters["fftw_ratio"] = best[0] / fftwBest;
  state.counters["unaligned_ratio"] = best[worst] / best[0];
  state.SetLabel("worst at input+" + std::to_string(where[worst].input) + " real+" +
                 std::to_string(where[worst].real) + " imag+" + std::to_string(where[worst].imag));

  for (OurTransform<T>* o : ours) delete o;
  destroySetup(setup);
}

BENCHMARK_TEMPLATE(realFFTHeadToHead, double)
    ->Name("rfft_head_to_head/double")
    ->DenseRange(6, 16)
    ->MinTime(0.5);
BENCHMARK_TEMPLATE(realFFTHeadToHead, float)
    ->Name("rfft_head_to_head/float")
    ->DenseRange(6, 16)
    ->MinTime(0.5);

// 60 s at 44.1 kHz, window and FFT 1024, hop 512: the spectrogram the client
// decomposes at its default settings.
void stftOfOneMinute(benchmark::State& state)
{
  const zorvic::index             window = 1024, hop = 512, length = 60 * 44100;
  zorvic::ZorvicTensor<double, 1> audio(length);
  std::mt19937                    generator(1);
  for (zorvic::index i = 0; i < length; ++i) audio.data()[i] = generator() / 4294967296.0 - 0.5;
  zorvic::algorithm::STFT         stft(window, window, hop);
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

} // namespace
