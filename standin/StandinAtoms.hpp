#pragma once
// Atoms as values for tests: built from numbers and texts, compared by value (symbols by
// identity), printable, and convertible to and from host atoms.

#include "standin/StandinMaxCalls.hpp"

#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace standin {

struct Atom
{
  enum class Type { Nothing, Long, Float, Symbol };

  Type        type = Type::Nothing;
  t_atom_long l = 0;
  double      f = 0.0;
  t_symbol*   s = nullptr;

  Atom() = default;
  template <typename I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
  Atom(I value) : type(Type::Long), l(static_cast<t_atom_long>(value))
  {}
  Atom(double value) : type(Type::Float), f(value) {}
  Atom(const char* text) : type(Type::Symbol), s(gensym(text)) {}
  Atom(const std::string& text) : Atom(text.c_str()) {}
  Atom(t_symbol* symbol) : type(Type::Symbol), s(symbol) {}

  static Atom from(const t_atom& a)
  {
    switch (a.a_type)
    {
    case A_LONG: return Atom(a.a_w.w_long);
    case A_FLOAT: return Atom(a.a_w.w_float);
    case A_SYM: return Atom(a.a_w.w_sym);
    default: return Atom();
    }
  }

  t_atom toMax() const
  {
    t_atom a{};
    switch (type)
    {
    case Type::Long: atom_setlong(&a, l); break;
    case Type::Float: atom_setfloat(&a, f); break;
    case Type::Symbol: atom_setsym(&a, s); break;
    case Type::Nothing: break;
    }
    return a;
  }

  friend bool operator==(const Atom& a, const Atom& b)
  {
    if (a.type != b.type) return false;
    switch (a.type)
    {
    case Type::Long: return a.l == b.l;
    case Type::Float: return a.f == b.f;
    case Type::Symbol: return a.s == b.s;
    case Type::Nothing: return true;
    }
    return false;
  }
  friend bool operator!=(const Atom& a, const Atom& b) { return !(a == b); }

  friend std::ostream& operator<<(std::ostream& out, const Atom& a)
  {
    switch (a.type)
    {
    case Type::Long: return out << a.l;
    case Type::Float: return out << a.f << 'f';
    case Type::Symbol:
      return out << (a.s ? '\'' + std::string(a.s->s_name) + '\'' : "<null symbol>");
    case Type::Nothing: return out << "<nothing>";
    }
    return out;
  }
};

using Atoms = std::vector<Atom>;

inline std::ostream& operator<<(std::ostream& out, const Atoms& atoms)
{
  out << '[';
  for (std::size_t i = 0; i < atoms.size(); ++i) out << (i ? " " : "") << atoms[i];
  return out << ']';
}

inline Atoms fromMax(long argc, const t_atom* argv)
{
  Atoms atoms;
  for (long i = 0; i < argc; ++i) atoms.push_back(Atom::from(argv[i]));
  return atoms;
}

inline std::vector<t_atom> toMax(const Atoms& atoms)
{
  std::vector<t_atom> out;
  for (const Atom& a : atoms) out.push_back(a.toMax());
  return out;
}

// Splits a text into atoms the way the host reads a box or a message: words separated by blanks;
// a double-quoted group is one symbol; a word that reads fully as a decimal integer is a long,
// one that reads fully as a decimal floating-point number (1.5, .5, -2., 1e3) a float, anything
// else a symbol.
STANDIN_API Atoms parseAtoms(const std::string& text);

} // namespace standin
