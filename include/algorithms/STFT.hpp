#pragma once

// Short-time Fourier transform: Hann-windowed frames, centred on the multiples
// of the hop, one spectrogram row of N/2 + 1 bins per frame.

#include "FFT.hpp"
#include "public/WindowFuncs.hpp"

#include "data/ZorvicAssert.hpp"
#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

#include <Eigen/Core>

#include <complex>

namespace zorvic {
namespace algorithm {

class STFT
{
public:
  STFT(index windowSize, index fftSize, index hopSize)
      : mWindowSize(windowSize), mHop(hopSize), mFrameSize(fftSize / 2 + 1),
        mWindow(Eigen::ArrayXd::Zero(windowSize)), mFFT(fftSize)
  {
    ZORVIC_ASSERT(hopSize >= 1);
    WindowFuncs::map().at(WindowFuncs::kHann)(mWindowSize, mWindow);
  }

  // Frames for an input of this many samples: one per hop, the last starting
  // at or before the end of the input.
  index numFrames(index inputLength) const { return inputLength / mHop + 1; }

  index frameSize() const { return mFrameSize; }

  // audio: L contiguous samples; spectrogram: numFrames(L) x frameSize().
  // Frame i covers input samples i*H - W/2 .. i*H - W/2 + W - 1, zeros
  // standing in outside the input.
  void process(ZorvicTensorView<const double, 1> audio,
               ZorvicTensorView<std::complex<double>, 2> spectrogram)
  {
    const index length = audio.size();
    ZORVIC_ASSERT(length < 2 || audio.descriptor().strides[0] == 1);
    const index half = mWindowSize / 2;
    // The last frame starts at or before L and so ends before L + W.
    Eigen::ArrayXd padded = Eigen::ArrayXd::Zero(length + mWindowSize);
    padded.segment(half, length) = Eigen::Map<const Eigen::ArrayXd>(audio.data(), length);

    // Rows are written straight into the spectrogram: no second copy of it.
    // (Nothing is written on a mismatch should assertions be compiled out.)
    const ZorvicTensorSlice<2> expected(numFrames(length), mFrameSize);
    ZORVIC_ASSERT(sameExtents(spectrogram.descriptor(), expected));
    if (!sameExtents(spectrogram.descriptor(), expected)) return;
    const index    nFrames = expected.extents[0];
    auto           rows = asEigen<Eigen::Array>(spectrogram);
    Eigen::ArrayXd frame(mWindowSize);
    for (index i = 0; i < nFrames; ++i)
    {
      frame = padded.segment(i * mHop, mWindowSize) * mWindow;
      rows.row(i) = mFFT.process(frame).transpose();
    }
  }

  // |z| of every element, straight into out, which has the extents of in.
  static void magnitude(ZorvicTensorView<const std::complex<double>, 2> in,
                        ZorvicTensorView<double, 2>                     out)
  {
    ZORVIC_ASSERT(sameExtents(in.descriptor(), out.descriptor()));
    if (!sameExtents(in.descriptor(), out.descriptor())) return;
    asEigen<Eigen::Array>(out) = asEigen<Eigen::Array>(in).abs();
  }

private:
  index          mWindowSize;
  index          mHop;
  index          mFrameSize;
  Eigen::ArrayXd mWindow;
  FFT            mFFT;
};

} // namespace algorithm
} // namespace zorvic
