// Interleaved <-> packed split layout. Whole blocks go through the vector
// kernels when the processor runs AVX, whatever the arrays' alignment; the
// rest, or everything otherwise, one pair at a time.

#include "fft/Layout.hpp"

#include "Kernels.hpp"

#include <algorithm>
#include <cstddef>

namespace zorvic {
namespace fft {
namespace {

// N/2 slots; none for log2n = 0.
std::size_t pairCount(std::uint64_t log2n)
{
  return log2n == 0 ? 0 : std::size_t(1) << (log2n - 1);
}

template <typename T>
void unzipPairs(const T* input, const SplitComplex<T>& output, std::size_t pairs)
{
  std::size_t k = 0;
  if (vectorPathEnabled())
  {
    const std::size_t blocks = pairs / kPairsPerBlock<T>;
    unzipBlocksVector(input, output.real, output.imag, blocks);
    k = blocks * kPairsPerBlock<T>;
  }
  for (; k < pairs; ++k)
  {
    output.real[k] = input[2 * k];
    output.imag[k] = input[2 * k + 1];
  }
}

// Samples convert exactly from float to double; no vector path.
void unzipPairs(const float* input, const SplitComplex<double>& output, std::size_t pairs)
{
  for (std::size_t k = 0; k < pairs; ++k)
  {
    output.real[k] = input[2 * k];
    output.imag[k] = input[2 * k + 1];
  }
}

template <typename T>
void zipPairs(const SplitComplex<T>& input, T* output, std::size_t pairs)
{
  std::size_t k = 0;
  if (vectorPathEnabled())
  {
    const std::size_t blocks = pairs / kPairsPerBlock<T>;
    zipBlocksVector(input.real, input.imag, output, blocks);
    k = blocks * kPairsPerBlock<T>;
  }
  for (; k < pairs; ++k)
  {
    output[2 * k] = input.real[k];
    output[2 * k + 1] = input.imag[k];
  }
}

// The packed first L = min(inLength, N) samples, then zeros; the input is
// read only below L.
template <typename In, typename Out>
void unzipZeroPadded(const In* input, const SplitComplex<Out>& output, std::uint64_t inLength,
                     std::uint64_t log2n)
{
  const std::size_t slots = pairCount(log2n);
  if (slots == 0) return;
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(inLength, 2 * slots));
  const std::size_t half = length / 2;
  unzipPairs(input, output, half);
  if (half == slots) return;
  output.real[half] = length % 2 == 1 ? static_cast<Out>(input[length - 1]) : Out(0);
  output.imag[half] = 0;
  std::fill(output.real + half + 1, output.real + slots, Out(0));
  std::fill(output.imag + half + 1, output.imag + slots, Out(0));
}

} // namespace

void unzip(const float* input, SplitComplex<float>* output, std::uint64_t log2n)
{
  unzipPairs(input, *output, pairCount(log2n));
}

void unzip(const double* input, SplitComplex<double>* output, std::uint64_t log2n)
{
  unzipPairs(input, *output, pairCount(log2n));
}

void unzipZero(const float* input, SplitComplex<float>* output, std::uint64_t inLength,
               std::uint64_t log2n)
{
  unzipZeroPadded(input, *output, inLength, log2n);
}

void unzipZero(const double* input, SplitComplex<double>* output, std::uint64_t inLength,
               std::uint64_t log2n)
{
  unzipZeroPadded(input, *output, inLength, log2n);
}

void unzipZero(const float* input, SplitComplex<double>* output, std::uint64_t inLength,
               std::uint64_t log2n)
{
  unzipZeroPadded(input, *output, inLength, log2n);
}

void zip(const SplitComplex<float>* input, float* output, std::uint64_t log2n)
{
  zipPairs(*input, output, pairCount(log2n));
}

void zip(const SplitComplex<double>* input, double* output, std::uint64_t log2n)
{
  zipPairs(*input, output, pairCount(log2n));
}

} // namespace fft
} // namespace zorvic
