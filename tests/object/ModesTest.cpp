// One request in each of the three modes.

#include "RequestFixture.hpp"

namespace zorvic::object::testing {
namespace {

// Sends bang in each blocking mode and checks the order of the outputs, the thread they left on,
// the buffers and the console. Mode 1, the default, does the work on the main thread; mode 0 gives
// it to a worker and polls for the result; mode 2 works on the thread the bang came in on, into
// buffers that must already be large enough. Where the work can outlast the send, waitIdle has to
// come before the checks. In an outlet pattern F is a float and B a bang.
class ModesTest : public RequestTest
{};

TEST_F(ModesTest, LowPriorityBangsBeforeTheSendReturnsAndSendsNoFloat)
{
  t_object* x = makeWithBuffers(kShortSource);
  EXPECT_TRUE(host.send(x, "bang"));
  EXPECT_EQ(outletPattern(x), "B");
  EXPECT_EQ(outputsAt(x, kBangOutlet)[0].thread, Thread::Main);
  expectDecomposition("bases", "acts", kShortSource);
  EXPECT_TRUE(host.console().empty());
}

TEST_F(ModesTest, LowPriorityFromTheSchedulerRunsOnTheMainThread)
{
  t_object* x = makeWithBuffers(kShortSource);
  host.send(x, "bang", Thread::Scheduler);
  // The send only leaves the work to the main thread, so there is nothing to check until that
  // thread has run it.
  waitIdle();
  ASSERT_EQ(outletPattern(x), "B");
  EXPECT_EQ(outputsAt(x, kBangOutlet)[0].thread, Thread::Main);
  expectDecomposition("bases", "acts", kShortSource);
}

TEST_F(ModesTest, NonBlockingSendsAFloatPerPollWhileRunningThenOneBang)
{
  // The long source keeps the worker busy until at least one poll has found it running.
  t_object* x = makeWithBuffers(kLongSource, "@blocking 0");
  host.send(x, "bang");
  waitIdle();
  const std::string pattern = outletPattern(x);
  // At least one poll found the job running; the collecting poll sent the
  // bang and no float.
  EXPECT_GE(pattern.size(), 2u);
  // The number of polls depends on timing, so only the shape is fixed: a pattern of length 4 must
  // be "FFFB".
  EXPECT_EQ(pattern, std::string(pattern.size() - 1, 'F') + "B");
  EXPECT_TRUE(allFloatsZeroOnMain(x));
  EXPECT_EQ(outputsAt(x, kBangOutlet)[0].thread, Thread::Main);
  expectDecomposition("bases", "acts", kLongSource);
  EXPECT_TRUE(host.console().empty());
}

TEST_F(ModesTest, NonBlockingWritesWhatLowPriorityWrites)
{
  host.setBuffer("src", 1, noise(kShortSource, 5), kRate);
  for (const char* name : {"b0", "a0", "b1", "a1"}) host.createBuffer(name, 1, 1, kRate);
  t_object* worker = make("@source src @bases b0 @activations a0 @blocking 0");
  // No blocking attribute, so this object runs in mode 1 on the same source.
  t_object* main = make("@source src @bases b1 @activations a1");
  host.send(worker, "bang");
  host.send(main, "bang");
  waitIdle();
  EXPECT_EQ(bangs(worker), 1u);
  EXPECT_EQ(bangs(main), 1u);
  expectDecomposition("b0", "a0", kShortSource);
  // Compared exactly, without a tolerance: the mode must not change a single sample.
  EXPECT_EQ(buffer("b0").samples, buffer("b1").samples);
  EXPECT_EQ(buffer("a0").samples, buffer("a1").samples);
}

class HighPriorityTest : public RequestTest
{
protected:
  // Three components exactly, so that the needed channels are known.
  t_object* makeHighPriority()
  {
    // The destination buffers are left to the caller, which has to create "bases" and "acts" in
    // the sizes it wants to test.
    host.setBuffer("src", 1, noise(kShortSource), kRate);
    return make("@source src @bases bases @activations acts @blocking 2 @mincomponents 3 "
                "@maxcomponents 3");
  }
};

TEST_F(HighPriorityTest, TooSmallBuffersKeepTheirSizeAndContent)
{
  struct Case
  {
    std::int64_t frames;
    std::int64_t channels;
    const char*  error;
  };
  // The first two cases fall short in one dimension each. The third falls short in both and
  // reports the channels, so that shortage takes precedence.
  for (const Case& k : {Case{kBins - 1, 3, "Not enough space in buffer"},
                        Case{kBins, 2, "Not enough channels in buffer"},
                        Case{kBins - 1, 2, "Not enough channels in buffer"}})
  {
    host.clearRecords();
    markedBuffer("bases", k.frames, k.channels);
    markedBuffer("acts", 100, 3);
    t_object*                     x = makeHighPriority();
    const standin::BufferContents before = buffer("bases");
    host.send(x, "bang", Thread::Scheduler);
    EXPECT_EQ(errors(x), std::vector<std::string>{k.error}) << k.frames << "x" << k.channels;
    // No wait is needed: the request failed on the scheduler thread before the send returned.
    EXPECT_EQ(consoleOf(x)[0].thread, Thread::Scheduler);
    EXPECT_EQ(bangs(x), 0u);
    const standin::BufferContents after = buffer("bases");
    EXPECT_EQ(after.frames, before.frames);
    EXPECT_EQ(after.channels, before.channels);
    EXPECT_EQ(after.samples, before.samples);
    EXPECT_EQ(after.sampleRate, 1000.0);
    // 100 frames of 3 channels are 300 samples, all still at the marker value 7: a failure on
    // bases leaves the activations alone too.
    EXPECT_EQ(buffer("acts").samples, std::vector<float>(300, 7.0f));
    host.freeObject(x);
  }
}

TEST_F(HighPriorityTest, LargeEnoughBuffersKeepTheirSizeAndGetTheRate)
{
  const std::int64_t actFrames = analysisFrames(kShortSource);
  markedBuffer("bases", kBins + 20, 4);
  markedBuffer("acts", actFrames + 5, 5);
  t_object* x = makeHighPriority();
  host.send(x, "bang", Thread::Scheduler);
  // The bang left on the scheduler thread before the send returned.
  ASSERT_EQ(outletPattern(x), "B");
  EXPECT_EQ(outputsAt(x, kBangOutlet)[0].thread, Thread::Scheduler);
  EXPECT_TRUE(host.console().empty());

  struct Expected
  {
    const char*  name;
    std::int64_t frames, channels, writtenFrames;
    double       rate;
  };
  // Both buffers are larger than needed in frames and channels. Their rates must change from the
  // marker's 1000 to 44100 / 1024, about 43.07, and 44100 / 512, about 86.13.
  for (const Expected& e : {Expected{"bases", kBins + 20, 4, kBins, kRate / 1024.0},
                            Expected{"acts", actFrames + 5, 5, actFrames, kRate / 512.0}})
  {
    const standin::BufferContents b = buffer(e.name);
    EXPECT_EQ(b.frames, e.frames) << e.name;
    EXPECT_EQ(b.channels, e.channels) << e.name;
    EXPECT_EQ(b.sampleRate, e.rate) << e.name;
    float largest = 0.0f;
    for (std::int64_t f = 0; f < b.frames; ++f)
    {
      for (std::int64_t c = 0; c < b.channels; ++c)
      {
        // Samples are interleaved by frame: with the 4 channels of bases, frame 2 of channel 1 is
        // at 2 * 4 + 1 = 9.
        const float s = b.samples[static_cast<std::size_t>(f * b.channels + c)];
        // Only the needed frames of the first three channels are written. The fourth channel of
        // bases and its 20 extra frames must still hold the marker.
        if (f < e.writtenFrames && c < 3)
        {
          EXPECT_NE(s, 7.0f) << e.name << " " << f << " " << c;
          largest = std::max(largest, s);
        }
        else
        {
          EXPECT_EQ(s, 7.0f) << e.name << " " << f << " " << c;
        }
      }
    }
    if (std::string(e.name) == "acts")
    {
      // The activations are expected with their peak at 1; the bases have no such check.
      EXPECT_FLOAT_EQ(largest, 1.0f);
    }
  }
}

TEST_F(HighPriorityTest, ABangOnTheMainThreadRunsThere)
{
  markedBuffer("bases", kBins, 3);
  markedBuffer("acts", analysisFrames(kShortSource), 3);
  t_object* x = makeHighPriority();
  host.send(x, "bang");
  ASSERT_EQ(outletPattern(x), "B");
  EXPECT_EQ(outputsAt(x, kBangOutlet)[0].thread, Thread::Main);
  // The helper returns the number of components it found, here fixed at 3 by equal minimum and
  // maximum.
  EXPECT_EQ(expectDecomposition("bases", "acts", kShortSource), 3);
}

TEST_F(HighPriorityTest, LeavesTheLiveBuffersResizingForLaterRequests)
{
  markedBuffer("bases", kBins, 3);
  markedBuffer("acts", analysisFrames(kShortSource), 3);
  t_object* x = makeHighPriority();
  host.send(x, "bang", Thread::Scheduler);
  ASSERT_EQ(bangs(x), 1u);

  // The same buffers, now too small, are resized by a low-priority request.
  markedBuffer("bases", 1, 1);
  markedBuffer("acts", 1, 1);
  // The same object changes mode, so it would show if the high-priority request had left its ban
  // on resizing behind: the one-frame buffers would then be refused as too small.
  host.send(x, "blocking 1");
  host.send(x, "bang");
  // One bang from each request, as the records were not cleared in between.
  EXPECT_EQ(bangs(x), 2u);
  EXPECT_EQ(expectDecomposition("bases", "acts", kShortSource), 3);
  EXPECT_TRUE(host.console().empty());
}

} // namespace
} // namespace zorvic::object::testing
