#pragma once
// Sound files written all or nothing: each goes to a temporary file beside its target, and the
// temporaries are renamed into place only once every one of them is complete. On any failure,
// allocation failures included, the temporaries are removed and the targets stay as they were.

#include "SoundFile.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zorvic::tools {

struct OutputFile
{
  std::string  path;
  const Sound* sound;
};

// Why a file cannot be written at path, looked at before any work is done: no such folder, a
// directory or other file that is not a regular file in its place, a name longer than the file
// system takes, or a folder that takes no new files. A symbolic link is followed: its target is
// what gets replaced.
std::optional<std::string> unwritableReason(const std::string& path);

// Writes every file or none; false with a message in error.
bool writeAllOrNone(const std::vector<OutputFile>& files, SampleEncoding encoding,
                    std::string& error);

} // namespace zorvic::tools
