// The poll of a worker job as the host's clock runs it: 20 ms from each
// poll to the next, and a tick that races the object's free does no harm.

#include "RequestFixture.hpp"

#include <chrono>
#include <thread>

namespace zorvic::object::testing {
namespace {

using namespace std::chrono_literals;

// Long enough for several polls while the job runs.
constexpr std::int64_t kSeveralPollsSource = 1 << 19;

class PollTest : public RequestTest
{};

TEST_F(PollTest, PollsComeAboutTwentyMillisecondsApartNotAtEveryTick)
{
  t_object* x = makeWithBuffers(kSeveralPollsSource, "@blocking 0");
  host.send(x, "bang");
  waitIdle();
  const std::vector<OutletEvent> polls = outputsAt(x, kFloatOutlet);
  ASSERT_EQ(bangs(x), 1u);
  ASSERT_GE(polls.size(), 2u) << "the job ended before a second poll";
  // Each poll sets the clock 20 ms ahead; the main thread's latency before
  // each poll runs can shorten one gap a little, never to nothing.
  for (std::size_t i = 1; i < polls.size(); ++i)
    EXPECT_GE(polls[i].time - polls[i - 1].time, 15ms) << "between polls " << i - 1 << " and " << i;
}

// Max may let a tick already under way run on while the clock is freed. The
// host plays that here: the tick pending when the object frees its clock
// still runs, during the rest of the free or after it, and must reach
// neither the freed queue element nor the object.
TEST_F(PollTest, ATickRacingTheFreeReachesNothingFreed)
{
  host.setClockFreesWait(false);
  host.setBuffer("src", 1, noise(kLongSource), kRate);
  host.createBuffer("bases", 1, 1, kRate);
  host.createBuffer("acts", 1, 1, kRate);
  for (int round = 0; round < 4; ++round)
  {
    t_object* x = make("@source src @bases bases @activations acts @blocking 0");
    host.send(x, "bang");
    // The clock is pending from the processing on; later rounds free it
    // after polls have set it again.
    while (floats(x) < static_cast<std::size_t>(round) && bangs(x) == 0)
      std::this_thread::sleep_for(2ms);
    host.freeObject(x);
    ASSERT_TRUE(host.waitIdle(std::chrono::seconds(60)));
    ASSERT_EQ(host.violations(), std::vector<std::string>{}) << "round " << round;
  }
}

} // namespace
} // namespace zorvic::object::testing
