#include "HostBuffers.hpp"
#include "ScriptedClient.hpp"

#include "tests/data/AssertionText.hpp"

#include "clients/common/ZorvicNRTClientWrapper.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zorvic::client;
using namespace zorvic::client::testing;

using Job = NRTJob<ScriptedClient>;
using Wrapper = ClientWrapper<ScriptedClient>;
using Events = std::vector<std::string>;

// What a single read leaves in a buffer's record. Comparing the whole list with it also rules out
// a resize or refresh, and so a write-back.
const Events kCopiedIn{"acquire", "release"};

// Each request made here shares one gate and one census. The client waits at the gate, so a test
// must open it before it can expect a finished job.
class JobTest : public ::testing::Test
{
protected:
  ScriptedParams request(Outcome outcome) { return host.request(Script(outcome, census, gate)); }

  HostBuffers              host;
  std::shared_ptr<Census>  census = std::make_shared<Census>();
  std::shared_ptr<Gate>    gate = std::make_shared<Gate>();
  // Built from host and then used to build wrapper, so these members must stay declared in this
  // order.
  ScriptedParams           hostParams = host.request(nullptr);
  std::shared_ptr<Wrapper> wrapper = std::make_shared<Wrapper>(hostParams);
};

TEST_F(JobTest, SynchronousJobRunsInsideItsConstructorOnTheHostBuffers)
{
  // The client runs on this thread inside the job's constructor, so nobody could open the gate
  // once construction has begun.
  gate->open();
  ScriptedParams params = request(Outcome::kWarning);
  Job            job(wrapper, params, true);

  EXPECT_EQ(census->counts().runs, 1);
  EXPECT_EQ(census->lastRunThread(), std::this_thread::get_id());
  // The client received the host's own adaptor; the asynchronous test below expects a different
  // address.
  EXPECT_EQ(census->lastRunBases(), host.bases.get());
  // The client's own access, and no copy made before it.
  EXPECT_EQ(host.bases->record()->events(),
            (Events{"acquire", "resize 8 1 100.000000", "refresh", "release"}));
  // The outputs started with 3 frames of -9 at rate 7, so this holds only after they took on the
  // source's 8 frames and its rate. For frame 0 the source is -1, giving -2 in bases and 0 in
  // activations.
  EXPECT_TRUE(host.holdsResults());

  const Result r = job.result();
  EXPECT_EQ(r.status(), Result::kWarning);
  EXPECT_EQ(r.message(), "Scripted warning");
}

TEST_F(JobTest, AsynchronousJobRunsOnCopiesAndWritesBackWhenCollected)
{
  ScriptedParams params = request(Outcome::kOk);
  Job            job(wrapper, params, false);
  // The checks below read what the run has recorded, so the worker must have reached the client
  // first.
  ASSERT_TRUE(gate->waitForArrival());
  EXPECT_NE(census->lastRunThread(), std::this_thread::get_id());
  EXPECT_NE(census->lastRunBases(), host.bases.get());
  // Every host buffer was read once, on this thread, before the worker started.
  for (const auto& record : host.records()) EXPECT_EQ(record->events(), kCopiedIn);

  // Filled in beforehand to show that a poll of a running job leaves the result argument alone.
  Result out(Result::kWarning, "untouched");
  EXPECT_EQ(job.poll(out), 1);
  EXPECT_EQ(out.message(), "untouched");
  EXPECT_TRUE(host.untouched());

  gate->open();
  EXPECT_EQ(pollUntilDone(job, out), 2);
  EXPECT_EQ(out.status(), Result::kOk);
  EXPECT_EQ(out.message(), "");
  EXPECT_TRUE(host.holdsResults());
  // The source is an input: it was copied in, and collection does not write it back.
  EXPECT_EQ(host.source->record()->events(), kCopiedIn);

  EXPECT_EQ(job.poll(out), 0);
  EXPECT_EQ(job.poll(out), 0);
}

struct OutcomeCase
{
  Outcome        outcome;
  Result::Status status;
  const char*    message;
  bool           writtenBack;
};

class JobOutcomeTest : public JobTest, public ::testing::WithParamInterface<OutcomeCase>
{};

