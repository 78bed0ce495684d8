// Reading and setting the parameter attributes after creation.

#include "ObjectFixture.hpp"

#include <algorithm>

namespace zorvic::object::testing {
namespace {

class AttributeTest : public ObjectTest
{};

TEST_F(AttributeTest, SettingsStartFromTheDefaultAndGetReturnsTheStoredNumbers)
{
  // One object goes through all the cases in order, so each starts from what the one before it
  // stored. Setting nothing after 0.9 gives 0.5, which shows that an empty list restores the
  // default. Likewise 256 64 after 512 128 1024 stores -1 as the third number, not the old 1024.
  t_object* x = make();
  struct Case
  {
    const char* name;
    Atoms       set;
    Atoms       stored;
  };
  // Fractions are cut off, not rounded (2.9 becomes 2), a fourth FFT number is dropped, and a
  // method outside 0 to 3 moves to the nearer end.
  for (const Case& k : {
           Case{"coverage", {0.9}, {0.9}},
           Case{"coverage", {}, {0.5}},
           Case{"mincomponents", {3}, {3}},
           Case{"mincomponents", {}, {1}},
           Case{"maxcomponents", {2.9}, {2}},
           Case{"fftsettings", {2048}, {2048, -1, -1}},
           Case{"fftsettings", {512, 128, 1024, 7}, {512, 128, 1024}},
           Case{"fftsettings", {256, 64}, {256, 64, -1}},
           Case{"fftsettings", {}, {1024, -1, -1}},
           Case{"method", {2}, {2}},
           Case{"method", {9}, {3}},
           Case{"method", {-4}, {0}},
       })
  {
    host.setAttribute(x, k.name, k.set);
    EXPECT_EQ(get(x, k.name), k.stored) << k.name << " " << k.set;
  }
  EXPECT_TRUE(host.console().empty());
}

TEST_F(AttributeTest, ConstraintWarningsArePrintedOnlyWhileWarningsIsOn)
{
  t_object* x = make();
  // The value is raised to 1 even though nothing is printed: the switch affects the message, not
  // the constraint.
  host.send(x, "mincomponents 0");
  EXPECT_EQ(get(x, "mincomponents"), Atoms{1});
  EXPECT_TRUE(host.console().empty());

  host.send(x, "warnings 1");
  host.send(x, "mincomponents 0");
  EXPECT_EQ(get(x, "mincomponents"), Atoms{1});
  EXPECT_EQ(warnings(x),
            std::vector<std::string>{"minComponents value, 0, below absolute minimum 1"});

  // A fresh result for every setting: an accepted value prints nothing, and
  // the enumeration is kept in range silently.
  host.send(x, "mincomponents 4");
  host.send(x, "method 9");
  host.send(x, "coverage 2", Thread::Scheduler);
  EXPECT_EQ(get(x, "method"), Atoms{3});
  EXPECT_EQ(get(x, "coverage"), Atoms{1.0});
  // The list accumulates over the test, so the first message is still there. The settings of 4 and
  // 9 added none, and the one from the scheduler thread comes last.
  EXPECT_EQ(warnings(x),
            (std::vector<std::string>{"minComponents value, 0, below absolute minimum 1",
                                      "coverage value (2) above absolute maximum (1)"}));
  EXPECT_TRUE(errors(x).empty());
}

TEST_F(AttributeTest, AWarningOfSeveralPartsIsOneLine)
{
  t_object* x = make("@warnings 1");
  host.send(x, "fftsettings 100000 -1 100000");
  const std::vector<std::string> printed = warnings(x);
  // This has to be an ASSERT, since printed[0] below is undefined on an empty vector.
  ASSERT_EQ(printed.size(), 1u);
  // Only a part of the line is searched for, as the line may hold other parts as well. Both sizes
  // of 100000 are cut to 65536 while the -1 between them stays.
  EXPECT_NE(printed[0].find("FFT and / or window clipped to maximum (65536)"), std::string::npos);
  EXPECT_EQ(get(x, "fftsettings"), (Atoms{65536, -1, 65536}));
}

TEST_F(AttributeTest, ABufferNeedsANameAndGoesOutAsTheEmptySymbolWhenUnset)
{
  host.createBuffer("b", 10, 1, kRate);
  t_object* x = make("@bases b");
  EXPECT_EQ(get(x, "source"), Atoms{""});
  EXPECT_EQ(get(x, "bases"), Atoms{"b"});
  struct Case
  {
    const char* name;
    Atoms       set;
  };
  // A number, an empty name, an empty list and a default Atom all leave the parameter unset.
  for (const Case& k : {Case{"bases", {5}}, Case{"bases", {""}}, Case{"bases", {}},
                        Case{"source", {2.5}}, Case{"activations", {Atom()}}})
  {
    // Naming the buffer again before each case ensures that an empty bases afterwards comes from
    // the setting under test.
    host.setAttribute(x, "bases", {"b"});
    host.setAttribute(x, k.name, k.set);
    EXPECT_EQ(get(x, k.name), Atoms{""}) << k.name << " " << k.set;
  }
  // A name is kept whether or not such a buffer exists.
  host.send(x, "source nosuchbuffer");
  EXPECT_EQ(get(x, "source"), Atoms{"nosuchbuffer"});
  EXPECT_TRUE(host.console().empty());
}

TEST_F(AttributeTest, EverySettingTouchesLatency)
{
  t_object* x = make();
  // Records from creating the object are dropped, so the two touches counted below belong to the
  // two settings.
  host.clearRecords();
  host.send(x, "coverage 0.3");
  host.send(x, "source s", Thread::Scheduler);
  const std::vector<standin::TouchEvent> touched = host.touches(x);
  ASSERT_EQ(touched.size(), 2u);
  EXPECT_EQ(std::string(touched[0].attribute->s_name), "latency");
  EXPECT_EQ(std::string(touched[1].attribute->s_name), "latency");
  // The touch happens on the thread that made the setting.
  EXPECT_EQ(touched[1].thread, Thread::Scheduler);
}

TEST_F(AttributeTest, BufferNotificationsReachOnlyTheParametersOfThatBuffer)
{
  host.createBuffer("a", 10, 1, kRate);
  // Buffer a serves two parameters and b one, so a single change of a must arrive twice. Buffer b
  // does not exist yet; creating it later binds the name the object already holds.
  t_object* x = make("@source a @bases b @activations a");
  host.clearRecords();
  host.setBuffer("a", 1, noise(20), kRate); // "buffer_modified"
  host.createBuffer("b", 10, 1, kRate);     // "globalsymbol_binding"
  // The notifications must have been delivered before they are read.
  waitIdle();
  std::vector<std::string> passed;
  for (const standin::RefNotification& n : host.refNotifications())
  {
    EXPECT_EQ(n.thread, Thread::Main);
    passed.push_back(n.bufferName + " " + n.msg->s_name);
  }
  // Sorting makes the comparison independent of the order of arrival, yet keeps duplicates, so a
  // missing or surplus notification still fails.
  std::sort(passed.begin(), passed.end());
  EXPECT_EQ(passed, (std::vector<std::string>{"a buffer_modified", "a buffer_modified",
                                              "b globalsymbol_binding"}));
  EXPECT_TRUE(consoleOf(x).empty());
}

} // namespace
} // namespace zorvic::object::testing
