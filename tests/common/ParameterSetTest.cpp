/*
 * Follows a parameter set through its life: creation from a lasting descriptor table, switching
 * constraints on, setting, copying, assigning, visiting, conversion to and from literals, and
 * filling from leading arguments. Constraints start off, so tests that need clamping call
 * keepConstrained(true) first, while others use the unconstrained state to store values outside
 * the limits. Recording buffer adaptors stand behind the buffer parameters and reveal which sets
 * share an adaptor and when it is destroyed.
 */
#include "RecordingBufferAdaptor.hpp"
#include "TestParameterTable.hpp"

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/ParameterLiterals.hpp"
#include "clients/common/ParameterSet.hpp"
#include "clients/common/Result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace zorvic::client;
using zorvic::index;
using zorvic::client::testing::ClientParams;
using zorvic::client::testing::makeClientParams;
using zorvic::client::testing::RecordingBufferAdaptor;

// A set refers to its table instead of copying it, so a temporary would leave it pointing at a
// destroyed object. The check makes that a compile-time error.
static_assert(
    !std::is_constructible<ClientParams, ParameterDescriptorsOf<NNDSVDParameters>&&>::value,
    "a set cannot be built on a temporary table");
// The counterpart: without it, the check above would also hold if a set could not be built from a
// table at all.
static_assert(
    std::is_constructible<ClientParams, const ParameterDescriptorsOf<NNDSVDParameters>&>::value,
    "a set is built on a lasting table");

// Defaults are stored without a constraint pass. The FFT tracker starts at the automatic -1, so
// any positive FFT size set first counts as a rise.
TEST(ParameterSet, StartsAtTheDefaultsUnconstrained)
{
  const ClientParams params = makeClientParams();
  EXPECT_EQ(params.get<NNDSVDClient::kSource>(), nullptr);
  EXPECT_EQ(params.get<NNDSVDClient::kBases>(), nullptr);
  EXPECT_EQ(params.get<NNDSVDClient::kActivations>(), nullptr);
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 1);
  EXPECT_EQ(params.get<NNDSVDClient::kMaxComponents>(), 200);
  EXPECT_EQ(params.get<NNDSVDClient::kCoverage>(), 0.5);
  EXPECT_EQ(params.get<NNDSVDClient::kMethod>(), 0);
  EXPECT_TRUE(params.get<NNDSVDClient::kFFTSettings>() == FFTParams(1024, -1, -1));
  EXPECT_EQ(params.get<NNDSVDClient::kFFTSettings>().fftTracker().previous(), -1);
  EXPECT_FALSE(params.keepsConstrained());
  EXPECT_EQ(&params.descriptors(), &persistentParameterDescriptors<NNDSVDParameters>());
}

// With constraints off, set still clears the reportage but keeps the 0. Turning them on corrects
// what is already stored, so the warning arrives in those results and not in the earlier call's.
TEST(ParameterSet, UnconstrainedValuesAreStoredAsGivenUntilConstraintsAreTurnedOn)
{
  ClientParams params = makeClientParams();
  Result       r(Result::kWarning, "left over");
  params.set<NNDSVDClient::kMinComponents>(0, &r);
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 0);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.message(), "");

  const auto results = params.keepConstrained(true);
  EXPECT_TRUE(params.keepsConstrained());
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 1);
  EXPECT_EQ(results[NNDSVDClient::kMinComponents].status(), Result::kWarning);
  EXPECT_EQ(results[NNDSVDClient::kMinComponents].message(),
            "minComponents value, 0, below absolute minimum 1");
  // Position 3, the minimum, is left out because it is the one corrected.
  for (std::size_t n : {0, 1, 2, 4, 5, 6, 7}) EXPECT_TRUE(results[n].ok()) << n;
}

// The pass runs only when the flag goes from off to on. Asking for on a second time leaves the 0
// in place, so a value written through the reference is not repaired that way.
TEST(ParameterSet, KeepConstrainedConstrainsOnlyWhenTurnedOn)
{
  ClientParams params = makeClientParams();
  params.keepConstrained(true);
  params.get<NNDSVDClient::kMinComponents>() = 0; // written through the reference, unconstrained

  for (const Result& r : params.keepConstrained(true)) EXPECT_TRUE(r.ok());
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 0);

  for (const Result& r : params.keepConstrained(false)) EXPECT_TRUE(r.ok());
  EXPECT_FALSE(params.keepsConstrained());
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 0);
}

// In a conflict the new value gives way: a minimum of 500 is cut to the maximum 200, and a maximum
// of 2 is raised to the minimum 5. The result therefore depends on the order in which the two are
// set.
TEST(ParameterSet, SettingOneParameterNeverChangesAnother)
{
  ClientParams params = makeClientParams();
  params.keepConstrained(true);
  params.set<NNDSVDClient::kMinComponents>(500);
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 200);
  EXPECT_EQ(params.get<NNDSVDClient::kMaxComponents>(), 200);

  params.set<NNDSVDClient::kMinComponents>(5);
  params.set<NNDSVDClient::kMaxComponents>(2);
  EXPECT_EQ(params.get<NNDSVDClient::kMaxComponents>(), 5);
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 5);
}

