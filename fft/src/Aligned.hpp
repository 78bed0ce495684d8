#pragma once

// Where the twiddle tables lie: 32-byte aligned, so that no vector load of a
// table crosses a cache line, and for the wide strides in copies that keep
// that true for arrays which start off a boundary.

#include <cstddef>
#include <cstdint>
#include <new>

namespace zorvic {
namespace fft {

constexpr std::size_t kVectorAlignment = 32;

// Blocks at strides of at least this many bytes start their vector groups at
// the arrays' first vector boundary (see walkBlocks in ComplexPasses.hpp);
// at shorter strides the lane-by-lane ends cost more than the split loads and
// stores they save (the pair passes most, with four legs per value of j).
// The tables those blocks read, whose real half fills at least as many bytes,
// have shifted copies: a group that starts s elements into an array then
// loads its twiddles from the copy whose element s is on a boundary.
constexpr std::size_t kAlignedGroupsMinimumBytes = 1024;

// A table with copies sits with each of them in a slot of whole pages of one
// block, this far past the slot's start, copy s less s elements (and one
// boundary on): arrays moved by some elements read a copy moved with them, so
// the twiddles keep their distance modulo 4096 from the arrays whatever the
// alignment. Arrays mostly start on a page boundary or just past one, and the
// legs of the passes that read these tables lie whole kilobytes apart: half a
// kilobyte from those places, a twiddle load does not meet a recent store at
// the same place modulo 4096, on which it would wait.
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kShiftedTableOffsetBytes = 512;

// Null when the memory is not available.
template <typename T>
T* allocateAligned(std::size_t count, std::size_t alignment = kVectorAlignment)
{
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(
      ::operator new (count * sizeof(T), std::align_val_t{alignment}, std::nothrow));
}

template <typename T>
void freeAligned(T* block, std::size_t alignment = kVectorAlignment)
{
  ::operator delete (block, std::align_val_t{alignment});
}

} // namespace fft
} // namespace zorvic
