// Properties that together pin down the DFT, checked on every bin at the
// large sizes where the long double reference only samples bins: linearity,
// the spectra of impulses, and the time shift. A transform that is linear,
// maps the impulse to the all-ones spectrum and turns a one-sample delay into
// the factor e^(-2*pi*i*k/N) is the DFT.

#include "FFTTestSupport.hpp"
#include "SetupFixture.hpp"

#include "fft/ZorvicFFT.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvic {
namespace fft {
namespace test {
namespace {

constexpr std::uint64_t kFirstLog2 = 11;
constexpr std::uint64_t kLastLog2 = 16;

// Every bin of a spectrum of `count` bins.
std::vector<std::size_t> allBins(std::size_t count)
{
  std::vector<std::size_t> bins(count);
  for (std::size_t k = 0; k < count; ++k) bins[k] = k;
  return bins;
}

template <typename T>
class TransformProperties : public SetupFixture<T, kLastLog2>
{
protected:
  // The complex transform of x (rounded to T), as long double bins.
  std::vector<LongComplex> complexSpectrum(const std::vector<LongComplex>& x, std::uint64_t log2n)
  {
    std::vector<T> re(x.size()), im(x.size());
    for (std::size_t j = 0; j < x.size(); ++j)
    {
      re[j] = static_cast<T>(x[j].real());
      im[j] = static_cast<T>(x[j].imag());
    }
    SplitComplex<T> data(re.data(), im.data());
    fft(this->mSetup, &data, log2n);
    std::vector<LongComplex> X(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) X[k] = LongComplex(re[k], im[k]);
    return X;
  }

