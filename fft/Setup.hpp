#pragma once

// Creation and destruction of FFT setups.

#include "FFTTypes.hpp"

#include <cstdint>

namespace zorvic {
namespace fft {

// Builds a setup serving every transform with log2n <= maxLog2 and stores its
// address in *setup. Stores null instead when maxLog2 exceeds kLargestLog2 or
// memory runs out; nothing allocated is left behind then.
void createSetup(FFTSetup<float>** setup, std::uint64_t maxLog2);
void createSetup(FFTSetup<double>** setup, std::uint64_t maxLog2);

// Releases the tables and the record; null is ignored.
void destroySetup(FFTSetup<float>* setup);
void destroySetup(FFTSetup<double>* setup);

} // namespace fft
} // namespace zorvic
