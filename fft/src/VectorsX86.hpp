#pragma once

// The SSE and AVX instances of the lane types, and of the 4x4 transpose the
// first pass stores through. Included only by the translation unit compiled
// for AVX. Loads and stores are unaligned forms: the caller's arrays may have
// any alignment, and nothing depends on how the compiler aligns a spilled value.

#include "Vectors.hpp"

#include <immintrin.h>

namespace zorvic {
namespace fft {
namespace {

template <>
struct NativeVector<float, 4>
{
  using Scalar = float;
  static constexpr int kWidth = 4;

  NativeVector() = default;
  NativeVector(__m128 v) : value(v) {}

  static ZORVIC_FFT_INLINE NativeVector load(const float* p) { return _mm_loadu_ps(p); }
  ZORVIC_FFT_INLINE void                store(float* p) const { _mm_storeu_ps(p, value); }

  __m128 value;
};

template <>
struct NativeVector<float, 8>
{
  using Scalar = float;
  static constexpr int kWidth = 8;

  NativeVector() = default;
  NativeVector(__m256 v) : value(v) {}

  static ZORVIC_FFT_INLINE NativeVector load(const float* p) { return _mm256_loadu_ps(p); }
  ZORVIC_FFT_INLINE void                store(float* p) const { _mm256_storeu_ps(p, value); }

  // The halves are exchanged on the way through memory, the lanes within them
  // by a shuffle (a cross-half permute is slow on some processors).
  static ZORVIC_FFT_INLINE NativeVector loadReversed(const float* p)
  {
    const __m256 halvesSwapped =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p), 1);
    return _mm256_permute_ps(halvesSwapped, _MM_SHUFFLE(0, 1, 2, 3));
  }
  ZORVIC_FFT_INLINE void storeReversed(float* p) const
  {
    const __m256 reversedHalves = _mm256_permute_ps(value, _MM_SHUFFLE(0, 1, 2, 3));
    _mm_storeu_ps(p + 4, _mm256_castps256_ps128(reversedHalves));
    _mm_storeu_ps(p, _mm256_extractf128_ps(reversedHalves, 1));
  }

  __m256 value;
};

template <>
struct NativeVector<double, 4>
{
  using Scalar = double;
  static constexpr int kWidth = 4;

  NativeVector() = default;
  NativeVector(__m256d v) : value(v) {}

  static ZORVIC_FFT_INLINE NativeVector load(const double* p) { return _mm256_loadu_pd(p); }
  ZORVIC_FFT_INLINE void                store(double* p) const { _mm256_storeu_pd(p, value); }

  static ZORVIC_FFT_INLINE NativeVector loadReversed(const double* p)
  {
    const __m256d halvesSwapped =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 2)), _mm_loadu_pd(p), 1);
    return _mm256_permute_pd(halvesSwapped, 0x5);
  }
  ZORVIC_FFT_INLINE void storeReversed(double* p) const
  {
    const __m256d reversedHalves = _mm256_permute_pd(value, 0x5);
    _mm_storeu_pd(p + 2, _mm256_castpd256_pd128(reversedHalves));
    _mm_storeu_pd(p, _mm256_extractf128_pd(reversedHalves, 1));
  }

  __m256d value;
};

using Float4 = NativeVector<float, 4>;
using Float8 = NativeVector<float, 8>;
using Double4 = NativeVector<double, 4>;

ZORVIC_FFT_INLINE Float4 operator+(const Float4& a, const Float4& b)
{
  return _mm_add_ps(a.value, b.value);
}
ZORVIC_FFT_INLINE Float4 operator-(const Float4& a, const Float4& b)
{
  return _mm_sub_ps(a.value, b.value);
}
ZORVIC_FFT_INLINE Float4 operator*(const Float4& a, const Float4& b)
{
  return _mm_mul_ps(a.value, b.value);
}

ZORVIC_FFT_INLINE Float8 operator+(const Float8& a, const Float8& b)
{
  return _mm256_add_ps(a.value, b.value);
}
ZORVIC_FFT_INLINE Float8 operator-(const Float8& a, const Float8& b)
{
  return _mm256_sub_ps(a.value, b.value);
}
ZORVIC_FFT_INLINE Float8 operator*(const Float8& a, const Float8& b)
{
  return _mm256_mul_ps(a.value, b.value);
}

