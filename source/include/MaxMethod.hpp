#pragma once

#include "MaxAPI.hpp"

namespace zorvic {
namespace client {

// A routine handed to the host, which calls it with the arguments its
// registration implies. The detour through a plain function pointer keeps
// the conversion free of -Wcast-function-type.
template <typename Routine>
method asMethod(Routine routine)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)()>(routine));
}

} // namespace client
} // namespace zorvic
