/*
 * Writes a set of sound files by way of temporaries, so that a target keeps its old content until
 * its replacement is complete. writeAllOrNone first fills, syncs and closes one temporary per
 * file, each in its target's folder, and only then renames them into place. A Temporary that is
 * not placed deletes its file when destroyed, which is how the early returns clean up.
 * unwritableReason tests a path beforehand and leaves the target untouched.
 */
#include "OutputFiles.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace zorvic::tools {

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& path) { return '"' + path + '"'; }

// Has to be called before another library call can change errno.
std::string systemError() { return std::strerror(errno); }

// The file that writing to path replaces: the target of a symbolic link, not the link.
fs::path replacedFile(const std::string& path)
{
  // Renaming onto a link would replace the link itself. weakly_canonical also resolves a target
  // that does not exist yet; if it fails, the path is used as given.
  std::error_code status;
  if (fs::is_symlink(fs::symlink_status(path, status)))
  {
    const fs::path target = fs::weakly_canonical(path, status);
    if (!status) return target;
  }
  return path;
}

fs::path folderOf(const fs::path& file)
{
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A new, empty file in folder, hidden from a plain listing, open for reading and writing.
struct Temporary
{
  std::string path;
  int         descriptor = -1;
  bool        placed = false;

  explicit Temporary(const fs::path& folder)
  {
    // rename works only within one file system, which is why the temporary is made in the target's
    // folder.
    std::string pattern = (folder / ".quenfold-run-XXXXXX").string();
    descriptor = mkstemp(pattern.data());
    if (descriptor >= 0) path = pattern;
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary()
  {
    if (descriptor >= 0) ::close(descriptor);
    if (!path.empty() && !placed) unlink(path.c_str());
  }

  bool close()
  {
    // Cleared before the close, so the destructor does not close it again even if this fails. The
    // result matters, since a write error may surface only here.
    const int closing = descriptor;
    descriptor = -1;
    return ::close(closing) == 0;
  }
};

// The permissions the replaced file had, or those a newly made file would get.
mode_t permissionsFor(const fs::path& target)
{
  struct stat existing
  {};
  // mkstemp lets only the owner read and write the file, so the old permissions have to be copied.
  // The mask drops the file type bits.
  if (stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
  // umask can be read only by setting it, so the old mask is put back at once. A mask of 022 gives
  // 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

} // namespace

std::optional<std::string> unwritableReason(const std::string& path)
{
  const fs::path  target = replacedFile(path);
  const fs::path  folder = folderOf(target);
  std::error_code status;
  if (!fs::is_directory(folder, status)) return "there is no folder " + quoted(folder.string());
  const fs::file_status existing = fs::status(target, status);
  if (fs::is_directory(existing)) return "it is a directory";
  if (fs::exists(existing) && !fs::is_regular_file(existing)) return "it is not a regular file";
  // pathconf gives -1 where there is no limit, and the length check is then skipped.
  const long        longestName = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::string name = target.filename().string();
  if (longestName > 0 && name.size() > static_cast<std::size_t>(longestName))
    return "its name is longer than the file system takes (" + std::to_string(longestName) +
           " bytes)";
  if (Temporary probe(folder); probe.descriptor < 0)
    return "the folder " + quoted(folder.string()) + " takes no new file: " + systemError();
  return std::nullopt;
}

bool writeAllOrNone(const std::vector<OutputFile>& files, SampleEncoding encoding,
                    std::string& error)
{
  std::vector<fs::path>                   targets;
  std::vector<std::unique_ptr<Temporary>> temporaries;
  for (const OutputFile& file : files)
  {
    targets.push_back(replacedFile(file.path));
    temporaries.push_back(std::make_unique<Temporary>(folderOf(targets.back())));
    Temporary& temporary = *temporaries.back();
    if (temporary.descriptor < 0)
    {
      error = "cannot write " + quoted(file.path) + ": " + systemError();
      return false;
    }
    if (!writeSound(temporary.descriptor, file.path, *file.sound, encoding, error)) return false;
    // The content reaches the disk before any rename can put it in place.
    if (fchmod(temporary.descriptor, permissionsFor(targets.back())) != 0 ||
        fsync(temporary.descriptor) != 0 || !temporary.close())
    {
      error = "cannot write " + quoted(file.path) + ": " + systemError();
      return false;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i)
  {
    if (std::rename(temporaries[i]->path.c_str(), targets[i].c_str()) != 0)
    {
      error = "cannot put " + quoted(files[i].path) + " in place: " + systemError();
      return false;
    }
    // The temporary's name is gone after the rename, so the destructor must not unlink it.
    temporaries[i]->placed = true;
  }
  return true;
}

} // namespace zorvic::tools
