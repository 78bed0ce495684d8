#pragma once
// Inner state of the stand-in host: every record the host made, its two threads, and the
// session's logs. One mutex guards all of it; it is never held while the host calls back into an
// object's code, since that code calls the host in turn.

#include "standin/StandinHost.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace standin::detail {

using SteadyClock = std::chrono::steady_clock;

enum class Kind { Box, Outlet, Clock, Qelem, BufferRef, Buffer, Attribute };
const char* nounOf(Kind kind);

// Every host record stays in the registry until the session ends, also after it was freed, so
// that a later use of its address is recognised as a use of a freed record.
struct Entity
{
  explicit Entity(Kind k) : kind(k) {}
  virtual ~Entity() = default;
  Kind  kind;
  bool  alive = true;
  void* handle = nullptr; // the address the object's code holds
};

struct OutletEntity;
struct AttributeEntity;

struct OutletRecord
{
  std::size_t             creationIndex;
  t_symbol*               selector;
  Atoms                   atoms;
  Thread                  thread;
  SteadyClock::time_point time;
};

// An object made by object_alloc: the storage belongs to the host.
struct BoxEntity final : Entity
{
  BoxEntity(t_class* c, std::size_t bytes);
  ~BoxEntity() override;
  t_class*                   cls;
  void*                      storage;
  std::vector<OutletEntity*> outlets; // in creation order
  OutletEntity*              dumpout = nullptr;
  std::vector<OutletRecord>  outputs;
  std::vector<TouchEvent>    touches;
  long                       signalInlets = -1;
  bool                       freeing = false;
};

struct OutletEntity final : Entity
{
  OutletEntity() : Entity(Kind::Outlet) {}
  BoxEntity*  owner = nullptr;
  std::size_t creationIndex = 0;
  std::string type;
};

// A routine that a host thread runs for an owner (clocks and queue elements).
struct RoutineEntity : Entity
{
  using Entity::Entity;
  t_object        header{};
  void*           owner = nullptr;
  method          fn = nullptr;
  bool            running = false;
  std::thread::id runningOn;
  bool            stopping = false; // being freed: no new run starts, and settings are dropped
};

struct ClockEntity final : RoutineEntity
{
  ClockEntity() : RoutineEntity(Kind::Clock) {}
  std::optional<SteadyClock::time_point> due;
  std::uint64_t order = 0;        // ties between equal due times go in setting order
  bool          lateTick = false; // freed without waiting: its pending tick still runs once
  bool          firable() const { return due && ((alive && !stopping) || lateTick); }
};

struct QelemEntity final : RoutineEntity
{
  QelemEntity() : RoutineEntity(Kind::Qelem) {}
  bool pending = false;
};

struct RefEntity final : Entity
{
  RefEntity() : Entity(Kind::BufferRef) {}
  t_object  header{};
  void*     owner = nullptr;
  t_symbol* name = nullptr;
};

using SampleBlock = std::shared_ptr<std::vector<float>>;

struct LockRecord
{
  SampleBlock      block; // keeps the locked block alive until the unlock
  std::thread::id  thread;
  const RefEntity* ref; // the reference that looked the buffer up for this lock, if any
};

// A buffer~. `alive` false means deleted; a deleted buffer stays reachable through the pointers
// its lockers hold until their unlocks.
struct BufferEntity final : Entity
{
  BufferEntity() : Entity(Kind::Buffer) {}
  t_object                header{};
  t_symbol*               name = nullptr;
  std::int64_t            frames = 0;
  std::int64_t            channels = 1;
  double                  sampleRate = 0.0;
  SampleBlock             block;
  std::vector<LockRecord> locks;
  // Per thread, the live reference that last looked this buffer up: the one a lock there belongs
  // to.
  std::vector<std::pair<std::thread::id, const RefEntity*>> lookedUpBy;
  int                                                       editDepth = 0;
  BufferFaults                                              faults;
  bool                                                      modifiedPending = false;
  std::vector<BufferEvent>                                  events;
};

struct AttributeEntity final : Entity
{
  AttributeEntity() : Entity(Kind::Attribute) {}
  t_object                                               header{};
  t_symbol*                                              name = nullptr;
  t_symbol*                                              type = nullptr;
  method                                                 getter = nullptr;
  method                                                 setter = nullptr;
  long                                                   offset = -1;
  bool                                                   clipMin = false;
  bool                                                   clipMax = false;
  double                                                 min = 0.0;
  double                                                 max = 0.0;
  std::vector<std::pair<t_symbol*, std::vector<t_atom>>> attrs;
};

struct HostThread
{
  std::thread                       thread;
  std::deque<std::function<void()>> tasks;
  bool                              busy = false;
  std::condition_variable           wake;
};

struct Core
{
  std::mutex              mutex;
  bool                    running = false;
  bool                    stopping = false;
  HostThread              main;
  HostThread              scheduler;
  std::condition_variable changed; // idleness and routine completion

  std::unordered_map<const void*, std::unique_ptr<Entity>> entities;
  std::vector<BoxEntity*>                                  boxes; // creation order
  std::vector<ClockEntity*>                                clocks;
  std::vector<RefEntity*>                                  refs;       // creation order
  std::vector<BufferEntity*>                               allBuffers; // deleted ones too
  std::unordered_map<const t_symbol*, BufferEntity*>       buffers;    // live, by name
  std::vector<std::unique_ptr<t_class>>                    classes;
  std::unordered_map<std::string, t_class*>                boxClasses;
  t_class*                                                 bufferClass = nullptr;
  std::unordered_set<const t_atom*> atomArrays; // handed out by atom_alloc_array
  std::uint64_t                     clockOrder = 0;
  SteadyClock::time_point           epoch; // logical time 0, the start of the session
  bool                              clockFreesWait = true;