  // The real transform from samples x (rounded to T), unpacked into bins
  // 0 .. N/2 of the unscaled spectrum.
  std::vector<LongComplex> realSpectrum(const std::vector<long double>& x, std::uint64_t log2n)
  {
    const std::size_t N = x.size();
    std::vector<T>    samples(N), re(N / 2), im(N / 2);
    for (std::size_t t = 0; t < N; ++t) samples[t] = static_cast<T>(x[t]);
    SplitComplex<T> data(re.data(), im.data());
    rfft(this->mSetup, samples.data(), &data, N, log2n);
    std::vector<LongComplex> X(N / 2 + 1);
    X[0] = re[0] / 2.0L;
    X[N / 2] = im[0] / 2.0L;
    for (std::size_t k = 1; k < N / 2; ++k) X[k] = LongComplex(re[k], im[k]) / 2.0L;
    return X;
  }
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TransformProperties, Precisions);

// Values exact in float, so that a x + b y is formed without rounding in T.
std::vector<long double> randomReals(std::size_t count, unsigned seed)
{
  const std::vector<double> r = randomSignal(count, seed);
  std::vector<long double>  values(count);
  for (std::size_t i = 0; i < count; ++i)
    values[i] = std::ldexp(std::round(std::ldexp(r[i], 10)), -10);
  return values;
}

std::vector<LongComplex> randomComplex(std::size_t count, unsigned seed)
{
  const std::vector<long double> r = randomReals(count, seed), i = randomReals(count, seed + 1);
  std::vector<LongComplex>       values(count);
  for (std::size_t j = 0; j < count; ++j) values[j] = LongComplex(r[j], i[j]);
  return values;
}

// e^(-2*pi*i*k*delay/N), reduced exactly before the long double cosine.
LongComplex delayFactor(std::size_t k, std::size_t delay, std::size_t N)
{
  const long double twoPi = 6.283185307179586476925286766559L;
  const long double angle = -twoPi * static_cast<long double>(k * delay % N) / N;
  return LongComplex(std::cos(angle), std::sin(angle));
}

TYPED_TEST(TransformProperties, ComplexTransformIsLinearMapsImpulsesAndShiftsInTime)
{
  for (std::uint64_t log2n = kFirstLog2; log2n <= kLastLog2; ++log2n)
  {
    const std::size_t N = std::size_t(1) << log2n;
    const unsigned    seed = 700 + 10 * static_cast<unsigned>(log2n);
    // Small integers times powers of two: a x + b y stays exact.
    const LongComplex              a(0.5L, -2), b(-1.25L, 0.75L);
    const std::vector<LongComplex> x = randomComplex(N, seed), y = randomComplex(N, seed + 2);
    std::vector<LongComplex>       combined(N), delayed(N), impulse(N);
    for (std::size_t j = 0; j < N; ++j)
    {
      combined[j] = a * x[j] + b * y[j];
      delayed[j] = x[(j + N - 1) % N];
    }
    const std::vector<LongComplex> X = this->complexSpectrum(x, log2n);
    const std::vector<LongComplex> Y = this->complexSpectrum(y, log2n);
    const std::vector<LongComplex> Z = this->complexSpectrum(combined, log2n);
    const std::vector<LongComplex> D = this->complexSpectrum(delayed, log2n);
    expectClose(
        allBins(N), [&](std::size_t k) { return Z[k]; },
        [&](std::size_t k) { return a * X[k] + b * Y[k]; }, Tolerance<TypeParam>::value,
        "fft linearity", log2n);
    expectClose(
        allBins(N), [&](std::size_t k) { return D[k]; },
        [&](std::size_t k) { return delayFactor(k, 1, N) * X[k]; }, Tolerance<TypeParam>::value,
        "fft time shift", log2n);
    // An impulse at the delay d: its spectrum is the delay factor of d.
    for (std::size_t d : {std::size_t(0), std::size_t(1), N / 2 - 1, N - 1})
    {
      std::fill(impulse.begin(), impulse.end(), LongComplex(0));
      impulse[d] = 1;
      const std::vector<LongComplex> I = this->complexSpectrum(impulse, log2n);
      expectClose(
          allBins(N), [&](std::size_t k) { return I[k]; },
          [&](std::size_t k) { return delayFactor(k, d, N); }, Tolerance<TypeParam>::value,
          "fft impulse", log2n);
    }
  }
}

TYPED_TEST(TransformProperties, RealTransformIsLinearMapsImpulsesAndShiftsInTime)
{
  for (std::uint64_t log2n = kFirstLog2; log2n <= kLastLog2; ++log2n)
  {
    const std::size_t              N = std::size_t(1) << log2n;
    const unsigned                 seed = 900 + 10 * static_cast<unsigned>(log2n);
    const long double              a = 0.75L, b = -3;
    const std::vector<long double> x = randomReals(N, seed), y = randomReals(N, seed + 1);
    std::vector<long double>       combined(N), delayed(N), impulse(N);
    for (std::size_t t = 0; t < N; ++t)
    {
      combined[t] = a * x[t] + b * y[t];
      delayed[t] = x[(t + N - 1) % N];
    }
    const std::vector<LongComplex> X = this->realSpectrum(x, log2n);
    const std::vector<LongComplex> Y = this->realSpectrum(y, log2n);
    const std::vector<LongComplex> Z = this->realSpectrum(combined, log2n);
    const std::vector<LongComplex> D = this->realSpectrum(delayed, log2n);
    const std::vector<std::size_t> bins = allBins(N / 2 + 1);
    expectClose(
        bins, [&](std::size_t k) { return Z[k]; },
        [&](std::size_t k) { return a * X[k] + b * Y[k]; }, Tolerance<TypeParam>::value,
        "rfft linearity", log2n);
    expectClose(
        bins, [&](std::size_t k) { return D[k]; },
        [&](std::size_t k) { return delayFactor(k, 1, N) * X[k]; }, Tolerance<TypeParam>::value,
        "rfft time shift", log2n);
    for (std::size_t d : {std::size_t(0), std::size_t(1), N / 2 - 1, N - 1})
    {
      std::fill(impulse.begin(), impulse.end(), 0.0L);
      impulse[d] = 1;
      const std::vector<LongComplex> I = this->realSpectrum(impulse, log2n);
      expectClose(
          bins, [&](std::size_t k) { return I[k]; },
          [&](std::size_t k) { return delayFactor(k, d, N); }, Tolerance<TypeParam>::value,
          "rfft impulse", log2n);
    }
  }
}

} // namespace
} // namespace test
} // namespace fft
} // namespace zorvic
