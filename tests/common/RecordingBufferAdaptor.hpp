#pragma once

// A buffer adaptor for tests that behaves like a host buffer (exclusive
// acquire, 0 frames and channels while invalid) and records what is done to
// it, including the thread it is destroyed on. It can be told to refuse
// acquire, to be missing or invalid, and to fail resizes. The record outlives
// the adaptor, so a test can inspect it after the last owner let go.

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/Result.hpp"
#include "clients/common/TensorBufferAdaptor.hpp"
#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvic {
namespace client {
namespace testing {

class RecordingBufferAdaptor : public TensorBufferAdaptor
{
public:
  // What happened to one adaptor. Safe to read while other threads use it.
  class Record
  {
  public:
    std::vector<std::string> events() const
    {
      std::lock_guard<std::mutex> lock(mMutex);
      return mEvents;
    }

    bool destroyed() const
    {
      std::lock_guard<std::mutex> lock(mMutex);
      return mDestroyed;
    }

    std::thread::id destroyedOn() const
    {
      std::lock_guard<std::mutex> lock(mMutex);
      return mDestroyedOn;
    }

    void add(std::string event)
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mEvents.push_back(std::move(event));
    }

    void clear()
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mEvents.clear();
    }

    void noteDestruction()
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mDestroyed = true;
      mDestroyedOn = std::this_thread::get_id();
    }

  private:
    mutable std::mutex       mMutex;
    std::vector<std::string> mEvents;
    bool                     mDestroyed{false};
    std::thread::id          mDestroyedOn;
  };

  explicit RecordingBufferAdaptor(std::string name = "", index frames = 0, index channels = 0,
                                  double sampleRate = 0.0)
      : TensorBufferAdaptor(frames, channels), mName(std::move(name)), mSampleRate(sampleRate)
  {}

  ~RecordingBufferAdaptor() override { mRecord->noteDestruction(); }

  std::shared_ptr<Record> record() const { return mRecord; }

  void refuseAcquire(bool refuse) { mRefuseAcquire = refuse; }
  void setExists(bool exists) { mExists = exists; }
  void setValid(bool valid) { mValid = valid; }
  // A non-empty text makes every resize fail with it and change nothing.
  void failResize(std::string text)
  {
    std::lock_guard<std::mutex> lock(mSampleMutex);
    mResizeFailure = std::move(text);
  }

  // Direct access for setting up and checking content, bypassing the record.
  ZorvicTensor<float, 2>& samples() { return mSamples; }

  bool acquire() const override
  {
    if (mRefuseAcquire || mInUse.exchange(true))
    {
      mRecord->add("acquire refused");
      return false;
    }
    mRecord->add("acquire");
    return true;
  }

  void release() const override
  {
    mRecord->add("release");
    mInUse = false;
  }

  bool valid() const override { return mExists && mValid; }
  bool exists() const override { return mExists; }

  Result resize(index frames, index channels, double sampleRate) override
  {
    mRecord->add("resize " + std::to_string(frames) + " " + std::to_string(channels) + " " +
                 std::to_string(sampleRate));
    std::lock_guard<std::mutex> lock(mSampleMutex);
    if (!mResizeFailure.empty()) return Result(Result::kError, mResizeFailure.c_str());
    mSamples.resize(frames, channels);
    mSampleRate = sampleRate;
    return Result();
  }

  std::string asString() const override { return mName; }

  index  numFrames() const override { return valid() ? mSamples.rows() : 0; }
  index  numChans() const override { return valid() ? mSamples.cols() : 0; }
  double sampleRate() const override { return valid() ? mSampleRate : 0.0; }

  void refresh() override { mRecord->add("refresh"); }

private:
  std::shared_ptr<Record>   mRecord{std::make_shared<Record>()};
  std::string               mName;
  double                    mSampleRate;
  mutable std::atomic<bool> mInUse{false};
  std::atomic<bool>         mRefuseAcquire{false};
  std::atomic<bool>         mExists{true};
  std::atomic<bool>         mValid{true};
  std::mutex                mSampleMutex;
  std::string               mResizeFailure;
};

} // namespace testing
} // namespace client
} // namespace zorvic
