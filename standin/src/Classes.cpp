// Class registration: classes, methods, attributes, their filters and attribute-attributes.

#include "Core.hpp"

#include <cstdarg>

using namespace standin::detail;

namespace {

constexpr std::size_t kMaxTypeCodes = 16; // guards against a list that lacks its closing 0

// An empty list stands for a method without arguments. Otherwise exactly one code is accepted, so
// {A_GIMME} passes, while {A_GIMME, A_GIMME} is refused because its size is 2.
bool servedSignature(const std::vector<int>& types)
{
  if (types.empty()) return true;
  return types.size() == 1 &&
         (types[0] == A_GIMME || types[0] == A_GIMMEBACK || types[0] == A_CANT);
}

// Common last step of attr_offset_new and attribute_new. The record goes into the host's registry,
// which owns it from then on; it belongs to no class until class_addattr links it. An offset of -1
// marks an attribute without a field in the object.
t_object* newAttribute(HostCall& call, const char* name, const t_symbol* type, method mget,
                       method mset, long offset)
{
  if (!call.active()) return nullptr;
  if (!name || !type)
  {
    call.violation("an attribute needs a name and a type");
    return nullptr;
  }
  auto attr = std::make_unique<AttributeEntity>();
  attr->name = gensym(name);
  attr->type = const_cast<t_symbol*>(type);
  attr->getter = mget;
  attr->setter = mset;
  attr->offset = offset;
  // The handle is the address of the header inside the record and also the registry key under
  // which later calls find it. It has to be taken before the move, which leaves attr empty.
  t_object* handle = &attr->header;
  call.host().add(std::move(attr), handle);
  return handle;
}

// Setting a name again replaces its atoms and keeps its place in the list, so a name occurs at
// most once. Names are compared as pointers, which works because gensym returns the same symbol
// for equal text.
void setAttrAttr(AttributeEntity& attr, t_symbol* name, std::vector<t_atom> atoms)
{
  for (auto& entry : attr.attrs)
  {
    if (entry.first == name)
    {
      entry.second = std::move(atoms);
      return;
    }
  }
  attr.attrs.emplace_back(name, std::move(atoms));
}

// Reports a missing attribute itself, so callers need only return an error. The class must already
// have passed liveClass, since it is dereferenced here without a check.
AttributeEntity* classAttribute(HostCall& call, t_class* c, const char* attrname)
{
  AttributeEntity* attr = findAttribute(c, gensym(attrname));
  if (!attr)
    call.violation("class \"" + c->name + "\" has no attribute \"" + (attrname ? attrname : "") +
                   "\"");
  return attr;
}

} // namespace

namespace standin::detail {

// Matches by symbol pointer, not by text, so the name must come from gensym. A miss gives null
// without a violation, because class_addattr expects a miss in the normal case.
AttributeEntity* findAttribute(const t_class* c, const t_symbol* name)
{
  for (AttributeEntity* attr : c->attributes)
    if (attr->name == name) return attr;
  return nullptr;
}

// The size follows the type's name, not the C type of the same name: "long" is a 32-bit field even
// where a C long has 64 bits. A null type becomes the empty name, matches nothing and gives 0.
std::size_t fieldWidth(const t_symbol* type)
{
  const std::string name = type ? type->s_name : "";
  if (name == "char") return sizeof(char);
  if (name == "long") return sizeof(std::int32_t);
  if (name == "atom_long") return sizeof(t_atom_long);
  if (name == "float32") return sizeof(float);
  if (name == "float64") return sizeof(double);
  if (name == "symbol") return sizeof(t_symbol*);
  if (name == "atom") return sizeof(t_atom);
  return 0;
}

} // namespace standin::detail

