#include <data/ZorvicTensor.hpp>

#include <gtest/gtest.h>

namespace zorvic {
namespace {

TEST(TensorSmoke, RowOfZeroTensor)
{
  ZorvicTensor<double, 2> t(3, 4);
  EXPECT_EQ(t.rows(), 3);
  EXPECT_EQ(t.cols(), 4);
  auto r = t.row(2);
  EXPECT_EQ(r.descriptor().start, 8);
  EXPECT_EQ(r.extent(0), 4);
  auto m = asEigen<Eigen::Matrix>(t);
  m(1, 2) = 5.0;
  EXPECT_EQ(t.data()[6], 5.0);
  Eigen::MatrixXd e(3, 4);
  e.setConstant(2.0);
  t = asTensorView(e);
  EXPECT_EQ(t.data()[6], 2.0);
}

} // namespace
} // namespace zorvic
