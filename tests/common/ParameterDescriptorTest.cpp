/*
 * Pins down the parameter table of one client, partly at compile time and partly at run time. The
 * static assertions fix the order, descriptor types, value types and constraint types, so a change
 * to the table stops the build. The tests then read names, defaults and options from tables built
 * on the spot, and compare two such tables with each other. Positions matter throughout: `get<N>`,
 * the constraints and the visitors address a parameter by its index in the table.
 */
#include "TestParameterTable.hpp"

#include "clients/common/ClientParameters.hpp"
#include "clients/common/ParameterTypes.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using namespace zorvic::client;
using zorvic::index;

using Table = ParameterDescriptorsOf<NNDSVDParameters>;

template <std::size_t N>
using TypeOf = typename Table::template ParamType<N>;
// `declval` inside `decltype` gives the type without building a table. Reference and const are
// stripped because `is_same` would otherwise tell the bare tuple apart from a const reference to
// it.
template <std::size_t N>
using ConstraintsOf = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<Table>().template constraints<N>())>>;

static_assert(Table::count == 8, "eight parameters");
static_assert(std::is_same<TypeOf<0>, InputBufferT>::value && std::is_same<TypeOf<1>, BufferT>::value &&
                  std::is_same<TypeOf<2>, BufferT>::value && std::is_same<TypeOf<3>, LongT>::value &&
                  std::is_same<TypeOf<4>, LongT>::value && std::is_same<TypeOf<5>, FloatT>::value &&
                  std::is_same<TypeOf<6>, EnumT>::value && std::is_same<TypeOf<7>, FFTParamsT>::value,
              "parameter types in table order");
// The input buffer is held through a pointer to const and the other buffers through a pointer to
// non-const, so the source cannot be written through its parameter. An enumeration is stored as
// the index of its option.
static_assert(std::is_same<Table::ValueType<0>, std::shared_ptr<const BufferAdaptor>>::value &&
                  std::is_same<Table::ValueType<1>, std::shared_ptr<BufferAdaptor>>::value &&
                  std::is_same<Table::ValueType<3>, index>::value &&
                  std::is_same<Table::ValueType<5>, double>::value &&
                  std::is_same<Table::ValueType<6>, index>::value &&
                  std::is_same<Table::ValueType<7>, FFTParams>::value,
              "value types");

// The makers supply exactly the constraints of the table.
static_assert(std::tuple_size<ConstraintsOf<0>>::value == 0 && std::tuple_size<ConstraintsOf<1>>::value == 0 &&
                  std::tuple_size<ConstraintsOf<2>>::value == 0,
              "buffers have no constraint");
// The 4 is the position of maxComponents, and the 3 in the next assertion points back to
// minComponents. Inserting or moving a parameter ahead of them shifts these positions, so the
// limits must be changed along with the table.
static_assert(std::is_same<ConstraintsOf<3>, std::tuple<impl::MinImpl<int>, impl::UpperLimitImpl<4>>>::value,
              "minComponents");
static_assert(std::is_same<ConstraintsOf<4>, std::tuple<impl::MinImpl<int>, impl::LowerLimitImpl<3>>>::value,
              "maxComponents");
static_assert(std::is_same<ConstraintsOf<5>, std::tuple<impl::MinImpl<int>, impl::MaxImpl<int>>>::value,
              "coverage");
static_assert(std::is_same<ConstraintsOf<6>, std::tuple<EnumT::EnumConstraint>>::value, "method");
static_assert(std::is_same<ConstraintsOf<7>, std::tuple<FFTParams::FFTSettingsConstraint<-1>>>::value,
              "fftSettings");

// The fold joins one negated `isFixed` per index with `&&`, and would be true for an empty
// sequence. The caller's 8 must therefore follow the table's count, or a later parameter would go
// unchecked.
template <std::size_t... Ns>
constexpr bool noneFixed(std::index_sequence<Ns...>)
{
  return (!Table::isFixed<Ns> && ...);
}
static_assert(noneFixed(std::make_index_sequence<8>()), "no parameter is fixed");

// Parameter sets may outlive everything else at unload.
static_assert(std::is_trivially_destructible<Table>::value, "the table needs no destruction");

