/*
 * Runs out-of-range, boundary and valid values through a parameter set and compares the stored
 * value, the status and the full message text with what the constraints should give. Values go in
 * through set, which stores the clamped result, or through constrain, which only returns it;
 * constrainParameterValues instead works on values already stored. Limits can depend on other
 * parameters and FFT rounding on earlier settings, so the order of calls on one set matters and
 * tests build new sets to start from known state. Messages are joined without a separator, so the
 * expected texts run together where two limits apply.
 */
#include "TestParameterTable.hpp"

#include "clients/common/ParameterMakers.hpp"
#include "clients/common/ParameterSet.hpp"
#include "clients/common/Result.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zorvic::client;
using zorvic::index;
using zorvic::client::testing::ClientParams;
using zorvic::client::testing::makeClientParams;

// The ends of the index range go in as inputs to show that clamping holds there too: as a method,
// kIndexMax becomes 3 and kIndexMin becomes 0.
constexpr index kIndexMax = std::numeric_limits<index>::max();
constexpr index kIndexMin = std::numeric_limits<index>::min();

// The client's defaults with constraints kept on, as after object creation.
ClientParams constrainedDefaults()
{
  // A new set starts unconstrained, so turning constraints on runs a pass over the defaults. Each
  // default must already satisfy its own limits, or the tests below would start from other numbers
  // than they assume. EXPECT is used because a gtest ASSERT cannot return from a function that
  // yields a value.
  ClientParams params = makeClientParams();
  for (const Result& r : params.keepConstrained(true)) EXPECT_TRUE(r.ok()) << r.message();
  return params;
}

// One row: store the pair, set param to value, then compare with expected. In the row
// {kMaxComponents, 5, 200, 0, 5} the 0 is first raised to the absolute minimum 1 and then to the
// stored minimum 5, which explains its two joined messages.
struct LongCase
{
  std::size_t param; // kMinComponents or kMaxComponents
  index       storedMin, storedMax;
  index       value, expected;
  // Must not be null: its first character is read to choose between the expected statuses.
  const char* message; // empty: no warning
};

// Each count has the absolute minimum 1 and is also limited by the stored value of the other. The
// parameter being set is the one that gives way, so a minimum of 300 against a stored maximum of
// 200 becomes 200 and the maximum stays. Values equal to a limit pass without a warning.
TEST(ParameterConstraints, ComponentCountsAreBoundedAbsolutelyAndByEachOther)
{
  const std::vector<LongCase> cases = {
      {NNDSVDClient::kMinComponents, 1, 200, 0, 1,
       "minComponents value, 0, below absolute minimum 1"},
      {NNDSVDClient::kMinComponents, 1, 200, -7, 1,
       "minComponents value, -7, below absolute minimum 1"},
      {NNDSVDClient::kMinComponents, 1, 200, 300, 200,
       "minComponents value, 300, above parameter maxComponents (200)"},
      {NNDSVDClient::kMinComponents, 1, 200, 500, 200,
       "minComponents value, 500, above parameter maxComponents (200)"},
      {NNDSVDClient::kMinComponents, 1, 200, 200, 200, ""},
      {NNDSVDClient::kMinComponents, 1, 200, 5, 5, ""},
      {NNDSVDClient::kMaxComponents, 5, 200, 0, 5,
       "maxComponents value, 0, below absolute minimum 1maxComponents value (1) below parameter minComponents (5)"},
      {NNDSVDClient::kMaxComponents, 5, 200, 2, 5,
       "maxComponents value (2) below parameter minComponents (5)"},
      {NNDSVDClient::kMaxComponents, 5, 200, 5, 5, ""},
      {NNDSVDClient::kMaxComponents, 1, 200, 1000000, 1000000, ""},
  };
  for (const LongCase& c : cases)
  {
    ClientParams params = constrainedDefaults();
    // Writing through the reference skips the constraints, so the pair is in place exactly as the
    // row gives it, with no clamping or message from the setup.
    params.get<NNDSVDClient::kMinComponents>() = c.storedMin;
    params.get<NNDSVDClient::kMaxComponents>() = c.storedMax;
    Result r;
    // The parameter position is a template argument, so the row's runtime value has to pick
    // between two separate calls.
    if (c.param == NNDSVDClient::kMinComponents)
      params.set<NNDSVDClient::kMinComponents>(c.value, &r);
    else
      params.set<NNDSVDClient::kMaxComponents>(c.value, &r);

    // Read after the set call, so that a change to the other parameter would show up here.
    const index other = c.param == NNDSVDClient::kMinComponents
                            ? params.get<NNDSVDClient::kMaxComponents>()
                            : params.get<NNDSVDClient::kMinComponents>();
    EXPECT_EQ(c.param == NNDSVDClient::kMinComponents ? params.get<NNDSVDClient::kMinComponents>()
                                                      : params.get<NNDSVDClient::kMaxComponents>(),
              c.expected)
        << c.value;
    EXPECT_EQ(other, c.param == NNDSVDClient::kMinComponents ? c.storedMax : c.storedMin)
        << "the other parameter never changes";
    EXPECT_EQ(r.message(), c.message) << c.value;
    EXPECT_EQ(r.status(), *c.message ? Result::kWarning : Result::kOk) << c.value;
  }
}