// Exceptions are caught on the worker, and on the caller's thread for a
// synchronous job, and reported as errors.
const OutcomeCase kOutcomes[] = {
    {Outcome::kOk, Result::kOk, "", true},
    {Outcome::kWarning, Result::kWarning, "Scripted warning", true},
    {Outcome::kError, Result::kError, "Scripted error", false},
    {Outcome::kThrowRuntimeError, Result::kError, "Processing failed: scripted failure", false},
    {Outcome::kThrowBadAlloc, Result::kError, "Out of memory", false},
    {Outcome::kThrowInt, Result::kError, "Processing failed with an unknown exception", false},
};

TEST_P(JobOutcomeTest, AsynchronousJobHandsOnTheOutcomeAndWritesBackUnlessItFailed)
{
  const OutcomeCase c = GetParam();
  gate->open();
  ScriptedParams params = request(c.outcome);
  Job            job(wrapper, params, false);
  Result         out;
  ASSERT_EQ(pollUntilDone(job, out), 2);
  EXPECT_EQ(out.status(), c.status);
  EXPECT_EQ(out.message(), c.message);
  // A failed job must leave both outputs with their initial content, not merely report the error.
  EXPECT_TRUE(c.writtenBack ? host.holdsResults() : host.untouched());
}

// The writtenBack column is not used here, since a synchronous job works on the host buffers
// themselves and has no write-back to decide on.
TEST_P(JobOutcomeTest, SynchronousJobReturnsTheOutcome)
{
  const OutcomeCase c = GetParam();
  gate->open();
  ScriptedParams params = request(c.outcome);
  Job            job(wrapper, params, true);
  const Result   r = job.result();
  EXPECT_EQ(r.status(), c.status);
  EXPECT_EQ(r.message(), c.message);
}

// Runs both parameterized tests for each of the six rows, twelve tests in all.
INSTANTIATE_TEST_SUITE_P(Outcomes, JobOutcomeTest, ::testing::ValuesIn(kOutcomes));

TEST_F(JobTest, InvalidOrMissingSourceFailsAndWritesNothing)
{
  gate->open();
  for (const bool missing : {false, true})
  {
    SCOPED_TRACE(missing ? "missing" : "invalid");
    // Fresh buffers for each pass, so the invalid mark set on the first source does not reach the
    // second pass.
    HostBuffers    buffers;
    ScriptedParams params = buffers.request(Script(Outcome::kOk, census, gate));
    if (missing)
      params.get<ScriptedClient::kSource>() = nullptr;
    else
      buffers.source->setValid(false);

    Job    job(wrapper, params, false);
    Result out;
    ASSERT_EQ(pollUntilDone(job, out), 2);
    EXPECT_EQ(out.status(), Result::kError);
    EXPECT_EQ(out.message(), "Source Buffer Supplied But Invalid");
    EXPECT_TRUE(buffers.untouched());
  }
}

TEST_F(JobTest, OutputWithoutBufferStaysEmptyAndFails)
{
  gate->open();
  ScriptedParams params = request(Outcome::kOk);
  // Only the request loses its bases; the host's adaptor still exists. The other output,
  // activations, must stay unwritten too.
  params.get<ScriptedClient::kBases>() = nullptr;
  Job    job(wrapper, params, false);
  Result out;
  ASSERT_EQ(pollUntilDone(job, out), 2);
  EXPECT_EQ(out.status(), Result::kError);
  EXPECT_EQ(out.message(), "Trying to resize null buffer");
  EXPECT_TRUE(host.untouched());
}

// A host buffer that turns unusable while the worker computes: its write-back
// failure becomes the job's error, so no completion is reported for it, and
// no output is written. A buffer found gone or held elsewhere stops the
// write-back before any buffer changes; every resize comes before any
// writing, so a refused one writes no samples either (bases, resized first,
// keeps its new size when activations refuses theirs).
struct WriteBackFault
{
  const char* name;
  void (*apply)(RecordingBufferAdaptor&);
  const char* message; // %s: the faulty buffer's name
};

