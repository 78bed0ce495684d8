// The test driver: sessions, work on the host threads, objects, buffers and the records.

#include "Core.hpp"

#include <algorithm>
#include <cstdio>

using namespace standin::detail;

namespace standin {

namespace {

using NewGimme = void* (*) (t_symbol*, long, t_atom*);
using NewPlain = void* (*) ();

// Freed boxes are returned as well, so a test can still read what an object recorded after it is
// gone. The callers hold the host mutex.
const BoxEntity* recordedBox(const Core& host, const t_object* object)
{
  const Entity* e = host.find(object);
  return e && e->kind == Kind::Box ? static_cast<const BoxEntity*>(e) : nullptr;
}

// A message text split into its selector and arguments; null selector when it starts with no word.
std::pair<t_symbol*, Atoms> splitMessage(const std::string& message)
{
  Atoms atoms = parseAtoms(message);
  if (atoms.empty() || atoms.front().type != Atom::Type::Symbol) return {nullptr, {}};
  t_symbol* selector = atoms.front().s;
  atoms.erase(atoms.begin());
  return {selector, std::move(atoms)};
}

bool deliverText(t_object* object, const std::string& message)
{
  auto [selector, atoms] = splitMessage(message);
  // deliverMessage opens its own HostCall, so none is open here yet. The one below serves only the
  // error line.
  if (selector) return deliverMessage(object, selector, atoms);
  HostCall call("send");
  if (call.active())
    recordConsole(call, ConsoleLine::Kind::Error, object, "message without a selector: " + message);
  return false;
}

AttributeInfo describeAttribute(const AttributeEntity& attr)
{
  AttributeInfo info;
  info.name = attr.name->s_name;
  info.type = attr.type->s_name;
  info.hasGetter = attr.getter != nullptr;
  info.hasSetter = attr.setter != nullptr;
  info.offset = attr.offset;
  info.clipMin = attr.clipMin;
  info.clipMax = attr.clipMax;
  info.min = attr.min;
  info.max = attr.max;
  for (const auto& [name, atoms] : attr.attrs)
    info.attrs.emplace_back(name->s_name, fromMax(static_cast<long>(atoms.size()), atoms.data()));
  return info;
}

} // namespace

const char* toString(Thread thread)
{
  switch (thread)
  {
  case Thread::Main: return "main";
  case Thread::Scheduler: return "scheduler";
  case Thread::Other: return "other";
  }
  return "?";
}

StandinHost::StandinHost() { core().start(); }

// finish returns the violations still on record even if it ran before, so whatever the test has
// not removed with takeViolations is printed. The host threads are stopped last, since finish
// needs them.
StandinHost::~StandinHost()
{
  for (const std::string& v : finish(std::chrono::seconds(2)))
    std::fprintf(stderr, "stand-in host violation: %s\n", v.c_str());
  core().stop();
}

// Returns only once the task is done. Work for Thread::Other, or for the thread already running,
// is done on the spot: queueing to the own thread and then waiting would deadlock. Do not call it
// with the host mutex held, since that mutex is locked here and again after the task.
void StandinHost::run(Thread thread, const std::function<void()>& task)
{
  if (thread == Thread::Other || currentThread() == thread)
  {
    task();
    return;
  }
  Core&                        host = core();
  bool                         done = false;
  std::unique_lock<std::mutex> lock(host.mutex);
  // Capturing by reference is sound because this frame waits for the task to end.
  host.queue(thread, [&] {
    task();
    // Taken after the task, which may need the mutex for its own host calls. Setting done under it
    // means the waiting thread cannot miss the change between its check and its sleep.
    std::lock_guard<std::mutex> guard(host.mutex);
    done = true;
    host.changed.notify_all();
  });
  host.changed.wait(lock, [&] { return done; });
}

// Returns without waiting, so the task must own what it uses. Thread::Other goes to the main queue
// here, whereas run does such work on the calling thread.
void StandinHost::post(Thread thread, std::function<void()> task)
{
  std::lock_guard<std::mutex> lock(core().mutex);
  core().queue(thread == Thread::Other ? Thread::Main : thread, std::move(task));
}

// Returns at once if the host is already idle, and false if the timeout passes first. The wait
// releases the mutex, so the host threads can go on working.
bool StandinHost::waitIdle(std::chrono::milliseconds timeout)
{
  Core&                        host = core();
  std::unique_lock<std::mutex> lock(host.mutex);
  return host.changed.wait_for(lock, timeout, [&] { return host.idle(); });
}

// Chooses how stopRoutine treats clocks. With true, freeing a clock waits for a run in progress on
// another thread; with false it returns at once, and a clock that was set is made due immediately
// as a late tick.
void StandinHost::setClockFreesWait(bool waits)
{
  std::lock_guard<std::mutex> lock(core().mutex);
  core().clockFreesWait = waits;
}

// Winds the session down once: waits for pending work, frees the remaining objects, then looks for
// buffers still locked. Later calls skip this and just return the current violations.
std::vector<std::string> StandinHost::finish(std::chrono::milliseconds timeout)
{
  if (!mFinished)
  {
    mFinished = true;
    Core& host = core();
    // A timeout is recorded but does not stop the clean-up, so the objects are still freed and
    // checked.
    if (!waitIdle(timeout))
    {
      std::lock_guard<std::mutex> lock(host.mutex);
      host.violations.push_back("finish: the host did not become idle in time");
    }
    run(Thread::Main, [&] {
      std::vector<void*> alive;
      {
        // The pointers are collected under the lock and freed after it is released, because the
        // free routines make host calls that need the mutex. Walking backwards frees the newest
        // objects first.
        std::lock_guard<std::mutex> lock(host.mutex);
        for (auto it = host.boxes.rbegin(); it != host.boxes.rend(); ++it)
          if ((*it)->alive && !(*it)->freeing) alive.push_back((*it)->storage);
      }
      for (void* x : alive) object_free(x);
    });
    // Freeing can leave work behind, such as the late tick of a clock, so the host gets time to
    // settle before the locks are checked.
    waitIdle(timeout);
    std::lock_guard<std::mutex> lock(host.mutex);
    for (const BufferEntity* b : host.allBuffers)
      if (!b->locks.empty())
        host.violations.push_back("finish: " + host.describe(b) + " is still locked");
  }
  return violations();
}

// A module that cannot be loaded gives a console line and false, not a violation. Otherwise its
// entry point has finished on the main thread by the time true is returned.
bool StandinHost::loadExternal(const std::string& path)
{
  void*       module = nullptr;
  std::string error;
  ExtMain     entry = loadModule(path, &module, error);
  if (!entry)
  {
    std::lock_guard<std::mutex> lock(core().mutex);
    core().console.push_back(
        {ConsoleLine::Kind::Error, nullptr, "cannot load " + path + ": " + error, currentThread()});
    return false;
  }
  run(Thread::Main, [&] { entry(module); });
  return true;
}

// The first word names the class and the rest become arguments. The result is null if the text
// starts with no word, the class is unknown or the new routine returns null.
t_object* StandinHost::createObject(const std::string& boxText)
{
  void* object = nullptr;
  run(Thread::Main, [&] {
    auto [name, arguments] = splitMessage(boxText);
    method mnew = nullptr;
    bool   gimme = false;
    {
      // This scope ends before the new routine is called, because that routine makes host calls of
      // its own, object_alloc among them. What it needs is copied out first.
      HostCall call("box", Caller::Host);
      auto found = name ? call.host().boxClasses.find(name->s_name) : call.host().boxClasses.end();
      if (found == call.host().boxClasses.end())
      {
        recordConsole(call, ConsoleLine::Kind::Error, nullptr, boxText + ": No such object");
        return;
      }
      mnew = found->second->mnew;
      gimme = !found->second->newTypes.empty();
    }
    std::vector<t_atom> argv = toMax(arguments);
    // Only a class that declares argument types receives the name and arguments; for any other,
    // the arguments in the box text are dropped.
    object = gimme ? as<NewGimme>(mnew)(name, static_cast<long>(argv.size()), argv.data())
                   : as<NewPlain>(mnew)();
    HostCall      call("box", Caller::Host);
    const Entity* e = object ? call.host().find(object) : nullptr;
    // A null result is a legitimate refusal and passes without comment. Anything else must be a
    // box known to the host, or the external has returned a pointer of its own making.
    if (object && (!e || e->kind != Kind::Box))
      call.violation("the new routine of \"" + std::string(name->s_name) +
                     "\" returned no object made by object_alloc");
  });
  return static_cast<t_object*>(object);
}

void StandinHost::freeObject(t_object* object)
{
  run(Thread::Main, [&] { object_free(object); });
}

bool StandinHost::send(t_object* object, const std::string& message, Thread thread)
{
  bool understood = false;
  run(thread, [&] { understood = deliverText(object, message); });
  return understood;
}

// Object and message are captured by value because the caller may have moved on when the task
// runs. The result of the delivery is dropped; an unknown message still shows on the console.
void StandinHost::sendAsync(t_object* object, const std::string& message, Thread thread)
{
  post(thread, [object, message] { deliverText(object, message); });
}

void StandinHost::setAttribute(t_object* object, const std::string& name, const Atoms& atoms,
                               Thread thread)
{
  run(thread, [&] {
    HostCall call("setAttribute");
    auto*    box = call.live<BoxEntity>(object, Kind::Box);
    if (!box) return;
    // An unknown name is a violation here because the test itself asked for it, unlike an unknown
    // '@' name in a box text, which is a console error.
    if (AttributeEntity* attr = findAttribute(box->cls, gensym(name.c_str())))
      detail::setAttribute(call, *box, *attr, toMax(atoms));
    else
      call.violation("class \"" + box->cls->name + "\" has no attribute \"" + name + "\"");
  });
}

// An empty result can mean a dead object, an unknown attribute or a value without atoms; the
// violations tell the first two apart from the last.
Atoms StandinHost::getAttribute(t_object* object, const std::string& name, Thread thread)
{
  Atoms value;
  run(thread, [&] {
    HostCall call("getAttribute");
    auto*    box = call.live<BoxEntity>(object, Kind::Box);
    if (!box) return;
    if (AttributeEntity* attr = findAttribute(box->cls, gensym(name.c_str())))
      value = detail::getAttribute(call, *box, *attr);
    else
      call.violation("class \"" + box->cls->name + "\" has no attribute \"" + name + "\"");
  });
  return value;
}

// Everything is copied while the lock is held, so the result stays valid whatever happens to the
// class later.
std::optional<ClassInfo> StandinHost::classInfo(const std::string& className) const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  const t_class*              c = nullptr;
  for (const auto& owned : core().classes)
    if (owned->name == className) c = owned.get(); // the latest of that name
  if (!c) return std::nullopt;
  ClassInfo info;
  info.name = c->name;
  info.nameSpace = c->nameSpace;
  info.size = c->size;
  info.newTypes = c->newTypes;
  info.dumpoutWrapped = c->dumpoutWrapped;
  for (const t_class::Method& m : c->methods) info.methods.push_back({m.name->s_name, m.types});
  for (const AttributeEntity* attr : c->attributes)
    info.attributes.push_back(describeAttribute(*attr));
  info.order = c->order;
  return info;
}