// Values on the limits, 0 and 1, must pass without a warning; only values beyond them are clamped.
// The two limits word their messages differently, and numbers appear in the default stream format,
// so 1e10 reads 1e+10.
TEST(ParameterConstraints, CoverageIsBoundedToTheUnitInterval)
{
  struct Case
  {
    double      value, expected;
    const char* message;
  };
  const std::vector<Case> cases = {
      {1.5, 1.0, "coverage value (1.5) above absolute maximum (1)"},
      {-0.25, 0.0, "coverage value, -0.25, below absolute minimum 0"},
      {1e10, 1.0, "coverage value (1e+10) above absolute maximum (1)"},
      {0.25, 0.25, ""},
      {0.0, 0.0, ""},
      {1.0, 1.0, ""},
  };
  for (const Case& c : cases)
  {
    ClientParams params = constrainedDefaults();
    // Starts with an old warning, so the rows inside the interval also prove that set clears the
    // reportage before it constrains.
    Result       r(Result::kWarning, "left over");
    params.set<NNDSVDClient::kCoverage>(c.value, &r);
    EXPECT_EQ(params.get<NNDSVDClient::kCoverage>(), c.expected) << c.value;
    EXPECT_EQ(r.message(), c.message) << c.value;
    EXPECT_EQ(r.status(), *c.message ? Result::kWarning : Result::kOk) << c.value;
  }
}

// Comparisons with NaN are false, so neither limit can pull the value into range, yet both report
// it. The limits in the message also read as NaN instead of 0 and 1.
TEST(ParameterConstraints, NaNCoveragePassesUnchangedButIsReported)
{
  ClientParams params = constrainedDefaults();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Result       r;
  params.set<NNDSVDClient::kCoverage>(nan, &r);
  // NaN is not equal to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(params.get<NNDSVDClient::kCoverage>()));
  EXPECT_EQ(r.status(), Result::kWarning);
  // The spelling of NaN is left to the library, so the expected text is built with a stream
  // instead of being written out.
  std::ostringstream expected;
  expected << "coverage value, " << nan << ", below absolute minimum " << nan << "coverage value ("
           << nan << ") above absolute maximum (" << nan << ")";
  EXPECT_EQ(r.message(), expected.str());
}

