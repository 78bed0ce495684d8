#pragma once

#include "MaxAPI.hpp"

#include "clients/common/BlockBufferAdaptor.hpp"
#include "clients/common/Result.hpp"

#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace zorvic {
namespace client {

// A BufferAdaptor over a named buffer~. Holding it (acquire to release) keeps
// the buffer's samples locked; an atomic in-use flag lets one holder in at a
// time across Max's main and scheduler threads, and a second acquire fails at
// once instead of waiting.
//
// The buffer object that was locked is kept until the unlock, with the frames
// and channels it had when locked: meanwhile the name may be bound to another
// buffer, or the buffer resized or deleted, and the host keeps the locked block
// alive until the unlock. The unlock must reach the buffer that was locked,
// and the sizes must describe the block the views point into. The sample rate
// is read from the locked buffer, as it is now.
class MaxBufferAdaptor : public BlockBufferAdaptor<MaxBufferAdaptor>
{
public:
  MaxBufferAdaptor(t_object* owner, t_symbol* name)
      : mName(name), mBufferRef(buffer_ref_new(owner, name))
  {}

  MaxBufferAdaptor(const MaxBufferAdaptor&) = delete;
  MaxBufferAdaptor& operator=(const MaxBufferAdaptor&) = delete;

  // Waits until no one holds the adaptor, so that the samples are unlocked
  // before the reference goes.
  ~MaxBufferAdaptor() override
  {
    while (!tryLock()) std::this_thread::yield();
    release();
    if (mBufferRef != nullptr) object_free(mBufferRef);
  }

  // In high priority a resize never resizes: it only checks that the buffer
  // is large enough and sets the sample rate.
  void setHighPriority(bool on) { mHighPriority = on; }

  t_symbol* name() const { return mName; }

  // The owner hears of every buffer it references; only notifications sent by
  // the buffer of this name are passed on to the reference.
  t_max_err notify(t_symbol* s, t_symbol* msg, void* sender, void* data)
  {
    if (mBufferRef == nullptr || sendUntyped(sender, "getname") != mName) return 0;
    return buffer_ref_notify(mBufferRef, s, msg, sender, data);
  }

  bool acquire() const override
  {
    if (!tryLock()) return false;
    lockSamples();
    return true;
  }

  void release() const override
  {
    unlockSamples();
    releaseLock();
  }

  bool valid() const override { return mSamples != nullptr; }

  bool exists() const override
  {
    return mBufferRef != nullptr && buffer_ref_exists(mBufferRef) != 0;
  }

  Result resize(index frames, index channels, double rate) override
  {
    t_buffer_obj* buffer = bufferObject();
    if (buffer == nullptr) return Result(Result::kError, "Resize on null buffer");

    if (mHighPriority)
    {
      if (channels > numChans()) return Result(Result::kError, "Not enough channels in buffer");
      if (frames > numFrames()) return Result(Result::kError, "Not enough space in buffer");
      // A NaN on either side counts as a different rate.
      if (!(sampleRate() == rate))
      {
        sendTyped(buffer, "sr", floatAtom(rate));
        sendUntyped(buffer, "dirty");
      }
      return Result();
    }

    unlockSamples();
    buffer_edit_begin(buffer);
    sendTyped(buffer, "setsize", floatAtom(0.0), longAtom(channels));
    sendUntyped(buffer, "dirty");
    sendTyped(buffer, "sizeinsamps", longAtom(frames));
    sendTyped(buffer, "sr", floatAtom(rate));
    sendUntyped(buffer, "dirty");
    buffer_edit_end(buffer, 1);
    lockSamples();

    if (numFrames() == frames && numChans() == channels) return Result();
    return Result(Result::kError, "Could not resize");
  }

  std::string asString() const override { return mName->s_name; }

  index numFrames() const override { return valid() ? mLockedFrames : 0; }
  index numChans() const override { return valid() ? mLockedChans : 0; }

  double sampleRate() const override { return valid() ? buffer_getsamplerate(mLockedBuffer) : 0.0; }

  void refresh() override
  {
    if (t_buffer_obj* buffer = bufferObject()) sendUntyped(buffer, "dirty");
  }

private:
  friend BlockBufferAdaptor<MaxBufferAdaptor>;

  bool tryLock() const
  {
    bool expected = false;
    return mInUse.compare_exchange_strong(expected, true);
  }

  void releaseLock() const
  {
    bool expected = true;
    mInUse.compare_exchange_strong(expected, false);
  }

  // The buffer the name refers to now, or null when there is none.
  t_buffer_obj* bufferObject() const
  {
    return mBufferRef != nullptr ? buffer_ref_getobject(mBufferRef) : nullptr;
  }

  void lockSamples() const
  {
    t_buffer_obj* buffer = bufferObject();
    if (buffer == nullptr) return;
    mSamples = buffer_locksamples(buffer);
    if (mSamples == nullptr) return;
    mLockedBuffer = buffer;
    mLockedFrames = static_cast<index>(buffer_getframecount(buffer));
    mLockedChans = static_cast<index>(buffer_getchannelcount(buffer));
  }

  void unlockSamples() const
  {
    if (mSamples == nullptr) return;
    buffer_unlocksamples(mLockedBuffer);
    mSamples = nullptr;
    mLockedBuffer = nullptr;
    mLockedFrames = 0;
    mLockedChans = 0;
  }

  // Interleaved frames by channels: sample (f, c) is element f * channels + c.
  ZorvicTensorView<float, 2> block() const { return {mSamples, 0, numFrames(), numChans()}; }

  static t_atom longAtom(index value)
  {
    t_atom atom{};
    atom_setlong(&atom, static_cast<t_atom_long>(value));
    return atom;
  }

  static t_atom floatAtom(double value)
  {
    t_atom atom{};
    atom_setfloat(&atom, value);
    return atom;
  }

  template <typename... Args>
  static void sendTyped(t_buffer_obj* buffer, const char* selector, Args... atoms)
  {
    t_atom args[] = {atoms...};
    object_method_typed(buffer, gensym(selector), static_cast<long>(sizeof...(Args)), args,
                        nullptr);
  }

  // A message without arguments, answered with a pointer ("getname" answers
  // the name symbol).
  static void* sendUntyped(void* object, const char* selector)
  {
    return object_method_imp(object, gensym(selector), nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
  }

  t_symbol*                 mName;
  bool                      mHighPriority{false};
  mutable float*            mSamples{nullptr};
  t_buffer_ref*             mBufferRef;
  mutable std::atomic<bool> mInUse{false};

  // What was locked, meaningful while mSamples is set.
  mutable t_buffer_obj* mLockedBuffer{nullptr};
  mutable index         mLockedFrames{0};
  mutable index         mLockedChans{0};
};

} // namespace client
} // namespace zorvic
