#pragma once

// The passes of the complex transform: radix-2 decimation in time whose bit
// reversal is split into exchanges of pairs of index bits, each carried out by
// the butterfly pass of the same stage as it loads and stores its operands.
//
// Stage S_k pairs x[p] and x[p + 2^k] (bit k of p clear) with the twiddle
// w = e^(-i*pi*(p mod 2^k)/2^k): x[p] = A + w*B, x[p + 2^k] = A - w*B. The
// exchange E(a, b) swaps positions whose bits a and b differ. The forward
// transform of n >= 4 is, for k = 0 .. n-1: E(k, n-1-k) when k < n/2, then S_k.
//
// Every pass is a template over its lane type (Vectors.hpp), so one body
// serves the lane-by-lane and the vector instances, which therefore perform
// the same IEEE operations on every element in the same order.

#include "AlignedFrame.hpp"
#include "Vectors.hpp"
#include "fft/FFTTypes.hpp"

#include <cstddef>
#include <cstdint>

namespace zorvic {
namespace fft {
namespace {

// B <- w*B with each product rounded on its own (no fused multiply-add), then
// (A, B) <- (A + wB, A - wB).
template <typename V>
ZORVIC_FFT_INLINE void butterfly(V& ar, V& ai, V& br, V& bi, const V& wr, const V& wi)
{
  const V tr = br * wr - bi * wi;
  const V ti = br * wi + bi * wr;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// out_rev2(l)[rev2(r)] = row_r[l] with rev2 the 2-bit reversal; the SSE and
// AVX instances are in VectorsX86.hpp.
template <typename T>
ZORVIC_FFT_INLINE void transposeStore(const QuadVector<T, 1>& row0, const QuadVector<T, 1>& row1,
                                      const QuadVector<T, 1>& row2, const QuadVector<T, 1>& row3,
                                      T* out0, T* out1, T* out2, T* out3)
{
  const QuadVector<T, 1>* rows[4] = {&row0, &row1, &row2, &row3};
  T* const                outs[4] = {out0, out1, out2, out3};
  constexpr int           rev2[4] = {0, 2, 1, 3};
  for (int r = 0; r < 4; ++r)
    for (int l = 0; l < 4; ++l) outs[rev2[l]][rev2[r]] = rows[r]->elements[l].value;
}

// transposeStore of a to out0..out3 and of b 4 further on, the two halves of
// each run of 8 stored one after the other; the SSE and AVX instances are in
// VectorsX86.hpp.
template <typename T>
ZORVIC_FFT_INLINE void transposeStorePair(const QuadVector<T, 1> (&a)[4],
                                          const QuadVector<T, 1> (&b)[4], T* out0, T* out1, T* out2,
                                          T* out3)
{
  transposeStore(a[0], a[1], a[2], a[3], out0, out1, out2, out3);
  transposeStore(b[0], b[1], b[2], b[3], out0 + 4, out1 + 4, out2 + 4, out3 + 4);
}

// real.lane(l) = p[2l], imag.lane(l) = p[2l + 1], l < 4; the SSE and AVX
// instances are in VectorsX86.hpp.
template <typename T>
ZORVIC_FFT_INLINE void loadDeinterleaved(const T* p, QuadVector<T, 1>& real, QuadVector<T, 1>& imag)
{
  for (int l = 0; l < 4; ++l)
  {
    real.elements[l] = p[2 * l];
    imag.elements[l] = p[2 * l + 1];
  }
}

// Where the first pass finds x[j .. j+3]: the split arrays it transforms in
// place, or interleaved samples (x[j] = samples[2j] + i samples[2j + 1]), so
// that the packing of a real signal costs no pass of its own.
template <typename Quad>
struct SplitOperands
{
  using T = typename Quad::Scalar;
  ZORVIC_FFT_INLINE void load(std::size_t j, Quad& real, Quad& imag) const
  {
    real = Quad(re + j);
    imag = Quad(im + j);
  }
  const T* re;
  const T* im;
};

template <typename Quad>
struct InterleavedOperands
{
  using T = typename Quad::Scalar;
  ZORVIC_FFT_INLINE void load(std::size_t j, Quad& real, Quad& imag) const
  {
    loadDeinterleaved(samples + 2 * j, real, imag);
  }
  const T* samples;
};

// The 4-point DFTs of x[j + l], x[j+q + l], x[j+2q + l], x[j+3q + l], lane l:
// row r of (real, imag) is output r of each.
template <typename Quad, typename Operands>
ZORVIC_FFT_INLINE void fourPointRows(const Operands& source, std::size_t j, std::size_t q,
                                     Quad (&real)[4], Quad (&imag)[4])
{
  Quad ar0, ai0, ar1, ai1, ar2, ai2, ar3, ai3;
  source.load(j, ar0, ai0);
  source.load(q + j, ar1, ai1);
  source.load(2 * q + j, ar2, ai2);
  source.load(3 * q + j, ar3, ai3);
  const Quad sr = ar0 + ar2, si = ai0 + ai2;
  const Quad tr = ar1 + ar3, ti = ai1 + ai3;
  const Quad dr = ar0 - ar2, di = ai0 - ai2;
  const Quad er = ar1 - ar3, ei = ai1 - ai3;
  // y1 = d - i*e, y3 = d + i*e
  real[0] = sr + tr, imag[0] = si + ti;
  real[1] = sr - tr, imag[1] = si - ti;
  real[2] = dr + ei, imag[2] = di - er;
  real[3] = dr - ei, imag[3] = di + er;
}

template <typename Quad>
ZORVIC_FFT_INLINE void storeRows(const Quad (&real)[4], const Quad (&imag)[4],
                                 const SplitComplex<typename Quad::Scalar>& data, std::size_t q,
                                 std::size_t to)
{
  auto* const re = data.real;
  auto* const im = data.imag;
  transposeStore(real[0], real[1], real[2], real[3], re + to, re + q + to, re + 2 * q + to,
                 re + 3 * q + to);
  transposeStore(imag[0], imag[1], imag[2], imag[3], im + to, im + q + to, im + 2 * q + to,
                 im + 3 * q + to);
}

// storeRows of a at `to` and of b at to + 4, each run of 8 stored whole: the
// stores of a misaligned array's cache lines then come together.
template <typename Quad>
ZORVIC_FFT_INLINE void storeRowPairs(const Quad (&aReal)[4], const Quad (&aImag)[4],
                                     const Quad (&bReal)[4], const Quad (&bImag)[4],
                                     const SplitComplex<typename Quad::Scalar>& data, std::size_t q,
                                     std::size_t to)
{
  auto* const re = data.real + to;
  auto* const im = data.imag + to;
  transposeStorePair(aReal, bReal, re, re + q, re + 2 * q, re + 3 * q);
  transposeStorePair(aImag, bImag, im, im + q, im + 2 * q, im + 3 * q);
}

// Stages 0 and 1 fused into one radix-4 pass without multiplications, with the
// exchanges E(0, n-1) and E(1, n-2) made by the transposed stores: the 4-point
// DFT of x[j], x[j+q], x[j+2q], x[j+3q] (q = N/4, j = 4i + l) lands in natural
// order at rev2(l)*q + 4i .. rev2(l)*q + 4i + 3. Every operand is loaded
// before the first store, so the source may be data itself.
template <typename Quad, typename Operands>
ZORVIC_FFT_INLINE void firstPass(const Operands&                            source,
                                 const SplitComplex<typename Quad::Scalar>& data, std::size_t N)
{
  const std::size_t q = N / 4;
  for (std::size_t j = 0; j < q; j += 4)
  {
    Quad real[4], imag[4];
    fourPointRows(source, j, q, real, imag);
    storeRows(real, imag, data, q, j);
  }
}

// Out of place (the source is not data, N >= 32): the first pass, stage 2,
// and every exchange of the transform, E(2, n-3) .. E(n/2-1, n-n/2) too.
// Those reverse the bits of i, so the outputs of i land at 4*rev(i); as they
// move whole blocks of the stages before their own, they may come first, and
// every later stage is then a plain one. Stage 2 then pairs the outputs of i
// with those of i + q/8, which land 4 further on: row r of one with row r of
// the other, under the twiddle of lane rev2(r), before the transposed stores.
template <typename Quad, typename Operands>
ZORVIC_FFT_INLINE void firstPassAllExchanges(const Operands&                            source,
                                             const SplitComplex<typename Quad::Scalar>& data,
                                             std::size_t                                N)
{
  using T = typename Quad::Scalar;
  const std::size_t q = N / 4;
  const T           r = static_cast<T>(0.7071067811865476); // sqrt(1/2)
  // e^(-2*pi*i*t/8) for t = rev2(row): rows 0..3 take lanes 0, 2, 1, 3.
  const T cosines[4] = {1, 0, r, -r};
  const T sines[4] = {0, -1, -r, -r};
  // 4*rev(i) for i < q/8, a bit-reversed counter: its top bit is worth q/2,
  // its lowest 8 (4*rev(i) for i >= q/8 is 4 more).
  std::size_t reversed = 0;
  for (std::size_t j = 0; j < q / 2; j += 4)
  {
    Quad aReal[4], aImag[4], bReal[4], bImag[4];
    fourPointRows(source, j, q, aReal, aImag);
    fourPointRows(source, j + q / 2, q, bReal, bImag);
    for (int row = 0; row < 4; ++row)
    {
      const T c[4] = {cosines[row], cosines[row], cosines[row], cosines[row]};
      const T s[4] = {sines[row], sines[row], sines[row], sines[row]};
      butterfly(aReal[row], aImag[row], bReal[row], bImag[row], Quad(c), Quad(s));
    }
    storeRowPairs(aReal, aImag, bReal, bImag, data, q, reversed);
    std::size_t bit = q / 2;
    for (; bit >= 8 && (reversed & bit) != 0; bit /= 2) reversed ^= bit;
    reversed |= bit >= 8 ? bit : 0;
  }
}

// Lane t of the stage-2 twiddles: e^(-2*pi*i*t/8).
template <typename Quad>
ZORVIC_FFT_INLINE void eightPointTwiddles(Quad& cosines, Quad& sines)
{
  using T = typename Quad::Scalar;
  const T r = static_cast<T>(0.7071067811865476); // sqrt(1/2)
  const T c[4] = {1, r, 0, -r};
  const T s[4] = {0, -r, -1, -r};
  cosines = Quad(c);
  sines = Quad(s);
}

// S_2 on blocks of 8: A = x[b..b+3], B = x[b+4..b+7].
template <typename Quad>
ZORVIC_FFT_INLINE void eightPointPass(const SplitComplex<typename Quad::Scalar>& data,
                                      std::size_t                                N)
{
  using T = typename Quad::Scalar;
  T* const re = data.real;
  T* const im = data.imag;
  Quad     wr, wi;
  eightPointTwiddles(wr, wi);
  for (std::size_t b = 0; b < N; b += 8)
  {
    Quad ar(re + b), ai(im + b), br(re + b + 4), bi(im + b + 4);
    butterfly(ar, ai, br, bi, wr, wi);
    ar.store(re + b);
    ai.store(im + b);
    br.store(re + b + 4);
    bi.store(im + b + 4);
  }
}

// E(2, n-3) and S_2 (n >= 6): for the blocks b of 8 with bit n-3 clear and
// d = N/8, the old contents of b+4..b+7 and b+d..b+d+3 trade places.
template <typename Quad>
ZORVIC_FFT_INLINE void eightPointPassReorder(const SplitComplex<typename Quad::Scalar>& data,
                                             std::size_t                                N)
{
  using T = typename Quad::Scalar;
  T* const          re = data.real;
  T* const          im = data.imag;
  const std::size_t d = N / 8;
  Quad              wr, wi;
  eightPointTwiddles(wr, wi);
  for (std::size_t base = 0; base < N; base += 2 * d)
    for (std::size_t b = base; b < base + d; b += 8)
    {
      Quad lor(re + b), loi(im + b), hir(re + b + 4), hii(im + b + 4);
      Quad dlor(re + b + d), dloi(im + b + d), dhir(re + b + d + 4), dhii(im + b + d + 4);
      butterfly(lor, loi, dlor, dloi, wr, wi);
      butterfly(hir, hii, dhir, dhii, wr, wi);
      lor.store(re + b);
      loi.store(im + b);
      dlor.store(re + b + 4);
      dloi.store(im + b + 4);
      hir.store(re + b + d);
      hii.store(im + b + d);
      dhir.store(re + b + d + 4);
      dhii.store(im + b + d + 4);
    }
}

// The lane type a block walk hands its step: U is V or a single lane.
template <typename U>
struct Lanes
{
  using Type = U;
};

// The elements before the first vector boundary, when the real and the
// imaginary array share it; otherwise 0, and the vector groups stay where they
// are (unaligned). A block of a table pass starts at a multiple of 8 elements,
// so every leg of its butterflies then shares the arrays' alignment.
template <typename V>
std::size_t alignedGroupsHead(const SplitComplex<typename V::Scalar>& data, std::size_t h)
{
  using T = typename V::Scalar;
  constexpr std::size_t bytes = V::kWidth * sizeof(T);
  static_assert(V::kWidth == 1 || bytes == kVectorAlignment,
                "the setups' shifted tables serve groups of one vector boundary");
  if (V::kWidth == 1 || h * sizeof(T) < kAlignedGroupsMinimumBytes) return 0;
  const std::size_t real = reinterpret_cast<std::uintptr_t>(data.real) % bytes;
  const std::size_t imag = reinterpret_cast<std::uintptr_t>(data.imag) % bytes;
  if (real != imag || real % sizeof(T) != 0) return 0;
  return (bytes - real) % bytes / sizeof(T);
}

// The table of a level as a pass reads it: the copy whose element head is on
// a vector boundary, so that the twiddles of a group share its alignment.
template <typename T>
const SplitComplex<T>& twiddles(const FFTSetup<T>& setup, std::uint64_t level, std::size_t head)
{
  const std::uint64_t slot = level - kFirstTableLevel;
  return head == 0 ? setup.tables[slot] : setup.shiftedTables[slot][head - 1];
}

// step(Lanes<U>(), b, j) for the blocks b = begin, begin + stride, .. < end
// and j = 0 .. h-1: the first `head` values of j one lane at a time, then
// groups of V's width, then the rest one lane at a time. Each value of j sees
// the same operations whatever lanes carry it. Without a head the loops are
// the plain ones, chosen once for the pass.
template <typename V, typename Step>
ZORVIC_FFT_INLINE void walkBlocks(std::size_t begin, std::size_t end, std::size_t stride,
                                  std::size_t h, std::size_t head, const Step& step)
{
  using Single = NativeVector<typename V::Scalar, 1>;
  constexpr std::size_t W = V::kWidth;
  if (head == 0)
  {
    for (std::size_t b = begin; b < end; b += stride)
#pragma GCC unroll 2
      for (std::size_t j = 0; j < h; j += W) step(Lanes<V>(), b, j);
    return;
  }
  const std::size_t tail = h - W + head;
  for (std::size_t b = begin; b < end; b += stride)
  {
    for (std::size_t j = 0; j < head; ++j) step(Lanes<Single>(), b, j);
#pragma GCC unroll 2
    for (std::size_t j = head; j < tail; j += W) step(Lanes<V>(), b, j);
    for (std::size_t j = tail; j < h; ++j) step(Lanes<Single>(), b, j);
  }
}

// S_k (k >= 3) with the twiddles of level k+1: h = 2^k, the values of j of a
// block walked by walkBlocks (h >= 8, so a group never crosses a block). The
// inner loops of the table passes are short in the early stages; unrolling
// them by two pays.
template <typename V>
ZORVIC_FFT_INLINE void tablePass(const SplitComplex<typename V::Scalar>& data,
                                 const FFTSetup<typename V::Scalar>& setup, std::size_t N,
                                 std::uint64_t k)
{
  using T = typename V::Scalar;
  T* const          re = data.real;
  T* const          im = data.imag;
  const std::size_t h = std::size_t(1) << k;
  const std::size_t head = alignedGroupsHead<V>(data, h);
  const T* const    twr = twiddles(setup, k + 1, head).real;
  const T* const    twi = twiddles(setup, k + 1, head).imag;
  walkBlocks<V>(0, N, 2 * h, h, head,
                [=](auto lanes, std::size_t b, std::size_t j) ZORVIC_FFT_INLINE_LAMBDA {
                  using U = typename decltype(lanes)::Type;
                  const U wr = U::load(twr + j), wi = U::load(twi + j);
                  U       ar = U::load(re + b + j), ai = U::load(im + b + j);
                  U       br = U::load(re + b + h + j), bi = U::load(im + b + h + j);
                  butterfly(ar, ai, br, bi, wr, wi);
                  ar.store(re + b + j);
                  ai.store(im + b + j);
                  br.store(re + b + h + j);
                  bi.store(im + b + h + j);
                });
}

// S_k then S_(k+1) (k >= 3) in one sweep: the four points b+j, b+h+j, b+2h+j,
// b+3h+j go through both stages in registers, each butterfly with the same
// operands and operations as in two table passes, at half their loads and stores.
// From source into data, which may be the same arrays; the groups start where
// data's stores meet its vector boundary.
template <typename V>
ZORVIC_FFT_INLINE void tablePassPair(const SplitComplex<typename V::Scalar>& source,
                                     const SplitComplex<typename V::Scalar>& data,
                                     const FFTSetup<typename V::Scalar>& setup, std::size_t N,
                                     std::uint64_t k)
{
  using T = typename V::Scalar;
  const T* const    fromRe = source.real;
  const T* const    fromIm = source.imag;
  T* const          re = data.real;
  T* const          im = data.imag;
  const std::size_t h = std::size_t(1) << k;
  const std::size_t head = alignedGroupsHead<V>(data, h);
  const T* const    firstR = twiddles(setup, k + 1, head).real;
  const T* const    firstI = twiddles(setup, k + 1, head).imag;
  const T* const    secondR = twiddles(setup, k + 2, head).real;
  const T* const    secondI = twiddles(setup, k + 2, head).imag;
  walkBlocks<V>(0, N, 4 * h, h, head,
                [=](auto lanes, std::size_t b, std::size_t j) ZORVIC_FFT_INLINE_LAMBDA {
                  using U = typename decltype(lanes)::Type;
                  const T* const fr = fromRe + b + j;
                  const T* const fi = fromIm + b + j;
                  U              x0r = U::load(fr), x0i = U::load(fi);
                  U              x1r = U::load(fr + h), x1i = U::load(fi + h);
                  U              x2r = U::load(fr + 2 * h), x2i = U::load(fi + 2 * h);
                  U              x3r = U::load(fr + 3 * h), x3i = U::load(fi + 3 * h);
                  {
                    const U wr = U::load(firstR + j), wi = U::load(firstI + j);
                    butterfly(x0r, x0i, x1r, x1i, wr, wi);
                    butterfly(x2r, x2i, x3r, x3i, wr, wi);
                  }
                  {
                    const U wr = U::load(secondR + j), wi = U::load(secondI + j);
                    butterfly(x0r, x0i, x2r, x2i, wr, wi);
                  }
                  {
                    const U wr = U::load(secondR + h + j), wi = U::load(secondI + h + j);
                    butterfly(x1r, x1i, x3r, x3i, wr, wi);
                  }
                  T* const r = re + b + j;
                  T* const i = im + b + j;
                  x0r.store(r);
                  x0i.store(i);
                  x1r.store(r + h);
                  x1i.store(i + h);
                  x2r.store(r + 2 * h);
                  x2i.store(i + 2 * h);
                  x3r.store(r + 3 * h);
                  x3i.store(i + 3 * h);
                });
}

// E(k, n-1-k) and S_k (3 <= k < n/2): for the blocks b of 2h with bit n-1-k
// clear and d = N/2^(k+1), the old contents of b+h+j and b+d+j trade places.
template <typename V>
ZORVIC_FFT_INLINE void tablePassReorder(const SplitComplex<typename V::Scalar>& data,
                                        const FFTSetup<typename V::Scalar>& setup, std::size_t N,
                                        std::uint64_t k)
{
  using T = typename V::Scalar;
  T* const          re = data.real;
  T* const          im = data.imag;
  const std::size_t h = std::size_t(1) << k;
  const std::size_t d = N >> (k + 1);
  const std::size_t head = alignedGroupsHead<V>(data, h);
  const T* const    twr = twiddles(setup, k + 1, head).real;
  const T* const    twi = twiddles(setup, k + 1, head).imag;
  for (std::size_t base = 0; base < N; base += 2 * d)
    walkBlocks<V>(base, base + d, 2 * h, h, head,
                  [=](auto lanes, std::size_t b, std::size_t j) ZORVIC_FFT_INLINE_LAMBDA {
                    using U = typename decltype(lanes)::Type;
                    const U wr = U::load(twr + j), wi = U::load(twi + j);
                    U       a0r = U::load(re + b + j), a0i = U::load(im + b + j);
                    U       a1r = U::load(re + b + h + j), a1i = U::load(im + b + h + j);
                    U       c0r = U::load(re + b + d + j), c0i = U::load(im + b + d + j);
                    U       c1r = U::load(re + b + d + h + j), c1i = U::load(im + b + d + h + j);
                    butterfly(a0r, a0i, c0r, c0i, wr, wi);
                    butterfly(a1r, a1i, c1r, c1i, wr, wi);
                    a0r.store(re + b + j);
                    a0i.store(im + b + j);
                    c0r.store(re + b + h + j);
                    c0i.store(im + b + h + j);
                    a1r.store(re + b + d + j);
                    a1i.store(im + b + d + j);
                    c1r.store(re + b + d + h + j);
                    c1i.store(im + b + d + h + j);
                  });
}

// Out of place, the first pass can make every exchange. Its scattered stores
// cost less than the reordering passes they save at every size timed (up to
// 2^15 points in double), all the more on misaligned arrays, where those
// passes' short strides split loads and stores across cache lines; larger
// sizes keep the reordering passes, untried.
constexpr std::size_t kExchangesFirstBytes = 512 * 1024;

// Four streams at wider strides than this meet in too few cache sets: the
// passes pairing two stages then lose to two single ones.
constexpr std::size_t kPairStrideBytes = 16 * 1024;

// Stages 3 .. 8 pair values within blocks of 512: on more values they run
// as three pair passes over one chunk of 512 at a time, which stays in the
// first-level cache meanwhile, where three passes over the whole arrays would
// reach further out on the larger sizes. On arrays off a vector boundary the
// first pass of a chunk stores into an aligned frame and the last one back
// from it, so that only the loads of the one and the stores of the other
// split across cache lines (split loads cost next to nothing).
constexpr std::uint64_t kChunkLog2 = 9;

template <typename V>
ZORVIC_FFT_INLINE void chunkedPairPasses(const SplitComplex<typename V::Scalar>& data,
                                         const FFTSetup<typename V::Scalar>& setup, std::size_t N)
{
  using T = typename V::Scalar;
  constexpr std::size_t chunk = std::size_t(1) << kChunkLog2;
  static_assert(2 * chunk * sizeof(T) <= kFrameBytes, "a chunk fits the frame");
  if (!offBoundary(data))
  {
    for (std::size_t c = 0; c < N; c += chunk)
    {
      const SplitComplex<T> values(data.real + c, data.imag + c);
      for (std::uint64_t k = 3; k + 1 < kChunkLog2; k += 2)
        tablePassPair<V>(values, values, setup, chunk, k);
    }
    return;
  }
  const AlignedFrame<T> staging(chunk);
  const SplitComplex<T> frame = staging.split();
  for (std::size_t c = 0; c < N; c += chunk)
  {
    const SplitComplex<T> values(data.real + c, data.imag + c);
    tablePassPair<V>(values, frame, setup, chunk, 3);
    for (std::uint64_t k = 5; k + 3 < kChunkLog2; k += 2)
      tablePassPair<V>(frame, frame, setup, chunk, k);
    tablePassPair<V>(frame, values, setup, chunk, kChunkLog2 - 2);
  }
}

// The pass sequence for log2n >= 4. QW is the lane width of the first pass and
// stage 2, TW that of the plain table passes, RW that of the reordering ones.
// With samples null the transform is in place; otherwise it transforms the
// 2^log2n values interleaved in samples into data.
template <typename T, int QW, int TW, int RW>
void runPasses(const SplitComplex<T>& arrays, const FFTSetup<T>& setup, std::uint64_t log2n,
               const T* samples)
{
  // The passes' vector stores may alias anything, so the arrays' pointers
  // stay in a local record, which none of them can reach.
  const SplitComplex<T> data = arrays;
  using Quad = QuadVector<T, QW>;
  using Table = NativeVector<T, TW>;
  using TableReorder = NativeVector<T, RW>;
  const std::uint64_t n = log2n;
  const std::size_t   N = std::size_t(1) << n;

  std::uint64_t k = 3;
  if (samples != nullptr && n >= 5 && 2 * N * sizeof(T) <= kExchangesFirstBytes)
    firstPassAllExchanges<Quad>(InterleavedOperands<Quad>{samples}, data, N);
  else
  {
    if (samples == nullptr)
      firstPass<Quad>(SplitOperands<Quad>{data.real, data.imag}, data, N);
    else
      firstPass<Quad>(InterleavedOperands<Quad>{samples}, data, N);
    if (n < 6)
      eightPointPass<Quad>(data, N);
    else
      eightPointPassReorder<Quad>(data, N);
    for (; k < n / 2; ++k) tablePassReorder<TableReorder>(data, setup, N, k);
  }
  if (k == 3 && n > kChunkLog2)
  {
    chunkedPairPasses<Table>(data, setup, N);
    k = kChunkLog2;
  }
  for (; k + 1 < n && (std::size_t(1) << k) * sizeof(T) <= kPairStrideBytes; k += 2)
    tablePassPair<Table>(data, data, setup, N, k);
  for (; k < n; ++k) tablePass<Table>(data, setup, N, k);
}

} // namespace
} // namespace fft
} // namespace zorvic
