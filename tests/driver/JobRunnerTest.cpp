#include "HostBuffers.hpp"
#include "ScriptedClient.hpp"

#include "clients/common/ZorvicNRTClientWrapper.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace zorvic::client;
using namespace zorvic::client::testing;

using Runner = NRTJobRunner<ScriptedClient>;

class JobRunnerTest : public ::testing::Test
{
protected:
  // A request on the fixture's buffers, held at the gate until it opens.
  ScriptedParams gated(const std::shared_ptr<Gate>& g, Outcome outcome = Outcome::kOk)
  {
    return host.request(Script(outcome, census, g));
  }

  // Queues a request and starts it on a worker.
  void startWorkerJob(const ScriptedParams& params, bool queueEnabled)
  {
    ASSERT_TRUE(runner->enqueue(params).ok());
    runner->setSynchronous(false);
    runner->setQueueEnabled(queueEnabled);
    ASSERT_TRUE(runner->process().ok());
  }

  HostBuffers             host;
  std::shared_ptr<Census> census = std::make_shared<Census>();
  std::shared_ptr<Gate>   gate = std::make_shared<Gate>();
  ScriptedParams          live = host.request(nullptr);
  std::unique_ptr<Runner> runner = std::make_unique<Runner>(live);
};

TEST_F(JobRunnerTest, QueuedRequestsStartOneAfterAnotherFromThePoll)
{
  const std::vector<std::shared_ptr<Gate>> gates{gate, std::make_shared<Gate>(),
                                                 std::make_shared<Gate>()};
  const Outcome outcomes[] = {Outcome::kOk, Outcome::kWarning, Outcome::kError};
  startWorkerJob(gated(gates[0], outcomes[0]), true);
  for (int i = 1; i < 3; ++i)
  {
    ASSERT_TRUE(runner->enqueue(gated(gates[i], outcomes[i])).ok());
    const Result r = runner->process();
    EXPECT_EQ(r.status(), Result::kOk);
    EXPECT_EQ(r.message(), "");
  }

  Result out;
  EXPECT_EQ(runner->poll(out), 1);
  gates[0]->open();
  EXPECT_EQ(pollUntilDone(*runner, out), 3);
  EXPECT_EQ(out.status(), Result::kOk);

  EXPECT_EQ(runner->poll(out), 1);
  EXPECT_EQ(runner->poll(out), 1);
  gates[1]->open();
  EXPECT_EQ(pollUntilDone(*runner, out), 3);
  EXPECT_EQ(out.status(), Result::kWarning);
  EXPECT_EQ(out.message(), "Scripted warning");

  EXPECT_EQ(runner->poll(out), 1);
  gates[2]->open();
  EXPECT_EQ(pollUntilDone(*runner, out), 2);
  EXPECT_EQ(out.status(), Result::kError);
  EXPECT_EQ(out.message(), "Scripted error");

  EXPECT_EQ(runner->poll(out), 0);
  EXPECT_EQ(census->counts().runs, 3);
  // The last job failed, so the buffers hold the second one's output.
  EXPECT_TRUE(host.holdsResults());
}

// The flags of the previous processing call decide; a worker job with the
// queue disabled, or any synchronous call, refuses further requests.
TEST_F(JobRunnerTest, RequestsWhileAWorkerJobRunsAreRefusedUnlessQueued)
{
  struct Flags
  {
    bool synchronous;
    bool queueEnabled;
  };
  for (const Flags flags : {Flags{false, false}, Flags{true, true}, Flags{true, false}})
  {
    SCOPED_TRACE(::testing::Message()
                 << "synchronous " << flags.synchronous << ", queue " << flags.queueEnabled);
    auto jobGate = std::make_shared<Gate>();
    startWorkerJob(gated(jobGate), flags.queueEnabled && !flags.synchronous);
    runner->setSynchronous(flags.synchronous);
    runner->setQueueEnabled(flags.queueEnabled);

    const Result queued = runner->enqueue(gated(jobGate));
    EXPECT_EQ(queued.status(), Result::kError);
    EXPECT_EQ(queued.message(), "already processing");
    const Result started = runner->process();
    EXPECT_EQ(started.status(), Result::kError);
    EXPECT_EQ(started.message(), "already processing");

    // The running job is untouched and nothing was queued behind it.
    jobGate->open();
    Result out;
    EXPECT_EQ(pollUntilDone(*runner, out), 2);
    EXPECT_EQ(out.status(), Result::kOk);
    EXPECT_TRUE(host.holdsResults());
  }
  EXPECT_EQ(census->counts().runs, 3);
}

TEST_F(JobRunnerTest, SynchronousRequestReturnsTheJobsOwnResultAndLeavesNoJob)
{
  gate->open();
  ASSERT_TRUE(runner->enqueue(gated(gate, Outcome::kWarning)).ok());
  runner->setSynchronous(true);
  const Result r = runner->process();
  EXPECT_EQ(r.status(), Result::kWarning);
  EXPECT_EQ(r.message(), "Scripted warning");
  EXPECT_EQ(census->lastRunThread(), std::this_thread::get_id());
  EXPECT_EQ(census->lastRunBases(), host.bases.get());
  EXPECT_TRUE(host.holdsResults());

  Result out;
  EXPECT_EQ(runner->poll(out), 0);
  EXPECT_EQ(runner->progress(), 0.0);
  // Nothing left running: the next request is accepted.
  EXPECT_TRUE(runner->enqueue(gated(gate)).ok());
}

