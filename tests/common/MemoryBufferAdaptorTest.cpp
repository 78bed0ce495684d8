/*
 * Exercises an in-memory buffer copy in both directions: filled from an adaptor when built or
 * assigned, and written back on request. Built from a shared pointer to a mutable adaptor, it
 * keeps that adaptor as its origin; built from a pointer to const, it has none and writing back
 * does nothing. The usual path is to build the copy, resize and fill it through a write access,
 * then call copyToOrigin. Tests often clear the origin's log just before that call, so that the
 * events compared belong to the write-back alone.
 */
#include "RecordingBufferAdaptor.hpp"

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/MemoryBufferAdaptor.hpp"
#include "clients/common/Result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zorvic::index;
using zorvic::SliceSpec;
using zorvic::client::BufferAdaptor;
using zorvic::client::MemoryBufferAdaptor;
using zorvic::client::Result;
using zorvic::client::testing::RecordingBufferAdaptor;
using Events = std::vector<std::string>;
using Samples = std::vector<float>;

// A distinct value per frame and channel.
float sampleValue(index frame, index channel) { return float(1000 * channel + frame); }

// Frame f, channel c goes to f * cols + c: with three channels, frame 1 of channel 2 lands at
// index 5 and holds 2001.
void fillInterleaved(zorvic::ZorvicTensor<float, 2>& samples)
{
  for (index f = 0; f < samples.rows(); ++f)
    for (index c = 0; c < samples.cols(); ++c)
      samples.data()[f * samples.cols() + c] = sampleValue(f, c);
}

// Gathers a strided view into a plain vector, which can be compared and printed whole.
template <typename View>
Samples valuesOf(const View& view)
{
  return Samples(view.begin(), view.end());
}

// Reads the adaptor's storage directly, so that checking it adds no acquire or release to the log.
Samples channelOf(const zorvic::ZorvicTensor<float, 2>& samples, index channel)
{
  return valuesOf(samples.col(channel));
}

// An output copy of an untouched origin, resized and filled as a job would.
std::unique_ptr<MemoryBufferAdaptor> filledCopyOf(const std::shared_ptr<BufferAdaptor>& origin,
                                                  index frames, index channels, double rate)
{
  auto                  copy = std::make_unique<MemoryBufferAdaptor>(origin);
  // Declared after the copy and so destroyed before it: the access ends with its refresh and
  // release while the buffer is still alive, owned by the returned pointer.
  BufferAdaptor::Access write(copy.get());
  EXPECT_TRUE(write.resize(frames, channels, rate).ok());
  for (index c = 0; c < channels; ++c)
  {
    index f = 0;
    // The added 0.5 tells these samples from those of fillInterleaved: frame 3 of channel 0 is 3.5
    // here and 3 there.
    write.samps(c).apply([&](float& x) { x = sampleValue(f++, c) + 0.5f; });
  }
  return copy;
}

TEST(MemoryBufferAdaptor, CopiesSamplesSizesAndRateFromItsSource)
{
  auto source = std::make_shared<RecordingBufferAdaptor>("src", 100, 3, 480.0);
  fillInterleaved(source->samples());

  // The braces matter. With parentheses this would declare a function with a parameter named
  // source.
  const MemoryBufferAdaptor copy{std::shared_ptr<const BufferAdaptor>(source)};
  EXPECT_EQ(copy.numFrames(), 100);
  EXPECT_EQ(copy.numChans(), 3);
  EXPECT_EQ(copy.sampleRate(), 480.0);
  EXPECT_TRUE(copy.exists());
  EXPECT_TRUE(copy.valid());
  for (index c = 0; c < 3; ++c)
    EXPECT_EQ(valuesOf(copy.samps(c)), channelOf(source->samples(), c)) << "channel " << c;
  // The source is held only while the copy is built; the reads above were served from the copy's
  // own memory.
  EXPECT_EQ(source->record()->events(), (Events{"acquire", "release"}));
  EXPECT_EQ(copy.asString(), "");
}