void StandinHost::setBuffer(const std::string& name, std::int64_t channels,
                            const std::vector<float>& samples, double sampleRate)
{
  run(Thread::Main, [&] {
    HostCall call("setBuffer", Caller::Host);
    setHostBuffer(call, gensym(name.c_str()), channels, samples, sampleRate);
  });
}

void StandinHost::createBuffer(const std::string& name, std::int64_t frames, std::int64_t channels,
                               double sampleRate)
{
  // Makes silence of the right length: 100 frames in 2 channels need 200 samples. Negative frames
  // count as 0 and fewer than one channel as 1, but just for this product; setBuffer receives
  // channels as given.
  const std::int64_t samples =
      std::max<std::int64_t>(frames, 0) * std::max<std::int64_t>(channels, 1);
  setBuffer(name, channels, std::vector<float>(static_cast<std::size_t>(samples), 0.0f),
            sampleRate);
}

void StandinHost::deleteBuffer(const std::string& name)
{
  run(Thread::Main, [&] {
    HostCall call("deleteBuffer", Caller::Host);
    deleteHostBuffer(call, gensym(name.c_str()));
  });
}

std::optional<BufferContents> StandinHost::readBuffer(const std::string& name) const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  auto                        found = core().buffers.find(gensym(name.c_str()));
  if (found == core().buffers.end()) return std::nullopt;
  const BufferEntity& b = *found->second;
  // The samples are copied under the lock, so later writes to the buffer do not show in the
  // result.
  return BufferContents{b.frames, b.channels, b.sampleRate, *b.block};
}

