// The class as the host sees it after loading: its registration, its
// attributes with their types, labels, styles, menus and clip filters.

#include "ObjectFixture.hpp"

#include <optional>

namespace zorvic::object::testing {
namespace {

using standin::AttributeInfo;
using standin::ClassInfo;
using standin::RegistrationEntry;

class LoadingTest : public ObjectTest
{
protected:
  ClassInfo info()
  {
    std::optional<ClassInfo> found = host.classInfo(kClassName);
    EXPECT_TRUE(found.has_value());
    // The ASSERT macros need a function returning void, so a failed lookup is only recorded, and
    // an empty ClassInfo lets the caller go on.
    return found.value_or(ClassInfo{});
  }

  // The result is a reference, so callers keep the ClassInfo in a local variable for as long as
  // they use it; a temporary passed here could leave it dangling.
  const AttributeInfo& attribute(const ClassInfo& c, const std::string& name)
  {
    const AttributeInfo* a = c.attribute(name);
    EXPECT_NE(a, nullptr) << name;
    // Static, because the reference returned must stay valid after the call.
    static const AttributeInfo none;
    return a ? *a : none;
  }
};

TEST_F(LoadingTest, RegistersAmongTheBoxClassesInOrder)
{
  const ClassInfo c = info();
  EXPECT_EQ(c.nameSpace, "box");
  EXPECT_EQ(c.newTypes, std::vector<int>{A_GIMME});
  EXPECT_TRUE(c.dumpoutWrapped);
  // The flag is true for an attribute and false for a method. Both kinds share one sequence, so an
  // added, missing or moved registration fails the comparison.
  const std::vector<RegistrationEntry> order = {
      {false, "bang"},         {false, "cancel"},       {true, "blocking"}, {true, "queue"},
      {false, "notify"},       {false, "dumpout"},      {false, "reset"},   {false, "version"},
      {true, "warnings"},      {true, "source"},        {true, "bases"},    {true, "activations"},
      {true, "mincomponents"}, {true, "maxcomponents"}, {true, "coverage"}, {true, "method"},
      {true, "fftsettings"}};
  EXPECT_EQ(c.order, order);
}

TEST_F(LoadingTest, MessagesTakeNoArgumentsAndNotifyAndDumpoutArePrivate)
{
  const ClassInfo c = info();
  for (const char* name : {"bang", "cancel", "reset", "version"})
  {
    ASSERT_NE(c.method(name), nullptr) << name;
    EXPECT_EQ(c.method(name)->types, std::vector<int>{}) << name;
  }
  // A_CANT marks a method that a patcher message cannot call, which is why the sends below return
  // false and print an error as if the name were unknown.
  for (const char* name : {"notify", "dumpout"})
  {
    ASSERT_NE(c.method(name), nullptr) << name;
    EXPECT_EQ(c.method(name)->types, std::vector<int>{A_CANT}) << name;
  }

  t_object* x = make();
  EXPECT_FALSE(host.send(x, "notify"));
  EXPECT_FALSE(host.send(x, "dumpout"));
  EXPECT_EQ(errors(x), (std::vector<std::string>{"doesn't understand \"notify\"",
                                                 "doesn't understand \"dumpout\""}));
}

TEST_F(LoadingTest, ModeAttributesAreClippedLongFieldsWithStylesAndLabels)
{
  const ClassInfo c = info();
  struct Case
  {
    const char* name;
    double      max;
    const char* style;
    const char* label;
  };
  for (const Case& k : {Case{"blocking", 2.0, "enumindex", "Blocking"},
                        Case{"queue", 1.0, "onoff", "Non-Blocking Queue Flag"},
                        Case{"warnings", 1.0, "onoff", "Report Warnings"}})
  {
    const AttributeInfo& a = attribute(c, k.name);
    EXPECT_EQ(a.type, "long") << k.name;
    // These attributes are backed by a field of the object, unlike the parameter attributes, whose
    // offset is -1.
    EXPECT_GE(a.offset, 0) << k.name;
    // Four bytes from the offset must still lie within the object, or access through the attribute
    // would run past its end.
    EXPECT_LE(a.offset + 4, c.size) << k.name;
    EXPECT_TRUE(a.clipMin && a.clipMax) << k.name;
    EXPECT_EQ(a.min, 0.0) << k.name;
    EXPECT_EQ(a.max, k.max) << k.name;
    ASSERT_NE(a.attr("style"), nullptr) << k.name;
    EXPECT_EQ(*a.attr("style"), Atoms{k.style}) << k.name;
    ASSERT_NE(a.attr("label"), nullptr) << k.name;
    EXPECT_EQ(*a.attr("label"), Atoms{k.label}) << k.name;
  }
  const AttributeInfo& blocking = attribute(c, "blocking");
  ASSERT_NE(blocking.attr("enumvals"), nullptr);
  // With the enumindex style the position in the menu is the stored value: 0, 1 and 2, which
  // matches the maximum of 2 above.
  EXPECT_EQ(*blocking.attr("enumvals"),
            (Atoms{"Non-Blocking", "Blocking (Low Priority)", "Blocking (High Priority)"}));
  // Two attributes on the same offset would overwrite each other's value.
  EXPECT_NE(attribute(c, "blocking").offset, attribute(c, "queue").offset);
  EXPECT_NE(attribute(c, "queue").offset, attribute(c, "warnings").offset);
}

TEST_F(LoadingTest, ParameterAttributesHaveTypesLabelsAndOnlyTheEnumerationAMenu)
{
  const ClassInfo c = info();
  struct Case
  {
    const char* name;
    const char* type;
    const char* label;
  };
  for (const Case& k :
       {Case{"source", "symbol", "Source Buffer"}, Case{"bases", "symbol", "Bases Buffer"},
        Case{"activations", "symbol", "Activations Buffer"},
        Case{"mincomponents", "atom_long", "Minimum Number of Components"},
        Case{"maxcomponents", "atom_long", "Maximum Number of Components"},
        Case{"coverage", "float64", "Coverage"}, Case{"method", "long", "Initialization method"},
        Case{"fftsettings", "atom", "FFT Settings"}})
  {
    const AttributeInfo& a = attribute(c, k.name);
    EXPECT_EQ(a.type, k.type) << k.name;
    // No field stands behind a parameter attribute: its value passes through the getter and setter
    // required on the next line.
    EXPECT_EQ(a.offset, -1) << k.name;
    EXPECT_TRUE(a.hasGetter && a.hasSetter) << k.name;
    // The host does not clip these. The object applies its own limits, as when creation turns
    // "mincomponents 0" into 1.
    EXPECT_FALSE(a.clipMin || a.clipMax) << k.name;
    // Calling front() on an empty vector is undefined, so the test has to stop here if there is
    // nothing in it.
    ASSERT_FALSE(a.attrs.empty()) << k.name;
    EXPECT_EQ(a.attrs.front().first, "label") << k.name;
    EXPECT_EQ(a.attrs.front().second, Atoms{k.label}) << k.name;
    // One entry means the label alone; method also has a style and a menu and is checked after the
    // loop.
    if (std::string(k.name) != "method")
    {
      EXPECT_EQ(a.attrs.size(), 1u) << k.name;
    }
  }
  const AttributeInfo& method = attribute(c, "method");
  ASSERT_EQ(method.attrs.size(), 3u);
  EXPECT_EQ(method.attrs[1].first, "style");
  EXPECT_EQ(method.attrs[1].second, Atoms{"enumindex"});
  EXPECT_EQ(method.attrs[2].first, "enumvals");
  EXPECT_EQ(method.attrs[2].second, (Atoms{"NMF-SVD", "NNDSVDar", "NNDSVDa", "NNDSVD"}));
}

TEST_F(LoadingTest, ClipFiltersKeepModeAttributesInRange)
{
  t_object* x = make();
  struct Case
  {
    const char* name;
    Atom        set;
    Atom        stored;
  };
  // One object takes the cases in turn, and each stored value differs from the one that attribute
  // held before, starting from the defaults 1, 0 and 0. A set without effect would therefore show.
  // The last case drops the fraction: 1.7 is stored as 1.
  for (const Case& k : {Case{"blocking", 5, 2}, Case{"blocking", -1, 0}, Case{"blocking", 2, 2},
                        Case{"queue", 7, 1}, Case{"queue", -2, 0}, Case{"warnings", 3, 1},
                        Case{"warnings", -1, 0}, Case{"blocking", 1.7, 1}})
  {
    host.setAttribute(x, k.name, {k.set});
    EXPECT_EQ(get(x, k.name), Atoms{k.stored}) << k.name << " " << k.set;
    EXPECT_EQ(get(x, k.name, Thread::Scheduler), Atoms{k.stored}) << k.name << " " << k.set;
  }
  // Clipping is silent, even in the cases that follow "warnings 3", which switches warnings on.
  EXPECT_TRUE(consoleOf(x).empty());
}

} // namespace
} // namespace zorvic::object::testing
