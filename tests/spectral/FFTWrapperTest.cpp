// The FFT wrapper: true DFT scaling, real DC and Nyquist bins, zero padding
// and truncation, and the sizes it refuses.

#include "SpectralReference.hpp"

#include "algorithms/FFT.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace zorvic {
namespace algorithm {
namespace {

// N = 4, frame (a, b, c, d): DC a+b+c+d, bin 1 (a-c) + i(d-b), Nyquist a-b+c-d.
TEST(FFTWrapper, FourPointFrameInClosedForm)
{
  FFT            fft(4);
  Eigen::ArrayXd frame(4);
  const double   a = 1.5, b = -2, c = 0.25, d = 4;
  frame << a, b, c, d;
  const Eigen::ArrayXcd& bins = fft.process(frame);
  ASSERT_EQ(bins.size(), 3);
  EXPECT_EQ(bins(0), std::complex<double>(a + b + c + d, 0));
  EXPECT_EQ(bins(1), std::complex<double>(a - c, d - b));
  EXPECT_EQ(bins(2), std::complex<double>(a - b + c - d, 0));
}

// Shorter inputs are zero-padded to N, longer ones cut to N.
TEST(FFTWrapper, MatchesTheDFTForEverySizeAndInputLength)
{
  std::mt19937                           generator(7);
  std::uniform_real_distribution<double> uniform(-1, 1);
  for (index N = 2; N <= 1024; N *= 2)
  {
    FFT fft(N);
    for (index length : {index(0), index(1), N / 2 + 1, N, N + 5})
    {
      std::vector<double> samples(static_cast<std::size_t>(length));
      for (double& s : samples) s = uniform(generator);
      const auto  bins = fft.process(Eigen::Map<const Eigen::ArrayXd>(samples.data(), length));
      const auto  want = test::referenceBins(samples, static_cast<std::size_t>(N));
      long double scale = 1;
      for (const auto& w : want) scale = std::max(scale, std::abs(w));
      ASSERT_EQ(bins.size(), N / 2 + 1);
      for (index k = 0; k <= N / 2; ++k)
        ASSERT_LE(std::abs(std::complex<long double>(bins(k)) - want[k]), 1e-12L * scale)
            << "N " << N << " length " << length << " bin " << k;
      EXPECT_EQ(bins(0).imag(), 0.0);
      EXPECT_EQ(bins(N / 2).imag(), 0.0);
    }
  }
}

TEST(FFTWrapper, SizesBeyondTheLibraryAreRefusedBeforeAllocating)
{
  EXPECT_THROW(FFT(index(1) << 31), std::length_error);
  EXPECT_THROW(FFT(index(1) << 62), std::length_error);
}

TEST(FFTWrapperDeathTest, SizesThatAreNotPowersOfTwoStop)
{
  EXPECT_DEATH(FFT(6), "size >= 2");
  EXPECT_DEATH(FFT(1), "size >= 2");
  EXPECT_DEATH(FFT(0), "size >= 2");
}

} // namespace
} // namespace algorithm
} // namespace zorvic
