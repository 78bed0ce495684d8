// The host's threads: deferral, queue elements, clocks and idleness.

#include "HostFixture.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace standin::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// What a routine saw: how often it ran, on which threads, when, and the arguments it was given.
struct Recorder
{
  // Guards threads and times, which a routine may extend on one thread while a test counts on
  // another. Tests read the vectors directly only once the routine can no longer be running.
  std::mutex                           mutex;
  std::vector<std::thread::id>         threads;
  std::vector<SteadyClock::time_point> times;
  // Written outside the lock, so a test may read it only after run, waitIdle or join has shown
  // that the routine is finished.
  Atoms                                arguments;

  // Adds one entry to both vectors under one lock, so the same index in each describes the same
  // call.
  void hit()
  {
    std::lock_guard<std::mutex> lock(mutex);
    threads.push_back(std::this_thread::get_id());
    times.push_back(SteadyClock::now());
  }
  std::size_t count()
  {
    std::lock_guard<std::mutex> lock(mutex);
    return threads.size();
  }
};

void recordRoutine(Recorder* r) { r->hit(); }

// Has the parameters that defer passes on. The atoms are copied, since argv need not outlive the
// call, and they are stored before hit, so a count of 1 means that the arguments are there too.
void recordDeferred(Recorder* r, t_symbol*, short argc, t_atom* argv)
{
  r->arguments = fromMax(argc, argv);
  r->hit();
}

TEST(HostSymbols, InterningFromManyThreadsGivesOneSymbolPerText)
{
  constexpr int                       threads = 8;
  constexpr int                       names = 200;
  // Sized before the threads start, and each thread appends only to its own inner vector, so no
  // lock is needed.
  std::vector<std::vector<t_symbol*>> seen(threads);
  std::vector<std::thread>            workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < names; ++i)
        seen[t].push_back(gensym(("concurrent" + std::to_string(i)).c_str()));
    });
  for (std::thread& w : workers) w.join();
  // Compares pointers, not texts: the same name must give the same symbol on every thread.
  for (int t = 1; t < threads; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_STREQ(seen[0][17]->s_name, "concurrent17");
}

TEST_F(HostTest, DeferRunsAtOnceOnTheMainThread)
{
  Recorder r;
  host.run(Thread::Main, [&] {
    t_atom arg = Atom(5).toMax();
    defer(&r, asMethod(recordDeferred), gensym("x"), 1, &arg);
    // Checked inside the task, because after run returns a deferred call could have happened in
    // the meantime.
    EXPECT_EQ(r.count(), 1u) << "ran before defer returned";
  });
  EXPECT_EQ(r.threads, std::vector<std::thread::id>{threadId(Thread::Main)});
  EXPECT_EQ(r.arguments, Atoms{5});
}

TEST_F(HostTest, DeferFromTheSchedulerQueuesACopyAtTheFrontOfTheMainQueue)
{
  Recorder    r;
  std::size_t ranBeforeTheTaskQueuedEarlier = 0; // main thread only
  Gate        gate;
  gate.hold(host, Thread::Main);
  // Queued before the defer and reading the count when its turn comes: 1 means that the deferred
  // call overtook it, 0 that it was put at the back.
  host.post(Thread::Main, [&] { ranBeforeTheTaskQueuedEarlier = r.count(); });
  host.run(Thread::Scheduler, [&] {
    std::vector<t_atom> args = toMax({7, "word"}); // gone before the routine runs
    defer(&r, asMethod(recordDeferred), nullptr, static_cast<short>(args.size()), args.data());
  });
  // Still 0, because the main thread is held and the scheduler must not run the routine itself.
  EXPECT_EQ(r.count(), 0u);
  gate.open();
  ASSERT_TRUE(host.waitIdle());
  EXPECT_EQ(r.threads, std::vector<std::thread::id>{threadId(Thread::Main)});
  EXPECT_EQ(r.arguments, (Atoms{7, "word"}));
  EXPECT_EQ(ranBeforeTheTaskQueuedEarlier, 1u);
}

TEST_F(HostTest, DeferOnAThreadTheHostDoesNotOwnRunsAtOnceThere)
{
  Recorder        r;
  std::thread::id worker;
  // A bare std::thread, unknown to the host. The join makes it fine to read the recorder
  // afterwards without the lock.
  std::thread([&] {
    worker = std::this_thread::get_id();
    t_atom arg = Atom(3).toMax();
    defer(&r, asMethod(recordDeferred), nullptr, 1, &arg);
    EXPECT_EQ(r.count(), 1u) << "ran before defer returned";
  }).join();
  EXPECT_EQ(r.threads, std::vector<std::thread::id>{worker});
  EXPECT_EQ(r.arguments, Atoms{3});
}

