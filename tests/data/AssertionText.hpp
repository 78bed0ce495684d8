#pragma once

#include <string>

namespace zorvic {
namespace testing {

// The regular expression that matches an assertion text literally, for
// death tests: every regex metacharacter is escaped.
inline std::string assertionText(const std::string& text)
{
  std::string pattern;
  for (char c : text)
  {
    if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

} // namespace testing
} // namespace zorvic
