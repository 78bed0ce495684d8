/*
 * Checks the owning tensor, the non-owning view and the adapters to and from Eigen. A tensor holds
 * zero-initialised row-major storage; its rows, columns and slices are views into that storage, so
 * writes through them show up in the tensor. Assigning to a view copies elements position by
 * position, each side stepping by its own strides, and demands equal extents. Static assertions
 * fix at compile time where const must carry over. Many buffers are ramps, so a value that is read
 * back tells the offset it came from.
 */
#include "tests/data/AssertionText.hpp"

#include <data/ZorvicTensor.hpp>

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <complex>
#include <numeric>
#include <type_traits>
#include <vector>

namespace zorvic {
namespace {

using testing::assertionText;
using Complex = std::complex<double>;
using DoubleView = ZorvicTensorView<double, 2>;
using ConstDoubleView = ZorvicTensorView<const double, 2>;

// Reading through a const tensor or a const view, or a view of const T, never writes.
static_assert(std::is_same_v<decltype(std::declval<const ZorvicTensor<float, 2>&>().col(0)),
                             ZorvicTensorView<const float, 1>>);
static_assert(std::is_same_v<decltype(std::declval<const ZorvicTensorView<float, 2>&>().col(0)),
                             ZorvicTensorView<const float, 1>>);
static_assert(std::is_same_v<decltype(*std::declval<const ZorvicTensorView<float, 1>&>().begin()),
                             const float&>);
static_assert(std::is_same_v<decltype(*std::declval<ZorvicTensorView<const float, 1>&>().begin()),
                             const float&>);
// Const can be added by conversion but not taken away, so a function that takes a view of const
// also accepts a writable one.
static_assert(std::is_convertible_v<ZorvicTensorView<float, 2>, ZorvicTensorView<const float, 2>>);
static_assert(!std::is_convertible_v<ZorvicTensorView<const float, 2>, ZorvicTensorView<float, 2>>);

// With first at 0 each element equals its offset; a different first value sets two buffers apart.
std::vector<float> ramp(int count, float first = 0.0f)
{
  std::vector<float> v(static_cast<std::size_t>(count));
  std::iota(v.begin(), v.end(), first);
  return v;
}

TEST(Tensor, ConstructsZerosWithRowMajorLayout)
{
  ZorvicTensor<double, 2> t(3, 4);
  EXPECT_EQ(t.rows(), 3);
  EXPECT_EQ(t.cols(), 4);
  EXPECT_EQ(t.extent(1), 4);
  EXPECT_EQ(t.size(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(t.data()[i], 0.0);

  const auto row = t.row(2);
  EXPECT_EQ(row.extent(0), 4);
  EXPECT_EQ(row.descriptor().strides[0], 1);
  // Row 2 starts after two rows of 4 elements, at offset 8. Column 1 below starts at offset 1 and
  // steps by the row length.
  EXPECT_EQ(row.data(), t.data() + 8);

  const auto col = t.col(1);
  EXPECT_EQ(col.extent(0), 3);
  EXPECT_EQ(col.descriptor().strides[0], 4);
  EXPECT_EQ(col.data(), t.data() + 1);

  const ZorvicTensor<double, 1>               line(5);
  const ZorvicTensor<std::complex<double>, 2> spectrum(2, 3);
  // A const tensor converts to a view of const elements, for complex values as well as real ones.
  const ZorvicTensorView<const double, 1>     lineView = line;
  const ZorvicTensorView<const Complex, 2>    spectrumView = spectrum;
  EXPECT_EQ(lineView.size(), 5);
  EXPECT_EQ(spectrumView.cols(), 3);
  EXPECT_EQ(spectrum.data()[5], std::complex<double>(0.0, 0.0));

  const ZorvicTensor<float, 2> none;
  EXPECT_EQ(none.rows(), 0);
  EXPECT_EQ(none.cols(), 0);
  EXPECT_EQ(none.size(), 0);
}

TEST(TensorDeathTest, RowAndColumnPositionsAreChecked)
{
  ZorvicTensor<double, 2> t(3, 4);
  // Valid positions are 0 to 2 for rows and 0 to 3 for columns, so both calls go exactly one too
  // far.
  EXPECT_DEATH(t.row(3), assertionText("i < rows()"));
  EXPECT_DEATH(t.col(4), assertionText("i < cols()"));
  const ZorvicTensor<float, 2> c(2, 2);
  EXPECT_DEATH(c.col(2), assertionText("i < cols()"));
  EXPECT_DEATH(t.extent(-1), assertionText("i >= 0"));
}

TEST(Tensor, SliceCutsABlockOfTheTensor)
{
  ZorvicTensor<float, 2> t;
  t.resize(4, 3);
  // Covers rows 1 and 2 and columns 1 and 2. Column 1 of the block is therefore column 2 of the
  // tensor, at offsets 1 * 3 + 2 = 5 and 2 * 3 + 2 = 8, where the sevens are expected.
  auto block = t(SliceSpec(1, 2, 1), SliceSpec(1, -1, 1));
  EXPECT_EQ(block.extent(0), 2);
  EXPECT_EQ(block.extent(1), 2);
  block.col(1).apply([](float& x) { x = 7.0f; });
  const std::vector<float> expected{0, 0, 0, 0, 0, 7, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(std::vector<float>(t.data(), t.data() + 12), expected);

  const ZorvicTensor<float, 2>& readOnly = t;
  const auto                    constBlock = readOnly(SliceSpec(2, 1, 1), SliceSpec(0, 3, 1));
  static_assert(
      std::is_same_v<std::remove_const_t<decltype(constBlock)>, ZorvicTensorView<const float, 2>>);
  EXPECT_EQ(constBlock.col(2).data(), t.data() + 8);
}

TEST(Tensor, ResizeKeepsStorageOrder)
{
  ZorvicTensor<float, 2> t;
  t.resize(2, 3);
  for (int i = 0; i < 6; ++i) t.data()[i] = static_cast<float>(i + 1);

  // Resizing keeps the flat sequence, not the positions: 2 stood at (0, 1) and stays there, but 3
  // moves from (0, 2) to (1, 0). Code that needs its rows intact must copy them itself.
  t.resize(3, 2);
  EXPECT_EQ(t.rows(), 3);
  EXPECT_EQ(t.cols(), 2);
  EXPECT_EQ(std::vector<float>(t.data(), t.data() + 6), ramp(6, 1.0f));
  EXPECT_EQ(*t.col(1).begin(), 2.0f);

  // Growing from 6 to 8 elements keeps the old ones in front and fills the rest with zeros.
  t.resize(2, 4);
  EXPECT_EQ(std::vector<float>(t.data(), t.data() + 8),
            (std::vector<float>{1, 2, 3, 4, 5, 6, 0, 0}));

  t.resize(0, 0);
  EXPECT_EQ(t.size(), 0);
  EXPECT_EQ(t.rows(), 0);
  // An emptied tensor still converts to a view, and a loop over that view ends at once.
  const ZorvicTensorView<float, 2> empty = t;
  EXPECT_TRUE(empty.begin() == empty.end());
}

TEST(Tensor, MovesKeepStorageAndLayoutTogether)
{
  ZorvicTensor<double, 2> a(2, 3);
  a.data()[5] = 4.0;
  ZorvicTensor<double, 2> b(std::move(a));
  EXPECT_EQ(b.rows(), 2);
  EXPECT_EQ(b.data()[5], 4.0);
  // Layout and storage have to leave together: if rows stayed 2 over an empty store, row and
  // column checks would pass for memory that is gone.
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.rows(), 0);

  ZorvicTensor<double, 2> c(1, 1);
  // Move assignment exchanges the two tensors, so b receives c's former 1 by 1 instead of becoming
  // empty.
  c = std::move(b);
  EXPECT_EQ(c.cols(), 3);
  EXPECT_EQ(c.data()[5], 4.0);
  EXPECT_EQ(b.size(), 1);
  EXPECT_EQ(b.rows(), 1);

  // Copying a tensor duplicates its elements, in contrast to copying a view.
  const ZorvicTensor<double, 2> copy = c;
  c.data()[5] = 0.0;
  EXPECT_EQ(copy.data()[5], 4.0);
}

TEST(Tensor, AssignmentFromAViewConvertsInRowMajorOrder)
{
  const std::vector<float>         samples{0.5f, -1.25f, 3.0f, 1e-7f, 7.0f, 8.0f};
  // Three frames of two channels: column 0 holds 0.5, 3 and 7, column 1 holds -1.25, 1e-7f and 8.
  ZorvicTensorView<const float, 2> interleaved(samples.data(), 0, 3, 2);
  ZorvicTensor<double, 1>          channel(3);
  channel = interleaved.col(0);
  EXPECT_EQ(channel.data()[0], 0.5);
  EXPECT_EQ(channel.data()[1], 3.0);
  EXPECT_EQ(channel.data()[2], 7.0);
  channel = interleaved.col(1);
  // Compares with the widened float, since 1e-7f isn't the same number as the double 1e-7.
  EXPECT_EQ(channel.data()[1], static_cast<double>(1e-7f));

  // A column-major source lands at the same (row, column) positions.
  Eigen::MatrixXd m(2, 3);
  // Eigen's comma initialiser fills row by row, but the matrix stores 1, 4, 2, 5, 3, 6. A plain
  // memory copy would give that order and fail the check below.
  m << 1, 2, 3, 4, 5, 6;
  ZorvicTensor<double, 2> t(2, 3);
  t = asTensorView(m);
  EXPECT_EQ(std::vector<double>(t.data(), t.data() + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(TensorDeathTest, AssignmentNeedsEqualExtents)
{
  ZorvicTensor<double, 2>       t(2, 3);
  const ZorvicTensor<double, 2> other(3, 2);
  // The conversion selects assignment from a view, which keeps the shape of t. Both sides have 6
  // elements, so a check of size alone would let this through.
  EXPECT_DEATH(t = ConstDoubleView(other), assertionText("sameExtents(mDesc, x.descriptor())"));
}

TEST(TensorView, CopiesShareMemory)
{
  std::vector<float>         memory = ramp(6);
  ZorvicTensorView<float, 2> a(memory.data(), 0, 3, 2);
  ZorvicTensorView<float, 2> b(a);
  // Column 0 covers offsets 0, 2 and 4, and the change is seen through a and in the vector because
  // b copied the view, not the memory.
  b.col(0).apply([](float& x) { x = -1.0f; });
  EXPECT_EQ(*a.col(0).begin(), -1.0f);
  EXPECT_EQ(memory[2], -1.0f);
  EXPECT_EQ(b.data(), a.data());
}

TEST(TensorView, ColumnOfInterleavedSamples)
{
  std::vector<float>               memory = ramp(10);
  // The arguments are the base pointer, the start offset and then the extents: five frames of two
  // interleaved channels, so one channel steps by 2.
  ZorvicTensorView<const float, 2> frames(memory.data(), 0, 5, 2);
  EXPECT_EQ(frames.extent(0), 5);
  EXPECT_EQ(frames.extent(1), 2);
  const auto channel = frames.col(1);
  EXPECT_EQ(channel.extent(0), 5);
  EXPECT_EQ(channel.descriptor().strides[0], 2);
  std::vector<float> visited(channel.begin(), channel.end());
  EXPECT_EQ(visited, (std::vector<float>{1, 3, 5, 7, 9}));

  // A block that starts one frame in.
  ZorvicTensorView<float, 2> later(memory.data(), 2, 4, 2);
  EXPECT_EQ(*later.col(0).begin(), 2.0f);
  // Skips one more frame and keeps channel 1, so the first element is at 2 + 1 * 2 + 1 = 5; three
  // of the four frames remain.
  const auto tail = later(SliceSpec(1, -1, 1), SliceSpec(1, 1, 1));
  EXPECT_EQ(tail.extent(0), 3);
  EXPECT_EQ(*tail.col(0).begin(), 5.0f);
}

TEST(TensorViewDeathTest, PositionsAndDimensionsAreChecked)
{
  std::vector<float>               memory = ramp(6);
  ZorvicTensorView<float, 2>       v(memory.data(), 0, 3, 2);
  const ZorvicTensorView<float, 2> c = v;
  ZorvicTensorView<const float, 2> r(memory.data(), 0, 3, 2);
  // The bound is checked for a writable view, a const view and a view of const elements alike. The
  // views word it with extent(1), the tensor with cols().
  EXPECT_DEATH(v.col(2), assertionText("i < extent(1)"));
  EXPECT_DEATH(c.col(2), assertionText("i < extent(1)"));
  EXPECT_DEATH(r.col(5), assertionText("i < extent(1)"));
  EXPECT_DEATH(v.extent(2), assertionText("n < asSigned(mDesc.extents.size())"));
  EXPECT_DEATH(r.extent(-1), assertionText("i >= 0"));
}

TEST(TensorView, AssignmentFollowsEachSidesStrides)
{
  // Doubles into every second sample of an interleaved buffer, rounded to float.
  std::vector<float>          memory(8, -5.0f);
  ZorvicTensorView<float, 2>  frames(memory.data(), 0, 4, 2);
  std::vector<double>         values{0.1, 1.0 / 3.0, 2.5, 1e40};
  ZorvicTensorView<double, 1> source(ZorvicTensorSlice<1>(4), values.data());
  // Although col returns a temporary view, assigning to it writes into the buffer. The target
  // steps through offsets 1, 3, 5 and 7 while the source steps by 1, so channel 0 keeps its -5.
  frames.col(1) = source;
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(memory[static_cast<std::size_t>(2 * i)], -5.0f);
    EXPECT_EQ(memory[static_cast<std::size_t>(2 * i + 1)],
              static_cast<float>(values[static_cast<std::size_t>(i)]));
  }

  // float to float, const float to float.
  std::vector<float> other = ramp(4, 10.0f);
  // The source holds 10 to 13; frame 3 of channel 0 is at offset 6 and receives 13.
  frames.col(0) = ZorvicTensorView<float, 1>(ZorvicTensorSlice<1>(4), other.data());
  EXPECT_EQ(memory[6], 13.0f);
  const std::vector<float> fixed{9, 8, 7, 6};
  frames.col(0) = ZorvicTensorView<const float, 1>(ZorvicTensorSlice<1>(4), fixed.data());
  EXPECT_EQ(memory[2], 8.0f);

  // Same type: assignment copies elements and does not rebind the view.
  std::vector<float>         target(4, 0.0f);
  ZorvicTensorView<float, 1> into(ZorvicTensorSlice<1>(4), target.data());
  // Rebinding would leave target at zeros and make data() point to other; both checks below rule
  // that out.
  into = ZorvicTensorView<float, 1>(ZorvicTensorSlice<1>(4), other.data());
  EXPECT_EQ(target, other);
  EXPECT_EQ(into.data(), target.data());
}

TEST(TensorView, AssignmentBetweenRowAndColumnMajor)
{
  Eigen::MatrixXd m(3, 2);
  m << 1, 2, 3, 4, 5, 6;
  ZorvicTensor<double, 2> t(3, 2);
  DoubleView              rowMajor = t;
  // Writes into t through its view. Element (i, j) lands at i * 2 + j in t, although Eigen keeps
  // it at i + 3 * j.
  rowMajor = asTensorView(m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(t.data()[i * 2 + j], m(i, j));

  Eigen::MatrixXcd                      back = Eigen::MatrixXcd::Zero(2, 2);
  ZorvicTensor<std::complex<double>, 2> z(2, 2);
  z.data()[1] = {1.5, -2.0};
  z.data()[2] = {0.0, 3.0};
  // Now the target is column-major. Offsets 1 and 2 of z are positions (0, 1) and (1, 0); copying
  // in memory order would exchange the two.
  asTensorView(back) = ZorvicTensorView<std::complex<double>, 2>(z);
  EXPECT_EQ(back(0, 1), std::complex<double>(1.5, -2.0));
  EXPECT_EQ(back(1, 0), std::complex<double>(0.0, 3.0));
}

TEST(TensorViewDeathTest, AssignmentNeedsEqualExtents)
{
  // Equal element counts with different shapes, so the extents themselves must be compared.
  ZorvicTensor<double, 2> a(2, 3), b(3, 2);
  EXPECT_DEATH(
      {
        DoubleView target = a;
        target = DoubleView(b);
      },
      assertionText("sameExtents(mDesc, x.descriptor())"));
}

TEST(TensorView, ApplyTouchesOnlyViewedElements)
{
  std::vector<float>         memory(12, 1.0f);
  // Four elements with stride 3 sit at offsets 0, 3, 6 and 9; the eight in between and after must
  // keep their 1.
  ZorvicTensorView<float, 1> everyThird(ZorvicTensorSlice<1>(0, {4}, {3}), memory.data());
  everyThird.apply([](float& x) { x *= 2.0f; });
  for (std::size_t i = 0; i < memory.size(); ++i)
    EXPECT_EQ(memory[i], i % 3 == 0 && i <= 9 ? 2.0f : 1.0f) << "element " << i;
}

TEST(EigenAdapters, MapReadsAndWritesTheTensor)
{
  ZorvicTensor<double, 2> t(3, 4);
  for (int i = 0; i < 12; ++i) t.data()[i] = i;
  auto m = asEigen<Eigen::Matrix>(t);
  EXPECT_EQ(m.rows(), 3);
  EXPECT_EQ(m.cols(), 4);
  // The map follows the tensor's row-major layout: the outer stride leads to the next row, the
  // inner one to the next column.
  EXPECT_EQ(m.outerStride(), 4);
  EXPECT_EQ(m.innerStride(), 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m(r, c), r * 4 + c);
  // Position (1, 2) is offset 1 * 4 + 2 = 6; the map shares the tensor's memory, so the write is
  // visible there.
  m(1, 2) = -1.0;
  EXPECT_EQ(t.data()[6], -1.0);

  // A strided block, as an array.
  auto a = asEigen<Eigen::Array>(t(SliceSpec(1, 2, 1), SliceSpec(0, 2, 2)));
  EXPECT_EQ(a.innerStride(), 2);
  EXPECT_EQ(a(1, 1), 10.0);
  a(0, 1) = 99.0;
  EXPECT_EQ(t.data()[6], 99.0);

  const ZorvicTensor<double, 2>& readOnly = t;
  const auto                     c = asEigen<Eigen::Matrix>(readOnly);
  // Reading an element of the const map may give a value or a const reference, but not something
  // that can be assigned to.
  static_assert(!std::is_lvalue_reference_v<decltype(c(0, 0))> ||
                std::is_const_v<std::remove_reference_t<decltype(c(0, 0))>>);
  // The numbers 0 to 11 add up to 66; offset 6 lost its 6 and now holds 99.
  EXPECT_EQ(c.sum(), 66.0 - 6.0 + 99.0);
}

TEST(EigenAdapters, MapOfInterleavedChannel)
{
  std::vector<float>         memory = ramp(10);
  ZorvicTensorView<float, 2> frames(memory.data(), 0, 5, 2);
  // A single channel maps to 5 rows of 1 column, so the step of 2 from frame to frame appears as
  // the outer stride.
  auto second = asEigen<Eigen::Array>(frames(SliceSpec(0, -1, 1), SliceSpec(1, 1, 1)));
  EXPECT_EQ(second.rows(), 5);
  EXPECT_EQ(second.cols(), 1);
  EXPECT_EQ(second.outerStride(), 2);
  EXPECT_EQ(second.sum(), 1.0f + 3 + 5 + 7 + 9);
}

TEST(EigenAdapters, TensorViewOfColumnMajorObject)
{
  Eigen::ArrayXXd a(3, 2);
  a << 1, 2, 3, 4, 5, 6;
  auto                       v = asTensorView(a);
  const ZorvicTensorSlice<2> d = v.descriptor();
  EXPECT_EQ(d.strides, (std::array<index, 2>{1, 3}));
  EXPECT_EQ(d.size, 6);
  EXPECT_EQ(d.start, 0);
  EXPECT_EQ(v.data(), a.data());
  // The strides {1, 3} let the view walk rows first, so it yields 1 to 6 although memory holds 1,
  // 3, 5, 2, 4, 6.
  std::vector<double> rowMajor(v.begin(), v.end());
  EXPECT_EQ(rowMajor, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // The view refers to the Eigen object's own memory, so the array must outlive it; zeroing column
  // 1 here changes a.
  v.col(1).apply([](double& x) { x = 0.0; });
  EXPECT_EQ(a.col(1).abs().sum(), 0.0);

  const Eigen::MatrixXcd z = Eigen::MatrixXcd::Constant(2, 2, {1.0, 2.0});
  const auto             cv = asTensorView(z);
  static_assert(std::is_same_v<std::remove_const_t<decltype(cv)>,
                               ZorvicTensorView<const std::complex<double>, 2>>);
  EXPECT_EQ(*cv.begin(), std::complex<double>(1.0, 2.0));

  // Round trip: a map of the view of the object is the object.
  Eigen::MatrixXd m = Eigen::MatrixXd::Random(4, 3);
  // Both sides read the same memory through matching strides, so the difference is exactly 0
  // whatever the random values are, and no tolerance is needed.
  EXPECT_EQ((asEigen<Eigen::Matrix>(asTensorView(m)) - m).norm(), 0.0);
}

} // namespace
} // namespace zorvic