// The method has options 0 to 3. Clamping into that range leaves no trace in the result, unlike
// the numeric limits above, so a caller can only notice it by reading the value back.
TEST(ParameterConstraints, MethodIsClampedToItsOptionsSilently)
{
  struct Case
  {
    index value, expected;
  };
  for (const Case& c :
       {Case{7, 3}, Case{-2, 0}, Case{2, 2}, Case{kIndexMax, 3}, Case{kIndexMin, 0}})
  {
    ClientParams params = constrainedDefaults();
    Result       untouched(Result::kError, "before");
    // Position 6 is the method. The inner parentheses keep the comma between the template
    // arguments from splitting the macro's arguments. constrain does not reset the result it is
    // given, so the earlier error must survive, while set below clears it.
    EXPECT_EQ((params.constrain<6, kAll>(c.value, &untouched)), c.expected) << c.value;
    EXPECT_EQ(untouched.status(), Result::kError);
    EXPECT_EQ(untouched.message(), "before");

    Result r(Result::kWarning, "left over");
    params.set<NNDSVDClient::kMethod>(c.value, &r);
    EXPECT_EQ(params.get<NNDSVDClient::kMethod>(), c.expected);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.message(), "");
  }
}

// One setting and what must be stored afterwards. The expected numbers are the raw ones, where -1
// stands for automatic, not the sizes that an automatic setting resolves to.
struct FFTStep
{
  index          window, hop, fft;
  index          expectedWindow, expectedHop, expectedFFT;
  Result::Status status;
  const char*    message;
};

// The steps run in order on the same set, since the outcome of a step can depend on the settings
// before it.
struct FFTSequence
{
  const char*          what;
  std::vector<FFTStep> steps;
};

// The cast comes before the shift, because 1 shifted by 31 or 32 places does not fit a 32-bit int.
constexpr index kPow31 = index(1) << 31;
// Cut to 32 bits, 2^32 + 1024 would become a valid-looking 1024. The expected 65536 shows that the
// full value is compared.
constexpr index kPow32 = index(1) << 32;
constexpr auto  kOk = Result::kOk;
constexpr auto  kWarn = Result::kWarning;

