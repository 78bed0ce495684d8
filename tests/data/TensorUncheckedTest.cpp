// Built with assertions compiled out: a mismatched assignment must still stay
// inside both sides (the sanitizer build catches any stray access).

#include <data/ZorvicTensor.hpp>

#include <gtest/gtest.h>

#include <vector>

#ifndef ZORVIC_DISABLE_ASSERTIONS
#error "this suite checks the behaviour with assertions compiled out"
#endif

namespace zorvic {
namespace {

TEST(UncheckedAssignment, TensorTakesNoMoreThanItHolds)
{
  const std::vector<float> longer{1, 2, 3, 4, 5};
  ZorvicTensor<double, 1>  t(2);
  t = ZorvicTensorView<const float, 1>(ZorvicTensorSlice<1>(5), longer.data());
  EXPECT_EQ(t.data()[0], 1.0);
  EXPECT_EQ(t.data()[1], 2.0);
}

TEST(UncheckedAssignment, TensorReadsNoMoreThanTheViewHolds)
{
  const std::vector<float> shorter{1, 2};
  ZorvicTensor<double, 1>  t(5);
  t = ZorvicTensorView<const float, 1>(ZorvicTensorSlice<1>(2), shorter.data());
  EXPECT_EQ(t.data()[1], 2.0);
  EXPECT_EQ(t.data()[2], 0.0);
}

TEST(UncheckedAssignment, ViewsCopyTheCommonBlockCount)
{
  std::vector<double>         target(7, -1.0);
  const std::vector<double>   source{1, 2, 3, 4, 5, 6};
  ZorvicTensorView<double, 2> into(ZorvicTensorSlice<2>(2, 2), target.data());
  into = ZorvicTensorView<const double, 2>(ZorvicTensorSlice<2>(3, 2), source.data());
  EXPECT_EQ(target, (std::vector<double>{1, 2, 3, 4, -1, -1, -1}));
}

} // namespace
} // namespace zorvic
