#pragma once
// Test driver of the stand-in Max host.
//
// The stand-in host is two shared libraries, as in Max: `MaxAPI` exports the calls declared in
// StandinMaxCalls.hpp and this C++ driver, `MaxAudio` the audio API's calls declared in
// StandinAudioCalls.hpp (reach both through source/include/MaxAPI.hpp); each exports only names
// that its namesake in Max exports. Link a test with `zorvic_use_maxapi(<target>)` (defined in
// standin/CMakeLists.txt), which links both and places them next to the test on Windows.
//
// Session. One `StandinHost` at a time is the running host: its constructor starts the host's
// main thread and scheduler thread, its destructor frees what is left and stops them. Classes,
// objects, buffers and records belong to the session. A test fixture holds one and ends with
//     EXPECT_EQ(host.finish(), std::vector<std::string>{});
// `finish()` waits until the host is idle, frees every object still alive (newest first), adds a
// violation for every sample lock still held and returns the violations of the session.
//
// Threads. Host calls belong on the host's threads (gensym, gensym_tr and the atom_get/atom_set
// calls excepted). From the test thread use
//     host.run(Thread::Main, [&] { ... });        // runs there, waits for it
//     host.post(Thread::Scheduler, [&] { ... });  // runs there later, does not wait
// (`run` on the thread it is called from, or with Thread::Other, runs in place). Call the driver
// from the test thread; a host thread that waits for the other one while that one waits for it
// deadlocks, as in any host.
// `waitIdle(timeout)` returns true once no task is queued or running on either host thread, no
// clock is pending and no queue element is set (a job polled by a clock keeps the host busy).
// Host rules, as documented for Max: `defer` called on the scheduler thread puts the routine at
// the front of the main thread's queue; called on any other thread (the main thread or one the
// host does not own) it runs the routine at once, there. A set queue element runs once on the
// main thread however often it was set. A clock fires once on the scheduler thread:
// `clock_delay(c, n)` n milliseconds from now, `clock_set(c, when)` at the logical time `when`,
// milliseconds since the session started (a time already passed fires at once); a new setting
// replaces a pending one. Freeing a clock or queue element waits for its routine running on
// another thread (which may still set it meanwhile: that setting is dropped), and a freed one
// never fires. Max does not promise that wait for clocks: `setClockFreesWait(false)` (for the rest
// of the session) plays the worst case, in which object_free(clock) returns at once, a tick under
// way goes on, and a tick that was pending still runs once, at once, after the free.
// Buffer change notifications reach the owners' "notify" methods on the main thread.
//
// Objects. `loadExternal(path)` loads a module (dlopen / LoadLibrary) and calls its `ext_main`
// on the main thread; modules stay loaded for the life of the process, and every session that
// loads one calls its `ext_main` again. `createObject("zorvic.quenfold~ @source src")` splits the
// box text into atoms (see `parseAtoms` in StandinAtoms.hpp) and calls the box class's new routine
// on the main thread; null when the class is unknown or the routine returns null.
// `send(obj, "mincomponents 5", thread)` delivers a message as a box would: a method of that name
// (none: no arguments; A_GIMME: the atoms; private A_CANT methods are not reachable and give
// `doesn't understand "notify"` on the console), else an attribute of that name is set, else
// "get<attribute>" sends the value out of the dumpout outlet (for classes with
// class_dumpout_wrap), else the console shows `doesn't understand "<selector>"`. It returns
// whether the message was understood and waits until it was handled; `sendAsync` does not wait.
// `setAttribute` / `getAttribute` go through the attribute's filters and its setter or getter
// ("long" fields are 32-bit, "atom_long" 64-bit). The host reaches private methods only through
// object_method_imp / object_method_typed (e.g. from inside `run`). object_attr_touch is recorded
// (see `touches`); as in the real host it would inform clients attached to the object, never the
// object's own "notify" method. Objects come from object_alloc: storage zeroed, 64-byte aligned,
// owned by the host, kept (unusable) until the session ends so that late uses are recognised.
//
// Records (all thread-tagged, in the order they happened): `console()` (posts, warnings and
// errors with their object), `outputs(obj)` (what left which outlet and when; outlet 0 is the
// leftmost, and each new outlet stands left of the earlier ones), `outletTypes(obj)` (left to
// right: "" for untyped, "bang", "float", "list", "signal"), `touches(obj)` (object_attr_touch
// names), `signalInlets(obj)` (z_dsp_setup count, -1 when never called), `bufferEvents(name)` (the
// calls and messages a buffer received: "lock", "lock refused", "unlock", "edit_begin", "edit_end",
// "setsize", "sizeinsamps", "sr", "dirty", "getname", with their arguments), `refNotifications()`
// (every buffer_ref_notify call), `notices()` (noteworthy but legal host events, e.g. a buffer
// resized or deleted while locked keeping its old sample block until the unlock), `violations()`.
// `clearRecords()` empties all of them except the violations; `takeViolations()` returns and
// clears those (for tests that provoke them).
//
// Violations: a host call from a thread the host does not own; use of a freed object, outlet,
// clock, queue element or buffer reference (also a deferred routine, queue element or clock that
// would run for a freed object); a pointer that is no host object; a double free; an unlock
// without a lock; a sample lock still held when the buffer reference or object that took it is
// freed (a lock belongs to the reference through which the locking thread last looked the buffer
// up) or when the session finishes; an object freed with its clock or queue element still
// allocated; a buffer reference that outlived its freed owner when a notification would reach
// that owner; an edit end without a begin; a registration the stand-in cannot serve (method
// signatures other than none, A_GIMME, A_GIMMEBACK or A_CANT; new routines other than A_GIMME or
// none; offset attributes of types other than "char", "long", "atom_long", "float32", "float64",
// "symbol", "atom").
//
// Buffers. `setBuffer(name, channels, interleaved, sampleRate)` creates the buffer~ called name
// or replaces its content (frames = samples / channels); `createBuffer(name, frames, channels,
// rate)` makes a silent one; `deleteBuffer(name)`; `readBuffer(name)`; `bufferObject(name)` is
// the live buffer object or null; `setBufferFaults(name, {refuseResize, refuseLock})` makes a
// buffer ignore resizes or refuse to lock. Samples are interleaved float frames by channels. The
// messages "setsize" (size in ms, channels), "sizeinsamps" (frames, channels) and "sr" (rate),
// sent with object_method_typed, and "dirty" and "getname" (the name symbol), sent with
// object_method_imp, take effect before the call that sends them returns; a size is at least 0
// frames and 1 channel, and one beyond 2^28 samples is refused with a console error. A buffer
// with no frames cannot be locked. A buffer resized, replaced or deleted while locked keeps the old
// sample block alive until the matching unlock. Owners of buffer references to a name are notified
// (their private "notify" method with the name, the message, the buffer object and null) with
// "globalsymbol_binding" when the buffer appears, "buffer_modified" after a change (coalesced)
// and "globalsymbol_unbinding" before it goes.
//
// Classes. `classInfo(name)` describes a registered class: methods with argument codes,
// attributes with type, getter/setter, offset, clip filter and attribute-attributes ("style",
// "enumvals", "label", ...), and the whole registration order.
//
// Deliberately absent: patchers, signal processing (z_dsp_setup only records), presets,
// dictionaries, translation (gensym_tr returns gensym of its text). A host call made while no
// session runs (say, from a thread an object left behind) does nothing and says so on stderr.
//
// With GCC's -Wextra, casting a routine straight to `method` warns (-Wcast-function-type); cast
// through `void (*)()`: reinterpret_cast<method>(reinterpret_cast<void (*)()>(routine)).

