// Creation from a box: arguments, warnings, the values reset returns to, and
// the outlets; freeing an idle object.

#include "ObjectFixture.hpp"

namespace zorvic::object::testing {
namespace {

// Creates objects from box text and reads back what creation left behind: attribute values,
// console lines and outlets. A typical test calls make, changes the object with send, then
// compares get, the console records or the touches with literal values. The records grow through a
// test, so clearRecords marks the point from which lines and touches count. parameterValues and
// defaults share one parameter order, which lets a whole object state be compared in a single
// expectation.
class CreationTest : public ObjectTest
{
protected:
  // The value of every parameter attribute, in parameter order.
  std::vector<Atoms> parameterValues(t_object* x)
  {
    std::vector<Atoms> values;
    // The vectors are compared position by position, so this order must stay that of defaults and
    // of the literal list in the reset test. A parameter missing here would go unchecked in all of
    // them.
    for (const char* name : {"source", "bases", "activations", "mincomponents", "maxcomponents",
                             "coverage", "method", "fftsettings"})
      values.push_back(get(x, name));
    return values;
  }

  // The last entry has three atoms because fftsettings reads back at full length however few were
  // given: "512 128" in the reset test comes back as 512, 128, -1.
  const std::vector<Atoms> defaults = {{""}, {""}, {""}, {1}, {200}, {0.5}, {0}, {1024, -1, -1}};
};

TEST_F(CreationTest, AnEmptyBoxPrintsNothingAndHoldsTheDefaults)
{
  t_object* x = make();
  EXPECT_TRUE(host.console().empty());
  EXPECT_EQ(parameterValues(x), defaults);
  EXPECT_EQ(get(x, "blocking"), Atoms{1});
  EXPECT_EQ(get(x, "queue"), Atoms{0});
  EXPECT_EQ(get(x, "warnings"), Atoms{0});
  EXPECT_EQ(host.signalInlets(x), -1);
}

TEST_F(CreationTest, OutletsFromLeftToRightAreBangFloatAndDumpout)
{
  t_object* x = make();
  EXPECT_EQ(host.outletTypes(x), (std::vector<std::string>{"bang", "float", ""}));
  // The query is answered through the dumpout outlet, with the attribute's own name as selector
  // (no "get") and the value as the atoms.
  EXPECT_TRUE(host.send(x, "getmincomponents"));
  const std::vector<OutletEvent> out = host.outputs(x);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].outlet, kDumpoutOutlet);
  EXPECT_EQ(std::string(out[0].selector->s_name), "mincomponents");
  EXPECT_EQ(out[0].atoms, Atoms{1});
}

TEST_F(CreationTest, PlainArgumentsAreSurplusAndCountEveryArgument)
{
  // The count covers attribute names and their values too: "3", "@warnings" and "1" make 3, though
  // only the first is surplus. The attribute after it is still applied.
  t_object*                      x = make("3 @warnings 1");
  const std::vector<ConsoleLine> lines = host.console();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, ConsoleLine::Kind::Warning);
  EXPECT_EQ(lines[0].object, x);
  EXPECT_EQ(lines[0].text, "Too many arguments. Got 3, expect at most 0");
  EXPECT_EQ(get(x, "warnings"), Atoms{1});
  EXPECT_EQ(parameterValues(x), defaults);

  // Here 1, 2, @mincomponents and 4 make 4. This warning appears although warnings is at its
  // default of 0.
  t_object* y = make("1 2 @mincomponents 4");
  EXPECT_EQ(warnings(y), std::vector<std::string>{"Too many arguments. Got 4, expect at most 0"});
  EXPECT_EQ(get(y, "mincomponents"), Atoms{4});
}

TEST_F(CreationTest, ConstraintWarningsOfCreationOnlyWhileWarningsIsOn)
{
  struct Case
  {
    std::string              box;
    std::vector<std::string> printed;
  };
  const std::string below = "minComponents value, 0, below absolute minimum 1";
  // The second and third cases differ only in the order of the attributes and print the same line,
  // so the check sees the final value of warnings. The last case prints the surplus warning but
  // not the constraint one, as warnings is off.
  for (const Case& k :
       {Case{"@mincomponents 0", {}}, Case{"@warnings 1 @mincomponents 0", {below}},
        Case{"@mincomponents 0 @warnings 1", {below}}, Case{"@warnings 0 @mincomponents 0", {}},
        Case{"7 @mincomponents 0", {"Too many arguments. Got 3, expect at most 0"}}})
  {
    host.clearRecords();
    t_object* x = make(k.box);
    EXPECT_EQ(warnings(x), k.printed) << k.box;
    EXPECT_TRUE(errors(x).empty()) << k.box;
    // The value is raised to the minimum whether or not a warning was printed.
    EXPECT_EQ(get(x, "mincomponents"), Atoms{1}) << k.box;
  }
}

