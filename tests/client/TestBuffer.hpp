#pragma once

// A buffer adaptor for the client tests. By default it resizes like an
// in-memory buffer; with a fixed size it behaves like a host buffer in
// high-priority mode, which keeps its size, accepts a request that fits (and
// then only takes the new sample rate) and refuses one that does not. It can
// also be missing or invalid, fail every resize with a given text, or throw
// from a resize as an allocation that runs out of memory would.

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/MemoryBufferAdaptor.hpp"
#include "clients/common/Result.hpp"
#include "clients/common/TensorBufferAdaptor.hpp"
#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvic {
namespace client {
namespace testing {

class TestBuffer : public TensorBufferAdaptor
{
public:
  TestBuffer(index frames, index channels, double sampleRate)
      : TensorBufferAdaptor(frames, channels), mSampleRate(sampleRate)
  {}

  // One channel holding the given samples.
  TestBuffer(const std::vector<float>& samples, double sampleRate)
      : TestBuffer(asSigned(samples.size()), 1, sampleRate)
  {
    for (index i = 0; i < mSamples.rows(); ++i) mSamples.data()[i] = samples[asUnsigned(i)];
  }

  void keepSize(bool keep) { mFixedSize = keep; }
  void setExists(bool exists) { mExists = exists; }
  void setValid(bool valid) { mValid = valid; }
  void failResize(std::string text) { mResizeFailure = std::move(text); }
  // Called at the start of every resize; may throw.
  void onResize(std::function<void()> hook) { mResizeHook = std::move(hook); }

  // Every sample set to a value that the client never writes.
  void fillWithSentinel()
  {
    for (index i = 0; i < mSamples.size(); ++i)
      mSamples.data()[i] = kSentinel + static_cast<float>(i % 7);
  }

  static constexpr float kSentinel = -1000.0f;

  const ZorvicTensor<float, 2>& samples() const { return mSamples; }
  float                         at(index frame, index channel) const
  {
    return mSamples.data()[frame * mSamples.cols() + channel];
  }

  bool acquire() const override { return true; }
  void release() const override {}
  bool valid() const override { return mExists && mValid; }
  bool exists() const override { return mExists; }

  Result resize(index frames, index channels, double sampleRate) override
  {
    if (mResizeHook) mResizeHook();
    if (!mResizeFailure.empty()) return Result(Result::kError, mResizeFailure);
    if (mFixedSize)
    {
      if (frames > mSamples.rows()) return Result(Result::kError, "Not enough space in buffer");
      if (channels > mSamples.cols())
        return Result(Result::kError, "Not enough channels in buffer");
    }
    else
      mSamples.resize(frames, channels);
    mSampleRate = sampleRate;
    return Result();
  }

  std::string asString() const override { return "test buffer"; }

  index  numFrames() const override { return valid() ? mSamples.rows() : 0; }
  index  numChans() const override { return valid() ? mSamples.cols() : 0; }
  double sampleRate() const override { return valid() ? mSampleRate : 0.0; }

private:
  double                mSampleRate;
  bool                  mFixedSize{false};
  bool                  mExists{true};
  bool                  mValid{true};
  std::string           mResizeFailure;
  std::function<void()> mResizeHook;
};

// The in-memory copy a worker job reads its source from.
inline std::shared_ptr<const BufferAdaptor> inMemorySource(
    std::shared_ptr<const BufferAdaptor> origin)
{
  return std::make_shared<MemoryBufferAdaptor>(origin);
}

// The in-memory copy a worker job writes an output to, with its origin.
inline std::shared_ptr<MemoryBufferAdaptor> inMemoryOutput(std::shared_ptr<BufferAdaptor> origin)
{
  return std::make_shared<MemoryBufferAdaptor>(origin);
}

} // namespace testing
} // namespace client
} // namespace zorvic
