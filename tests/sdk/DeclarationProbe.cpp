// Prints the declarations the object relies on, as the header set it is compiled against gives
// them: the type of every host call, the sizes, alignments and field offsets of the host's
// records, and the values of the constants. Built once against the stand-in host's headers and
// once against the Max SDK's; the two listings must be equal. Type names are the compiler's
// mangled names, which spell out every parameter, const and integer width.

#include "source/include/MaxAPI.hpp"

#include <cstddef>
#include <cstdio>
#include <typeinfo>

namespace {

// T appears in no parameter, so each caller must name it. typeid drops a reference or const at the
// top level of T but keeps a const behind a pointer.
template <typename T>
void type(const char* name)
{
  std::printf("type %s %s\n", name, typeid(T).name());
}

// sizeof and alignof need the full definition of T, so a type that is only declared cannot go
// through here.
template <typename T>
void record(const char* name)
{
  std::printf("record %s size %zu align %zu\n", name, sizeof(T), alignof(T));
}

// The offset and type name arrive ready made, because offsetof needs the member as a bare name,
// which only the macro below has.
void field(const char* record, const char* name, std::size_t offset, const char* typeName)
{
  std::printf("field %s.%s offset %zu type %s\n", record, name, offset, typeName);
}

void constant(const char* name, long long value) { std::printf("constant %s %lld\n", name, value); }

} // namespace

