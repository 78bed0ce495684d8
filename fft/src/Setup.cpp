// Setup creation: all the trigonometry of the library happens here, once.

#include "fft/Setup.hpp"

#include "Aligned.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace zorvic {
namespace fft {
namespace {

constexpr double kPi = 3.14159265358979323846; // the double nearest pi

// Whether level L has shifted copies (see kAlignedGroupsMinimumBytes).
template <typename T>
bool hasShiftedCopies(std::uint64_t level)
{
  return (std::size_t(1) << (level - 1)) * sizeof(T) >= kAlignedGroupsMinimumBytes;
}

// The block of a level with copies: the table and its FFTSetup<T>::kShifts
// copies, each in a slot of whole pages with room for its offset.
template <typename T>
std::size_t shiftedSlotBytes(std::uint64_t level)
{
  const std::size_t tableBytes = 2 * (std::size_t(1) << (level - 1)) * sizeof(T);
  const std::size_t reach = kShiftedTableOffsetBytes + kVectorAlignment + tableBytes;
  return (reach + kPageBytes - 1) / kPageBytes * kPageBytes;
}

template <typename T>
void destroy(FFTSetup<T>* setup)
{
  if (setup == nullptr) return;
  for (std::uint64_t level = kFirstTableLevel; level <= setup->maxLog2; ++level)
  {
    T* const table = setup->tables[level - kFirstTableLevel].real;
    if (hasShiftedCopies<T>(level))
      freeAligned(table - kShiftedTableOffsetBytes / sizeof(T), kPageBytes);
    else
      freeAligned(table);
  }
  delete setup;
}

// Level L: h = 2^(L-1) values of w_j = e^(-i*pi*j/h), real half then imaginary
// half. theta is formed in double as (-j * pi) / h and feeds both functions;
// a float table rounds each result once. The copies hold the same values.
template <typename T>
bool fillTable(FFTSetup<T>& setup, std::uint64_t level)
{
  const std::size_t h = std::size_t(1) << (level - 1);
  const std::size_t slot = shiftedSlotBytes<T>(level) / sizeof(T);
  const bool        shifted = hasShiftedCopies<T>(level);
  T* const block = shifted ? allocateAligned<T>((FFTSetup<T>::kShifts + 1) * slot, kPageBytes)
                           : allocateAligned<T>(2 * h);
  if (block == nullptr) return false;
  T* const         real = shifted ? block + kShiftedTableOffsetBytes / sizeof(T) : block;
  SplitComplex<T>& table = setup.tables[level - kFirstTableLevel];
  table = SplitComplex<T>(real, real + h);
  for (std::size_t j = 0; j < h; ++j)
  {
    const double theta = (-static_cast<double>(j) * kPi) / static_cast<double>(h);
    table.real[j] = static_cast<T>(std::cos(theta));
    table.imag[j] = static_cast<T>(std::sin(theta));
  }
  if (!shifted) return true;
  constexpr std::size_t lanes = kVectorAlignment / sizeof(T);
  for (std::size_t s = 1; s <= FFTSetup<T>::kShifts; ++s)
  {
    // w_s one boundary past the slot's offset, the copy s elements before it.
    T* const copy = real + s * slot + lanes - s;
    std::copy(table.real, table.real + 2 * h, copy);
    setup.shiftedTables[level - kFirstTableLevel][s - 1] = SplitComplex<T>(copy, copy + h);
  }
  return true;
}

template <typename T>
void create(FFTSetup<T>** out, std::uint64_t maxLog2)
{
  *out = nullptr;
  // The record has no slot for a level above kLargestLog2.
  if (maxLog2 > kLargestLog2) return;
  auto* setup = new (std::nothrow) FFTSetup<T>();
  if (setup == nullptr) return;
  for (std::uint64_t level = kFirstTableLevel; level <= maxLog2; ++level)
  {
    if (!fillTable(*setup, level))
    {
      // Release the levels built so far.
      setup->maxLog2 = level - 1;
      destroy(setup);
      return;
    }
  }
  setup->maxLog2 = maxLog2;
  *out = setup;
}

} // namespace

void createSetup(FFTSetup<float>** setup, std::uint64_t maxLog2) { create(setup, maxLog2); }
void createSetup(FFTSetup<double>** setup, std::uint64_t maxLog2) { create(setup, maxLog2); }

void destroySetup(FFTSetup<float>* setup) { destroy(setup); }
void destroySetup(FFTSetup<double>* setup) { destroy(setup); }

} // namespace fft
} // namespace zorvic
