#pragma once

// The allocation of the twiddle tables: 32-byte aligned, so that no vector
// load of a table crosses a cache line.

#include <cstddef>
#include <cstdint>
#include <new>

namespace zorvic {
namespace fft {

constexpr std::size_t kVectorAlignment = 32;

// Null when the memory is not available.
template <typename T>
T* allocateAligned(std::size_t count)
{
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(
      ::operator new (count * sizeof(T), std::align_val_t{kVectorAlignment}, std::nothrow));
}

template <typename T>
void freeAligned(T* block)
{
  ::operator delete (block, std::align_val_t{kVectorAlignment});
}

} // namespace fft
} // namespace zorvic
