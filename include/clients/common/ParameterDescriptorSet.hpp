#pragma once

#include "ForEachIndex.hpp"
#include "ParameterTypes.hpp"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zorvic {
namespace client {

// One parameter's declaration: its type descriptor, the tuple of its
// constraint objects in the order they are applied, and its fixed mark.
template <typename ParamType, typename Constraints, typename FixedMark>
using ParameterDeclaration = std::tuple<ParamType, Constraints, FixedMark>;

// A client's compile-time parameter table. A parameter is identified by its
// 0-based position; everything done per parameter is generated from it.
template <typename... Declarations>
class ParameterDescriptorSet
{
public:
  using DescriptorTuple = std::tuple<Declarations...>;

  static constexpr std::size_t count = sizeof...(Declarations);

  template <std::size_t N>
  using Declaration = std::tuple_element_t<N, DescriptorTuple>;
  template <std::size_t N>
  using ParamType = std::tuple_element_t<0, Declaration<N>>;
  template <std::size_t N>
  using ValueType = typename ParamType<N>::ValueType;
  template <std::size_t N>
  static constexpr bool isFixed = std::tuple_element_t<2, Declaration<N>>::value;

  // The values of all parameters, in parameter order.
  using ValueTuple = std::tuple<typename std::tuple_element_t<0, Declarations>::ValueType...>;

  constexpr explicit ParameterDescriptorSet(Declarations... declarations)
      : mDescriptors(std::move(declarations)...)
  {}

  constexpr const DescriptorTuple& descriptors() const { return mDescriptors; }

  template <std::size_t N>
  constexpr const ParamType<N>& get() const
  {
    return std::get<0>(std::get<N>(mDescriptors));
  }

  template <std::size_t N>
  constexpr const auto& constraints() const
  {
    return std::get<1>(std::get<N>(mDescriptors));
  }

  // Calls Func<N>{}(descriptor of N, args...) for N = 0, 1, ... in order.
  template <template <std::size_t> class Func, typename... Args>
  void forAll(Args&&... args) const
  {
    forEachIndex<count>([&](auto n) { Func<n>{}(get<n>(), args...); });
  }

private:
  DescriptorTuple mDescriptors;
};

} // namespace client
} // namespace zorvic
