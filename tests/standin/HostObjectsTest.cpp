// Loading externals, class registration, objects, box arguments, attributes, messages, outlets
// and the console, observed through the probe external.

#include "HostFixture.hpp"

#include <algorithm>

namespace standin::testing {
namespace {

using Kind = ConsoleLine::Kind;

TEST_F(ProbeTest, ExtMainRunsOnTheMainThreadAndRegistersTheBoxClass)
{
  const std::vector<ConsoleLine> console = host.console();
  // An assertion that stops the test, since front() on an empty vector is undefined.
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console.front().text, "ext_main");
  EXPECT_EQ(console.front().thread, Thread::Main);
  // The line is printed while the class is being registered, before a probe exists, so it belongs
  // to no object.
  EXPECT_EQ(console.front().object, nullptr);

  const std::optional<ClassInfo> info = host.classInfo("standin.probe");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->nameSpace, "box");
  EXPECT_EQ(info->newTypes, std::vector<int>{A_GIMME});
  EXPECT_TRUE(info->dumpoutWrapped);
  // True marks an attribute, false a method. Both kinds share one list in order of registration,
  // which is why level stands between ping and notify. Adding or moving a registration in the
  // probe means changing this list.
  const std::vector<RegistrationEntry> order = {
      {false, "bang"},    {false, "ping"},   {true, "level"},    {false, "notify"},
      {false, "dumpout"}, {false, "secret"}, {false, "sum"},     {false, "later"},
      {false, "watch"},   {false, "grab"},   {false, "release"}, {false, "leakclock"},
      {false, "touch"},   {true, "gain"},    {true, "tag"}};
  EXPECT_EQ(info->order, order);
  EXPECT_EQ(info->method("bang")->types, std::vector<int>{});
  EXPECT_EQ(info->method("ping")->types, std::vector<int>{A_GIMME});
  // A_CANT keeps a method from being called by an ordinary message; the test of private methods
  // below shows the effect.
  EXPECT_EQ(info->method("notify")->types, std::vector<int>{A_CANT});
  EXPECT_EQ(info->method("sum")->types, std::vector<int>{A_GIMMEBACK});
}

TEST_F(ProbeTest, AttributesKeepTypeFilterAndAttributeAttributes)
{
  const std::optional<ClassInfo> info = host.classInfo("standin.probe");
  ASSERT_TRUE(info);
  const AttributeInfo* level = info->attribute("level");
  ASSERT_TRUE(level);
  EXPECT_EQ(level->type, "long");
  // The attribute is stored in a field of the object, so it has an offset and no accessors. The
  // gain attribute further down is the opposite case: both accessors, and an offset of -1.
  EXPECT_GE(level->offset, 0);
  EXPECT_FALSE(level->hasGetter || level->hasSetter);
  EXPECT_TRUE(level->clipMin && level->clipMax);
  EXPECT_EQ(level->min, 0.0);
  EXPECT_EQ(level->max, 10.0);
  ASSERT_TRUE(level->attr("style") && level->attr("enumvals") && level->attr("label"));
  EXPECT_EQ(*level->attr("style"), Atoms{"enumindex"}) << "a second setting replaces the first";
  // The values keep their types: two symbols, the second containing spaces, and an integer.
  EXPECT_EQ(*level->attr("enumvals"), (Atoms{"zero", "one and a half", 2}));
  EXPECT_EQ(*level->attr("label"), Atoms{"Level"});
  // Counts style once although it was set twice.
  EXPECT_EQ(level->attrs.size(), 3u);

  const AttributeInfo* gain = info->attribute("gain");
  ASSERT_TRUE(gain);
  EXPECT_EQ(gain->type, "float64");
  EXPECT_TRUE(gain->hasGetter && gain->hasSetter);
  EXPECT_EQ(gain->offset, -1);
  EXPECT_FALSE(gain->clipMin || gain->clipMax);
}

TEST_F(ProbeTest, AMissingModuleOrClassGivesNothing)
{
  EXPECT_FALSE(host.loadExternal("/nonexistent/standin-missing-module"));
  EXPECT_EQ(host.createObject("no.such.class 1 2"), nullptr);
  const std::vector<std::string> errors = consoleTexts(Kind::Error);
  ASSERT_EQ(errors.size(), 2u);
  // rfind with position 0 tests for a prefix. The reason after the colon is left open and is
  // printed if the prefix does not match.
  EXPECT_EQ(errors[0].rfind("cannot load /nonexistent/standin-missing-module: ", 0), 0u)
      << errors[0];
  EXPECT_EQ(errors[1], "no.such.class 1 2: No such object");
}

