// Deferral to the main thread, queue elements and clocks.

#include "Core.hpp"

#include <algorithm>

using namespace standin::detail;
using standin::Thread;

namespace {

using Deferred = void (*)(void*, t_symbol*, short, t_atom*);
using Routine = void (*)(void*);

// The owner when it is a freed host record (the routine must not run), else null.
const Entity* freedOwner(const Core& host, const void* owner)
{
  const Entity* e = host.find(owner);
  return e && !e->alive ? e : nullptr;
}

void runDeferred(void* ob, method fn, t_symbol* sym, std::vector<t_atom> atoms)
{
  HostCall call("defer", Caller::Host);
  if (!call.active()) return;
  if (const Entity* owner = freedOwner(call.host(), ob))
  {
    call.violation("deferred routine would run for a freed " + call.host().describe(owner));
    return;
  }
  call.unlocked([&] { as<Deferred>(fn)(ob, sym, static_cast<short>(atoms.size()), atoms.data()); });
}

void runQelem(QelemEntity* q)
{
  HostCall call("qelem", Caller::Host);
  if (!call.active() || !q->alive || q->stopping || !q->pending) return;
  q->pending = false;
  if (const Entity* owner = freedOwner(call.host(), q->owner))
  {
    call.violation("queue element would run for a freed " + call.host().describe(owner));
    return;
  }
  q->running = true;
  q->runningOn = std::this_thread::get_id();
  method fn = q->fn;
  void*  owner = q->owner;
  call.unlocked([&] { as<Routine>(fn)(owner); });
  q->running = false;
  call.host().changed.notify_all();
}

template <typename E>
E* newRoutine(HostCall& call, void* obj, method fn)
{
  if (!call.active()) return nullptr;
  if (!fn)
  {
    call.violation("no routine given");
    return nullptr;
  }
  if (const Entity* owner = freedOwner(call.host(), obj))
  { // any other pointer is the caller's cookie
    call.violation("use of a freed " + call.host().describe(owner));
    return nullptr;
  }
  auto routine = std::make_unique<E>();
  routine->owner = obj;
  routine->fn = fn;
  t_object* handle = &routine->header;
  return &call.host().add(std::move(routine), handle);
}

} // namespace

namespace standin::detail {

void stopRoutine(HostCall& call, RoutineEntity& routine)
{
  Core& host = call.host();
  if (routine.kind == Kind::Clock && !host.clockFreesWait)
  {
    auto& clock = static_cast<ClockEntity&>(routine);
    clock.alive = false;
    if (clock.due)
    {
      clock.lateTick = true;
      clock.due = SteadyClock::now();
      host.scheduler.wake.notify_one();
    }
    return;
  }
  routine.stopping = true;
  if (routine.kind == Kind::Clock)
    static_cast<ClockEntity&>(routine).due.reset();
  else
    static_cast<QelemEntity&>(routine).pending = false;
  // The run in progress may still set its own clock or queue element: that is legal until the
  // free has returned, and what it sets is dropped.
  const auto self = std::this_thread::get_id();
  host.changed.wait(call.lock(), [&] { return !routine.running || routine.runningOn == self; });
  routine.alive = false;
  host.changed.notify_all();
}

} // namespace standin::detail

extern "C" {

// Documented rule: from the scheduler thread the routine goes to the front of the main thread's
// queue; on any other thread it runs at once, there. So defer is callable from every thread;
// the routine's own host calls are judged as usual.
void* defer(void* ob, method fn, t_symbol* sym, short argc, t_atom* argv)
{
  HostCall call("defer", Caller::Host);
  if (!call.active()) return nullptr;
  if (!fn)
  {
    call.violation("no routine given");
    return nullptr;
  }
  if (const Entity* owner = freedOwner(call.host(), ob))
  {
    call.violation("use of a freed " + call.host().describe(owner));
    return nullptr;
  }
  std::vector<t_atom> atoms;
  if (argv && argc > 0) atoms.assign(argv, argv + argc);
  if (currentThread() != Thread::Scheduler)
  {
    call.unlocked(
        [&] { as<Deferred>(fn)(ob, sym, static_cast<short>(atoms.size()), atoms.data()); });
    return nullptr;
  }
  call.host().queueFront(Thread::Main, [ob, fn, sym, atoms] { runDeferred(ob, fn, sym, atoms); });
  return nullptr;
}

t_qelem* qelem_new(void* obj, method fn)
{
  HostCall     call("qelem_new");
  QelemEntity* q = newRoutine<QelemEntity>(call, obj, fn);
  return q ? &q->header : nullptr;
}

void qelem_set(t_qelem* x)
{
  HostCall call("qelem_set");
  auto*    entity = call.live<QelemEntity>(x, Kind::Qelem);
  // A set element runs once however often it is set; one being freed runs no more.
  if (!entity || entity->pending || entity->stopping) return;
  entity->pending = true;
  call.host().queue(Thread::Main, [entity] { runQelem(entity); });
}

void qelem_free(t_qelem* x)
{
  HostCall call("qelem_free");
  if (!x) return;
  Entity* e = call.host().find(x);
  if (call.active() && e && e->kind == Kind::Qelem && !e->alive)
  {
    call.violation("double free of a queue element");
    return;
  }
  if (auto* entity = call.live<QelemEntity>(x, Kind::Qelem)) stopRoutine(call, *entity);
}

t_clock* clock_new(void* obj, method fn)
{
  HostCall     call("clock_new");
  ClockEntity* clock = newRoutine<ClockEntity>(call, obj, fn);
  if (!clock) return nullptr;
  call.host().clocks.push_back(clock);
  return &clock->header;
}

} // extern "C"

namespace {

enum class ClockTime { Absolute, FromNow };

void setClock(const char* name, t_clock* x, long ms, ClockTime time)
{
  HostCall call(name);
  auto*    clock = call.live<ClockEntity>(x, Kind::Clock);
  if (!clock || clock->stopping) return;
  Core& host = call.host();
  clock->due = time == ClockTime::Absolute
                   ? host.epoch + std::chrono::milliseconds(ms)
                   : SteadyClock::now() + std::chrono::milliseconds(std::max(ms, 0L));
  clock->order = ++host.clockOrder;
  host.scheduler.wake.notify_one();
}

} // namespace

extern "C" {

// Logical time is milliseconds since the session started; a time already passed fires at once.
void clock_set(t_clock* x, long when) { setClock("clock_set", x, when, ClockTime::Absolute); }

void clock_delay(t_clock* x, long n) { setClock("clock_delay", x, n, ClockTime::FromNow); }

} // extern "C"
