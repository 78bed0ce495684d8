#pragma once

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/Result.hpp"

#include "data/ZorvicIndex.hpp"

namespace zorvic {
namespace client {

// Checks that a block of an input buffer, nFrames frames from startFrame and
// nChans channels from startChan, lies inside the buffer, and reports the first
// problem as an error naming the buffer. A negative count means "to the end"
// and is replaced in the caller's variable by the count from the start to the
// end, just before that count is checked.
// The NNDSVD client reads its whole source and so does not call it; clients that read a block do.
inline Result checkInputBuffer(const BufferAdaptor* input, index startFrame, index& nFrames,
                               index startChan, index& nChans)
{
  if (input == nullptr) return Result(Result::kError, "Input buffer not set");

  const BufferAdaptor::ReadAccess thisInput(input);

  // Also when someone else holds the buffer: this access then reaches nothing.
  if (!thisInput.exists()) return Result(Result::kError, "Input buffer ", input, " not found.");

  if (!thisInput.valid())
    return Result(Result::kError, "Input buffer ", input, "invalid (possibly zero-size?)");

  if (startFrame < 0 || startFrame >= thisInput.numFrames())
    return Result(Result::kError, "Input buffer ", input, "invalid start frame ", startFrame);

  if (startChan < 0 || startChan >= thisInput.numChans())
    return Result(Result::kError, "Input buffer ", input, "invalid start channel ", startChan);

  if (nFrames < 0) nFrames = thisInput.numFrames() - startFrame;
  if (nFrames < 1 || startFrame + nFrames > thisInput.numFrames())
    return Result(Result::kError, "Input buffer ", input, ": not enough frames");

  if (nChans < 0) nChans = thisInput.numChans() - startChan;
  if (nChans < 1 || startChan + nChans > thisInput.numChans())
    return Result(Result::kError, "Input buffer ", input, ": not enough channels");

  return Result();
}

} // namespace client
} // namespace zorvic