// The result describes the latest call only. Setting 0 twice must leave one message, not the same
// text twice in a row.
TEST(ParameterSet, EachSettingResetsItsReportage)
{
  ClientParams params = makeClientParams();
  params.keepConstrained(true);
  Result r;
  params.set<NNDSVDClient::kCoverage>(1.5, &r);
  EXPECT_EQ(r.status(), Result::kWarning);
  params.set<NNDSVDClient::kCoverage>(0.25, &r);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.message(), "");
  params.set<NNDSVDClient::kMinComponents>(0, &r);
  params.set<NNDSVDClient::kMinComponents>(0, &r);
  EXPECT_EQ(r.message(), "minComponents value, 0, below absolute minimum 1")
      << "only this call's warning";
}

// A copy has its own values but holds the same adaptor objects. Replacing a buffer in the copy
// changes only its pointer, while work on a shared adaptor's contents would be visible through
// both sets.
TEST(ParameterSet, CopiesAreIndependentButShareBufferAdaptors)
{
  auto         source = std::make_shared<RecordingBufferAdaptor>("src");
  auto         bases = std::make_shared<RecordingBufferAdaptor>("bases");
  ClientParams live = makeClientParams();
  live.keepConstrained(true);
  live.set<NNDSVDClient::kSource>(source);
  live.set<NNDSVDClient::kBases>(bases);

  ClientParams copy(live);
  EXPECT_TRUE(copy.keepsConstrained());
  EXPECT_EQ(copy.get<NNDSVDClient::kSource>().get(), source.get());
  EXPECT_EQ(copy.get<NNDSVDClient::kBases>().get(), bases.get());

  copy.set<NNDSVDClient::kMinComponents>(9);
  copy.set<NNDSVDClient::kBases>(std::make_shared<RecordingBufferAdaptor>("other"));
  EXPECT_EQ(live.get<NNDSVDClient::kMinComponents>(), 1);
  EXPECT_EQ(live.get<NNDSVDClient::kBases>().get(), bases.get());
  EXPECT_EQ(copy.get<NNDSVDClient::kBases>()->asString(), "other");

  // Checked in the other direction as well: the copy keeps its window of 1024 when the live set
  // changes afterwards.
  live.set<NNDSVDClient::kFFTSettings>(FFTParams(2048, -1, -1));
  EXPECT_EQ(copy.get<NNDSVDClient::kFFTSettings>().winSize(), 1024);
}

TEST(ParameterSet, TheLastHolderReleasesABufferAdaptor)
{
  ClientParams                                    live = makeClientParams();
  // Held apart from the adaptor, so that it can still be asked after the adaptor is gone.
  std::shared_ptr<RecordingBufferAdaptor::Record> record;
  {
    // The block drops the local pointer at its end, leaving the live set as the only holder.
    auto adaptor = std::make_shared<RecordingBufferAdaptor>("bases");
    record = adaptor->record();
    live.set<NNDSVDClient::kBases>(adaptor);
  }
  {
    // Copying adds a second holder. Setting null in the live set then leaves this copy as the last
    // one, and the end of the block releases the adaptor.
    const ClientParams queued(live);
    live.set<NNDSVDClient::kBases>(nullptr);
    EXPECT_FALSE(record->destroyed()) << "the queued copy still holds it";
  }
  EXPECT_TRUE(record->destroyed());
}

// Copy construction takes the trackers along, but assignment transfers only the settings and
// leaves the destination's history alone. Replacing one by the other would change how later FFT
// sizes are rounded.
TEST(ParameterSet, AssignmentKeepsTheDestinationsFFTTrackers)
{
  ClientParams source = makeClientParams();
  source.keepConstrained(true);
  source.set<NNDSVDClient::kFFTSettings>(FFTParams(2048, 256, 4096));
  source.set<NNDSVDClient::kMinComponents>(4);
  EXPECT_EQ(source.get<NNDSVDClient::kFFTSettings>().windowTracker().previous(), 2048);

  ClientParams destination = makeClientParams();
  destination = source;
  // Equal although the trackers differ, so the comparison covers just the three settings.
  EXPECT_TRUE(destination.get<NNDSVDClient::kFFTSettings>() == FFTParams(2048, 256, 4096));
  EXPECT_EQ(destination.get<NNDSVDClient::kMinComponents>(), 4);
  EXPECT_TRUE(destination.keepsConstrained());
  // Still the destination's own default window, not the 2048 that was assigned.
  EXPECT_EQ(destination.get<NNDSVDClient::kFFTSettings>().windowTracker().previous(), 1024);
  EXPECT_EQ(destination.get<NNDSVDClient::kFFTSettings>().fftTracker().previous(), -1);

  const ClientParams copy(source);
  EXPECT_EQ(copy.get<NNDSVDClient::kFFTSettings>().windowTracker().previous(), 2048);
  EXPECT_EQ(copy.get<NNDSVDClient::kFFTSettings>().fftTracker().previous(), 4096);

  // The destination's own trackers decide the rounding direction afterwards:
  // they still remember the automatic FFT size, so 3000 rounds up.
  destination.set<NNDSVDClient::kFFTSettings>(FFTParams(2048, 256, 3000));
  // With the source's trackers, which remember 4096, the change to 3000 would be a fall and give
  // 2048.
  EXPECT_EQ(destination.get<NNDSVDClient::kFFTSettings>().fftRaw(), 4096);
}