// A plain TEST without the fixture, because each pass needs a host of its own.
TEST(HostSessions, EverySessionRegistersTheExternalAfresh)
{
  for (int session = 0; session < 2; ++session)
  {
    SCOPED_TRACE(session);
    // Destroyed at the end of the pass, so the second session starts after the first is gone and
    // has to register the class again.
    StandinHost host;
    ASSERT_TRUE(host.loadExternal(STANDIN_PROBE_MODULE));
    t_object* probe = host.createObject("standin.probe @level 3");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(host.getAttribute(probe, "level"), Atoms{3});
    // Stands in for the fixture's TearDown, which does not run here.
    EXPECT_EQ(host.finish(), std::vector<std::string>{});
  }
}

TEST_F(ProbeTest, BoxArgumentsSetAttributesAndPlainOnesWarn)
{
  struct Case
  {
    const char* arguments;
    const char* warning; // null: none
    Atoms       level, gain, tag;
  };
  // A tag that was never set reads back as one atom holding a null symbol, not as an empty list.
  // The cast makes the null pointer a symbol pointer.
  const Atoms noTag = {static_cast<t_symbol*>(nullptr)};
  // The warning counts all atoms of the box, not just the plain ones: "3 @level 12" is reported as
  // 3. The attribute after the plain argument is still applied, and 12 is clipped to 10. A level
  // of 2.9 loses its fraction and becomes 2, and @tag without a value leaves the tag unset.
  const Case  cases[] = {
       {"", nullptr, {0}, {1.0}, noTag},
       {"@level 4 @tag hello", nullptr, {4}, {1.0}, {"hello"}},
       {"3 @level 12", "Too many arguments. Got 3, expect at most 0", {10}, {1.0}, noTag},
       {"1 2", "Too many arguments. Got 2, expect at most 0", {0}, {1.0}, noTag},
       {"@gain 0.25 @level 2.9 @tag", nullptr, {2}, {0.25}, noTag},
  };

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.arguments);
    host.clearRecords();
    t_object*                      probe = makeProbe(c.arguments);
    const std::vector<std::string> warnings = consoleTexts(Kind::Warning, probe);
    EXPECT_EQ(warnings,
              c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    EXPECT_EQ(host.getAttribute(probe, "level"), c.level);
    EXPECT_EQ(host.getAttribute(probe, "gain"), c.gain);
    EXPECT_EQ(host.getAttribute(probe, "tag"), c.tag);
  }
  host.run(Thread::Main, [] {
    std::vector<t_atom> atoms = toMax({1, 2.5, "x", "@a", 3, "@b"});
    // The result is the index of the first atom that starts with @, here "@a" at 3. With no such
    // atom in range it is the count itself, as in the next call, and it is 0 when the range begins
    // with one.
    EXPECT_EQ(attr_args_offset(static_cast<short>(atoms.size()), atoms.data()), 3);
    EXPECT_EQ(attr_args_offset(3, atoms.data()), 3);
    EXPECT_EQ(attr_args_offset(2, atoms.data() + 3), 0);
  });
}

TEST_F(ProbeTest, AttributeSettingsPassTheClipFilterIntoA32BitField)
{
  t_object* probe = makeProbe("@level 5");
  struct Case
  {
    Atoms set;
    Atoms stored;
  };
  // Fractions are cut off (2.7 gives 2), a word or an empty list gives 0, and extra atoms are
  // ignored. The last row fixes the order of the steps: the low 32 bits of 2 to the power 40 are
  // all zero, so narrowing before clipping would store 0 instead of 10.
  const Case cases[] = {{{7}, {7}},    {{15}, {10}},    {{-1}, {0}},
                        {{2.7}, {2}},  {{"word"}, {0}}, {{}, {0}},
                        {{9, 1}, {9}}, {{12.5}, {10}},  {{t_atom_long(1) << 40}, {10}}};
  // The rows share one probe. "word" follows a stored 2, so reading 0 shows that it was stored and
  // not just ignored.
  for (const Case& c : cases)
  {
    SCOPED_TRACE(::testing::PrintToString(c.set));
    host.setAttribute(probe, "level", c.set);
    EXPECT_EQ(host.getAttribute(probe, "level"), c.stored);
  }
  // The attribute's name works as a message too, and the value passes through the same clipping.
  EXPECT_TRUE(host.send(probe, "level 15", Thread::Scheduler));
  EXPECT_EQ(host.getAttribute(probe, "level"), Atoms{10});
}

