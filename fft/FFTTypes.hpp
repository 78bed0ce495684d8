#pragma once

// The FFT library's two records: split-complex data and the setup that holds
// the twiddle tables of every size level a transform may read.

#include <cstdint>

namespace zorvic {
namespace fft {

// n complex values as two separate arrays, real parts and imaginary parts.
// The record does not own the arrays.
template <typename T>
struct SplitComplex
{
  SplitComplex() = default;
  SplitComplex(T* realPart, T* imagPart) : real(realPart), imag(imagPart) {}

  T* real = nullptr;
  T* imag = nullptr;
};

// Level L of a setup (3 <= L <= maxLog2) is table L - 3.
constexpr std::uint64_t kFirstTableLevel = 3;
constexpr std::uint64_t kTableCount = 28;
constexpr std::uint64_t kLargestLog2 = kFirstTableLevel + kTableCount - 1;

// Twiddle tables for every transform up to 2^maxLog2. Table L - 3 holds the
// first half of the 2^L-th roots of unity taken clockwise, w_j = e^(-2*pi*i*j/2^L),
// j = 0 .. 2^(L-1) - 1, in one 32-byte aligned block (real half first).
// Slots above maxLog2 stay null.
template <typename T>
struct FFTSetup
{
  std::uint64_t   maxLog2 = 0;
  SplitComplex<T> tables[kTableCount];
};

} // namespace fft
} // namespace zorvic
