// The transform entry points: thin forwards to the complex and real
// transforms, with the layout conversions of the real-data overloads.

#include "fft/Transforms.hpp"

#include "Assert.hpp"
#include "Kernels.hpp"
#include "fft/Layout.hpp"

namespace zorvic {
namespace fft {
namespace {

// Turns the caller's setup pointer into a reference, with the null check made before the
// dereference.
template <typename T>
const FFTSetup<T>& existing(const FFTSetup<T>* setup)
{
  ZORVIC_FFT_ASSERT(setup != nullptr);
  return *setup;
}

// Serves float input into a double transform: with equal types the overload below is the more
// specialised and wins. The samples are widened and packed first, even for a full frame, and then
// transformed in place.
template <typename In, typename T>
void realFromInput(const FFTSetup<T>* setup, const In* input, SplitComplex<T>* output,
                   std::uint64_t inLength, std::uint64_t log2n)
{
  const FFTSetup<T>& served = existing(setup);
  unzipZero(input, output, inLength, log2n);
  realFFT(*output, served, log2n);
}

// A full frame of the transform's own precision is packed by the transform's
// first pass as it loads.
template <typename T>
void realFromInput(const FFTSetup<T>* setup, const T* input, SplitComplex<T>* output,
                   std::uint64_t inLength, std::uint64_t log2n)
{
  const FFTSetup<T>& served = existing(setup);
  // The direct path reads all 2^log2n samples, so it needs at least that many; later ones are
  // ignored. With log2n = 3, an inLength of 8 or more goes this way, while 5 is packed as (x0,x1),
  // (x2,x3), (x4,0), (0,0).
  if (inLength >= (std::uint64_t(1) << log2n))
    realFFT(input, *output, served, log2n);
  else
  {
    unzipZero(input, output, inLength, log2n);
    realFFT(*output, served, log2n);
  }
}

// The inverse runs in place, so the spectrum in data is lost: afterwards data holds the packed
// samples that zip interleaves into output. For log2n = 0 neither step writes anything.
template <typename T>
void realToOutput(const FFTSetup<T>* setup, SplitComplex<T>* data, T* output, std::uint64_t log2n)
{
  realIFFT(*data, existing(setup), log2n);
  zip(data, output, log2n);
}

} // namespace

void fft(const FFTSetup<float>* setup, SplitComplex<float>* data, std::uint64_t log2n)
{
  complexFFT(*data, existing(setup), log2n);
}

void fft(const FFTSetup<double>* setup, SplitComplex<double>* data, std::uint64_t log2n)
{
  complexFFT(*data, existing(setup), log2n);
}

// Unscaled: fft then ifft gives 2^log2n times the input, up to rounding.
void ifft(const FFTSetup<float>* setup, SplitComplex<float>* data, std::uint64_t log2n)
{
  complexIFFT(*data, existing(setup), log2n);
}

void ifft(const FFTSetup<double>* setup, SplitComplex<double>* data, std::uint64_t log2n)
{
  complexIFFT(*data, existing(setup), log2n);
}

// In place on packed samples. The result is twice the DFT, with the purely real bins 0 and N/2
// sharing slot 0 as real[0] and imag[0].
void rfft(const FFTSetup<float>* setup, SplitComplex<float>* data, std::uint64_t log2n)
{
  realFFT(*data, existing(setup), log2n);
}

void rfft(const FFTSetup<double>* setup, SplitComplex<double>* data, std::uint64_t log2n)
{
  realFFT(*data, existing(setup), log2n);
}

void rfft(const FFTSetup<float>* setup, const float* input, SplitComplex<float>* output,
          std::uint64_t inLength, std::uint64_t log2n)
{
  realFromInput(setup, input, output, inLength, log2n);
}

void rfft(const FFTSetup<double>* setup, const double* input, SplitComplex<double>* output,
          std::uint64_t inLength, std::uint64_t log2n)
{
  realFromInput(setup, input, output, inLength, log2n);
}

void rfft(const FFTSetup<double>* setup, const float* input, SplitComplex<double>* output,
          std::uint64_t inLength, std::uint64_t log2n)
{
  realFromInput(setup, input, output, inLength, log2n);
}

// Unscaled: rfft then rifft gives 2 * 2^log2n times the samples. For log2n = 1, samples 1, 0
// become 2, 2 and return as 4, 0.
void rifft(const FFTSetup<float>* setup, SplitComplex<float>* data, std::uint64_t log2n)
{
  realIFFT(*data, existing(setup), log2n);
}

void rifft(const FFTSetup<double>* setup, SplitComplex<double>* data, std::uint64_t log2n)
{
  realIFFT(*data, existing(setup), log2n);
}

void rifft(const FFTSetup<float>* setup, SplitComplex<float>* data, float* output,
           std::uint64_t log2n)
{
  realToOutput(setup, data, output, log2n);
}

void rifft(const FFTSetup<double>* setup, SplitComplex<double>* data, double* output,
           std::uint64_t log2n)
{
  realToOutput(setup, data, output, log2n);
}

} // namespace fft
} // namespace zorvic
