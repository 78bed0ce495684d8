#pragma once

// The library's internal routines, between the entry points and the passes.

#include "fft/FFTTypes.hpp"

#include <cstddef>
#include <cstdint>

namespace zorvic {
namespace fft {

// True when the processor and the operating system run AVX; asked once.
// Without it every transform and conversion takes its lane-by-lane path.
bool cpuHasAVX();

// In place, unscaled complex DFT of 2^log2n values; the inverse runs the
// forward transform with real and imaginary arrays exchanged.
template <typename T>
void complexFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n);
template <typename T>
void complexIFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n);

// In place real DFT of 2^log2n packed samples, and its inverse.
template <typename T>
void realFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n);
template <typename T>
void realIFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n);

// The vector instances of the complex passes and of the real pass, compiled for
// AVX in a translation unit of their own. Call them only when cpuHasAVX() holds
// and the arrays are 32-byte aligned.
void runPassesVector(const SplitComplex<float>& data, const FFTSetup<float>& setup,
                     std::uint64_t log2n);
void runPassesVector(const SplitComplex<double>& data, const FFTSetup<double>& setup,
                     std::uint64_t log2n);

void realPassVector(const SplitComplex<float>& data, const FFTSetup<float>& setup,
                    std::uint64_t log2n, bool inverse);
void realPassVector(const SplitComplex<double>& data, const FFTSetup<double>& setup,
                    std::uint64_t log2n, bool inverse);

// Whole blocks of 8 float pairs or 4 double pairs.
template <typename T>
constexpr std::size_t kPairsPerBlock = 32 / sizeof(T);
void unzipBlocksVector(const float* input, float* real, float* imag, std::size_t blocks);
void unzipBlocksVector(const double* input, double* real, double* imag, std::size_t blocks);
void zipBlocksVector(const float* real, const float* imag, float* output, std::size_t blocks);
void zipBlocksVector(const double* real, const double* imag, double* output, std::size_t blocks);

} // namespace fft
} // namespace zorvic