extern "C" {

// A missing name or new routine ends the call with null. A size that is too small or an unserved
// signature is only recorded as a violation, and the class is still made.
t_class* class_new(const char* name, const method mnew, const method mfree, long size,
                   const method mmenu, short type, ...)
{
  HostCall call("class_new");
  static_cast<void>(mmenu); // the stand-in has no menus
  std::vector<int> types;
  va_list          ap;
  va_start(ap, type);
  // The first code is the named parameter and the rest come from the variable arguments. A_GIMME,
  // 0 gives {A_GIMME}; a type of 0 gives an empty list and reads no further argument.
  for (int code = type; code != 0 && types.size() < kMaxTypeCodes; code = va_arg(ap, int))
    types.push_back(code);
  va_end(ap);
  if (!call.active()) return nullptr;
  if (!name || !mnew)
  {
    call.violation("a class needs a name and a new routine");
    return nullptr;
  }
  if (size < static_cast<long>(sizeof(t_object)))
    call.violation("object size " + std::to_string(size) + " is smaller than the object header");
  if (!(types.empty() || (types.size() == 1 && types[0] == A_GIMME)))
    call.violation(
        std::string(
            "the stand-in host serves new routines with A_GIMME or no arguments (class \"") +
        name + "\")");
  auto c = std::make_unique<t_class>();
  c->name = name;
  c->mnew = mnew;
  c->mfree = mfree;
  c->size = size;
  c->newTypes = types;
  // The raw pointer is taken before ownership moves to the host's class list. It stays valid until
  // stop() clears that list, and knownClass recognises it by its address there.
  t_class* result = c.get();
  call.host().classes.push_back(std::move(c));
  return result;
}

// The argument list is read to its end before any check, so that every return comes after va_end.
t_max_err class_addmethod(t_class* c, const method m, const char* name, ...)
{
  HostCall         call("class_addmethod");
  std::vector<int> types;
  va_list          ap;
  va_start(ap, name);
  // Here the named parameters end with the method's name, so even the first code is a variable
  // argument. A method without arguments must therefore still pass the closing 0.
  for (int code = va_arg(ap, int); code != 0 && types.size() < kMaxTypeCodes;
       code = va_arg(ap, int))
    types.push_back(code);
  va_end(ap);
  if (!call.liveClass(c)) return MAX_ERR_INVALID_PTR;
  if (!m || !name)
  {
    call.violation("a method needs a routine and a name");
    return MAX_ERR_GENERIC;
  }
  if (!servedSignature(types))
  {
    call.violation(std::string("the stand-in host serves methods with no arguments, A_GIMME, "
                               "A_GIMMEBACK or A_CANT (\"") +
                   name + "\")");
    return MAX_ERR_GENERIC;
  }
  t_symbol* selector = gensym(name);
  // Adding a selector again replaces the routine and its types in place. The registration order
  // gains no second entry, and findMethod keeps finding a single match.
  for (t_class::Method& existing : c->methods)
  {
    if (existing.name == selector)
    {
      existing.fn = m;
      existing.types = types;
      return MAX_ERR_NONE;
    }
  }
  c->methods.push_back({selector, m, types});
  // Methods and attributes share this list, so it keeps the order in which both were added. The
  // flag tells them apart: false here, true in class_addattr.
  c->order.push_back({false, name});
  return MAX_ERR_NONE;
}

t_object* attr_offset_new(const char* name, const t_symbol* type, long flags, const method mget,
                          const method mset, long offset)
{
  HostCall call("attr_offset_new");
  static_cast<void>(flags); // access flags concern the inspector, which the stand-in lacks
  // Without a running session both checks are skipped, so no violation is recorded, and
  // newAttribute then returns null.
  if (call.active() && fieldWidth(type) == 0)
  {
    call.violation(std::string("the stand-in host cannot store attributes of type \"") +
                   (type ? type->s_name : "") + "\"");
    return nullptr;
  }
  if (call.active() && offset < 0)
  {
    call.violation("negative field offset");
    return nullptr;
  }
  return newAttribute(call, name, type, mget, mset, offset);
}

t_object* attribute_new(const char* name, t_symbol* type, long flags, method mget, method mset)
{
  HostCall call("attribute_new");
  static_cast<void>(flags);
  // The offset of -1 makes class_addattr skip its bounds check. The type is not tested against
  // fieldWidth here, so types that attr_offset_new refuses are accepted.
  return newAttribute(call, name, type, mget, mset, -1);
}

t_max_err class_addattr(t_class* c, t_object* attr)
{
  HostCall call("class_addattr");
  if (!call.liveClass(c)) return MAX_ERR_INVALID_PTR;
  auto* entity = call.live<AttributeEntity>(attr, Kind::Attribute);
  if (!entity) return MAX_ERR_INVALID_PTR;
  // Names must be unique within a class, since findAttribute returns the first match and a second
  // entry could never be reached.
  if (findAttribute(c, entity->name))
  {
    call.violation("class \"" + c->name + "\" already has an attribute \"" + entity->name->s_name +
                   "\"");
    return MAX_ERR_DUPLICATE;
  }
  // The field must end within the object: a float64 at offset 24 ends at 24 + 8 = 32, which fits a
  // size of 32 but not one of 28. The sign is tested first because a negative offset would turn
  // into a huge unsigned number.
  if (entity->offset >= 0 && static_cast<std::size_t>(entity->offset) + fieldWidth(entity->type) >
                                 static_cast<std::size_t>(c->size))
  {
    call.violation("attribute \"" + std::string(entity->name->s_name) +
                   "\" lies outside the object");
    return MAX_ERR_GENERIC;
  }
  // The class holds a plain pointer; the registry still owns the record.
  c->attributes.push_back(entity);
  c->order.push_back({true, entity->name->s_name});
  return MAX_ERR_NONE;
}

// Unlike classAttribute, a miss here is silent, so a caller can ask whether an attribute exists.
// The result is the handle the attribute was created with.
void* class_attr_get(t_class* x, t_symbol* attrname)
{
  HostCall call("class_attr_get");
  if (!call.liveClass(x)) return nullptr;
  AttributeEntity* attr = findAttribute(x, attrname);
  return attr ? &attr->header : nullptr;
}

t_max_err attr_addfilter_clip(void* x, double min, double max, long usemin, long usemax)
{
  HostCall call("attr_addfilter_clip");
  auto*    attr = call.live<AttributeEntity>(x, Kind::Attribute);
  if (!attr)
  {
    // live() returns null for a null pointer without a violation, so that case is reported here.
    // Other bad pointers were already reported by the lookup.
    if (call.active() && !x) call.violation("no attribute given");
    return MAX_ERR_INVALID_PTR;
  }
  // Each call overwrites the whole filter. With usemin 0 and usemax 1, min is stored but only the
  // upper bound is switched on.
  attr->clipMin = usemin != 0;
  attr->clipMax = usemax != 0;
  attr->min = min;
  attr->max = max;
  return MAX_ERR_NONE;
}

t_max_err class_attr_addattr_parse(t_class* c, const char* attrname, const char* attrname2,
                                   t_symbol* type, long flags, const char* parsestr)
{
  HostCall call("class_attr_addattr_parse");
  static_cast<void>(type); // the parsed atoms keep their own types
  static_cast<void>(flags);
  if (!call.liveClass(c)) return MAX_ERR_INVALID_PTR;
  AttributeEntity* attr = classAttribute(call, c, attrname);
  if (!attr || !attrname2) return MAX_ERR_GENERIC;
  setAttrAttr(*attr, gensym(attrname2),
              standin::toMax(standin::parseAtoms(parsestr ? parsestr : "")));
  return MAX_ERR_NONE;
}

t_max_err class_attr_addattr_format(t_class* c, const char* attrname, const char* attrname2,
                                    const t_symbol* type, long flags, const char* fmt, ...)
{
  HostCall call("class_attr_addattr_format");
  static_cast<void>(type);
  static_cast<void>(flags);
  std::vector<t_atom> atoms;
  bool                understood = true;
  va_list             ap;
  va_start(ap, fmt);
  // Each letter takes one argument, so "sl" reads a symbol and then a long. Reading stops at the
  // first unknown letter, because the type of its argument, and with it the place of those that
  // follow, is not known.
  for (const char* f = fmt ? fmt : ""; *f && understood; ++f)
  {
    t_atom a{};
    switch (*f)
    {
    case 's': atom_setsym(&a, va_arg(ap, t_symbol*)); break;
    case 'l': atom_setlong(&a, va_arg(ap, long)); break;
    case 'i': atom_setlong(&a, va_arg(ap, int)); break;
    // Both letters read a double, since a float passed as a variable argument is promoted to
    // double.
    case 'f':
    case 'd': atom_setfloat(&a, va_arg(ap, double)); break;
    // This continue belongs to the for loop: it skips the push_back, and the loop condition then
    // ends the loop.
    default: understood = false; continue;
    }
    atoms.push_back(a);
  }
  va_end(ap);
  if (!call.liveClass(c)) return MAX_ERR_INVALID_PTR;
  if (!understood)
  {
    call.violation(std::string("the stand-in host reads the formats s, l, i, f and d, not \"") +
                   (fmt ? fmt : "") + "\"");
    return MAX_ERR_GENERIC;
  }
  AttributeEntity* attr = classAttribute(call, c, attrname);
  if (!attr || !attrname2) return MAX_ERR_GENERIC;
  setAttrAttr(*attr, gensym(attrname2), std::move(atoms));
  return MAX_ERR_NONE;
}

t_max_err class_dumpout_wrap(t_class* c)
{
  HostCall call("class_dumpout_wrap");
  if (!call.liveClass(c)) return MAX_ERR_INVALID_PTR;
  c->dumpoutWrapped = true;
  return MAX_ERR_NONE;
}

t_max_err class_register(t_symbol* name_space, t_class* c)
{
  HostCall call("class_register");
  if (!call.liveClass(c)) return MAX_ERR_INVALID_PTR;
  if (!name_space)
  {
    call.violation("no name space given");
    return MAX_ERR_GENERIC;
  }
  // The name space is recorded for any registration, but only "box" also enters the class in the
  // table of box classes, where names must be unique. Registering the same box class twice is
  // therefore a duplicate too.
  c->nameSpace = name_space->s_name;
  if (name_space != gensym("box")) return MAX_ERR_NONE;
  auto& boxClasses = call.host().boxClasses;
  if (boxClasses.count(c->name))
  {
    call.violation("a box class \"" + c->name + "\" is already registered");
    return MAX_ERR_DUPLICATE;
  }
  boxClasses.emplace(c->name, c);
  return MAX_ERR_NONE;
}

} // extern "C"