TEST(MemoryBufferAdaptor, UnreachableSourcesGiveAnEmptyCopy)
{
  struct Case
  {
    const char* what;
    bool        refuse, exists, valid;
  };
  for (const Case& c : {Case{"held elsewhere", true, true, true},
                        Case{"missing", false, false, false}, Case{"invalid", false, true, false}})
  {
    auto source = std::make_shared<RecordingBufferAdaptor>("src", 10, 2, 100.0);
    source->refuseAcquire(c.refuse);
    source->setExists(c.exists);
    source->setValid(c.valid);
    const MemoryBufferAdaptor copy{std::shared_ptr<const BufferAdaptor>(source)};
    EXPECT_EQ(copy.numFrames(), 0) << c.what;
    EXPECT_EQ(copy.numChans(), 0) << c.what;
    EXPECT_EQ(copy.sampleRate(), 0.0) << c.what;
    // A source held elsewhere looks missing to the copy, whereas an invalid one still exists but
    // gives no samples.
    EXPECT_EQ(copy.exists(), c.exists && !c.refuse) << c.what;
    EXPECT_FALSE(copy.valid()) << c.what;
  }

  const MemoryBufferAdaptor none{std::shared_ptr<const BufferAdaptor>()};
  EXPECT_FALSE(none.exists());
  EXPECT_EQ(none.numChans(), 0);
}

TEST(MemoryBufferAdaptor, ViewsCutTheInterleavedSamples)
{
  MemoryBufferAdaptor copy{std::shared_ptr<const BufferAdaptor>()};
  ASSERT_TRUE(copy.resize(5, 3, 10.0).ok());
  for (index c = 0; c < 3; ++c)
  {
    index f = 0;
    copy.samps(c).apply([&](float& x) { x = sampleValue(f++, c); });
  }
  const MemoryBufferAdaptor& reader = copy;
  // Samples are interleaved, so neighbouring frames of one channel lie three apart, the number of
  // channels.
  EXPECT_EQ(reader.samps(2).descriptor().strides[0], 3);
  EXPECT_EQ(valuesOf(reader.samps(1, 2, 2)), (Samples{2001, 2002}));
  // A count of -1 runs to the end: frames 3 and 4 of the 5.
  EXPECT_EQ(valuesOf(reader.samps(3, -1, 1)), (Samples{1003, 1004}));
  // A start past the end restarts at frame 0; a too long count runs to the end.
  EXPECT_EQ(valuesOf(reader.samps(9, 2, 0)), (Samples{0, 1}));
  // Ten frames from frame 4 would pass the end, so just the last one is left.
  EXPECT_EQ(valuesOf(copy.samps(4, 10, 2)), (Samples{2004}));
}

TEST(MemoryBufferAdaptor, ResizeKeepsRowMajorOrderAndZeroFills)
{
  MemoryBufferAdaptor copy{std::shared_ptr<const BufferAdaptor>()};
  copy.resize(2, 2, 10.0);
  index n = 1;
  // Frames in the outer loop and channels in the inner one make n follow storage order: frame 0
  // holds 1 2 and frame 1 holds 3 4.
  for (index f = 0; f < 2; ++f)
    for (index c = 0; c < 2; ++c) copy.samps(f, 1, c).apply([&](float& x) { x = float(n++); });

  // Adding a channel keeps the flat storage and does not move samples with their frame. The 3 was
  // frame 1, channel 0 and becomes frame 0, channel 2, so old content keeps its place only while
  // the channel count stays the same.
  copy.resize(2, 3, 20.0);
  EXPECT_EQ(copy.sampleRate(), 20.0);
  EXPECT_EQ(valuesOf(copy.samps(0, 1, 0)), (Samples{1}));
  // Storage 1 2 3 4 0 0 read as two frames of three channels.
  EXPECT_EQ(valuesOf(copy.samps(0)), (Samples{1, 4}));
  EXPECT_EQ(valuesOf(copy.samps(1)), (Samples{2, 0}));
  EXPECT_EQ(valuesOf(copy.samps(2)), (Samples{3, 0}));
}

