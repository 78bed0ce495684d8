// Buffers: buffer~ objects with their messages, buffer references, sample locks and the
// notifications sent to the owners of references.

#include "AudioService.hpp"
#include "Core.hpp"

#include <algorithm>
#include <cmath>

using namespace standin::detail;
using standin::Atoms;
using standin::ConsoleLine;
using standin::Thread;

namespace {

// Keeps buffers by name and lends out their samples. A reference stores a name and an owner, and
// looks the buffer up again at each use, so it can exist before the buffer does. Samples sit in a
// shared block that each lock also holds, so a resize or deletion replaces or drops the buffer's
// share while locked memory stays valid. Changes reach the owners of references through
// notifyOwners, which runs their notify methods with the host unlocked; markModified defers that
// to a task on the main thread.
constexpr std::int64_t kMaxChannels = 4096;
constexpr std::int64_t kMaxSamples = std::int64_t(1)
                                     << 28; // larger blocks are refused, as out of memory

using Notify = t_max_err (*)(void*, t_symbol*, t_symbol*, void*, void*);

// Only stores the handler under the generic type. It has to be cast back to its real signature
// before the call, as notifyOwners does for notify.
template <typename F>
method toMethod(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void logEvent(BufferEntity& b, const char* what, Atoms args = {})
{
  b.events.push_back({what, std::move(args), currentThread()});
}

// The buffer at p; a deleted buffer is still served to those who hold its lock.
BufferEntity* findBuffer(HostCall& call, const void* p, bool servedWhileLocked)
{
  if (!call.active()) return nullptr;
  if (!p)
  {
    call.violation("no buffer given");
    return nullptr;
  }
  Entity* e = call.host().find(p);
  // Unlocking and the size and rate getters ask for this, so a lock holder can finish after the
  // buffer is deleted. Locking, editing and messages do not, and take the live lookup below.
  if (servedWhileLocked && e && e->kind == Kind::Buffer && !e->alive &&
      !static_cast<BufferEntity*>(e)->locks.empty())
    return static_cast<BufferEntity*>(e);
  return call.live<BufferEntity>(p, Kind::Buffer);
}

void replaceBlock(HostCall& call, BufferEntity& b, std::int64_t frames, std::int64_t channels,
                  const std::vector<float>* samples)
{
  if (!b.locks.empty())
    call.host().notices.push_back(
        call.host().describe(&b) +
        " changed while locked: the locked sample block stays alive until its unlock");
  // A new block is made instead of resizing the old one in place, since that could move memory to
  // which lock holders have raw pointers. Whatever the given samples do not fill stays zero.
  auto block =
      std::make_shared<std::vector<float>>(static_cast<std::size_t>(frames * channels), 0.0f);
  if (samples)
    std::copy_n(samples->begin(), std::min(samples->size(), block->size()), block->begin());
  b.block = std::move(block);
  b.frames = frames;
  b.channels = channels;
}

// The old contents are not carried over: the new block is all zeros. A refused resize leaves
// block, frame count and channel count as they were.
void resize(HostCall& call, BufferEntity& b, std::int64_t frames, std::int64_t channels)
{
  if (b.faults.refuseResize) return;
  frames = std::max<std::int64_t>(frames, 0);
  channels = std::clamp<std::int64_t>(channels, 1, kMaxChannels);
  // Dividing the limit avoids overflow in frames * channels. With 2 channels, up to 134217728
  // frames are accepted.
  if (frames > kMaxSamples / channels)
  {
    recordConsole(call, ConsoleLine::Kind::Error, &b.header,
                  "buffer~ " + std::string(b.name->s_name) + ": out of memory for " +
                      std::to_string(frames) + " frames of " + std::to_string(channels) +
                      " channels");
    return;
  }
  replaceBlock(call, b, frames, channels, nullptr);
}

std::int64_t framesOfMilliseconds(double ms, double sampleRate)
{
  const double frames = ms * sampleRate / 1000.0;
  if (!(frames > 0.0)) return 0; // also NaN
  // The cap lies one above the limit, so a huge or infinite length stays within llround's range
  // yet still fails the size check in resize. 500 ms at 44100 Hz gives 22050 frames.
  return std::llround(std::min(frames, static_cast<double>(kMaxSamples) + 1.0));
}

void setsizeMessage(void* x, t_symbol*, long ac, t_atom* av)
{
  HostCall      call("buffer~ setsize", Caller::Host);
  BufferEntity* b = findBuffer(call, x, false);
  if (!b) return;
  logEvent(*b, "setsize", standin::fromMax(ac, av));
  // Without arguments the length is 0 and the buffer becomes empty; without a second argument the
  // channel count is kept.
  const double ms = ac > 0 ? atom_getfloat(av) : 0.0;
  resize(call, *b, framesOfMilliseconds(ms, b->sampleRate),
         ac > 1 ? atom_getlong(av + 1) : b->channels);
}

void sizeinsampsMessage(void* x, t_symbol*, long ac, t_atom* av)
{
  HostCall      call("buffer~ sizeinsamps", Caller::Host);
  BufferEntity* b = findBuffer(call, x, false);
  if (!b) return;
  logEvent(*b, "sizeinsamps", standin::fromMax(ac, av));
  // The length is already in frames, so the sample rate plays no part.
  resize(call, *b, ac > 0 ? atom_getlong(av) : 0, ac > 1 ? atom_getlong(av + 1) : b->channels);
}

void srMessage(void* x, t_symbol*, long ac, t_atom* av)
{
  HostCall      call("buffer~ sr", Caller::Host);
  BufferEntity* b = findBuffer(call, x, false);
  if (!b) return;
  logEvent(*b, "sr", standin::fromMax(ac, av));
  // Frames and samples stay, so the duration changes: 44100 frames last 1 s at 44100 Hz and 0.5 s
  // at 88200 Hz.
  if (ac > 0) b->sampleRate = atom_getfloat(av);
}

// The nine pointers match the object and the eight arguments p1 to p8 of object_method_imp.
void* dirtyMessage(void* x, void*, void*, void*, void*, void*, void*, void*, void*)
{
  HostCall      call("buffer~ dirty", Caller::Host);
  BufferEntity* b = findBuffer(call, x, false);
  if (!b) return nullptr;
  logEvent(*b, "dirty");
  markModified(call, *b);
  return nullptr;
}

void* getnameMessage(void* x, void*, void*, void*, void*, void*, void*, void*, void*)
{
  HostCall      call("buffer~ getname", Caller::Host);
  BufferEntity* b = findBuffer(call, x, false);
  if (!b) return nullptr;
  logEvent(*b, "getname");
  return b->name;
}

} // namespace

namespace standin::detail {

t_class* makeBufferClass(Core& host)
{
  auto c = std::make_unique<t_class>();
  c->name = "buffer~";
  c->size = sizeof(t_object);
  // A_GIMME handlers receive a symbol, a count and atoms; A_CANT handlers receive plain pointers
  // and are meant for calls from C code, not for typed messages.
  c->methods = {{gensym("setsize"), toMethod(setsizeMessage), {A_GIMME}},
                {gensym("sizeinsamps"), toMethod(sizeinsampsMessage), {A_GIMME}},
                {gensym("sr"), toMethod(srMessage), {A_GIMME}},
                {gensym("dirty"), toMethod(dirtyMessage), {A_CANT}},
                {gensym("getname"), toMethod(getnameMessage), {A_CANT}}};
  // Taken before the move, which leaves c empty and hands the class to the host.
  t_class* result = c.get();
  host.classes.push_back(std::move(c));
  return result;
}

void notifyOwners(HostCall& call, BufferEntity& buffer, t_symbol* msg)
{
  Core&                                 host = call.host();
  // Targets are gathered first and called afterwards, because a notify method may call back into
  // the host and change the list of references while the lock is released.
  std::vector<std::pair<void*, method>> targets;
  for (const RefEntity* ref : host.refs)
  {
    if (!ref->alive || ref->name != buffer.name || !ref->owner) continue;
    // An owner with several references to this buffer is notified once.
    if (std::any_of(targets.begin(), targets.end(),
                    [&](const auto& t) { return t.first == ref->owner; }))
      continue;
    const Entity* owner = host.find(ref->owner);
    if (!owner->alive)
    {
      call.violation("a buffer reference to \"" + std::string(buffer.name->s_name) +
                     "\" outlived its owner, a freed " + host.describe(owner) +
                     ", which would now be notified");
      continue;
    }
    const t_class*         c = host.classOf(owner);
    const t_class::Method* m = c ? c->findMethod(gensym("notify")) : nullptr;
    // An owner without a notify method is listed with a null routine, which the call loop skips.
    targets.emplace_back(ref->owner, m ? m->fn : nullptr);
  }
  // Copied while the host is still locked, so the calls below need not read the buffer's fields.
  void*     sender = &buffer.header;
  t_symbol* name = buffer.name;
  call.unlocked([&] {
    for (const auto& [owner, fn] : targets)
      if (fn) as<Notify>(fn)(owner, name, msg, sender, nullptr);
  });
}

void markModified(HostCall& call, BufferEntity& buffer)
{
  if (buffer.modifiedPending) return; // one notification for changes in a row
  buffer.modifiedPending = true;
  // The task may run after the buffer was deleted. Deletion only marks the record as dead, so the
  // pointer can still be followed and alive is checked before anyone is notified.
  BufferEntity* target = &buffer;
  call.host().queue(Thread::Main, [target] {
    HostCall notification("buffer notification", Caller::Host);
    if (!notification.active()) return;
    // Cleared before the owners are called, so that a change made from a notify method queues a
    // new notification.
    target->modifiedPending = false;
    if (target->alive) notifyOwners(notification, *target, gensym("buffer_modified"));
  });
}

void setHostBuffer(HostCall& call, t_symbol* name, std::int64_t channels,
                   const std::vector<float>& samples, double sampleRate)
{
  Core& host = call.host();
  channels = std::clamp<std::int64_t>(channels, 1, kMaxChannels);
  // Samples beyond the last whole frame are dropped: 7 samples on 2 channels make 3 frames and a
  // block of 6.
  const std::int64_t frames = static_cast<std::int64_t>(samples.size()) / channels;
  auto               existing = host.buffers.find(name);
  if (existing != host.buffers.end())
  {
    // An existing buffer is changed in place, so its object pointer stays the same for those who
    // hold it.
    BufferEntity& b = *existing->second;
    replaceBlock(call, b, frames, channels, &samples);
    b.sampleRate = sampleRate;
    markModified(call, b);
    return;
  }
  auto entity = std::make_unique<BufferEntity>();
  entity->name = name;
  entity->sampleRate = sampleRate;
  // Taken before the entity is moved into the host.
  t_object*     handle = &entity->header;
  BufferEntity& b = host.add(std::move(entity), handle);
  replaceBlock(call, b, frames, channels, &samples);
  host.allBuffers.push_back(&b);
  // The name is entered before the owners hear of the binding, so a lookup from their notify
  // methods finds the buffer.
  host.buffers.emplace(name, &b);
  notifyOwners(call, b, gensym("globalsymbol_binding"));
}

void deleteHostBuffer(HostCall& call, t_symbol* name)
{
  Core& host = call.host();
  auto  found = host.buffers.find(name);
  if (found == host.buffers.end()) return;
  BufferEntity& b = *found->second;
  // Sent while the name is still bound and the samples exist, so owners can still reach the buffer
  // from their notify methods.
  notifyOwners(call, b, gensym("globalsymbol_unbinding"));
  // Erased by name, not through the iterator found above, because the map may have changed while
  // the owners ran unlocked.
  host.buffers.erase(name);
  b.alive = false;
  // Gives up only the buffer's own share; each lock record keeps its block. The frame and channel
  // counts are left in place for the getters a lock holder may still call.
  b.block.reset();
  if (!b.locks.empty())
    host.notices.push_back(host.describe(&b) +
                           " deleted while locked: its sample block stays alive until its unlock");
}

} // namespace standin::detail

namespace standin::audio {

t_buffer_ref* buffer_ref_new(t_object* self, t_symbol* name)
{
  HostCall call("buffer_ref_new");
  if (!call.active()) return nullptr;
  auto ref = std::make_unique<RefEntity>();
  // A reference whose owner is null or not live is stored without one, and notifyOwners passes
  // over it.
  ref->owner = self && call.liveAny(self) ? self : nullptr;
  ref->name = name;
  t_object*  handle = &ref->header;
  RefEntity& added = call.host().add(std::move(ref), handle);
  call.host().refs.push_back(&added);
  return reinterpret_cast<t_buffer_ref*>(handle);
}

t_atom_long buffer_ref_exists(t_buffer_ref* x)
{
  HostCall call("buffer_ref_exists");
  auto*    ref = call.live<RefEntity>(x, Kind::BufferRef);
  return ref && call.host().buffers.count(ref->name) ? 1 : 0;
}

t_buffer_obj* buffer_ref_getobject(t_buffer_ref* x)
{
  HostCall call("buffer_ref_getobject");
  auto*    ref = call.live<RefEntity>(x, Kind::BufferRef);
  if (!ref) return nullptr;
  auto found = call.host().buffers.find(ref->name);
  if (found == call.host().buffers.end()) return nullptr;
  BufferEntity& b = *found->second;
  // Notes the reference through which this thread last reached the buffer, one entry per thread,
  // so that buffer_locksamples can tell which reference a lock came from.
  const auto    self = std::this_thread::get_id();
  auto          mine = std::find_if(b.lookedUpBy.begin(), b.lookedUpBy.end(),
                                    [&](const auto& e) { return e.first == self; });
  if (mine != b.lookedUpBy.end())
    mine->second = ref;
  else
    b.lookedUpBy.emplace_back(self, ref);
  return &b.header;
}

t_max_err buffer_ref_notify(t_buffer_ref* x, t_symbol* s, t_symbol* msg, void* sender, void* data)
{
  HostCall call("buffer_ref_notify");
  static_cast<void>(data);
  auto* ref = call.live<RefEntity>(x, Kind::BufferRef);
  if (!ref) return MAX_ERR_INVALID_PTR;
  // The notification is only recorded. The reference needs no update, since it finds its buffer by
  // name at each use.
  call.host().refNotifications.push_back(
      {ref->name ? ref->name->s_name : "", s, msg, sender, currentThread()});
  return MAX_ERR_NONE;
}

float* buffer_locksamples(t_buffer_obj* buffer_object)
{
  HostCall      call("buffer_locksamples");
  BufferEntity* b = findBuffer(call, buffer_object, false);
  if (!b) return nullptr;
  if (b->faults.refuseLock || b->frames == 0)
  {
    logEvent(*b, "lock refused");
    return nullptr; // an empty buffer has no samples to lock
  }
  logEvent(*b, "lock");
  const auto       self = std::this_thread::get_id();
  const RefEntity* ref = nullptr;
  for (const auto& [thread, lookedUp] : b->lookedUpBy)
    if (thread == self && lookedUp->alive) ref = lookedUp;
  // The record's share of the block keeps the returned pointer valid until the matching unlock,
  // whatever happens to the buffer. Each lock adds its own record, so locks can nest.
  b->locks.push_back({b->block, self, ref});
  return b->block->data();
}

void buffer_unlocksamples(t_buffer_obj* buffer_object)
{
  HostCall      call("buffer_unlocksamples");
  BufferEntity* b = findBuffer(call, buffer_object, true);
  if (!b) return;
  if (b->locks.empty())
  {
    call.violation("unlock of " + call.host().describe(b) + " without a lock");
    return;
  }
  const auto self = std::this_thread::get_id();
  // Searching from the back releases this thread's newest lock first. If the thread holds none,
  // the newest lock of another thread is released instead.
  auto       mine = std::find_if(b->locks.rbegin(), b->locks.rend(),
                                 [&](const LockRecord& l) { return l.thread == self; });
  // A reverse iterator's base lies one element further on, so prev gives the forward iterator that
  // erase needs.
  auto released = mine != b->locks.rend() ? std::prev(mine.base()) : std::prev(b->locks.end());
  // Moved out before the erase so that the block outlives its record and its owners can be counted
  // below.
  SampleBlock block = std::move(released->block);
  b->locks.erase(released);
  logEvent(*b, "unlock");
  // A count of 1 means this local is the last owner of a block the buffer no longer uses, so the
  // memory goes when the function returns.
  if (block && block != b->block && block.use_count() == 1)
    call.host().notices.push_back("an old sample block of " + call.host().describe(b) +
                                  " was released at its unlock");
}

t_atom_long buffer_getframecount(t_buffer_obj* buffer_object)
{
  HostCall      call("buffer_getframecount");
  BufferEntity* b = findBuffer(call, buffer_object, true);
  // Reports the current size: after a resize under lock, this is the new block's frame count, not
  // the locked one's.
  return b ? b->frames : 0;
}

t_atom_long buffer_getchannelcount(t_buffer_obj* buffer_object)
{
  HostCall      call("buffer_getchannelcount");
  BufferEntity* b = findBuffer(call, buffer_object, true);
  return b ? b->channels : 0;
}

t_atom_float buffer_getsamplerate(t_buffer_obj* buffer_object)
{
  HostCall      call("buffer_getsamplerate");
  BufferEntity* b = findBuffer(call, buffer_object, true);
  return b ? b->sampleRate : 0.0;
}

t_max_err buffer_edit_begin(t_buffer_obj* buffer_object)
{
  HostCall      call("buffer_edit_begin");
  BufferEntity* b = findBuffer(call, buffer_object, false);
  if (!b) return MAX_ERR_INVALID_PTR;
  // Edits nest: two begins need two ends to bring the depth back to 0.
  ++b->editDepth;
  logEvent(*b, "edit_begin");
  return MAX_ERR_NONE;
}

t_max_err buffer_edit_end(t_buffer_obj* buffer_object, long valid)
{
  HostCall      call("buffer_edit_end");
  BufferEntity* b = findBuffer(call, buffer_object, false);
  if (!b) return MAX_ERR_INVALID_PTR;
  // Logged before the depth check, so an end without a begin also shows up among the events. The
  // valid flag is only recorded.
  logEvent(*b, "edit_end", {valid});
  if (b->editDepth == 0)
  {
    call.violation("edit end of " + call.host().describe(b) + " without a begin");
    return MAX_ERR_GENERIC;
  }
  --b->editDepth;
  return MAX_ERR_NONE;
}

} // namespace standin::audio
