// Every way a request of the NNDSVD client fails, and what it leaves in the
// destination buffers.

#include "ClientFixture.hpp"
#include "TestBuffer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvic {
namespace client {
namespace testing {
namespace {

// Repeats 0, 1/17 .. 16/17, so every sample is finite and in [0, 1). With 3000 samples the source
// is not silent, and sample 1234 is 10/17, since 1234 % 17 is 10.
std::vector<float> ramp(index length)
{
  std::vector<float> samples(asUnsigned(length));
  for (index i = 0; i < length; ++i) samples[asUnsigned(i)] = static_cast<float>(i % 17) / 17;
  return samples;
}

// The buffer is wrapped in the state it has at this call, so a test has to set its flags and
// samples first. The return type matches what the source parameter stores.
std::shared_ptr<const BufferAdaptor> sourceOf(std::shared_ptr<TestBuffer> buffer)
{
  return inMemorySource(std::move(buffer));
}

// Destinations that hold content before the request, so that a test can
// tell whether anything touched them.
class ErrorTest : public ::testing::Test
{
protected:
  // The destinations have default initialisers and exist before the constructor body runs, so the
  // body can fill them and store them in the parameters.
  ErrorTest() : params(persistentParameterDescriptors<NNDSVDClient>())
  {
    // The braced list copies the two shared pointers, not the buffers, so the sentinel lands in
    // the buffers the fixture keeps.
    for (auto& buffer : {bases, activations}) buffer->fillWithSentinel();
    // A valid mono source at otherwise default parameters. A failure therefore comes from what the
    // single test changes afterwards.
    params.set<NNDSVDClient::kSource>(
        inMemorySource(std::make_shared<TestBuffer>(ramp(3000), 44100)));
    // Stored directly, without the in-memory output that ClientRequest puts in between. Whatever
    // the client does to its destinations is then visible in these objects, and their resize hooks
    // take effect.
    params.set<NNDSVDClient::kBases>(bases);
    params.set<NNDSVDClient::kActivations>(activations);
  }

  // The client is built here rather than in the constructor, so all changes to the parameters have
  // to be made before the call. The progress object is declared before the context that points to
  // it and outlives the processing.
  Result run()
  {
    NNDSVDClient client(params);
    JobProgress  progress;
    JobContext   context{&progress, {}};
    return client.process(context);
  }

  // The second argument must be a copy taken before the request. A failed ASSERT leaves only this
  // helper, so a size mismatch ends the comparison before the loop could index the copy with the
  // other buffer's size, while the calling test goes on.
  static void expectUnchanged(const TestBuffer& buffer, const TestBuffer& before)
  {
    ASSERT_EQ(buffer.numFrames(), before.numFrames());
    ASSERT_EQ(buffer.numChans(), before.numChans());
    EXPECT_EQ(buffer.sampleRate(), before.sampleRate());
    // Compares for exact equality across all channels, since an untouched buffer has no rounding
    // to allow for. The first difference ends the loop, so an overwritten buffer reports one
    // sample and not thousands.
    for (index i = 0; i < buffer.samples().size(); ++i)
      ASSERT_EQ(buffer.samples().data()[i], before.samples().data()[i]) << "sample " << i;
  }

