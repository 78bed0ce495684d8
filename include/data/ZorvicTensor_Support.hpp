#pragma once

// Layout descriptors for tensors and views, the per-dimension cut of a
// sub-range, and the iterator that walks any strided layout in row-major order.

#include "ZorvicAssert.hpp"
#include "ZorvicIndex.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

namespace zorvic {

// Cuts one dimension: `size` positions from `start`, `stride` apart. A start
// outside the dimension restarts at 0; a negative or too large size runs to
// the end (see ZorvicTensorSlice's sub-slice constructor).
struct SliceSpec
{
  SliceSpec(index start, index size, index stride) : start(start), size(size), stride(stride) {}

  index start;
  index size;
  index stride;
};

// Names, at compile time, the dimension that a reducing constructor holds fixed.
template <std::size_t D>
using FixedDimension = std::integral_constant<std::size_t, D>;

// Where each element of an N-dimensional array lies in a flat run of memory:
// element (i0, ..., iN-1) is at base[start + sum(ik * strides[k])].
template <std::size_t N>
struct ZorvicTensorSlice
{
  static_assert(N >= 1, "a descriptor has at least one dimension");

  ZorvicTensorSlice() = default;

  // Row-major descriptor of the given extents, one per dimension.
  template <typename... Dims,
            typename = std::enable_if_t<sizeof...(Dims) == N && (std::is_integral_v<Dims> && ...)>>
  explicit ZorvicTensorSlice(Dims... dims) : start(0), extents{{static_cast<index>(dims)...}}
  {
    init();
  }

  // Row-major descriptor of the listed extents, at an offset.
  ZorvicTensorSlice(index s, std::initializer_list<index> exts) : start(s)
  {
    ZORVIC_ASSERT_MSG(exts.size() == N, "Wrong number of dimensions in extents");
    std::copy(exts.begin(), exts.end(), extents.begin());
    init();
  }

  // Any layout: offset, extents and strides taken as given.
  ZorvicTensorSlice(index s, std::initializer_list<index> exts, std::initializer_list<index> str)
      : start(s)
  {
    ZORVIC_ASSERT_MSG(exts.size() == N, "Wrong number of dimensions in extents");
    ZORVIC_ASSERT_MSG(str.size() == N, "Wrong number of dimensions in strides");
    std::copy(exts.begin(), exts.end(), extents.begin());
    std::copy(str.begin(), str.end(), strides.begin());
    size = productOfExtents();
  }

  // The block that one SliceSpec per dimension cuts out of a parent. Specs
  // out of range are pulled back into the dimension, never rejected.
  template <typename... Specs,
            typename = std::enable_if_t<sizeof...(Specs) == N &&
                                        (std::is_same_v<Specs, SliceSpec> && ...)>>
  ZorvicTensorSlice(const ZorvicTensorSlice& parent, Specs... specs) : start(parent.start)
  {
    const std::array<SliceSpec, N> cuts{{specs...}};
    for (std::size_t d = 0; d < N; ++d)
    {
      const index E = parent.extents[d];
      index       s = cuts[d].start;
      index       c = cuts[d].size;
      const index k = cuts[d].stride;
      // Strides below 1 would walk outside the parent dimension.
      ZORVIC_ASSERT(k >= 1);
      if (s < 0 || s >= E) s = 0;
      if (c < 0 || c > E || s + c > E) c = E - s;
      // c * k + s > E, tested without forming a product that could overflow.
      if (c > (E - s) / k) c = (E - s + k - 1) / k;
      extents[d] = c;
      strides[d] = parent.strides[d] * k;
      start += s * parent.strides[d];
    }
    size = productOfExtents();
  }

  // The parent with dimension D held at position n (0 <= n < extent D).
  template <std::size_t D>
  ZorvicTensorSlice(const ZorvicTensorSlice<N + 1>& parent, FixedDimension<D>, index n)
      : size(parent.size / parent.extents[D]), start(parent.start + n * parent.strides[D])
  {
    static_assert(D <= N, "the fixed dimension must be one of the parent's");
    for (std::size_t from = 0, to = 0; from <= N; ++from)
    {
      if (from == D) continue;
      extents[to] = parent.extents[from];
      strides[to] = parent.strides[from];
      ++to;
    }
  }

