// Requests that fail, in every mode: the error printed once, no bang, and the
// destination buffers as they were.

#include "RequestFixture.hpp"

#include <limits>

namespace zorvic::object::testing {
namespace {

// Sends one bang that must fail for each row of a table, in each of the three blocking modes, and
// checks that one error is the only trace. SetUp() creates a source buffer for each kind of bad
// input and two marked destinations. The test parameter is the mode: it completes the box text,
// picks the sending thread and decides which error text is expected. Destination contents are
// copied before the bang and compared afterwards.
struct Failure {
  const char *what;
  std::string box;
  std::string error;         // in modes 1 and 2
  std::string workerError{}; // in mode 0, when it differs
};

class ErrorsTest : public RequestTest, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    RequestTest::SetUp();
    host.setBuffer("src", 1, noise(kShortSource), kRate);
    // Twice the samples over two channels give as many frames as the mono source has, so only the
    // channel count can cause the failure.
    host.setBuffer("stereo", 2, noise(2 * kShortSource), kRate);
    std::vector<float> broken = noise(kShortSource);
    // A single bad sample must be enough to refuse the source, here inside the buffer and for
    // infinity at the very first position.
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

TEST_P(ErrorsTest, EachFailureIsPrintedOnceAndChangesNoBuffer) {
  const std::string invalid = "Source Buffer Supplied But Invalid";
  const std::string outputs = " @bases bases @activations acts";
  // The name b%d%s in the last row must come out in the error letter for letter, which fails if a
  // name is ever used as a format string.
  for (const Failure &k : {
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
       }) {
    host.clearRecords();
    const standin::BufferContents bases = buffer("bases");
    const standin::BufferContents acts = buffer("acts");
    t_object *x = make(k.box + " @blocking " + std::to_string(mode()));
    // Mode 2 is sent from the scheduler thread, the other two from the main thread.
    host.send(x, "bang", mode() == 2 ? Thread::Scheduler : Thread::Main);
    waitIdle();
    // An empty workerError means that mode 0 prints the same text as the others, as in the NaN
    // row.
    const std::string expected = mode() == 0 && !k.workerError.empty() ? k.workerError : k.error;
    EXPECT_EQ(errors(x), std::vector<std::string>{expected}) << k.what;
    EXPECT_EQ(consoleOf(x).size(), 1u) << k.what;
    EXPECT_EQ(bangs(x), 0u) << k.what;
    // Comparing whole sample vectors also catches a change in the total size.
    EXPECT_EQ(buffer("bases").samples, bases.samples) << k.what;
    EXPECT_EQ(buffer("bases").sampleRate, bases.sampleRate) << k.what;
    EXPECT_EQ(buffer("acts").samples, acts.samples) << k.what;
    EXPECT_EQ(buffer("acts").sampleRate, acts.sampleRate) << k.what;
    host.freeObject(x);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ErrorsTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int> &mode) {
                           return "blocking" + std::to_string(mode.param);
                         });

} // namespace
} // namespace zorvic::object::testing
