#pragma once
// Whether two names reach the same file, however spelled ("x.wav", "./x.wav", an absolute path, a
// symbolic or hard link).

#include <string>

namespace zorvic::tools {

// Files that exist are compared by the file system's identity of a file (device and inode); names
// of files yet to be made, by their canonical folder and name. A name that exists and one that
// does not are never the same file.
bool sameFile(const std::string& a, const std::string& b);

} // namespace zorvic::tools
