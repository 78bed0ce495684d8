// quenfold-example-sound: writes a short synthetic sound for the example and the tests, so that
// nothing needs downloading. Three harmonic tones (A3, C#4, E4) take turns as plucked
// quarter-second notes, each with the same partials, so the spectrogram holds a few clear spectral
// shapes.
//   quenfold-example-sound OUT [--seconds S] [--rate HZ] [--channels N]
// The sound is written as 16-bit PCM, the same signal in every channel.

#include "SoundFile.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace zorvic::tools;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPitches[] = {220.0, 277.1826309768721, 329.6275569128699};
constexpr int    kPattern[] = {0, 1, 2, 1, 0, 2, 1, 2};
constexpr double kPartials[] = {1.0, 0.5, 0.25};
constexpr double kNoteSeconds = 0.25;

float sampleAt(double t)
{
  const double noteIndex = std::floor(t / kNoteSeconds);
  const double u = t - noteIndex * kNoteSeconds;
  const int    pattern = static_cast<int>(static_cast<long long>(noteIndex) % 8);
  const double pitch = kPitches[kPattern[pattern]];
  const double envelope = (1.0 - std::exp(-u / 0.005)) * std::exp(-u / 0.12);
  double       value = 0.0;
  for (int h = 0; h < 3; ++h) value += kPartials[h] * std::sin(2.0 * kPi * (h + 1) * pitch * u);
  return static_cast<float>(0.3 * envelope * value);
}

bool readNumber(const std::string& text, double& number)
{
  char* end = nullptr;
  number = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(number) && number > 0.0;
}

int usageError(const std::string& message)
{
  std::cerr << "quenfold-example-sound: " << message << '\n'
            << "usage: quenfold-example-sound OUT [--seconds S] [--rate HZ] [--channels N]\n";
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  std::string path;
  double      seconds = 2.0;
  double      rate = 44100.0;
  double      channels = 1.0;
  for (int i = 1; i < argc; ++i)
  {
    const std::string word = argv[i];
    double*           value = word == "--seconds"    ? &seconds
                              : word == "--rate"     ? &rate
                              : word == "--channels" ? &channels
                                                     : nullptr;
    if (!value)
    {
      if (!path.empty() || word.compare(0, 2, "--") == 0) return usageError("unexpected " + word);
      path = word;
      continue;
    }
    if (i + 1 == argc || !readNumber(argv[i + 1], *value))
      return usageError(word + " takes a positive number");
    ++i;
  }
  if (path.empty()) return usageError("no output file given");
  if (rate != std::floor(rate) || channels != std::floor(channels) || channels > 1024)
    return usageError("the rate and the channel count are whole numbers (at most 1024 channels)");

  Sound sound;
  sound.sampleRate = rate;
  sound.channels = static_cast<std::int64_t>(channels);
  sound.frames = std::llround(seconds * rate);
  sound.samples.reserve(static_cast<std::size_t>(sound.frames * sound.channels));
  for (std::int64_t f = 0; f < sound.frames; ++f)
  {
    const float value = sampleAt(static_cast<double>(f) / rate);
    for (std::int64_t c = 0; c < sound.channels; ++c) sound.samples.push_back(value);
  }
  std::string error;
  if (!writeSound(path, sound, SampleEncoding::Pcm16, error))
  {
    std::cerr << "quenfold-example-sound: " << error << '\n';
    return 1;
  }
  return 0;
}
