#pragma once

// Shared by the FFT library's tests: arrays at a chosen distance from a 32-byte
// boundary, reproducible signals, an independent reference DFT in long double,
// and the comparison of a transform's bins with their expected values.

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace zorvic {
namespace fft {
namespace test {

// count values starting `offset` elements past a 32-byte boundary.
template <typename T>
class OffsetArray
{
public:
  OffsetArray(std::size_t count, std::size_t offset)
      : mStorage(count + offset + 32 / sizeof(T) + 1), mCount(count)
  {
    auto              address = reinterpret_cast<std::uintptr_t>(mStorage.data());
    const std::size_t skip = ((32 - address % 32) % 32) / sizeof(T);
    mData = mStorage.data() + skip + offset;
  }

  T*          data() { return mData; }
  const T*    data() const { return mData; }
  std::size_t size() const { return mCount; }
  T&          operator[](std::size_t i) { return mData[i]; }
  const T&    operator[](std::size_t i) const { return mData[i]; }

private:
  std::vector<T> mStorage;
  T*             mData;
  std::size_t    mCount;
};

// Uniform values in [-1, 1), the same on every run.
inline std::vector<double> randomSignal(std::size_t count, unsigned seed)
{
  std::mt19937        generator(seed);
  std::vector<double> values(count);
  for (double& v : values) v = static_cast<double>(generator()) / 2147483648.0 - 1.0;
  return values;
}

using LongComplex = std::complex<long double>;

// The N-th roots of unity e^(-2*pi*i*m/N) in long double.
class Roots
{
public:
  explicit Roots(std::size_t N) : mRoots(N)
  {
    const long double twoPi = 6.283185307179586476925286766559L;
    for (std::size_t m = 0; m < N; ++m)
    {
      const long double angle = -twoPi * static_cast<long double>(m) / static_cast<long double>(N);
      mRoots[m] = LongComplex(std::cos(angle), std::sin(angle));
    }
  }

  std::size_t size() const { return mRoots.size(); }

  // e^(sign * 2*pi*i*m/N), sign -1 (forward) or +1 (inverse).
  LongComplex operator()(std::size_t m, int sign) const
  {
    const LongComplex w = mRoots[m % mRoots.size()];
    return sign < 0 ? w : std::conj(w);
  }

private:
  std::vector<LongComplex> mRoots;
};

// Bin k of sum_j x_j e^(sign * 2*pi*i*j*k/N), directly.
inline LongComplex dftBin(const std::vector<LongComplex>& x, std::size_t k, const Roots& roots,
                          int sign)
{
  LongComplex sum = 0;
  for (std::size_t j = 0; j < x.size(); ++j) sum += x[j] * roots(j * k, sign);
  return sum;
}

// Every bin up to 2^10 points; above, a spread of bins that includes 0, 1,
// N/4, N/2 and N-1 (each is O(N), the full DFT would be O(N^2)).
inline std::vector<std::size_t> binsToCheck(std::size_t N)
{
  std::vector<std::size_t> bins;
  if (N <= 1024)
  {
    for (std::size_t k = 0; k < N; ++k) bins.push_back(k);
    return bins;
  }
  bins = {0, 1, 2, N / 4, N / 4 + 1, N / 2 - 1, N / 2, N / 2 + 1, N - 1};
  std::mt19937 generator(static_cast<unsigned>(N));
  for (int i = 0; i < 24; ++i) bins.push_back(generator() % N);
  return bins;
}

template <typename T>
struct Tolerance;
template <>
struct Tolerance<float>
{
  static constexpr long double value = 1e-5L;
};
template <>
struct Tolerance<double>
{
  static constexpr long double value = 1e-12L;
};

// Checks got(k) against want(k) for every k in bins, to the precision's
// tolerance times the largest |want| among them.
inline void expectClose(const std::vector<std::size_t>&                bins,
                        const std::function<LongComplex(std::size_t)>& got,
                        const std::function<LongComplex(std::size_t)>& want, long double tolerance,
                        const char* what, std::uint64_t log2n)
{
  std::vector<LongComplex> expected;
  long double              scale = 0;
  for (std::size_t k : bins)
  {
    expected.push_back(want(k));
    scale = std::max(scale, std::abs(expected.back()));
  }
  for (std::size_t i = 0; i < bins.size(); ++i)
  {
    const long double error = std::abs(got(bins[i]) - expected[i]);
    ASSERT_LE(error, tolerance * scale) << what << ", log2n " << log2n << ", index " << bins[i];
  }
}

} // namespace test
} // namespace fft
} // namespace zorvic
