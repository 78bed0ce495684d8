#pragma once

// The library's internal routines, between the entry points and the passes.

#include "fft/FFTTypes.hpp"

#include <cstddef>
#include <cstdint>

namespace zorvic {
namespace fft {

// True when the processor and the operating system run AVX; asked once.
bool cpuHasAVX();

// True when the transforms and conversions take their vector instances: the
// processor runs AVX and the vector path has not been turned off. Otherwise
// they run lane by lane, with the same result bit for bit. The alignment of
// the arrays plays no part.
bool vectorPathEnabled();

// Turns the vector instances off (false) or back on (true) for every caller
// in the process; for tests that compare the two paths. Not to be called
// while a transform runs on another thread.
void enableVectorPath(bool enabled);

// In place, unscaled complex DFT of 2^log2n values; the inverse runs the
// forward transform with real and imaginary arrays exchanged.
template <typename T>
void complexFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n);
template <typename T>
void complexIFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n);

// The same forward DFT of the 2^log2n values interleaved in samples, into data:
// the result of unzip then complexFFT, bit for bit.
template <typename T>
void complexFFT(const T* samples, const SplitComplex<T>& data, const FFTSetup<T>& setup,
                std::uint64_t log2n);

// In place real DFT of 2^log2n packed samples, and its inverse.
template <typename T>
void realFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n);
template <typename T>
void realIFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n);

// The real DFT of 2^log2n samples into data: unzip then realFFT, bit for bit.
template <typename T>
void realFFT(const T* samples, const SplitComplex<T>& data, const FFTSetup<T>& setup,
             std::uint64_t log2n);

// The vector instances of the complex passes and of the real pass, compiled for
// AVX in a translation unit of their own. Call them only when cpuHasAVX()
// holds; the arrays may have any alignment.
// samples null: in place; otherwise from those interleaved values, as runPasses.
void runPassesVector(const SplitComplex<float>& data, const FFTSetup<float>& setup,
                     std::uint64_t log2n, const float* samples);
void runPassesVector(const SplitComplex<double>& data, const FFTSetup<double>& setup,
                     std::uint64_t log2n, const double* samples);

// The real pass from source into data, which may be the same arrays.
void realPassVector(const SplitComplex<float>& source, const SplitComplex<float>& data,
                    const FFTSetup<float>& setup, std::uint64_t log2n, bool inverse);
void realPassVector(const SplitComplex<double>& source, const SplitComplex<double>& data,
                    const FFTSetup<double>& setup, std::uint64_t log2n, bool inverse);

// Whole blocks of 8 float pairs or 4 double pairs.
template <typename T>
constexpr std::size_t kPairsPerBlock = 32 / sizeof(T);
void unzipBlocksVector(const float* input, float* real, float* imag, std::size_t blocks);
void unzipBlocksVector(const double* input, double* real, double* imag, std::size_t blocks);
void zipBlocksVector(const float* real, const float* imag, float* output, std::size_t blocks);
void zipBlocksVector(const double* real, const double* imag, double* output, std::size_t blocks);

} // namespace fft
} // namespace zorvic