  std::vector<std::string>     violations;
  std::vector<ConsoleLine>     console;
  std::vector<RefNotification> refNotifications;
  std::vector<std::string>     notices;

  void start();
  void stop();

  Entity* find(const void* p) const;
  template <typename E>
  E& add(std::unique_ptr<E> entity, void* handle)
  {
    E& ref = *entity;
    ref.handle = handle;
    entities.emplace(handle, std::move(entity));
    return ref;
  }
  bool        knownClass(const t_class* c) const;
  t_class*    classOf(const Entity* e) const;
  std::string describe(const Entity* e) const;

  // Queues a task on a host thread, behind the others or in front of them; the lock must be held.
  void queue(Thread thread, std::function<void()> task);
  void queueFront(Thread thread, std::function<void()> task);
  bool idle() const;

private:
  void mainLoop();
  void schedulerLoop();
  void runTask(HostThread& t, std::unique_lock<std::mutex>& lock);
  void fire(ClockEntity& clock, std::unique_lock<std::mutex>& lock);
};

Core&  core();
Thread currentThread();

// Entry of one exported call: takes the host lock, tells whether a session runs and records a
// violation when the call comes from a thread the host does not own. The host's own routines
// (called back from an entry that already checked, or run by the host itself) skip that check.
enum class Caller { ObjectCode, Host };

class HostCall
{
public:
  explicit HostCall(const char* name, Caller caller = Caller::ObjectCode);
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

  bool                          active() const { return mActive; }
  Core&                         host() { return core(); }
  std::unique_lock<std::mutex>& lock() { return mLock; }
  void                          violation(const std::string& what);

  // The live record at p of the given kind, or null; a non-null p that is unknown, of another
  // kind or freed is a violation.
  template <typename E>
  E* live(const void* p, Kind kind)
  {
    return static_cast<E*>(check(p, kind));
  }
  // Any live host record at p, or null (with a violation as above).
  Entity* liveAny(const void* p);
  // c when it is a class of this session, else null (with a violation).
  t_class* liveClass(t_class* c);

  // Runs f with the host lock released.
  template <typename F>
  void unlocked(F&& f)
  {
    mLock.unlock();
    f();
    mLock.lock();
  }

private:
  Entity*                      check(const void* p, std::optional<Kind> kind);
  const char*                  mName;
  std::unique_lock<std::mutex> mLock;
  bool                         mActive;
};

// Calls a routine registered as `method` through its real type.
template <typename F>
F as(method m)
{
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}

// Object-side operations shared by several entry points (Objects.cpp); called without the lock.
bool deliverMessage(t_object* x, t_symbol* selector, const Atoms& atoms);
void setAttribute(HostCall& call, BoxEntity& box, AttributeEntity& attr, std::vector<t_atom> atoms);
Atoms            getAttribute(HostCall& call, BoxEntity& box, AttributeEntity& attr);
AttributeEntity* findAttribute(const t_class* c, const t_symbol* name);
std::size_t fieldWidth(const t_symbol* type); // bytes of an offset attribute's field; 0: not served
void        recordConsole(HostCall& call, ConsoleLine::Kind kind, t_object* x, std::string text);

// Ends a clock or queue element: it never runs again, and a run in progress on another thread is
// waited for before it counts as freed, so that what the run does to its own record stays legal.
// A clock freed while the host's clocks do not wait (StandinHost::setClockFreesWait) is freed at
// once, and a tick it had pending runs once more, as one already under way would (Scheduling.cpp).
void stopRoutine(HostCall& call, RoutineEntity& routine);

// Loads a module and finds its entry point; modules are never unloaded (Loader.cpp).
using ExtMain = void (*)(void*);
ExtMain loadModule(const std::string& path, void** handle, std::string& error);

// Buffers (Buffers.cpp).
t_class* makeBufferClass(Core& host);
void     notifyOwners(HostCall& call, BufferEntity& buffer, t_symbol* msg);
void     markModified(HostCall& call, BufferEntity& buffer);
// The test driver's buffer~ creation, replacement and deletion.
void setHostBuffer(HostCall& call, t_symbol* name, std::int64_t channels,
                   const std::vector<float>& samples, double sampleRate);
void deleteHostBuffer(HostCall& call, t_symbol* name);

} // namespace standin::detail

// The class record. Opaque to the object.
struct maxclass
{
  struct Method
  {
    t_symbol*        name;
    method           fn;
    std::vector<int> types;
  };
  std::string                                    name;
  method                                         mnew = nullptr;
  method                                         mfree = nullptr;
  long                                           size = 0;
  std::vector<int>                               newTypes;
  std::vector<Method>                            methods;
  std::vector<standin::detail::AttributeEntity*> attributes;
  std::vector<standin::RegistrationEntry>        order;
  bool                                           dumpoutWrapped = false;
  std::string                                    nameSpace;

  const Method* findMethod(const t_symbol* selector) const
  {
    for (const Method& m : methods)
      if (m.name == selector) return &m;
    return nullptr;
  }
};
