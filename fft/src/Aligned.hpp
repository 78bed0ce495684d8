#pragma once

// 32-byte alignment: the condition for the vector paths and the alignment of
// every twiddle table.

#include <cstddef>
#include <cstdint>
#include <new>

namespace zorvic {
namespace fft {

constexpr std::size_t kVectorAlignment = 32;

inline bool isAligned(const float* p)
{
  return reinterpret_cast<std::uintptr_t>(p) % kVectorAlignment == 0;
}

inline bool isAligned(const double* p)
{
  return reinterpret_cast<std::uintptr_t>(p) % kVectorAlignment == 0;
}

// Null when the memory is not available.
template <typename T>
T* allocateAligned(std::size_t count)
{
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(
      ::operator new(count * sizeof(T), std::align_val_t{kVectorAlignment}, std::nothrow));
}

template <typename T>
void freeAligned(T* block)
{
  ::operator delete(block, std::align_val_t{kVectorAlignment});
}

} // namespace fft
} // namespace zorvic
