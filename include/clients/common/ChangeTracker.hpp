#pragma once

namespace zorvic {
namespace client {

// Remembers the last value seen and the direction of the last change, so that
// a constraint can tell which of several numbers a user changed and whether up
// or down.
template <typename T>
class ChangeTracker
{
public:
  constexpr explicit ChangeTracker(T initial) : mPrevious(initial) {}

  // True when v differs from the last value seen. The direction becomes +1 when
  // v is not below that value (an unchanged value included) and -1 otherwise;
  // it is decided by comparing, so no difference can overflow.
  constexpr bool changed(T v)
  {
    const bool same = v == mPrevious;
    mDirection = v < mPrevious ? -1 : 1;
    mPrevious = v;
    return !same;
  }

  constexpr int      direction() const { return mDirection; }
  constexpr const T& previous() const { return mPrevious; }

private:
  int mDirection{0};
  T   mPrevious;
};

} // namespace client
} // namespace zorvic