// The FFT size is rounded to a power of two in the direction of its change: 1000 after the
// automatic -1 is a rise and gives 1024, 1500 rises again to 2048, and 1500 repeated is no longer
// a rise and gives 1024. When window and FFT size conflict, the one that changed decides: a window
// of 4096 shrinks to an unchanged FFT size of 1024, but a new FFT size of 512 grows to 4096.
TEST(ParameterConstraints, FFTSettingsFollowTheirRules)
{
  // Messages come in a fixed order: window, FFT size, then the note about clipping to the maximum.
  // A corrected hop sets the warning status but adds no text, so an empty message does not prove
  // that nothing changed.
  const std::vector<FFTSequence> sequences = {
      {"unchanged settings", {{1024, -1, -1, 1024, -1, -1, kOk, ""}}},
      {"window floor", {{2, -1, -1, 4, -1, -1, kWarn, "Window size constrained to 4"}}},
      {"rounding follows the direction of the change",
       {{1024, -1, 1000, 1024, -1, 1024, kWarn, "FFT size adjusted to 1024"},
        {1024, -1, 1500, 1024, -1, 2048, kWarn, "FFT size adjusted to 2048"},
        {1024, -1, 1500, 1024, -1, 1024, kWarn, "FFT size adjusted to 1024"}}},
      {"a changed window gives way to an unchanged FFT size",
       {{1024, -1, 1024, 1024, -1, 1024, kOk, ""},
        {4096, -1, 1024, 1024, -1, 1024, kWarn, "Window size constrained to 1024"}}},
      {"a changed FFT size grows to hold the window",
       {{1024, -1, 1024, 1024, -1, 1024, kOk, ""},
        {4096, -1, 512, 4096, -1, 4096, kWarn, "FFT size adjusted to 4096"}}},
      {"FFT size 0 holds the window",
       {{1024, -1, 0, 1024, -1, 1024, kWarn, "FFT size adjusted to 1024"}}},
      {"negative FFT size is automatic",
       {{1024, -1, -5, 1024, -1, -1, kWarn, "FFT size adjusted to -1"}}},
      {"hop below 1 is automatic, reported without text",
       {{1024, 0, -1, 1024, -1, -1, kWarn, ""}, {1024, 256, -1, 1024, 256, -1, kOk, ""}}},
      {"rounding up can land on the ceiling",
       {{1024, -1, 40000, 1024, -1, 65536, kWarn, "FFT size adjusted to 65536"},
        {1024, -1, 40000, 1024, -1, 32768, kWarn, "FFT size adjusted to 32768"}}},
      {"the ceiling itself is accepted", {{65536, -1, 65536, 65536, -1, 65536, kOk, ""}}},
      {"window above the ceiling",
       {{65537, -1, -1, 65536, -1, -1, kWarn,
         "Window size constrained to 65536FFT and / or window clipped to maximum (65536)"},
        {100000, -1, -1, 65536, -1, -1, kWarn,
         "Window size constrained to 65536FFT and / or window clipped to maximum (65536)"}}},
      {"window above 2^31 with an automatic FFT size",
       {{kPow31 + 1, -1, -1, 65536, -1, -1, kWarn,
         "Window size constrained to 65536FFT and / or window clipped to maximum (65536)"}}},
      {"window of 2^32 + 1024 does not wrap",
       {{kPow32 + 1024, -1, -1, 65536, -1, -1, kWarn,
         "Window size constrained to 65536FFT and / or window clipped to maximum (65536)"}}},
      {"FFT size of 2^31",
       {{1024, -1, kPow31, 1024, -1, 65536, kWarn,
         "FFT size adjusted to 65536FFT and / or window clipped to maximum (65536)"}}},
      {"clipped window still gives way to an unchanged FFT size",
       {{1024, -1, 1024, 1024, -1, 1024, kOk, ""},
        {70000, -1, 1024, 1024, -1, 1024, kWarn,
         "Window size constrained to 1024FFT and / or window clipped to maximum (65536)"}}},
      {"largest numbers",
       {{kIndexMax, -1, kIndexMax, 65536, -1, 65536, kWarn,
         "Window size constrained to 65536FFT size adjusted to 65536FFT and / or window clipped to maximum (65536)"}}},
      {"smallest numbers",
       {{kIndexMin, kIndexMin, kIndexMin, 4, -1, -1, kWarn,
         "Window size constrained to 4FFT size adjusted to -1"}}},
  };

  for (const FFTSequence& sequence : sequences)
  {
    // Created once per sequence, not per step: the trackers that decide the rounding direction
    // must carry over from one step to the next.
    ClientParams params = constrainedDefaults();
    for (const FFTStep& s : sequence.steps)
    {
      Result r;
      // The temporary's trackers start at its own numbers, so the direction of a change can only
      // come from the trackers held in the set.
      params.set<NNDSVDClient::kFFTSettings>(FFTParams(s.window, s.hop, s.fft), &r);
      const FFTParams&  stored = params.get<NNDSVDClient::kFFTSettings>();
      const std::string where = std::string(sequence.what) + ": " + std::to_string(s.window) +
                                ", " + std::to_string(s.hop) + ", " + std::to_string(s.fft);
      EXPECT_EQ(stored.winSize(), s.expectedWindow) << where;
      EXPECT_EQ(stored.hopRaw(), s.expectedHop) << where;
      EXPECT_EQ(stored.fftRaw(), s.expectedFFT) << where;
      EXPECT_EQ(r.status(), s.status) << where;
      EXPECT_EQ(r.message(), s.message) << where;
      // These two hold after each step, whatever went in: window size <= FFT size <= maximum.
      // fftSize() resolves an automatic setting, so they are checked for a raw -1 as well.
      EXPECT_LE(stored.fftSize(), FFTParams::kMaxSize) << where;
      EXPECT_GE(stored.fftSize(), stored.winSize()) << where;
    }
  }
}

