#pragma once

// Conversions between interleaved real samples and the packed split form of
// N = 2^log2n real values: sample 2k in real[k], sample 2k + 1 in imag[k].
// Source first, destination second; the arrays may have any alignment. With
// log2n = 0 there is no slot to fill and nothing happens.

#include "FFTTypes.hpp"

#include <cstdint>

namespace zorvic {
namespace fft {

// real[k] = input[2k], imag[k] = input[2k + 1], k < N/2.
void unzip(const float* input, SplitComplex<float>* output, std::uint64_t log2n);
void unzip(const double* input, SplitComplex<double>* output, std::uint64_t log2n);

// The packed form of the first min(inLength, N) samples followed by zeros up
// to N. Input is read only below inLength.
void unzipZero(const float* input, SplitComplex<float>* output, std::uint64_t inLength,
               std::uint64_t log2n);
void unzipZero(const double* input, SplitComplex<double>* output, std::uint64_t inLength,
               std::uint64_t log2n);
void unzipZero(const float* input, SplitComplex<double>* output, std::uint64_t inLength,
               std::uint64_t log2n);

// output[2k] = real[k], output[2k + 1] = imag[k], k < N/2.
void zip(const SplitComplex<float>* input, float* output, std::uint64_t log2n);
void zip(const SplitComplex<double>* input, double* output, std::uint64_t log2n);

} // namespace fft
} // namespace zorvic
