/*
 * Runs the host session: two threads each work through a task queue under one mutex, and the
 * scheduler thread also fires due clocks. start() launches both loops; stop() lets them empty
 * their queues, joins them, then clears the registry and the logs. runTask and fire release the
 * mutex around outside code and take it again to update the state. Exported calls enter through a
 * HostCall, which locks the mutex, looks pointers up in the registry and records misuse as
 * violations.
 */
#include "Core.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace standin::detail {

namespace {
// Each of the two loops overwrites this on its own thread at its start, so a thread the host did
// not start reads as Other.
thread_local Thread   tlsThread = Thread::Other;
constexpr std::size_t kObjectAlignment = 64; // room for over-aligned members of objects
constexpr t_ptr_int   kLiveMagic = 0x5354414E;
} // namespace

const char* nounOf(Kind kind)
{
  switch (kind)
  {
  case Kind::Box: return "object";
  case Kind::Outlet: return "outlet";
  case Kind::Clock: return "clock";
  case Kind::Qelem: return "queue element";
  case Kind::BufferRef: return "buffer reference";
  case Kind::Buffer: return "buffer";
  case Kind::Attribute: return "attribute";
  }
  return "record";
}

BoxEntity::BoxEntity(t_class* c, std::size_t bytes)
    : Entity(Kind::Box), cls(c), storage(::operator new(bytes, std::align_val_t(kObjectAlignment)))
{
  // Clearing comes first, as it would wipe the mark set next. The size must cover at least a
  // t_object, because the header is written at the start of the storage.
  std::memset(storage, 0, bytes);
  static_cast<t_object*>(storage)->o_magic = kLiveMagic;
}

// Frees raw memory only; no destructor of the object's own type runs here. The alignment must
// equal the one used in the constructor.
BoxEntity::~BoxEntity() { ::operator delete(storage, std::align_val_t(kObjectAlignment)); }

Core& core()
{
  // Never destroyed: calls that arrive late (from threads that outlive a session) still find it.
  static Core* instance = new Core;
  return *instance;
}

Thread currentThread() { return tlsThread; }

// Also returns records that were freed, so callers must test alive themselves.
Entity* Core::find(const void* p) const
{
  auto it = entities.find(p);
  return it == entities.end() ? nullptr : it->second.get();
}

// Compares addresses without dereferencing c, so a stale or foreign pointer can be tested as well.
bool Core::knownClass(const t_class* c) const
{
  for (const auto& owned : classes)
    if (owned.get() == c) return true;
  return false;
}

t_class* Core::classOf(const Entity* e) const
{
  if (e->kind == Kind::Box) return static_cast<const BoxEntity*>(e)->cls;
  if (e->kind == Kind::Buffer) return bufferClass;
  return nullptr;
}

std::string Core::describe(const Entity* e) const
{
  switch (e->kind)
  {
  case Kind::Box: return "object (" + static_cast<const BoxEntity*>(e)->cls->name + ")";
  case Kind::Buffer:
  {
    const t_symbol* name = static_cast<const BufferEntity*>(e)->name;
    return "buffer \"" + std::string(name->s_name) + "\"";
  }
  case Kind::BufferRef:
  {
    const t_symbol* name = static_cast<const RefEntity*>(e)->name;
    return "buffer reference (\"" + std::string(name ? name->s_name : "") + "\")";
  }
  case Kind::Attribute:
    return "attribute \"" + std::string(static_cast<const AttributeEntity*>(e)->name->s_name) +
           "\"";
  default: return nounOf(e->kind);
  }
}

void Core::queue(Thread thread, std::function<void()> task)
{
  HostThread& t = thread == Thread::Main ? main : scheduler;
  t.tasks.push_back(std::move(task));
  t.wake.notify_one();
}

void Core::queueFront(Thread thread, std::function<void()> task)
{
  HostThread& t = thread == Thread::Main ? main : scheduler;
  t.tasks.push_front(std::move(task));
  t.wake.notify_one();
}

// A running task has already left its queue, so busy is needed to count it. A clock due far in the
// future also keeps the host from being idle.
bool Core::idle() const
{
  if (!main.tasks.empty() || main.busy || !scheduler.tasks.empty() || scheduler.busy) return false;
  for (const ClockEntity* c : clocks)
    if (c->firable()) return false;
  return true;
}

void Core::start()
{
  std::unique_lock<std::mutex> lock(mutex);
  if (running)
  {
    std::fprintf(stderr, "stand-in host: only one StandinHost may run at a time\n");
    std::abort();
  }
  running = true;
  stopping = false;
  epoch = SteadyClock::now();
  clockFreesWait = true;
  bufferClass = makeBufferClass(*this);
  // Both loops begin by taking the mutex held here, so they see the session only once it is fully
  // set up.
  main.thread = std::thread([this] { mainLoop(); });
  scheduler.thread = std::thread([this] { schedulerLoop(); });
}

