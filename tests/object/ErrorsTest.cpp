// Requests that fail, in every mode: the error printed once, no bang, and the
// destination buffers as they were.

#include "RequestFixture.hpp"

#include <algorithm>
#include <limits>

namespace zorvic::object::testing {
namespace {

struct Failure
{
  const char* what;
  std::string box;
  std::string error;         // in modes 1 and 2
  std::string workerError{}; // in mode 0, when it differs
};

class ErrorsTest : public RequestTest, public ::testing::WithParamInterface<int>
{
protected:
  void SetUp() override
  {
    RequestTest::SetUp();
    host.setBuffer("src", 1, noise(kShortSource), kRate);
    host.setBuffer("stereo", 2, noise(2 * kShortSource), kRate);
    std::vector<float> broken = noise(kShortSource);
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    host.setBuffer("nan", 1, broken, kRate);
    std::vector<float> infinite = noise(kShortSource);
    infinite[0] = std::numeric_limits<float>::infinity();
    host.setBuffer("inf", 1, infinite, kRate);
    // Large enough for a high-priority request.
    markedBuffer("bases", kBins, 10);
    markedBuffer("acts", analysisFrames(kShortSource), 10);
  }

  int mode() const { return GetParam(); }
};

TEST_P(ErrorsTest, EachFailureIsPrintedOnceAndChangesNoBuffer)
{
  const std::string invalid = "Source Buffer Supplied But Invalid";
  const std::string outputs = " @bases bases @activations acts";
  for (const Failure& k : {
           Failure{"no source", outputs, invalid},
           Failure{"missing source", "@source nosuch" + outputs, invalid},
           Failure{"stereo source", "@source stereo" + outputs, "Only one channel supported"},
           Failure{"NaN sample", "@source nan" + outputs,
                   "Source buffer contains non-finite samples"},
           Failure{"infinite sample", "@source inf" + outputs,
                   "Source buffer contains non-finite samples"},
           Failure{"no bases buffer", "@source src @activations acts",
                   "Trying to resize null buffer"},
           Failure{"missing bases buffer", "@source src @bases b%d%s @activations acts",
                   "Resize on null buffer", "Output buffer b%d%s not found, result not written"},
       })
  {
    host.clearRecords();
    const standin::BufferContents bases = buffer("bases");
    const standin::BufferContents acts = buffer("acts");
    t_object*                     x = make(k.box + " @blocking " + std::to_string(mode()));
    host.send(x, "bang", mode() == 2 ? Thread::Scheduler : Thread::Main);
    waitIdle();
    const std::string expected = mode() == 0 && !k.workerError.empty() ? k.workerError : k.error;
    EXPECT_EQ(errors(x), std::vector<std::string>{expected}) << k.what;
    EXPECT_EQ(consoleOf(x).size(), 1u) << k.what;
    EXPECT_EQ(bangs(x), 0u) << k.what;
    EXPECT_EQ(buffer("bases").samples, bases.samples) << k.what;
    EXPECT_EQ(buffer("bases").sampleRate, bases.sampleRate) << k.what;
    EXPECT_EQ(buffer("acts").samples, acts.samples) << k.what;
    EXPECT_EQ(buffer("acts").sampleRate, acts.sampleRate) << k.what;
    host.freeObject(x);
  }
}

// On a worker the results reach the host buffers only after the job: every
// destination is resized before any is written, so a destination whose host
// refuses the size leaves both without results. The refusing buffer keeps its
// samples (the rate of a refused resize still reaches it); bases, resized
// first, keeps its new size when the activations refuse theirs.
class WriteBackTest : public RequestTest
{};

TEST_F(WriteBackTest, ARefusedResizeInModeZeroWritesNoDestination)
{
  host.setBuffer("src", 1, noise(kShortSource), kRate);
  for (const std::string refusing : {"bases", "acts"})
  {
    SCOPED_TRACE(refusing);
    host.clearRecords();
    markedBuffer("bases", 3, 1);
    markedBuffer("acts", 3, 1);
    host.setBufferFaults(refusing, {true, false});
    t_object* x = make("@source src @bases bases @activations acts @blocking 0");
    host.send(x, "bang");
    waitIdle();
    EXPECT_EQ(errors(x), std::vector<std::string>{"Could not resize"});
    EXPECT_EQ(consoleOf(x).size(), 1u);
    EXPECT_EQ(bangs(x), 0u);
    const standin::BufferContents acts = buffer("acts");
    EXPECT_EQ(acts.samples, std::vector<float>(3, 7.0f));
    const standin::BufferContents bases = buffer("bases");
    if (refusing == "bases")
    {
      EXPECT_EQ(bases.samples, std::vector<float>(3, 7.0f));
      EXPECT_EQ(acts.sampleRate, 1000.0);
    }
    else
    {
      EXPECT_EQ(bases.frames, kBins);
      EXPECT_TRUE(std::all_of(bases.samples.begin(), bases.samples.end(),
                              [](float s) { return s == 0.0f || s == 7.0f; }));
    }
    host.setBufferFaults(refusing, {});
    host.freeObject(x);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ErrorsTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& mode) {
                           return "blocking" + std::to_string(mode.param);
                         });

} // namespace
} // namespace zorvic::object::testing
