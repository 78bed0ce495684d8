// Requests while a worker job runs: queueing, refusal, cancellation, and the
// settings each request is judged by. Requests sent inside one task on the
// main thread all arrive before any poll can collect the first job.

#include "RequestFixture.hpp"

#include <functional>

namespace zorvic::object::testing {
namespace {

class QueueTest : public RequestTest
{
protected:
  // Delivers the messages one after another in one main-thread task.
  void sendAll(t_object* x, const std::vector<std::string>& messages)
  {
    host.run(Thread::Main, [&] {
      for (const std::string& m : messages) EXPECT_TRUE(host.send(x, m)) << m;
    });
  }
};

TEST_F(QueueTest, QueuedRequestsRunOneAfterAnotherEachWithItsBang)
{
  t_object* x = makeWithBuffers(kShortSource, "@blocking 0 @queue 1");
  sendAll(x, {"bang", "bang", "bang"});
  waitIdle();
  // The poll that collects a job and starts the next one reports the first
  // and goes on polling: a float follows each bang but the last.
  const std::string pattern = outletPattern(x);
  EXPECT_EQ(std::count(pattern.begin(), pattern.end(), 'B'), 3) << pattern;
  EXPECT_EQ(pattern.back(), 'B') << pattern;
  EXPECT_EQ(pattern.find("BB"), std::string::npos) << pattern;
  EXPECT_TRUE(allFloatsZeroOnMain(x));
  EXPECT_TRUE(host.console().empty());
  expectDecomposition("bases", "acts", kShortSource);
}

TEST_F(QueueTest, WithoutTheQueueASecondRequestIsRefusedAndDropped)
{
  t_object* x = makeWithBuffers(kShortSource, "@blocking 0");
  sendAll(x, {"bang", "bang"});
  EXPECT_EQ(errors(x), std::vector<std::string>{"already processing"});
  waitIdle();
  EXPECT_EQ(bangs(x), 1u);
  EXPECT_EQ(errors(x).size(), 1u);
}

// Each request is judged by the settings of its own processing, and what is
// printed is what happens to it.
TEST_F(QueueTest, WhatIsPrintedIsWhatHappens)
{
  struct Case
  {
    std::vector<std::string> messages;
    std::size_t              bangs;
    std::vector<std::string> errors;
  };
  for (const Case& k : {
           // The queue switched on during a job: the next request waits and runs.
           Case{{"bang", "queue 1", "bang"}, 2, {}},
           // Switched off: the refused request never runs.
           Case{{"queue 1", "bang", "bang", "queue 0", "bang"}, 2, {"already processing"}},
           // A synchronous request while a worker job runs is refused, queue or not.
           Case{{"queue 1", "bang", "blocking 1", "bang"}, 1, {"already processing"}},
           // Back to the worker thread with the queue on: it waits and runs.
           Case{{"bang", "blocking 1", "queue 1", "bang", "blocking 0", "bang"},
                2,
                {"already processing"}},
       })
  {
    host.clearRecords();
    t_object* x = makeWithBuffers(kShortSource, "@blocking 0");
    sendAll(x, k.messages);
    waitIdle();
    EXPECT_EQ(bangs(x), k.bangs) << ::testing::PrintToString(k.messages);
    EXPECT_EQ(errors(x), k.errors) << ::testing::PrintToString(k.messages);
    host.freeObject(x);
  }
}

// A refused high-priority request leaves the running job's buffers
// resizable: its write-back still resizes them.
TEST_F(QueueTest, ARefusedHighPriorityRequestDoesNotChangeTheRunningJob)
{
  t_object* x = makeWithBuffers(kShortSource, "@blocking 0");
  sendAll(x, {"bang", "blocking 2", "bang"});
  EXPECT_EQ(errors(x), std::vector<std::string>{"already processing"});
  waitIdle();
  EXPECT_EQ(bangs(x), 1u);
  EXPECT_EQ(errors(x).size(), 1u);
  expectDecomposition("bases", "acts", kShortSource);
}

TEST_F(QueueTest, CancelMidJobPostsJobCancelledAndWritesNothing)
{
  for (const char* queue : {"0", "1"})
  {
    host.clearRecords();
    t_object* x = makeWithBuffers(kShortSource, std::string("@blocking 0 @queue ") + queue);
    const standin::BufferContents bases = buffer("bases");
    const standin::BufferContents acts = buffer("acts");
    // With the queue on, the waiting requests are dropped with the cancel.
    if (std::string(queue) == "1")
      sendAll(x, {"bang", "bang", "bang", "cancel"});
    else
      sendAll(x, {"bang", "cancel"});
    waitIdle();
    EXPECT_EQ(posts(x), std::vector<std::string>{"Job cancelled"}) << queue;
    EXPECT_TRUE(errors(x).empty()) << queue;
    EXPECT_EQ(bangs(x), 0u) << queue;
    EXPECT_EQ(buffer("bases").samples, bases.samples);
    EXPECT_EQ(buffer("bases").frames, bases.frames);
    EXPECT_EQ(buffer("acts").samples, acts.samples);
    EXPECT_EQ(buffer("acts").frames, acts.frames);
    host.freeObject(x);
  }
}

TEST_F(QueueTest, CancelWhileIdleDoesNothing)
{
  t_object* x = makeWithBuffers(kShortSource, "@blocking 0");
  EXPECT_TRUE(host.send(x, "cancel"));
  host.send(x, "cancel", Thread::Scheduler);
  waitIdle();
  EXPECT_TRUE(host.outputs(x).empty());
  EXPECT_TRUE(host.console().empty());

  // and leaves the object working.
  host.send(x, "bang");
  waitIdle();
  EXPECT_EQ(outletPattern(x).back(), 'B');
}

TEST_F(QueueTest, AFailedWriteBackIsAnErrorWithoutBang)
{
  for (const char* mode : {"0", "1"})
  {
    host.clearRecords();
    t_object* x = makeWithBuffers(kShortSource, std::string("@blocking ") + mode);
    host.setBufferFaults("bases", {true, false});
    host.send(x, "bang");
    waitIdle();
    EXPECT_EQ(errors(x), std::vector<std::string>{"Could not resize"}) << mode;
    EXPECT_EQ(bangs(x), 0u) << mode;
    host.setBufferFaults("bases", {});
    host.freeObject(x);
  }
}

} // namespace
} // namespace zorvic::object::testing
