// The descriptor tables and their accessors, on small tables of their own: the names, types,
// labels, menus and defaults of the client's table are checked through the host by the object's
// loading, creation and attribute tests.

#include "TestParameterTable.hpp"

#include "clients/common/ClientParameters.hpp"
#include "clients/common/MessageDescriptorSet.hpp"
#include "clients/common/ParameterMakers.hpp"
#include "clients/common/ParameterTypes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace zorvic::client;
using zorvic::index;

// Parameter sets may outlive everything else at unload.
static_assert(std::is_trivially_destructible<ParameterDescriptorsOf<NNDSVDParameters>>::value,
              "the table needs no destruction");

// An input buffer is only ever read.
static_assert(std::is_same<InputBufferT::ValueType, std::shared_ptr<const BufferAdaptor>>::value &&
                  std::is_same<BufferT::ValueType, std::shared_ptr<BufferAdaptor>>::value,
              "buffer value types");

// One parameter of every kind.
struct EveryKind
{
  // The values are positions in the table below, so both lists must keep the same order.
  enum Param : std::size_t { kIn, kOut, kCount, kLevel, kChoice, kFFT };

  static constexpr auto getParameterDescriptors()
  {
    return makeParameterDescriptorSet(
        makeInputBufferParameter("in", "In"), makeBufferParameter("out", "Out"),
        makeLongParameter("count", "Count", 7, makeMin(1)),
        makeFloatParameter("level", "Level", 0.25, makeMin(0), makeMax(1)),
        makeEnumParameter("choice", "Choice", 1, "first", "second", "third"),
        makeFFTParameter("fft", "FFT", 2048, 256, 4096));
  }
};

TEST(ParameterDescriptors, AnEnumerationHoldsItsOptionsInOrderThenNothing)
{
  // Kept in a named variable because choice refers into it.
  const auto   table = EveryKind::getParameterDescriptors();
  const EnumT& choice = table.get<EveryKind::kChoice>();
  EXPECT_EQ(choice.numOptions, 3);
  EXPECT_EQ(choice.fixedSize, 1);
  EXPECT_EQ(choice.defaultValue, 1);
  // Options fill the front of a fixed-size array and the remaining slots are null, so numOptions
  // and the first null entry agree on where the list ends.
  const char* const expected[] = {"first", "second", "third"};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_STREQ(choice.strings[i], expected[i]);
  for (std::size_t i = 3; i < choice.strings.size(); ++i)
    EXPECT_EQ(choice.strings[i], nullptr) << i;
}

// The first setting a host makes is judged against the default, so each tracker must already
// remember its default number and show no direction. Trackers that started elsewhere would see a
// change that never happened.
TEST(ParameterDescriptors, AnFFTDefaultStartsItsTrackersAtItsNumbers)
{
  const auto        table = EveryKind::getParameterDescriptors();
  const FFTParamsT& fft = table.get<EveryKind::kFFT>();
  EXPECT_EQ(fft.fixedSize, 3);
  EXPECT_EQ(fft.defaultValue.winSize(), 2048);
  EXPECT_EQ(fft.defaultValue.hopRaw(), 256);
  EXPECT_EQ(fft.defaultValue.fftRaw(), 4096);
  EXPECT_EQ(fft.defaultValue.windowTracker().previous(), 2048);
  EXPECT_EQ(fft.defaultValue.hopTracker().previous(), 256);
  EXPECT_EQ(fft.defaultValue.fftTracker().previous(), 4096);
  EXPECT_EQ(fft.defaultValue.windowTracker().direction(), 0);
  EXPECT_EQ(fft.defaultValue.hopTracker().direction(), 0);
  EXPECT_EQ(fft.defaultValue.fftTracker().direction(), 0);
}

// Collects what the descriptor visit sees, in visiting order.
template <std::size_t N>
struct DescribeParameter
{
  // N is the position in the table, and out is the argument handed to forAll.
  template <typename Descriptor>
  void operator()(const Descriptor& d, std::vector<std::string>& out) const
  {
    out.push_back(std::to_string(N) + " " + d.name + " / " + d.displayName + " / " +
                  std::to_string(d.fixedSize));
  }
};

TEST(ParameterDescriptors, VisitsEveryDescriptorInOrder)
{
  std::vector<std::string> seen;
  // The table is a temporary here, which works because the visitor copies the text into strings of
  // its own.
  EveryKind::getParameterDescriptors().forAll<DescribeParameter>(seen);
  // The FFT entry takes three slots, for window, hop and FFT size; the other kinds take one.
  EXPECT_EQ(seen, (std::vector<std::string>{"0 in / In / 1", "1 out / Out / 1",
                                            "2 count / Count / 1", "3 level / Level / 1",
                                            "4 choice / Choice / 1", "5 fft / FFT / 3"}));
}

TEST(ParameterDescriptors, AccessorsReadTheClientsTable)
{
  // The extra parentheses keep the macro from splitting at the comma between the template
  // arguments.
  EXPECT_STREQ((parameterDescriptor<EveryKind, EveryKind::kCount>().name), "count");
  EXPECT_EQ((parameterDescriptor<EveryKind, EveryKind::kFFT>().fixedSize), 3);

  // Buffer parameters have no default object, so code that reads one must expect null until a
  // buffer is set.
  EXPECT_EQ((parameterDefault<EveryKind, EveryKind::kIn>()), nullptr);
  EXPECT_EQ((parameterDefault<EveryKind, EveryKind::kOut>()), nullptr);
  EXPECT_EQ((parameterDefault<EveryKind, EveryKind::kCount>()), 7);
  EXPECT_EQ((parameterDefault<EveryKind, EveryKind::kLevel>()), 0.25);
  EXPECT_EQ((parameterDefault<EveryKind, EveryKind::kChoice>()), 1);
  EXPECT_TRUE((parameterDefault<EveryKind, EveryKind::kFFT>()) == FFTParams(2048, 256, 4096));
}

// Addresses are compared, not contents: a parameter set refers to the table it was built on, so
// each call has to return the same lasting object.
TEST(ParameterDescriptors, PersistentTableIsOneInstance)
{
  EXPECT_EQ(&persistentParameterDescriptors<EveryKind>(),
            &persistentParameterDescriptors<EveryKind>());
  EXPECT_EQ(&persistentParameterDescriptors<NNDSVDParameters>(),
            &persistentParameterDescriptors<NNDSVDParameters>());
}

// A minimal message type: the visitor below reads nothing but the name.
struct Named
{
  const char* name;
};

template <std::size_t N>
struct RecordMessage
{
  // Unlike the parameter visitors this is not a template, since the messages here share one type.
  void operator()(const Named& message, std::vector<std::string>& out) const
  {
    out.push_back(std::to_string(N) + " " + message.name);
  }
};

// Messages keep the order in which they were passed, and N counts from 0 in that order.
TEST(MessageDescriptors, VisitsEveryMessageInOrder)
{
  const auto               messages = makeMessageDescriptorSet(Named{"clear"}, Named{"load"});
  std::vector<std::string> seen;
  messages.forAll<RecordMessage>(seen);
  // count belongs to the type, so it can be read without the object.
  EXPECT_EQ(decltype(messages)::count, 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"0 clear", "1 load"}));
}

} // namespace
