#pragma once

#include "MaxAPI.hpp"
#include "MaxBufferAdaptor.hpp"

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/ParameterTypes.hpp"
#include "data/ZorvicIndex.hpp"

#include <memory>

namespace zorvic {
namespace client {

// How a parameter crosses the attribute boundary: the host type it is
// registered with, and one literal of its value read from or written to one
// atom.

template <typename ParamType>
struct MaxAttributeType;

template <>
struct MaxAttributeType<InputBufferT>
{
  static constexpr const char* name = "symbol";
};

template <>
struct MaxAttributeType<BufferT>
{
  static constexpr const char* name = "symbol";
};

template <>
struct MaxAttributeType<LongT>
{
  static constexpr const char* name = "atom_long";
};

template <>
struct MaxAttributeType<FloatT>
{
  static constexpr const char* name = "float64";
};

template <>
struct MaxAttributeType<EnumT>
{
  static constexpr const char* name = "long";
};

template <>
struct MaxAttributeType<FFTParamsT>
{
  static constexpr const char* name = "atom";
};

template <typename ParamType>
constexpr const char* maxAttributeType()
{
  return MaxAttributeType<ParamType>::name;
}

template <typename Literal>
struct AtomConversion;

template <>
struct AtomConversion<index>
{
  static index fromAtom(t_object*, const t_atom& atom)
  {
    return static_cast<index>(atom_getlong(&atom));
  }

  static void toAtom(t_atom& atom, index literal)
  {
    atom_setlong(&atom, static_cast<t_atom_long>(literal));
  }
};

template <>
struct AtomConversion<double>
{
  static double fromAtom(t_object*, const t_atom& atom) { return atom_getfloat(&atom); }
  static void   toAtom(t_atom& atom, double literal) { atom_setfloat(&atom, literal); }
};

// A buffer literal is a new adaptor over the named buffer. Anything but a
// symbol with a name (a number, the empty symbol) means no buffer, so the host
// is never asked for a buffer without a name; no buffer goes out as the empty
// symbol, which reads back in as no buffer.
template <typename Adaptor>
struct BufferAtomConversion
{
  static std::shared_ptr<Adaptor> fromAtom(t_object* owner, const t_atom& atom)
  {
    if (atom.a_type != A_SYM) return nullptr;
    t_symbol* name = atom_getsym(&atom);
    if (name == nullptr || name->s_name == nullptr || name->s_name[0] == '\0') return nullptr;
    return std::make_shared<MaxBufferAdaptor>(owner, name);
  }

  // Every adaptor of an object's parameters was made by fromAtom.
  static void toAtom(t_atom& atom, const std::shared_ptr<Adaptor>& literal)
  {
    atom_setsym(&atom,
                literal ? static_cast<const MaxBufferAdaptor&>(*literal).name() : gensym(""));
  }
};

template <>
struct AtomConversion<std::shared_ptr<BufferAdaptor>> : BufferAtomConversion<BufferAdaptor>
{};

template <>
struct AtomConversion<std::shared_ptr<const BufferAdaptor>>
    : BufferAtomConversion<const BufferAdaptor>
{};

template <typename Literal>
Literal fromAtom(t_object* owner, const t_atom& atom)
{
  return AtomConversion<Literal>::fromAtom(owner, atom);
}

template <typename Literal>
void toAtom(t_atom& atom, const Literal& literal)
{
  AtomConversion<Literal>::toAtom(atom, literal);
}

} // namespace client
} // namespace zorvic