#include "standin/StandinAtoms.hpp"
#include "standin/StandinAudioCalls.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

enum class Thread { Main, Scheduler, Other };
STANDIN_API const char* toString(Thread thread);

struct ConsoleLine
{
  enum class Kind { Post, Warning, Error };
  Kind        kind;
  t_object*   object;
  std::string text;
  Thread      thread;
};

struct OutletEvent
{
  int       outlet;   // position from the left
  t_symbol* selector; // "bang", "float", or the message of a dumpout output
  Atoms     atoms;
  Thread    thread;
  std::chrono::steady_clock::time_point time;
};

struct TouchEvent
{
  t_symbol* attribute;
  Thread    thread;
};

struct BufferEvent
{
  std::string what;
  Atoms       args;
  Thread      thread;
};

struct RefNotification
{
  std::string bufferName; // the name the reference was made with
  t_symbol*   s;
  t_symbol*   msg;
  void*       sender;
  Thread      thread;
};

struct BufferContents
{
  std::int64_t       frames;
  std::int64_t       channels;
  double             sampleRate;
  std::vector<float> samples; // interleaved
};

struct BufferFaults
{
  bool refuseResize = false;
  bool refuseLock = false;
};

struct MethodInfo
{
  std::string      name;
  std::vector<int> types;
};

