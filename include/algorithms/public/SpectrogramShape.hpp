#pragma once

// The shape of a spectrogram: how many frames a signal gives and how many
// bins each frame has.

#include "data/ZorvicIndex.hpp"

namespace zorvic {
namespace algorithm {

// Frames for an input of this many samples: one per hop, the last starting at
// or before the end of the input.
constexpr index spectrogramFrames(index inputLength, index hop) { return inputLength / hop + 1; }

// Bins 0 .. N/2 of a real transform of N points.
constexpr index spectrumBins(index fftSize) { return fftSize / 2 + 1; }

} // namespace algorithm
} // namespace zorvic
