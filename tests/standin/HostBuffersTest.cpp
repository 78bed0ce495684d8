// Buffers: references, sample locks, the buffer messages and the change notifications.

#include "HostFixture.hpp"

#include <algorithm>

namespace standin::testing {
namespace {

using Kind = ConsoleLine::Kind;

// All eight argument slots go out as null, which suits messages that take no arguments, such as
// dirty and getname. The raw pointer comes back so that a caller can compare it with a symbol.
void* imp(void* x, const char* message)
{
  return object_method_imp(x, gensym(message), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
}

// Sends the message through the typed path. The last argument is null, so no result atom is asked
// for and the error code is all a caller gets.
t_max_err typed(void* x, const char* message, const Atoms& args)
{
  // This local vector keeps the atoms alive for the length of the call and no longer.
  std::vector<t_atom> argv = toMax(args);
  return object_method_typed(x, gensym(message), static_cast<long>(argv.size()), argv.data(),
                             nullptr);
}

// Reduces events to their names, so that one comparison checks their order and also that nothing
// extra was recorded.
std::vector<std::string> eventNames(const std::vector<BufferEvent>& events)
{
  std::vector<std::string> names;
  for (const BufferEvent& e : events) names.push_back(e.what);
  return names;
}

// The probe's own watch and the reference made here both name a buffer that does not exist yet.
// Creating it must bind both, yet reach their common owner as a single notification.
TEST_F(ProbeTest, AReferenceFindsItsBufferOnceItExistsAndItsOwnerHearsOfIt)
{
  t_object* probe = makeProbe();
  host.send(probe, "watch src");
  t_buffer_ref* ref = nullptr;
  host.run(Thread::Main, [&] {
    ref = buffer_ref_new(probe, gensym("src"));
    EXPECT_EQ(buffer_ref_exists(ref), 0);
    EXPECT_EQ(buffer_ref_getobject(ref), nullptr);
  });
  // Drops what the set-up recorded, so the counts below cover only what setBuffer causes.
  host.clearRecords();
  // Six samples over two channels make the 3 frames expected below.
  host.setBuffer("src", 2, {1, 2, 3, 4, 5, 6}, 44100.0);
  EXPECT_EQ(consoleTexts(Kind::Post, probe),
            std::vector<std::string>{"notify globalsymbol_binding"})
      << "an owner holding two references hears of the buffer once";
  const std::vector<RefNotification> notes = host.refNotifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].bufferName, "src");
  EXPECT_EQ(notes[0].msg, gensym("globalsymbol_binding"));
  EXPECT_EQ(notes[0].s, gensym("src"));
  EXPECT_EQ(notes[0].sender, host.bufferObject("src"));
  EXPECT_EQ(notes[0].thread, Thread::Main);

