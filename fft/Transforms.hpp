#pragma once

// The transforms: in place, unscaled, natural order in and out, on sizes
// N = 2^log2n. The setup must serve log2n (created with maxLog2 >= log2n and
// the data's precision); a transform asserts that. None allocates. The arrays
// may have any alignment; the result does not depend on it.

#include "FFTTypes.hpp"

#include <cstdint>

namespace zorvic {
namespace fft {

// Forward complex DFT of N values: X_k = sum x_n e^(-2*pi*i*n*k/N).
void fft(const FFTSetup<float>* setup, SplitComplex<float>* data, std::uint64_t log2n);
void fft(const FFTSetup<double>* setup, SplitComplex<double>* data, std::uint64_t log2n);

// Inverse complex DFT (positive exponent, no 1/N): ifft after fft gives N times the input.
void ifft(const FFTSetup<float>* setup, SplitComplex<float>* data, std::uint64_t log2n);
void ifft(const FFTSetup<double>* setup, SplitComplex<double>* data, std::uint64_t log2n);

// Forward real DFT of a packed real signal of N samples, leaving the packed
// spectrum scaled by 2: real[0] = 2 X_0, imag[0] = 2 X_(N/2), and
// real[k] + i imag[k] = 2 X_k for 0 < k < N/2.
void rfft(const FFTSetup<float>* setup, SplitComplex<float>* data, std::uint64_t log2n);
void rfft(const FFTSetup<double>* setup, SplitComplex<double>* data, std::uint64_t log2n);

// The same from inLength interleaved samples, packed with unzipZero first (log2n >= 1).
void rfft(const FFTSetup<float>* setup, const float* input, SplitComplex<float>* output,
          std::uint64_t inLength, std::uint64_t log2n);
void rfft(const FFTSetup<double>* setup, const double* input, SplitComplex<double>* output,
          std::uint64_t inLength, std::uint64_t log2n);
void rfft(const FFTSetup<double>* setup, const float* input, SplitComplex<double>* output,
          std::uint64_t inLength, std::uint64_t log2n);

// Inverse of rfft, unscaled: rifft after rfft gives 2N times the signal, packed.
void rifft(const FFTSetup<float>* setup, SplitComplex<float>* data, std::uint64_t log2n);
void rifft(const FFTSetup<double>* setup, SplitComplex<double>* data, std::uint64_t log2n);

// The same, then the signal interleaved into output (N values; log2n >= 1).
// data is left holding the packed signal.
void rifft(const FFTSetup<float>* setup, SplitComplex<float>* data, float* output,
           std::uint64_t log2n);
void rifft(const FFTSetup<double>* setup, SplitComplex<double>* data, double* output,
           std::uint64_t log2n);

} // namespace fft
} // namespace zorvic
