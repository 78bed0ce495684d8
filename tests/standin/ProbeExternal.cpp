// "standin.probe": a small external that exercises every kind of host call the object makes, so
// the stand-in host's rules can be observed from outside through its records.

#include "source/include/MaxAPI.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The host handles a Probe through its object header, so header has to stay the first member.
// Fields that probeNew does not assign, such as ref and keepClock, start with what object_alloc
// leaves there.
struct Probe
{
  t_pxobject    header;
  void*         bangOutlet;
  void*         floatOutlet;
  t_qelem*      qelem;
  t_clock*      clock;
  t_buffer_ref* ref;
  t_symbol*     watched;
  std::int32_t  level;  // "long" attribute
  t_symbol*     tag;    // "symbol" attribute
  double        gain;   // served by getter and setter
  // Null when no lock is held. lockedBuffer is kept beside it because the unlock needs the buffer,
  // and ref may watch another name by then.
  float*        locked; // samples held by "grab"
  t_buffer_obj* lockedBuffer;
  bool          keepClock; // "leakclock": the free routine forgets the clock
};

// Set at the end of ext_main and read by probeNew, so ext_main has to finish before an object can
// be made.
t_class* probeClass = nullptr;

template <typename F>
method asMethod(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Writes the atoms with single spaces between them. Floats go through std::to_string, which prints
// six decimals: the atoms a, 3 and 0.5 give "a 3 0.500000".
std::string joined(long argc, const t_atom* argv)
{
  std::string text;
  for (long i = 0; i < argc; ++i)
  {
    if (i) text += ' ';
    if (argv[i].a_type == A_SYM)
      text += atom_getsym(argv + i)->s_name;
    else if (argv[i].a_type == A_FLOAT)
      text += std::to_string(atom_getfloat(argv + i));
    else
      text += std::to_string(atom_getlong(argv + i));
  }
  return text;
}

// One "later" shows up as two values at the same outlet: 2.0 here, from the clock, then 1.0 from
// probeQelemRun once the queue element is served.
void probeClockTick(Probe* x)
{
  outlet_float(x->floatOutlet, 2.0);
  qelem_set(x->qelem);
}

void probeQelemRun(Probe* x) { outlet_float(x->floatOutlet, 1.0); }

void* probeNew(t_symbol*, long argc, t_atom* argv)
{
  auto* x = static_cast<Probe*>(object_alloc(probeClass));
  x->qelem = qelem_new(x, asMethod(probeQelemRun));
  x->clock = clock_new(x, asMethod(probeClockTick));
  // The default has to precede attr_args_process, or it would overwrite a @gain given in the box.
  x->gain = 1.0;
  attr_args_process(x, static_cast<short>(argc), argv);
  z_dsp_setup(&x->header, 1);
  // Outlets are created from right to left, so dumpout is the rightmost and bangOutlet the
  // leftmost.
  object_obex_store(x, gensym("dumpout"), static_cast<t_object*>(outlet_new(x, nullptr)));
  x->floatOutlet = floatout(x);
  x->bangOutlet = bangout(x);
  if (attr_args_offset(static_cast<short>(argc), argv) > 0)
    object_warn(&x->header.z_ob, "Too many arguments. Got %d, expect at most %d",
                static_cast<int>(argc), 0);
  return x;
}

// Leaves two things behind when told to: the clock after "leakclock", and the sample lock of a
// "grab" that had no "release".
void probeFree(Probe* x)
{
  object_post(&x->header.z_ob, "%s", "freed");
  qelem_free(x->qelem);
  if (!x->keepClock) object_free(x->clock);
  object_free(x->ref);
}

void probeBang(Probe* x) { outlet_bang(x->bangOutlet); }

// Posts its arguments verbatim and sends their count.
void probePing(Probe* x, t_symbol*, long argc, t_atom* argv)
{
  object_post(&x->header.z_ob, "%s", joined(argc, argv).c_str());
  outlet_float(x->floatOutlet, static_cast<double>(argc));
}

// Schedules the clock (default 10 ms from now); the clock sets the queue element.
void probeLater(Probe* x, t_symbol*, long argc, t_atom* argv)
{
  clock_delay(x->clock, argc > 0 ? static_cast<long>(atom_getlong(argv)) : 10);
}

// Watches a buffer name with a fresh buffer reference.
void probeWatch(Probe* x, t_symbol*, long argc, t_atom* argv)
{
  object_free(x->ref);
  x->watched = argc > 0 ? atom_getsym(argv) : gensym("");
  x->ref = buffer_ref_new(&x->header.z_ob, x->watched);
}

// Locks the watched buffer's samples and keeps them locked until "release".
void probeGrab(Probe* x)
{
  x->lockedBuffer = buffer_ref_getobject(x->ref);
  x->locked = x->lockedBuffer ? buffer_locksamples(x->lockedBuffer) : nullptr;
}

void probeRelease(Probe* x)
{
  if (x->locked) buffer_unlocksamples(x->lockedBuffer);
  x->locked = nullptr;
}

void probeLeakClock(Probe* x) { x->keepClock = true; }

void probeTouch(Probe* x, t_symbol*, long argc, t_atom* argv)
{
  for (long i = 0; i < argc; ++i) object_attr_touch(&x->header.z_ob, atom_getsym(argv + i));
}

// Sums its arguments into the result atom.
t_max_err probeSum(Probe*, t_symbol*, long argc, t_atom* argv, t_atom* rv)
{
  double sum = 0.0;
  for (long i = 0; i < argc; ++i) sum += atom_getfloat(argv + i);
  // The sum travels back through rv, while the return value is only the status. Arguments 1 and
  // 2.5 give 3.5; no arguments give 0.
  atom_setfloat(rv, sum);
  return MAX_ERR_NONE;
}

// Forwards notifications from the watched buffer, as a buffer adaptor does.
t_max_err probeNotify(Probe* x, t_symbol* s, t_symbol* msg, void* sender, void* data)
{
  // Posted before the check below, so notifications from other senders reach the console too.
  object_post(&x->header.z_ob, "notify %s", msg->s_name);
  void* name = object_method_imp(sender, gensym("getname"), nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
  // gensym gives one pointer per name, so comparing pointers compares names. Only the watched
  // buffer's notifications go on to the reference.
  if (x->ref && name == x->watched) return buffer_ref_notify(x->ref, s, msg, sender, data);
  return MAX_ERR_NONE;
}

// The eight pointers after x match the eight arguments that object_method_imp passes. Returning x
// lets a caller see that its call arrived at this object.
void* probeSecret(Probe* x, void*, void*, void*, void*, void*, void*, void*, void*)
{
  object_post(&x->header.z_ob, "%s", "secret");
  return x;
}

t_max_err probeGainGet(Probe* x, t_object*, long* argc, t_atom** argv)
{
  char allocated = 0;
  atom_alloc_array(1, argc, argv, &allocated);
  atom_setfloat(*argv, x->gain);
  return MAX_ERR_NONE;
}

// Without a value the gain returns to 1.0, the default from probeNew.
t_max_err probeGainSet(Probe* x, t_object*, long argc, t_atom* argv)
{
  x->gain = argc > 0 ? atom_getfloat(argv) : 1.0;
  return MAX_ERR_NONE;
}

} // namespace

// Describes the class to the host. An attribute has to be added with class_addattr before the
// calls that look it up by name, such as those for level.
extern "C" C74_EXPORT void ext_main(void*)
{
  object_post(nullptr, "%s", "ext_main");
  t_class* c = class_new("standin.probe", asMethod(probeNew), asMethod(probeFree), sizeof(Probe),
                         nullptr, A_GIMME, 0);
  class_addmethod(c, asMethod(probeBang), "bang", 0);
  class_addmethod(c, asMethod(probePing), "ping", A_GIMME, 0);

  t_object* level = attr_offset_new("level", gensym("long"), 0, nullptr, nullptr,
                                    static_cast<long>(offsetof(Probe, level)));
  class_addattr(c, level);
  // Both limits are switched on: 42 becomes 10 and -3 becomes 0.
  attr_addfilter_clip(class_attr_get(c, gensym("level")), 0.0, 10.0, 1, 1);
  class_attr_addattr_parse(c, "level", "style", gensym("symbol"), 0, "enum");
  class_attr_addattr_parse(c, "level", "style", gensym("symbol"), 0, "enumindex");
  // Parsed as atoms, so the quotes hold the middle entry together and the text gives three
  // entries.
  class_attr_addattr_parse(c, "level", "enumvals", gensym("atom"), 0, "zero \"one and a half\" 2 ");
  class_attr_addattr_format(c, "level", "label", gensym("symbol"), 0, "s", gensym_tr("Level"));

  // A_CANT keeps a method out of reach of messages typed by a user; it is called directly by code,
  // with untyped arguments.
  class_addmethod(c, asMethod(probeNotify), "notify", A_CANT, 0);
  class_addmethod(c, asMethod(object_obex_dumpout), "dumpout", A_CANT, 0);
  class_addmethod(c, asMethod(probeSecret), "secret", A_CANT, 0);
  class_addmethod(c, asMethod(probeSum), "sum", A_GIMMEBACK, 0);
  class_addmethod(c, asMethod(probeLater), "later", A_GIMME, 0);
  class_addmethod(c, asMethod(probeWatch), "watch", A_GIMME, 0);
  class_addmethod(c, asMethod(probeGrab), "grab", 0);
  class_addmethod(c, asMethod(probeRelease), "release", 0);
  class_addmethod(c, asMethod(probeLeakClock), "leakclock", 0);
  class_addmethod(c, asMethod(probeTouch), "touch", A_GIMME, 0);

  class_addattr(c, attribute_new("gain", gensym("float64"), 0, asMethod(probeGainGet),
                                 asMethod(probeGainSet)));
  class_addattr(c, attr_offset_new("tag", gensym("symbol"), 0, nullptr, nullptr,
                                   static_cast<long>(offsetof(Probe, tag))));

  class_dumpout_wrap(c);
  class_register(gensym("box"), c);
  probeClass = c;
}