TEST_F(HostTest, AQueueElementRunsOnceOnTheMainThreadHoweverOftenSet)
{
  Recorder r;
  t_qelem* q = nullptr;
  host.run(Thread::Main, [&] { q = qelem_new(&r, asMethod(recordRoutine)); });
  Gate gate;
  gate.hold(host, Thread::Main);
  // All five settings happen while the main thread is held, so they must merge into one run.
  // Without the gate some might find the element already run, and would rightly start it again.
  host.run(Thread::Scheduler, [&] {
    for (int i = 0; i < 5; ++i) qelem_set(q);
  });
  gate.open();
  ASSERT_TRUE(host.waitIdle());
  EXPECT_EQ(r.threads, std::vector<std::thread::id>{threadId(Thread::Main)});

  host.run(Thread::Main, [&] {
    // This time set on the main thread itself, where the element could run at once but has to wait
    // until the current task is over.
    qelem_set(q);
    qelem_set(q);
    EXPECT_EQ(r.count(), 1u) << "a queue element runs later, not inside qelem_set";
  });
  ASSERT_TRUE(host.waitIdle());
  EXPECT_EQ(r.count(), 2u) << "set again after it ran, it runs again";
  host.run(Thread::Main, [&] { qelem_free(q); });
}

TEST_F(HostTest, AQueueElementFreedWhilePendingNeverRuns)
{
  Recorder r;
  Gate     gate;
  gate.hold(host, Thread::Main);
  host.run(Thread::Scheduler, [&] {
    t_qelem* q = qelem_new(&r, asMethod(recordRoutine));
    qelem_set(q);
    // Freed while the gate still keeps the main thread from reaching it, so the element is certain
    // to be pending.
    qelem_free(q);
  });
  gate.open();
  ASSERT_TRUE(host.waitIdle());
  EXPECT_EQ(r.count(), 0u);
}

TEST_F(HostTest, AClockFiresOnceOnTheSchedulerAfterItsDelay)
{
  Recorder                r;
  t_clock*                clock = nullptr;
  SteadyClock::time_point setAt;
  host.run(Thread::Main, [&] {
    clock = clock_new(&r, asMethod(recordRoutine));
    // Taken before the clock is set, so the measured time cannot come out shorter than the delay.
    // Taken afterwards, a pause between the two lines could fail the test.
    setAt = SteadyClock::now();
    clock_delay(clock, 30);
  });
  ASSERT_TRUE(host.waitIdle());
  // Stops the test if the clock did not fire, since times[0] is read next.
  ASSERT_EQ(r.threads, std::vector<std::thread::id>{threadId(Thread::Scheduler)});
  EXPECT_GE(r.times[0] - setAt, 30ms);
  host.run(Thread::Main, [&] { object_free(clock); });
}

TEST_F(HostTest, ANewClockSettingReplacesThePendingOne)
{
  struct Case
  {
    long                      first, second;
    std::chrono::milliseconds notBefore, before;
  };
  // In the first row the old setting must not fire at 20 ms. In the second it must not hold the
  // clock back: 2500 ms is half of the replaced 5000 and leaves a slow machine plenty of room
  // above 10. The 60 s limit is there only to fill the column.
  const Case cases[] = {{20, 150, 150ms, 60s}, {5000, 10, 10ms, 2500ms}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    Recorder                r;
    t_clock*                clock = nullptr;
    SteadyClock::time_point setAt;
    host.run(Thread::Scheduler, [&] {
      clock = clock_new(&r, asMethod(recordRoutine));
      clock_delay(clock, c.first);
      // Taken between the two settings, since the delay counts from the second one.
      setAt = SteadyClock::now();
      clock_delay(clock, c.second);
    });
    ASSERT_TRUE(host.waitIdle());
    ASSERT_EQ(r.count(), 1u);
    EXPECT_GE(r.times[0] - setAt, c.notBefore);
    EXPECT_LT(r.times[0] - setAt, c.before);
    host.run(Thread::Main, [&] { object_free(clock); });
  }
}

TEST_F(HostTest, AFreedClockNeverFires)
{
  Recorder r;
  host.run(Thread::Main, [&] {
    t_clock* clock = clock_new(&r, asMethod(recordRoutine));
    clock_delay(clock, 20);
    object_free(clock);
  });
  // Three times the clock's delay. With the clock freed there may be nothing left for waitIdle to
  // wait for, so it could return before a wrong tick had its chance.
  std::this_thread::sleep_for(60ms);
  ASSERT_TRUE(host.waitIdle());
  EXPECT_EQ(r.count(), 0u);
}

// Both flags are atomic because the scheduler sets them while the test reads them from other
// threads.
struct SlowTick
{
  std::atomic<bool> entered{false};
  std::atomic<bool> done{false};
};

