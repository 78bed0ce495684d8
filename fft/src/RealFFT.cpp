// The real transform: a complex transform of half the size and one linear
// pass that separates (forward) or recombines (inverse) the spectra of the
// even and the odd samples.

#include "AlignedFrame.hpp"
#include "Assert.hpp"
#include "Kernels.hpp"
#include "RealPass.hpp"
#include "fft/Layout.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zorvic {
namespace fft {
namespace {

// The transforms of 1, 2 and 4 reals (log2n < 3).
template <bool inverse, typename T>
void smallRealFFT(const SplitComplex<T>& data, std::uint64_t log2n)
{
  T* const re = data.real;
  T* const im = data.imag;
  // With log2n = 0 neither branch matches and the data stay as they are: the packed form has no
  // slot for a single sample.
  if (log2n == 1)
  {
    if (inverse)
    {
      const T r = re[0], i = im[0];
      re[0] = r + i;
      im[0] = r - i;
    }
    else
    {
      // Samples 3, 1 give a = 6, b = 2 and leave 8, 4, twice the sums 4 and 2; the inverse turns
      // these into 12, 4, which is 2N = 4 times the input.
      const T a = re[0] + re[0], b = im[0] + im[0];
      re[0] = a + b;
      im[0] = a - b;
    }
  }
  else if (log2n == 2)
  {
    if (inverse)
    {
      // Bin 1 is doubled because its conjugate, bin 3, is not stored but contributes equally.
      const T p = re[1] + re[1], q = im[1] + im[1];
      const T sum = re[0] + im[0], diff = re[0] - im[0];
      re[0] = sum + p;
      re[1] = sum - p;
      im[0] = diff - q;
      im[1] = diff + q;
    }
    else
    {
      const T s0 = re[0] + re[1], d0 = re[0] - re[1];
      // d1 is taken in reverse order since X_1 = (x0 - x2) - i(x1 - x3). Samples 1, 2, 3, 4 give
      // d0 = -2, d1 = 2, stored as -4, 4.
      const T s1 = im[0] + im[1], d1 = im[1] - im[0];
      const T dc = s0 + s1, nyquist = s0 - s1;
      re[0] = dc + dc;
      re[1] = d0 + d0;
      im[0] = nyquist + nyquist;
      im[1] = d1 + d1;
    }
  }
}

// The real pass from source into data, which may be the same arrays.
template <bool inverse, typename T>
void realPassOnEitherPath(const SplitComplex<T>& source, const SplitComplex<T>& data,
                          const FFTSetup<T>& setup, std::uint64_t log2n)
{
  if (vectorPathEnabled())
    realPassVector(source, data, setup, log2n, inverse);
  else
    realPass<inverse, NativeVector<T, 1>>(source, data, setup, log2n);
}

// Up to the frame's size of output, a forward transform onto arrays off a
// vector boundary runs its complex passes in an aligned frame on the stack,
// and the real pass writes the result from there: then only its stores split
// across cache lines, not those of every pass. (Larger transforms stage only
// their chunks of the early stages in a frame and start the wide passes'
// groups at the arrays' boundary; at these sizes the passes have too few
// values in a row for that.)
template <typename T>
bool runsInFrame(const SplitComplex<T>& data, std::size_t half)
{
  return 2 * half * sizeof(T) <= kFrameBytes && vectorPathEnabled() && offBoundary(data);
}

// The complex transform of half the size, which complexInto(into) runs into
// the given arrays, then the real pass into data: from the aligned frame when
// data lies off a vector boundary and the transform is small enough.
template <typename T, typename ComplexInto>
void forwardRealPasses(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n,
                       ComplexInto&& complexInto)
{
  const std::size_t half = std::size_t(1) << (log2n - 1);
  if (runsInFrame(data, half))
  {
    const AlignedFrame<T> frame(half);
    complexInto(frame.split());
    realPassOnEitherPath<false>(frame.split(), data, setup, log2n);
    return;
  }
  complexInto(data);
  realPassOnEitherPath<false>(data, data, setup, log2n);
}

} // namespace

template <typename T>
void realFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n)
{
  if (log2n < 3)
  {
    smallRealFFT<false>(data, log2n);
    return;
  }
  // The pass reads the table of level log2n.
  ZORVIC_FFT_ASSERT(log2n <= setup.maxLog2);
  forwardRealPasses(data, setup, log2n, [&](const SplitComplex<T>& into) {
    if (into.real != data.real)
    {
      const std::size_t half = std::size_t(1) << (log2n - 1);
      std::copy(data.real, data.real + half, into.real);
      std::copy(data.imag, data.imag + half, into.imag);
    }
    complexFFT(into, setup, log2n - 1);
  });
}

template <typename T>
void realFFT(const T* samples, const SplitComplex<T>& data, const FFTSetup<T>& setup,
             std::uint64_t log2n)
{
  if (log2n < 3)
  {
    SplitComplex<T> out = data;
    unzip(samples, &out, log2n);
    smallRealFFT<false>(data, log2n);
    return;
  }
  ZORVIC_FFT_ASSERT(log2n <= setup.maxLog2);
  forwardRealPasses(data, setup, log2n, [&](const SplitComplex<T>& into) {
    complexFFT(samples, into, setup, log2n - 1);
  });
}

template <typename T>
void realIFFT(const SplitComplex<T>& data, const FFTSetup<T>& setup, std::uint64_t log2n)
{
  if (log2n < 3)
  {
    smallRealFFT<true>(data, log2n);
    return;
  }
  ZORVIC_FFT_ASSERT(log2n <= setup.maxLog2);
  realPassOnEitherPath<true>(data, data, setup, log2n);
  complexIFFT(data, setup, log2n - 1);
}

template void realFFT(const SplitComplex<float>&, const FFTSetup<float>&, std::uint64_t);
template void realFFT(const SplitComplex<double>&, const FFTSetup<double>&, std::uint64_t);
template void realFFT(const float*, const SplitComplex<float>&, const FFTSetup<float>&,
                      std::uint64_t);
template void realFFT(const double*, const SplitComplex<double>&, const FFTSetup<double>&,
                      std::uint64_t);
template void realIFFT(const SplitComplex<float>&, const FFTSetup<float>&, std::uint64_t);
template void realIFFT(const SplitComplex<double>&, const FFTSetup<double>&, std::uint64_t);

} // namespace fft
} // namespace zorvic