// Unlike readBuffer, this hands out the host's own object rather than a copy, or null if no buffer
// has that name.
t_buffer_obj* StandinHost::bufferObject(const std::string& name) const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  auto                        found = core().buffers.find(gensym(name.c_str()));
  return found == core().buffers.end() ? nullptr : &found->second->header;
}

void StandinHost::setBufferFaults(const std::string& name, BufferFaults faults)
{
  std::lock_guard<std::mutex> lock(core().mutex);
  auto                        found = core().buffers.find(gensym(name.c_str()));
  if (found != core().buffers.end()) found->second->faults = faults;
}

std::vector<ConsoleLine> StandinHost::console() const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  return core().console;
}

std::vector<OutletEvent> StandinHost::outputs(const t_object* object) const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  std::vector<OutletEvent>    events;
  if (const BoxEntity* box = recordedBox(core(), object))
  {
    const std::size_t count = box->outlets.size();
    for (const OutletRecord& r : box->outputs)
      events.push_back(
          {static_cast<int>(count - 1 - r.creationIndex), r.selector, r.atoms, r.thread, r.time});
  }
  return events;
}

std::vector<std::string> StandinHost::outletTypes(const t_object* object) const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  std::vector<std::string>    types;
  if (const BoxEntity* box = recordedBox(core(), object))
    for (auto it = box->outlets.rbegin(); it != box->outlets.rend(); ++it)
      types.push_back((*it)->type);
  return types;
}

