#pragma once

#include "ZorvicAssert.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace zorvic {

// The one signed count and position type of the system.
using index = std::ptrdiff_t;
static_assert(sizeof(index) == 8, "index must be a signed 64-bit integer");

namespace {

inline std::size_t asUnsigned(index i)
{
  ZORVIC_ASSERT(i >= 0);
  return static_cast<std::size_t>(i);
}

inline index asSigned(std::size_t s)
{
  ZORVIC_ASSERT(s <= std::make_unsigned_t<index>(std::numeric_limits<index>::max()));
  return static_cast<index>(s);
}

} // namespace
} // namespace zorvic
