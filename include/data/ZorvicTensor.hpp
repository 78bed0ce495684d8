#pragma once

// Owning row-major tensors, non-owning strided views, and the adapters that
// hand their memory to Eigen and Eigen's memory back, without copying.

#include "ZorvicAssert.hpp"
#include "ZorvicIndex.hpp"
#include "ZorvicTensor_Support.hpp"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvic {

// A window on elements that live elsewhere (a tensor, locked audio samples,
// an Eigen object). Copying a view shares the memory; assigning to a view
// copies elements. A view of const T, or a const view, cannot write.
template <typename T, std::size_t N>
class ZorvicTensorView
{
  using Element = std::remove_const_t<T>;

public:
  ZorvicTensorView(const ZorvicTensorSlice<N>& desc, T* base) : mDesc(desc), mBase(base) {}

  // A row-major rows x cols block from element `start` of `base`.
  template <std::size_t M = N, typename = std::enable_if_t<M == 2>>
  ZorvicTensorView(T* base, index start, index rows, index cols)
      : mDesc(start, {rows, cols}), mBase(base)
  {}

  ZorvicTensorView(const ZorvicTensorView&) = default;

  // A mutable view is also a read-only one.
  template <typename U,
            typename = std::enable_if_t<std::is_const_v<T> && std::is_same_v<const U, T>>>
  ZorvicTensorView(const ZorvicTensorView<U, N>& other) : mDesc(other.mDesc), mBase(other.mBase)
  {}

  ZorvicTensorView& operator=(const ZorvicTensorView& x) { return assign(x); }

  template <typename U>
  ZorvicTensorView& operator=(const ZorvicTensorView<U, N>& x)
  {
    return assign(x);
  }

  // Cuts a block out of this view, one SliceSpec per dimension.
  template <typename... Specs>
  ZorvicTensorView operator()(Specs... specs)
  {
    return {ZorvicTensorSlice<N>(mDesc, specs...), mBase};
  }

  template <typename... Specs>
  ZorvicTensorView<const T, N> operator()(Specs... specs) const
  {
    return {ZorvicTensorSlice<N>(mDesc, specs...), mBase};
  }

  template <std::size_t M = N, typename = std::enable_if_t<M == 2>>
  ZorvicTensorView<T, 1> col(index i)
  {
    ZORVIC_ASSERT(i < extent(1));
    return {ZorvicTensorSlice<1>(mDesc, FixedDimension<1>{}, i), mBase};
  }

  template <std::size_t M = N, typename = std::enable_if_t<M == 2>>
  ZorvicTensorView<const T, 1> col(index i) const
  {
    ZORVIC_ASSERT(i < extent(1));
    return {ZorvicTensorSlice<1>(mDesc, FixedDimension<1>{}, i), mBase};
  }

  index extent(index n) const
  {
    ZORVIC_ASSERT(n < asSigned(mDesc.extents.size()));
    return mDesc.extents[asUnsigned(n)];
  }

  index rows() const { return mDesc.extents[0]; }

  template <std::size_t M = N, typename = std::enable_if_t<M == 2>>
  index cols() const
  {
    return mDesc.extents[1];
  }

  // The first viewed element.
  T*       data() { return mBase + mDesc.start; }
  const T* data() const { return mBase + mDesc.start; }

  index size() const { return mDesc.size; }

  ZorvicTensorSlice<N> descriptor() const { return mDesc; }

  SliceIterator<T, N>       begin() { return {mDesc, mBase}; }
  SliceIterator<T, N>       end() { return {mDesc, mBase, true}; }
  SliceIterator<const T, N> begin() const { return {mDesc, mBase}; }
  SliceIterator<const T, N> end() const { return {mDesc, mBase, true}; }

  // Calls f with a mutable reference to every element, in row-major order.
  template <typename F>
  ZorvicTensorView& apply(F f)
  {
    for (auto it = begin(); it != end(); ++it) f(*it);
    return *this;
  }

private:
  template <typename, std::size_t>
  friend class ZorvicTensorView;

