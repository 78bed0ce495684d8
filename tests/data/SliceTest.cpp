/*
 * Checks the index conversions, the slice descriptor and the iterator that walks it. A descriptor
 * maps a position to an offset: start plus the sum of index times stride over its dimensions.
 * Descriptors are built from extents, cut with a SliceSpec or reduced by holding one dimension,
 * and the results are compared with offsets worked out by hand. The walks read memory in which
 * each element stores its own offset, so visited values are offsets. Death tests match the
 * assertion's literal text, so rewording a condition in the tested headers breaks them.
 */
#include "tests/data/AssertionText.hpp"

#include <data/ZorvicIndex.hpp>
#include <data/ZorvicTensor_Support.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <limits>
#include <vector>

namespace zorvic {
namespace {

using testing::assertionText;
using ConstIterator = SliceIterator<const index, 2>;

TEST(IndexHelpers, ConvertValuesUnchanged)
{
  EXPECT_EQ(asUnsigned(0), 0u);
  EXPECT_EQ(asUnsigned(std::numeric_limits<index>::max()),
            static_cast<std::size_t>(std::numeric_limits<index>::max()));
  EXPECT_EQ(asSigned(0u), 0);
  EXPECT_EQ(asSigned(static_cast<std::size_t>(std::numeric_limits<index>::max())),
            std::numeric_limits<index>::max());
}

TEST(IndexHelpersDeathTest, RejectValuesOutsideTheOtherType)
{
  // Neither value has a counterpart in the other type: -1 has no unsigned equal, and the largest
  // size_t lies above the largest index.
  EXPECT_DEATH(asUnsigned(-1), assertionText("i >= 0"));
  EXPECT_DEATH(asSigned(std::numeric_limits<std::size_t>::max()),
               assertionText("s <= std::make_unsigned_t<index>("
                             "std::numeric_limits<index>::max())"));
}

TEST(TensorSlice, DefaultIsAllZero)
{
  const ZorvicTensorSlice<2> d;
  EXPECT_EQ(d.size, 0);
  EXPECT_EQ(d.start, 0);
  EXPECT_EQ(d.extents, (std::array<index, 2>{0, 0}));
  EXPECT_EQ(d.strides, (std::array<index, 2>{0, 0}));
}

TEST(TensorSlice, ExtentsGiveRowMajorStrides)
{
  const ZorvicTensorSlice<1> line(7);
  EXPECT_EQ(line.size, 7);
  EXPECT_EQ(line.start, 0);
  EXPECT_EQ(line.strides[0], 1);

  // Strides are built from the last dimension backwards: 1 for columns, then 4 for rows because a
  // row holds 4 elements. The last position (2, 3) is at 2 * 4 + 3 = 11, the end of 12 elements.
  const ZorvicTensorSlice<2> block(3, 4);
  EXPECT_EQ(block.strides, (std::array<index, 2>{4, 1}));
  EXPECT_EQ(block.size, 12);

  // With no columns the row stride becomes 0 while the last stride stays 1; the size is the
  // product 3 * 0.
  const ZorvicTensorSlice<2> noColumns(3, 0);
  EXPECT_EQ(noColumns.strides, (std::array<index, 2>{0, 1}));
  EXPECT_EQ(noColumns.size, 0);

  const ZorvicTensorSlice<2> offset(5, {3, 4});
  EXPECT_EQ(offset.start, 5);
  EXPECT_EQ(offset.strides, (std::array<index, 2>{4, 1}));
  EXPECT_EQ(offset.size, 12);
}

TEST(TensorSlice, ExplicitStridesAreKept)
{
  // Column-major: one step down a column moves 1, one step along a row moves 3. Position (2, 3) is
  // at 2 * 1 + 3 * 3 = 11.
  const ZorvicTensorSlice<2> columnMajor(0, {3, 4}, {1, 3});
  EXPECT_EQ(columnMajor.extents, (std::array<index, 2>{3, 4}));
  EXPECT_EQ(columnMajor.strides, (std::array<index, 2>{1, 3}));
  EXPECT_EQ(columnMajor.size, 12);
  EXPECT_EQ(columnMajor.start, 0);
}

TEST(TensorSliceDeathTest, ListsMustHoldOneValuePerDimension)
{
  // The length of a braced list is checked at run time. In each case one list has the wrong
  // length, so the message tells which list was at fault.
  EXPECT_DEATH(ZorvicTensorSlice<2>(0, {3, 4, 5}),
               assertionText("Wrong number of dimensions in extents"));
  EXPECT_DEATH(ZorvicTensorSlice<2>(0, {3}, {1, 3}),
               assertionText("Wrong number of dimensions in extents"));
  EXPECT_DEATH(ZorvicTensorSlice<2>(0, {3, 4}, {1}),
               assertionText("Wrong number of dimensions in strides"));
}

TEST(TensorSlice, EqualityComparesLayoutButNotSize)
{
  const ZorvicTensorSlice<1> a(0, {4}, {2});
  ZorvicTensorSlice<1>       b = a;
  EXPECT_TRUE(a == b);
  // Size takes no part in equality, so tests that care about it compare it separately. The three
  // slices further down differ from a in start, stride and extent, one at a time.
  b.size = 99;
  EXPECT_TRUE(a == b);
  const ZorvicTensorSlice<1> shifted(1, {4}, {2});
  EXPECT_FALSE(a == shifted);
  const ZorvicTensorSlice<1> otherStride(0, {4}, {1});
  EXPECT_FALSE(a == otherStride);
  const ZorvicTensorSlice<1> otherExtent(0, {3}, {2});
  EXPECT_FALSE(a == otherExtent);
}

TEST(TensorSlice, SameExtentsIgnoresLayout)
{
  const ZorvicTensorSlice<2> rowMajor(3, 4);
  // Start and strides differ from rowMajor here, yet both describe 3 by 4 elements, which is what
  // element-wise assignment needs.
  const ZorvicTensorSlice<2> columnMajor(7, {3, 4}, {1, 3});
  const ZorvicTensorSlice<2> transposed(4, 3);
  EXPECT_TRUE(sameExtents(rowMajor, columnMajor));
  EXPECT_FALSE(sameExtents(rowMajor, transposed));
  EXPECT_TRUE(sameExtents(ZorvicTensorSlice<1>(5), ZorvicTensorSlice<1>(0, {5}, {3})));
  EXPECT_FALSE(sameExtents(ZorvicTensorSlice<1>(5), ZorvicTensorSlice<1>(4)));
}

TEST(TensorSlice, MoveAssignmentExchangesAndSelfMoveKeeps)
{
  ZorvicTensorSlice<2>       a(3, 4);
  ZorvicTensorSlice<2>       b(2, {5, 6}, {1, 5});
  const ZorvicTensorSlice<2> oldA = a, oldB = b;
  // Move assignment swaps: b must end with a's old layout. The sizes, 12 and 30, are checked apart
  // because equality ignores them.
  a = std::move(b);
  EXPECT_TRUE(a == oldB);
  EXPECT_EQ(a.size, oldB.size);
  EXPECT_TRUE(b == oldA);
  EXPECT_EQ(b.size, oldA.size);

  ZorvicTensorSlice<2>& alias = a;
  a = std::move(alias);
  EXPECT_TRUE(a == oldB);
  EXPECT_EQ(a.size, 30);

  // At this point a holds oldB and b holds oldA, so the swap puts both back where they began.
  swap(a, b);
  EXPECT_TRUE(a == oldA);
  EXPECT_TRUE(b == oldB);
}

// The first three values form the SliceSpec and parentExtent is the length of the dimension being
// cut. expectedStart counts positions in the parent, before its offset and stride are applied.
struct CutCase
{
  index start, size, stride, parentExtent;
  index expectedStart, expectedExtent;
};

// Has no state of its own; it hands one CutCase to the test body per run.
class SubSliceEdges : public ::testing::TestWithParam<CutCase>
{};

// The parent dimension sits at offset 5 with stride 3, so the cut's offset and
// stride show the parent's layout being carried over.
TEST_P(SubSliceEdges, PullsTheSpecIntoTheDimension)
{
  const CutCase              c = GetParam();
  const ZorvicTensorSlice<1> parent(5, {c.parentExtent}, {3});
  const SliceSpec            spec(c.start, c.size, c.stride);
  const ZorvicTensorSlice<1> cut(parent, spec);
  EXPECT_EQ(cut.extents[0], c.expectedExtent);
  // For the first row of the table, start 2 gives 5 + 3 * 2 = 11 and the stride stays 3, so the
  // cut covers offsets 11, 14 and 17.
  EXPECT_EQ(cut.start, 5 + 3 * c.expectedStart);
  EXPECT_EQ(cut.strides[0], 3 * c.stride);
  EXPECT_EQ(cut.size, c.expectedExtent);
  // The caller's spec is never normalised in place.
  EXPECT_EQ(spec.start, c.start);
  EXPECT_EQ(spec.size, c.size);
  // Every position taken lies inside the parent dimension.
  if (c.expectedExtent > 0)
  {
    // The last position is start plus (extent - 1) strides: 1 + 4 * 2 = 9 for start 1, size 5,
    // stride 2 in a dimension of 10.
    EXPECT_LT(c.expectedStart + (c.expectedExtent - 1) * c.stride, c.parentExtent);
  }
}

// Rules the rows cover: a start outside the dimension becomes 0 (-1, 10 and 12 of 10); size -1
// means up to the end; size counts elements taken, not the span, and is clipped to what fits. So
// start 2, size 4, stride 3 takes 2, 5 and 8, since 11 is outside, and start 3, size -1, stride 4
// takes 3 and 7. Size 0 and an empty parent give an empty cut.
INSTANTIATE_TEST_SUITE_P(EdgeTable, SubSliceEdges,
                         ::testing::Values(CutCase{2, 3, 1, 10, 2, 3}, CutCase{3, -1, 1, 10, 3, 7},
                                           CutCase{8, 5, 1, 10, 8, 2}, CutCase{0, 11, 1, 10, 0, 10},
                                           CutCase{-1, 4, 1, 10, 0, 4}, CutCase{10, 2, 1, 10, 0, 2},
                                           CutCase{12, -1, 1, 10, 0, 10},
                                           CutCase{4, 0, 1, 10, 4, 0}, CutCase{1, 5, 2, 10, 1, 5},
                                           CutCase{0, 10, 2, 10, 0, 5}, CutCase{2, 4, 3, 10, 2, 3},
                                           CutCase{0, 4, 3, 10, 0, 4}, CutCase{0, 5, 2, 10, 0, 5},
                                           CutCase{9, 1, 1, 10, 9, 1}, CutCase{3, -1, 4, 10, 3, 2},
                                           CutCase{0, 3, 1, 0, 0, 0}, CutCase{5, -1, 1, 0, 0, 0},
                                           CutCase{-2, 0, 2, 0, 0, 0}));

TEST(TensorSlice, CutOfTwoDimensionsSumsTheOffsets)
{
  const ZorvicTensorSlice<2> parent(10, 4);
  // Row 2 and column 1 give the start 2 * 4 + 1 = 9; size -1 leaves columns 1 to 3.
  const ZorvicTensorSlice<2> cut(parent, SliceSpec(2, 3, 1), SliceSpec(1, -1, 1));
  EXPECT_EQ(cut.extents, (std::array<index, 2>{3, 3}));
  EXPECT_EQ(cut.strides, (std::array<index, 2>{4, 1}));
  EXPECT_EQ(cut.start, 9);
  EXPECT_EQ(cut.size, 9);

  // A cut of a cut keeps building on the parent's start and strides.
  const ZorvicTensorSlice<2> inner(cut, SliceSpec(1, 2, 1), SliceSpec(0, 2, 2));
  EXPECT_EQ(inner.extents, (std::array<index, 2>{2, 2}));
  EXPECT_EQ(inner.strides, (std::array<index, 2>{4, 2}));
  EXPECT_EQ(inner.start, 13);
  EXPECT_EQ(inner.size, 4);
}

TEST(TensorSliceDeathTest, StridesBelowOneAreRejected)
{
  const ZorvicTensorSlice<1> parent(10);
  // Bad strides are rejected outright, whereas a bad start or size is pulled into range.
  EXPECT_DEATH(ZorvicTensorSlice<1>(parent, SliceSpec(0, 3, 0)), assertionText("k >= 1"));
  EXPECT_DEATH(ZorvicTensorSlice<1>(parent, SliceSpec(5, 3, -1)), assertionText("k >= 1"));
}

TEST(TensorSlice, ReducingHoldsARowOrAColumn)
{
  const ZorvicTensorSlice<2> parent(3, 4);
  // FixedDimension names the dimension that is held, and the other one remains. Holding row 2
  // starts at 2 * 4 = 8 and steps by 1; holding column 1 below starts at 1 and steps by 4.
  const ZorvicTensorSlice<1> row(parent, FixedDimension<0>{}, 2);
  EXPECT_EQ(row.size, 4);
  EXPECT_EQ(row.start, 8);
  EXPECT_EQ(row.extents[0], 4);
  EXPECT_EQ(row.strides[0], 1);

  const ZorvicTensorSlice<1> column(parent, FixedDimension<1>{}, 1);
  EXPECT_EQ(column.size, 3);
  EXPECT_EQ(column.start, 1);
  EXPECT_EQ(column.extents[0], 3);
  EXPECT_EQ(column.strides[0], 4);

  // Column-major parent at an offset.
  const ZorvicTensorSlice<2> columnMajor(6, {3, 4}, {1, 3});
  // The strides swap roles here: column 2 starts at 6 + 2 * 3 = 12 and steps by 1, while row 1
  // starts at 6 + 1 = 7 and steps by 3.
  const ZorvicTensorSlice<1> cmColumn(columnMajor, FixedDimension<1>{}, 2);
  EXPECT_EQ(cmColumn.start, 12);
  EXPECT_EQ(cmColumn.strides[0], 1);
  EXPECT_EQ(cmColumn.extents[0], 3);
  const ZorvicTensorSlice<1> cmRow(columnMajor, FixedDimension<0>{}, 1);
  EXPECT_EQ(cmRow.start, 7);
  EXPECT_EQ(cmRow.strides[0], 3);
  EXPECT_EQ(cmRow.extents[0], 4);
}

// Offsets (from the base) that a walk visits, in order.
template <std::size_t N>
std::vector<index> walk(const ZorvicTensorSlice<N>& desc, const std::vector<index>& memory)
{
  std::vector<index>                  visited;
  SliceIterator<const index, N>       it(desc, memory.data());
  // The flag builds the past-the-end iterator. It must share the descriptor with the running one,
  // because comparing iterators of different layouts asserts.
  const SliceIterator<const index, N> end(desc, memory.data(), true);
  for (; it != end; ++it) visited.push_back(*it);
  return visited;
}

// Memory in which element i holds i, which turns a walk's values into offsets.
std::vector<index> offsets(index count)
{
  std::vector<index> memory(static_cast<std::size_t>(count));
  for (index i = 0; i < count; ++i) memory[static_cast<std::size_t>(i)] = i;
  return memory;
}

TEST(SliceIterator, WalksColumnMajorInRowMajorOrderOfPositions)
{
  const auto                 memory = offsets(8);
  const ZorvicTensorSlice<2> columnMajor(1, {2, 3}, {1, 2});
  // The last dimension runs fastest whatever the strides are: row 0 visits 1, 3, 5 and row 1
  // visits 2, 4, 6.
  EXPECT_EQ(walk(columnMajor, memory), (std::vector<index>{1, 3, 5, 2, 4, 6}));

  // The step after the last element lands on the end iterator.
  ConstIterator it(columnMajor, memory.data());
  for (int i = 0; i < 6; ++i) ++it;
  EXPECT_TRUE(it == ConstIterator(columnMajor, memory.data(), true));
}

TEST(SliceIterator, WalksStridedCutsAndReductions)
{
  const auto                 memory = offsets(20);
  const ZorvicTensorSlice<2> parent(4, 5);
  // Takes rows 1 and 3 and columns 0, 2 and 4. Rows start at 5 and 15, and each contributes three
  // offsets two apart.
  const ZorvicTensorSlice<2> cut(parent, SliceSpec(1, -1, 2), SliceSpec(0, 3, 2));
  EXPECT_EQ(walk(cut, memory), (std::vector<index>{5, 7, 9, 15, 17, 19}));

  const ZorvicTensorSlice<1> column(parent, FixedDimension<1>{}, 3);
  EXPECT_EQ(walk(column, memory), (std::vector<index>{3, 8, 13, 18}));

  const ZorvicTensorSlice<1> everyThird(ZorvicTensorSlice<1>(10), SliceSpec(0, 4, 3));
  EXPECT_EQ(walk(everyThird, memory), (std::vector<index>{0, 3, 6, 9}));
}

TEST(SliceIterator, EmptyLayoutsVisitNothing)
{
  const auto memory = offsets(12);
  for (const ZorvicTensorSlice<2>& empty :
       {ZorvicTensorSlice<2>(3, 0), ZorvicTensorSlice<2>(0, 4), ZorvicTensorSlice<2>(),
        ZorvicTensorSlice<2>(2, {3, 0}, {1, 3})})
  {
    // Begin has to equal end straight away, or a loop testing for inequality would read an element
    // that the layout doesn't have.
    EXPECT_TRUE(ConstIterator(empty, memory.data()) == ConstIterator(empty, memory.data(), true));
    EXPECT_TRUE(walk(empty, memory).empty());
  }
  EXPECT_TRUE(walk(ZorvicTensorSlice<1>(0), memory).empty());
}

TEST(SliceIterator, ServesStandardAlgorithms)
{
  const auto                          memory = offsets(12);
  const ZorvicTensorSlice<2>          parent(3, 4);
  const ZorvicTensorSlice<2>          cut(parent, SliceSpec(0, 2, 1), SliceSpec(1, 2, 1));
  SliceIterator<const index, 2>       first(cut, memory.data());
  const SliceIterator<const index, 2> last(cut, memory.data(), true);
  // distance works on copies, so first still stands at the beginning for the copy below.
  EXPECT_EQ(std::distance(first, last), 4);
  std::vector<index> copied;
  std::copy(first, last, std::back_inserter(copied));
  EXPECT_EQ(copied, (std::vector<index>{1, 2, 5, 6}));
}

TEST(SliceIteratorDeathTest, ComparingDifferentLayoutsAsserts)
{
  const auto                 memory = offsets(12);
  // Both layouts have 12 elements and share the same base pointer, so just the shape differs; the
  // comparison dies instead of answering false.
  const ZorvicTensorSlice<2> a(3, 4), b(4, 3);
  EXPECT_DEATH((void) (ConstIterator(a, memory.data()) == ConstIterator(b, memory.data())),
               assertionText("mDesc == rhs.mDesc"));
}

} // namespace
} // namespace zorvic
