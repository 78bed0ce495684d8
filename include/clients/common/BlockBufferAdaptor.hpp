#pragma once

#include "BufferAdaptor.hpp"

#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

namespace zorvic {
namespace client {

// A buffer adaptor whose samples form one block of frames by channels, which
// Derived views through block() (const and mutable; it befriends this class):
// the views onto single channels are the same for every such buffer, whatever
// it does on acquire or resize.
template <typename Derived>
class BlockBufferAdaptor : public BufferAdaptor
{
public:
  ZorvicTensorView<const float, 1> samps(index offset, index nframes,
                                         index chanoffset) const override
  {
    return channelRange(self().block(), offset, nframes, chanoffset);
  }

  ZorvicTensorView<const float, 1> samps(index channel) const override
  {
    return self().block().col(channel);
  }

  ZorvicTensorView<float, 1> samps(index offset, index nframes, index chanoffset) override
  {
    return channelRange(self().block(), offset, nframes, chanoffset);
  }

  ZorvicTensorView<float, 1> samps(index channel) override { return self().block().col(channel); }

private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
  Derived&       self() { return static_cast<Derived&>(*this); }

  template <typename Block>
  static auto channelRange(Block block, index offset, index nframes, index chanoffset)
  {
    return block(SliceSpec(offset, nframes, 1), SliceSpec(chanoffset, 1, 1)).col(0);
  }
};

} // namespace client
} // namespace zorvic
