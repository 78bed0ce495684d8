// The vector instances: the complex passes over SSE and AVX lanes, and the
// block conversions of the layout routines. This is the only translation unit
// compiled for AVX; callers enter it only after cpuHasAVX(). Its functions
// take pointers only and keep their vector values local, so no AVX value
// crosses a call.

#include "ComplexPasses.hpp"
#include "Kernels.hpp"
#include "RealPass.hpp"
#include "VectorsX86.hpp"

#include <immintrin.h>

namespace zorvic {
namespace fft {

// float: four lanes (SSE) for the first pass and stage 2, eight (AVX) after.
void runPassesVector(const SplitComplex<float>& data, const FFTSetup<float>& setup,
                     std::uint64_t log2n, const float* samples)
{
  runPasses<float, 4, 8, 8>(data, setup, log2n, samples);
}

// double: four lanes (AVX) throughout.
void runPassesVector(const SplitComplex<double>& data, const FFTSetup<double>& setup,
                     std::uint64_t log2n, const double* samples)
{
  runPasses<double, 4, 4, 4>(data, setup, log2n, samples);
}

void realPassVector(const SplitComplex<float>& source, const SplitComplex<float>& data,
                    const FFTSetup<float>& setup, std::uint64_t log2n, bool inverse)
{
  if (inverse)
    realPass<true, NativeVector<float, 8>>(source, data, setup, log2n);
  else
    realPass<false, NativeVector<float, 8>>(source, data, setup, log2n);
}

void realPassVector(const SplitComplex<double>& source, const SplitComplex<double>& data,
                    const FFTSetup<double>& setup, std::uint64_t log2n, bool inverse)
{
  if (inverse)
    realPass<true, NativeVector<double, 4>>(source, data, setup, log2n);
  else
    realPass<false, NativeVector<double, 4>>(source, data, setup, log2n);
}

// 8 pairs: lo = values 0-3 and 8-11, hi = values 4-7 and 12-15; within each
// 128-bit half, real takes elements 0 and 2 of lo then of hi, imag 1 and 3.
void unzipBlocksVector(const float* input, float* real, float* imag, std::size_t blocks)
{
  for (std::size_t i = 0; i < blocks; ++i, input += 16, real += 8, imag += 8)
  {
    const __m256 a = _mm256_loadu_ps(input);
    const __m256 b = _mm256_loadu_ps(input + 8);
    const __m256 lo = lowHalves(a, b);
    const __m256 hi = highHalves(a, b);
    NativeVector<float, 8>(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))).store(real);
    NativeVector<float, 8>(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))).store(imag);
  }
}

// 4 pairs: lo = values 0, 1, 4, 5, hi = values 2, 3, 6, 7.
void unzipBlocksVector(const double* input, double* real, double* imag, std::size_t blocks)
{
  for (std::size_t i = 0; i < blocks; ++i, input += 8, real += 4, imag += 4)
  {
    const __m256d a = _mm256_loadu_pd(input);
    const __m256d b = _mm256_loadu_pd(input + 4);
    const __m256d lo = lowHalves(a, b);
    const __m256d hi = highHalves(a, b);
    NativeVector<double, 4>(_mm256_unpacklo_pd(lo, hi)).store(real);
    NativeVector<double, 4>(_mm256_unpackhi_pd(lo, hi)).store(imag);
  }
}

// lo = (r0 i0 r1 i1 | r4 i4 r5 i5), hi = (r2 i2 r3 i3 | r6 i6 r7 i7).
void zipBlocksVector(const float* real, const float* imag, float* output, std::size_t blocks)
{
  for (std::size_t i = 0; i < blocks; ++i, real += 8, imag += 8, output += 16)
  {
    const __m256 r = _mm256_loadu_ps(real);
    const __m256 m = _mm256_loadu_ps(imag);
    const __m256 lo = _mm256_unpacklo_ps(r, m);
    const __m256 hi = _mm256_unpackhi_ps(r, m);
    NativeVector<float, 8>(lowHalves(lo, hi)).store(output);
    NativeVector<float, 8>(highHalves(lo, hi)).store(output + 8);
  }
}

// lo = (r0 i0 | r2 i2), hi = (r1 i1 | r3 i3).
void zipBlocksVector(const double* real, const double* imag, double* output, std::size_t blocks)
{
  for (std::size_t i = 0; i < blocks; ++i, real += 4, imag += 4, output += 8)
  {
    const __m256d r = _mm256_loadu_pd(real);
    const __m256d m = _mm256_loadu_pd(imag);
    const __m256d lo = _mm256_unpacklo_pd(r, m);
    const __m256d hi = _mm256_unpackhi_pd(r, m);
    NativeVector<double, 4>(lowHalves(lo, hi)).store(output);
    NativeVector<double, 4>(highHalves(lo, hi)).store(output + 4);
  }
}

} // namespace fft
} // namespace zorvic