TEST(ParameterDescriptors, EnumerationHoldsItsOptionsInOrder)
{
  const auto   table = NNDSVDParameters::getParameterDescriptors();
  const EnumT& method = table.get<6>();
  EXPECT_STREQ(method.name, "method");
  EXPECT_STREQ(method.displayName, "Initialization method");
  EXPECT_EQ(method.numOptions, 4);
  EXPECT_EQ(method.fixedSize, 1);
  EXPECT_EQ(method.defaultValue, 0);
  const char* const expected[] = {"NMF-SVD", "NNDSVDar", "NNDSVDa", "NNDSVD"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_STREQ(method.strings[i], expected[i]);
  // The option array has 16 slots whatever the number of options; those after the last option are
  // null, so code that walks it must stop at `numOptions` or at the first null.
  for (std::size_t i = 4; i < 16; ++i) EXPECT_EQ(method.strings[i], nullptr) << i;
}

// A default's trackers begin at its own numbers with direction 0, meaning no change so far. The
// first setting is thus compared with 1024, -1, -1: an FFT size of 1000 counts as a rise from -1.
TEST(ParameterDescriptors, FFTSettingsDefaultStartsItsTrackersAtItsNumbers)
{
  const auto        table = NNDSVDParameters::getParameterDescriptors();
  const FFTParamsT& fft = table.get<7>();
  EXPECT_EQ(fft.fixedSize, 3);
  EXPECT_EQ(fft.defaultValue.winSize(), 1024);
  EXPECT_EQ(fft.defaultValue.hopRaw(), -1);
  EXPECT_EQ(fft.defaultValue.fftRaw(), -1);
  EXPECT_EQ(fft.defaultValue.windowTracker().previous(), 1024);
  EXPECT_EQ(fft.defaultValue.hopTracker().previous(), -1);
  EXPECT_EQ(fft.defaultValue.fftTracker().previous(), -1);
  EXPECT_EQ(fft.defaultValue.windowTracker().direction(), 0);
  EXPECT_EQ(fft.defaultValue.hopTracker().direction(), 0);
  EXPECT_EQ(fft.defaultValue.fftTracker().direction(), 0);
}

// Collects what the descriptor visit sees, in visiting order.
template <std::size_t N>
struct DescribeParameter
{
  template <typename Descriptor>
  void operator()(const Descriptor& d, std::vector<std::string>& out) const
  {
    // `to_string` comes first so that each `+` has a std::string on its left; two character
    // pointers cannot be added.
    out.push_back(std::to_string(N) + " " + d.name + " / " + d.displayName + " / " +
                  std::to_string(d.fixedSize));
  }
};

TEST(ParameterDescriptors, VisitsEveryDescriptorInOrder)
{
  std::vector<std::string> seen;
  // The temporary table lives until the end of this statement, and the visitor keeps copies of the
  // text, so nothing in `seen` depends on the table afterwards.
  NNDSVDParameters::getParameterDescriptors().forAll<DescribeParameter>(seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"0 source / Source Buffer / 1",
                                            "1 bases / Bases Buffer / 1",
                                            "2 activations / Activations Buffer / 1",
                                            "3 minComponents / Minimum Number of Components / 1",
                                            "4 maxComponents / Maximum Number of Components / 1",
                                            "5 coverage / Coverage / 1",
                                            "6 method / Initialization method / 1",
                                            "7 fftSettings / FFT Settings / 3"}));
}

TEST(ParameterDescriptors, FreshTablesAreEqual)
{
  const auto a = NNDSVDParameters::getParameterDescriptors();
  const auto b = NNDSVDParameters::getParameterDescriptors();
  std::vector<std::string> namesA, namesB;
  a.forAll<DescribeParameter>(namesA);
  b.forAll<DescribeParameter>(namesB);
  EXPECT_EQ(namesA, namesB);
  EXPECT_EQ(a.get<3>().defaultValue, b.get<3>().defaultValue);
  EXPECT_EQ(a.get<4>().defaultValue, b.get<4>().defaultValue);
  EXPECT_EQ(a.get<5>().defaultValue, b.get<5>().defaultValue);
  EXPECT_TRUE(a.get<7>().defaultValue == b.get<7>().defaultValue);
  EXPECT_EQ(std::get<0>(a.constraints<3>()).value, 1);
  EXPECT_EQ(std::get<0>(a.constraints<5>()).value, 0);
  EXPECT_EQ(std::get<1>(a.constraints<5>()).value, 1);
  EXPECT_EQ(std::get<1>(b.constraints<5>()).value, 1);
  // Compares which slots are filled, not the option texts, which the enumeration test above
  // checks.
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(a.get<6>().strings[i] == nullptr, b.get<6>().strings[i] == nullptr);
}

TEST(ParameterDescriptors, AccessorsBuildFreshCopies)
{
  EXPECT_STREQ((parameterDescriptor<NNDSVDParameters, 3>().name), "minComponents");
  EXPECT_EQ((parameterDescriptor<NNDSVDParameters, 7>().fixedSize), 3);

  // Buffers have no default object, so code that reads these parameters must expect null until an
  // adaptor is set.
  EXPECT_EQ((parameterDefault<NNDSVDParameters, 0>()), nullptr);
  EXPECT_EQ((parameterDefault<NNDSVDParameters, 1>()), nullptr);
  EXPECT_EQ((parameterDefault<NNDSVDParameters, 2>()), nullptr);
  EXPECT_EQ((parameterDefault<NNDSVDParameters, 3>()), 1);
  EXPECT_EQ((parameterDefault<NNDSVDParameters, 4>()), 200);
  EXPECT_EQ((parameterDefault<NNDSVDParameters, 5>()), 0.5);
  EXPECT_EQ((parameterDefault<NNDSVDParameters, 6>()), 0);
  EXPECT_TRUE((parameterDefault<NNDSVDParameters, 7>()) == FFTParams(1024, -1, -1));
}

// A parameter set refers to its table instead of copying it, so sets need an instance that lasts.
// Comparing addresses shows that repeated calls return the same one, whereas
// `getParameterDescriptors` builds a new table.
TEST(ParameterDescriptors, PersistentTableIsOneInstance)
{
  EXPECT_EQ(&persistentParameterDescriptors<NNDSVDParameters>(), &persistentParameterDescriptors<NNDSVDParameters>());
}

TEST(MessageDescriptors, ThisClientDeclaresNone)
{
  // `decltype` does not run the call; the count comes from the returned type alone.
  EXPECT_EQ(decltype(NNDSVDClient::getMessageDescriptors())::count, 0u);
}

} // namespace