  NNDSVDParams                params;
  // The sizes and rates differ from anything the default request would write: 513 bins at 44100 /
  // 1024 for the bases, 3000 / 512 + 1 = 6 frames at 44100 / 512 for the activations. A resize
  // would show even if no sample were written.
  std::shared_ptr<TestBuffer> bases = std::make_shared<TestBuffer>(7, 3, 11.0);
  std::shared_ptr<TestBuffer> activations = std::make_shared<TestBuffer>(5, 2, 13.0);
};

// The name becomes part of the test name, so it must be unique within its suite and use only
// letters, digits and underscores. setUp edits the parameters of an already complete request, and
// the message is compared in full.
struct FailureCase
{
  std::string                        name;
  std::function<void(NNDSVDParams&)> setUp;
  std::string                        message;
};

// GoogleTest constructs a new fixture for each case, so a change made by one setUp cannot reach
// the next case.
class FailureTest : public ErrorTest, public ::testing::WithParamInterface<FailureCase>
{};

TEST_P(FailureTest, FailsWithItsMessageAndWritesNothing)
{
  // Runs before the copies are taken, so anything setUp does to a destination counts as its
  // earlier state and not as something the client wrote.
  GetParam().setUp(params);
  // Copies the buffer objects, not the pointers. With a copied pointer the comparison would hold a
  // buffer against itself and could not fail.
  const TestBuffer basesBefore = *bases;
  const TestBuffer activationsBefore = *activations;

  const Result result = run();
  EXPECT_EQ(result.status(), Result::kError);
  EXPECT_EQ(result.message(), GetParam().message);
  expectUnchanged(*bases, basesBefore);
  expectUnchanged(*activations, activationsBefore);
}

// N selects the parameter and T is deduced from the argument, which is why callers write index(0)
// or a typed null pointer instead of a bare 0 or nullptr. The closure holds its own copy of the
// value until the test runs.
template <std::size_t N, typename T>
std::function<void(NNDSVDParams&)> setting(T value)
{
  return [value](NNDSVDParams& p) { p.set<N>(value); };
}

// Stores only the recipe: the buffer is made when setUp runs, not while the list of cases is built
// during static initialisation.
std::function<void(NNDSVDParams&)> source(std::function<std::shared_ptr<TestBuffer>()> make)
{
  return [make](NNDSVDParams& p) { p.set<NNDSVDClient::kSource>(sourceOf(make())); };
}

// A hop or FFT size of -1 is derived from the window: FFTParams(2, -1, -1) is rejected for an FFT
// size of 2, and a window of 1024 gives hop 512 and FFT size 1024.
std::function<void(NNDSVDParams&)> fftSettings(index window, index hop, index fftSize)
{
  return setting<NNDSVDClient::kFFTSettings>(FFTParams(window, hop, fftSize));
}

// Replaces one sample well inside an otherwise finite source, so a check that looked only at the
// first or last samples would not find it.
std::shared_ptr<TestBuffer> sourceWithSample(float value)
{
  std::vector<float> samples = ramp(3000);
  samples[1234] = value;
  return std::make_shared<TestBuffer>(samples, 44100);
}

const char* const kInvalidSource = "Source Buffer Supplied But Invalid";
const char* const kNonFinite = "Source buffer contains non-finite samples";

// Some cases break two rules at once and so fix the order of the checks: a window of 70000 with a
// derived FFT size must be reported as a window error. The messages are matched exactly, including
// the offending value and the limit.
INSTANTIATE_TEST_SUITE_P(Cases, FailureTest,
                         ::testing::Values(FailureCase{"NoSource",
                                                       setting<NNDSVDClient::kSource>(
                                                           std::shared_ptr<const BufferAdaptor>()),
                                                       kInvalidSource},
                                           FailureCase{"MissingSource", source([] {
                                                         auto b = std::make_shared<TestBuffer>(
                                                             ramp(100), 44100);
                                                         b->setExists(false);
                                                         return b;
                                                       }),
                                                       kInvalidSource},
                                           FailureCase{"InvalidSource", source([] {
                                                         auto b = std::make_shared<TestBuffer>(
                                                             ramp(100), 44100);
                                                         b->setValid(false);
                                                         return b;
                                                       }),
                                                       kInvalidSource},
                                           // Read directly, not through an in-memory copy, which
                                           // would make it invalid.
                                           FailureCase{"SourceWithoutChannels",
                                                       setting<NNDSVDClient::kSource>(
                                                           std::shared_ptr<const BufferAdaptor>(
                                                               std::make_shared<TestBuffer>(
                                                                   100, 0, 44100.0))),
                                                       kInvalidSource},
                                           FailureCase{"TwoChannels", source([] {
                                                         return std::make_shared<TestBuffer>(
                                                             100, 2, 44100.0);
                                                       }),
                                                       "Only one channel supported"},
                                           FailureCase{"TwoChannelsNoFrames", source([] {
                                                         // The channel count is rejected even with no frames
                                                         // to read. Having no frames is not itself an error:
                                                         // an empty mono source gives one analysis frame.
                                                         return std::make_shared<TestBuffer>(
                                                             0, 2, 44100.0);
                                                       }),
                                                       "Only one channel supported"},
                                           FailureCase{
                                               "NaNSample", source([] {
                                                 // NaN compares false with everything, so a plain
                                                 // range comparison can let it through. It needs a
                                                 // case apart from the two infinities.
                                                 return sourceWithSample(
                                                     std::numeric_limits<float>::quiet_NaN());
                                               }),
                                               kNonFinite},
                                           FailureCase{
                                               "InfiniteSample", source([] {
                                                 return sourceWithSample(
                                                     std::numeric_limits<float>::infinity());
                                               }),
                                               kNonFinite},
                                           FailureCase{
                                               "NegativeInfiniteSample", source([] {
                                                 // The negative sign matters: a test for values above
                                                 // the largest float would catch only the positive
                                                 // infinity.
                                                 return sourceWithSample(
                                                     -std::numeric_limits<float>::infinity());
                                               }),
                                               kNonFinite},
                                           FailureCase{
                                               "WindowOfOne", fftSettings(1, -1, -1),
                                               "fftSettings window size (1) below minimum (2)"},
                                           FailureCase{
                                               "WindowOfZero", fftSettings(0, 4, 8),
                                               "fftSettings window size (0) below minimum (2)"},
                                           FailureCase{
                                               "NegativeWindow", fftSettings(-1024, -1, 1024),
                                               "fftSettings window size (-1024) below minimum (2)"},
                                           FailureCase{
                                               "WindowAboveCeiling",
                                               fftSettings(70000, -1, -1), "fftSettings window size (70000) above maximum (65536)"},
                                           FailureCase{
                                               "FFTSizeNotAPowerOfTwo", fftSettings(1000, -1, 1000),
                                               "fftSettings FFT size (1000) not a power of two"},
                                           FailureCase{
                                               "FFTSizeAboveCeiling",
                                               fftSettings(1024, -1, 131072), "fftSettings FFT size (131072) above maximum (65536)"},
                                           FailureCase{
                                               "FFTSizeOfTwo",
                                               fftSettings(2, -1, -1), "fftSettings FFT size (2) below minimum (4)"},
                                           FailureCase{
                                               "FFTSizeOfZero", fftSettings(1024, -1, 0),
                                               "fftSettings FFT size (0) below minimum (4)"},
                                           FailureCase{
                                               "NoMinimumComponents",
                                               setting<NNDSVDClient::kMinComponents>(index(0)),
                                               "minComponents value (0) below minimum (1)"},
                                           FailureCase{
                                               "NegativeMaximumComponents",
                                               setting<NNDSVDClient::kMaxComponents>(index(-3)),
                                               "maxComponents value (-3) below minimum (1)"},
                                           // A hop of 1 with the largest window: a spectrogram of
                                           // 16 bytes x 10^6 frames x 32769 bins, refused before
                                           // anything is allocated.
                                           FailureCase{"SpectrogramLargerThanMemory",
                                                       [](NNDSVDParams& p) {
                                                         // The source itself is small. Only the spectrogram
                                                         // derived from it, roughly 524 GB, is too large.
                                                         p.set<NNDSVDClient::kSource>(
                                                             sourceOf(std::make_shared<TestBuffer>(
                                                                 1000000, 1, 44100.0)));
                                                         // 65536 is a power of two and equals both ceilings,
                                                         // which are inclusive, so the settings pass their
                                                         // own checks and the request gets as far as the
                                                         // memory requirement.
                                                         p.set<NNDSVDClient::kFFTSettings>(
                                                             FFTParams(65536, 1, 65536));
                                                       },
                                                       "Out of memory"},
                                           FailureCase{"NoBasesBuffer",
                                                       setting<NNDSVDClient::kBases>(
                                                           std::shared_ptr<BufferAdaptor>()),
                                                       "Trying to resize null buffer"}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return info.param.name;
                         });

// Failures of the destinations themselves.
TEST_F(ErrorTest, BasesResizeFailureIsReturnedUnchanged)
{
  // The text given here must come back in the result word for word, not replaced by a message of
  // the client's own.
  bases->failResize("Not enough space in buffer");
  const TestBuffer basesBefore = *bases;
  const TestBuffer activationsBefore = *activations;
  const Result     result = run();
  EXPECT_EQ(result.status(), Result::kError);
  EXPECT_EQ(result.message(), "Not enough space in buffer");
  expectUnchanged(*bases, basesBefore);
  expectUnchanged(*activations, activationsBefore);
}

TEST_F(ErrorTest, AllocationFailureInBasesResizeIsOutOfMemory)
{
  // The exception starts inside the destination's resize, in the middle of the request. The client
  // has to turn it into an error result, because an exception leaving process() would fail the
  // test before any expectation is checked.
  bases->onResize([] { throw std::bad_alloc(); });
  const TestBuffer basesBefore = *bases;
  const TestBuffer activationsBefore = *activations;
  const Result     result = run();
  EXPECT_EQ(result.status(), Result::kError);
  EXPECT_EQ(result.message(), "Out of memory");
  expectUnchanged(*bases, basesBefore);
  expectUnchanged(*activations, activationsBefore);
}

// The bases are resized and written before the activations are resized.
class ActivationsFailureTest : public ErrorTest, public ::testing::WithParamInterface<FailureCase>
{};

TEST_P(ActivationsFailureTest, LeavesTheBasesWritten)
{
  // Only the activations are copied beforehand, as the bases are expected to change in these
  // cases.
  GetParam().setUp(params);
  const TestBuffer activationsBefore = *activations;
  const Result     result = run();
  EXPECT_EQ(result.status(), Result::kError);
  EXPECT_EQ(result.message(), GetParam().message);

  // 3000 samples at the defaults: 513 bins, one channel per component.
  EXPECT_EQ(bases->numFrames(), 513);
  // The rank of the ramp at the default coverage has no simple closed form, so only the guaranteed
  // minimum of one component is checked.
  EXPECT_GE(bases->numChans(), 1);
  EXPECT_DOUBLE_EQ(bases->sampleRate(), 44100.0 / 1024);
  // Zero is allowed because the default method, unlike the other three, does not floor its factors
  // at a positive value. A NaN would fail here too, since it is not >= 0.
  for (index c = 0; c < bases->numChans(); ++c)
    for (index f = 0; f < 513; ++f) EXPECT_GE(bases->at(f, c), 0.0f);
  expectUnchanged(*activations, activationsBefore);
}

// The three ways the second destination can fail: no buffer at all, a resize that reports an
// error, and a resize that throws. In the first, the fixture's own buffer is no longer part of the
// request and stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationsFailureTest,
    ::testing::Values(
        FailureCase{"NoActivationsBuffer",
                    setting<NNDSVDClient::kActivations>(std::shared_ptr<BufferAdaptor>()),
                    "Trying to resize null buffer"},
        FailureCase{"ResizeRefused",
                    [](NNDSVDParams& p) {
                      // setUp receives only the parameters, so it reaches the fixture's buffer
                      // through them. The static cast is valid because the fixture stored a
                      // TestBuffer there directly, with no wrapper around it.
                      auto b =
                          std::static_pointer_cast<TestBuffer>(p.get<NNDSVDClient::kActivations>());
                      // A buffer that keeps its size accepts a request that fits. Here 6 analysis
                      // frames are needed and it has 5, so the resize is refused; with enough
                      // frames and channels this case would succeed.
                      b->keepSize(true);
                    },
                    "Not enough space in buffer"},
        FailureCase{"ResizeRunsOutOfMemory",
                    [](NNDSVDParams& p) {
                      auto b =
                          std::static_pointer_cast<TestBuffer>(p.get<NNDSVDClient::kActivations>());
                      // std::length_error is what a vector throws for a size beyond its limit. It
                      // does not derive from std::bad_alloc, so a handler for bad_alloc alone
                      // would miss it, yet the message must be the same.
                      b->onResize([] { throw std::length_error("vector"); });
                    },
                    "Out of memory"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

} // namespace
} // namespace testing
} // namespace client
} // namespace zorvic
