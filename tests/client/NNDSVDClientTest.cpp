// The NNDSVD client end to end on in-memory buffers, against spectrograms
// known in closed form.

#include "ClientFixture.hpp"
#include "ClosedForm.hpp"
#include "TestBuffer.hpp"

#include "tests/spectral/SpectralReference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zorvic {
namespace client {
namespace testing {
namespace {

constexpr double kSampleRate = ClientRequest::kSampleRate;

const char* const kMethodNames[] = {"NMFSVD", "NNDSVDar", "NNDSVDa", "NNDSVD"};

std::string methodName(const ::testing::TestParamInfo<index>& info)
{
  return kMethodNames[info.param];
}

// The factors the client must write for a source of framed tones on
// disjoint frames and bins, the louder component first: basis j is
// b_j / |b_j|; activation j is s_j / sqrt(M_j) ("NMF-SVD") or
// sqrt(s_j) / sqrt(M_j) (the other methods) on the M_j frames of tone j and
// 0 elsewhere, then all divided by the largest.
struct Factors
{
  std::vector<std::vector<double>> bases;
  std::vector<std::vector<double>> activations;
};

Factors expectedFactors(const std::vector<Tone>& tones, index fftSize, index method)
{
  struct Component
  {
    Tone               tone;
    std::vector<index> frames;
  };
  std::map<index, Component> byBin;
  for (index i = 0; i < asSigned(tones.size()); ++i)
  {
    const Tone& tone = tones[asUnsigned(i)];
    if (tone.amplitude == 0) continue;
    byBin[tone.bin].tone = tone;
    byBin[tone.bin].frames.push_back(i);
  }

  struct Ranked
  {
    double              singularValue;
    std::vector<double> basis;
    std::vector<index>  frames;
  };
  std::vector<Ranked> ranked;
  for (const auto& entry : byBin)
  {
    const std::vector<double> b = toneMagnitudes(entry.second.tone, fftSize);
    const double              count = static_cast<double>(entry.second.frames.size());
    Ranked                    r{std::sqrt(count) * norm(b), b, entry.second.frames};
    for (double& x : r.basis) x /= norm(b);
    ranked.push_back(r);
  }
  std::sort(ranked.begin(), ranked.end(),
            [](const Ranked& a, const Ranked& b) { return a.singularValue > b.singularValue; });

  Factors expected;
  double  largest = 0;
  for (const Ranked& r : ranked)
  {
    const double count = static_cast<double>(r.frames.size());
    const double level =
        (method == 0 ? r.singularValue : std::sqrt(r.singularValue)) / std::sqrt(count);
    std::vector<double> activation(tones.size(), 0.0);
    for (index f : r.frames) activation[asUnsigned(f)] = level;
    largest = std::max(largest, level);
    expected.bases.push_back(r.basis);
    expected.activations.push_back(activation);
  }
  for (auto& activation : expected.activations)
    for (double& x : activation) x /= largest;
  return expected;
}

void expectNear(const std::vector<float>& actual, const std::vector<double>& expected,
                double tolerance, const std::string& what)
{
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
}

float largestOf(const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); }

// The largest activation becomes 1 up to the rounding of a float product.
constexpr double kFloatRounding = 1.2e-7;

// Window = FFT size = 64, hop 128: eleven whole frames, silence, four of a
// quiet tone at bin 5, four of a louder one at bin 12, two of silence.
constexpr index kWindow = 64;
constexpr index kHop = 128;
constexpr index kBins = kWindow / 2 + 1;

const std::vector<Tone>& twoTones()
{
  static const std::vector<Tone> tones = {{0, 0},    {5, 0.5},  {5, 0.5},  {5, 0.5},
                                          {5, 0.5},  {12, 1.0}, {12, 1.0}, {12, 1.0},
                                          {12, 1.0}, {0, 0},    {0, 0}};
  return tones;
}

class TwoTonesTest : public ::testing::TestWithParam<index>
{
protected:
  void SetUp() override
  {
    request.source(framedTones(twoTones(), kHop, kWindow));
    request.settings(kWindow, kHop, kWindow);
    request.coverage(0.9);
    request.method(GetParam());
  }

