/*
 * Loads a sound file into interleaved floats and writes such floats back out, with libsndfile
 * doing the decoding and encoding. File descriptors are opened here and passed to the library with
 * ownership withheld, so closing the library handle and closing the descriptor are two separate
 * steps, in that order. Writing by path opens the target, hands over to the descriptor overload
 * and then closes the descriptor itself. Failures come back as an empty or false result with the
 * message in error.
 */
#include "SoundFile.hpp"

#include "Counted.hpp"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

namespace zorvic::tools {

namespace {

struct SndfileCloser
{
  // unique_ptr calls this for non-null handles only, so a failed sf_open_fd needs no special care.
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Closes the file descriptor it holds at its end.
struct OpenFile
{
  // Negative means there is nothing to close: the open failed, or writeSound has already closed
  // it. A copy of this struct would close the same descriptor twice.
  int descriptor;
  ~OpenFile()
  {
    if (descriptor >= 0) close(descriptor);
  }
};

std::string quoted(const std::string& path) { return '"' + path + '"'; }

std::string lowerCaseExtension(const std::string& path)
{
  // The dot is included: "take.1.WAV" gives ".wav", while a file named just ".wav" has no
  // extension and gives an empty string.
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

} // namespace

std::optional<Sound> readSound(const std::string& path, std::int64_t maxSamples, std::string& error)
{
  // Opening without blocking and looking at what was opened keeps a FIFO or device from being
  // read, even one put in the file's place after a look at the name.
  const OpenFile input{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (input.descriptor < 0)
  {
    error = quoted(path) +
            (errno == ENOENT ? std::string(": no such file") : ": " + std::string(strerror(errno)));
    return std::nullopt;
  }
  // Zeroed so that the message below reads a defined mode even when fstat fails.
  struct stat found
  {};
  if (fstat(input.descriptor, &found) != 0 || !S_ISREG(found.st_mode))
  {
    error = quoted(path) + (S_ISDIR(found.st_mode) ? " is a directory, not a sound file"
                                                   : " is not a regular file");
    return std::nullopt;
  }
  // Once the file is known to be regular, blocking reads are restored and the other status flags
  // kept.
  fcntl(input.descriptor, F_SETFL, fcntl(input.descriptor, F_GETFL) & ~O_NONBLOCK);

  SF_INFO    info{};
  // SF_FALSE leaves the descriptor to input, which is declared earlier and so is closed after the
  // library handle.
  SndfilePtr file(sf_open_fd(input.descriptor, SFM_READ, &info, SF_FALSE));
  if (!file)
  {
    error = "cannot read " + quoted(path) + " as a sound file: " + sf_strerror(nullptr);
    return std::nullopt;
  }
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
  {
    error = quoted(path) + " has no usable channels, frames or sample rate";
    return std::nullopt;
  }
  // Dividing avoids overflow in frames * channels, and the check above rules out zero channels.
  // With a limit of 268435456 samples and 3 channels, 89478485 frames pass and 89478486 are
  // refused.
  if (info.frames > maxSamples / info.channels)
  {
    error = quoted(path) + " is too long: " + counted(info.frames, "frame") + " of " +
            counted(info.channels, "channel") + ", more than " + counted(maxSamples, "sample");
    return std::nullopt;
  }

  Sound sound;
  sound.channels = info.channels;
  sound.sampleRate = info.samplerate;
  sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  // The header's count can promise more than the file holds; keep what could be read.
  sound.frames = sf_readf_float(file.get(), sound.samples.data(), info.frames);
  // If the header promises 1000 stereo frames and 600 are read, the vector shrinks from 2000
  // samples to 1200, in step with frames.
  sound.samples.resize(static_cast<std::size_t>(sound.frames * info.channels));
  return sound;
}

std::optional<int> fileFormatFor(const std::string& path, SampleEncoding encoding)
{
  const std::string extension = lowerCaseExtension(path);
  int               major = 0;
  if (extension == ".wav")
    major = SF_FORMAT_WAV;
  else if (extension == ".aif" || extension == ".aiff")
    major = SF_FORMAT_AIFF;
  else if (extension == ".caf")
    major = SF_FORMAT_CAF;
  else if (extension == ".w64")
    major = SF_FORMAT_W64;
  else if (extension == ".rf64")
    major = SF_FORMAT_RF64;
  else
    return std::nullopt;
  return major | (encoding == SampleEncoding::Float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
}

int fileSampleRate(double sampleRate)
{
  if (!(sampleRate >= 1.0)) return 1; // also NaN
  // Capped before the cast, because converting an out-of-range double to int is undefined. 44100.5
  // becomes 44101.
  return static_cast<int>(std::min(std::round(sampleRate), static_cast<double>(INT_MAX)));
}

bool writeSound(const std::string& path, const Sound& sound, SampleEncoding encoding,
                std::string& error)
{
  OpenFile output{open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (output.descriptor < 0)
  {
    error = "cannot write " + quoted(path) + ": " + strerror(errno);
    return false;
  }
  if (!writeSound(output.descriptor, path, sound, encoding, error)) return false;
  // Closed by hand because the destructor would drop an error reported by close. The exchange
  // leaves -1 behind, so the destructor does not close it again.
  const int closed = close(std::exchange(output.descriptor, -1));
  if (closed != 0)
  {
    error = "cannot finish " + quoted(path) + ": " + strerror(errno);
    return false;
  }
  return true;
}

bool writeSound(int descriptor, const std::string& path, const Sound& sound,
                SampleEncoding encoding, std::string& error)
{
  const std::optional<int> format = fileFormatFor(path, encoding);
  if (!format)
  {
    error = "cannot write " + quoted(path) + ": unknown sound file extension";
    return false;
  }
  // The upper bound keeps the narrowing to int below exact.
  if (sound.channels < 1 || sound.channels > INT_MAX)
  {
    error = "cannot write " + quoted(path) + ": " + std::to_string(sound.channels) + " channels";
    return false;
  }
  SF_INFO info{};
  info.channels = static_cast<int>(sound.channels);
  info.samplerate = fileSampleRate(sound.sampleRate);
  info.format = *format;
  if (!sf_format_check(&info))
  {
    error = "cannot write " + quoted(path) + ": the format takes no " +
            std::to_string(sound.channels) + " channels";
    return false;
  }
  SndfilePtr file(sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE));
  if (!file)
  {
    error = "cannot write " + quoted(path) + ": " + sf_strerror(nullptr);
    return false;
  }
  // Whole-number samples saturate instead of wrapping round.
  if (encoding == SampleEncoding::Pcm16) sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // The library takes the length on trust: samples must hold at least frames * channels floats. A
  // short count is a failure.
  if (sf_writef_float(file.get(), sound.samples.data(), sound.frames) != sound.frames)
  {
    error = "cannot write " + quoted(path) + ": " + sf_strerror(file.get());
    return false;
  }
  // Closing completes the file, so its result counts too; release keeps the deleter from closing
  // the handle a second time.
  if (sf_close(file.release()) != 0)
  {
    error = "cannot finish " + quoted(path);
    return false;
  }
  return true;
}

} // namespace zorvic::tools
