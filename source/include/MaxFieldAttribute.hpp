#pragma once

#include "MaxAPI.hpp"
#include "MaxMethod.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

// The offset of a field of an object class that holds containers and so is
// not standard-layout, where offsetof is conditionally supported: GCC, Clang
// and MSVC support it for classes without virtual bases, which is what Max
// object classes are.
// clang-format off
#define ZORVIC_FIELD_OFFSET(Type, member)                      \
  [] {                                                         \
    _Pragma("GCC diagnostic push")                             \
    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")   \
    return static_cast<long>(offsetof(Type, member));          \
    _Pragma("GCC diagnostic pop")                              \
  }()
// clang-format on

namespace zorvic {
namespace client {

// A "long" attribute kept in a 32-bit field of the object. The host reaches
// the field only through these routines, which hold the object's state lock,
// so that a setting from one of Max's threads never meets a handler reading
// the field on the other.
template <typename Object, auto Field>
struct LongFieldAttribute
{
  static t_max_err get(Object* x, t_object*, long* ac, t_atom** av)
  {
    std::lock_guard<std::recursive_mutex> lock(x->stateLock());
    char                                  allocated = 0;
    const t_max_err                       err = atom_alloc_array(1, ac, av, &allocated);
    if (err != MAX_ERR_NONE) return err;
    if (*av == nullptr) return MAX_ERR_OUT_OF_MEM;
    *ac = 1;
    atom_setlong(*av, x->*Field);
    return MAX_ERR_NONE;
  }

  // The host has clipped the value already.
  static t_max_err set(Object* x, t_object*, long ac, t_atom* av)
  {
    std::lock_guard<std::recursive_mutex> lock(x->stateLock());
    if (ac < 1 || av == nullptr) return MAX_ERR_NONE;
    constexpr t_atom_long lowest = std::numeric_limits<std::int32_t>::min();
    constexpr t_atom_long highest = std::numeric_limits<std::int32_t>::max();
    x->*Field = static_cast<std::int32_t>(std::clamp(atom_getlong(av), lowest, highest));
    return MAX_ERR_NONE;
  }

  // Registers it with its clip range [0, maximum], its style, its menu (if
  // any) and its label.
  static void add(t_class* c, const char* name, long offset, double maximum, const char* style,
                  const char* label, const char* menu = nullptr)
  {
    class_addattr(c,
                  attr_offset_new(name, gensym("long"), 0, asMethod(&get), asMethod(&set), offset));
    attr_addfilter_clip(class_attr_get(c, gensym(name)), 0.0, maximum, 1, 1);
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, style);
    if (menu != nullptr) class_attr_addattr_parse(c, name, "enumvals", gensym("atom"), 0, menu);
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym_tr(label));
  }
};

} // namespace client
} // namespace zorvic
