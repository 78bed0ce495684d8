#pragma once

#include "BufferAdaptor.hpp"

#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

namespace zorvic {
namespace client {

// A buffer adaptor whose samples live in a tensor of its own, one row per
// frame and one column per channel: the views onto those samples are the
// same for every such buffer, whatever it does on acquire or resize.
class TensorBufferAdaptor : public BufferAdaptor
{
public:
  ZorvicTensorView<const float, 1> samps(index offset, index nframes,
                                         index chanoffset) const override
  {
    return mSamples(SliceSpec(offset, nframes, 1), SliceSpec(chanoffset, 1, 1)).col(0);
  }

  ZorvicTensorView<const float, 1> samps(index channel) const override
  {
    return mSamples.col(channel);
  }

  ZorvicTensorView<float, 1> samps(index offset, index nframes, index chanoffset) override
  {
    return mSamples(SliceSpec(offset, nframes, 1), SliceSpec(chanoffset, 1, 1)).col(0);
  }

  ZorvicTensorView<float, 1> samps(index channel) override { return mSamples.col(channel); }

protected:
  TensorBufferAdaptor() = default;
  TensorBufferAdaptor(index frames, index channels) : mSamples(frames, channels) {}

  ZorvicTensor<float, 2> mSamples;
};

} // namespace client
} // namespace zorvic