ZORVIC_FFT_INLINE Double4 operator+(const Double4& a, const Double4& b)
{
  return _mm256_add_pd(a.value, b.value);
}
ZORVIC_FFT_INLINE Double4 operator-(const Double4& a, const Double4& b)
{
  return _mm256_sub_pd(a.value, b.value);
}
ZORVIC_FFT_INLINE Double4 operator*(const Double4& a, const Double4& b)
{
  return _mm256_mul_pd(a.value, b.value);
}

ZORVIC_FFT_INLINE Float8 operator-(const Float8& a)
{
  return _mm256_xor_ps(a.value, _mm256_set1_ps(-0.0f));
}
ZORVIC_FFT_INLINE Double4 operator-(const Double4& a)
{
  return _mm256_xor_pd(a.value, _mm256_set1_pd(-0.0));
}

// (low half of a, low half of b) and (high half of a, high half of b), built by
// inserting one 128-bit half rather than by a two-source permute, which is slow
// on some processors.
ZORVIC_FFT_INLINE __m256d lowHalves(__m256d a, __m256d b)
{
  return _mm256_insertf128_pd(a, _mm256_castpd256_pd128(b), 1);
}
ZORVIC_FFT_INLINE __m256d highHalves(__m256d a, __m256d b)
{
  return _mm256_insertf128_pd(b, _mm256_extractf128_pd(a, 1), 0);
}
ZORVIC_FFT_INLINE __m256 lowHalves(__m256 a, __m256 b)
{
  return _mm256_insertf128_ps(a, _mm256_castps256_ps128(b), 1);
}
ZORVIC_FFT_INLINE __m256 highHalves(__m256 a, __m256 b)
{
  return _mm256_insertf128_ps(b, _mm256_extractf128_ps(a, 1), 0);
}

// real = p[0, 2, 4, 6], imag = p[1, 3, 5, 7].
ZORVIC_FFT_INLINE void loadDeinterleaved(const float* p, QuadVector<float, 4>& real,
                                         QuadVector<float, 4>& imag)
{
  const __m128 a = _mm_loadu_ps(p);
  const __m128 b = _mm_loadu_ps(p + 4);
  real.elements[0] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  imag.elements[0] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

// lo = p[0, 1, 4, 5], hi = p[2, 3, 6, 7], their halves gathered by the loads
// (the first pass is bound by shuffles, not by loads).
ZORVIC_FFT_INLINE void loadDeinterleaved(const double* p, QuadVector<double, 4>& real,
                                         QuadVector<double, 4>& imag)
{
  const __m256d lo =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 4), 1);
  const __m256d hi =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 2)), _mm_loadu_pd(p + 6), 1);
  real.elements[0] = _mm256_unpacklo_pd(lo, hi);
  imag.elements[0] = _mm256_unpackhi_pd(lo, hi);
}

// out_rev2(l)[rev2(r)] = row_r[l], rev2 the 2-bit reversal: a transpose of the
// rows taken in the order 0, 2, 1, 3; columns[i] is the run of out_i.
ZORVIC_FFT_INLINE void transposeRows(const QuadVector<float, 4> (&rows)[4], __m128 (&columns)[4])
{
  const __m128 r0 = rows[0].elements[0].value;
  const __m128 r1 = rows[2].elements[0].value;
  const __m128 r2 = rows[1].elements[0].value;
  const __m128 r3 = rows[3].elements[0].value;
  // (a0 b0 a1 b1), (a2 b2 a3 b3) for the row pairs (r0, r1) and (r2, r3)
  const __m128d lo01 = _mm_castps_pd(_mm_unpacklo_ps(r0, r1));
  const __m128d hi01 = _mm_castps_pd(_mm_unpackhi_ps(r0, r1));
  const __m128d lo23 = _mm_castps_pd(_mm_unpacklo_ps(r2, r3));
  const __m128d hi23 = _mm_castps_pd(_mm_unpackhi_ps(r2, r3));
  columns[0] = _mm_castpd_ps(_mm_unpacklo_pd(lo01, lo23));
  columns[2] = _mm_castpd_ps(_mm_unpackhi_pd(lo01, lo23));
  columns[1] = _mm_castpd_ps(_mm_unpacklo_pd(hi01, hi23));
  columns[3] = _mm_castpd_ps(_mm_unpackhi_pd(hi01, hi23));
}