struct AttributeInfo
{
  std::string                                name;
  std::string                                type;
  bool                                       hasGetter = false;
  bool                                       hasSetter = false;
  long                                       offset = -1; // -1: served by its getter and setter
  bool                                       clipMin = false;
  bool                                       clipMax = false;
  double                                     min = 0.0;
  double                                     max = 0.0;
  std::vector<std::pair<std::string, Atoms>> attrs; // in order of first setting
  const Atoms*                               attr(const std::string& attrName) const
  {
    for (const auto& entry : attrs)
      if (entry.first == attrName) return &entry.second;
    return nullptr;
  }
};

struct RegistrationEntry
{
  bool        attribute; // false: method
  std::string name;
  friend bool operator==(const RegistrationEntry& a, const RegistrationEntry& b)
  {
    return a.attribute == b.attribute && a.name == b.name;
  }
};

struct ClassInfo
{
  std::string                    name;
  std::string                    nameSpace; // empty until class_register
  long                           size = 0;
  std::vector<int>               newTypes;
  bool                           dumpoutWrapped = false;
  std::vector<MethodInfo>        methods;
  std::vector<AttributeInfo>     attributes;
  std::vector<RegistrationEntry> order;
  const MethodInfo*              method(const std::string& methodName) const
  {
    for (const auto& m : methods)
      if (m.name == methodName) return &m;
    return nullptr;
  }
  const AttributeInfo* attribute(const std::string& attributeName) const
  {
    for (const auto& a : attributes)
      if (a.name == attributeName) return &a;
    return nullptr;
  }
};

class STANDIN_API StandinHost
{
public:
  StandinHost();
  ~StandinHost();
  StandinHost(const StandinHost&) = delete;
  StandinHost& operator=(const StandinHost&) = delete;

  // Threads.
  void                     run(Thread thread, const std::function<void()>& task);
  void                     post(Thread thread, std::function<void()> task);
  bool                     waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void                     setClockFreesWait(bool waits);
  std::vector<std::string> finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Externals and objects.
  bool      loadExternal(const std::string& path);
  t_object* createObject(const std::string& boxText);
  void      freeObject(t_object* object);
  bool      send(t_object* object, const std::string& message, Thread thread = Thread::Main);
  void      sendAsync(t_object* object, const std::string& message, Thread thread);
  void      setAttribute(t_object* object, const std::string& name, const Atoms& atoms,
                         Thread thread = Thread::Main);
  Atoms     getAttribute(t_object* object, const std::string& name, Thread thread = Thread::Main);
  std::optional<ClassInfo> classInfo(const std::string& className) const;

  // Buffers.
  void setBuffer(const std::string& name, std::int64_t channels, const std::vector<float>& samples,
                 double sampleRate);
  void createBuffer(const std::string& name, std::int64_t frames, std::int64_t channels,
                    double sampleRate);
  void deleteBuffer(const std::string& name);
  std::optional<BufferContents> readBuffer(const std::string& name) const;
  t_buffer_obj*                 bufferObject(const std::string& name) const;
  void                          setBufferFaults(const std::string& name, BufferFaults faults);

  // Records.
  std::vector<ConsoleLine>     console() const;
  std::vector<OutletEvent>     outputs(const t_object* object) const;
  std::vector<std::string>     outletTypes(const t_object* object) const;
  std::vector<TouchEvent>      touches(const t_object* object) const;
  long                         signalInlets(const t_object* object) const;
  std::vector<BufferEvent>     bufferEvents(const std::string& name) const;
  std::vector<RefNotification> refNotifications() const;
  std::vector<std::string>     notices() const;
  std::vector<std::string>     violations() const;
  std::vector<std::string>     takeViolations();
  void                         clearRecords();

private:
  bool mFinished = false;
};

} // namespace standin
