// Bangs, cancels, attribute settings and frees from the main and scheduler
// threads at once, on several objects, with a fixed seed. Every request of an
// object that lives to the end ends in a bang, an error or "Job cancelled";
// ThreadSanitizer watches for races.

#include "RequestFixture.hpp"

#include <random>

namespace zorvic::object::testing {
namespace {

class StressTest : public RequestTest
{
protected:
  struct Slot
  {
    t_object*   object = nullptr;
    std::string bases, activations;
    std::size_t requests = 0;
  };

  // A new object on buffers of its own, large enough for a high-priority
  // request of up to eight components.
  Slot makeSlot(int index, int generation)
  {
    Slot              slot;
    const std::string suffix = std::to_string(index) + "." + std::to_string(generation);
    slot.bases = "b" + suffix;
    slot.activations = "a" + suffix;
    markedBuffer(slot.bases, kBins, 8, 0.0f);
    markedBuffer(slot.activations, analysisFrames(kShortSource), 8, 0.0f);
    slot.object = make("@source src @bases " + slot.bases + " @activations " + slot.activations);
    return slot;
  }

  std::size_t outcomes(const t_object* x)
  {
    std::size_t n = bangs(x) + errors(x).size() + warnings(x).size();
    for (const std::string& line : posts(x)) n += line == "Job cancelled";
    return n;
  }
};

TEST_F(StressTest, EveryRequestEndsInABangAnErrorOrJobCancelled)
{
  constexpr int kObjects = 4;
  constexpr int kRounds = 80;
  constexpr int kMessagesPerRound = 12;
  host.setBuffer("src", 1, noise(kShortSource), kRate);

  std::vector<Slot> slots;
  for (int i = 0; i < kObjects; ++i) slots.push_back(makeSlot(i, 0));

  std::mt19937 random(20240611);
  auto         pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const Thread threads[] = {Thread::Main, Thread::Scheduler};
  std::vector<Slot> retired;

  for (int round = 0; round < kRounds; ++round)
  {
    for (int m = 0; m < kMessagesPerRound; ++m)
    {
      Slot&        slot = slots[pick(kObjects)];
      const Thread thread = threads[pick(2)];
      std::string  message;
      switch (pick(8))
      {
      case 0:
      case 1:
      case 2:
        message = "bang";
        ++slot.requests;
        break;
      case 3: message = "cancel"; break;
      case 4: message = "blocking " + std::to_string(pick(3)); break;
      case 5: message = "mincomponents " + std::to_string(1 + pick(8)); break;
      case 6: message = "bases " + slot.bases; break;
      case 7: message = "coverage 0." + std::to_string(1 + pick(9)); break;
      }
      host.sendAsync(slot.object, message, thread);
    }

    // Now and then two objects go at once, one freed on each thread, and
    // come back new; the last rounds leave the survivors to finish.
    if (round % 5 != 4 || round >= kRounds - 10) continue;
    const int first = pick(kObjects);
    const int second = (first + 1 + pick(kObjects - 1)) % kObjects;
    t_object* onMain = slots[first].object;
    t_object* onScheduler = slots[second].object;
    // What was sent to them has arrived before they go. The host calls a
    // buffer's owners on the main thread and does not hold back a free on the
    // scheduler thread meanwhile, so the object freed there is first made
    // quiet: a cancel keeps its running job from writing, and what its last
    // requests wrote has been announced.
    host.run(Thread::Scheduler, [] {});
    host.run(Thread::Main, [&] { host.send(onScheduler, "cancel"); });
    host.run(Thread::Main, [] {});
    host.post(Thread::Main, [onMain] { object_free(onMain); });
    host.post(Thread::Scheduler, [onScheduler] { object_free(onScheduler); });
    for (int i : {first, second})
    {
      retired.push_back(slots[i]);
      slots[i] = makeSlot(i, round);
    }
  }
  waitIdle();

  std::size_t total = 0;
  for (const Slot& slot : slots)
  {
    EXPECT_EQ(outcomes(slot.object), slot.requests) << slot.bases;
    total += slot.requests;
  }
  // A freed object may have had requests still on their way, never more
  // outcomes than requests.
  for (const Slot& slot : retired) EXPECT_LE(outcomes(slot.object), slot.requests) << slot.bases;
  EXPECT_GT(total, 0u);
}

} // namespace
} // namespace zorvic::object::testing