  ZorvicTensorSlice(const ZorvicTensorSlice&) = default;
  ZorvicTensorSlice(ZorvicTensorSlice&&) = default;
  ZorvicTensorSlice& operator=(const ZorvicTensorSlice&) = default;

  ZorvicTensorSlice& operator=(ZorvicTensorSlice&& other) noexcept
  {
    if (this != &other) swap(*this, other);
    return *this;
  }

  // Row-major strides and the element count, from the extents.
  void init()
  {
    strides[N - 1] = 1;
    for (std::size_t k = N - 1; k > 0; --k) strides[k - 1] = strides[k] * extents[k];
    size = extents[0] * strides[0];
  }

  // The size follows from the extents and is not compared.
  bool operator==(const ZorvicTensorSlice& rhs) const
  {
    return start == rhs.start && extents == rhs.extents && strides == rhs.strides;
  }

  bool operator!=(const ZorvicTensorSlice& rhs) const { return !(*this == rhs); }

  friend void swap(ZorvicTensorSlice& a, ZorvicTensorSlice& b) noexcept
  {
    std::swap(a.size, b.size);
    std::swap(a.start, b.start);
    std::swap(a.extents, b.extents);
    std::swap(a.strides, b.strides);
  }

  index                size{0};
  index                start{0};
  std::array<index, N> extents{};
  std::array<index, N> strides{};

private:
  index productOfExtents() const
  {
    index p = 1;
    for (index e : extents) p *= e;
    return p;
  }
};

// True when both descriptors have the same shape, whatever their layouts.
template <std::size_t N>
bool sameExtents(const ZorvicTensorSlice<N>& a, const ZorvicTensorSlice<N>& b)
{
  return a.extents == b.extents;
}

// Walks a descriptor's elements in row-major order of their positions, the
// last dimension fastest, whatever the strides.
template <typename T, std::size_t N>
class SliceIterator
{
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::remove_const_t<T>;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using reference = T&;

  SliceIterator(const ZorvicTensorSlice<N>& desc, T* base, bool end = false)
      : mDesc(desc), mIndexes{}, mPtr(base + desc.start)
  {
    // A descriptor with an empty dimension has no element: begin is end.
    const bool empty =
        std::any_of(desc.extents.begin(), desc.extents.end(), [](index e) { return e == 0; });
    if (end || empty)
    {
      mIndexes[0] = desc.extents[0];
      mPtr = base + desc.start + desc.extents[0] * desc.strides[0];
    }
  }

  reference operator*() const { return *mPtr; }

  // An odometer with carry. Dimension 0 never wraps, so the step after the
  // last element lands exactly on the end iterator.
  SliceIterator& operator++()
  {
    for (std::size_t d = N - 1;; --d)
    {
      mPtr += mDesc.strides[d];
      if (++mIndexes[d] != mDesc.extents[d] || d == 0) break;
      mPtr -= mDesc.strides[d] * mDesc.extents[d];
      mIndexes[d] = 0;
    }
    return *this;
  }

  SliceIterator operator++(int)
  {
    SliceIterator previous = *this;
    ++*this;
    return previous;
  }

  // The positions are compared as well as the pointers: in a layout that is
  // not row-major (column-major, say) an element met half-way through the walk
  // can lie at the very address of the end position.
  bool operator==(const SliceIterator& rhs) const
  {
    ZORVIC_ASSERT(mDesc == rhs.mDesc);
    return mPtr == rhs.mPtr && mIndexes == rhs.mIndexes;
  }

  bool operator!=(const SliceIterator& rhs) const { return !(*this == rhs); }

private:
  ZorvicTensorSlice<N> mDesc;
  std::array<index, N> mIndexes;
  T*                   mPtr;
};

} // namespace zorvic
