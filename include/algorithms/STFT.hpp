#pragma once

// Short-time Fourier transform: Hann-windowed frames, centred on the multiples
// of the hop, one spectrogram row of N/2 + 1 bins per frame.

#include "FFT.hpp"
#include "public/SpectrogramShape.hpp"
#include "public/WindowFuncs.hpp"

#include "../data/ZorvicAssert.hpp"
#include "../data/ZorvicIndex.hpp"
#include "../data/ZorvicTensor.hpp"

#include <Eigen/Core>

#include <algorithm>

namespace zorvic {
namespace algorithm {

class STFT
{
public:
  STFT(index windowSize, index fftSize, index hopSize)
      : mWindowSize(windowSize), mHop(hopSize), mFrameSize(spectrumBins(fftSize)),
        mWindow(Eigen::ArrayXd::Zero(windowSize)), mFrame(windowSize), mFFT(fftSize)
  {
    ZORVIC_ASSERT(hopSize >= 1);
    WindowFuncs::map().at(WindowFuncs::kHann)(mWindowSize, mWindow);
  }

  index numFrames(index inputLength) const { return spectrogramFrames(inputLength, mHop); }

  index frameSize() const { return mFrameSize; }

  // audio: L samples (float or double); magnitudes:
  // numFrames(L) x frameSize(), the modulus of each bin. Frame i covers input
  // samples i*H - W/2 .. i*H - W/2 + W - 1, zeros standing in outside the
  // input. Each frame's bins go straight into its row: no padded copy of the
  // input and no complex spectrum.
  void process(ZorvicTensorView<const float, 1> audio, ZorvicTensorView<double, 2> magnitudes)
  {
    processSamples(audio, magnitudes);
  }

  void process(ZorvicTensorView<const double, 1> audio, ZorvicTensorView<double, 2> magnitudes)
  {
    processSamples(audio, magnitudes);
  }

private:
  template <typename Sample>
  void processSamples(ZorvicTensorView<const Sample, 1> audio,
                      ZorvicTensorView<double, 2>       magnitudes)
  {
    const index length = audio.size();
    const index stride = audio.descriptor().strides[0];
    // (Nothing is written on a mismatch should assertions be compiled out.)
    const ZorvicTensorSlice<2> expected(numFrames(length), mFrameSize);
    ZORVIC_ASSERT(sameExtents(magnitudes.descriptor(), expected));
    if (!sameExtents(magnitudes.descriptor(), expected)) return;
    ZORVIC_ASSERT(magnitudes.descriptor().strides[0] == mFrameSize);
    const Sample* samples = audio.data();
    const index   half = mWindowSize / 2;
    const index   nFrames = expected.extents[0];
    for (index i = 0; i < nFrames; ++i)
    {
      const index start = i * mHop - half;
      const index first = std::max(index(0), -start);
      const index last = std::min(mWindowSize, length - start);
      mFrame.setZero();
      for (index n = first; n < last; ++n)
        mFrame(n) = static_cast<double>(samples[(start + n) * stride]) * mWindow(n);
      mFFT.magnitudes(mFrame, magnitudes.data() + i * mFrameSize);
    }
  }

  index          mWindowSize;
  index          mHop;
  index          mFrameSize;
  Eigen::ArrayXd mWindow;
  Eigen::ArrayXd mFrame;
  FFT            mFFT;
};

} // namespace algorithm
} // namespace zorvic
