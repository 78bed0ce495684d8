#pragma once

// Sources whose magnitude spectrograms are known in closed form, for a
// periodic Hann window as long as the FFT (W = N).
//
// A frame that lies wholly inside a stretch of A cos(2 pi k n / N + phase)
// has, whatever the phase, the magnitudes
//   k = 0 (a constant A):      A N / 2 at bin 0, A N / 4 at bin 1;
//   2 <= k <= N/2 - 2:         A N / 8, A N / 4, A N / 8 at bins k-1, k, k+1;
// and 0 elsewhere, since the window is 1/2 - e^(+i..)/4 - e^(-i..)/4.
//
// With a hop of at least W the frames do not overlap, so a source made of one
// such stretch per frame (or silence) has the spectrogram sum_j a_j b_j^T,
// a_j marking the frames of tone j and b_j its magnitudes. Tones on disjoint
// frames and bins give orthogonal a_j and b_j: the singular values are
// |a_j| |b_j| and the singular vectors b_j / |b_j| and a_j / |a_j|.

#include "data/ZorvicIndex.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

namespace zorvic {
namespace client {
namespace testing {

struct Tone
{
  index  bin;       // k; 0 is a constant
  double amplitude; // A; 0 is silence
};

// The magnitudes of one whole frame of the tone, bins 0 .. N/2.
inline std::vector<double> toneMagnitudes(const Tone& tone, index fftSize)
{
  const double        n = static_cast<double>(fftSize);
  std::vector<double> bins(asUnsigned(fftSize / 2 + 1), 0.0);
  if (tone.amplitude == 0) return bins;
  if (tone.bin == 0)
  {
    bins[0] = tone.amplitude * n / 2;
    bins[1] = tone.amplitude * n / 4;
    return bins;
  }
  const std::size_t k = asUnsigned(tone.bin);
  bins[k - 1] = bins[k + 1] = tone.amplitude * n / 8;
  bins[k] = tone.amplitude * n / 4;
  return bins;
}

// One tone per analysis frame at a hop of at least W: frame i (centred on
// sample i * hop) sees only tones[i], whole. The source has
// (F - 1) * hop + hop / 2 samples for F = tones.size(), which the analysis
// turns into exactly F frames.
inline std::vector<float> framedTones(const std::vector<Tone>& tones, index hop, index fftSize)
{
  const double       twoPi = 6.283185307179586476925286766559;
  const index        length = (asSigned(tones.size()) - 1) * hop + hop / 2;
  std::vector<float> samples(asUnsigned(length));
  for (index n = 0; n < length; ++n)
  {
    const Tone&  tone = tones[asUnsigned((n + hop / 2) / hop)];
    const double phase = twoPi * static_cast<double>(tone.bin * n % fftSize) / fftSize;
    samples[asUnsigned(n)] = static_cast<float>(tone.amplitude * std::cos(phase));
  }
  return samples;
}

inline double norm(const std::vector<double>& v)
{
  double sum = 0;
  for (double x : v) sum += x * x;
  return std::sqrt(sum);
}

} // namespace testing
} // namespace client
} // namespace zorvic