TEST_F(ProbeTest, GetterAndSetterAttributesGoThroughTheirRoutines)
{
  t_object* probe = makeProbe();
  host.setAttribute(probe, "gain", {0.125});
  EXPECT_EQ(host.getAttribute(probe, "gain"), Atoms{0.125});
  // An empty setting brings back 1.0, the value a new probe has, and does not keep 0.125.
  host.setAttribute(probe, "gain", {});
  EXPECT_EQ(host.getAttribute(probe, "gain", Thread::Scheduler), Atoms{1.0});
  host.run(Thread::Main, [&] {
    t_atom value = Atom(0.5).toMax();
    // A third way in: a typed call that uses the attribute's name as the message must also reach
    // the setter.
    EXPECT_EQ(object_method_typed(probe, gensym("gain"), 1, &value, nullptr), MAX_ERR_NONE);
  });
  EXPECT_EQ(host.getAttribute(probe, "gain"), Atoms{0.5});
}

TEST_F(ProbeTest, OutletsStandLeftOfThoseMadeBefore)
{
  t_object* probe = makeProbe();
  // Listed from left to right, so the outlet made last comes first. Other tests here rely on these
  // indices: 0 sends bang, 1 sends float, and 2 carries the answers to get messages.
  EXPECT_EQ(host.outletTypes(probe), (std::vector<std::string>{"bang", "float", ""}));
  EXPECT_EQ(host.signalInlets(probe), 1);
}

// Adds only the thread parameter; loading the probe and the final check come from ProbeTest.
class ProbeOnThread : public ProbeTest, public ::testing::WithParamInterface<Thread>
{};

TEST_P(ProbeOnThread, MessagesRunOnTheThreadTheyAreSentOn)
{
  const Thread thread = GetParam();
  t_object*    probe = makeProbe();
  host.clearRecords();
  EXPECT_TRUE(host.send(probe, "bang", thread));
  // Four atoms follow the selector, hence the 4.0 expected from outlet 1. The %d%s atom would
  // garble the console line if the text were used as a format.
  EXPECT_TRUE(host.send(probe, "ping a 2 %d%s 1.5", thread));
  const std::vector<OutletEvent> out = host.outputs(probe);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].outlet, 0);
  EXPECT_EQ(out[0].selector, gensym("bang"));
  EXPECT_EQ(out[0].thread, thread);
  EXPECT_EQ(out[1].outlet, 1);
  EXPECT_EQ(out[1].selector, gensym("float"));
  EXPECT_EQ(out[1].atoms, Atoms{4.0});
  EXPECT_EQ(out[1].thread, thread);
  const std::vector<ConsoleLine> console = host.console();
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].text, "a 2 %d%s 1.500000") << "a text passed through %s prints verbatim";
  EXPECT_EQ(console[0].kind, Kind::Post);
  EXPECT_EQ(console[0].object, probe);
  EXPECT_EQ(console[0].thread, thread);
}

// The last argument names each instance after its thread. GoogleTest requires these names to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(HostThreads, ProbeOnThread,
                         ::testing::Values(Thread::Main, Thread::Scheduler),
                         [](const auto& info) { return std::string(toString(info.param)); });

