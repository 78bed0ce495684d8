#pragma once

#include "ConstraintKind.hpp"
#include "Result.hpp"

#include <algorithm>
#include <cstddef>
#include <tuple>

namespace zorvic {
namespace client {
namespace impl {

// Every bound constraint reports the same way: only a value that changed is
// reported (a NaN never equals itself, so it counts as changed), as a warning
// whose text follows whatever the reportage already holds.
template <typename T, typename... Parts>
void reportChange(const T& before, const T& after, Result* reportage, Parts... parts)
{
  if (reportage == nullptr || before == after) return;
  reportage->set(Result::kWarning);
  reportage->addMessage(parts...);
}

// The clamps keep the candidate on ties and when it is NaN: std::max and
// std::min return their first argument unless the second is strictly beyond.
template <typename T>
struct MinImpl
{
  static constexpr ConstraintKind kind = kIndependent;
  T                               value;

  template <std::size_t Self, typename U, typename Values, typename Descriptors>
  void clamp(U& v, Values&, const Descriptors& descriptors, Result* reportage) const
  {
    const U old = v;
    v = std::max(v, static_cast<U>(value));
    reportChange(old, v, reportage, descriptors.template get<Self>().name, " value, ", old,
                 ", below absolute minimum ", v);
  }
};

template <typename T>
struct MaxImpl
{
  static constexpr ConstraintKind kind = kIndependent;
  T                               value;

  template <std::size_t Self, typename U, typename Values, typename Descriptors>
  void clamp(U& v, Values&, const Descriptors& descriptors, Result* reportage) const
  {
    const U old = v;
    v = std::min(v, static_cast<U>(value));
    reportChange(old, v, reportage, descriptors.template get<Self>().name, " value (", old,
                 ") above absolute maximum (", v, ')');
  }
};

// The bound is the value stored in the set at this moment, never a candidate.
template <std::size_t Other>
struct LowerLimitImpl
{
  static constexpr ConstraintKind kind = kRelational;

  template <std::size_t Self, typename U, typename Values, typename Descriptors>
  void clamp(U& v, Values& values, const Descriptors& descriptors, Result* reportage) const
  {
    const U old = v;
    v = std::max(v, static_cast<U>(std::get<Other>(values)));
    reportChange(old, v, reportage, descriptors.template get<Self>().name, " value (", old,
                 ") below parameter ", descriptors.template get<Other>().name, " (", v, ')');
  }
};

template <std::size_t Other>
struct UpperLimitImpl
{
  static constexpr ConstraintKind kind = kRelational;

  template <std::size_t Self, typename U, typename Values, typename Descriptors>
  void clamp(U& v, Values& values, const Descriptors& descriptors, Result* reportage) const
  {
    const U old = v;
    v = std::min(v, static_cast<U>(std::get<Other>(values)));
    reportChange(old, v, reportage, descriptors.template get<Self>().name, " value, ", old,
                 ", above parameter ", descriptors.template get<Other>().name, " (", v, ')');
  }
};

} // namespace impl

// Bounds are ints, also for floating-point parameters; they are converted to
// the value's type when compared.
constexpr impl::MinImpl<int> makeMin(int bound) { return {bound}; }
constexpr impl::MaxImpl<int> makeMax(int bound) { return {bound}; }

template <std::size_t Other>
constexpr impl::LowerLimitImpl<Other> makeLowerLimit()
{
  return {};
}

template <std::size_t Other>
constexpr impl::UpperLimitImpl<Other> makeUpperLimit()
{
  return {};
}

} // namespace client
} // namespace zorvic
