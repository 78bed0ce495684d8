#include "MaxBufferFixture.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

namespace zorvic {
namespace client {
namespace testing {
namespace {

using standin::Atoms;
using standin::BufferEvent;
using Names = std::vector<std::string>;

// Copies through the view's iterators, which step over the other channels, so one channel of an
// interleaved block can be compared with a plain vector.
std::vector<float> elements(ZorvicTensorView<const float, 1> view)
{
  return std::vector<float>(view.begin(), view.end());
}

TEST_F(MaxBufferTest, AMissingBufferIsHeldButInvalidAndCannotBeResized)
{
  MaxBufferAdaptor& missing = adaptor("src");
  host.run(Thread::Main, [&] {
    EXPECT_EQ(missing.asString(), "src");
    EXPECT_EQ(missing.name(), gensym("src"));
    EXPECT_FALSE(missing.exists());
    {
      const BufferAdaptor::ReadAccess read(&missing);
      EXPECT_TRUE(read.acquired());
      EXPECT_FALSE(read.valid());
      EXPECT_EQ(read.numFrames(), 0);
      EXPECT_EQ(read.numChans(), 0);
      EXPECT_EQ(read.sampleRate(), 0.0);
    }
    // The read access has to end in its own block first, because the adaptor admits one holder at
    // a time and this access would not be acquired otherwise.
    BufferAdaptor::Access write(&missing);
    const Result          resized = write.resize(10, 1, 441.0);
    EXPECT_EQ(resized.status(), Result::kError);
    EXPECT_EQ(resized.message(), "Resize on null buffer");
  });
}

// A refused lock and a zero-length buffer must look the same to a reader: the buffer exists, but
// sizes and rate read as 0, even though "stubborn" was made with 5 frames and 2 channels.
TEST_F(MaxBufferTest, ABufferThatCannotBeLockedExistsButIsInvalid)
{
  host.createBuffer("stubborn", 5, 2, 100.0);
  host.setBufferFaults("stubborn", {false, true});
  host.createBuffer("empty", 0, 1, 100.0);
  for (const char* name : {"stubborn", "empty"})
  {
    SCOPED_TRACE(name);
    MaxBufferAdaptor& buffer = adaptor(name);
    host.run(Thread::Main, [&] {
      const BufferAdaptor::ReadAccess read(&buffer);
      EXPECT_TRUE(read.exists());
      EXPECT_FALSE(read.valid());
      EXPECT_EQ(read.numFrames(), 0);
      EXPECT_EQ(read.numChans(), 0);
      EXPECT_EQ(read.sampleRate(), 0.0);
    });
    EXPECT_EQ(events(name), Names{"lock refused"}) << "no unlock without a lock";
  }
}

TEST_F(MaxBufferTest, ViewsReadAndWriteTheInterleavedFramesOfTheLockedBlock)
{
  host.setBuffer("src", 2, {1, 2, 3, 4, 5, 6}, 44100.0);
  MaxBufferAdaptor& buffer = adaptor("src");
  host.run(Thread::Scheduler, [&] {
    BufferAdaptor::Access access(&buffer);
    ASSERT_TRUE(access.valid());
    EXPECT_EQ(access.numFrames(), 3);
    EXPECT_EQ(access.numChans(), 2);
    EXPECT_EQ(access.sampleRate(), 44100.0);
    EXPECT_EQ(elements(access.samps(0, 3, 1)), (std::vector<float>{2, 4, 6}));
    // The arguments are start frame, frame count and channel. The frames are (1, 2), (3, 4) and
    // (5, 6), so two frames from frame 1 on channel 0 give 3 and 5.
    EXPECT_EQ(elements(access.samps(1, 2, 0)), (std::vector<float>{3, 5}));
    // Through a const reference only a const member can be called, so this covers reading a
    // channel straight from the adaptor while the access holds it.
    EXPECT_EQ(elements(static_cast<const MaxBufferAdaptor&>(buffer).samps(1)),
              (std::vector<float>{2, 4, 6}));
    access.samps(1).apply([](float& x) { x = -x; });
    // Frame 2 of channel 0 is element 2 * 2 + 0 = 4 of the block, which turns the 5 into 50 and
    // leaves its neighbours alone.
    buffer.samps(2, 1, 0).apply([](float& x) { x = 50.0f; });
  });
  EXPECT_EQ(host.readBuffer("src")->samples, (std::vector<float>{1, -2, 3, -4, 50, -6}));
  EXPECT_EQ(events("src"), (Names{"lock", "dirty", "unlock"}))
      << "an access marks the buffer changed while it still holds it";
}

TEST_F(MaxBufferTest, ANormalResizeSendsItsMessagesInsideOneEditAndLocksTheNewBlock)
{
  host.createBuffer("out", 10, 1, 44100.0);
  MaxBufferAdaptor& buffer = adaptor("out");
  host.run(Thread::Main, [&] {
    BufferAdaptor::Access access(&buffer);
    const Result          resized = access.resize(1000, 2, 480.0);
    EXPECT_TRUE(resized.ok()) << resized.message();
    ASSERT_TRUE(access.valid());
    EXPECT_EQ(access.numFrames(), 1000);
    EXPECT_EQ(access.numChans(), 2);
    EXPECT_EQ(access.sampleRate(), 480.0);
    access.samps(1).apply([](float& x) { x = 1.0f; });
  });
  const std::vector<BufferEvent> recorded = host.bufferEvents("out");
  // The old lock is given up before the edit begins and a new one is taken after it ends, so views
  // made before a resize must not be used after it. The first unlock has no "dirty" before it; the
  // one at the end of the access does.
  EXPECT_EQ(events("out"), (Names{"lock", "unlock", "edit_begin", "setsize", "dirty", "sizeinsamps",
                                  "sr", "dirty", "edit_end", "lock", "dirty", "unlock"}));
  // Stops the test here on a short list, since the fixed indices below would read past its end.
  ASSERT_EQ(recorded.size(), 12u);
  // The size travels in two messages: "setsize" carries the channel count with a length of 0, and
  // "sizeinsamps" then gives the exact number of frames.
  EXPECT_EQ(recorded[3].args, (Atoms{0.0, 2}));
  EXPECT_EQ(recorded[5].args, Atoms{1000});
  EXPECT_EQ(recorded[6].args, Atoms{480.0});
  EXPECT_EQ(recorded[8].args, Atoms{1});
  const std::optional<standin::BufferContents> contents = host.readBuffer("out");
  EXPECT_EQ(contents->frames, 1000);
  EXPECT_EQ(contents->channels, 2);
  EXPECT_EQ(contents->sampleRate, 480.0);
  // Odd elements belong to channel 1, which was filled with ones through the access. The zeros in
  // channel 0 show that the resized block starts out cleared.
  for (std::size_t i = 0; i < contents->samples.size(); ++i)
    ASSERT_EQ(contents->samples[i], i % 2 == 1 ? 1.0f : 0.0f) << "sample " << i;
}

TEST_F(MaxBufferTest, AResizeTheHostDoesNotApplyFailsAndLeavesTheBufferLockedAtItsSize)
{
  host.createBuffer("fixed", 10, 1, 100.0);
  // The first flag makes the host keep the old size. The resize has to notice that, return an
  // error and still leave the access with a valid lock on the 10 frames.
  host.setBufferFaults("fixed", {true, false});
  MaxBufferAdaptor& buffer = adaptor("fixed");
  host.run(Thread::Main, [&] {
    BufferAdaptor::Access access(&buffer);
    const Result          resized = access.resize(20, 1, 100.0);
    EXPECT_EQ(resized.status(), Result::kError);
    EXPECT_EQ(resized.message(), "Could not resize");
    EXPECT_TRUE(access.valid());
    EXPECT_EQ(access.numFrames(), 10);
    EXPECT_EQ(access.numChans(), 1);
  });
}

// A high-priority resize never resizes: it checks the sizes and sets the rate.
TEST_F(MaxBufferTest, AHighPriorityResizeChecksTheSizesAndOnlySetsTheRate)
{
  struct Case
  {
    const char* what;
    index       bufferChannels; // of 200 frames
    double      bufferRate;
    index       wantFrames, wantChannels; // at 441 Hz
    const char* error;                    // empty: ok
    // Events expected between the opening lock and the closing "dirty" and "unlock" of the access.
    Names       sent;
    Atoms       rateSent;
  };
  // Sizes only have to be large enough, so 50 frames of 1 channel fit in 200 frames of 3. One
  // frame too many, 201, already fails. When both sizes are too small the channels are reported,
  // so they are checked first.
  const Case cases[] = {
      {"same rate", 2, 441.0, 100, 2, "", {}, {}},
      {"new rate", 2, 480.0, 100, 2, "", {"sr", "dirty"}, {441.0}},
      {"larger than needed", 3, 441.0, 50, 1, "", {}, {}},
      {"too few channels and frames", 1, 441.0, 300, 2, "Not enough channels in buffer", {}, {}},
      {"too few frames", 2, 441.0, 201, 2, "Not enough space in buffer", {}, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    host.createBuffer("hp", 200, c.bufferChannels, c.bufferRate);
    // Drops what the creation and the previous case recorded, so that the list below starts at
    // this case's lock.
    host.clearRecords();
    MaxBufferAdaptor& buffer = adaptor("hp");
    host.run(Thread::Scheduler, [&] {
      buffer.setHighPriority(true);
      BufferAdaptor::Access access(&buffer);
      const Result          resized = access.resize(c.wantFrames, c.wantChannels, 441.0);
      EXPECT_EQ(resized.message(), c.error);
      EXPECT_EQ(resized.status(), *c.error ? Result::kError : Result::kOk);
      EXPECT_EQ(access.numFrames(), 200) << "the lock is untouched";
    });
    Names expected{"lock"};
    expected.insert(expected.end(), c.sent.begin(), c.sent.end());
    expected.insert(expected.end(), {"dirty", "unlock"});
    EXPECT_EQ(events("hp"), expected);
    if (!c.rateSent.empty())
    {
      // Index 1 is the event right after the lock, which is "sr" in the case that expects a rate.
      EXPECT_EQ(host.bufferEvents("hp")[1].args, c.rateSent);
    }
    const std::optional<standin::BufferContents> contents = host.readBuffer("hp");
    EXPECT_EQ(contents->frames, 200);
    EXPECT_EQ(contents->channels, c.bufferChannels);
    // A refused resize leaves the rate as it was; a successful one ends at 441 whether or not a
    // message was needed.
    EXPECT_EQ(contents->sampleRate, *c.error ? c.bufferRate : 441.0);
  }
}

// NaN compares unequal to every number, so the rate counts as changed and "sr" is sent, although
// the sizes already fit and the call succeeds.
TEST_F(MaxBufferTest, AHighPriorityResizeTakesANaNRateForANewOne)
{
  host.createBuffer("hp", 4, 1, 441.0);
  MaxBufferAdaptor& buffer = adaptor("hp");
  host.run(Thread::Main, [&] {
    buffer.setHighPriority(true);
    BufferAdaptor::Access access(&buffer);
    EXPECT_TRUE(access.resize(4, 1, std::nan("")).ok());
  });
  EXPECT_EQ(events("hp"), (Names{"lock", "sr", "dirty", "dirty", "unlock"}));
}

TEST_F(MaxBufferTest, OnlyOneAccessHoldsTheAdaptorAcrossTheHostThreads)
{
  host.createBuffer("src", 3, 1, 100.0);
  MaxBufferAdaptor& buffer = adaptor("src");
  Gate              held, done;
  // Posted instead of run, because this task blocks the main thread until the gate opens while the
  // test goes on from its own thread.
  host.post(Thread::Main, [&] {
    const BufferAdaptor::ReadAccess first(&buffer);
    EXPECT_TRUE(first.valid());
    held.open();
    done.wait();
  });
  held.wait();
  host.run(Thread::Scheduler, [&] {
    const BufferAdaptor::ReadAccess second(&buffer);
    EXPECT_FALSE(second.acquired());
    EXPECT_FALSE(second.exists());
    EXPECT_FALSE(second.valid());
    EXPECT_EQ(second.numFrames(), 0);
  });
  done.open();
  // The first access ends only when its task returns, so the third one must wait for an idle host
  // or it could be refused as well.
  ASSERT_TRUE(host.waitIdle());
  host.run(Thread::Scheduler, [&] {
    const BufferAdaptor::ReadAccess third(&buffer);
    EXPECT_TRUE(third.acquired());
    EXPECT_TRUE(third.valid());
    EXPECT_EQ(third.numFrames(), 3);
  });
  const std::vector<BufferEvent> recorded = host.bufferEvents("src");
  // Four events and not six: the refused access neither locked nor unlocked the buffer.
  ASSERT_EQ(events("src"), (Names{"lock", "unlock", "lock", "unlock"}));
  EXPECT_EQ(recorded[0].thread, Thread::Main);
  EXPECT_EQ(recorded[1].thread, Thread::Main);
  EXPECT_EQ(recorded[2].thread, Thread::Scheduler);
}

TEST_F(MaxBufferTest, DestructionWaitsUntilTheHolderReleases)
{
  host.createBuffer("src", 3, 1, 100.0);
  std::unique_ptr<MaxBufferAdaptor> owned = makeAdaptor("src");
  MaxBufferAdaptor*                 buffer = owned.get();
  Gate                              held, release;
  std::atomic<bool>                 destroying{false}, destroyed{false};
  host.post(Thread::Main, [&] {
    BufferAdaptor::Access access(buffer);
    held.open();
    release.wait();
    EXPECT_FALSE(destroyed.load());
  });
  held.wait();
  // The reset runs on the scheduler thread because the main thread is blocked in the holder. The
  // two flags enclose it, so "destroying" without "destroyed" means that the destructor has not
  // returned.
  host.post(Thread::Scheduler, [&] {
    destroying = true;
    owned.reset();
    destroyed = true;
  });
  while (!destroying.load()) std::this_thread::yield();
  // The flag is set just before the reset, so the pause gives a destructor that does not wait time
  // to finish and be noticed. With one that waits, no delay can make the next check fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load()) << "the destructor did not wait for the holder";
  release.open();
  ASSERT_TRUE(host.waitIdle());
  EXPECT_TRUE(destroyed.load());
  EXPECT_EQ(events("src"), (Names{"lock", "dirty", "unlock"}));
}

// An owner whose notify method hands every notification to its adaptors, as
// the object does with its buffer parameters.
struct Owner
{
  // Has to be the first member, since the host treats a pointer to the object as a pointer to its
  // t_object.
  t_object           header;
  // Borrowed: it points at an array local to the test, and count must match its length.
  MaxBufferAdaptor** adaptors;
  int                count;
};

// Forwards without filtering, so each adaptor has to tell for itself whether the sender is its own
// buffer.
t_max_err ownerNotify(Owner* x, t_symbol* s, t_symbol* msg, void* sender, void* data)
{
  for (int i = 0; i < x->count; ++i) x->adaptors[i]->notify(s, msg, sender, data);
  return 0;
}

// Only fills the constructor slot of class_new; the test makes its object with object_alloc
// directly.
void* ownerNew() { return nullptr; }

// Goes through void (*)(), which GCC's function type cast warning accepts as matching any function
// type.
template <typename F>
method asMethod(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

TEST_F(MaxBufferTest, NotificationsReachOnlyTheReferenceOfTheSendingBuffer)
{
  Owner* owner = nullptr;
  host.run(Thread::Main, [&] {
    t_class* c = class_new("maxbuffer.owner", asMethod(ownerNew), nullptr,
                           static_cast<long>(sizeof(Owner)), nullptr, 0);
    class_addmethod(c, asMethod(ownerNotify), "notify", A_CANT, 0);
    owner = static_cast<Owner*>(object_alloc(c));
  });
  MaxBufferAdaptor* adaptors[] = {&adaptor("src", &owner->header),
                                  &adaptor("other", &owner->header)};
  // Set before any buffer exists, because creating one sends a notification that ownerNotify
  // passes on through this array.
  owner->adaptors = adaptors;
  owner->count = 2;

  // Waits for the notifications to arrive, checks each against its buffer and returns the buffer
  // names. Clearing the records makes each call report only what happened since the previous one,
  // so a single name means that one reference reacted, although the owner forwarded to both
  // adaptors.
  const auto notified = [&](const char* message) {
    EXPECT_TRUE(host.waitIdle());
    Names names;
    for (const standin::RefNotification& n : host.refNotifications())
    {
      EXPECT_EQ(n.msg, gensym(message));
      EXPECT_EQ(n.s, gensym(n.bufferName.c_str()));
      EXPECT_EQ(n.sender, host.bufferObject(n.bufferName));
      names.push_back(n.bufferName);
    }
    host.clearRecords();
    return names;
  };

  host.createBuffer("src", 4, 1, 100.0);
  EXPECT_EQ(notified("globalsymbol_binding"), Names{"src"});
  host.createBuffer("other", 4, 1, 100.0);
  EXPECT_EQ(notified("globalsymbol_binding"), Names{"other"});
  host.setBuffer("src", 1, {1, 2}, 100.0);
  EXPECT_EQ(notified("buffer_modified"), Names{"src"});

  // Hands the adaptor of "other" a notification from "src" directly. It must return 0 and pass
  // nothing to its reference, so the record stays empty.
  host.run(Thread::Main, [&] {
    EXPECT_EQ(adaptors[1]->notify(gensym("src"), gensym("buffer_modified"),
                                  host.bufferObject("src"), nullptr),
              0);
  });
  EXPECT_TRUE(host.refNotifications().empty());
}

// The name can be rebound or the buffer resized or deleted while the adaptor
// holds its samples. Until the release, the adaptor keeps to the block it
// locked: its sizes describe that block, writes stay inside it, and the
// unlock reaches the buffer that was locked.
TEST_F(MaxBufferTest, WhileHeldTheAdaptorKeepsToTheBlockItLocked)
{
  struct Case
  {
    const char*                                what;
    std::function<void(standin::StandinHost&)> change;
    double                                     heldRate; // the locked buffer's rate now
  };
  // Setting the content of an existing name changes the same buffer, so its rate moves to 48000
  // even for the holder. After a delete, the name gets another buffer and the held one keeps
  // 44100.
  const Case cases[] = {
      {"content replaced by a larger one",
       [](standin::StandinHost& h) {
         h.setBuffer("src", 4, std::vector<float>(4 * 64, 9.0f), 48000.0);
       },
       48000.0},
      {"deleted", [](standin::StandinHost& h) { h.deleteBuffer("src"); }, 44100.0},
      {"rebound to a new, larger buffer",
       [](standin::StandinHost& h) {
         h.deleteBuffer("src");
         h.setBuffer("src", 4, std::vector<float>(4 * 64, 9.0f), 48000.0);
       },
       44100.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    host.deleteBuffer("src");
    // 16 samples in 2 channels make the 8 frames that the held access must go on reporting.
    host.setBuffer("src", 2, std::vector<float>(16, 1.0f), 44100.0);
    MaxBufferAdaptor&                    buffer = adaptor("src");
    // An optional lets the access outlive the host call that makes it, so the change can happen
    // between two calls and the release can be placed exactly.
    std::optional<BufferAdaptor::Access> access;
    host.run(Thread::Main, [&] { access.emplace(&buffer); });
    c.change(host);
    host.run(Thread::Main, [&] {
      ASSERT_TRUE(access->valid());
      EXPECT_EQ(access->numFrames(), 8);
      EXPECT_EQ(access->numChans(), 2);
      EXPECT_EQ(access->sampleRate(), c.heldRate);
      for (index ch = 0; ch < access->numChans(); ++ch)
        access->samps(ch).apply([](float& x) { x = 2.0f; });
      access.reset();
    });
    EXPECT_EQ(host.takeViolations(), Names{}) << "the unlock reached the locked buffer";

    // Empty in the deleted case, where no buffer has the name any more. In the others the twos
    // written above must not show up among the nines.
    if (const std::optional<standin::BufferContents> now = host.readBuffer("src"))
    {
      EXPECT_EQ(now->samples, std::vector<float>(4 * 64, 9.0f)) << "nothing was written into it";
      host.run(Thread::Main, [&] {
        // A new access looks the name up again and gets the current buffer: 256 samples in 4
        // channels, so 64 frames.
        const BufferAdaptor::ReadAccess again(&buffer);
        EXPECT_EQ(again.numFrames(), 64);
        EXPECT_EQ(again.numChans(), 4);
        EXPECT_EQ(again.sampleRate(), 48000.0);
      });
    }
  }
}

// The access still holds the deleted buffer when it resizes. The new size must go to the buffer
// that now has the name, and the writes after it must land there.
TEST_F(MaxBufferTest, AResizeAfterTheNameWasReboundUnlocksTheOldBufferAndLocksTheNew)
{
  host.setBuffer("out", 1, {1, 2, 3}, 100.0);
  MaxBufferAdaptor&                    buffer = adaptor("out");
  std::optional<BufferAdaptor::Access> access;
  host.run(Thread::Main, [&] { access.emplace(&buffer); });
  host.deleteBuffer("out");
  host.createBuffer("out", 2, 1, 100.0);
  host.run(Thread::Main, [&] {
    EXPECT_TRUE(access->resize(5, 2, 200.0).ok());
    EXPECT_EQ(access->numFrames(), 5);
    EXPECT_EQ(access->numChans(), 2);
    access->samps(1).apply([](float& x) { x = 3.0f; });
    access.reset();
  });
  // Five frames of 2 channels, zero except for the threes in channel 1. None of the old buffer's
  // 1, 2, 3 is carried over.
  EXPECT_EQ(host.readBuffer("out")->samples, (std::vector<float>{0, 3, 0, 3, 0, 3, 0, 3, 0, 3}));
}

} // namespace
} // namespace testing
} // namespace client
} // namespace zorvic
