#pragma once

// The lane types the complex passes are written over. NativeVector<T, W> is W
// lanes of T in one machine value; QuadVector<T, W> is four lanes made of 4/W
// native vectors, so that the four-lane passes have one shape whether their
// lanes are four scalars or one four-wide register. This header holds the
// lane-by-lane instances (W = 1); VectorsX86.hpp adds the SSE and AVX ones.
//
// Everything here and in the pass headers has internal linkage on purpose:
// the same templates are compiled in a translation unit built for AVX and in
// others that are not, and no inline copy may cross from one to the other at
// link time (the scalar path must run on a processor without AVX).

#include <type_traits>

#define ZORVIC_FFT_INLINE inline __attribute__((always_inline))
#define ZORVIC_FFT_INLINE_LAMBDA __attribute__((always_inline))

namespace zorvic {
namespace fft {
namespace {

template <typename T, int W>
struct NativeVector;

// One value: plain IEEE arithmetic in the precision of T.
template <typename T>
struct NativeVector<T, 1>
{
  static_assert(std::is_same<T, float>::value || std::is_same<T, double>::value,
                "lanes are float or double");
  using Scalar = T;
  static constexpr int kWidth = 1;

  NativeVector() = default;
  NativeVector(T v) : value(v) {}

  static ZORVIC_FFT_INLINE NativeVector load(const T* p) { return NativeVector(*p); }
  ZORVIC_FFT_INLINE void                store(T* p) const { *p = value; }

  // Lanes in descending memory order: lane i from p[W - 1 - i].
  static ZORVIC_FFT_INLINE NativeVector loadReversed(const T* p) { return NativeVector(*p); }
  ZORVIC_FFT_INLINE void                storeReversed(T* p) const { *p = value; }

  T value;
};

template <typename T>
ZORVIC_FFT_INLINE NativeVector<T, 1> operator+(const NativeVector<T, 1>& a,
                                               const NativeVector<T, 1>& b)
{
  return a.value + b.value;
}

template <typename T>
ZORVIC_FFT_INLINE NativeVector<T, 1> operator-(const NativeVector<T, 1>& a,
                                               const NativeVector<T, 1>& b)
{
  return a.value - b.value;
}

template <typename T>
ZORVIC_FFT_INLINE NativeVector<T, 1> operator*(const NativeVector<T, 1>& a,
                                               const NativeVector<T, 1>& b)
{
  return a.value * b.value;
}

// The sign flipped, zeros included.
template <typename T>
ZORVIC_FFT_INLINE NativeVector<T, 1> operator-(const NativeVector<T, 1>& a)
{
  return -a.value;
}

// Four lanes in memory order: lane i is lane i % W of element i / W.
template <typename T, int W>
struct QuadVector
{
  using Scalar = T;
  using Element = NativeVector<T, W>;
  static constexpr int kElements = 4 / W;

  QuadVector() = default;

  // Lanes 0..3 from p[0..3]; p need not be aligned.
  explicit ZORVIC_FFT_INLINE QuadVector(const T* p)
  {
    for (int e = 0; e < kElements; ++e) elements[e] = Element::load(p + e * W);
  }

  ZORVIC_FFT_INLINE void store(T* p) const
  {
    for (int e = 0; e < kElements; ++e) elements[e].store(p + e * W);
  }

  Element elements[kElements];
};

// result.elements[i] = op(a.elements[i], b.elements[i]) for i = I .. Count - 1,
// unrolled at compile time.
template <int I, int Count>
struct ElementLoop
{
  template <typename Quad, typename Op>
  static ZORVIC_FFT_INLINE void apply(Quad& result, const Quad& a, const Quad& b, Op op)
  {
    result.elements[I] = op(a.elements[I], b.elements[I]);
    ElementLoop<I + 1, Count>::apply(result, a, b, op);
  }
};

template <int Count>
struct ElementLoop<Count, Count>
{
  template <typename Quad, typename Op>
  static ZORVIC_FFT_INLINE void apply(Quad&, const Quad&, const Quad&, Op)
  {}
};

struct AddElements
{
  template <typename V>
  ZORVIC_FFT_INLINE V operator()(const V& a, const V& b) const
  {
    return a + b;
  }
};

struct SubtractElements
{
  template <typename V>
  ZORVIC_FFT_INLINE V operator()(const V& a, const V& b) const
  {
    return a - b;
  }
};

struct MultiplyElements
{
  template <typename V>
  ZORVIC_FFT_INLINE V operator()(const V& a, const V& b) const
  {
    return a * b;
  }
};

template <typename T, int W, typename Op>
ZORVIC_FFT_INLINE QuadVector<T, W> elementWise(const QuadVector<T, W>& a, const QuadVector<T, W>& b,
                                               Op op)
{
  QuadVector<T, W> result;
  ElementLoop<0, QuadVector<T, W>::kElements>::apply(result, a, b, op);
  return result;
}

template <typename T, int W>
ZORVIC_FFT_INLINE QuadVector<T, W> operator+(const QuadVector<T, W>& a, const QuadVector<T, W>& b)
{
  return elementWise(a, b, AddElements{});
}

template <typename T, int W>
ZORVIC_FFT_INLINE QuadVector<T, W> operator-(const QuadVector<T, W>& a, const QuadVector<T, W>& b)
{
  return elementWise(a, b, SubtractElements{});
}

template <typename T, int W>
ZORVIC_FFT_INLINE QuadVector<T, W> operator*(const QuadVector<T, W>& a, const QuadVector<T, W>& b)
{
  return elementWise(a, b, MultiplyElements{});
}

} // namespace
} // namespace fft
} // namespace zorvic
