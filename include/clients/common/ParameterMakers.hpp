/*
 * Builds a client's parameter table at compile time. Each maker wraps a type descriptor, its
 * constraints and a fixed mark into one declaration through a shared helper, and the declarations
 * are then gathered into a descriptor set whose argument order gives every parameter its index.
 */
#pragma once

#include "ParameterConstraints.hpp"
#include "ParameterDescriptorSet.hpp"
#include "ParameterTypes.hpp"

#include <tuple>

namespace zorvic {
namespace client {

// The makers with which a client writes its parameter table. Every parameter
// made here is not fixed; enumerations and FFT settings bring their own
// constraint.

template <typename ParamType, typename... Constraints>
constexpr auto declareParameter(ParamType descriptor, Constraints... constraints)
{
  return ParameterDeclaration<ParamType, std::tuple<Constraints...>, Fixed<0>>(
      descriptor, std::tuple<Constraints...>(constraints...), Fixed<0>{});
}

constexpr auto makeInputBufferParameter(const char* name, const char* displayName)
{
  return declareParameter(InputBufferT(name, displayName));
}

constexpr auto makeBufferParameter(const char* name, const char* displayName)
{
  return declareParameter(BufferT(name, displayName));
}

// Constraints run in the order given, so the last one wins: with makeMin(5) then makeMax(3),
// setting 4 on a constrained set gives 5, then 3. The default is stored unclamped when a set is
// built.
template <typename... Constraints>
constexpr auto makeLongParameter(const char* name, const char* displayName, index defaultValue,
                                 Constraints... constraints)
{
  return declareParameter(LongT(name, displayName, defaultValue), constraints...);
}

// Bounds from makeMin and makeMax are ints, so makeMin(0.5) bounds at 0.
template <typename... Constraints>
constexpr auto makeFloatParameter(const char* name, const char* displayName, double defaultValue,
                                  Constraints... constraints)
{
  return declareParameter(FloatT(name, displayName, defaultValue), constraints...);
}

template <typename... Options>
constexpr auto makeEnumParameter(const char* name, const char* displayName, index defaultValue,
                                 Options... options)
{
  return declareParameter(EnumT(name, displayName, defaultValue, options...),
                          EnumT::EnumConstraint{});
}

constexpr auto makeFFTParameter(const char* name, const char* displayName, index windowSize,
                                index hopSize, index fftSize)
{
  return declareParameter(FFTParamsT(name, displayName, windowSize, hopSize, fftSize),
                          FFTParams::FFTSettingsConstraint<-1>{});
}

// Inserting or reordering declarations shifts the indices that makeLowerLimit, makeUpperLimit and
// get refer to. Keep the result in a lasting object, since a ParameterSet only references it.
template <typename... Declarations>
constexpr auto makeParameterDescriptorSet(Declarations... declarations)
{
  return ParameterDescriptorSet<Declarations...>(declarations...);
}

} // namespace client
} // namespace zorvic
