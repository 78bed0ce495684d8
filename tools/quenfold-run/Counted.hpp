#pragma once
// A count with its noun, singular for one: "1 channel", "3 channels".

#include <cstdint>
#include <string>

namespace zorvic::tools {

inline std::string counted(std::int64_t count, const char* noun)
{
  return std::to_string(count) + ' ' + noun + (count == 1 ? "" : "s");
}

} // namespace zorvic::tools