// The 50 ms between the flags are the window in which the tests free the clock.
void slowTick(SlowTick* t)
{
  t->entered = true;
  std::this_thread::sleep_for(50ms);
  t->done = true;
}

TEST_F(HostTest, FreeingAClockWaitsForItsRoutineRunningOnTheScheduler)
{
  SlowTick tick;
  t_clock* clock = nullptr;
  host.run(Thread::Main, [&] {
    clock = clock_new(&tick, asMethod(slowTick));
    clock_delay(clock, 0);
  });
  while (!tick.entered) std::this_thread::yield();
  // Begins only once the routine has been entered. Freed earlier, the clock would simply be
  // cancelled, and done would stay false.
  host.run(Thread::Main, [&] {
    object_free(clock);
    EXPECT_TRUE(tick.done) << "object_free returned while the routine still ran";
  });
}

struct Ticker
{
  t_clock*         clock = nullptr;
  std::atomic<int> ticks{0};
};

// Sets its clock again on each tick, so it goes on until the clock is freed. The clock pointer has
// to be stored before the first tick.
void tickAgain(Ticker* t)
{
  ++t->ticks;
  clock_delay(t->clock, 5);
}

TEST_F(HostTest, WaitIdleTimesOutWhileAClockKeepsSettingItself)
{
  Ticker ticker;
  host.run(Thread::Main, [&] {
    ticker.clock = clock_new(&ticker, asMethod(tickAgain));
    clock_delay(ticker.clock, 5);
  });
  // Ticks 5 ms apart leave room for about twenty in this time; the test asks for just more than
  // one, so a busy machine does not fail it.
  EXPECT_FALSE(host.waitIdle(100ms));
  EXPECT_GT(ticker.ticks, 1);
  // Ends the chain of ticks. After it the host must be able to become idle again.
  host.run(Thread::Main, [&] { object_free(ticker.clock); });
  EXPECT_TRUE(host.waitIdle());
}

// clock_set takes a logical time (milliseconds since the session started), clock_delay a delay.
TEST_F(HostTest, ClockSetTakesALogicalTimeAndClockDelayAnIntervalFromNow)
{
  std::this_thread::sleep_for(100ms); // logical time 50 has passed
  struct Case
  {
    const char* what;
    void (*set)(t_clock*, long);
    bool firesAtOnce;
  };
  for (const Case& c :
       {Case{"clock_set", clock_set, true}, Case{"clock_delay", clock_delay, false}})
  {
    SCOPED_TRACE(c.what);
    Recorder                r;
    t_clock*                clock = nullptr;
    SteadyClock::time_point setAt;
    host.run(Thread::Main, [&] {
      clock = clock_new(&r, asMethod(recordRoutine));
      setAt = SteadyClock::now();
      // Both functions get the same 50. As a logical time it lies in the past after the sleep of
      // 100 ms; as a delay it is still 50 ms away.
      c.set(clock, 50);
    });
    ASSERT_TRUE(host.waitIdle());
    ASSERT_EQ(r.count(), 1u);
    if (c.firesAtOnce)
      EXPECT_LT(r.times[0] - setAt, 50ms) << "a time already passed fires at once";
    else
      EXPECT_GE(r.times[0] - setAt, 50ms);
    host.run(Thread::Main, [&] { object_free(clock); });
  }

  Recorder r;
  t_clock* clock = nullptr;
  host.run(Thread::Main, [&] {
    clock = clock_new(&r, asMethod(recordRoutine));
    clock_set(clock, 3600 * 1000); // an hour into the session
  });
  // A clock that is set counts as work to come, so the host is not idle even though no routine is
  // running.
  EXPECT_FALSE(host.waitIdle(50ms)) << "the clock is pending";
  host.run(Thread::Main, [&] { object_free(clock); });
  EXPECT_EQ(r.count(), 0u);
}

// A routine that sets its own clock while the clock is being freed on another thread does so
// before the free returns, which is legal; the setting is dropped.
struct SelfSettingTick
{
  t_clock*          clock = nullptr;
  // A counter and not a flag, so that a second run after the free would show.
  std::atomic<int>  entered{0};
  std::atomic<bool> freeing{false};
};

// Holds the scheduler inside the routine until the test is about to free the clock, then sets that
// clock during the free.
void setOwnClockDuringTheFree(SelfSettingTick* t)
{
  ++t->entered;
  while (!t->freeing) std::this_thread::yield();
  std::this_thread::sleep_for(2ms); // the free is under way meanwhile
  clock_delay(t->clock, 0);
}

