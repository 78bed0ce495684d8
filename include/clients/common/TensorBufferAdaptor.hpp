#pragma once

#include "BlockBufferAdaptor.hpp"

#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

namespace zorvic {
namespace client {

// A buffer adaptor whose samples live in a tensor of its own, one row per
// frame and one column per channel.
class TensorBufferAdaptor : public BlockBufferAdaptor<TensorBufferAdaptor>
{
protected:
  TensorBufferAdaptor() = default;
  TensorBufferAdaptor(index frames, index channels) : mSamples(frames, channels) {}

  ZorvicTensor<float, 2> mSamples;

private:
  friend BlockBufferAdaptor<TensorBufferAdaptor>;

  ZorvicTensorView<const float, 2> block() const { return mSamples; }
  ZorvicTensorView<float, 2>       block() { return mSamples; }
};

} // namespace client
} // namespace zorvic