TEST_F(ProbeTest, PrivateMethodsAreReachedOnlyThroughObjectMethod)
{
  t_object* probe = makeProbe();
  host.clearRecords();
  // The first two methods exist but may not be called by a message; the third does not exist. The
  // sender sees no difference: false, and the same error text.
  EXPECT_FALSE(host.send(probe, "secret"));
  EXPECT_FALSE(host.send(probe, "notify"));
  EXPECT_FALSE(host.send(probe, "frobnicate 1"));
  EXPECT_EQ(
      consoleTexts(Kind::Error, probe),
      (std::vector<std::string>{"doesn't understand \"secret\"", "doesn't understand \"notify\"",
                                "doesn't understand \"frobnicate\""}));
  EXPECT_TRUE(consoleTexts(Kind::Post).empty()) << "no private routine ran";

  host.run(Thread::Main, [&] {
    // The routine runs and its return value, the probe itself, comes back unchanged. The unknown
    // name below gives null instead.
    EXPECT_EQ(object_method_imp(probe, gensym("secret"), nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
              probe);
    EXPECT_EQ(object_method_imp(probe, gensym("nothing"), nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
              nullptr);
    std::vector<t_atom> args = toMax({1, 2.5, 3});
    t_atom              result{};
    // 1 + 2.5 + 3 is 6.5. The routine is registered as A_GIMMEBACK, so its answer arrives in the
    // result atom.
    EXPECT_EQ(object_method_typed(probe, gensym("sum"), 3, args.data(), &result), MAX_ERR_NONE);
    EXPECT_EQ(Atom::from(result), Atom(6.5));
    // The typed call refuses the private method that the untyped call above has just run.
    EXPECT_EQ(object_method_typed(probe, gensym("secret"), 0, nullptr, nullptr), MAX_ERR_GENERIC);
    EXPECT_EQ(object_method_typed(probe, gensym("nothing"), 0, nullptr, nullptr), MAX_ERR_GENERIC);
  });
  // One line for the one untyped call: neither the refused messages nor the typed call reached the
  // routine.
  EXPECT_EQ(consoleTexts(Kind::Post), std::vector<std::string>{"secret"});
}

TEST_F(ProbeTest, DumpoutAnswersGetMessagesWithTheAttributeValue)
{
  t_object* probe = makeProbe("@level 4 @gain 0.5");
  // The message is "get" plus the attribute's name. The answer leaves outlet 2 with the bare name
  // as selector, on the thread the message was sent on.
  EXPECT_TRUE(host.send(probe, "getlevel"));
  EXPECT_TRUE(host.send(probe, "getgain", Thread::Scheduler));
  const std::vector<OutletEvent> out = host.outputs(probe);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].outlet, 2);
  EXPECT_EQ(out[0].selector, gensym("level"));
  EXPECT_EQ(out[0].atoms, Atoms{4});
  EXPECT_EQ(out[1].outlet, 2);
  EXPECT_EQ(out[1].selector, gensym("gain"));
  EXPECT_EQ(out[1].atoms, Atoms{0.5});
  EXPECT_EQ(out[1].thread, Thread::Scheduler);
}

TEST_F(ProbeTest, FreeingAnObjectRunsItsFreeRoutineOnce)
{
  t_object* probe = makeProbe();
  host.clearRecords();
  host.freeObject(probe);
  const std::vector<ConsoleLine> console = host.console();
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].text, "freed");
  EXPECT_EQ(console[0].object, probe);
  EXPECT_EQ(console[0].thread, Thread::Main);
  // TearDown calls finish again after this, so a repeated call must find nothing more to free and
  // nothing to report.
  EXPECT_EQ(host.finish(), std::vector<std::string>{});
  EXPECT_EQ(consoleTexts(Kind::Post), std::vector<std::string>{"freed"})
      << "finish frees only live objects";
}

TEST_F(ProbeTest, AttributeTouchesAreRecordedInOrder)
{
  t_object* probe = makeProbe();
  // One message with two names makes two touches, so three are expected with the next message.
  host.send(probe, "touch source bases", Thread::Main);
  host.send(probe, "touch latency", Thread::Scheduler);
  const std::vector<TouchEvent> touches = host.touches(probe);
  ASSERT_EQ(touches.size(), 3u);
  EXPECT_EQ(touches[0].attribute, gensym("source"));
  EXPECT_EQ(touches[1].attribute, gensym("bases"));
  EXPECT_EQ(touches[2].attribute, gensym("latency"));
  EXPECT_EQ(touches[0].thread, Thread::Main);
  EXPECT_EQ(touches[2].thread, Thread::Scheduler);
}

TEST_F(ProbeTest, AClockSettingAQueueElementPollsFromSchedulerToMain)
{
  t_object* probe = makeProbe();
  host.clearRecords();
  host.sendAsync(probe, "later 20", Thread::Scheduler);
  // Has to last through the whole chain: the message, the 20 ms clock, and the queue element which
  // that clock sets.
  ASSERT_TRUE(host.waitIdle());
  const std::vector<OutletEvent> out = host.outputs(probe);
  ASSERT_EQ(out.size(), 2u);
  // The values tell the steps apart: 2.0 leaves from the clock's routine on the scheduler, then
  // 1.0 from the queue element on the main thread.
  EXPECT_EQ(out[0].atoms, Atoms{2.0});
  EXPECT_EQ(out[0].thread, Thread::Scheduler);
  EXPECT_EQ(out[1].atoms, Atoms{1.0});
  EXPECT_EQ(out[1].thread, Thread::Main);
}

} // namespace
} // namespace standin::testing
