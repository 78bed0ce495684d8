#pragma once

// The FFT library's two records: split-complex data and the setup that holds
// the twiddle tables of every size level a transform may read.

#include <cstddef>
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
//
// Tables whose real half fills 1 KB or more also come in copies for arrays
// that do not start on a 32-byte boundary: shiftedTables[L - 3][s - 1] holds
// the same values with w_s on a boundary, s = 1 .. 32/sizeof(T) - 1 (null for
// the smaller levels).
template <typename T>
struct FFTSetup
{
  static constexpr std::size_t kShifts = 32 / sizeof(T) - 1;

  std::uint64_t   maxLog2 = 0;
  SplitComplex<T> tables[kTableCount];
  SplitComplex<T> shiftedTables[kTableCount][kShifts];
};

} // namespace fft
} // namespace zorvic
