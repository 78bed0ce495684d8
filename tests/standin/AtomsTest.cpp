// Symbols, atom conversions and the host's reading of texts into atoms.

#include "standin/StandinAtoms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using standin::Atom;
using standin::Atoms;

namespace {

// The braces zero the atom before the setter fills it. Going through the host's setters means the
// conversion tests below exercise them along with the getters.
t_atom longAtom(t_atom_long v)
{
  t_atom a{};
  atom_setlong(&a, v);
  return a;
}

t_atom floatAtom(double v)
{
  t_atom a{};
  atom_setfloat(&a, v);
  return a;
}

t_atom symAtom(t_symbol* s)
{
  t_atom a{};
  atom_setsym(&a, s);
  return a;
}

TEST(Symbols, AreInternedAndComparedByIdentity)
{
  // Assembled at run time, so equal pointers must come from gensym and not from the compiler
  // merging identical literals.
  std::string built = std::string("src") + "Buffer";
  EXPECT_EQ(gensym("srcBuffer"), gensym(built.c_str()));
  EXPECT_NE(gensym("srcBuffer"), gensym("srcbuffer"));
  EXPECT_STREQ(gensym("srcBuffer")->s_name, "srcBuffer");
  EXPECT_EQ(gensym(nullptr), gensym(""));
  EXPECT_EQ(gensym_tr("Source Buffer"), gensym("Source Buffer"));
}

// Each atom is read through all three getters. Floats truncate toward zero: -2.75 gives -2, where
// rounding down would give -3. The value 2^40 catches a getter that narrows to 32 bits.
TEST(Atoms, EveryAtomConvertsToEveryType)
{
  struct Case
  {
    const char* what;
    t_atom      atom;
    t_atom_long asLong;
    double      asFloat;
    t_symbol*   asSym;
  };
  const Case cases[] = {
      {"long", longAtom(7), 7, 7.0, gensym("")},
      {"large long", longAtom(t_atom_long(1) << 40), t_atom_long(1) << 40, 1099511627776.0,
       gensym("")},
      {"negative float truncates", floatAtom(-2.75), -2, -2.75, gensym("")},
      {"positive float truncates", floatAtom(2.75), 2, 2.75, gensym("")},
      {"symbol", symAtom(gensym("foo")), 0, 0.0, gensym("foo")},
      {"null symbol", symAtom(nullptr), 0, 0.0, nullptr},
      {"nothing", t_atom{}, 0, 0.0, gensym("")},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(atom_getlong(&c.atom), c.asLong);
    EXPECT_EQ(atom_getfloat(&c.atom), c.asFloat);
    // A stored null symbol comes back as null, while an atom that holds no symbol gives the empty
    // one.
    EXPECT_EQ(atom_getsym(&c.atom), c.asSym);
  }
}

// Casting a double outside the integer's range, or NaN, is undefined in C++, so the getter has to
// test for these before it converts.
TEST(Atoms, FloatsOutOfTheLongRangeSaturateAndNanReadsAsZero)
{
  const t_atom nan = floatAtom(std::numeric_limits<double>::quiet_NaN());
  const t_atom huge = floatAtom(1e300);
  const t_atom tiny = floatAtom(-1e300);
  EXPECT_EQ(atom_getlong(&nan), 0);
  EXPECT_EQ(atom_getlong(&huge), std::numeric_limits<t_atom_long>::max());
  EXPECT_EQ(atom_getlong(&tiny), std::numeric_limits<t_atom_long>::min());
}

TEST(Atoms, SettersReportAMissingAtom)
{
  EXPECT_EQ(atom_setlong(nullptr, 1), MAX_ERR_INVALID_PTR);
  EXPECT_EQ(atom_setfloat(nullptr, 1.0), MAX_ERR_INVALID_PTR);
  EXPECT_EQ(atom_setsym(nullptr, gensym("x")), MAX_ERR_INVALID_PTR);
  // Getters have no error code to return, so a null atom reads as 0 or the empty symbol.
  EXPECT_EQ(atom_getlong(nullptr), 0);
  EXPECT_EQ(atom_getsym(nullptr), gensym(""));
}

// Expected atoms compare by type too, so 3 must be read as a long and 1e3 as a float. Twenty nines
// overflow 64 bits and become the float 1e20. An empty pair of quotes still yields one atom, but
// blanks yield none.
TEST(ParseAtoms, ReadsWordsAsTheHostDoes)
{
  struct Case
  {
    const char* text;
    Atoms       expected;
  };
  const Case cases[] = {
      {"zorvic.quenfold~ @source src @bases b",
       {"zorvic.quenfold~", "@source", "src", "@bases", "b"}},
      {"3 -4 +5 1.5 .5 -2. 1e3 -.25", {3, -4, 5, 1.5, 0.5, -2.0, 1000.0, -0.25}},
      {"- 1e 0x10 nan inf 12abc 100%", {"-", "1e", "0x10", "nan", "inf", "12abc", "100%"}},
      {"Non-Blocking \"Blocking (Low Priority)\" \"Blocking (High Priority)\"",
       {"Non-Blocking", "Blocking (Low Priority)", "Blocking (High Priority)"}},
      {"\"NMF-SVD\" \"NNDSVDar\" ", {"NMF-SVD", "NNDSVDar"}},
      {"\"\" x", {"", "x"}},
      {"99999999999999999999", {1e20}},
      {"  \t ", {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(standin::parseAtoms(c.text), c.expected);
  }
}

TEST(AtomValues, CompareByTypeAndValue)
{
  EXPECT_EQ(Atom(3), Atom(3L));
  // Equal numbers of different types stay unequal, which lets the parsing test tell a long from a
  // float.
  EXPECT_NE(Atom(3), Atom(3.0));
  EXPECT_EQ(Atom("a"), Atom(gensym("a")));
  EXPECT_NE(Atom("a"), Atom(static_cast<t_symbol*>(nullptr)));
  const t_atom a = Atom(2.5).toMax();
  EXPECT_EQ(Atom::from(a), Atom(2.5));
}

} // namespace
