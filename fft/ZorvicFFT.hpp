#pragma once

// The FFT library: power-of-two complex and real transforms on split-complex
// data, in single and double precision.

#include "FFTTypes.hpp"
#include "Layout.hpp"
#include "Setup.hpp"
#include "Transforms.hpp"