ZORVIC_FFT_INLINE void transposeStore(const QuadVector<float, 4>& row0,
                                      const QuadVector<float, 4>& row1,
                                      const QuadVector<float, 4>& row2,
                                      const QuadVector<float, 4>& row3, float* out0, float* out1,
                                      float* out2, float* out3)
{
  __m128 columns[4];
  transposeRows({row0, row1, row2, row3}, columns);
  _mm_storeu_ps(out0, columns[0]);
  _mm_storeu_ps(out1, columns[1]);
  _mm_storeu_ps(out2, columns[2]);
  _mm_storeu_ps(out3, columns[3]);
}

ZORVIC_FFT_INLINE void transposeStorePair(const QuadVector<float, 4> (&a)[4],
                                          const QuadVector<float, 4> (&b)[4], float* out0,
                                          float* out1, float* out2, float* out3)
{
  __m128 aColumns[4], bColumns[4];
  transposeRows(a, aColumns);
  transposeRows(b, bColumns);
  float* const outs[4] = {out0, out1, out2, out3};
  for (int i = 0; i < 4; ++i)
  {
    _mm_storeu_ps(outs[i], aColumns[i]);
    _mm_storeu_ps(outs[i] + 4, bColumns[i]);
  }
}

// The same transpose for double: the runs of out0 and out2 are the low halves
// of (even01, even23) and (odd01, odd23), those of out1 and out3 the high
// halves. The halves go to their places by 128-bit stores, which cost no shuffle.
struct TransposedRows
{
  __m256d even01, odd01, even23, odd23;
};

ZORVIC_FFT_INLINE TransposedRows transposeRows(const QuadVector<double, 4> (&rows)[4])
{
  const __m256d r0 = rows[0].elements[0].value;
  const __m256d r1 = rows[2].elements[0].value;
  const __m256d r2 = rows[1].elements[0].value;
  const __m256d r3 = rows[3].elements[0].value;
  // (a0 b0 | a2 b2) and (a1 b1 | a3 b3) for the row pairs
  return {_mm256_unpacklo_pd(r0, r1), _mm256_unpackhi_pd(r0, r1), _mm256_unpacklo_pd(r2, r3),
          _mm256_unpackhi_pd(r2, r3)};
}

// The run out[0..3] of out_i, i = 2*odd + high.
ZORVIC_FFT_INLINE void storeColumn(const TransposedRows& t, bool high, bool odd, double* out)
{
  const __m256d first = odd ? t.odd01 : t.even01;
  const __m256d second = odd ? t.odd23 : t.even23;
  if (high)
  {
    _mm_storeu_pd(out, _mm256_extractf128_pd(first, 1));
    _mm_storeu_pd(out + 2, _mm256_extractf128_pd(second, 1));
  }
  else
  {
    _mm_storeu_pd(out, _mm256_castpd256_pd128(first));
    _mm_storeu_pd(out + 2, _mm256_castpd256_pd128(second));
  }
}

ZORVIC_FFT_INLINE void transposeStore(const QuadVector<double, 4>& row0,
                                      const QuadVector<double, 4>& row1,
                                      const QuadVector<double, 4>& row2,
                                      const QuadVector<double, 4>& row3, double* out0, double* out1,
                                      double* out2, double* out3)
{
  const TransposedRows t = transposeRows({row0, row1, row2, row3});
  storeColumn(t, false, false, out0);
  storeColumn(t, false, true, out2);
  storeColumn(t, true, false, out1);
  storeColumn(t, true, true, out3);
}

ZORVIC_FFT_INLINE void transposeStorePair(const QuadVector<double, 4> (&a)[4],
                                          const QuadVector<double, 4> (&b)[4], double* out0,
                                          double* out1, double* out2, double* out3)
{
  const TransposedRows ta = transposeRows(a);
  const TransposedRows tb = transposeRows(b);
  double* const        outs[4] = {out0, out1, out2, out3};
  for (int i = 0; i < 4; ++i)
  {
    storeColumn(ta, i % 2 != 0, i >= 2, outs[i]);
    storeColumn(tb, i % 2 != 0, i >= 2, outs[i] + 4);
  }
}

} // namespace
} // namespace fft
} // namespace zorvic
