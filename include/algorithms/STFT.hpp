#pragma once

// Short-time Fourier transform: Hann-windowed frames, centred on the multiples
// of the hop, one spectrogram row of N/2 + 1 bins per frame.

#include "FFT.hpp"
#include "algebra/WorkerTeam.hpp"
#include "public/SpectrogramShape.hpp"
#include "public/WindowFuncs.hpp"

#include "data/ZorvicAssert.hpp"
#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

#include <Eigen/Core>

#include <algorithm>

namespace zorvic {
namespace algorithm {

class STFT
{
public:
  // threads: how many threads process may use, all hardware threads for 0;
  // the magnitudes are the same for any number.
  STFT(index windowSize, index fftSize, index hopSize, index threads = 0)
      : mWindowSize(windowSize), mHop(hopSize), mFFTSize(fftSize),
        mFrameSize(spectrumBins(fftSize)), mThreads(threads),
        mWindow(Eigen::ArrayXd::Zero(windowSize))
  {
    ZORVIC_ASSERT(hopSize >= 1);
    WindowFuncs::map().at(WindowFuncs::kHann)(mWindowSize, mWindow);
  }

  index numFrames(index inputLength) const { return spectrogramFrames(inputLength, mHop); }

  index frameSize() const { return mFrameSize; }

  // audio: L samples (float or double); magnitudes:
  // numFrames(L) x frameSize(), the modulus of each bin. Frame i covers input
  // samples i*H - W/2 .. i*H - W/2 + W - 1, zeros standing in outside the
  // input. The bins go straight into the destination, whatever its strides:
  // no padded copy of the input and no complex spectrum.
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
    const index   frameStride = magnitudes.descriptor().strides[0];
    const index   binStride = magnitudes.descriptor().strides[1];
    double*       out = magnitudes.data();
    const Sample* samples = audio.data();
    const index   half = mWindowSize / 2;
    const index   nFrames = expected.extents[0];
    const index   tasks = (nFrames + kFramesPerTask - 1) / kFramesPerTask;
    // Each group of frames has its own transform and buffers; the bins of a
    // few frames at a time are written out in the order of the destination's
    // memory. The buffers stay small, as each thread's allocator keeps what
    // it once held for as long as the process lives.
    algebra::WorkerTeam team(mThreads, tasks);
    team.forEach(tasks, [&](index task) {
      FFT             fft(mFFTSize);
      Eigen::ArrayXd  frame(mWindowSize);
      Eigen::ArrayXXd bins(mFrameSize, kFramesPerTile);
      const index     end = std::min(nFrames, (task + 1) * kFramesPerTask);
      for (index begin = task * kFramesPerTask; begin < end; begin += kFramesPerTile)
      {
        const index count = std::min(end - begin, kFramesPerTile);
        for (index f = 0; f < count; ++f)
        {
          const index start = (begin + f) * mHop - half;
          const index first = std::max(index(0), -start);
          const index last = std::min(mWindowSize, length - start);
          frame.setZero();
          for (index n = first; n < last; ++n)
            frame(n) = static_cast<double>(samples[(start + n) * stride]) * mWindow(n);
          fft.magnitudes(frame, bins.col(f).data());
        }
        double* rows = out + begin * frameStride;
        if (binStride == 1)
          for (index f = 0; f < count; ++f)
            for (index k = 0; k < mFrameSize; ++k) rows[f * frameStride + k] = bins(k, f);
        else
          for (index k = 0; k < mFrameSize; ++k)
            for (index f = 0; f < count; ++f) rows[f * frameStride + k * binStride] = bins(k, f);
      }
    });
  }

  static constexpr index kFramesPerTask = 128;
  // Eight doubles: a cache line of the destination per bin when it runs
  // along the frames.
  static constexpr index kFramesPerTile = 8;

  index          mWindowSize;
  index          mHop;
  index          mFFTSize;
  index          mFrameSize;
  index          mThreads;
  Eigen::ArrayXd mWindow;
};

} // namespace algorithm
} // namespace zorvic
