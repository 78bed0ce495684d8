// The real transform: a complex transform of half the size and one linear
// pass that separates (forward) or recombines (inverse) the spectra of the
// even and the odd samples.

#include "Assert.hpp"
#include "Kernels.hpp"

#include <cstddef>

namespace zorvic {
namespace fft {
namespace {

// With w_k = c_k + i*s_k = e^(-2*pi*i*k/N), Z the spectrum of the packed
// signal and m = N/2 - k:
//   2 X_k       = (Z_k + conj Z_m) - i w_k (Z_k - conj Z_m)
//   2 conj X_m  = (Z_k + conj Z_m) + i w_k (Z_k - conj Z_m)
// and X_0 = Re Z_0 + Im Z_0, X_(N/2) = Re Z_0 - Im Z_0. The inverse pass solves
// this back for 4 Z. Iteration k touches only positions k and m.
template <bool inverse, typename T>
void realPass(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n)
{
  T* const          re = data.real;
  T* const          im = data.imag;
  const T* const    cosines = setup.tables[log2n - kFirstTableLevel].real;
  const T* const    sines = setup.tables[log2n - kFirstTableLevel].imag;
  const std::size_t N = std::size_t(1) << log2n;

  const T t0 = re[0] + im[0];
  const T t1 = re[0] - im[0];
  re[0] = inverse ? t0 : t0 + t0;
  im[0] = inverse ? t1 : t1 + t1;

  for (std::size_t k = 1, m = N / 2 - 1; k <= N / 4; ++k, --m)
  {
    const T c = inverse ? -cosines[k] : cosines[k];
    const T s = sines[k];
    const T a = re[k], b = im[k], e = re[m], f = im[m];
    const T sr = a + e, si = b + f, dr = a - e, di = b - f;
    const T u = c * si + s * dr;
    const T h = s * si - c * dr;
    // At k = N/4, m = k and the second pair of writes stands.
    re[k] = sr + u;
    im[k] = h + di;
    re[m] = sr - u;
    im[m] = h - di;
  }
}

// The transforms of 1, 2 and 4 reals (log2n < 3).
template <bool inverse, typename T>
void smallRealFFT(const SplitComplex<T>& data, std::uint64_t log2n)
{
  T* const re = data.real;
  T* const im = data.imag;
  if (log2n == 1)
  {
    if (inverse)
    {
      const T r = re[0], i = im[0];
      re[0] = r + i;
      im[0] = r - i;
    }
    else
    {
      const T a = re[0] + re[0], b = im[0] + im[0];
      re[0] = a + b;
      im[0] = a - b;
    }
  }
  else if (log2n == 2)
  {
    if (inverse)
    {
      const T p = re[1] + re[1], q = im[1] + im[1];
      const T sum = re[0] + im[0], diff = re[0] - im[0];
      re[0] = sum + p;
      re[1] = sum - p;
      im[0] = diff - q;
      im[1] = diff + q;
    }
    else
    {
      const T s0 = re[0] + re[1], d0 = re[0] - re[1];
      const T s1 = im[0] + im[1], d1 = im[1] - im[0];
      const T dc = s0 + s1, nyquist = s0 - s1;
      re[0] = dc + dc;
      re[1] = d0 + d0;
      im[0] = nyquist + nyquist;
      im[1] = d1 + d1;
    }
  }
}

} // namespace

template <typename T>
void realFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n)
{
  if (log2n < 3)
  {
    smallRealFFT<false>(data, log2n);
    return;
  }
  // The pass reads the table of level log2n.
  ZORVIC_FFT_ASSERT(log2n <= setup.maxLog2);
  complexFFT(data, setup, log2n - 1);
  realPass<false>(data, setup, log2n);
}

template <typename T>
void realIFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n)
{
  if (log2n < 3)
  {
    smallRealFFT<true>(data, log2n);
    return;
  }
  ZORVIC_FFT_ASSERT(log2n <= setup.maxLog2);
  realPass<true>(data, setup, log2n);
  complexIFFT(data, setup, log2n - 1);
}

template void realFFT(const SplitComplex<float>&, const FFTSetup<float>&, std::uint64_t);
template void realFFT(const SplitComplex<double>&, const FFTSetup<double>&, std::uint64_t);
template void realIFFT(const SplitComplex<float>&, const FFTSetup<float>&, std::uint64_t);
template void realIFFT(const SplitComplex<double>&, const FFTSetup<double>&, std::uint64_t);

} // namespace fft
} // namespace zorvic
