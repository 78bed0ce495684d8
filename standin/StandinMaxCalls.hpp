#pragma once
// The calls of the stand-in Max host that Max serves from MaxAPI, declared as the Max SDK declares
// them. The audio API's calls are in StandinAudioCalls.hpp.

#include "standin/StandinMaxTypes.hpp"

extern "C" {

// The module's entry point, which the host calls once per session after loading it.
void C74_EXPORT ext_main(void* r);

// Symbols and atoms. These may be called from any thread.
STANDIN_API t_symbol*    gensym(const char* s);
STANDIN_API t_symbol*    gensym_tr(const char* s);
STANDIN_API t_atom_long  atom_getlong(const t_atom* a);
STANDIN_API t_atom_float atom_getfloat(const t_atom* a);
STANDIN_API t_symbol*    atom_getsym(const t_atom* a);
STANDIN_API t_max_err    atom_setlong(t_atom* a, t_atom_long b);
STANDIN_API t_max_err    atom_setfloat(t_atom* a, double b);
STANDIN_API t_max_err    atom_setsym(t_atom* a, t_symbol* b);

// Everything below belongs on the host's main or scheduler thread.
STANDIN_API t_max_err atom_alloc_array(long minsize, long* ac, t_atom** av, char* alloc);

// Classes.
STANDIN_API t_class*  class_new(const char* name, const method mnew, const method mfree, long size,
                                const method mmenu, short type, ...);
STANDIN_API t_max_err class_addmethod(t_class* c, const method m, const char* name, ...);
STANDIN_API t_max_err class_addattr(t_class* c, t_object* attr);
STANDIN_API t_object* attr_offset_new(const char* name, const t_symbol* type, long flags,
                                      const method mget, const method mset, long offset);
STANDIN_API t_object* attribute_new(const char* name, t_symbol* type, long flags, method mget,
                                    method mset);
STANDIN_API void*     class_attr_get(t_class* x, t_symbol* attrname);
STANDIN_API t_max_err attr_addfilter_clip(void* x, double min, double max, long usemin,
                                          long usemax);
STANDIN_API t_max_err class_attr_addattr_parse(t_class* c, const char* attrname,
                                               const char* attrname2, t_symbol* type, long flags,
                                               const char* parsestr);
STANDIN_API t_max_err class_attr_addattr_format(t_class* c, const char* attrname,
                                                const char* attrname2, const t_symbol* type,
                                                long flags, const char* fmt, ...);
STANDIN_API t_max_err class_dumpout_wrap(t_class* c);
STANDIN_API t_max_err class_register(t_symbol* name_space, t_class* c);

// Objects.
STANDIN_API void*     object_alloc(t_class* c);
STANDIN_API t_max_err object_free(void* x);
STANDIN_API long      attr_args_offset(short ac, t_atom* av);
STANDIN_API void      attr_args_process(void* x, short ac, t_atom* av);
STANDIN_API t_max_err object_obex_store(void* x, t_symbol* key, t_object* val);
STANDIN_API void      object_obex_dumpout(void* x, t_symbol* s, long argc, t_atom* argv);
STANDIN_API t_max_err object_attr_touch(t_object* x, t_symbol* attrname);
STANDIN_API void*     object_method_imp(void* x, void* sym, void* p1, void* p2, void* p3, void* p4,
                                        void* p5, void* p6, void* p7, void* p8);
STANDIN_API t_max_err object_method_typed(void* x, t_symbol* s, long ac, t_atom* av, t_atom* rv);

// Outlets.
STANDIN_API void* outlet_new(void* x, const char* s);
STANDIN_API void* bangout(void* x);
STANDIN_API void* floatout(void* x);
STANDIN_API void* listout(void* x);
STANDIN_API void* outlet_bang(t_outlet* x);
STANDIN_API void* outlet_float(t_outlet* x, double f);

// Console.
STANDIN_API void object_post(t_object* x, const char* s, ...) STANDIN_PRINTF(2, 3);
STANDIN_API void object_warn(t_object* x, const char* s, ...) STANDIN_PRINTF(2, 3);
STANDIN_API void object_error(t_object* x, const char* s, ...) STANDIN_PRINTF(2, 3);

// Scheduling. The deferred routine is called as fn(ob, sym, short argc, t_atom *argv).
STANDIN_API void*    defer(void* ob, method fn, t_symbol* sym, short argc, t_atom* argv);
STANDIN_API t_qelem* qelem_new(void* obj, method fn);
STANDIN_API void     qelem_set(t_qelem* x);
STANDIN_API void     qelem_free(t_qelem* x);
STANDIN_API t_clock* clock_new(void* obj, method fn);
STANDIN_API void     clock_set(t_clock* x, long when);
STANDIN_API void     clock_delay(t_clock* x, long n);

} // extern "C"
