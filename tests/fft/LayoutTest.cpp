// The interleaved <-> packed conversions: every pair count on aligned and
// misaligned arrays, zero padding, and the empty size.

#include "FFTTestSupport.hpp"

#include "fft/ZorvicFFT.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace zorvic {
namespace fft {
namespace test {
namespace {

template <typename T>
class LayoutTest : public ::testing::Test
{
protected:
  // 1, 2, 3, ... so that every value is distinct and exact in float.
  static std::vector<T> ramp(std::size_t count)
  {
    std::vector<T> v(count);
    for (std::size_t i = 0; i < count; ++i) v[i] = static_cast<T>(i + 1);
    return v;
  }
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LayoutTest, Precisions);

// Offsets 0 (aligned, vector kernels) and 1 (one pair at a time), for each of
// the three arrays; sizes include pair counts below one block.
TYPED_TEST(LayoutTest, UnzipAndZipAreExactInverseForAnyAlignment)
{
  using T = TypeParam;
  for (std::uint64_t log2n = 1; log2n <= 12; ++log2n)
  {
    const std::size_t    N = std::size_t(1) << log2n;
    const std::vector<T> values = this->ramp(N);
    for (int variant = 0; variant < 8; ++variant)
    {
      OffsetArray<T> input(N, variant & 1), re(N / 2, (variant >> 1) & 1),
          im(N / 2, (variant >> 2) & 1), output(N, variant & 1);
      std::copy(values.begin(), values.end(), input.data());
      SplitComplex<T> split(re.data(), im.data());
      unzip(input.data(), &split, log2n);
      for (std::size_t k = 0; k < N / 2; ++k)
      {
        ASSERT_EQ(re[k], values[2 * k]) << "log2n " << log2n << " variant " << variant;
        ASSERT_EQ(im[k], values[2 * k + 1]) << "log2n " << log2n << " variant " << variant;
      }
      zip(&split, output.data(), log2n);
      ASSERT_EQ(std::memcmp(output.data(), values.data(), N * sizeof(T)), 0)
          << "log2n " << log2n << " variant " << variant;
    }
  }
}

// inLength 5 of N = 8: real = {x0, x2, x4, 0}, imag = {x1, x3, 0, 0}; shorter
// and longer inputs and both paths, against the packed zero-padded signal.
TYPED_TEST(LayoutTest, UnzipZeroPadsWithZerosAndReadsOnlyTheInput)
{
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  for (std::uint64_t log2n : {1u, 2u, 3u, 4u, 6u, 9u})
  {
    const std::size_t N = std::size_t(1) << log2n;
    for (std::size_t inLength :
         {std::size_t(0), std::size_t(1), std::size_t(5), N - 1, N, N + 3, 2 * N + 17})
    {
      for (std::size_t offset : {0, 1})
      {
        // Only the first inLength values are the input; a NaN sits just past them.
        const std::size_t stored = std::min(inLength, N);
        OffsetArray<T>    input(stored + 1, offset), re(N / 2, offset), im(N / 2, offset);
        for (std::size_t i = 0; i < stored; ++i) input[i] = static_cast<T>(i + 1);
        input[stored] = nan;
        std::fill(re.data(), re.data() + N / 2, nan);
        std::fill(im.data(), im.data() + N / 2, nan);
        SplitComplex<T> split(re.data(), im.data());
        unzipZero(inLength == 0 ? nullptr : input.data(), &split, inLength, log2n);
        for (std::size_t t = 0; t < N; ++t)
        {
          const T want = t < inLength ? static_cast<T>(t + 1) : T(0);
          ASSERT_EQ(t % 2 == 0 ? re[t / 2] : im[t / 2], want)
              << "log2n " << log2n << " inLength " << inLength << " t " << t;
        }
      }
    }
  }
}

TEST(LayoutTest, UnzipZeroFromFloatConvertsEachSampleExactly)
{
  const std::uint64_t log2n = 5;
  std::vector<float>  input;
  for (int i = 0; i < 27; ++i) input.push_back(1.0f / static_cast<float>(i + 3));
  std::vector<double>  re(16, -1), im(16, -1);
  SplitComplex<double> split(re.data(), im.data());
  unzipZero(input.data(), &split, input.size(), log2n);
  for (std::size_t t = 0; t < 32; ++t)
  {
    const double want = t < input.size() ? static_cast<double>(input[t]) : 0.0;
    ASSERT_EQ(t % 2 == 0 ? re[t / 2] : im[t / 2], want) << "t " << t;
  }
}

// log2n 0 has no slot: nothing is read or written.
TYPED_TEST(LayoutTest, TheEmptySizeWritesNothing)
{
  using T = TypeParam;
  T               re[1] = {7}, im[1] = {8}, out[2] = {9, 10};
  const T         in[2] = {1, 2};
  SplitComplex<T> split(re, im);
  unzip(in, &split, 0);
  unzipZero(in, &split, 2, 0);
  zip(&split, out, 0);
  EXPECT_EQ(re[0], T(7));
  EXPECT_EQ(im[0], T(8));
  EXPECT_EQ(out[0], T(9));
  EXPECT_EQ(out[1], T(10));
  double               wideRe[1] = {7}, wideIm[1] = {8};
  SplitComplex<double> wide(wideRe, wideIm);
  const float          floats[2] = {1, 2};
  unzipZero(floats, &wide, 2, 0);
  EXPECT_EQ(wideRe[0], 7.0);
  EXPECT_EQ(wideIm[0], 8.0);
}

} // namespace
} // namespace test
} // namespace fft
} // namespace zorvic