  ClientRequest request;
};

TEST_P(TwoTonesTest, WritesTheClosedFormFactors)
{
  const Result result = request.run();
  ASSERT_EQ(result.status(), Result::kOk) << result.message();
  EXPECT_EQ(result.message(), "");

  // One channel per component, one frame per bin at the bin spacing and one
  // per analysis frame at the frame rate.
  EXPECT_EQ(request.bases().numChans(), 2);
  EXPECT_EQ(request.bases().numFrames(), kBins);
  EXPECT_DOUBLE_EQ(request.bases().sampleRate(), kSampleRate / kWindow);
  EXPECT_EQ(request.activations().numChans(), 2);
  EXPECT_EQ(request.activations().numFrames(), asSigned(twoTones().size()));
  EXPECT_DOUBLE_EQ(request.activations().sampleRate(), kSampleRate / kHop);

  const Factors expected = expectedFactors(twoTones(), kWindow, GetParam());
  for (index j = 0; j < 2; ++j)
  {
    expectNear(request.basis(j), expected.bases[asUnsigned(j)], 2e-5, "basis " + std::to_string(j));
    expectNear(request.activation(j), expected.activations[asUnsigned(j)], 2e-5,
               "activation " + std::to_string(j));
  }
  EXPECT_NEAR(std::max(largestOf(request.activation(0)), largestOf(request.activation(1))), 1.0,
              kFloatRounding);

  // The methods other than "NMF-SVD" floor every element at DBL_EPSILON.
  if (GetParam() != 0)
    for (index j = 0; j < 2; ++j)
    {
      for (float x : request.basis(j)) EXPECT_GE(x, static_cast<float>(DBL_EPSILON));
      for (float x : request.activation(j)) EXPECT_GT(x, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, TwoTonesTest, ::testing::Values(0, 1, 2, 3), methodName);

// The louder tone holds 2/3 of the sum of the singular values, the quieter
// tone the rest but for round-off.
struct RankCase
{
  double coverage;
  index  minComponents;
  index  maxComponents;
  index  rank;
};

class RankTest : public ::testing::TestWithParam<RankCase>
{};

TEST_P(RankTest, FollowsCoverageMinimumAndMaximum)
{
  const RankCase c = GetParam();
  ClientRequest  request;
  request.source(framedTones(twoTones(), kHop, kWindow));
  request.settings(kWindow, kHop, kWindow);
  request.coverage(c.coverage);
  request.components(c.minComponents, c.maxComponents);

  const Result result = request.run();
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(request.bases().numChans(), c.rank);
  EXPECT_EQ(request.activations().numChans(), c.rank);
  EXPECT_EQ(request.bases().numFrames(), kBins);
  EXPECT_EQ(request.activations().numFrames(), asSigned(twoTones().size()));

  float largest = 0;
  for (index j = 0; j < c.rank; ++j)
  {
    for (float x : request.basis(j)) EXPECT_TRUE(std::isfinite(x));
    for (float x : request.activation(j)) EXPECT_TRUE(x >= 0 && x <= 1 + kFloatRounding) << x;
    largest = std::max(largest, largestOf(request.activation(j)));
  }
  EXPECT_NEAR(largest, 1.0, kFloatRounding);
}

INSTANTIATE_TEST_SUITE_P(Cases, RankTest,
                         ::testing::Values(RankCase{0.5, 1, 200, 1}, // 2/3 reaches 0.5
                                           RankCase{0.6667, 1, 200, 2}, RankCase{0.9, 1, 200, 2},
                                           RankCase{0.0, 3, 200, 3},   // the minimum alone
                                           RankCase{0.5, 3, 200, 3},   // raised to the minimum
                                           RankCase{0.9, 1, 1, 1},     // cut to the maximum
                                           RankCase{0.9, 5, 3, 3},     // the maximum wins
                                           RankCase{0.5, 20, 200, 11}, // at most min(F, B)
                                           RankCase{0.9, 1, 1000000000, 2}));

// A host buffer in high-priority mode keeps its size when the request fits:
// only the leading frames of the leading channels are written.
TEST(LargerDestinationTest, LeavesFurtherFramesAndChannelsUntouched)
{
  ClientRequest request;
  request.source(framedTones(twoTones(), kHop, kWindow));
  request.settings(kWindow, kHop, kWindow);
  request.coverage(0.9);
  auto bases = std::make_shared<TestBuffer>(40, 4, 1.0);
  auto activations = std::make_shared<TestBuffer>(20, 3, 1.0);
  for (auto& buffer : {bases, activations})
  {
    buffer->keepSize(true);
    buffer->fillWithSentinel();
  }
  const TestBuffer basesBefore = *bases;
  const TestBuffer activationsBefore = *activations;
  request.params().set<NNDSVDClient::kBases>(bases);
  request.params().set<NNDSVDClient::kActivations>(activations);

  const Result result = request.run();
  ASSERT_TRUE(result.ok()) << result.message();

  EXPECT_EQ(bases->numFrames(), 40);
  EXPECT_EQ(bases->numChans(), 4);
  EXPECT_DOUBLE_EQ(bases->sampleRate(), kSampleRate / kWindow);
  EXPECT_EQ(activations->numFrames(), 20);
  EXPECT_EQ(activations->numChans(), 3);
  EXPECT_DOUBLE_EQ(activations->sampleRate(), kSampleRate / kHop);

  const Factors expected = expectedFactors(twoTones(), kWindow, 0);
  const index   frames = asSigned(twoTones().size());
  for (index c = 0; c < 4; ++c)
    for (index f = 0; f < 40; ++f)
      if (c < 2 && f < kBins)
        EXPECT_NEAR(bases->at(f, c), expected.bases[asUnsigned(c)][asUnsigned(f)], 2e-5);
      else
        EXPECT_EQ(bases->at(f, c), basesBefore.at(f, c)) << "frame " << f << " channel " << c;
  for (index c = 0; c < 3; ++c)
    for (index f = 0; f < 20; ++f)
      if (c < 2 && f < frames)
        EXPECT_NEAR(activations->at(f, c), expected.activations[asUnsigned(c)][asUnsigned(f)],
                    2e-5);
      else
        EXPECT_EQ(activations->at(f, c), activationsBefore.at(f, c))
            << "frame " << f << " channel " << c;
}

// Frame and bin counts at the default settings (window 1024, hop 512, FFT
// size 1024) for sources around one window long.
struct SizeCase
{
  index sourceFrames;
  index analysisFrames;
};

class SizeTest : public ::testing::TestWithParam<SizeCase>
{};

TEST_P(SizeTest, FollowsFromTheDefaultSettings)
{
  std::vector<float> noise(asUnsigned(GetParam().sourceFrames));
  unsigned           state = 12345;
  for (float& x : noise)
  {
    state = state * 1103515245u + 12345u;
    x = static_cast<float>((state >> 8) % 2001) / 1000.0f - 1.0f;
  }
  ClientRequest request;
  request.source(noise, 48000.0);

  const Result result = request.run();
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(request.bases().numFrames(), 513);
  EXPECT_DOUBLE_EQ(request.bases().sampleRate(), 48000.0 / 1024);
  EXPECT_EQ(request.activations().numFrames(), GetParam().analysisFrames);
  EXPECT_DOUBLE_EQ(request.activations().sampleRate(), 48000.0 / 512);
  EXPECT_GE(request.bases().numChans(), 1);
  EXPECT_EQ(request.bases().numChans(), request.activations().numChans());
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeTest,
                         ::testing::Values(SizeCase{0, 1}, SizeCase{1, 1}, SizeCase{511, 1},
                                           SizeCase{512, 2}, SizeCase{1000, 2}, SizeCase{1024, 3},
                                           SizeCase{5000, 10}));

// Degenerate sources, for every method.
class DegenerateSourceTest : public ::testing::TestWithParam<index>
{
protected:
  ClientRequest request;

  void SetUp() override { request.method(GetParam()); }

  void expectAllFinite()
  {
    for (index j = 0; j < request.bases().numChans(); ++j)
      for (float x : request.basis(j)) EXPECT_TRUE(std::isfinite(x));
    for (index j = 0; j < request.activations().numChans(); ++j)
      for (float x : request.activation(j)) EXPECT_TRUE(std::isfinite(x));
  }
};

// Every activation of a silent source is 0 for "NMF-SVD" (no scale can make
// the largest 1, so they are written as they are) and DBL_EPSILON for the
// other methods, which the scale turns into 1.
TEST_P(DegenerateSourceTest, SilenceGivesFiniteActivations)
{
  for (const index length : {0, 10, 3000})
  {
    request.source(std::vector<float>(asUnsigned(length), 0.0f));
    const Result result = request.run();
    ASSERT_TRUE(result.ok()) << result.message();
    ASSERT_EQ(request.activations().numChans(), 1);
    EXPECT_EQ(request.activations().numFrames(), length / 512 + 1);
    EXPECT_EQ(request.bases().numFrames(), 513);
    expectAllFinite();
    for (float x : request.activation(0)) EXPECT_EQ(x, GetParam() == 0 ? 0.0f : 1.0f);
  }
}

// An impulse at sample 1000 with window 64 and hop 32 falls into frames 31
// (at position 40) and 32 (at position 8): the spectrogram is a 1^T with
// a = (hann(40), hann(8)) there, so the basis is flat and the activation
// a / hann(40).
TEST_P(DegenerateSourceTest, ImpulseGivesAFlatBasis)
{
  std::vector<float> impulse(2048, 0.0f);
  impulse[1000] = 1.0f;
  request.source(impulse);
  request.settings(64, -1, -1);
  const Result result = request.run();
  ASSERT_TRUE(result.ok()) << result.message();
  ASSERT_EQ(request.bases().numChans(), 1);

  for (float x : request.basis(0)) EXPECT_NEAR(x, 1 / std::sqrt(33.0), 1e-6);
  const std::vector<float> activation = request.activation(0);
  ASSERT_EQ(activation.size(), 2048u / 32 + 1);
  const double ratio = algorithm::test::hann(8, 64) / algorithm::test::hann(40, 64);
  for (std::size_t i = 0; i < activation.size(); ++i)
    EXPECT_NEAR(activation[i], i == 31 ? 1.0 : i == 32 ? ratio : 0.0, 1e-6) << "frame " << i;
  EXPECT_NEAR(activation[31], 1.0, kFloatRounding);
}

// A stationary sine: every whole frame sees the same samples (the period
// divides the hop), so the spectrogram's rows are identical but for the two
// half frames at the ends. The dominant component is the tone.
TEST_P(DegenerateSourceTest, StationarySineGivesItsTone)
{
  std::vector<float> sine(4096);
  for (std::size_t n = 0; n < sine.size(); ++n)
    sine[n] = static_cast<float>(std::cos(6.283185307179586 * static_cast<double>(n % 8) / 8));
  request.source(sine);
  request.settings(64, 32, 64);
  const Result result = request.run();
  ASSERT_TRUE(result.ok()) << result.message();
  ASSERT_EQ(request.bases().numChans(), 1);
  expectAllFinite();

  std::vector<double> tone = toneMagnitudes({8, 1.0}, 64);
  const double        length = norm(tone);
  for (double& x : tone) x /= length;
  expectNear(request.basis(0), tone, 2e-3, "basis");
  const std::vector<float> activation = request.activation(0);
  ASSERT_EQ(activation.size(), 4096u / 32 + 1);
  EXPECT_NEAR(largestOf(activation), 1.0, kFloatRounding);
  for (std::size_t i = 1; i + 1 < activation.size(); ++i)
    EXPECT_NEAR(activation[i], 1.0, 1e-6) << "frame " << i;
  EXPECT_LT(activation.front(), 1.0f);
  EXPECT_LT(activation.back(), 1.0f);
}

// Ten samples in one window of 1024: a single analysis frame, whose
// magnitudes, normalised, are the basis. Reference: a direct DFT of the
// windowed frame.
TEST_P(DegenerateSourceTest, SourceShorterThanAWindowGivesOneFrame)
{
  const std::vector<float> samples = {0.5f,   -0.25f, 1.0f,  0.75f, -1.0f,
                                      0.125f, 0.0f,   -0.5f, 0.25f, 0.875f};
  request.source(samples);
  const Result result = request.run();
  ASSERT_TRUE(result.ok()) << result.message();
  ASSERT_EQ(request.activations().numFrames(), 1);
  ASSERT_EQ(request.bases().numChans(), 1);
  EXPECT_NEAR(request.activation(0)[0], 1.0, kFloatRounding);

  // Frame 0 covers samples -512 .. 511: the source sits at positions 512 on.
  std::vector<double> frame(1024, 0.0);
  for (std::size_t n = 0; n < samples.size(); ++n)
    frame[512 + n] = samples[n] * algorithm::test::hann(512 + n, 1024);
  std::vector<double> magnitudes;
  for (const auto& bin : algorithm::test::referenceBins(frame, 1024))
    magnitudes.push_back(static_cast<double>(std::abs(bin)));
  const double length = norm(magnitudes);
  for (double& x : magnitudes) x = std::max(x / length, GetParam() == 0 ? 0.0 : DBL_EPSILON);
  expectNear(request.basis(0), magnitudes, 1e-6, "basis");
}

INSTANTIATE_TEST_SUITE_P(Methods, DegenerateSourceTest, ::testing::Values(0, 1, 2, 3), methodName);

// Activations far beyond the float range either way: the float product of
// activation and scale would overflow (a loud source: the activation; a
// quiet one: the scale). Every sample stays finite and the largest is 1.
class ExtremeLevelTest : public ::testing::TestWithParam<double>
{};

TEST_P(ExtremeLevelTest, ActivationsStayFinite)
{
  std::vector<Tone> tones(6, Tone{0, 0});
  for (std::size_t i = 1; i < 5; ++i) tones[i] = Tone{12, GetParam()};
  ClientRequest request;
  request.source(framedTones(tones, kHop, kWindow));
  request.settings(kWindow, kHop, kWindow);

  const Result result = request.run();
  ASSERT_TRUE(result.ok()) << result.message();
  ASSERT_EQ(request.activations().numChans(), 1);
  const std::vector<float> activation = request.activation(0);
  for (std::size_t i = 0; i < activation.size(); ++i)
  {
    ASSERT_TRUE(std::isfinite(activation[i])) << "frame " << i;
    EXPECT_NEAR(activation[i], i >= 1 && i < 5 ? 1.0 : 0.0, 1e-3) << "frame " << i;
  }
  EXPECT_NEAR(largestOf(activation), 1.0, kFloatRounding);
}

INSTANTIATE_TEST_SUITE_P(Levels, ExtremeLevelTest, ::testing::Values(3e38, 1e-41));

TEST(ParameterTableTest, HoldsTheClientsParameters)
{
  const auto                 table = NNDSVDClient::getParameterDescriptors();
  const char* const          names[] = {"source",        "bases",    "activations", "minComponents",
                                        "maxComponents", "coverage", "method",      "fftSettings"};
  const char* const          labels[] = {"Source Buffer",
                                         "Bases Buffer",
                                         "Activations Buffer",
                                         "Minimum Number of Components",
                                         "Maximum Number of Components",
                                         "Coverage",
                                         "Initialization method",
                                         "FFT Settings"};
  const ParamTypeBase* const descriptors[] = {
      &table.get<NNDSVDClient::kSource>(),        &table.get<NNDSVDClient::kBases>(),
      &table.get<NNDSVDClient::kActivations>(),   &table.get<NNDSVDClient::kMinComponents>(),
      &table.get<NNDSVDClient::kMaxComponents>(), &table.get<NNDSVDClient::kCoverage>(),
      &table.get<NNDSVDClient::kMethod>(),        &table.get<NNDSVDClient::kFFTSettings>()};
  for (std::size_t i = 0; i < 8; ++i)
  {
    EXPECT_STREQ(descriptors[i]->name, names[i]);
    EXPECT_STREQ(descriptors[i]->displayName, labels[i]);
  }
  EXPECT_EQ(table.get<NNDSVDClient::kMethod>().numOptions, 4);
  const char* const options[] = {"NMF-SVD", "NNDSVDar", "NNDSVDa", "NNDSVD"};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_STREQ(table.get<NNDSVDClient::kMethod>().strings[i], options[i]);
  EXPECT_EQ(decltype(NNDSVDClient::getMessageDescriptors())::count, 0u);

  // Defaults, and the constraints as a constrained set applies them.
  NNDSVDParams params(persistentParameterDescriptors<NNDSVDClient>());
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 1);
  EXPECT_EQ(params.get<NNDSVDClient::kMaxComponents>(), 200);
  EXPECT_EQ(params.get<NNDSVDClient::kCoverage>(), 0.5);
  EXPECT_EQ(params.get<NNDSVDClient::kMethod>(), 0);
  EXPECT_EQ(params.get<NNDSVDClient::kFFTSettings>(), FFTParams(1024, -1, -1));
  params.keepConstrained(true);
  params.set<NNDSVDClient::kMinComponents>(0);
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 1);
  params.set<NNDSVDClient::kMinComponents>(500);
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 200);
  params.set<NNDSVDClient::kMaxComponents>(0);
  EXPECT_EQ(params.get<NNDSVDClient::kMaxComponents>(), 200); // raised to minComponents, now 200
  params.set<NNDSVDClient::kCoverage>(1.5);
  EXPECT_EQ(params.get<NNDSVDClient::kCoverage>(), 1.0);
  params.set<NNDSVDClient::kCoverage>(-0.5);
  EXPECT_EQ(params.get<NNDSVDClient::kCoverage>(), 0.0);
  params.set<NNDSVDClient::kMethod>(7);
  EXPECT_EQ(params.get<NNDSVDClient::kMethod>(), 3);
  params.set<NNDSVDClient::kFFTSettings>(FFTParams(2, -1, -1));
  EXPECT_EQ(params.get<NNDSVDClient::kFFTSettings>().winSize(), 4);
}

} // namespace
} // namespace testing
} // namespace client
} // namespace zorvic