TEST(MemoryBufferAdaptor, WritesBackResizedContentWithItsSampleRate)
{
  auto origin = std::make_shared<RecordingBufferAdaptor>("out", 3, 1, 44100.0);
  auto copy = filledCopyOf(origin, 8, 2, 100.0);
  origin->record()->clear();

  const Result r = copy->copyToOrigin();
  EXPECT_TRUE(r.ok()) << r.message();
  // The sizes differ, 3 x 1 against 8 x 2, so the origin is resized first. Resizing and copying
  // share one access, which leaves no gap in which another user could take the buffer.
  EXPECT_EQ(origin->record()->events(),
            (Events{"acquire", "resize 8 2 100.000000", "refresh", "release"}));
  ASSERT_EQ(origin->samples().rows(), 8);
  ASSERT_EQ(origin->samples().cols(), 2);
  EXPECT_EQ(origin->sampleRate(), 100.0);
  for (index c = 0; c < 2; ++c)
    EXPECT_EQ(channelOf(origin->samples(), c), valuesOf(copy->samps(c))) << "channel " << c;
}

TEST(MemoryBufferAdaptor, WritesBackIntoAnOriginOfTheSameSizeWithoutResizing)
{
  auto origin = std::make_shared<RecordingBufferAdaptor>("out", 8, 2, 44100.0);
  auto copy = filledCopyOf(origin, 8, 2, 100.0);
  origin->record()->clear();

  EXPECT_TRUE(copy->copyToOrigin().ok());
  EXPECT_EQ(origin->record()->events(), (Events{"acquire", "refresh", "release"}));
  // The rate travels with a resize alone. As the sizes match, the copy's 100 is not passed on and
  // the origin keeps its own.
  EXPECT_EQ(origin->sampleRate(), 44100.0);
  EXPECT_EQ(channelOf(origin->samples(), 1), valuesOf(copy->samps(1)));
}

TEST(MemoryBufferAdaptor, NothingToWriteBackIsASuccessThatTouchesNothing)
{
  auto origin = std::make_shared<RecordingBufferAdaptor>("out", 4, 1, 44100.0);
  fillInterleaved(origin->samples());

  MemoryBufferAdaptor untouched{std::shared_ptr<BufferAdaptor>(origin)};
  origin->record()->clear();
  EXPECT_TRUE(untouched.copyToOrigin().ok());
  // Without a change since construction the origin is not even acquired.
  EXPECT_TRUE(origin->record()->events().empty());

  // An input copy has no origin, however it was used.
  MemoryBufferAdaptor input{std::shared_ptr<const BufferAdaptor>(origin)};
  input.resize(2, 2, 10.0);
  origin->record()->clear();
  EXPECT_TRUE(input.copyToOrigin().ok());
  EXPECT_TRUE(origin->record()->events().empty());
  EXPECT_EQ(origin->samples().rows(), 4);
}

TEST(MemoryBufferAdaptor, AFailedOriginResizeCopiesWhatFitsAndIsReported)
{
  auto origin = std::make_shared<RecordingBufferAdaptor>("out", 4, 1, 44100.0);
  fillInterleaved(origin->samples());
  auto copy = filledCopyOf(origin, 8, 2, 100.0);
  // Set after the copy is filled, so that it is the write-back that meets the failure.
  origin->failResize("Could not resize");

  const Result r = copy->copyToOrigin();
  // An error here does not mean that the origin is unchanged: the part that fits has been written
  // all the same.
  EXPECT_EQ(r.status(), Result::kError);
  EXPECT_EQ(r.message(), "Could not resize");
  ASSERT_EQ(origin->samples().rows(), 4);
  ASSERT_EQ(origin->samples().cols(), 1);
  // The overlap of 8 x 2 and 4 x 1 is frames 0 to 3 of channel 0. The halves prove that these came
  // from the copy, as the origin held 0 to 3 before.
  EXPECT_EQ(channelOf(origin->samples(), 0), (Samples{0.5f, 1.5f, 2.5f, 3.5f}));
  EXPECT_EQ(origin->sampleRate(), 44100.0);
}