// Records each visit: position, the value's kind, and the extra argument.
template <std::size_t N>
struct RecordVisit
{
  // The value is left unnamed because only the position is recorded; as a template the call
  // accepts any parameter type.
  template <typename Value>
  void operator()(Value&, std::vector<std::string>& out, const std::string& tag) const
  {
    out.push_back(tag + std::to_string(N));
  }
};

// Replaces a buffer value, as a job replaces its buffers by copies.
template <std::size_t N>
struct ReplaceBuffer
{
  // value refers to the pointer stored in the set, so the assignment takes effect there. It
  // compiles only for pointers that can hold a RecordingBufferAdaptor, which is why the visit must
  // be limited to buffer parameters.
  template <typename Pointer>
  void operator()(Pointer& value) const
  {
    value = std::make_shared<RecordingBufferAdaptor>("replaced " + std::to_string(N));
  }
};

// Positions are those in the whole table, not a count of the matches: the two buffers are visited
// as 1 and 2. Types are matched exactly, so the method at position 6 is not visited as a LongT,
// nor the source as a BufferT.
TEST(ParameterSet, VisitsEveryParameterOrThoseOfOneType)
{
  ClientParams             params = makeClientParams();
  std::vector<std::string> seen;
  params.forAll<RecordVisit>(seen, std::string("p"));
  EXPECT_EQ(seen, (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}));

  seen.clear();
  params.forAllOfType<BufferT, RecordVisit>(seen, std::string("b"));
  params.forAllOfType<InputBufferT, RecordVisit>(seen, std::string("i"));
  params.forAllOfType<LongT, RecordVisit>(seen, std::string("l"));
  params.forAllOfType<FFTParamsT, RecordVisit>(seen, std::string("f"));
  EXPECT_EQ(seen, (std::vector<std::string>{"b1", "b2", "i0", "l3", "l4", "f7"}));

  params.forAllOfType<BufferT, ReplaceBuffer>();
  EXPECT_EQ(params.get<NNDSVDClient::kBases>()->asString(), "replaced 1");
  EXPECT_EQ(params.get<NNDSVDClient::kActivations>()->asString(), "replaced 2");
  // The input buffer is a type of its own, so replacing the output buffers leaves it null.
  EXPECT_EQ(params.get<NNDSVDClient::kSource>(), nullptr);
}

// Turns each value into literals and back, and checks nothing was lost.
template <std::size_t N>
struct RoundTrip
{
  // Collects the position of each parameter whose value does not survive the conversion.
  template <typename Value>
  void operator()(Value& value, std::vector<std::size_t>& mismatches) const
  {
    using Type = typename ClientParams::template ParamType<N>;
    const LiteralArray<Type> literals = toLiterals<Type>(value);
    // A literal count that does not match the declared size would stop the build here.
    static_assert(std::tuple_size<LiteralArray<Type>>::value == std::size_t(Type::fixedSize),
                  "one literal per fixed-size slot");
    if (!(fromLiterals<Type>(literals) == value)) mismatches.push_back(N);
  }
};

