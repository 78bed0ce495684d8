// Deferral to the main thread, queue elements and clocks.

#include "Core.hpp"

#include <algorithm>

using namespace standin::detail;
using standin::Thread;

namespace {

using Deferred = void (*)(void *, t_symbol *, long, t_atom *);
using Routine = void (*)(void *);

// The owner when it is a freed host record (the routine must not run), else null.
const Entity *freedOwner(const Core &host, const void *owner) {
  // Null covers both a live record and a pointer the host does not know, so callers let the
  // routine run in either case.
  const Entity *e = host.find(owner);
  return e && !e->alive ? e : nullptr;
}

// Checks the owner again, since it may have been freed between the defer call and this run on the
// main thread. The atoms are this call's own copy, which the routine may change.
void runDeferred(void *ob, method fn, t_symbol *sym, std::vector<t_atom> atoms) {
  HostCall call("defer", Caller::Host);
  if (!call.active()) return;
  if (const Entity *owner = freedOwner(call.host(), ob)) {
    call.violation("deferred routine would run for a freed " + call.host().describe(owner));
    return;
  }
  call.unlocked([&] { as<Deferred>(fn)(ob, sym, static_cast<long>(atoms.size()), atoms.data()); });
}

void runQelem(QelemEntity *q) {
  HostCall call("qelem", Caller::Host);
  // The record outlives qelem_free, so q can still be read here. A task queued before the element
  // was freed ends at this test.
  if (!call.active() || !q->alive || !q->pending) return;
  // Cleared before the routine runs, so that a qelem_set made during the run queues another one
  // instead of being swallowed.
  q->pending = false;
  if (const Entity *owner = freedOwner(call.host(), q->owner)) {
    call.violation("queue element would run for a freed " + call.host().describe(owner));
    return;
  }
  // Together with the thread id, this lets stopRoutine wait for a run on another thread. Both are
  // set under the lock, before it is released for the call.
  q->running = true;
  q->runningOn = std::this_thread::get_id();
  method fn = q->fn;
  void *owner = q->owner;
  call.unlocked([&] { as<Routine>(fn)(owner); });
  q->running = false;
  call.host().changed.notify_all();
}

template <typename E> E *newRoutine(HostCall &call, void *obj, method fn) {
  if (!call.active()) return nullptr;
  if (!fn) {
    call.violation("no routine given");
    return nullptr;
  }
  if (const Entity *owner =
          freedOwner(call.host(), obj)) { // any other pointer is the caller's cookie
    call.violation("use of a freed " + call.host().describe(owner));
    return nullptr;
  }
  auto routine = std::make_unique<E>();
  routine->owner = obj;
  routine->fn = fn;
  // The object gets the address of the header, not of the record, and the registry is keyed by it,
  // so later calls must pass that same pointer.
  t_object *handle = &routine->header;
  return &call.host().add(std::move(routine), handle);
}

} // namespace

namespace standin::detail {

// Marks the routine dead and unschedules it before waiting, so no new run is left to start. The
// wait releases the host lock, which the running routine may need in order to finish.
void stopRoutine(HostCall &call, RoutineEntity &routine) {
  routine.alive = false;
  if (routine.kind == Kind::Clock)
    static_cast<ClockEntity &>(routine).due.reset();
  else
    static_cast<QelemEntity &>(routine).pending = false;
  // A routine may free its own clock or queue element. Waiting for its own run to end would then
  // never finish, so a run on this thread is not waited for.
  const auto self = std::this_thread::get_id();
  call.host().changed.wait(call.lock(),
                           [&] { return !routine.running || routine.runningOn == self; });
  call.host().changed.notify_all();
}

} // namespace standin::detail

extern "C" {

void *defer(void *ob, method fn, t_symbol *sym, short argc, t_atom *argv) {
  HostCall call("defer");
  if (!call.active()) return nullptr;
  if (!fn) {
    call.violation("no routine given");
    return nullptr;
  }
  if (const Entity *owner = freedOwner(call.host(), ob)) {
    call.violation("use of a freed " + call.host().describe(owner));
    return nullptr;
  }
  std::vector<t_atom> atoms;
  // Copied because the caller's array may be gone by the time a queued task runs.
  if (argv && argc > 0) atoms.assign(argv, argv + argc);
  // On the main thread the routine runs before defer returns, and so ahead of tasks still waiting
  // in the queue.
  if (currentThread() == Thread::Main) {
    call.unlocked(
        [&] { as<Deferred>(fn)(ob, sym, static_cast<long>(atoms.size()), atoms.data()); });
    return nullptr;
  }
  call.host().queue(Thread::Main, [ob, fn, sym, atoms] { runDeferred(ob, fn, sym, atoms); });
  return nullptr;
}

t_qelem *qelem_new(void *obj, method fn) {
  HostCall call("qelem_new");
  QelemEntity *q = newRoutine<QelemEntity>(call, obj, fn);
  return q ? reinterpret_cast<t_qelem *>(&q->header) : nullptr;
}

void qelem_set(t_qelem *q) {
  HostCall call("qelem_set");
  auto *entity = call.live<QelemEntity>(q, Kind::Qelem);
  // Three calls before the run queue one task; runQelem clears the flag and lets the next call
  // queue again.
  if (!entity || entity->pending) return; // a set element runs once however often it is set
  entity->pending = true;
  call.host().queue(Thread::Main, [entity] { runQelem(entity); });
}

void qelem_free(t_qelem *q) {
  HostCall call("qelem_free");
  if (!q) return;
  Entity *e = call.host().find(q);
  // Tested before live(), which would also reject a freed element, so that a second free gets its
  // own message. A null q is ignored.
  if (call.active() && e && e->kind == Kind::Qelem && !e->alive) {
    call.violation("double free of a queue element");
    return;
  }
  if (auto *entity = call.live<QelemEntity>(q, Kind::Qelem)) stopRoutine(call, *entity);
}

// The clock has no due time yet and does not run until clock_set gives it one.
t_clock *clock_new(void *obj, method fn) {
  HostCall call("clock_new");
  ClockEntity *clock = newRoutine<ClockEntity>(call, obj, fn);
  if (!clock) return nullptr;
  call.host().clocks.push_back(clock);
  return reinterpret_cast<t_clock *>(&clock->header);
}

// A clock holds a single due time, so setting it again replaces the old one: 250 and then 100
// leaves one run, 100 ms after the second call. A negative delay counts as 0.
void clock_set(t_clock *obj, long when) {
  HostCall call("clock_set");
  auto *clock = call.live<ClockEntity>(obj, Kind::Clock);
  if (!clock) return;
  Core &host = call.host();
  clock->due = SteadyClock::now() + std::chrono::milliseconds(std::max(when, 0L));
  clock->order = ++host.clockOrder;
  // The scheduler may be asleep until a later due time, or with none at all, and has to look
  // again.
  host.scheduler.wake.notify_one();
}

} // extern "C"
