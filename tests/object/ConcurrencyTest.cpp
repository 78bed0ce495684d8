// A synchronous job on one of Max's threads holds up nothing on the other:
// bangs, settings, reads and cancels are taken in while it runs.

#include "RequestFixture.hpp"

#include <thread>

namespace zorvic::object::testing {
namespace {

class ConcurrencyTest : public RequestTest
{
protected:
  // Whether a job on the given thread holds the source locked: the job reads
  // it from start to end.
  bool sourceHeldOn(Thread thread)
  {
    int held = 0;
    for (const standin::BufferEvent& e : host.bufferEvents("src"))
    {
      if (e.thread != thread) continue;
      if (e.what == "lock") ++held;
      if (e.what == "unlock") --held;
    }
    return held > 0;
  }

  void awaitSourceHeldOn(Thread thread)
  {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sourceHeldOn(thread) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(sourceHeldOn(thread));
  }
};

TEST_F(ConcurrencyTest, TheSchedulerIsNotHeldUpByAJobOnTheMainThread)
{
  t_object* x = makeWithBuffers(kLongSource);
  host.sendAsync(x, "bang", Thread::Main);
  awaitSourceHeldOn(Thread::Main);

  host.run(Thread::Scheduler, [&] {
    const Thread here = Thread::Scheduler;
    host.send(x, "mincomponents 2", here);
    EXPECT_EQ(get(x, "mincomponents", here), Atoms{2});
    host.send(x, "bang", here);   // waits for the main thread
    host.send(x, "cancel", here); // nothing to cancel: a synchronous job runs to its end
  });
  // All of it was taken in while the job still ran.
  EXPECT_TRUE(sourceHeldOn(Thread::Main));
  EXPECT_EQ(bangs(x), 0u);

  waitIdle();
  EXPECT_TRUE(host.console().empty());
  const std::vector<OutletEvent> out = outputsAt(x, kBangOutlet);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].thread, Thread::Main);
  EXPECT_EQ(out[1].thread, Thread::Main);
}

TEST_F(ConcurrencyTest, TheMainThreadIsNotHeldUpByAHighPriorityJob)
{
  host.setBuffer("src", 1, noise(kLongSource), kRate);
  markedBuffer("bases", kBins, 8);
  markedBuffer("acts", analysisFrames(kLongSource), 8);
  t_object* x = make("@source src @bases bases @activations acts @blocking 2 @maxcomponents 8");
  host.sendAsync(x, "bang", Thread::Scheduler);
  awaitSourceHeldOn(Thread::Scheduler);

  host.run(Thread::Main, [&] {
    host.send(x, "coverage 0.25");
    EXPECT_EQ(get(x, "coverage"), Atoms{0.25});
    host.send(x, "bang"); // refused: a job is running
    host.send(x, "cancel");
    host.send(x, "blocking 0");
    host.send(x, "bang"); // waits for the poll
  });
  EXPECT_TRUE(sourceHeldOn(Thread::Scheduler));
  EXPECT_EQ(bangs(x), 0u);

  waitIdle();
  EXPECT_EQ(errors(x), std::vector<std::string>{"already processing"});
  // The cancel came before the worker request and leaves it alone.
  EXPECT_TRUE(posts(x).empty());
  const std::vector<OutletEvent> out = outputsAt(x, kBangOutlet);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].thread, Thread::Scheduler);
  EXPECT_EQ(out[1].thread, Thread::Main);
}

} // namespace
} // namespace zorvic::object::testing
