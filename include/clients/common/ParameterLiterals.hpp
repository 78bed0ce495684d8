#pragma once

#include "ParameterTypes.hpp"

#include "data/ZorvicIndex.hpp"

#include <array>
#include <cstddef>
#include <type_traits>

namespace zorvic {
namespace client {

// The literal form of a value: the fixedSize literals it is made of when it
// crosses the host boundary.
template <typename ParamType>
using LiteralArray =
    std::array<typename ParamType::LiteralType, static_cast<std::size_t>(ParamType::fixedSize)>;

// A type whose value is its own single literal.
template <typename ParamType>
struct ParamLiterals
{
  using Value = typename ParamType::ValueType;
  static_assert(ParamType::fixedSize == 1 &&
                    std::is_same<Value, typename ParamType::LiteralType>::value,
                "a type of several literals gives its own conversions");

  static LiteralArray<ParamType> to(const Value& value) { return {{value}}; }
  static Value from(const LiteralArray<ParamType>& literals) { return literals[asUnsigned(0)]; }
};

// FFT settings travel as their stored numbers, so the automatic marks stay
// visible.
template <>
struct ParamLiterals<FFTParamsT>
{
  static LiteralArray<FFTParamsT> to(const FFTParams& value)
  {
    return {{value.winSize(), value.hopRaw(), value.fftRaw()}};
  }

  static FFTParams from(const LiteralArray<FFTParamsT>& literals)
  {
    return FFTParams(literals[asUnsigned(0)], literals[asUnsigned(1)], literals[asUnsigned(2)]);
  }
};

template <typename ParamType>
LiteralArray<ParamType> toLiterals(const typename ParamType::ValueType& value)
{
  return ParamLiterals<ParamType>::to(value);
}

template <typename ParamType>
typename ParamType::ValueType fromLiterals(const LiteralArray<ParamType>& literals)
{
  return ParamLiterals<ParamType>::from(literals);
}

} // namespace client
} // namespace zorvic
