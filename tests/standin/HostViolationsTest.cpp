// Every violation the host watches for, provoked once and seen recorded.

#include "HostFixture.hpp"

#include <atomic>
#include <functional>

namespace standin::testing {
namespace {

// Counts runs of the routine handed to the deferred call, the clock and the queue element below.
// Atomic, because such a run would happen on a host thread while the test reads the count from its
// own.
std::atomic<int> strayRuns{0};
void             strayRoutine(void*) { ++strayRuns; }

// Finds a buffer through a throwaway reference that has no owner and is freed before the return.
// The callers below use it inside host.run, since a host call from a thread the host does not own
// is itself a violation.
t_buffer_obj* bufferNamed(const char* name)
{
  t_buffer_ref* ref = buffer_ref_new(nullptr, gensym(name));
  t_buffer_obj* buffer = buffer_ref_getobject(ref);
  object_free(ref);
  return buffer;
}

// Compares the whole list of records for each case, so a missing, extra or reordered record fails
// it. A case therefore also has to undo what could be recorded later, such as a lock or a
// reference left behind.
TEST_F(ProbeTest, EveryViolationIsRecorded)
{
  struct Case
  {
    const char*                          what;
    std::function<void(t_object* probe)> provoke;
    std::vector<std::string>             expected;
  };
  const Case cases[] = {
      {"host call from a worker thread",
       [&](t_object* probe) {
         std::thread([&] { object_post(probe, "%s", "from a worker"); }).join();
       },
       {"object_post: called from a thread the host does not own"}},
      {"console post for a freed object",
       [&](t_object* probe) {
         host.freeObject(probe);
         host.run(Thread::Main, [&] { object_post(probe, "%s", "late"); });
       },
       {"object_post: use of a freed object (standin.probe)"}},
      {"message to a freed object",
       [&](t_object* probe) {
         host.freeObject(probe);
         EXPECT_FALSE(host.send(probe, "bang", Thread::Scheduler));
       },
       {"message: use of a freed object (standin.probe)"}},
      {"deferred routine for an object freed before it runs",
       [&](t_object* probe) {
         // The scheduler's defer goes to the front of the main queue: the free must already
         // be under way.
         Gate started, gate;
         // Holds the main thread until the gate opens, so the deferred call is queued while probe
         // is alive and reached only after this task has freed it.
         host.post(Thread::Main, [&] {
           started.open();
           gate.wait();
           object_free(probe);
         });
         started.wait();
         host.run(Thread::Scheduler,
                  [&] { defer(probe, asMethod(strayRoutine), nullptr, 0, nullptr); });
         gate.open();
         // Besides letting the deferred call come up, this keeps started and gate alive: the main
         // task holds them by reference, and they end with this lambda.
         ASSERT_TRUE(host.waitIdle());
       },
       {"defer: deferred routine would run for a freed object (standin.probe)"}},
      {"freed clock",
       [&](t_object* probe) {
         host.run(Thread::Main, [&] {
           t_clock* clock = clock_new(probe, asMethod(strayRoutine));
           object_free(clock);
           clock_set(clock, 10);
         });
       },
       {"clock_set: use of a freed clock"}},
      {"clock that outlives its object and fires",
       [&](t_object* probe) {
         // Makes probeFree skip its object_free of the clock. The free gives the first record; the
         // clock, set for 30 ms, gives the second when it falls due, which waitIdle has to wait
         // for.
         host.send(probe, "leakclock");
         host.send(probe, "later 30");
         host.freeObject(probe);
         ASSERT_TRUE(host.waitIdle());
       },
       {"object_free: object (standin.probe) freed with its clock still allocated",
        "clock: would fire for a freed object (standin.probe)"}},
      {"freed queue element",
       [&](t_object* probe) {
         host.run(Thread::Main, [&] {
           t_qelem* q = qelem_new(probe, asMethod(strayRoutine));
           qelem_free(q);
           qelem_set(q);
         });
       },
       {"qelem_set: use of a freed queue element"}},
      {"freed buffer reference and its double free",
       [&](t_object* probe) {
         host.run(Thread::Scheduler, [&] {
           t_buffer_ref* ref = buffer_ref_new(probe, gensym("x"));
           object_free(ref);
           buffer_ref_exists(ref);
           object_free(ref);
         });
       },
       {"buffer_ref_exists: use of a freed buffer reference (\"x\")",
        "object_free: double free of a buffer reference (\"x\")"}},
      {"a record of another kind",
       [&](t_object*) {
         host.createBuffer("x", 4, 1, 100.0);
         // The pointer is a real host record, but of a buffer, so only a check of the record's
         // kind can tell it from a reference.
         host.run(Thread::Main,
                  [&] { buffer_ref_exists(reinterpret_cast<t_buffer_ref*>(bufferNamed("x"))); });
       },
       {"buffer_ref_exists: passed a buffer where a buffer reference belongs"}},
      {"a pointer the host never made",
       [&](t_object*) {
         t_object fake{};
         host.run(Thread::Main, [&] { object_post(&fake, "%s", "fake"); });
       },
       {"object_post: passed a pointer that is no host record"}},
      {"unlock without a lock, edit end without a begin",
       [&](t_object*) {
         host.createBuffer("x", 4, 1, 100.0);
         host.run(Thread::Main, [&] {
           buffer_unlocksamples(bufferNamed("x"));
           buffer_edit_end(bufferNamed("x"), 1);
         });
       },
       {"buffer_unlocksamples: unlock of buffer \"x\" without a lock",
        "buffer_edit_end: edit end of buffer \"x\" without a begin"}},
      {"lock held when the reference that took it is freed",
       [&](t_object* probe) {
         host.createBuffer("x", 4, 1, 100.0);
         host.send(probe, "watch x");
         host.send(probe, "grab");
         host.freeObject(probe); // frees its reference, not its lock
         // Releases the lock so that buffer "x" is not left locked for the cases that follow. Only
         // one record is expected, so this unlock must pass as a matched one.
         host.run(Thread::Main, [&] { buffer_unlocksamples(bufferNamed("x")); });
       },
       {"object_free: buffer \"x\" still locked when its reference was freed"}},
      {"lock held when the object owning the reference is freed",
       [&](t_object* probe) {
         host.createBuffer("x", 4, 1, 100.0);
         t_buffer_ref* ref = nullptr;
         host.run(Thread::Main, [&] {
           // Owned by probe but unknown to probeFree, which frees only the reference in its own
           // field, so this one outlives its owner.
           ref = buffer_ref_new(probe, gensym("x"));
           buffer_locksamples(buffer_ref_getobject(ref));
         });
         host.freeObject(probe);
         host.run(Thread::Main, [&] {
           // The unlock comes before the free: the other way round, the host would also record a
           // lock held when its reference was freed.
           buffer_unlocksamples(buffer_ref_getobject(ref));
           object_free(ref);
         });
       },
       {"object_free: buffer \"x\" still locked when its owner, object (standin.probe), was "
        "freed"}},
      {"notification to an owner freed before its reference",
       [&](t_object* probe) {
         host.createBuffer("x", 4, 1, 100.0);
         t_buffer_ref* ref = nullptr;
         host.run(Thread::Main, [&] { ref = buffer_ref_new(probe, gensym("x")); });
         host.freeObject(probe);
         host.setBuffer("x", 1, {1, 2}, 100.0);
         ASSERT_TRUE(host.waitIdle());
         // Kept until the host is idle, because the notification set off by setBuffer needs the
         // reference to still exist.
         host.run(Thread::Main, [&] { object_free(ref); });
       },
       {"buffer notification: a buffer reference to \"x\" outlived its owner, a freed object "
        "(standin.probe), "
        "which would now be notified"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    t_object* probe = makeProbe();
    c.provoke(probe);
    // A failed ASSERT in a provoke lambda leaves only that lambda, so the loop still gets here; a
    // failure on this line ends the whole test.
    ASSERT_TRUE(host.waitIdle());
    EXPECT_EQ(host.takeViolations(), c.expected);
  }
  EXPECT_EQ(strayRuns, 0) << "no routine ran for a freed object or record";
}

// The probe is left alive with its lock held. finish frees it, which gives the first record, then
// finds the buffer still locked, which gives the second.
TEST(HostFinish, ReportsLocksStillHeldAfterFreeingEveryObject)
{
  StandinHost host;
  ASSERT_TRUE(host.loadExternal(STANDIN_PROBE_MODULE));
  host.createBuffer("kept", 4, 1, 100.0);
  t_object* probe = host.createObject("standin.probe");
  host.send(probe, "watch kept");
  host.send(probe, "grab");
  EXPECT_EQ(host.finish(),
            (std::vector<std::string>{
                "object_free: buffer \"kept\" still locked when its reference was freed",
                "finish: buffer \"kept\" is still locked"}));
  EXPECT_EQ(host.console().back().text, "freed");
  host.takeViolations();
}

} // namespace
} // namespace standin::testing
