/*
 * Runs the NNDSVD client as a worker job on in-memory buffers and checks the collected result and
 * outputs. The fixture binds one filled source and two unsized outputs into a single parameter
 * set. Each test adjusts those buffers if needed, calls runOnWorker() once, and only then inspects
 * them.
 */
#include "HostBuffers.hpp"
#include "tests/common/RecordingBufferAdaptor.hpp"

#include "clients/NNDSVDClient.hpp"
#include "clients/common/ZorvicNRTClientWrapper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace zorvic::client;
using zorvic::index;
using zorvic::client::testing::channel0;
using zorvic::client::testing::pollUntilDone;
using zorvic::client::testing::RecordingBufferAdaptor;
using zorvic::client::testing::writtenTo;

using Runner = NRTJobRunner<NNDSVDClient>;
using Params = ParameterSetOf<NNDSVDClient>;

// Shorter than one 1024-sample window, yet still enough for two hops of 512.
constexpr index  kFrames = 1000;
constexpr double kRate = 44100.0;

// The real client through the driver: a worker job on copies of host
// buffers, written back when collected.
class NNDSVDDriverTest : public ::testing::Test
{
protected:
  NNDSVDDriverTest()
  {
    // At 44100 Hz the two sines lie near 351 Hz and 2176 Hz, the second at 0.3 of the first's
    // amplitude.
    for (index f = 0; f < kFrames; ++f)
      source->samples().data()[f] =
          float(std::sin(0.05 * double(f)) + 0.3 * std::sin(0.31 * double(f)));
    // The parameters share these adaptors with the fixture, so a later change to source reaches
    // the job.
    live.get<NNDSVDClient::kSource>() = source;
    live.get<NNDSVDClient::kBases>() = bases;
    live.get<NNDSVDClient::kActivations>() = activations;
  }

  Result runOnWorker()
  {
    Runner runner(live);
    EXPECT_TRUE(runner.enqueue(live).ok());
    // Reports only that the job started; the client's own outcome arrives in out, so this holds
    // for the invalid source too.
    EXPECT_TRUE(runner.process().ok());
    Result out;
    // A failed job also ends in state 2.
    EXPECT_EQ(pollUntilDone(runner, out), 2);
    return out;
  }

  std::shared_ptr<RecordingBufferAdaptor> source =
      std::make_shared<RecordingBufferAdaptor>("source", kFrames, 1, kRate);
  std::shared_ptr<RecordingBufferAdaptor> bases = std::make_shared<RecordingBufferAdaptor>("bases");
  std::shared_ptr<RecordingBufferAdaptor> activations =
      std::make_shared<RecordingBufferAdaptor>("activations");
  Params live{persistentParameterDescriptors<NNDSVDClient>()};
};

TEST_F(NNDSVDDriverTest, WorkerJobWritesBasesAndActivationsBack)
{
  const Result out = runOnWorker();
  EXPECT_EQ(out.status(), Result::kOk);
  EXPECT_EQ(out.message(), "");

  // Window 1024, hop 512, FFT size 1024: 513 bins, 1000 / 512 + 1 frames.
  EXPECT_EQ(bases->numFrames(), 513);
  // Dividing by a power of two is exact here (44100 / 1024 = 43.06640625), so plain equality
  // works.
  EXPECT_EQ(bases->sampleRate(), kRate / 1024);
  EXPECT_EQ(activations->numFrames(), 2);
  EXPECT_EQ(activations->sampleRate(), kRate / 512);
  EXPECT_GE(bases->numChans(), 1);
  EXPECT_EQ(activations->numChans(), bases->numChans());

  // Scaled so that the largest activation is 1.
  float largest = 0.0f;
  for (index c = 0; c < activations->numChans(); ++c)
    for (float a : activations->samples().col(c)) largest = std::max(largest, a);
  EXPECT_EQ(largest, 1.0f);
}

TEST_F(NNDSVDDriverTest, InvalidSourceFailsAndWritesNothingBack)
{
  // Must come before the run, which enqueues the job.
  source->setValid(false);
  const Result out = runOnWorker();
  EXPECT_EQ(out.status(), Result::kError);
  EXPECT_EQ(out.message(), "Source Buffer Supplied But Invalid");
  EXPECT_FALSE(writtenTo(*bases->record()));
  EXPECT_FALSE(writtenTo(*activations->record()));
  EXPECT_TRUE(channel0(*bases).empty());
}

} // namespace
