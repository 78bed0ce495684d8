// The window table: values against closed forms, the Gaussian's odd-size
// rule, and that a maker writes exactly the size it is given.

#include "algorithms/public/WindowFuncs.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvic {
namespace algorithm {
namespace {

const double kPi = 3.14159265358979323846;

Eigen::ArrayXd window(int key, index size)
{
  Eigen::ArrayXd out = Eigen::ArrayXd::Constant(size, -1.0);
  WindowFuncs::map().at(key)(size, out);
  return out;
}

TEST(WindowFuncs, HoldsExactlyTheFourWindows)
{
  const WindowFuncs::WindowTable& table = WindowFuncs::map();
  ASSERT_EQ(table.size(), 4u);
  for (int key = 0; key < 4; ++key) EXPECT_TRUE(table.at(key)) << key;
  EXPECT_EQ(&table, &WindowFuncs::map());
}

// Size 4 of each periodic window; Hann's 0.5 is one bit below by its own
// formula, hence the tolerance.
TEST(WindowFuncs, PeriodicWindowsOfSizeFour)
{
  struct Case
  {
    int    key;
    double values[4];
  };
  const Case cases[] = {{WindowFuncs::kHann, {0, 0.5, 1, 0.5}},
                        {WindowFuncs::kHamming, {0.08, 0.54, 1, 0.54}},
                        {WindowFuncs::kBlackmanHarris, {0.00006, 0.21747, 1, 0.21747}}};
  for (const Case& c : cases)
  {
    const Eigen::ArrayXd w = window(c.key, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w(i), c.values[i], 1e-15) << c.key << " " << i;
  }
}

// Hann = sin^2(pi i/N), Hamming = 0.08 + 0.92 sin^2(pi i/N): minimum at 0,
// symmetric about N/2.
TEST(WindowFuncs, HannAndHammingMatchTheirSineForms)
{
  const index          N = 1024;
  const Eigen::ArrayXd hann = window(WindowFuncs::kHann, N);
  const Eigen::ArrayXd hamming = window(WindowFuncs::kHamming, N);
  for (index i = 0; i < N; ++i)
  {
    const double s = std::sin(kPi * static_cast<double>(i) / N);
    EXPECT_NEAR(hann(i), s * s, 1e-15) << i;
    EXPECT_NEAR(hamming(i), 0.08 + 0.92 * s * s, 1e-15) << i;
    if (i > 0)
    {
      EXPECT_NEAR(hann(i), hann(N - i), 1e-15) << i;
    }
  }
  EXPECT_EQ(hann(0), 0.0);
}

TEST(WindowFuncs, GaussianOfSizeSevenAndOne)
{
  const Eigen::ArrayXd g = window(WindowFuncs::kGaussian, 7);
  const double expected[7] = {std::exp(-9.0 / 8), std::exp(-4.0 / 8), std::exp(-1.0 / 8), 1.0,
                              std::exp(-1.0 / 8), std::exp(-4.0 / 8), std::exp(-9.0 / 8)};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(g(i), expected[i], 1e-15) << i;
  // sigma would be 0 at size 1: the centre value is written.
  EXPECT_EQ(window(WindowFuncs::kGaussian, 1)(0), 1.0);
}

TEST(WindowFuncsDeathTest, GaussianOfEvenSizeStops)
{
  EXPECT_DEATH(window(WindowFuncs::kGaussian, 8), "size % 2");
}

// Nothing beyond the size is written, and size 0 writes nothing at all.
TEST(WindowFuncs, MakersWriteOnlyTheirSize)
{
  for (int key = 0; key < 4; ++key)
  {
    const index    size = key == WindowFuncs::kGaussian ? 5 : 6;
    Eigen::ArrayXd out = Eigen::ArrayXd::Constant(size + 3, -1.0);
    WindowFuncs::map().at(key)(size, out);
    for (index i = 0; i < size; ++i) EXPECT_GE(out(i), 0.0) << key << " " << i;
    for (index i = size; i < size + 3; ++i) EXPECT_EQ(out(i), -1.0) << key << " " << i;
    if (key == WindowFuncs::kGaussian) continue;
    Eigen::ArrayXd untouched = Eigen::ArrayXd::Constant(3, -1.0);
    WindowFuncs::map().at(key)(0, untouched);
    EXPECT_TRUE((untouched == -1.0).all()) << key;
  }
}

} // namespace
} // namespace algorithm
} // namespace zorvic