  // Copies element (i, j, ...) of x onto element (i, j, ...) of this view,
  // each side following its own strides. The count is bounded by the smaller
  // extents, so a mismatch never writes outside either side even when
  // assertions are compiled out.
  template <typename U>
  ZorvicTensorView& assign(const ZorvicTensorView<U, N>& x)
  {
    static_assert(!std::is_const_v<T>, "a view of const elements cannot be assigned to");
    ZORVIC_ASSERT(sameExtents(mDesc, x.descriptor()));
    const ZorvicTensorSlice<N> other = x.descriptor();
    std::array<index, N>       common;
    std::transform(mDesc.extents.begin(), mDesc.extents.end(), other.extents.begin(),
                   common.begin(), [](index a, index b) { return std::min(a, b); });
    index count = 1;
    for (index e : common) count *= e;
    auto it = x.begin();
    auto ot = begin();
    for (index n = 0; n < count; ++n, ++it, ++ot) *ot = static_cast<Element>(*it);
    return *this;
  }

  ZorvicTensorSlice<N> mDesc;
  T*                   mBase;
};

// Owns its elements, contiguous and row-major.
template <typename T, std::size_t N>
class ZorvicTensor
{
public:
  ZorvicTensor() = default;

  // Zero-filled, one extent per dimension.
  template <typename... Dims,
            typename = std::enable_if_t<sizeof...(Dims) == N && (std::is_integral_v<Dims> && ...)>>
  explicit ZorvicTensor(Dims... dims) : mDesc(dims...)
  {
    mStorage.resize(asUnsigned(mDesc.size));
  }

  ZorvicTensor(const ZorvicTensor&) = default;
  ZorvicTensor& operator=(const ZorvicTensor&) = default;

  // Moves exchange storage and descriptor together, so both sides stay consistent.
  ZorvicTensor(ZorvicTensor&& other) noexcept { swapContents(other); }
  ZorvicTensor& operator=(ZorvicTensor&& other) noexcept
  {
    swapContents(other);
    return *this;
  }

  // Copies x's elements in row-major order; nothing is resized, so the
  // tensor must already have x's shape. Bounded by the smaller element count.
  template <typename U>
  ZorvicTensor& operator=(const ZorvicTensorView<U, N>& x)
  {
    ZorvicTensorView<T, N> target(*this);
    target = x;
    return *this;
  }

  // Elements up to the new size keep their storage positions; added ones are zero.
  // Every view on the old storage is invalid afterwards.
  template <typename... Dims>
  void resize(Dims... dims)
  {
    mDesc = ZorvicTensorSlice<N>(dims...);
    mStorage.resize(asUnsigned(mDesc.size));
  }

  operator ZorvicTensorView<T, N>() { return {mDesc, data()}; }
  operator ZorvicTensorView<const T, N>() const { return {mDesc, data()}; }

  template <typename... Specs>
  ZorvicTensorView<T, N> operator()(Specs... specs)
  {
    return {ZorvicTensorSlice<N>(mDesc, specs...), data()};
  }

  template <typename... Specs>
  ZorvicTensorView<const T, N> operator()(Specs... specs) const
  {
    return {ZorvicTensorSlice<N>(mDesc, specs...), data()};
  }

  template <std::size_t M = N, typename = std::enable_if_t<M == 2>>
  ZorvicTensorView<T, 1> row(index i)
  {
    ZORVIC_ASSERT(i < rows());
    return {ZorvicTensorSlice<1>(mDesc, FixedDimension<0>{}, i), data()};
  }

  template <std::size_t M = N, typename = std::enable_if_t<M == 2>>
  ZorvicTensorView<const T, 1> row(index i) const
  {
    ZORVIC_ASSERT(i < rows());
    return {ZorvicTensorSlice<1>(mDesc, FixedDimension<0>{}, i), data()};
  }