// Passing no result must change only the reporting, not the clamping or the tracker updates.
TEST(ParameterConstraints, WithoutReportageTheSameClampsHappenAndTrackersMove)
{
  ClientParams params = constrainedDefaults();
  params.set<NNDSVDClient::kMinComponents>(0);
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 1);
  params.set<NNDSVDClient::kCoverage>(1.5);
  EXPECT_EQ(params.get<NNDSVDClient::kCoverage>(), 1.0);
  // The default FFT size is -1, so 1000 counts as a rise and goes up to 1024.
  params.set<NNDSVDClient::kFFTSettings>(FFTParams(1024, -1, 1000));
  EXPECT_EQ(params.get<NNDSVDClient::kFFTSettings>().fftRaw(), 1024);
  // Rounded up from 1024 only if the silent run above updated the trackers.
  params.set<NNDSVDClient::kFFTSettings>(FFTParams(1024, -1, 1500));
  EXPECT_EQ(params.get<NNDSVDClient::kFFTSettings>().fftRaw(), 2048);
}

// Sets a parameter to the value it already holds.
template <std::size_t N>
struct SetToCurrent
{
  // Called by forAll with a reference to the stored value, followed by the extra arguments given
  // to forAll. results needs an entry for position N.
  template <typename Value>
  void operator()(Value& value, ClientParams& params, std::vector<Result>& results) const
  {
    // value refers to the very slot that set writes to, so a separate copy is passed.
    const Value same = value;
    params.set<N>(same, &results[N]);
  }
};

// Constraining must settle: a value that was accepted once passes again without a warning.
// Otherwise, writing a parameter's own value back would produce false reports.
TEST(ParameterConstraints, TheStoredValueIsNeverReported)
{
  ClientParams params = constrainedDefaults();
  params.set<NNDSVDClient::kMinComponents>(7);
  params.set<NNDSVDClient::kCoverage>(0.75);
  params.set<NNDSVDClient::kMethod>(2);
  params.set<NNDSVDClient::kFFTSettings>(FFTParams(2048, 256, 4096));
  // One entry per parameter, filled with an error so that a parameter the visit skips fails the
  // checks below.
  std::vector<Result> results(8, Result(Result::kError, "left over"));
  params.forAll<SetToCurrent>(params, results);
  for (std::size_t n = 0; n < 8; ++n)
  {
    EXPECT_TRUE(results[n].ok()) << n << ": " << results[n].message();
    EXPECT_EQ(results[n].message(), "") << n;
  }
}

// Independent constraints look only at fixed limits, relational ones only at other stored
// parameters. So 300 passes the independent check of the minimum despite the stored maximum 200,
// and 0 passes the relational check despite the absolute minimum 1.
TEST(ParameterConstraints, KindsSelectIndependentOrRelationalConstraints)
{
  ClientParams params = constrainedDefaults();
  params.get<NNDSVDClient::kMinComponents>() = 5;
  Result r;
  EXPECT_EQ((params.constrain<3, kIndependent>(300, &r)), 300);
  EXPECT_EQ((params.constrain<3, kRelational>(0, &r)), 0);
  // Checked before the call that is expected to warn, because constrain adds to the result without
  // resetting it.
  EXPECT_TRUE(r.ok());
  EXPECT_EQ((params.constrain<4, kIndependent>(2, &r)), 2);
  EXPECT_EQ((params.constrain<4, kRelational>(2, &r)), 5);
  EXPECT_EQ(r.message(), "maxComponents value (2) below parameter minComponents (5)");
  // Position 5 is the coverage. No relational constraint limits it, so 7.0 comes back unchanged; a
  // null result is accepted.
  EXPECT_EQ((params.constrain<5, kRelational>(7.0, nullptr)), 7.0);
  // The stored values are not touched.
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 5);
  EXPECT_EQ(params.get<NNDSVDClient::kMaxComponents>(), 200);
}

// In the relational pass the minimum comes first and drops from 300 to 100, after which the
// maximum has nothing to correct. In the opposite order the maximum would rise to 300 instead.
TEST(ParameterConstraints, TwoPassesLetTheMinimumGiveWay)
{
  // Constraints are off here, so the contradictory pair can be stored as given.
  ClientParams params = makeClientParams();
  params.set<NNDSVDClient::kMinComponents>(300);
  params.set<NNDSVDClient::kMaxComponents>(100);
  const auto results = params.constrainParameterValues();
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 100);
  EXPECT_EQ(params.get<NNDSVDClient::kMaxComponents>(), 100);
  EXPECT_EQ(results[NNDSVDClient::kMinComponents].status(), Result::kWarning);
  EXPECT_EQ(results[NNDSVDClient::kMinComponents].message(),
            "minComponents value, 300, above parameter maxComponents (100)");
  for (std::size_t n : {0, 1, 2, 4, 5, 6, 7})
  {
    EXPECT_TRUE(results[n].ok()) << n;
    EXPECT_EQ(results[n].message(), "") << n;
  }
  EXPECT_FALSE(params.keepsConstrained()) << "the flag is left as it was";
}

