#pragma once

#include "BufferAdaptor.hpp"
#include "Result.hpp"
#include "TensorBufferAdaptor.hpp"

#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace zorvic {
namespace client {

// An in-memory copy of a buffer, so that a job can run on a worker thread
// without touching host buffers. A copy of an output buffer remembers the
// buffer it came from (its origin) and writes its content back with
// copyToOrigin(), but only once something resized or refreshed it.
class MemoryBufferAdaptor : public TensorBufferAdaptor
{
public:
  // A copy with no origin, never written back (input buffers).
  explicit MemoryBufferAdaptor(const std::shared_ptr<const BufferAdaptor>& source)
  {
    *this = source;
  }

  // A copy whose origin is source (output buffers).
  explicit MemoryBufferAdaptor(const std::shared_ptr<BufferAdaptor>& source) { *this = source; }

  MemoryBufferAdaptor(const MemoryBufferAdaptor&) = delete;
  MemoryBufferAdaptor& operator=(const MemoryBufferAdaptor&) = delete;

  MemoryBufferAdaptor& operator=(const BufferAdaptor* source)
  {
    if (source != this) copyFrom(source);
    return *this;
  }

  MemoryBufferAdaptor& operator=(const std::shared_ptr<const BufferAdaptor>& source)
  {
    return *this = source.get();
  }

  MemoryBufferAdaptor& operator=(const std::shared_ptr<BufferAdaptor>& source)
  {
    if (source.get() == this) return *this;
    copyFrom(source.get());
    mOrigin = source;
    return *this;
  }

  // Every acquire is granted: each copy belongs to one job.
  bool acquire() const override { return true; }
  void release() const override {}
  bool valid() const override { return mValid; }
  bool exists() const override { return mExists; }

  // Keeps the samples in their row-major order; new ones are zero. Never fails.
  Result resize(index frames, index channels, double sampleRate) override
  {
    mDirty = true;
    mSampleRate = sampleRate;
    mSamples.resize(frames, channels);
    return Result();
  }

  std::string asString() const override { return {}; }

  index  numFrames() const override { return mSamples.rows(); }
  index  numChans() const override { return mSamples.cols(); }
  double sampleRate() const override { return mSampleRate; }

  void refresh() override { mDirty = true; }

  // Whether copyToOrigin() could reach the origin now: ok when there is nothing
  // to write back, else the error copyToOrigin() would meet before writing.
  Result originReachable() const
  {
    if (!mDirty || !mOrigin) return Result();
    BufferAdaptor::ReadAccess origin(mOrigin.get());
    return reachability(origin);
  }

  // Makes the origin ready for copyToOrigin(): reachable, and resized to this
  // copy's size and sample rate when the sizes differ. Returns the error that
  // would keep the content from arriving whole (the origin's own text for a
  // refused resize), so that a caller writing several outputs can stop before
  // writing any. Nothing to write back (no origin, or an untouched copy) is a
  // success.
  Result prepareOrigin()
  {
    if (!mDirty || !mOrigin) return Result();
    BufferAdaptor::Access origin(mOrigin.get());
    if (Result reached = reachability(origin); !reached.ok()) return reached;
    Result resized = fitOrigin(origin);
    if (resized.status() == Result::kError) return resized;
    return Result();
  }

  // Writes the content back into the origin, resized to this copy's size and
  // sample rate when the sizes differ. An origin that cannot take the whole
  // content receives the leading frames of the leading channels that fit.
  // Anything that kept the content from arriving whole is returned as an
  // error, so that the caller does not report success for output that was
  // never written: the origin's own text for a failed resize. Nothing to
  // write back (no origin, or an untouched copy) is a success.
  Result copyToOrigin()
  {
    if (!mDirty || !mOrigin) return Result();

    BufferAdaptor::Access origin(mOrigin.get());
    if (Result reached = reachability(origin); !reached.ok()) return reached;

    Result resized = fitOrigin(origin);
    if (!origin.valid()) return resized;

    const index frames = std::min(numFrames(), origin.numFrames());
    const index channels = std::min(numChans(), origin.numChans());
    for (index i = 0; i < channels; ++i)
      origin.samps(i)(SliceSpec(0, frames, 1)) = samps(i)(SliceSpec(0, frames, 1));

    return resized;
  }

private:
  // Resizes the origin to this copy when the sizes differ: the resize's own
  // result, or an error for an origin whose samples cannot be reached.
  Result fitOrigin(BufferAdaptor::Access& origin)
  {
    Result resized;
    if (origin.numChans() != numChans() || origin.numFrames() != numFrames())
      resized = origin.resize(numFrames(), numChans(), mSampleRate);
    if (origin.valid() || !resized.ok()) return resized;
    return Result(Result::kError, "Output buffer ", mOrigin.get(), " invalid, result not written");
  }

  Result reachability(const BufferAdaptor::ReadAccess& origin) const
  {
    if (!origin.acquired())
      return Result(Result::kError, "Output buffer ", mOrigin.get(), " in use, result not written");
    if (!origin.exists())
      return Result(Result::kError, "Output buffer ", mOrigin.get(),
                    " not found, result not written");
    return Result();
  }

  // Copies the samples, sizes, rate and flags of source. A source that is
  // missing, held elsewhere or invalid gives an empty copy: its samples cannot
  // be reached.
  void copyFrom(const BufferAdaptor* source)
  {
    BufferAdaptor::ReadAccess access(source);
    const bool                valid = access.valid();
    const index               frames = valid ? access.numFrames() : 0;
    const index               channels = valid ? access.numChans() : 0;

    mSamples.resize(frames, channels);
    mExists = access.exists();
    mValid = valid;
    mSampleRate = access.sampleRate();
    for (index i = 0; i < channels; ++i) mSamples.col(i) = access.samps(0, frames, i);
    mDirty = false;
    mOrigin.reset();
  }

  std::shared_ptr<BufferAdaptor> mOrigin;
  double                         mSampleRate{0.0};
  bool                           mValid{true};
  bool                           mExists{true};
  bool                           mDirty{false};
};

} // namespace client
} // namespace zorvic
