#include "SameFile.hpp"

#include <filesystem>
#include <system_error>

namespace zorvic::tools {

bool sameFile(const std::string& a, const std::string& b)
{
  namespace fs = std::filesystem;
  std::error_code status;
  const bool      aExists = fs::exists(a, status);
  const bool      bExists = fs::exists(b, status);
  if (aExists != bExists) return false;
  if (aExists) return fs::equivalent(a, b, status);
  // Made absolute first: a relative name with no existing folder part stays relative otherwise.
  const fs::path canonicalA = fs::weakly_canonical(fs::absolute(a, status), status);
  if (status) return false;
  const fs::path canonicalB = fs::weakly_canonical(fs::absolute(b, status), status);
  return !status && canonicalA == canonicalB;
}

} // namespace zorvic::tools