// decltype does not evaluate its operand, so no host function is called. The # operator takes the
// name before macro expansion: gensym prints as "type call gensym" and then its pointer type. An
// overloaded name would be ambiguous and fail to compile.
#define ZORVIC_PROBE_CALL(call) type<decltype(&call)>("call " #call)
#define ZORVIC_PROBE_FIELD(rec, member) \
  field(#rec, #member, offsetof(rec, member), typeid(decltype(rec::member)).name())
// Prints the name as written, so a constant that is a macro in one header set and an enumerator in
// the other still gives the same line. The cast brings both to the width %lld expects.
#define ZORVIC_PROBE_CONSTANT(value) constant(#value, static_cast<long long>(value))

// A name that either header set lacks stops that build, so it cannot just drop out of one listing.
// A call, record field or constant newly used by the object needs its own line here to be
// compared.
int main()
{
  // Every call the object makes, and its own entry point.
  ZORVIC_PROBE_CALL(ext_main);
  ZORVIC_PROBE_CALL(gensym);
  ZORVIC_PROBE_CALL(gensym_tr);
  ZORVIC_PROBE_CALL(atom_getlong);
  ZORVIC_PROBE_CALL(atom_getfloat);
  ZORVIC_PROBE_CALL(atom_getsym);
  ZORVIC_PROBE_CALL(atom_setlong);
  ZORVIC_PROBE_CALL(atom_setfloat);
  ZORVIC_PROBE_CALL(atom_setsym);
  ZORVIC_PROBE_CALL(atom_alloc_array);
  ZORVIC_PROBE_CALL(class_new);
  ZORVIC_PROBE_CALL(class_addmethod);
  ZORVIC_PROBE_CALL(class_addattr);
  ZORVIC_PROBE_CALL(attr_offset_new);
  ZORVIC_PROBE_CALL(attribute_new);
  ZORVIC_PROBE_CALL(class_attr_get);
  ZORVIC_PROBE_CALL(attr_addfilter_clip);
  ZORVIC_PROBE_CALL(class_attr_addattr_parse);
  ZORVIC_PROBE_CALL(class_attr_addattr_format);
  ZORVIC_PROBE_CALL(class_dumpout_wrap);
  ZORVIC_PROBE_CALL(class_register);
  ZORVIC_PROBE_CALL(object_alloc);
  ZORVIC_PROBE_CALL(object_free);
  ZORVIC_PROBE_CALL(attr_args_offset);
  ZORVIC_PROBE_CALL(attr_args_process);
  ZORVIC_PROBE_CALL(object_obex_store);
  ZORVIC_PROBE_CALL(object_obex_dumpout);
  ZORVIC_PROBE_CALL(object_attr_touch);
  ZORVIC_PROBE_CALL(object_method_imp);
  ZORVIC_PROBE_CALL(object_method_typed);
  ZORVIC_PROBE_CALL(z_dsp_setup);
  ZORVIC_PROBE_CALL(outlet_new);
  ZORVIC_PROBE_CALL(bangout);
  ZORVIC_PROBE_CALL(floatout);
  ZORVIC_PROBE_CALL(listout);
  ZORVIC_PROBE_CALL(outlet_bang);
  ZORVIC_PROBE_CALL(outlet_float);
  ZORVIC_PROBE_CALL(object_post);
  ZORVIC_PROBE_CALL(object_warn);
  ZORVIC_PROBE_CALL(object_error);
  ZORVIC_PROBE_CALL(defer);
  ZORVIC_PROBE_CALL(qelem_new);
  ZORVIC_PROBE_CALL(qelem_set);
  ZORVIC_PROBE_CALL(qelem_free);
  ZORVIC_PROBE_CALL(clock_new);
  ZORVIC_PROBE_CALL(clock_set);
  ZORVIC_PROBE_CALL(clock_delay);
  ZORVIC_PROBE_CALL(buffer_ref_new);
  ZORVIC_PROBE_CALL(buffer_ref_exists);
  ZORVIC_PROBE_CALL(buffer_ref_getobject);
  ZORVIC_PROBE_CALL(buffer_ref_notify);
  ZORVIC_PROBE_CALL(buffer_locksamples);
  ZORVIC_PROBE_CALL(buffer_unlocksamples);
  ZORVIC_PROBE_CALL(buffer_getframecount);
  ZORVIC_PROBE_CALL(buffer_getchannelcount);
  ZORVIC_PROBE_CALL(buffer_getsamplerate);
  ZORVIC_PROBE_CALL(buffer_edit_begin);
  ZORVIC_PROBE_CALL(buffer_edit_end);

  // typeid sees through aliases, so these lines show the underlying types. long and long long
  // differ here even where both have 64 bits.
  type<t_ptr_int>("t_ptr_int");
  type<t_atom_long>("t_atom_long");
  type<t_atom_float>("t_atom_float");
  type<t_max_err>("t_max_err");
  type<method>("method");
  // A pointer can be named while its target is only declared, so these handles need no visible
  // layout.
  type<t_class*>("t_class*");
  type<t_outlet*>("t_outlet*");
  type<t_qelem*>("t_qelem*");
  type<t_clock*>("t_clock*");
  type<t_buffer_ref*>("t_buffer_ref*");
  type<t_buffer_obj*>("t_buffer_obj*");

  // The size also reveals a change in members not listed below, as long as it alters the total.
  record<t_object>("t_object");
  record<t_symbol>("t_symbol");
  record<t_atom>("t_atom");
  record<union word>("word");
  record<t_pxobject>("t_pxobject");
  ZORVIC_PROBE_FIELD(t_object, o_messlist);
  ZORVIC_PROBE_FIELD(t_object, o_magic);
  ZORVIC_PROBE_FIELD(t_object, o_inlet);
  ZORVIC_PROBE_FIELD(t_object, o_outlet);
  ZORVIC_PROBE_FIELD(t_symbol, s_name);
  ZORVIC_PROBE_FIELD(t_symbol, s_thing);
  ZORVIC_PROBE_FIELD(t_atom, a_type);
  ZORVIC_PROBE_FIELD(t_atom, a_w);
  // Members of a union share offset 0, so these four lines can differ only in type.
  ZORVIC_PROBE_FIELD(word, w_long);
  ZORVIC_PROBE_FIELD(word, w_float);
  ZORVIC_PROBE_FIELD(word, w_sym);
  ZORVIC_PROBE_FIELD(word, w_obj);
  ZORVIC_PROBE_FIELD(t_pxobject, z_ob);
  ZORVIC_PROBE_FIELD(t_pxobject, z_in);
  ZORVIC_PROBE_FIELD(t_pxobject, z_proxy);
  ZORVIC_PROBE_FIELD(t_pxobject, z_disabled);
  ZORVIC_PROBE_FIELD(t_pxobject, z_count);
  ZORVIC_PROBE_FIELD(t_pxobject, z_misc);

  ZORVIC_PROBE_CONSTANT(A_NOTHING);
  ZORVIC_PROBE_CONSTANT(A_LONG);
  ZORVIC_PROBE_CONSTANT(A_FLOAT);
  ZORVIC_PROBE_CONSTANT(A_SYM);
  ZORVIC_PROBE_CONSTANT(A_OBJ);
  ZORVIC_PROBE_CONSTANT(A_GIMME);
  ZORVIC_PROBE_CONSTANT(A_CANT);
  ZORVIC_PROBE_CONSTANT(A_GIMMEBACK);
  ZORVIC_PROBE_CONSTANT(MAX_ERR_NONE);
  ZORVIC_PROBE_CONSTANT(MAX_ERR_GENERIC);
  ZORVIC_PROBE_CONSTANT(MAX_ERR_INVALID_PTR);
  ZORVIC_PROBE_CONSTANT(MAX_ERR_DUPLICATE);
  ZORVIC_PROBE_CONSTANT(MAX_ERR_OUT_OF_MEM);
  ZORVIC_PROBE_CONSTANT(Z_NO_INPLACE);
  // The result is 0 whatever was printed: a mismatch shows only when the listings are compared.
  return 0;
}
