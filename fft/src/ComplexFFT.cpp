// The complex transform: the small fixed-size kernels, and the choice between
// the lane-by-lane and the vector instances of the passes.

#include "Assert.hpp"
#include "ComplexPasses.hpp"
#include "Kernels.hpp"
#include "fft/Layout.hpp"

#include <atomic>

namespace zorvic {
namespace fft {
namespace {

std::atomic<bool> vectorPathAllowed{true};

// The 4-point DFT of (re[i], im[i]), i = 0..3, with the grouping of the first
// pass, into y (natural order).
template <typename T>
void fourPointDFT(const T (&re)[4], const T (&im)[4], T* yr, T* yi)
{
  const T sr = re[0] + re[2], si = im[0] + im[2];
  const T tr = re[1] + re[3], ti = im[1] + im[3];
  const T dr = re[0] - re[2], di = im[0] - im[2];
  const T er = re[1] - re[3], ei = im[1] - im[3];
  yr[0] = sr + tr;
  yi[0] = si + ti;
  yr[1] = dr + ei;
  yi[1] = di - er;
  yr[2] = sr - tr;
  yi[2] = si - ti;
  yr[3] = dr - ei;
  yi[3] = di + er;
}

// The transforms of 1, 2, 4 and 8 points (log2n < 4).
template <typename T>
void smallComplexFFT(const SplitComplex<T>& data, std::uint64_t log2n)
{
  T* const re = data.real;
  T* const im = data.imag;
  switch (log2n)
  {
  case 0: break;
  case 1:
  {
    const T r0 = re[0], r1 = re[1], i0 = im[0], i1 = im[1];
    re[0] = r0 + r1;
    re[1] = r0 - r1;
    im[0] = i0 + i1;
    im[1] = i0 - i1;
    break;
  }
  case 2:
  {
    const T r[4] = {re[0], re[1], re[2], re[3]};
    const T i[4] = {im[0], im[1], im[2], im[3]};
    fourPointDFT(r, i, re, im);
    break;
  }
  case 3:
  {
    const T evenR[4] = {re[0], re[2], re[4], re[6]}, evenI[4] = {im[0], im[2], im[4], im[6]};
    const T oddR[4] = {re[1], re[3], re[5], re[7]}, oddI[4] = {im[1], im[3], im[5], im[7]};
    fourPointDFT(evenR, evenI, re, im);
    fourPointDFT(oddR, oddI, re + 4, im + 4);
    eightPointPass<QuadVector<T, 1>>(data, 8);
    break;
  }
  }
}

template <typename T>
void runPassesOnEitherPath(const SplitComplex<T>& data, const FFTSetup<T>& setup,
                           std::uint64_t log2n, const T* samples)
{
  // Stage k reads the table of level k + 1, up to level log2n.
  ZORVIC_FFT_ASSERT(log2n <= setup.maxLog2);
  if (vectorPathEnabled())
    runPassesVector(data, setup, log2n, samples);
  else
    runPasses<T, 1, 1, 1>(data, setup, log2n, samples);
}

} // namespace

bool cpuHasAVX()
{
  static const bool hasAVX = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return hasAVX;
}

bool vectorPathEnabled()
{
  return cpuHasAVX() && vectorPathAllowed.load(std::memory_order_relaxed);
}

void enableVectorPath(bool enabled) { vectorPathAllowed.store(enabled, std::memory_order_relaxed); }

template <typename T>
void complexFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n)
{
  if (log2n < 4)
    smallComplexFFT(data, log2n);
  else
    runPassesOnEitherPath(data, setup, log2n, static_cast<const T*>(nullptr));
}

template <typename T>
void complexFFT(const T* samples, const SplitComplex<T>& data, const FFTSetup<T>& setup,
                std::uint64_t log2n)
{
  if (log2n < 4)
  {
    // unzip counts real values: 2^(log2n + 1) of them.
    SplitComplex<T> out = data;
    unzip(samples, &out, log2n + 1);
    smallComplexFFT(data, log2n);
  }
  else
    runPassesOnEitherPath(data, setup, log2n, samples);
}

// Exchanging the arrays maps z to i*conj(z); the forward transform of that,
// read back through the original arrays, is the unscaled inverse.
template <typename T>
void complexIFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n)
{
  complexFFT(SplitComplex<T>(data.imag, data.real), setup, log2n);
}

template void complexFFT(const SplitComplex<float>&, const FFTSetup<float>&, std::uint64_t);
template void complexFFT(const SplitComplex<double>&, const FFTSetup<double>&, std::uint64_t);
template void complexFFT(const float*, const SplitComplex<float>&, const FFTSetup<float>&,
                         std::uint64_t);
template void complexFFT(const double*, const SplitComplex<double>&, const FFTSetup<double>&,
                         std::uint64_t);
template void complexIFFT(const SplitComplex<float>&, const FFTSetup<float>&, std::uint64_t);
template void complexIFFT(const SplitComplex<double>&, const FFTSetup<double>&, std::uint64_t);

} // namespace fft
} // namespace zorvic