  // The reference was made on the main thread and is used here on the scheduler: it has to resolve
  // on either.
  host.run(Thread::Scheduler, [&] {
    EXPECT_EQ(buffer_ref_exists(ref), 1);
    t_buffer_obj* buffer = buffer_ref_getobject(ref);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer_getframecount(buffer), 3);
    EXPECT_EQ(buffer_getchannelcount(buffer), 2);
    EXPECT_EQ(buffer_getsamplerate(buffer), 44100.0);
    float* samples = buffer_locksamples(buffer);
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(std::vector<float>(samples, samples + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Written through the locked pointer and read back by readBuffer at the end, which shows that
    // the lock hands out the buffer's own samples and not a copy.
    samples[5] = -6.0f;
    buffer_unlocksamples(buffer);
    object_free(ref);
  });
  EXPECT_EQ(host.readBuffer("src")->samples.back(), -6.0f);
}

TEST_F(ProbeTest, BufferMessagesTakeEffectBeforeTheyReturn)
{
  host.createBuffer("b", 10, 1, 44100.0);
  host.run(Thread::Main, [&] {
    // A null owner means that no object is there to be notified, so this test sees only the
    // buffer's own events.
    t_buffer_ref* ref = buffer_ref_new(nullptr, gensym("b"));
    t_buffer_obj* buffer = buffer_ref_getobject(ref);
    buffer_edit_begin(buffer);
    EXPECT_EQ(typed(buffer, "setsize", {0.0, 2}), MAX_ERR_NONE);
    // The new size is visible straight after the message, within the same main thread task. A
    // resize that was merely queued would still show 10 frames and 1 channel here.
    EXPECT_EQ(buffer_getframecount(buffer), 0);
    EXPECT_EQ(buffer_getchannelcount(buffer), 2);
    imp(buffer, "dirty");
    // Only a frame count is given, so the 2 channels set by setsize must survive.
    typed(buffer, "sizeinsamps", {1000});
    EXPECT_EQ(buffer_getframecount(buffer), 1000);
    EXPECT_EQ(buffer_getchannelcount(buffer), 2);
    typed(buffer, "sr", {480.0});
    EXPECT_EQ(buffer_getsamplerate(buffer), 480.0);
    imp(buffer, "dirty");
    buffer_edit_end(buffer, 1);
    // The lock can succeed only because sizeinsamps has run: after setsize 0 the buffer had no
    // frames to lock.
    EXPECT_NE(buffer_locksamples(buffer), nullptr);
    buffer_unlocksamples(buffer);
    EXPECT_EQ(imp(buffer, "getname"), gensym("b"));
    // The same message succeeds through imp. This refused call leaves no event either: the list
    // below ends with getname, which came before it.
    EXPECT_EQ(typed(buffer, "dirty", {}), MAX_ERR_GENERIC) << "dirty takes no typed arguments";
    object_free(ref);
  });
  const std::vector<BufferEvent> events = host.bufferEvents("b");
  EXPECT_EQ(eventNames(events),
            (std::vector<std::string>{"edit_begin", "setsize", "dirty", "sizeinsamps", "sr",
                                      "dirty", "edit_end", "lock", "unlock", "getname"}));
  // The indices follow the list above: 1 is setsize, 3 sizeinsamps, 4 sr, and 6 edit_end, whose
  // argument is the 1 passed to buffer_edit_end.
  EXPECT_EQ(events[1].args, (Atoms{0.0, 2}));
  EXPECT_EQ(events[3].args, Atoms{1000});
  EXPECT_EQ(events[4].args, Atoms{480.0});
  EXPECT_EQ(events[6].args, Atoms{1});
  EXPECT_TRUE(std::all_of(events.begin(), events.end(),
                          [](const BufferEvent& e) { return e.thread == Thread::Main; }));
  const std::optional<BufferContents> contents = host.readBuffer("b");
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->frames, 1000);
  EXPECT_EQ(contents->channels, 2);
  EXPECT_EQ(contents->sampleRate, 480.0);
  // 1000 frames of 2 channels give 2000 samples, all zero after the resize. The later change of
  // sample rate left the frame count alone.
  EXPECT_EQ(contents->samples, std::vector<float>(2000, 0.0f));
}

TEST_F(ProbeTest, BufferSizesAreReadAsTheHostReadsThem)
{
  struct Case
  {
    const char*  message;
    Atoms        args;
    std::int64_t frames, channels;
  };
  // Each row starts from 4 frames and 2 channels at 1000 Hz, where one millisecond is one frame:
  // 2.5 ms is 2.5 frames and becomes 3. A refused size must leave the starting 4 and 2 in place.
  const Case cases[] = {
      {"setsize", {500.0, 3}, 500, 3},               // milliseconds at 1000 Hz
      {"setsize", {2.5}, 3, 2},                      // rounded, channels kept
      {"sizeinsamps", {-5}, 0, 2},                   // no negative sizes
      {"sizeinsamps", {8, 0}, 8, 1},                 // at least one channel
      {"sizeinsamps", {t_atom_long(1) << 40}, 4, 2}, // refused: out of memory
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.message + ::testing::PrintToString(c.args));
    // Made anew for each row. Otherwise the second row, which keeps the channel count, would find
    // the 3 channels left by the first.
    host.createBuffer("sized", 4, 2, 1000.0);
    host.run(Thread::Main, [&] {
      t_buffer_ref* ref = buffer_ref_new(nullptr, gensym("sized"));
      typed(buffer_ref_getobject(ref), c.message, c.args);
      object_free(ref);
    });
    const std::optional<BufferContents> contents = host.readBuffer("sized");
    EXPECT_EQ(contents->frames, c.frames);
    EXPECT_EQ(contents->channels, c.channels);
    EXPECT_EQ(contents->samples.size(), static_cast<std::size_t>(c.frames * c.channels));
  }
  // The records are not cleared between rows, so this counts errors over the whole table: the
  // refused size reports one, and the corrected sizes report none.
  EXPECT_EQ(consoleTexts(Kind::Error).size(), 1u);
}

