/*
 * Runs checkInputBuffer over tables of requests and compares its message, its status and the two
 * counts it changes by reference. One table asks for ranges of a readable buffer, the other passes
 * inputs whose samples cannot be reached. The checks run in one call on the host's main thread,
 * and each case starts from fresh locals, since a resolved count would otherwise leak into the
 * next case.
 */
#include "MaxBufferFixture.hpp"

#include "source/include/CheckInputBuffer.hpp"

#include <optional>

namespace zorvic {
namespace client {
namespace testing {
namespace {

// With "src" of 100 frames and 2 channels: a block inside the buffer, or the
// first reason it is not; negative counts run to the end.
TEST_F(MaxBufferTest, TheInputRangeCheckReportsTheFirstProblemAndResolvesCountsToTheEnd)
{
  struct Case
  {
    index       startFrame, nFrames, startChan, nChans;
    const char* error; // empty: ok
    index       framesAfter, chansAfter;
  };
  // The counts left behind show the order of the checks. Both starts come first, so start channel
  // 2 fails with the frames still at -1. The frames are resolved next, so asking for 7 channels
  // fails with the frames already at 100. Too many frames stop the check before the channels,
  // which stay at -1. From start frame 10 there are 90 frames left, so -1 becomes 90 and 95 is
  // refused. A count of 0 is an error, not an empty range.
  const Case cases[] = {
      {0, -1, 0, -1, "", 100, 2},
      {10, -1, 0, 1, "", 90, 1},
      {0, 100, 1, 1, "", 100, 1},
      {99, 1, 0, 2, "", 1, 2},
      {10, 95, 0, -1, "Input buffer src: not enough frames", 95, -1},
      {0, 0, 0, 1, "Input buffer src: not enough frames", 0, 1},
      {0, -1, 0, 7, "Input buffer src: not enough channels", 100, 7},
      {100, 5, 0, 1, "Input buffer srcinvalid start frame 100", 5, 1},
      {-1, -1, 0, -1, "Input buffer srcinvalid start frame -1", -1, -1},
      {0, -1, 2, -1, "Input buffer srcinvalid start channel 2", -1, -1},
      {0, -1, -1, 1, "Input buffer srcinvalid start channel -1", -1, 1},
      {1000, 5, 5, 1, "Input buffer srcinvalid start frame 1000", 5, 1},
      {0, 10, 1, 2, "Input buffer src: not enough channels", 10, 2},
      {0, -1, 1, 0, "Input buffer src: not enough channels", 100, 0},
      {0, -1, 1, -1, "", 100, 1},
      {5, 5, 0, 3, "Input buffer src: not enough channels", 5, 3},
  };
  host.createBuffer("src", 100, 2, 44100.0);
  MaxBufferAdaptor& src = adaptor("src");
  host.run(Thread::Main, [&] {
    for (const Case& c : cases)
    {
      SCOPED_TRACE(::testing::Message()
                   << "start frame " << c.startFrame << ", frames " << c.nFrames
                   << ", start channel " << c.startChan << ", channels " << c.nChans);
      index        frames = c.nFrames, chans = c.nChans;
      const Result checked = checkInputBuffer(&src, c.startFrame, frames, c.startChan, chans);
      EXPECT_EQ(checked.message(), c.error);
      EXPECT_EQ(checked.status(), *c.error ? Result::kError : Result::kOk);
      EXPECT_EQ(frames, c.framesAfter);
      EXPECT_EQ(chans, c.chansAfter);
    }
    const BufferAdaptor::ReadAccess after(&src);
    EXPECT_TRUE(after.acquired()) << "the check let go of the buffer";
  });
}

// Buffers whose samples cannot be reached fail before any count is looked at.
TEST_F(MaxBufferTest, TheInputRangeCheckNamesAnUnreachableBuffer)
{
  host.createBuffer("locked", 10, 1, 100.0);
  // The second flag makes the host refuse the lock, so this buffer exists but gives no samples.
  host.setBufferFaults("locked", {false, true});
  host.createBuffer("empty", 0, 1, 100.0);
  host.createBuffer("held", 10, 1, 100.0);
  MaxBufferAdaptor& missing = adaptor("src");
  MaxBufferAdaptor& locked = adaptor("locked");
  MaxBufferAdaptor& empty = adaptor("empty");
  MaxBufferAdaptor& held = adaptor("held");
  struct Case
  {
    const BufferAdaptor* input;
    const char*          error;
  };
  const Case cases[] = {
      {nullptr, "Input buffer not set"},
      {&missing, "Input buffer src not found."},
      {&locked, "Input buffer lockedinvalid (possibly zero-size?)"},
      {&empty, "Input buffer emptyinvalid (possibly zero-size?)"},
      {&held, "Input buffer held not found."}, // someone else holds it
  };
  host.run(Thread::Main, [&] {
    // Lives through the whole loop, so the check cannot acquire this adaptor and reports an
    // existing buffer as not found.
    const BufferAdaptor::ReadAccess elsewhere(&held);
    for (const Case& c : cases)
    {
      SCOPED_TRACE(c.error);
      index        frames = -1, chans = -1;
      const Result checked = checkInputBuffer(c.input, 0, frames, 0, chans);
      EXPECT_EQ(checked.status(), Result::kError);
      EXPECT_EQ(checked.message(), c.error);
      EXPECT_EQ(frames, -1);
      EXPECT_EQ(chans, -1);
    }
  });
}

} // namespace
} // namespace testing
} // namespace client
} // namespace zorvic