  template <std::size_t M = N, typename = std::enable_if_t<M == 2>>
  ZorvicTensorView<T, 1> col(index i)
  {
    ZORVIC_ASSERT(i < cols());
    return {ZorvicTensorSlice<1>(mDesc, FixedDimension<1>{}, i), data()};
  }

  template <std::size_t M = N, typename = std::enable_if_t<M == 2>>
  ZorvicTensorView<const T, 1> col(index i) const
  {
    ZORVIC_ASSERT(i < cols());
    return {ZorvicTensorSlice<1>(mDesc, FixedDimension<1>{}, i), data()};
  }

  index rows() const { return extent(0); }

  template <std::size_t M = N, typename = std::enable_if_t<M == 2>>
  index cols() const
  {
    return extent(1);
  }

  index extent(index n) const { return mDesc.extents[asUnsigned(n)]; }

  index size() const { return mDesc.size; }

  ZorvicTensorSlice<N> descriptor() const { return mDesc; }

  T*       data() { return mStorage.data(); }
  const T* data() const { return mStorage.data(); }

private:
  void swapContents(ZorvicTensor& other) noexcept
  {
    mStorage.swap(other.mStorage);
    swap(mDesc, other.mDesc);
  }

  std::vector<T>       mStorage;
  ZorvicTensorSlice<N> mDesc;
};

// Eigen adapters. Neither copies: the map reads and writes the viewed memory,
// and the view returned by asTensorView reads and writes the Eigen object.
// Both are valid only while that memory lives and is not reallocated.

// A row-major Eigen map (Kind is Eigen::Matrix or Eigen::Array) on a 2-D view,
// with the view's strides; the strides must not be negative.
template <template <typename, int, int, int, int, int> class Kind, typename T>
auto asEigen(ZorvicTensorView<T, 2> v)
{
  using Plain = Kind<std::remove_const_t<T>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor,
                     Eigen::Dynamic, Eigen::Dynamic>;
  using Mapped = std::conditional_t<std::is_const_v<T>, const Plain, Plain>;
  using Strides = Eigen::Stride<Eigen::Dynamic, Eigen::Dynamic>;
  const ZorvicTensorSlice<2> d = v.descriptor();
  return Eigen::Map<Mapped, Eigen::Unaligned, Strides>(v.data(), v.rows(), v.cols(),
                                                       Strides(d.strides[0], d.strides[1]));
}

template <template <typename, int, int, int, int, int> class Kind, typename T>
auto asEigen(ZorvicTensor<T, 2>& t)
{
  return asEigen<Kind>(ZorvicTensorView<T, 2>(t));
}

template <template <typename, int, int, int, int, int> class Kind, typename T>
auto asEigen(const ZorvicTensor<T, 2>& t)
{
  return asEigen<Kind>(ZorvicTensorView<const T, 2>(t));
}

// A column-major view on a dense, dynamic-size, column-major Eigen object.
template <typename Derived>
auto asTensorView(Eigen::PlainObjectBase<Derived>& object)
{
  static_assert(!Derived::IsRowMajor, "asTensorView expects column-major storage");
  using Scalar = typename Derived::Scalar;
  const index rows = object.rows();
  const index cols = object.cols();
  return ZorvicTensorView<Scalar, 2>(ZorvicTensorSlice<2>(0, {rows, cols}, {1, rows}),
                                     object.data());
}

template <typename Derived>
auto asTensorView(const Eigen::PlainObjectBase<Derived>& object)
{
  static_assert(!Derived::IsRowMajor, "asTensorView expects column-major storage");
  using Scalar = typename Derived::Scalar;
  const index rows = object.rows();
  const index cols = object.cols();
  return ZorvicTensorView<const Scalar, 2>(ZorvicTensorSlice<2>(0, {rows, cols}, {1, rows}),
                                           object.data());
}

// A view on a temporary would dangle at once.
template <typename Derived>
void asTensorView(Eigen::PlainObjectBase<Derived>&&) = delete;

} // namespace zorvic
