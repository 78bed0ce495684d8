#pragma once
// Whole sound files in and out of memory, through libsndfile: interleaved float samples, frames
// by channels, as a host buffer holds them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvic::tools {

struct Sound
{
  std::int64_t       frames = 0;
  std::int64_t       channels = 0;
  double             sampleRate = 0.0;
  std::vector<float> samples; // interleaved
};

enum class SampleEncoding { Float32, Pcm16 };

// Reads every frame of every channel; PCM is scaled to [-1, 1). Null with a message in error for
// a missing, unreadable or unrecognised file, for anything but a regular file (looked at before
// the sound library reads it, so that a FIFO cannot block) and for one of more than maxSamples
// samples.
std::optional<Sound> readSound(const std::string& path, std::int64_t maxSamples,
                               std::string& error);

// The libsndfile format of a file to be written, chosen by its extension (.wav, .aif, .aiff, .caf,
// .w64, .rf64, in any case); null for any other extension.
std::optional<int> fileFormatFor(const std::string& path, SampleEncoding encoding);

// The header's whole-number sample rate for a rate that may be fractional: rounded, at least 1.
int fileSampleRate(double sampleRate);

// Writes the sound with the rate rounded by fileSampleRate, in the format path's extension
// chooses; false with a message in error.
bool writeSound(const std::string& path, const Sound& sound, SampleEncoding encoding,
                std::string& error);

// The same into the open, empty, seekable file descriptor, which stays open; path gives the format
// and names the file in messages.
bool writeSound(int descriptor, const std::string& path, const Sound& sound,
                SampleEncoding encoding, std::string& error);

} // namespace zorvic::tools