TEST_F(ProbeTest, ChangeNotificationsReachOnlyOwnersOfThatNameOnceAndOnTheMainThread)
{
  t_object* one = makeProbe();
  t_object* two = makeProbe();
  host.send(one, "watch first");
  host.send(two, "watch second");
  host.createBuffer("first", 4, 1, 100.0);
  host.createBuffer("second", 4, 1, 100.0);
  host.clearRecords();
  Gate gate;
  // With the main thread held, all three dirty messages are sent before a notification can be
  // delivered. Without the gate one might go out between two of them, and the count would depend
  // on timing.
  gate.hold(host, Thread::Main);
  host.run(Thread::Scheduler, [&] {
    t_buffer_ref* ref = buffer_ref_new(nullptr, gensym("first"));
    for (int i = 0; i < 3; ++i) imp(buffer_ref_getobject(ref), "dirty");
    object_free(ref);
  });
  // The gate must open before waitIdle, since the main thread cannot finish its work while held.
  gate.open();
  ASSERT_TRUE(host.waitIdle());
  EXPECT_EQ(consoleTexts(Kind::Post, one), std::vector<std::string>{"notify buffer_modified"});
  EXPECT_TRUE(consoleTexts(Kind::Post, two).empty());
  std::vector<RefNotification> notes = host.refNotifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].msg, gensym("buffer_modified"));
  EXPECT_EQ(notes[0].thread, Thread::Main);

  host.clearRecords();
  // The name already has a buffer, so new contents count as a modification, not as a new binding.
  host.setBuffer("second", 1, {1, 2}, 100.0);
  ASSERT_TRUE(host.waitIdle());
  EXPECT_EQ(consoleTexts(Kind::Post, two), std::vector<std::string>{"notify buffer_modified"});

  host.clearRecords();
  host.deleteBuffer("first");
  // Checked without waitIdle: the owner has to hear of the deletion before deleteBuffer returns.
  EXPECT_EQ(consoleTexts(Kind::Post, one),
            std::vector<std::string>{"notify globalsymbol_unbinding"});
  notes = host.refNotifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].msg, gensym("globalsymbol_unbinding"));
  EXPECT_FALSE(host.readBuffer("first"));
  EXPECT_EQ(host.bufferObject("first"), nullptr);
}

TEST_F(ProbeTest, ABufferChangedOrDeletedWhileLockedKeepsTheLockedBlockUntilTheUnlock)
{
  host.setBuffer("held", 1, {1, 2, 3, 4}, 100.0);
  t_buffer_obj* buffer = nullptr;
  float*        samples = nullptr;
  host.run(Thread::Main, [&] {
    t_buffer_ref* ref = buffer_ref_new(nullptr, gensym("held"));
    buffer = buffer_ref_getobject(ref);
    samples = buffer_locksamples(buffer);
    // Shrinks the buffer from 4 frames to 2 under the lock. The frame count reports the new size
    // at once, while the pointer taken earlier must still read all 4 old values.
    typed(buffer, "sizeinsamps", {2});
    EXPECT_EQ(buffer_getframecount(buffer), 2);
    EXPECT_EQ(std::vector<float>(samples, samples + 4), (std::vector<float>{1, 2, 3, 4}));
    // The old block lives only until here, so samples must not be read after this line.
    buffer_unlocksamples(buffer);
    object_free(ref);
  });
  // One notice for the change and one for the release at the unlock.
  ASSERT_EQ(host.notices().size(), 2u);
  EXPECT_EQ(
      host.notices()[0],
      "buffer \"held\" changed while locked: the locked sample block stays alive until its unlock");
  EXPECT_EQ(host.notices()[1], "an old sample block of buffer \"held\" was released at its unlock");

  host.clearRecords();
  host.setBuffer("held", 1, {5, 6, 7}, 100.0);
  // The lock is left open when this task ends, so that the deletion below meets a locked buffer.
  // The object pointer from the first block is used again, although its reference is gone.
  host.run(Thread::Scheduler, [&] { samples = buffer_locksamples(buffer); });
  host.deleteBuffer("held");
  host.run(Thread::Scheduler, [&] {
    EXPECT_EQ(std::vector<float>(samples, samples + 3), (std::vector<float>{5, 6, 7}));
    // Unlocking goes through the deleted buffer's pointer, which must therefore stay usable until
    // the lock is given back.
    buffer_unlocksamples(buffer);
  });
  ASSERT_EQ(host.notices().size(), 2u);
  EXPECT_EQ(host.notices()[0],
            "buffer \"held\" deleted while locked: its sample block stays alive until its unlock");
}

TEST_F(ProbeTest, EmptyOrRefusingBuffersNeitherLockNorResize)
{
  host.createBuffer("empty", 0, 1, 100.0);
  host.createBuffer("stubborn", 5, 1, 100.0);
  // With both faults on, this buffer refuses to lock and to resize even though it has 5 frames.
  host.setBufferFaults("stubborn", {true, true});
  host.run(Thread::Main, [&] {
    for (const char* name : {"empty", "stubborn"})
    {
      t_buffer_ref* ref = buffer_ref_new(nullptr, gensym(name));
      t_buffer_obj* buffer = buffer_ref_getobject(ref);
      // Null for two different reasons: one buffer has no samples, the other refuses. No unlock
      // follows, because no lock was obtained.
      EXPECT_EQ(buffer_locksamples(buffer), nullptr) << name;
      typed(buffer, "sizeinsamps", {50});
      object_free(ref);
    }
  });
  EXPECT_EQ(host.readBuffer("empty")->frames, 50);
  EXPECT_EQ(host.readBuffer("stubborn")->frames, 5);
  // A refused lock is recorded under a name of its own, while a refused resize still appears as
  // the message that was sent.
  EXPECT_EQ(eventNames(host.bufferEvents("stubborn")),
            (std::vector<std::string>{"lock refused", "sizeinsamps"}));
}

} // namespace
} // namespace standin::testing