TEST_F(JobRunnerTest, IdleRunnerWarnsOnAnEmptyQueueAndReportsNoJob)
{
  for (const bool synchronous : {false, true})
  {
    runner->setSynchronous(synchronous);
    const Result r = runner->process();
    EXPECT_EQ(r.status(), Result::kWarning);
    EXPECT_EQ(r.message(), "Process() called on empty queue");
  }
  Result out(Result::kWarning, "untouched");
  EXPECT_EQ(runner->poll(out), 0);
  EXPECT_EQ(out.message(), "untouched");
  EXPECT_EQ(runner->progress(), 0.0);
  EXPECT_EQ(runner->audioChannelsIn(), 0);
  EXPECT_EQ(runner->audioChannelsOut(), 0);
  EXPECT_EQ(runner->controlChannelsOut(), 0);
}

TEST_F(JobRunnerTest, CancelEmptiesTheQueueAndTheRunningJobEndsCancelled)
{
  startWorkerJob(gated(gate, Outcome::kWarning), true);
  ASSERT_TRUE(runner->enqueue(gated(gate)).ok());
  ASSERT_TRUE(runner->enqueue(gated(gate)).ok());
  ASSERT_TRUE(gate->waitForArrival());
  EXPECT_EQ(runner->progress(), 0.0);

  runner->cancel();
  Result out;
  EXPECT_EQ(runner->poll(out), 1); // the computation is not interrupted
  gate->open();
  EXPECT_EQ(pollUntilDone(*runner, out), 2);
  EXPECT_EQ(out.status(), Result::kCancelled);
  EXPECT_EQ(out.message(), "");
  EXPECT_EQ(runner->poll(out), 0);
  EXPECT_EQ(census->counts().runs, 1);
  EXPECT_TRUE(host.untouched());
}

// Destruction abandons a job: it never waits, the job is deleted exactly once
// (its copy of the script is the census's last), nothing is written back, and
// the host buffers die on the destroying thread even while the worker still
// computes on their copies.
class RunnerDestructionTest : public ::testing::Test
{
protected:
  using Records = std::vector<std::shared_ptr<RecordingBufferAdaptor::Record>>;

  // Starts a worker job on fresh host buffers held only by the runner and the
  // job, and hands back their records.
  Records startAbandonableJob(const std::shared_ptr<Gate>& g)
  {
    HostBuffers    host;
    ScriptedParams live = host.request(Script(Outcome::kOk, census, g));
    runner = std::make_unique<Runner>(live);
    EXPECT_TRUE(runner->enqueue(live).ok());
    EXPECT_TRUE(runner->process().ok());
    return host.records();
  }

  static void expectDestroyedHereUnwritten(const Records& records)
  {
    for (const auto& record : records)
    {
      EXPECT_TRUE(record->destroyed());
      EXPECT_EQ(record->destroyedOn(), std::this_thread::get_id());
      EXPECT_FALSE(writtenTo(*record));
    }
  }

  std::shared_ptr<Census> census = std::make_shared<Census>();
  std::unique_ptr<Runner> runner;
};

TEST_F(RunnerDestructionTest, WhileTheWorkerComputesTheWorkerDeletesTheJob)
{
  auto          g = std::make_shared<Gate>();
  const Records records = startAbandonableJob(g);
  ASSERT_TRUE(g->waitForArrival());
  ASSERT_EQ(census->counts().liveScripts, 2); // the runner's copy of the live set, the job's

  runner.reset();
  EXPECT_EQ(census->counts().liveScripts, 1); // the job lives on with its worker
  expectDestroyedHereUnwritten(records);

  g->open();
  ASSERT_TRUE(census->waitUntil([](const Census::Counts& c) { return c.liveScripts == 0; }));
  EXPECT_NE(census->lastScriptReleasedOn(), std::this_thread::get_id());
  EXPECT_EQ(census->counts().runs, 1);
  expectDestroyedHereUnwritten(records);
}

// Once the client has returned, whether the worker lets go before the runner
// is destroyed is up to the scheduler; when it has, the runner deletes the
// job itself. Repeated until that order is met.
TEST_F(RunnerDestructionTest, AfterTheWorkerFinishedTheRunnerDeletesTheJob)
{
  bool deletedByRunner = false;
  for (int attempt = 0; attempt < 1000 && !deletedByRunner; ++attempt)
  {
    census = std::make_shared<Census>();
    auto g = std::make_shared<Gate>();
    g->open();
    const Records records = startAbandonableJob(g);
    ASSERT_TRUE(census->waitUntil([](const Census::Counts& c) { return c.returns == 1; }));
    ASSERT_EQ(census->counts().liveScripts, 2);

    runner.reset();
    ASSERT_TRUE(census->waitUntil([](const Census::Counts& c) { return c.liveScripts == 0; }));
    deletedByRunner = census->lastScriptReleasedOn() == std::this_thread::get_id();
    expectDestroyedHereUnwritten(records);
  }
  EXPECT_TRUE(deletedByRunner);
}

TEST_F(RunnerDestructionTest, WithRequestsQueuedNoneOfThemRuns)
{
  auto          g = std::make_shared<Gate>();
  HostBuffers   host;
  const Records records = host.records();
  {
    ScriptedParams live = host.request(Script(Outcome::kOk, census, g));
    runner = std::make_unique<Runner>(live);
    runner->setQueueEnabled(true);
    ASSERT_TRUE(runner->enqueue(live).ok());
    ASSERT_TRUE(runner->process().ok());
    ASSERT_TRUE(runner->enqueue(live).ok());
    ASSERT_TRUE(runner->enqueue(live).ok());
  }
  host = HostBuffers(); // the test lets go of the buffers
  ASSERT_TRUE(g->waitForArrival());

  runner.reset();
  g->open();
  ASSERT_TRUE(census->waitUntil([](const Census::Counts& c) { return c.liveScripts == 0; }));
  EXPECT_EQ(census->counts().runs, 1);
  expectDestroyedHereUnwritten(records);
}

} // namespace