// The joins happen without the mutex, since the loops need it to finish. Tasks still queued are
// run first, but clocks that are still waiting do not fire.
void Core::stop()
{
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    main.wake.notify_all();
    scheduler.wake.notify_all();
  }
  main.thread.join();
  scheduler.thread.join();
  std::deque<std::function<void()>> unrun;
  {
    // Tasks queued after their thread ended; what they hold may call the host when released.
    std::lock_guard<std::mutex> lock(mutex);
    unrun.swap(main.tasks);
    for (auto& task : scheduler.tasks) unrun.push_back(std::move(task));
    scheduler.tasks.clear();
  }
  // Released without the lock: a destructor that calls the host would otherwise block forever on a
  // mutex its own thread holds. The session still counts as running, so such calls are served.
  unrun.clear();
  std::lock_guard<std::mutex> lock(mutex);
  for (const t_atom* array : atomArrays) delete[] array;
  atomArrays.clear();
  entities.clear();
  boxes.clear();
  clocks.clear();
  refs.clear();
  allBuffers.clear();
  buffers.clear();
  boxClasses.clear();
  classes.clear();
  bufferClass = nullptr;
  violations.clear();
  console.clear();
  refNotifications.clear();
  notices.clear();
  running = false;
}

// Call with the lock held and the queue not empty. The task leaves the queue and busy is set under
// the same lock, so idle() can't see a gap between the two.
void Core::runTask(HostThread& t, std::unique_lock<std::mutex>& lock)
{
  std::function<void()> task = std::move(t.tasks.front());
  t.tasks.pop_front();
  t.busy = true;
  lock.unlock();
  task();
  task = nullptr; // what it holds may call the host when released
  lock.lock();
  t.busy = false;
  changed.notify_all();
}

void Core::mainLoop()
{
  tlsThread = Thread::Main;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;)
  {
    if (!main.tasks.empty())
    {
      runTask(main, lock);
      continue;
    }
    // Reached only with an empty queue, so tasks queued before the stop still run.
    if (stopping) return;
    main.wake.wait(lock);
  }
}

void Core::schedulerLoop()
{
  tlsThread = Thread::Scheduler;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;)
  {
    if (!scheduler.tasks.empty())
    {
      runTask(scheduler, lock);
      continue;
    }
    if (stopping) return;
    ClockEntity* next = nullptr;
    // Queued tasks go before clocks. Among clocks the earliest due time wins; of two due at the
    // same instant with orders 4 and 7, the one with 4 fires first.
    for (ClockEntity* c : clocks)
    {
      if (!c->firable()) continue;
      if (!next || *c->due < *next->due || (*c->due == *next->due && c->order < next->order))
        next = c;
    }
    // After any wake, even a spurious one, the loop starts over and picks the clock afresh, so a
    // clock that was set or stopped meanwhile is taken into account.
    if (!next)
      scheduler.wake.wait(lock);
    else if (*next->due <= SteadyClock::now())
      fire(*next, lock);
    else
      scheduler.wake.wait_until(lock, *next->due);
  }
}

void Core::fire(ClockEntity& clock, std::unique_lock<std::mutex>& lock)
{
  // Cleared before the routine runs, so that the routine can set its own clock again without
  // losing the new time.
  clock.due.reset();
  clock.lateTick = false;
  // Only an owner known to be freed blocks the tick; an owner that is not in the registry passes.
  if (const Entity* owner = find(clock.owner); owner && !owner->alive)
  {
    violations.push_back("clock: would fire for a freed " + describe(owner));
    changed.notify_all();
    return;
  }
  clock.running = true;
  clock.runningOn = std::this_thread::get_id();
  scheduler.busy = true;
  // Copied while the lock is held, because the record may change once it is released.
  method fn = clock.fn;
  void*  owner = clock.owner;
  lock.unlock();
  as<void (*)(void*)>(fn)(owner);
  lock.lock();
  clock.running = false;
  scheduler.busy = false;
  changed.notify_all();
}

// mLock is declared before mActive, so running is read with the mutex already held. The lock is
// kept even when no session runs.
HostCall::HostCall(const char* name, Caller caller)
    : mName(name), mLock(core().mutex), mActive(core().running)
{
  if (!mActive)
  {
    std::fprintf(stderr, "stand-in host: %s called while no host runs\n", name);
    return;
  }
  if (caller == Caller::ObjectCode && currentThread() == Thread::Other)
    violation("called from a thread the host does not own");
}

void HostCall::violation(const std::string& what)
{
  // The entry's name goes in front, as in "class_register: no name space given".
  core().violations.push_back(std::string(mName) + ": " + what);
}

Entity* HostCall::liveAny(const void* p) { return check(p, std::nullopt); }

t_class* HostCall::liveClass(t_class* c)
{
  if (!mActive) return nullptr;
  if (!core().knownClass(c))
  {
    violation("passed a pointer that is no class");
    return nullptr;
  }
  return c;
}

Entity* HostCall::check(const void* p, std::optional<Kind> kind)
{
  if (!p || !mActive) return nullptr;
  Entity* e = core().find(p);
  if (!e)
  {
    violation("passed a pointer that is no host record");
    return nullptr;
  }
  // The kind is tested before alive, so a freed outlet passed as a clock is reported as the wrong
  // kind, not as freed.
  if (kind && e->kind != *kind)
  {
    violation(std::string("passed a ") + nounOf(e->kind) + " where a " + nounOf(*kind) +
              " belongs");
    return nullptr;
  }
  if (!e->alive)
  {
    violation("use of a freed " + core().describe(e));
    return nullptr;
  }
  return e;
}

} // namespace standin::detail
