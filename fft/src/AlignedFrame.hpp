#pragma once

// Room on the stack for the two halves of a split array, on a vector
// boundary: where the passes of arrays off that boundary store their values
// in between, so that only the stores into the arrays themselves split across
// cache lines.

#include "Aligned.hpp"
#include "fft/FFTTypes.hpp"

#include <cstddef>
#include <cstdint>

namespace zorvic {
namespace fft {
namespace {

constexpr std::size_t kFrameBytes = 8192;

template <typename T>
bool offBoundary(const T* p)
{
  return reinterpret_cast<std::uintptr_t>(p) % kVectorAlignment != 0;
}

template <typename T>
bool offBoundary(const SplitComplex<T>& data)
{
  return offBoundary(data.real) || offBoundary(data.imag);
}

// Two halves of `half` values each, 2 * half * sizeof(T) <= kFrameBytes.
template <typename T>
class AlignedFrame
{
public:
  explicit AlignedFrame(std::size_t half)
  {
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(mValues) % kVectorAlignment;
    T* const real = mValues + (kVectorAlignment - misalignment) % kVectorAlignment / sizeof(T);
    mSplit = SplitComplex<T>(real, real + half);
  }
  AlignedFrame(const AlignedFrame&) = delete;
  AlignedFrame& operator=(const AlignedFrame&) = delete;

  const SplitComplex<T>& split() const { return mSplit; }

private:
  // The stack of some Win64 compilers is not 32-byte aligned: the frame
  // aligns itself.
  T               mValues[(kFrameBytes + kVectorAlignment) / sizeof(T)];
  SplitComplex<T> mSplit;
};

} // namespace
} // namespace fft
} // namespace zorvic
