#pragma once

#include "ConstraintKind.hpp"
#include "FFTParams.hpp"
#include "Result.hpp"

#include "data/ZorvicIndex.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <tuple>

namespace zorvic {
namespace client {

class BufferAdaptor;

// Parameter type descriptors. They hold pointers to static texts and plain
// numbers only, so a table of them is trivially destructible and stays usable
// by parameter sets that outlive everything else at unload. Each type names the
// value a parameter set holds for it (ValueType), the literal its value is
// made of when it crosses the host boundary (LiteralType), and how many
// literals make one value (fixedSize).

struct ParamTypeBase
{
  constexpr ParamTypeBase(const char* key, const char* label) : name(key), displayName(label) {}

  const char* name;        // the key; constraint warnings name a parameter by it
  const char* displayName; // the human-readable label
};

struct InputBufferT : ParamTypeBase
{
  using ValueType = std::shared_ptr<const BufferAdaptor>;
  using LiteralType = ValueType;
  static constexpr index fixedSize = 1;

  constexpr InputBufferT(const char* key, const char* label) : ParamTypeBase(key, label) {}

  std::nullptr_t defaultValue = nullptr; // no buffer
};

struct BufferT : ParamTypeBase
{
  using ValueType = std::shared_ptr<BufferAdaptor>;
  using LiteralType = ValueType;
  static constexpr index fixedSize = 1;

  constexpr BufferT(const char* key, const char* label) : ParamTypeBase(key, label) {}

  std::nullptr_t defaultValue = nullptr; // no buffer
};

struct LongT : ParamTypeBase
{
  using ValueType = index;
  using LiteralType = index;
  static constexpr index fixedSize = 1;

  constexpr LongT(const char* key, const char* label, index defaultIndex)
      : ParamTypeBase(key, label), defaultValue(defaultIndex)
  {}

  index defaultValue;
};

struct FloatT : ParamTypeBase
{
  using ValueType = double;
  using LiteralType = double;
  static constexpr index fixedSize = 1;

  constexpr FloatT(const char* key, const char* label, double defaultNumber)
      : ParamTypeBase(key, label), defaultValue(defaultNumber)
  {}

  double defaultValue;
};

// An enumeration's value is the position of the selected option.
struct EnumT : ParamTypeBase
{
  using ValueType = index;
  using LiteralType = index;
  static constexpr index       fixedSize = 1;
  static constexpr std::size_t maxOptions = 16;

  struct EnumConstraint;

  template <typename... Options>
  constexpr EnumT(const char* key, const char* label, index defaultOption, Options... options)
      : ParamTypeBase(key, label), strings{options...},
        numOptions(static_cast<index>(sizeof...(Options))), defaultValue(defaultOption)
  {
    static_assert(sizeof...(Options) >= 1 && sizeof...(Options) <= maxOptions,
                  "An enumeration has 1 to 16 options");
  }

  std::array<const char*, maxOptions> strings; // the options, then null pointers
  index                               numOptions;
  index                               defaultValue;
};

// Keeps an enumeration among its options, silently.
struct EnumT::EnumConstraint
{
  static constexpr ConstraintKind kind = kIndependent;

  template <std::size_t Self, typename Values, typename Descriptors>
  void clamp(index& v, Values&, const Descriptors& descriptors, Result*) const
  {
    const index last = descriptors.template get<Self>().numOptions - 1;
    v = std::max<index>(0, std::min(v, last));
  }
};

struct FFTParamsT : ParamTypeBase
{
  using ValueType = FFTParams;
  using LiteralType = index;
  static constexpr index fixedSize = 3; // window, hop, FFT size

  constexpr FFTParamsT(const char* key, const char* label, index windowSize, index hopSize,
                       index fftSize)
      : ParamTypeBase(key, label), defaultValue(windowSize, hopSize, fftSize)
  {}

  FFTParams defaultValue;
};

// A parameter marked fixed takes its value from the leading plain arguments of
// its host object; 0 means not fixed.
template <int Mark>
struct Fixed
{
  static constexpr bool value = Mark != 0;
};

} // namespace client
} // namespace zorvic
