#pragma once

// One real forward transform size of the FFT library, with true DFT scaling:
// bin k of process(x) is X_k = sum_n x[n] e^(-2*pi*i*k*n/N) for k = 0 .. N/2,
// over the first N samples of x zero-padded to N.

#include "algorithms/public/SpectrogramShape.hpp"
#include "data/ZorvicAssert.hpp"
#include "data/ZorvicIndex.hpp"
#include "fft/ZorvicFFT.hpp"

#include <Eigen/Core>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

namespace zorvic {
namespace algorithm {

class FFT
{
public:
  // size must be a power of two of at least 2. Throws std::length_error when
  // the library has no tables for the size (above 2^30) and std::bad_alloc
  // when memory runs out, like the arrays themselves.
  explicit FFT(index size)
      : mSize(size), mFrameSize(spectrumBins(size)), mLog2Size(servedLog2(size)),
        mOutput(mFrameSize), mParts(2 * partStride(mFrameSize) + kAlignmentSlack),
        mRealPart(alignedStart(mParts.data()), mFrameSize),
        mImagPart(alignedStart(mParts.data()) + partStride(mFrameSize), mFrameSize)
  {
    fft::createSetup(&mSetup, asUnsigned(mLog2Size));
    if (mSetup == nullptr) throw std::bad_alloc();
    mSplit = fft::SplitComplex<double>(mRealPart.data(), mImagPart.data());
  }

  ~FFT() { fft::destroySetup(mSetup); }

  FFT(const FFT&) = delete;
  FFT& operator=(const FFT&) = delete;

  // The N/2 + 1 bins of the input's transform; valid until the next call.
  const Eigen::ArrayXcd& process(const Eigen::Ref<const Eigen::ArrayXd>& input)
  {
    transform(input);
    for (index k = 0; k < mFrameSize; ++k)
      mOutput(k) = std::complex<double>(0.5 * mRealPart(k), 0.5 * mImagPart(k));
    return mOutput;
  }

  // |X_k| of the N/2 + 1 bins, written to magnitudes[0 .. N/2], with no
  // complex spectrum in between.
  void magnitudes(const Eigen::Ref<const Eigen::ArrayXd>& input, double* magnitudes)
  {
    transform(input);
    const double* re = mRealPart.data();
    const double* im = mImagPart.data();
    bool          overflowed = false;
    for (index k = 0; k < mFrameSize; ++k)
    {
      magnitudes[k] = 0.5 * std::sqrt(re[k] * re[k] + im[k] * im[k]);
      overflowed |= magnitudes[k] > std::numeric_limits<double>::max();
    }
    // Squares of bins beyond the square root of the largest double overflow
    // where the modulus itself does not.
    if (overflowed)
      for (index k = 0; k < mFrameSize; ++k) magnitudes[k] = std::hypot(0.5 * re[k], 0.5 * im[k]);
  }

  index size() const { return mSize; }
  index frameSize() const { return mFrameSize; }

private:
  void transform(const Eigen::Ref<const Eigen::ArrayXd>& input)
  {
    fft::rfft(mSetup, input.data(), &mSplit, asUnsigned(input.size()), asUnsigned(mLog2Size));
    // The library packs the Nyquist bin into imag[0] and doubles every bin.
    mRealPart(mFrameSize - 1) = mImagPart(0);
    mImagPart(mFrameSize - 1) = 0;
    mImagPart(0) = 0;
  }

  // Both parts start on 32-byte boundaries inside one block, so that the
  // library takes its vector path; Eigen by itself aligns only to 16 bytes.
  static constexpr index kValuesPer32Bytes = 32 / sizeof(double);
  static constexpr index kAlignmentSlack = kValuesPer32Bytes - 1;

  static index partStride(index frameSize)
  {
    return (frameSize + kValuesPer32Bytes - 1) / kValuesPer32Bytes * kValuesPer32Bytes;
  }

  static double* alignedStart(double* block)
  {
    const auto misalignment = reinterpret_cast<std::uintptr_t>(block) % 32;
    return misalignment == 0 ? block : block + (32 - misalignment) / sizeof(double);
  }

  // log2 of the size by counting bits (exact, unlike a floating-point
  // logarithm), checked before anything is allocated.
  static index servedLog2(index size)
  {
    ZORVIC_ASSERT(size >= 2 && (size & (size - 1)) == 0);
    index log2 = 0;
    while ((index(1) << log2) < size) ++log2;
    if (asUnsigned(log2) > fft::kLargestLog2)
      throw std::length_error("FFT size above the largest the library serves");
    return log2;
  }

  index                      mSize;
  index                      mFrameSize;
  index                      mLog2Size;
  fft::FFTSetup<double>*     mSetup = nullptr;
  fft::SplitComplex<double>  mSplit;
  Eigen::ArrayXcd            mOutput;
  Eigen::ArrayXd             mParts;
  Eigen::Map<Eigen::ArrayXd> mRealPart;
  Eigen::Map<Eigen::ArrayXd> mImagPart;
};

} // namespace algorithm
} // namespace zorvic
