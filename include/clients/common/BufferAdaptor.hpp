#pragma once

#include "Result.hpp"

#include "data/ZorvicAssert.hpp"
#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

#include <ostream>
#include <string>

namespace zorvic {
namespace client {

// An audio buffer of float samples, numFrames() frames by numChans() channels,
// seen as a row-major frames x channels array: sample (f, c) is element
// f * numChans() + c of the interleaved block. Code outside the host layer
// reaches it only through the scoped ReadAccess and Access below, which
// acquire it for one use and release it at the end.
class BufferAdaptor
{
public:
  class ReadAccess;
  class Access;

  virtual ~BufferAdaptor() = default;

  // True hands the caller exclusive use, for which it owes one release();
  // false means someone else holds the buffer. It does not promise samples:
  // valid() tells whether they can be reached.
  virtual bool        acquire() const = 0;
  virtual void        release() const = 0;
  virtual bool        valid() const = 0;
  virtual bool        exists() const = 0;
  virtual Result      resize(index frames, index channels, double sampleRate) = 0;
  virtual std::string asString() const = 0;

  // Views are meaningful while the buffer is held and until the next resize.
  virtual ZorvicTensorView<const float, 1> samps(index offset, index nframes,
                                                 index chanoffset) const = 0;
  virtual ZorvicTensorView<const float, 1> samps(index channel) const = 0;
  virtual ZorvicTensorView<float, 1>       samps(index offset, index nframes, index chanoffset) = 0;
  virtual ZorvicTensorView<float, 1>       samps(index channel) = 0;

  virtual index  numFrames() const = 0;
  virtual index  numChans() const = 0;
  virtual double sampleRate() const = 0;

  // Tells the buffer's owner that the content changed.
  virtual void refresh() {}
};

// Holds an adaptor for reading from construction to destruction, if it could be
// acquired. Without one it answers as an absent buffer, so callers can test
// exists() and valid() without testing the pointer first.
class BufferAdaptor::ReadAccess
{
public:
  explicit ReadAccess(const BufferAdaptor* adaptor)
  {
    if (adaptor != nullptr && adaptor->acquire()) mAdaptor = adaptor;
  }

  ReadAccess(const ReadAccess&) = delete;
  ReadAccess& operator=(const ReadAccess&) = delete;

  ~ReadAccess()
  {
    if (mAdaptor != nullptr) mAdaptor->release();
  }

  // Whether this access holds its adaptor: false without one, or when someone
  // else held it.
  bool   acquired() const { return mAdaptor != nullptr; }
  bool   exists() const { return mAdaptor != nullptr && mAdaptor->exists(); }
  bool   valid() const { return mAdaptor != nullptr && mAdaptor->valid(); }
  index  numFrames() const { return mAdaptor != nullptr ? mAdaptor->numFrames() : 0; }
  index  numChans() const { return mAdaptor != nullptr ? mAdaptor->numChans() : 0; }
  double sampleRate() const { return mAdaptor != nullptr ? mAdaptor->sampleRate() : 0.0; }

  ZorvicTensorView<const float, 1> samps(index offset, index nframes, index chanoffset) const
  {
    ZORVIC_ASSERT(mAdaptor);
    return mAdaptor->samps(offset, nframes, chanoffset);
  }

protected:
  const BufferAdaptor* mAdaptor{nullptr};
};

// Holds an adaptor for reading, resizing and writing. At its end it marks the
// buffer changed while still holding it, whether or not anything was written.
class BufferAdaptor::Access : public BufferAdaptor::ReadAccess
{
public:
  explicit Access(BufferAdaptor* adaptor)
      : ReadAccess(adaptor), mMutableAdaptor(mAdaptor != nullptr ? adaptor : nullptr)
  {}

  ~Access()
  {
    if (mMutableAdaptor != nullptr) mMutableAdaptor->refresh();
  }

  using ReadAccess::samps;

  ZorvicTensorView<float, 1> samps(index channel)
  {
    ZORVIC_ASSERT(mMutableAdaptor);
    return mMutableAdaptor->samps(channel);
  }

  Result resize(index frames, index channels, double sampleRate)
  {
    if (mMutableAdaptor == nullptr) return Result(Result::kError, "Trying to resize null buffer");
    return mMutableAdaptor->resize(frames, channels, sampleRate);
  }

private:
  BufferAdaptor* mMutableAdaptor;
};

// An adaptor's printable name, as messages show it. The pointer must not be null.
inline std::ostream& operator<<(std::ostream& os, const BufferAdaptor* adaptor)
{
  ZORVIC_ASSERT(adaptor != nullptr);
  return os << adaptor->asString();
}

} // namespace client
} // namespace zorvic
