// Worked cases of the entry points, the single-value size, and the
// assertion that guards a transform larger than its setup.

#include "FFTTestSupport.hpp"
#include "SetupFixture.hpp"

#include "fft/ZorvicFFT.hpp"

#include <gtest/gtest.h>

namespace zorvic {
namespace fft {
namespace test {
namespace {

template <typename T>
class TransformCases : public SetupFixture<T, 4>
{};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TransformCases, Precisions);

// 1, 0, 0, 0 packed as real = {1, 0}, imag = {0, 0}: DC 2, Nyquist 2, bin 1
// 2 + 0i; the inverse gives 2N = 8 times the input.
TYPED_TEST(TransformCases, FourPointImpulseAndBack)
{
  using T = TypeParam;
  T               re[2] = {1, 0}, im[2] = {0, 0};
  SplitComplex<T> data(re, im);
  rfft(this->mSetup, &data, 2);
  EXPECT_EQ(re[0], T(2));
  EXPECT_EQ(re[1], T(2));
  EXPECT_EQ(im[0], T(2));
  EXPECT_EQ(im[1], T(0));
  rifft(this->mSetup, &data, 2);
  EXPECT_EQ(re[0], T(8));
  EXPECT_EQ(re[1], T(0));
  EXPECT_EQ(im[0], T(0));
  EXPECT_EQ(im[1], T(0));
}

TYPED_TEST(TransformCases, TwoRealsGiveTwiceTheirSumAndDifference)
{
  using T = TypeParam;
  T               re[1] = {3}, im[1] = {5};
  SplitComplex<T> data(re, im);
  rfft(this->mSetup, &data, 1);
  EXPECT_EQ(re[0], T(16));
  EXPECT_EQ(im[0], T(-4));
  rifft(this->mSetup, &data, 1);
  EXPECT_EQ(re[0], T(12));
  EXPECT_EQ(im[0], T(20));
}

// Five samples into an 8-point transform: x0..x4 then three zeros, against
// the DFT of that padded signal.
TYPED_TEST(TransformCases, RealInputShorterThanTheTransformIsZeroPadded)
{
  using T = TypeParam;
  const T                  x[5] = {1, -2, 3, 5, -7};
  std::vector<LongComplex> padded(8);
  for (int t = 0; t < 5; ++t) padded[t] = x[t];
  const Roots     roots(8);
  T               re[4], im[4];
  SplitComplex<T> data(re, im);
  rfft(this->mSetup, x, &data, 5, 3);
  EXPECT_NEAR(re[0], 2 * dftBin(padded, 0, roots, -1).real(), 1e-5);
  EXPECT_NEAR(im[0], 2 * dftBin(padded, 4, roots, -1).real(), 1e-5);
  for (int k = 1; k < 4; ++k)
  {
    EXPECT_NEAR(re[k], 2 * dftBin(padded, k, roots, -1).real(), 1e-5) << k;
    EXPECT_NEAR(im[k], 2 * dftBin(padded, k, roots, -1).imag(), 1e-5) << k;
  }
  // No input at all: eight zeros, and the input pointer is never read.
  rfft(this->mSetup, static_cast<const T*>(nullptr), &data, 0, 3);
  for (int k = 0; k < 4; ++k)
  {
    EXPECT_EQ(re[k], T(0));
    EXPECT_EQ(im[k], T(0));
  }
}

TEST(TransformCases, SinglePrecisionInputIntoADoubleTransform)
{
  FFTSetup<double>* setup = nullptr;
  createSetup(&setup, 3);
  ASSERT_NE(setup, nullptr);
  const float          x[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  double               xd[8], re[4], im[4], reD[4], imD[4];
  SplitComplex<double> fromFloat(re, im), fromDouble(reD, imD);
  for (int i = 0; i < 8; ++i) xd[i] = x[i];
  rfft(setup, x, &fromFloat, 8, 3);
  rfft(setup, xd, &fromDouble, 8, 3);
  for (int k = 0; k < 4; ++k)
  {
    EXPECT_EQ(re[k], reD[k]);
    EXPECT_EQ(im[k], imD[k]);
  }
  destroySetup(setup);
}

// One value: fft, ifft and the split real forms leave it as it is.
TYPED_TEST(TransformCases, TheSingleValueSizeLeavesDataUnchanged)
{
  using T = TypeParam;
  T               re[1] = {3}, im[1] = {-4};
  SplitComplex<T> data(re, im);
  fft(this->mSetup, &data, 0);
  ifft(this->mSetup, &data, 0);
  rfft(this->mSetup, &data, 0);
  rifft(this->mSetup, &data, 0);
  EXPECT_EQ(re[0], T(3));
  EXPECT_EQ(im[0], T(-4));
}

// The output array receives 2N times the samples, in order; data keeps the
// packed signal.
TYPED_TEST(TransformCases, InverseToRealOutputInterleavesTheSignal)
{
  using T = TypeParam;
  const T         x[16] = {1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4, -5, -6, -7, -8};
  T               re[8], im[8], out[16];
  SplitComplex<T> data(re, im);
  rfft(this->mSetup, x, &data, 16, 4);
  rifft(this->mSetup, &data, out, 4);
  for (int t = 0; t < 16; ++t) EXPECT_NEAR(out[t], 32 * x[t], 1e-4) << t;
  for (int k = 0; k < 8; ++k) EXPECT_EQ(re[k], out[2 * k]);
}

using TransformCasesDeathTest = TransformCases<double>;

// A transform that would read a table the setup does not have stops.
TEST_F(TransformCasesDeathTest, TransformsLargerThanTheSetupStop)
{
  std::vector<double>  re(32), im(32), samples(64);
  SplitComplex<double> data(re.data(), im.data());
  EXPECT_DEATH(fft(mSetup, &data, 5), "log2n <= setup\\.maxLog2");
  EXPECT_DEATH(ifft(mSetup, &data, 5), "log2n <= setup\\.maxLog2");
  EXPECT_DEATH(rfft(mSetup, &data, 5), "log2n <= setup\\.maxLog2");
  EXPECT_DEATH(rifft(mSetup, &data, 5), "log2n <= setup\\.maxLog2");
  EXPECT_DEATH(rfft(mSetup, samples.data(), &data, 64, 6), "log2n <= setup\\.maxLog2");
  EXPECT_DEATH(fft(nullptr, &data, 2), "setup != nullptr");
}

// Its own largest size needs nothing more.
TEST_F(TransformCasesDeathTest, TheSetupsOwnSizeIsServed)
{
  std::vector<double>  re(16, 1.0), im(16, 0.0);
  SplitComplex<double> data(re.data(), im.data());
  fft(mSetup, &data, 4);
  EXPECT_EQ(re[0], 16.0);
  rfft(mSetup, &data, 4);
}

} // namespace
} // namespace test
} // namespace fft
} // namespace zorvic