TEST_F(HostTest, ARoutineMaySetItsClockWhileTheClockIsFreedAndNeverRunsAgain)
{
  // Whether the setting falls before or during the free depends on timing, so the race is
  // repeated.
  for (int round = 0; round < 20; ++round)
  {
    SelfSettingTick tick;
    host.run(Thread::Main, [&] {
      tick.clock = clock_new(&tick, asMethod(setOwnClockDuringTheFree));
      clock_delay(tick.clock, 0);
    });
    while (tick.entered == 0) std::this_thread::yield();
    // Must come before the free. The free waits for the routine and the routine waits for this
    // flag, so in the other order both would wait for ever.
    tick.freeing = true;
    int runsBeforeTheFreeReturned = 0;
    host.run(Thread::Main, [&] {
      object_free(tick.clock);
      // Read in the same task, straight after the free: a higher count later would mean that the
      // routine ran again.
      runsBeforeTheFreeReturned = tick.entered;
    });
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(tick.entered, runsBeforeTheFreeReturned) << "round " << round;
    ASSERT_EQ(host.violations(), std::vector<std::string>{}) << "round " << round;
  }
}

TEST_F(HostTest, WhenClockFreesDoNotWaitAFreeReturnsWhileTheRoutineRuns)
{
  host.setClockFreesWait(false);
  SlowTick tick;
  t_clock* clock = nullptr;
  host.run(Thread::Main, [&] {
    clock = clock_new(&tick, asMethod(slowTick));
    clock_delay(clock, 0);
  });
  while (!tick.entered) std::this_thread::yield();
  host.run(Thread::Main, [&] {
    object_free(clock);
    // The opposite of the waiting case: the free has to return within the routine's 50 ms sleep.
    EXPECT_FALSE(tick.done) << "object_free waited for the routine";
  });
  // Also protects the test itself: the routine still writes to tick, which must not go out of
  // scope before it ends.
  ASSERT_TRUE(host.waitIdle());
  EXPECT_TRUE(tick.done);
}

TEST_F(HostTest, WhenClockFreesDoNotWaitAPendingTickStillRunsOnceAfterTheFree)
{
  host.setClockFreesWait(false);
  struct Case
  {
    const char* what;
    void (*routine)(Ticker*);
    std::vector<std::string> violations;
  };
  // The two rows differ in what the late tick does. Touching the freed clock is recorded as a
  // violation and must not lead to a second tick.
  const Case cases[] = {
      {"a routine that leaves its clock alone", [](Ticker* t) { ++t->ticks; }, {}},
      {"a routine that sets its freed clock", tickAgain, {"clock_delay: use of a freed clock"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Ticker ticker;
    host.run(Thread::Main, [&] {
      ticker.clock = clock_new(&ticker, asMethod(c.routine));
      // A minute is long enough that the tick is surely still pending when the clock is freed on
      // the next line.
      clock_delay(ticker.clock, 60000);
      object_free(ticker.clock);
    });
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(ticker.ticks, 1);
    // Takes the violations away as well as reading them; left in place, they would fail the check
    // in TearDown.
    EXPECT_EQ(host.takeViolations(), c.violations);
  }
}

// The probe's tick uses its object's outlet and queue element: run during the rest of the free
// it meets the freed queue element (and the outlet, once the object is gone), run after the free
// it would be handed a freed object.
TEST_F(ProbeTest, WhenClockFreesDoNotWaitATickRacingItsObjectsFreeIsRecorded)
{
  host.setClockFreesWait(false);
  t_object* probe = makeProbe();
  host.send(probe, "later 60000");
  host.freeObject(probe);
  ASSERT_TRUE(host.waitIdle());
  const std::vector<std::string> violations = host.takeViolations();
  // Which of these appears depends on how far the free has got when the tick runs. The test
  // therefore asks for at least one violation and for none outside this list.
  const std::vector<std::string> possible = {
      "outlet_float: use of a freed outlet", "qelem_set: use of a freed queue element",
      "clock: would fire for a freed object (standin.probe)"};
  EXPECT_FALSE(violations.empty());
  for (const std::string& v : violations)
    EXPECT_NE(std::find(possible.begin(), possible.end(), v), possible.end()) << v;
}

TEST_F(HostTest, RunCalledOnItsOwnThreadRunsInPlace)
{
  std::vector<std::thread::id> seen;
  host.run(Thread::Scheduler, [&] {
    // If the inner call were queued and waited for, the scheduler would wait for itself and the
    // test would hang.
    host.run(Thread::Scheduler, [&] { seen.push_back(std::this_thread::get_id()); });
  });
  EXPECT_EQ(seen, std::vector<std::thread::id>{threadId(Thread::Scheduler)});
  // Without this, the tests that compare thread ids would prove nothing.
  EXPECT_NE(threadId(Thread::Main), threadId(Thread::Scheduler));
}

} // namespace
} // namespace standin::testing