// Constraints are off, so -3, a hop of 0 and an FFT size of -5 reach the conversion as they are
// and must come back without clamping. The bases stay unset, which covers a null buffer too.
TEST(ParameterSet, LiteralFormsRoundTrip)
{
  ClientParams params = makeClientParams();
  params.set<NNDSVDClient::kSource>(std::make_shared<RecordingBufferAdaptor>("src"));
  params.set<NNDSVDClient::kActivations>(std::make_shared<RecordingBufferAdaptor>("act"));
  params.set<NNDSVDClient::kMinComponents>(-3);
  params.set<NNDSVDClient::kCoverage>(0.125);
  params.set<NNDSVDClient::kMethod>(2);
  params.set<NNDSVDClient::kFFTSettings>(FFTParams(2048, 0, -5));
  std::vector<std::size_t> mismatches;
  params.forAll<RoundTrip>(mismatches);
  EXPECT_TRUE(mismatches.empty());

  EXPECT_EQ(toLiterals<FFTParamsT>(FFTParams(512, -1, -1)),
            (LiteralArray<FFTParamsT>{{512, -1, -1}}));
  const FFTParams fromHost = fromLiterals<FFTParamsT>({{2048, 0, -5}});
  EXPECT_EQ(fromHost.winSize(), 2048);
  EXPECT_EQ(fromHost.hopRaw(), 0);
  EXPECT_EQ(fromHost.fftRaw(), -5);
  // The raw numbers are kept, but the sizes resolve them: a hop of 0 gives half the window, 2048 /
  // 2 = 1024, and a negative FFT size gives one that holds the window, 2048.
  EXPECT_EQ(fromHost.hopSize(), 1024);
  EXPECT_EQ(fromHost.fftSize(), 2048);
  // Settings built from literals start with trackers at those same numbers, even where they are
  // out of range.
  EXPECT_EQ(fromHost.windowTracker().previous(), 2048);
  EXPECT_EQ(fromHost.hopTracker().previous(), 0);
  EXPECT_EQ(fromHost.fftTracker().previous(), -5);

  EXPECT_EQ(toLiterals<FloatT>(0.5), (LiteralArray<FloatT>{{0.5}}));
  EXPECT_EQ(fromLiterals<EnumT>({{3}}), 3);
}

// No parameter in this table takes arguments, so both atoms are left over and consumed stays 0.
// The stored pair is still constrained, which lowers the minimum from 300 to 100, and the flag
// stays off.
TEST(ParameterSet, FixedArgumentsAreIgnoredWhenNoParameterIsFixed)
{
  ClientParams params = makeClientParams();
  params.get<NNDSVDClient::kMinComponents>() = 300;
  params.get<NNDSVDClient::kMaxComponents>() = 100;
  const int  atoms[] = {3, 4};
  index      consumed = 0;
  const auto results = params.setFixedParameterValues(2, atoms, consumed);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(params.get<NNDSVDClient::kMinComponents>(), 100) << "the constraint pass still runs";
  EXPECT_EQ(results[NNDSVDClient::kMinComponents].message(),
            "minComponents value, 300, above parameter maxComponents (100)");
  EXPECT_FALSE(params.keepsConstrained());
}

// A table with fixed parameters around one that is not.
struct FixedClient
{
  // Fixed<1> marks a and f as taking leading arguments. a uses one and f up to three, one for each
  // of its literals, while b between them uses none.
  static constexpr auto getParameterDescriptors()
  {
    return makeParameterDescriptorSet(
        ParameterDeclaration<LongT, std::tuple<impl::MinImpl<int>>, Fixed<1>>(
            LongT("a", "A", 0), std::make_tuple(makeMin(2)), {}),
        makeLongParameter("b", "B", 11),
        ParameterDeclaration<FFTParamsT, std::tuple<FFTParams::FFTSettingsConstraint<-1>>,
                             Fixed<1>>(FFTParamsT("f", "F", 1024, -1, -1), {}, {}));
  }
};

TEST(ParameterSet, FixedParametersTakeTheLeadingArgumentsInOrder)
{
  using Params = ParameterSetOf<FixedClient>;
  // Turns one argument into one literal by writing through the reference.
  const auto read = [](const int& atom, index& literal) { literal = atom; };

  {
    // The three arguments are shared out as 1 for a, then 2048 and 128 for the window and hop of
    // f. Nothing is left for the FFT size, which keeps its -1. The constraint pass follows and
    // raises a to 2.
    Params     params(persistentParameterDescriptors<FixedClient>());
    const int  atoms[] = {1, 2048, 128};
    index      consumed = 0;
    const auto results = params.setFixedParameterValues(3, atoms, consumed, read);
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(params.get<0>(), 2) << "stored, then constrained";
    EXPECT_EQ(results[0].message(), "a value, 1, below absolute minimum 2");
    EXPECT_EQ(params.get<1>(), 11) << "not fixed, takes no argument";
    EXPECT_TRUE(params.get<2>() == FFTParams(2048, 128, -1))
        << "missing literals keep the current value";
  }
  {
    // A new set, because the first block has changed its values. Here a and f take 1 + 3 = 4
    // arguments, so 99 is not consumed and the caller can tell from the count where the surplus
    // begins.
    Params    params(persistentParameterDescriptors<FixedClient>());
    const int atoms[] = {7, 512, 64, 1024, 99};
    index     consumed = 0;
    params.setFixedParameterValues(5, atoms, consumed, read);
    EXPECT_EQ(consumed, 4) << "surplus arguments are left";
    EXPECT_EQ(params.get<0>(), 7);
    EXPECT_TRUE(params.get<2>() == FFTParams(512, 64, 1024));
  }
}

} // namespace
