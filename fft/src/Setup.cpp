// Setup creation: all the trigonometry of the library happens here, once.

#include "fft/Setup.hpp"

#include "Aligned.hpp"

#include <cmath>
#include <cstddef>
#include <new>

namespace zorvic {
namespace fft {
namespace {

constexpr double kPi = 3.14159265358979323846; // the double nearest pi

template <typename T>
void destroy(FFTSetup<T>* setup)
{
  if (setup == nullptr) return;
  for (std::uint64_t level = kFirstTableLevel; level <= setup->maxLog2; ++level)
    freeAligned(setup->tables[level - kFirstTableLevel].real);
  delete setup;
}

// Level L: h = 2^(L-1) values of w_j = e^(-i*pi*j/h), real half then imaginary
// half of one aligned block. theta is formed in double as (-j * pi) / h and
// feeds both functions; a float table rounds each result once.
template <typename T>
bool fillTable(SplitComplex<T>& table, std::uint64_t level)
{
  const std::size_t h = std::size_t(1) << (level - 1);
  T* const          block = allocateAligned<T>(2 * h);
  if (block == nullptr) return false;
  table = SplitComplex<T>(block, block + h);
  for (std::size_t j = 0; j < h; ++j)
  {
    const double theta = (-static_cast<double>(j) * kPi) / static_cast<double>(h);
    table.real[j] = static_cast<T>(std::cos(theta));
    table.imag[j] = static_cast<T>(std::sin(theta));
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
    if (!fillTable(setup->tables[level - kFirstTableLevel], level))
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