TEST(MemoryBufferAdaptor, AnOriginThatCannotBeWrittenIsReportedAndLeftAlone)
{
  struct Case
  {
    const char* what;
    bool        refuse, exists, valid;
    const char* expected;
  };
  for (const Case& c :
       {Case{"held elsewhere", true, true, true, "Output buffer out in use, result not written"},
        Case{"missing", false, false, false, "Output buffer out not found, result not written"},
        Case{"invalid", false, true, false, "Output buffer out invalid, result not written"}})
  {
    auto origin = std::make_shared<RecordingBufferAdaptor>("out", 8, 2, 100.0);
    fillInterleaved(origin->samples());
    // The copy is made while the origin can still be reached, and the obstacle is set up
    // afterwards. Equal sizes keep a resize out of the picture.
    auto copy = filledCopyOf(origin, 8, 2, 100.0);
    origin->refuseAcquire(c.refuse);
    origin->setExists(c.exists);
    origin->setValid(c.valid);

    const Result r = copy->copyToOrigin();
    EXPECT_EQ(r.status(), Result::kError) << c.what;
    EXPECT_EQ(r.message(), c.expected) << c.what;
    // Whole numbers are the origin's old samples; a write would have left 1000.5 and so on.
    EXPECT_EQ(channelOf(origin->samples(), 1),
              (Samples{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007}))
        << c.what;
  }
}

TEST(MemoryBufferAdaptor, SelfAssignmentChangesNothing)
{
  auto origin = std::make_shared<RecordingBufferAdaptor>("out", 2, 1, 10.0);
  auto copy = std::make_shared<MemoryBufferAdaptor>(std::shared_ptr<BufferAdaptor>(origin));
  copy->resize(3, 1, 30.0);

  *copy = std::shared_ptr<BufferAdaptor>(copy);
  *copy = std::shared_ptr<const BufferAdaptor>(copy);
  // An assignment that emptied the copy before reading from its source would leave 0 frames here.
  EXPECT_EQ(copy->numFrames(), 3);
  EXPECT_EQ(copy->sampleRate(), 30.0);

  // Still dirty and still bound to its origin.
  EXPECT_TRUE(copy->copyToOrigin().ok());
  // Growing from 2 to 3 frames shows that the write-back really took place, even after the
  // assignment from a pointer to const.
  EXPECT_EQ(origin->samples().rows(), 3);
}

TEST(MemoryBufferAdaptor, ReassignmentCopiesAnewAndDropsTheOrigin)
{
  auto                origin = std::make_shared<RecordingBufferAdaptor>("out", 2, 1, 10.0);
  auto                other = std::make_shared<RecordingBufferAdaptor>("other", 5, 2, 20.0);
  MemoryBufferAdaptor copy{std::shared_ptr<BufferAdaptor>(origin)};
  copy.resize(3, 1, 30.0);

  copy = static_cast<const BufferAdaptor*>(other.get());
  EXPECT_EQ(copy.numFrames(), 5);
  EXPECT_EQ(copy.sampleRate(), 20.0);
  // A write access would send this refresh on ending. It keeps the empty logs below from being
  // explained merely by a copy without changes.
  copy.refresh();
  origin->record()->clear();
  other->record()->clear();
  EXPECT_TRUE(copy.copyToOrigin().ok());
  EXPECT_TRUE(origin->record()->events().empty());
  EXPECT_TRUE(other->record()->events().empty());
}

TEST(MemoryBufferAdaptor, PrintsNoName)
{
  const MemoryBufferAdaptor copy{std::shared_ptr<const BufferAdaptor>()};
  std::ostringstream        os;
  os << "[" << static_cast<const BufferAdaptor*>(&copy) << "]";
  // An empty name is valid output, unlike a null adaptor pointer, which stops the process when
  // streamed.
  EXPECT_EQ(os.str(), "[]");
}

} // namespace
