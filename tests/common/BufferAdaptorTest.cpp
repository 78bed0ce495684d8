/*
 * Checks the scoped access objects that open a buffer adaptor for reading or writing, and how an
 * adaptor prints into messages. A recording adaptor logs the calls it receives as text, so the
 * tests compare whole event lists, order included. Inner braces end an access early: its release,
 * preceded by a refresh for write access, is logged only once the closing brace is reached.
 */
#include "RecordingBufferAdaptor.hpp"

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/Result.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using zorvic::index;
using zorvic::client::BufferAdaptor;
using zorvic::client::Result;
using zorvic::client::testing::RecordingBufferAdaptor;
using Events = std::vector<std::string>;

TEST(BufferAccess, WithoutAdaptorGivesSafeAnswers)
{
  const BufferAdaptor::ReadAccess read(nullptr);
  EXPECT_FALSE(read.acquired());
  EXPECT_FALSE(read.exists());
  EXPECT_FALSE(read.valid());
  EXPECT_EQ(read.numFrames(), 0);
  EXPECT_EQ(read.numChans(), 0);
  EXPECT_EQ(read.sampleRate(), 0.0);

  BufferAdaptor::Access write(nullptr);
  EXPECT_FALSE(write.exists());
  EXPECT_FALSE(write.valid());
  const Result r = write.resize(10, 1, 100.0);
  EXPECT_EQ(r.status(), Result::kError);
  EXPECT_EQ(r.message(), "Trying to resize null buffer");
}

TEST(BufferAccess, ReadAccessPairsAcquireWithRelease)
{
  RecordingBufferAdaptor adaptor("src", 5, 2, 44100.0);
  {
    const BufferAdaptor::ReadAccess read(&adaptor);
    EXPECT_TRUE(read.acquired());
    EXPECT_TRUE(read.exists());
    EXPECT_TRUE(read.valid());
    EXPECT_EQ(read.numFrames(), 5);
    EXPECT_EQ(read.numChans(), 2);
    EXPECT_EQ(read.sampleRate(), 44100.0);
    // Asking for sizes, rate or state leaves no event, so the log holds just the acquire while the
    // access lives.
    EXPECT_EQ(adaptor.record()->events(), (Events{"acquire"}));
  }
  EXPECT_EQ(adaptor.record()->events(), (Events{"acquire", "release"}));
}

TEST(BufferAccess, AccessRefreshesWhileStillHoldingThenReleases)
{
  RecordingBufferAdaptor adaptor("out", 0, 0, 0.0);
  {
    BufferAdaptor::Access write(&adaptor);
    EXPECT_TRUE(write.resize(4, 2, 100.0).ok());
    write.samps(1)(zorvic::SliceSpec(0, 4, 1)).apply([](float& x) { x = 7.0f; });
  }
  // The refresh must come before the release, so that the adaptor is still held when it learns
  // that its content changed.
  EXPECT_EQ(adaptor.record()->events(),
            (Events{"acquire", "resize 4 2 100.000000", "refresh", "release"}));
  EXPECT_EQ(adaptor.samples().data()[1], 7.0f); // frame 0, channel 1
  EXPECT_EQ(adaptor.samples().data()[0], 0.0f);

  adaptor.record()->clear();
  {
    const BufferAdaptor::Access untouched(&adaptor);
  }
  // Write access sends a refresh on ending even if nothing was written through it.
  EXPECT_EQ(adaptor.record()->events(), (Events{"acquire", "refresh", "release"}));
}

TEST(BufferAccess, RefusedAcquireLeavesAnEmptyAccessThatCallsNothingElse)
{
  RecordingBufferAdaptor adaptor("out", 4, 1, 100.0);
  adaptor.refuseAcquire(true);
  {
    BufferAdaptor::Access write(&adaptor);
    EXPECT_FALSE(write.acquired());
    EXPECT_FALSE(write.exists());
    EXPECT_EQ(write.numFrames(), 0);
    EXPECT_EQ(write.resize(8, 1, 100.0).message(), "Trying to resize null buffer");
  }
  // No release may follow a refused acquire, since it would end a hold that this access never got.
  EXPECT_EQ(adaptor.record()->events(), (Events{"acquire refused"}));
  EXPECT_EQ(adaptor.samples().rows(), 4);
}

TEST(BufferAccess, SecondAccessOnAHeldAdaptorIsEmptyUntilTheFirstEnds)
{
  RecordingBufferAdaptor adaptor("src", 3, 1, 10.0);
  {
    const BufferAdaptor::ReadAccess first(&adaptor);
    const BufferAdaptor::ReadAccess second(&adaptor);
    EXPECT_TRUE(first.exists());
    EXPECT_FALSE(second.exists());
    EXPECT_EQ(second.numFrames(), 0);
  }
  const BufferAdaptor::ReadAccess later(&adaptor);
  EXPECT_TRUE(later.exists());
  // Two accesses end at the inner brace but one release is logged, because the second never held
  // the adaptor. The last acquire has no release yet, as that access is still alive.
  EXPECT_EQ(adaptor.record()->events(),
            (Events{"acquire", "acquire refused", "release", "acquire"}));
}

TEST(BufferAccess, ReadViewsForwardToTheAdaptor)
{
  RecordingBufferAdaptor adaptor("src", 4, 2, 10.0);
  // Interleaved: frame f, channel c at f * 2 + c.
  for (index i = 0; i < 8; ++i) adaptor.samples().data()[i] = float(10 * (i / 2) + i % 2);

  const BufferAdaptor::ReadAccess read(&adaptor);
  // Start frame 1, two frames, channel 1: the values are 10 * 1 + 1 = 11 and 10 * 2 + 1 = 21.
  const auto                      view = read.samps(1, 2, 1);
  EXPECT_EQ(std::vector<float>(view.begin(), view.end()), (std::vector<float>{11.0f, 21.0f}));
}

TEST(BufferAccessDeathTest, ViewsOfAnEmptyAccessAreProgrammingErrors)
{
  // The block runs in a child process that has to die, and the pattern must match its error
  // output, so renaming the member breaks this test.
  EXPECT_DEATH(
      {
        const BufferAdaptor::ReadAccess read(nullptr);
        read.samps(0, 1, 0);
      },
      "mAdaptor");
  EXPECT_DEATH(
      {
        BufferAdaptor::Access write(nullptr);
        write.samps(0);
      },
      "mMutableAdaptor");
}

TEST(BufferAdaptorStream, WritesThePrintableNameIntoMessages)
{
  RecordingBufferAdaptor adaptor("src");
  const BufferAdaptor*   pointer = &adaptor;

  std::ostringstream os;
  os << pointer;
  EXPECT_EQ(os.str(), "src");

  // Parts are joined without a separator. The colon here comes from the literal, while in the next
  // message the name runs straight into the text.
  EXPECT_EQ(Result(Result::kError, "Input buffer ", pointer, ": not enough frames").message(),
            "Input buffer src: not enough frames");
  EXPECT_EQ(
      Result(Result::kError, "Input buffer ", pointer, "invalid start frame ", index(-1)).message(),
      "Input buffer srcinvalid start frame -1");
}

TEST(BufferAdaptorStreamDeathTest, NullAdaptorIsAProgrammingError)
{
  EXPECT_DEATH(
      {
        const BufferAdaptor* none = nullptr;
        std::ostringstream   os;
        os << none;
      },
      "adaptor != nullptr");
}

} // namespace
