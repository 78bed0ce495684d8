// Freeing an object while it has work in hand: a running worker job, queued
// requests, a bang still on its way to the main thread.

#include "RequestFixture.hpp"

namespace zorvic::object::testing {
namespace {

class FreeTest : public RequestTest
{
protected:
  void SetUp() override
  {
    RequestTest::SetUp();
    host.setBuffer("src", 1, noise(kLongSource), kRate);
    for (const char* name : {"b0", "a0", "b1", "a1"}) host.createBuffer(name, 1, 1, kRate);
  }

  void expectUntouched(t_object* freed)
  {
    EXPECT_TRUE(host.outputs(freed).empty());
    EXPECT_TRUE(consoleOf(freed).empty());
    for (const char* name : {"b0", "a0"})
    {
      const standin::BufferContents b = buffer(name);
      EXPECT_EQ(b.frames, 1) << name;
      EXPECT_EQ(b.samples, std::vector<float>{0.0f}) << name;
    }
  }
};

TEST_F(FreeTest, DuringAWorkerJobNothingIsOutputOrWrittenAfterwards)
{
  for (const char* queue : {"0", "1"})
  {
    host.clearRecords();
    const std::string settings = std::string(" @blocking 0 @queue ") + queue;
    t_object*         freed = make("@source src @bases b0 @activations a0" + settings);
    // Its twin runs the same job from the same moment and ends as usual.
    t_object*         twin = make("@source src @bases b1 @activations a1 @blocking 0");
    const std::size_t idleThreads = processThreads();
    host.run(Thread::Main, [&] {
      host.send(freed, "bang");
      host.send(freed, "bang"); // queued or refused
      host.send(twin, "bang");
      object_free(freed);
    });
    waitIdle();
    // The abandoned job has ended: nothing it does is left unchecked.
    EXPECT_TRUE(waitUntilThreadsAtMost(idleThreads));
    EXPECT_EQ(bangs(twin), 1u) << queue;
    expectDecomposition("b1", "a1", kLongSource);
    if (std::string(queue) == "1")
    {
      expectUntouched(freed);
    }
    else
    {
      // Only the refusal of the second bang, printed before the free.
      EXPECT_EQ(errors(freed), std::vector<std::string>{"already processing"});
      EXPECT_TRUE(host.outputs(freed).empty());
    }
    host.freeObject(twin);
  }
}

TEST_F(FreeTest, ABangOnItsWayToTheMainThreadFindsTheObjectGone)
{
  for (const char* mode : {"0", "1"})
  {
    host.clearRecords();
    t_object* freed = make(std::string("@source src @bases b0 @activations a0 @blocking ") + mode);
    host.run(Thread::Main, [&] {
      // The scheduler's bang leaves its processing to the main thread, which
      // frees the object first.
      host.send(freed, "bang", Thread::Scheduler);
      object_free(freed);
    });
    waitIdle();
    expectUntouched(freed);
  }
}

TEST_F(FreeTest, OnTheSchedulerThreadDuringAWorkerJob)
{
  t_object*         freed = make("@source src @bases b0 @activations a0 @blocking 0");
  t_object*         twin = make("@source src @bases b1 @activations a1 @blocking 0");
  const std::size_t idleThreads = processThreads();
  host.run(Thread::Main, [&] {
    host.send(freed, "bang");
    host.send(twin, "bang");
  });
  host.run(Thread::Scheduler, [&] { object_free(freed); });
  // Polls before the free may have sent their floats; nothing comes after.
  const std::size_t sent = host.outputs(freed).size();
  EXPECT_EQ(floats(freed), sent);
  waitIdle();
  EXPECT_TRUE(waitUntilThreadsAtMost(idleThreads));
  EXPECT_EQ(bangs(twin), 1u);
  EXPECT_EQ(host.outputs(freed).size(), sent);
  EXPECT_TRUE(consoleOf(freed).empty());
  for (const char* name : {"b0", "a0"}) EXPECT_EQ(buffer(name).frames, 1) << name;
}

} // namespace
} // namespace zorvic::object::testing