// The first pass raises both counts from 0 to 1, so the relational pass finds them equal and adds
// no second message. The method is corrected without a report, and the hop of 0 becomes -1 without
// any text of its own.
TEST(ParameterConstraints, TwoPassesBoundEveryParameter)
{
  ClientParams params = makeClientParams();
  params.set<NNDSVDClient::kMinComponents>(0);
  params.set<NNDSVDClient::kMaxComponents>(0);
  params.set<NNDSVDClient::kCoverage>(-1.0);
  params.set<NNDSVDClient::kMethod>(9);
  params.set<NNDSVDClient::kFFTSettings>(FFTParams(2, 0, -1));
  const auto results = params.constrainParameterValues();
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 1);
  EXPECT_EQ(params.get<NNDSVDClient::kMaxComponents>(), 1);
  EXPECT_EQ(params.get<NNDSVDClient::kCoverage>(), 0.0);
  EXPECT_EQ(params.get<NNDSVDClient::kMethod>(), 3);
  EXPECT_TRUE(params.get<NNDSVDClient::kFFTSettings>() == FFTParams(4, -1, -1));
  EXPECT_EQ(results[NNDSVDClient::kMinComponents].message(),
            "minComponents value, 0, below absolute minimum 1");
  EXPECT_EQ(results[NNDSVDClient::kMaxComponents].message(),
            "maxComponents value, 0, below absolute minimum 1");
  EXPECT_EQ(results[NNDSVDClient::kCoverage].message(),
            "coverage value, -1, below absolute minimum 0");
  EXPECT_TRUE(results[NNDSVDClient::kMethod].ok());
  EXPECT_EQ(results[NNDSVDClient::kFFTSettings].status(), Result::kWarning);
  EXPECT_EQ(results[NNDSVDClient::kFFTSettings].message(), "Window size constrained to 4");
}

// A table where one parameter is changed by both passes.
struct TwoPassClient
{
  // The defaults break the limits on purpose. The first pass raises a from 0 to 10, and the second
  // lowers it to b's 5, below its own absolute minimum. c goes from 9.5 to 5.
  static constexpr auto getParameterDescriptors()
  {
    // makeUpperLimit<1> refers to b by its position, so reordering the declarations would change
    // which parameter sets the limit.
    return makeParameterDescriptorSet(
        makeLongParameter("a", "A", 0, makeMin(10), makeUpperLimit<1>()),
        makeLongParameter("b", "B", 5), makeFloatParameter("c", "C", 9.5, makeUpperLimit<1>()));
  }
};

TEST(ParameterConstraints, MessagesOfBothPassesAccumulateFirstPassFirst)
{
  ParameterSetOf<TwoPassClient> params(persistentParameterDescriptors<TwoPassClient>());
  // Building the set leaves the defaults as they are, so this call is the first to correct them.
  const auto                    results = params.constrainParameterValues();
  EXPECT_EQ(params.get<0>(), 5);
  EXPECT_EQ(params.get<1>(), 5);
  // The limit comes from an integer parameter but applies to a floating-point one.
  EXPECT_EQ(params.get<2>(), 5.0);
  EXPECT_EQ(results[0].status(), Result::kWarning);
  EXPECT_EQ(results[0].message(),
            "a value, 0, below absolute minimum 10a value, 10, above parameter b (5)");
  EXPECT_TRUE(results[1].ok());
  EXPECT_EQ(results[2].message(), "c value, 9.5, above parameter b (5)");
}

} // namespace