TEST_F(CreationTest, BoxArgumentsAreStoredUnconstrainedUntilCreationEnds)
{
  // The limit of minComponents is maxComponents as stored when the
  // constraints run, after every argument was applied.
  t_object* x = make("@mincomponents 300 @maxcomponents 400");
  // Held against the default maximum of 200, the 300 would not have survived.
  EXPECT_EQ(get(x, "mincomponents"), Atoms{300});
  EXPECT_EQ(get(x, "maxcomponents"), Atoms{400});
}

TEST_F(CreationTest, ResetRestoresTheValuesOfCreationAndTouchesEveryParameter)
{
  t_object* x = make("@mincomponents 5 @coverage 0.25 @fftsettings 512 128 @blocking 0 @queue 1");
  host.send(x, "mincomponents 7");
  host.send(x, "coverage 0.75");
  host.send(x, "method 2");
  host.send(x, "fftsettings 2048");
  host.send(x, "blocking 2");
  host.send(x, "queue 0");
  // Drops what the sends above recorded, so that the touches and console lines checked below come
  // from reset.
  host.clearRecords();

  EXPECT_TRUE(host.send(x, "reset"));
  EXPECT_EQ(parameterValues(x),
            (std::vector<Atoms>{{""}, {""}, {""}, {5}, {200}, {0.25}, {0}, {512, 128, -1}}));
  // "blocking", "queue" and "warnings" are not parameters.
  EXPECT_EQ(get(x, "blocking"), Atoms{2});
  EXPECT_EQ(get(x, "queue"), Atoms{0});

  std::vector<std::string> touched;
  for (const standin::TouchEvent& t : host.touches(x)) touched.push_back(t.attribute->s_name);
  // An exact match: one touch for each parameter, in order, including those whose value did not
  // change, such as source, and none for blocking or queue.
  EXPECT_EQ(touched,
            (std::vector<std::string>{"source", "bases", "activations", "mincomponents",
                                      "maxcomponents", "coverage", "method", "fftsettings"}));
  EXPECT_TRUE(host.console().empty());
}

TEST_F(CreationTest, ResetBringsBackTheBufferNamesOfTheBox)
{
  host.createBuffer("a", 10, 1, kRate);
  host.createBuffer("b", 10, 1, kRate);
  t_object* x = make("@source a @bases a");
  host.send(x, "source b");
  // Sent without an argument; reset has to bring "a" back here just as it does after "source b".
  host.send(x, "bases");
  host.send(x, "reset");
  EXPECT_EQ(get(x, "source"), Atoms{"a"});
  EXPECT_EQ(get(x, "bases"), Atoms{"a"});
  EXPECT_EQ(get(x, "activations"), Atoms{""});
}

TEST_F(CreationTest, VersionPostsOneLine)
{
  t_object* x = make();
  EXPECT_TRUE(host.send(x, "version"));
  EXPECT_EQ(posts(x), std::vector<std::string>{"Tembrel Toolkit, version 1.0.0-RC1"});
  // posts looks only at the lines of x, so the whole console is counted too.
  EXPECT_EQ(host.console().size(), 1u);
}

TEST_F(CreationTest, FreeingFromEitherThreadLeavesNothingBehind)
{
  host.createBuffer("a", 10, 1, kRate);
  // Both objects name the one buffer in all three parameters, so a reference left by either free
  // would still be attached when the buffer is deleted.
  t_object* x = make("@source a @bases a @activations a");
  t_object* y = make("@source a @bases a @activations a");
  host.freeObject(x);
  host.run(Thread::Scheduler, [&] { object_free(y); });
  // Buffer notifications after the free reach no reference of theirs.
  host.deleteBuffer("a");
  waitIdle();
  EXPECT_TRUE(host.console().empty());
}

} // namespace
} // namespace zorvic::object::testing
