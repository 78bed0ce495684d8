#pragma once

// The linear pass of the real transform, after (forward) or before (inverse)
// the half-size complex transform. With w_k = c_k + i*s_k = e^(-2*pi*i*k/N), Z
// the spectrum of the packed signal and m = N/2 - k:
//   2 X_k       = (Z_k + conj Z_m) - i w_k (Z_k - conj Z_m)
//   2 conj X_m  = (Z_k + conj Z_m) + i w_k (Z_k - conj Z_m)
// and X_0 = Re Z_0 + Im Z_0, X_(N/2) = Re Z_0 - Im Z_0. The inverse pass solves
// this back for 4 Z.
//
// Iteration k (1 <= k <= N/4) reads and writes only positions k and m, so the
// iterations are independent: a vector instance takes W consecutive k (and the
// W matching m, in reversed lane order) at a time, up to the group that ends
// at k = N/4 = m, where its second store, made last, stands as in the
// iteration on its own. Each element sees the same operations either way.

#include "Vectors.hpp"
#include "fft/FFTTypes.hpp"

#include <cstddef>
#include <cstdint>

namespace zorvic {
namespace fft {
namespace {

// Iterations k .. k + W - 1 against m = N/2 - k down to N/2 - k - W + 1,
// from (fromRe, fromIm) to (re, im), which may be the same arrays. The arrays
// come as plain pointers: the vector stores may alias anything, a pointer
// held in a record among it.
template <bool inverse, typename V>
ZORVIC_FFT_INLINE void realPassStep(const typename V::Scalar* fromRe,
                                    const typename V::Scalar* fromIm, typename V::Scalar* re,
                                    typename V::Scalar* im, const typename V::Scalar* cosines,
                                    const typename V::Scalar* sines, std::size_t k,
                                    std::size_t half)
{
  const std::size_t mLow = half - k - (V::kWidth - 1);
  const V           cosine = V::load(cosines + k);
  const V           c = inverse ? -cosine : cosine;
  const V           s = V::load(sines + k);
  const V           a = V::load(fromRe + k), b = V::load(fromIm + k);
  const V           e = V::loadReversed(fromRe + mLow), f = V::loadReversed(fromIm + mLow);
  const V           sr = a + e, si = b + f, dr = a - e, di = b - f;
  const V           u = c * si + s * dr;
  const V           h = s * si - c * dr;
  (sr + u).store(re + k);
  (h + di).store(im + k);
  (sr - u).storeReversed(re + mLow);
  (h - di).storeReversed(im + mLow);
}

// The pass from source into data: in place when they are the same arrays.
template <bool inverse, typename V>
void realPass(const SplitComplex<typename V::Scalar>& source,
              const SplitComplex<typename V::Scalar>& data,
              const FFTSetup<typename V::Scalar>& setup, std::uint64_t log2n)
{
  using T = typename V::Scalar;
  using Scalar = NativeVector<T, 1>;
  const T* const    fromRe = source.real;
  const T* const    fromIm = source.imag;
  T* const          re = data.real;
  T* const          im = data.imag;
  const T* const    cosines = setup.tables[log2n - kFirstTableLevel].real;
  const T* const    sines = setup.tables[log2n - kFirstTableLevel].imag;
  const std::size_t half = (std::size_t(1) << log2n) / 2;
  const std::size_t quarter = half / 2;

  const T t0 = fromRe[0] + fromIm[0];
  const T t1 = fromRe[0] - fromIm[0];
  re[0] = inverse ? t0 : t0 + t0;
  im[0] = inverse ? t1 : t1 + t1;

  std::size_t k = 1;
  // While the group's highest k stays at or below N/4: the k and m groups
  // then share at most the position N/4.
#pragma GCC unroll 2
  for (; k + V::kWidth - 1 <= quarter; k += V::kWidth)
    realPassStep<inverse, V>(fromRe, fromIm, re, im, cosines, sines, k, half);
  // At k = N/4, m = k and the second pair of writes stands.
  for (; k <= quarter; ++k)
    realPassStep<inverse, Scalar>(fromRe, fromIm, re, im, cosines, sines, k, half);
}

} // namespace
} // namespace fft
} // namespace zorvic