std::vector<TouchEvent> StandinHost::touches(const t_object* object) const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  const BoxEntity*            box = recordedBox(core(), object);
  return box ? box->touches : std::vector<TouchEvent>{};
}

long StandinHost::signalInlets(const t_object* object) const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  const BoxEntity*            box = recordedBox(core(), object);
  // -1 means no such box, which keeps it apart from a box with 0 signal inlets.
  return box ? box->signalInlets : -1;
}

std::vector<BufferEvent> StandinHost::bufferEvents(const std::string& name) const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  std::vector<BufferEvent>    events;
  const t_symbol*             symbol = gensym(name.c_str());
  // Searches allBuffers, not the map of names, so events of several buffers that have carried this
  // name are all included, one buffer after another. Symbols are unique for each name, so
  // comparing pointers is enough.
  for (const BufferEntity* b : core().allBuffers)
    if (b->name == symbol) events.insert(events.end(), b->events.begin(), b->events.end());
  return events;
}

std::vector<RefNotification> StandinHost::refNotifications() const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  return core().refNotifications;
}

std::vector<std::string> StandinHost::notices() const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  return core().notices;
}

std::vector<std::string> StandinHost::violations() const
{
  std::lock_guard<std::mutex> lock(core().mutex);
  return core().violations;
}

// Hands over the violations and leaves the list empty, so a test that expects some can take them
// and finish will not return them again.
std::vector<std::string> StandinHost::takeViolations()
{
  std::lock_guard<std::mutex> lock(core().mutex);
  std::vector<std::string>    taken;
  taken.swap(core().violations);
  return taken;
}

// Gives a test a clean start for its next step. Violations are kept on purpose of the check at the
// end; takeViolations is what removes them.
void StandinHost::clearRecords()
{
  std::lock_guard<std::mutex> lock(core().mutex);
  Core&                       host = core();
  host.console.clear();
  host.refNotifications.clear();
  host.notices.clear();
  for (BoxEntity* box : host.boxes)
  {
    box->outputs.clear();
    box->touches.clear();
  }
  for (BufferEntity* b : host.allBuffers) b->events.clear();
}

} // namespace standin