const WriteBackFault kWriteBackFaults[] = {
    {"resize fails", [](RecordingBufferAdaptor& b) { b.failResize("Resize refused by host"); },
     "Resize refused by host"},
    {"held elsewhere", [](RecordingBufferAdaptor& b) { b.refuseAcquire(true); },
     "Output buffer %s in use, result not written"},
    {"gone", [](RecordingBufferAdaptor& b) { b.setExists(false); },
     "Output buffer %s not found, result not written"},
};

TEST_F(JobTest, WriteBackFailureBecomesTheJobsErrorAndWritesNoOutput)
{
  for (const auto& fault : kWriteBackFaults)
    for (const bool onBases : {true, false})
    {
      const std::string faulty = onBases ? "bases" : "activations";
      SCOPED_TRACE(std::string(fault.name) + " on " + faulty);
      HostBuffers    buffers;
      auto           faultGate = std::make_shared<Gate>();
      ScriptedParams params = buffers.request(Script(Outcome::kWarning, census, faultGate));
      Job            job(wrapper, params, false);
      ASSERT_TRUE(faultGate->waitForArrival());
      fault.apply(onBases ? *buffers.bases : *buffers.activations);
      faultGate->open();

      Result out;
      ASSERT_EQ(pollUntilDone(job, out), 2);
      EXPECT_EQ(out.status(), Result::kError);
      std::string message = fault.message;
      if (const auto at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, faulty);
      EXPECT_EQ(out.message(), message);
      const std::vector<float> before(3, -9.0f);
      EXPECT_EQ(channel0(*buffers.activations), before);
      const bool resizeRefused = std::string(fault.name) == "resize fails";
      if (resizeRefused && !onBases)
      {
        EXPECT_EQ(buffers.bases->numFrames(), kSourceFrames);
        EXPECT_NE(channel0(*buffers.bases), HostBuffers::expected(2.0f, 0.0f));
      }
      else
      {
        EXPECT_EQ(channel0(*buffers.bases), before);
      }
      if (!resizeRefused)
      {
        EXPECT_TRUE(buffers.untouched());
      }
    }
}

TEST_F(JobTest, CancelledJobYieldsCancelledStatusAndWritesNothing)
{
  for (const bool beforeFinish : {true, false})
  {
    SCOPED_TRACE(beforeFinish ? "cancelled while running" : "cancelled after finishing");
    HostBuffers    buffers;
    auto           jobGate = std::make_shared<Gate>();
    ScriptedParams params = buffers.request(Script(Outcome::kWarning, census, jobGate));
    Job            job(wrapper, params, false);
    ASSERT_TRUE(jobGate->waitForArrival());
    if (beforeFinish)
    {
      // The return value is false in both passes, whether the client is still held at the gate or
      // has already returned.
      EXPECT_FALSE(job.cancel(false));
    }
    jobGate->open();
    // Both passes share the census, so returns is compared with runs, which is 2 by now, and not
    // with 1.
    if (!beforeFinish)
    {
      // The client has returned; the cancel mark is read only by the
      // collection.
      ASSERT_TRUE(census->waitUntil([](const Census::Counts& c) { return c.returns == c.runs; }));
      EXPECT_FALSE(job.cancel(false));
    }

    Result out;
    ASSERT_EQ(pollUntilDone(job, out), 2);
    // The client's own warning and its message give way to the cancelled status and an empty
    // message.
    EXPECT_EQ(out.status(), Result::kCancelled);
    EXPECT_EQ(out.message(), "");
    EXPECT_TRUE(buffers.untouched());
  }
}

TEST_F(JobTest, ProgressStaysZero)
{
  ScriptedParams params = request(Outcome::kOk);
  Job            job(wrapper, params, false);
  // Without this wait the first reading could come before the client has started instead of during
  // its run.
  ASSERT_TRUE(gate->waitForArrival());
  EXPECT_EQ(job.progress(), 0.0);
  gate->open();
  Result out;
  ASSERT_EQ(pollUntilDone(job, out), 2);
  EXPECT_EQ(job.progress(), 0.0);
}

TEST_F(JobTest, JobWithoutClientWrapperIsAProgrammingError)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScriptedParams params = request(Outcome::kOk);
  EXPECT_DEATH(Job(nullptr, params, true),
               zorvic::testing::assertionText("mClient.get() != nullptr"));
}

} // namespace
