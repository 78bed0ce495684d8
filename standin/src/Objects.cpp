// Objects: allocation and freeing, box arguments, attribute access, messages, outlets, console.

#include "AudioService.hpp"
#include "Core.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace standin::detail;
using standin::Atom;
using standin::Atoms;
using standin::ConsoleLine;

namespace {

using Setter = t_max_err (*)(void*, t_object*, long, t_atom*);
using Getter = t_max_err (*)(void*, t_object*, long*, t_atom**);
using Plain = void (*)(void*);
using Gimme = void (*)(void*, t_symbol*, long, t_atom*);
using GimmeBack = t_max_err (*)(void*, t_symbol*, long, t_atom*, t_atom*);
using Imp = void* (*) (void*, void*, void*, void*, void*, void*, void*, void*, void*);

// Works in two passes: the first vsnprintf call only measures, the second writes. Measuring uses
// up a va_list, so it runs on a copy and leaves ap fresh for the real pass. A null format gives an
// empty string, and a formatting error gives back the raw format text.
std::string vformat(const char* fmt, va_list ap)
{
  if (!fmt) return {};
  va_list measure;
  va_copy(measure, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  if (n < 0) return fmt;
  std::string text(static_cast<std::size_t>(n), '\0');
  // The extra byte is for the terminator, which lands on the string's own. For "n=%d" with 12, n
  // is 4 and 5 bytes are offered; offering only 4 would cut the last digit.
  std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
  return text;
}

// The text is built before the HostCall is opened. A null x is accepted and gives a line tied to
// no object, but a non-null x that is not live drops the line.
void post(ConsoleLine::Kind kind, const char* name, t_object* x, const char* fmt, va_list ap)
{
  std::string text = vformat(fmt, ap);
  HostCall    call(name);
  if (!call.active()) return;
  if (x && !call.liveAny(x)) return;
  recordConsole(call, kind, x, std::move(text));
}

bool isAttributeArgument(const t_atom& a)
{
  // The symbol pointer is tested before its name is read. An empty name fails the '@' test at its
  // terminator, so it counts as a plain argument.
  return a.a_type == A_SYM && a.a_w.w_sym && a.a_w.w_sym->s_name[0] == '@';
}

t_atom_long truncated(double value)
{
  t_atom a;
  atom_setfloat(&a, value);
  return atom_getlong(&a); // saturates and maps NaN to 0
}

// Limits numbers without changing their atom type; symbols pass through untouched. A long is
// compared as a double and replaced by the truncated bound, so 9 against a maximum of 7.5 becomes
// 7.
void clip(const AttributeEntity& attr, t_atom& a)
{
  if (a.a_type == A_FLOAT)
  {
    if (attr.clipMin && a.a_w.w_float < attr.min) a.a_w.w_float = attr.min;
    if (attr.clipMax && a.a_w.w_float > attr.max) a.a_w.w_float = attr.max;
  }
  else if (a.a_type == A_LONG)
  {
    if (attr.clipMin && static_cast<double>(a.a_w.w_long) < attr.min)
      a.a_w.w_long = truncated(attr.min);
    if (attr.clipMax && static_cast<double>(a.a_w.w_long) > attr.max)
      a.a_w.w_long = truncated(attr.max);
  }
}

template <typename T>
void storeField(char* field, T value)
{
  // Copying bytes avoids any demand on the alignment of the field. The size comes from T, so the
  // cast at each call decides how many bytes of the object are overwritten.
  std::memcpy(field, &value, sizeof value);
}

template <typename T>
T loadField(const char* field)
{
  T value;
  std::memcpy(&value, field, sizeof value);
  return value;
}

// The attribute's type name decides how wide the write is, so it must match the member really
// declared at that offset. A name not listed here writes nothing.
void storeOffsetValue(const AttributeEntity& attr, char* field, const t_atom& a)
{
  const std::string type = attr.type->s_name;
  if (type == "char")
  {
    storeField(field, static_cast<char>(atom_getlong(&a)));
  }
  else if (type == "long")
  {
    constexpr t_atom_long lo = std::numeric_limits<std::int32_t>::min();
    constexpr t_atom_long hi = std::numeric_limits<std::int32_t>::max();
    // A "long" field is 32 bits wide here, while the atom may hold more. Clamping before the cast
    // turns 3000000000 into 2147483647 instead of letting it wrap to a negative number.
    storeField(field, static_cast<std::int32_t>(std::clamp(atom_getlong(&a), lo, hi)));
  }
  else if (type == "atom_long")
  {
    storeField(field, atom_getlong(&a));
  }
  else if (type == "float32")
  {
    storeField(field, static_cast<float>(atom_getfloat(&a)));
  }
  else if (type == "float64")
  {
    storeField(field, atom_getfloat(&a));
  }
  else if (type == "symbol")
  {
    storeField(field, atom_getsym(&a));
  }
  else if (type == "atom")
  {
    storeField(field, a);
  }
}

// Counterpart of storeOffsetValue, with the same widths. Whatever matches no name is read as a
// whole t_atom, so a type added there needs its own branch here too.
Atom loadOffsetValue(const AttributeEntity& attr, const char* field)
{
  const std::string type = attr.type->s_name;
  if (type == "char") return Atom(loadField<char>(field));
  if (type == "long") return Atom(loadField<std::int32_t>(field));
  if (type == "atom_long") return Atom(loadField<t_atom_long>(field));
  if (type == "float32") return Atom(static_cast<double>(loadField<float>(field)));
  if (type == "float64") return Atom(loadField<double>(field));
  if (type == "symbol") return Atom(loadField<t_symbol*>(field));
  return Atom::from(loadField<t_atom>(field));
}

void notUnderstood(HostCall& call, t_object* x, const t_symbol* selector)
{
  recordConsole(call, ConsoleLine::Kind::Error, x,
                "doesn't understand \"" + std::string(selector->s_name) + "\"");
}

// Runs the class's free routine, then marks the box and its outlets dead and reports what the
// object left behind. The record itself stays registered, which lets object_free recognise a
// second free.
void freeBox(HostCall& call, BoxEntity& box)
{
  Core& host = call.host();
  // Set before the free routine runs, so that an object_free on the same box from inside it is
  // reported as a double free. The box stays alive until the routine returns, because the routine
  // may still make host calls on it.
  box.freeing = true;
  method mfree = box.cls->mfree;
  void*  x = box.storage;
  if (mfree) call.unlocked([&] { as<Plain>(mfree)(x); });
  box.alive = false;
  for (OutletEntity* outlet : box.outlets) outlet->alive = false;
  // Has to come after the free routine, which is where an object gets its chance to free its
  // clocks and queue elements. Those it did free are no longer alive and are passed over.
  for (const auto& entry : host.entities)
  {
    const Entity& e = *entry.second;
    if ((e.kind == Kind::Clock || e.kind == Kind::Qelem) && e.alive &&
        static_cast<const RoutineEntity&>(e).owner == x)
      call.violation(host.describe(&box) + " freed with its " + nounOf(e.kind) +
                     " still allocated");
  }
  for (const BufferEntity* buffer : host.allBuffers)
  {
    for (const LockRecord& lock : buffer->locks)
    {
      // Locks whose reference is already dead are skipped: freeRef has reported them, and a second
      // violation for the same lock would be noise.
      if (!lock.ref || !lock.ref->alive || lock.ref->owner != x) continue;
      call.violation(host.describe(buffer) + " still locked when its owner, " +
                     host.describe(&box) + ", was freed");
      // One violation for each buffer is enough, however many locks the object holds on it.
      break;
    }
  }
  host.changed.notify_all();
}

// No external code runs here. The reference is marked dead even when it still holds a lock, and
// the lock record stays in the buffer.
void freeRef(HostCall& call, RefEntity& ref)
{
  Core& host = call.host();
  for (const BufferEntity* buffer : host.allBuffers)
  {
    for (const LockRecord& lock : buffer->locks)
    {
      if (lock.ref != &ref) continue;
      call.violation(host.describe(buffer) + " still locked when its reference was freed");
      break;
    }
  }
  ref.alive = false;
}

void* newOutlet(HostCall& call, void* x, const char* type)
{
  auto* box = call.live<BoxEntity>(x, Kind::Box);
  if (!box)
  {
    if (call.active() && !x) call.violation("no object given");
    return nullptr;
  }
  auto outlet = std::make_unique<OutletEntity>();
  outlet->owner = box;
  // Outlets are numbered from 0 in the order they are made. StandinHost::outputs turns this number
  // into a position later, so it must stay equal to the index in box->outlets.
  outlet->creationIndex = box->outlets.size();
  outlet->type = type ? type : "";
  // Taken before the move, which leaves the unique_ptr empty. The host owns the outlet from then
  // on; the box and the caller hold plain pointers.
  OutletEntity* handle = outlet.get();
  call.host().add(std::move(outlet), handle);
  box->outlets.push_back(handle);
  return handle;
}

// Sends nothing onward: the event is appended to the owning box's outputs with the calling thread
// and the time, for the test to read back.
void emit(HostCall& call, void* o, const char* selector, Atoms atoms)
{
  auto* outlet = call.live<OutletEntity>(o, Kind::Outlet);
  if (!outlet)
  {
    if (call.active() && !o) call.violation("no outlet given");
    return;
  }
  outlet->owner->outputs.push_back({outlet->creationIndex, gensym(selector), std::move(atoms),
                                    currentThread(), SteadyClock::now()});
}

} // namespace

namespace standin::detail {

void recordConsole(HostCall& call, ConsoleLine::Kind kind, t_object* x, std::string text)
{
  call.host().console.push_back({kind, x, std::move(text), currentThread()});
}

// Values are clipped first, so a custom setter also receives them within the limits. A setter
// takes precedence over the offset, and storing into the object is then left to it.
void setAttribute(HostCall& call, BoxEntity& box, AttributeEntity& attr, std::vector<t_atom> atoms)
{
  for (t_atom& a : atoms) clip(attr, a);
  void* x = box.storage;
  if (attr.setter)
  {
    method    setter = attr.setter;
    t_object* handle = &attr.header;
    // The setter is external code that may make host calls of its own, so it runs unlocked. What
    // it needs was copied into locals beforehand.
    call.unlocked(
        [&] { as<Setter>(setter)(x, handle, static_cast<long>(atoms.size()), atoms.data()); });
    return;
  }
  // With neither a setter nor a field there is nowhere to put the value, which is reported on the
  // console rather than as a violation.
  if (attr.offset < 0)
  {
    recordConsole(call, ConsoleLine::Kind::Error, static_cast<t_object*>(x),
                  "attribute \"" + std::string(attr.name->s_name) + "\" is read-only");
    return;
  }
  // A field holds one value, so atoms after the first are ignored, and an empty list leaves the
  // field as it was.
  if (!atoms.empty()) storeOffsetValue(attr, static_cast<char*>(x) + attr.offset, atoms.front());
}

// A getter takes precedence over the field. With neither, or when the getter supplies no array,
// the result is empty.
Atoms getAttribute(HostCall& call, BoxEntity& box, AttributeEntity& attr)
{
  void* x = box.storage;
  if (attr.getter)
  {
    long      ac = 0;
    t_atom*   av = nullptr;
    method    getter = attr.getter;
    t_object* handle = &attr.header;
    call.unlocked([&] { as<Getter>(getter)(x, handle, &ac, &av); });
    Atoms value = av ? standin::fromMax(ac, av) : Atoms{};
    // The atoms have been copied by now. The array is deleted only if it was registered in
    // atomArrays, where erase also removes the entry; one from elsewhere is left alone.
    if (av && call.host().atomArrays.erase(av)) delete[] av;
    return value;
  }
  if (attr.offset < 0) return {};
  return {loadOffsetValue(attr, static_cast<const char*>(x) + attr.offset)};
}

// Looks for a method, then an attribute of that name, then a "get" query, and returns whether one
// of them took the message. A matching method settles it: if its types make it unreachable, the
// attributes are not tried.
bool deliverMessage(t_object* x, t_symbol* selector, const Atoms& atoms)
{
  HostCall call("message");
  auto*    box = call.live<BoxEntity>(x, Kind::Box);
  if (!box)
  {
    if (call.active() && !x) call.violation("message to no object");
    return false;
  }
  std::vector<t_atom> argv = standin::toMax(atoms);
  const long          argc = static_cast<long>(argv.size());
  if (const t_class::Method* m = box->cls->findMethod(selector))
  {
    method fn = m->fn;
    if (m->types.empty())
    {
      // A method without declared types receives only the object; arguments sent with the message
      // are dropped.
      call.unlocked([&] { as<Plain>(fn)(x); });
      return true;
    }
    if (m->types.front() == A_GIMME)
    {
      call.unlocked([&] { as<Gimme>(fn)(x, selector, argc, argv.data()); });
      return true;
    }
    notUnderstood(call, x, selector); // private methods are not reachable from a box
    return false;
  }
  if (AttributeEntity* attr = findAttribute(box->cls, selector))
  {
    setAttribute(call, *box, *attr, std::move(argv));
    return true;
  }
  const std::string name = selector->s_name;
  // Applies only to classes with dumpoutWrapped set. For "getgain" the first three letters are cut
  // off and attribute "gain" is read, then reported under "gain", not "getgain".
  if (box->cls->dumpoutWrapped && name.compare(0, 3, "get") == 0)
  {
    if (AttributeEntity* attr = findAttribute(box->cls, gensym(name.c_str() + 3)))
    {
      Atoms value = getAttribute(call, *box, *attr);
      // The query counts as understood even without a live dumpout outlet; the value then goes
      // nowhere, although the getter has run.
      if (box->dumpout && box->dumpout->alive)
        box->outputs.push_back({box->dumpout->creationIndex, attr->name, std::move(value),
                                currentThread(), SteadyClock::now()});
      return true;
    }
  }
  notUnderstood(call, x, selector);
  return false;
}

} // namespace standin::detail

extern "C" {

void* object_alloc(t_class* c)
{
  HostCall call("object_alloc");
  if (!call.liveClass(c)) return nullptr;
  // A negative size counts as 0, and the result is never smaller than a t_object, so the header
  // fits whatever size the class declares.
  const std::size_t bytes =
      std::max(static_cast<std::size_t>(std::max(c->size, 0L)), sizeof(t_object));
  auto       box = std::make_unique<BoxEntity>(c, bytes);
  void*      storage = box->storage;
  // Registered under the storage address, because that is the pointer the external holds and
  // passes back in later calls.
  BoxEntity& added = call.host().add(std::move(box), storage);
  call.host().boxes.push_back(&added);
  return storage;
}

// Chooses the clean-up by the kind of record found. Null is accepted silently, while an unknown
// pointer, a repeated free and a kind with its own free function are each reported and return an
// error.
t_max_err object_free(void* x)
{
  HostCall call("object_free");
  if (!call.active() || !x) return MAX_ERR_NONE;
  Entity* e = call.host().find(x);
  if (!e)
  {
    call.violation("passed a pointer that is no host record");
    return MAX_ERR_INVALID_PTR;
  }
  if (!e->alive || (e->kind == Kind::Box && static_cast<BoxEntity*>(e)->freeing))
  {
    call.violation("double free of a " + call.host().describe(e));
    return MAX_ERR_GENERIC;
  }
  switch (e->kind)
  {
  case Kind::Box: freeBox(call, *static_cast<BoxEntity*>(e)); break;
  // May block until a run in progress on another thread has ended, depending on clockFreesWait.
  case Kind::Clock: stopRoutine(call, *static_cast<ClockEntity*>(e)); break;
  case Kind::BufferRef: freeRef(call, *static_cast<RefEntity*>(e)); break;
  default:
    call.violation(std::string("a ") + nounOf(e->kind) + " is not freed with object_free");
    return MAX_ERR_GENERIC;
  }
  return MAX_ERR_NONE;
}

// Returns how many plain arguments come before the first '@' name. For 440, 0.5, @gain, 1 that is
// 2; with no such name it is ac, and a negative ac gives 0.
long attr_args_offset(short ac, t_atom* av)
{
  HostCall call("attr_args_offset");
  if (!av) return 0;
  for (short i = 0; i < ac; ++i)
    if (isAttributeArgument(av[i])) return i;
  return std::max<short>(ac, 0);
}

void attr_args_process(void* x, short ac, t_atom* av)
{
  HostCall call("attr_args_process");
  auto*    box = call.live<BoxEntity>(x, Kind::Box);
  if (!box || !av) return;
  short i = 0;
  while (i < ac && !isAttributeArgument(av[i])) ++i;
  // Each round takes one '@' name and the values up to the next. With 440, @gain, 0.5, @mode, the
  // first round has i = 1 and end = 3, so gain gets 0.5; the second has i = 3 and end = 4, so mode
  // gets an empty list. An unknown name is reported and the rest still processed.
  while (i < ac)
  {
    t_symbol* name = gensym(av[i].a_w.w_sym->s_name + 1);
    short     end = static_cast<short>(i + 1);
    while (end < ac && !isAttributeArgument(av[end])) ++end;
    std::vector<t_atom> values(av + i + 1, av + end);
    if (AttributeEntity* attr = findAttribute(box->cls, name))
      setAttribute(call, *box, *attr, std::move(values));
    else
      recordConsole(call, ConsoleLine::Kind::Error, static_cast<t_object*>(x),
                    "no attribute \"" + std::string(name->s_name) + "\"");
    i = end;
  }
}

t_max_err object_obex_store(void* x, t_symbol* key, t_object* val)
{
  HostCall call("object_obex_store");
  auto*    box = call.live<BoxEntity>(x, Kind::Box);
  if (!box) return MAX_ERR_INVALID_PTR;
  if (key != gensym("dumpout")) return MAX_ERR_NONE; // the stand-in keeps only the dumpout outlet
  auto* outlet = call.live<OutletEntity>(val, Kind::Outlet);
  // Outlet events are recorded by creation index within one box, so an outlet of another box would
  // point at the wrong position.
  if (!outlet || outlet->owner != box)
  {
    call.violation("the dumpout outlet must be an outlet of the object");
    return MAX_ERR_GENERIC;
  }
  box->dumpout = outlet;
  return MAX_ERR_NONE;
}

void object_obex_dumpout(void* x, t_symbol* s, long argc, t_atom* argv)
{
  HostCall call("object_obex_dumpout");
  auto*    box = call.live<BoxEntity>(x, Kind::Box);
  if (!box || !box->dumpout || !s) return;
  box->outputs.push_back({box->dumpout->creationIndex, s,
                          argv ? standin::fromMax(argc, argv) : Atoms{}, currentThread(),
                          SteadyClock::now()});
}

t_max_err object_attr_touch(t_object* x, t_symbol* attrname)
{
  HostCall call("object_attr_touch");
  auto*    box = call.live<BoxEntity>(x, Kind::Box);
  if (!box) return MAX_ERR_INVALID_PTR;
  box->touches.push_back({attrname, currentThread()});
  return MAX_ERR_NONE;
}

void* object_method_imp(void* x, void* sym, void* p1, void* p2, void* p3, void* p4, void* p5,
                        void* p6, void* p7, void* p8)
{
  HostCall call("object_method_imp");
  Entity*  e = call.liveAny(x);
  if (!e) return nullptr;
  const t_class*         c = call.host().classOf(e);
  const t_class::Method* m = c ? c->findMethod(static_cast<t_symbol*>(sym)) : nullptr;
  if (!m) return nullptr;
  // The arguments are passed on as raw pointers, so only methods that are untyped or marked A_CANT
  // may be called this way. Those with typed arguments belong to object_method_typed.
  if (!m->types.empty() && m->types.front() != A_CANT)
  {
    call.violation("message \"" + std::string(m->name->s_name) +
                   "\" takes typed arguments (object_method_typed)");
    return nullptr;
  }
  method fn = m->fn;
  void*  result = nullptr;
  call.unlocked([&] { result = as<Imp>(fn)(x, p1, p2, p3, p4, p5, p6, p7, p8); });
  return result;
}

// Calls untyped, A_GIMME and A_GIMMEBACK methods. Just the last kind receives rv and supplies the
// returned error; for the other two, success means the method was called.
t_max_err object_method_typed(void* x, t_symbol* s, long ac, t_atom* av, t_atom* rv)
{
  HostCall call("object_method_typed");
  Entity*  e = call.liveAny(x);
  if (!e || !s) return MAX_ERR_INVALID_PTR;
  const t_class* c = call.host().classOf(e);
  if (const t_class::Method* m = c ? c->findMethod(s) : nullptr)
  {
    method    fn = m->fn;
    t_max_err err = MAX_ERR_NONE;
    if (m->types.empty())
      call.unlocked([&] { as<Plain>(fn)(x); });
    else if (m->types.front() == A_GIMME)
      call.unlocked([&] { as<Gimme>(fn)(x, s, ac, av); });
    else if (m->types.front() == A_GIMMEBACK)
      call.unlocked([&] { err = as<GimmeBack>(fn)(x, s, ac, av, rv); });
    else
      err = MAX_ERR_GENERIC; // private methods take no typed arguments
    return err;
  }
  if (e->kind == Kind::Box)
  {
    auto* box = static_cast<BoxEntity*>(e);
    if (AttributeEntity* attr = findAttribute(box->cls, s))
    {
      // A null av becomes an empty list and a negative count becomes 0, so the range is valid in
      // both cases.
      setAttribute(call, *box, *attr,
                   av ? std::vector<t_atom>(av, av + std::max(ac, 0L)) : std::vector<t_atom>{});
      return MAX_ERR_NONE;
    }
  }
  return MAX_ERR_GENERIC;
}

void* outlet_new(void* x, const char* s)
{
  HostCall call("outlet_new");
  return newOutlet(call, x, s);
}

void* bangout(void* x)
{
  HostCall call("bangout");
  return newOutlet(call, x, "bang");
}

void* floatout(void* x)
{
  HostCall call("floatout");
  return newOutlet(call, x, "float");
}

void* listout(void* x)
{
  HostCall call("listout");
  return newOutlet(call, x, "list");
}

void* outlet_bang(t_outlet* o)
{
  HostCall call("outlet_bang");
  emit(call, o, "bang", {});
  return nullptr;
}

void* outlet_float(t_outlet* o, double f)
{
  HostCall call("outlet_float");
  emit(call, o, "float", {Atom(f)});
  return nullptr;
}

void object_post(t_object* x, const char* s, ...)
{
  va_list ap;
  va_start(ap, s);
  post(ConsoleLine::Kind::Post, "object_post", x, s, ap);
  va_end(ap);
}

void object_warn(t_object* x, const char* s, ...)
{
  va_list ap;
  va_start(ap, s);
  post(ConsoleLine::Kind::Warning, "object_warn", x, s, ap);
  va_end(ap);
}

void object_error(t_object* x, const char* s, ...)
{
  va_list ap;
  va_start(ap, s);
  post(ConsoleLine::Kind::Error, "object_error", x, s, ap);
  va_end(ap);
}

} // extern "C"

namespace standin::audio {

void z_dsp_setup(t_pxobject* x, long nsignals)
{
  HostCall call("z_dsp_setup");
  if (auto* box = call.live<BoxEntity>(x, Kind::Box)) box->signalInlets = nsignals;
}

} // namespace standin::audio
