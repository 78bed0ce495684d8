// The transforms against a long double DFT computed here, for every size from
// 1 to 2^16, both precisions, forward and inverse, complex and real.

#include "FFTTestSupport.hpp"
#include "SetupFixture.hpp"

#include "fft/ZorvicFFT.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zorvic {
namespace fft {
namespace test {
namespace {

// Checks the fast transforms by feeding them seeded or closed-form signals and comparing sampled
// or full sets of outputs with values worked out in long double. The same pattern runs through the
// tests: build an input rounded to T, keep a long double copy of those rounded values, transform
// in place, then compare within Tolerance<T>. The fixture builds one setup for this exponent
// before each test, so no loop below may go past it.
constexpr std::uint64_t kLargestTestedLog2 = 16;

// The base class depends on T, so the tests must reach mSetup and complexSignal through this->.
template <typename T>
class TransformAccuracy : public SetupFixture<T, kLargestTestedLog2>
{
protected:
  // N complex values, rounded to T, and their long double copy.
  struct ComplexSignal
  {
    std::vector<T>           re, im;
    std::vector<LongComplex> exact;
  };

  static ComplexSignal complexSignal(std::size_t N, unsigned seed)
  {
    const std::vector<double> r = randomSignal(N, seed), i = randomSignal(N, seed + 1);
    ComplexSignal             s;
    for (std::size_t j = 0; j < N; ++j)
    {
      s.re.push_back(static_cast<T>(r[j]));
      s.im.push_back(static_cast<T>(i[j]));
      // Reads the rounded values back instead of using r[j] and i[j], so the reference sees
      // exactly the input the transform sees and rounding to T does not count as transform error.
      s.exact.emplace_back(s.re[j], s.im[j]);
    }
    return s;
  }
};

// Checks a packed real spectrum (real[0] = 2 X_0, imag[0] = 2 X_(N/2), slot
// k = 2 X_k) against the DFT of `exact` on the sampled bins; bin N/2 stands in
// for the Nyquist value stored in imag[0].
template <typename T, typename Real, typename Imag>
void expectPackedSpectrum(const Real& re, const Imag& im, const std::vector<LongComplex>& exact,
                          const Roots& roots, const char* what, std::uint64_t log2n)
{
  // N counts real samples, while re and im hold N/2 slots each. They are only indexed, so both
  // std::vector and OffsetArray fit, but T cannot be deduced and callers must name it.
  const std::size_t        N = exact.size();
  // Bins 0 and N/2 share slot 0 and are always checked. The filter below keeps them from being
  // listed twice and drops bins above N/2, which have no slot: indexing re[k] there would run past
  // the end. For N = 2 the list is just {0, 1}.
  std::vector<std::size_t> bins{0, N / 2};
  for (std::size_t k : binsToCheck(N))
    if (k > 0 && k < N / 2) bins.push_back(k);
  expectClose(
      bins,
      [&](std::size_t k) {
        // The DFT of real input is purely real at bins 0 and N/2, which is why two bins fit in one
        // slot; their imaginary part is taken as 0.
        if (k == 0) return LongComplex(re[0]);
        if (k == N / 2) return LongComplex(im[0]);
        return LongComplex(re[k], im[k]);
      },
      [&](std::size_t k) { return 2.0L * dftBin(exact, k, roots, -1); }, Tolerance<T>::value, what,
      log2n);
}

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TransformAccuracy, Precisions);

TYPED_TEST(TransformAccuracy, ComplexTransformsMatchTheDFT)
{
  using T = TypeParam;
  for (std::uint64_t log2n = 0; log2n <= kLargestTestedLog2; ++log2n)
  {
    const std::size_t N = std::size_t(1) << log2n;
    const Roots       roots(N);
    auto              signal = this->complexSignal(N, static_cast<unsigned>(log2n));
    for (int sign : {-1, +1})
    {
      // The transforms overwrite their arrays, so each direction starts from a fresh copy of the
      // signal.
      std::vector<T>  re = signal.re, im = signal.im;
      SplitComplex<T> data(re.data(), im.data());
      if (sign < 0)
        fft(this->mSetup, &data, log2n);
      else
        ifft(this->mSetup, &data, log2n);
      // Neither direction is scaled: ifft is compared with the plain sum of positive exponent,
      // with no division by N.
      expectClose(
          binsToCheck(N), [&](std::size_t k) { return LongComplex(re[k], im[k]); },
          [&](std::size_t k) { return dftBin(signal.exact, k, roots, sign); }, Tolerance<T>::value,
          sign < 0 ? "fft" : "ifft", log2n);
    }
  }
}

// The packed spectrum: real[0] = 2 X_0, imag[0] = 2 X_(N/2), slot k = 2 X_k.
TYPED_TEST(TransformAccuracy, RealForwardTransformMatchesTheDFTInPackedLayout)
{
  using T = TypeParam;
  // Starts at 1 because a packed signal needs at least one even and odd pair; at N = 1 the arrays
  // would be empty.
  for (std::uint64_t log2n = 1; log2n <= kLargestTestedLog2; ++log2n)
  {
    const std::size_t         N = std::size_t(1) << log2n;
    const Roots               roots(N);
    const std::vector<double> x = randomSignal(N, 100 + static_cast<unsigned>(log2n));
    std::vector<LongComplex>  exact;
    std::vector<T>            re(N / 2), im(N / 2);
    for (std::size_t t = 0; t < N; ++t)
    {
      // Even samples go to re and odd ones to im, so for t = 5 the value lands in im[2]. The
      // reference gets the same rounded value.
      const T v = static_cast<T>(x[t]);
      exact.emplace_back(v);
      (t % 2 == 0 ? re : im)[t / 2] = v;
    }
    SplitComplex<T> data(re.data(), im.data());
    rfft(this->mSetup, &data, log2n);
    expectPackedSpectrum<T>(re, im, exact, roots, "rfft", log2n);
  }
}

// rifft of a packed spectrum Y gives sum_k Y_k e^(+2*pi*i*k*t/N) over the
// full spectrum that Y stands for (bins above N/2 the conjugates).
TYPED_TEST(TransformAccuracy, RealInverseTransformMatchesTheInverseDFT)
{
  using T = TypeParam;
  for (std::uint64_t log2n = 1; log2n <= kLargestTestedLog2; ++log2n)
  {
    const std::size_t         N = std::size_t(1) << log2n;
    const Roots               roots(N);
    // Any N/2 pairs of reals form a valid packed spectrum, since slot 0 holds two independent real
    // bins, so random values need no adjusting.
    const std::vector<double> a = randomSignal(N / 2, 200 + static_cast<unsigned>(log2n));
    const std::vector<double> b = randomSignal(N / 2, 300 + static_cast<unsigned>(log2n));
    std::vector<T>            re(N / 2), im(N / 2);
    for (std::size_t k = 0; k < N / 2; ++k)
    {
      re[k] = static_cast<T>(a[k]);
      im[k] = static_cast<T>(b[k]);
    }
    std::vector<LongComplex> spectrum(N);
    // The slot values are used as they stand, without halving. For N = 2 with re[0] = 16 and im[0]
    // = -4 the expected samples are 16 - 4 = 12 and 16 + 4 = 20.
    spectrum[0] = re[0];
    spectrum[N / 2] = im[0];
    for (std::size_t k = 1; k < N / 2; ++k)
    {
      spectrum[k] = LongComplex(re[k], im[k]);
      // For N = 8, k = 1 to 3 also fills bins 7 to 5, so with bins 0 and 4 set above the spectrum
      // is complete. It must be built before rifft overwrites re and im.
      spectrum[N - k] = std::conj(spectrum[k]);
    }
    SplitComplex<T> data(re.data(), im.data());
    rifft(this->mSetup, &data, log2n);
    expectClose(
        binsToCheck(N),
        [&](std::size_t t) { return LongComplex(t % 2 == 0 ? re[t / 2] : im[t / 2]); },
        [&](std::size_t t) { return dftBin(spectrum, t, roots, +1); }, Tolerance<T>::value, "rifft",
        log2n);
  }
}

TYPED_TEST(TransformAccuracy, RoundTripsScaleByTheTransformLength)
{
  using T = TypeParam;
  for (std::uint64_t log2n = 0; log2n <= kLargestTestedLog2; ++log2n)
  {
    const std::size_t N = std::size_t(1) << log2n;
    auto              signal = this->complexSignal(N, 400 + static_cast<unsigned>(log2n));
    std::vector<T>    re = signal.re, im = signal.im;
    SplitComplex<T>   data(re.data(), im.data());
    fft(this->mSetup, &data, log2n);
    ifft(this->mSetup, &data, log2n);
    // Here binsToCheck picks sample positions, not frequencies.
    expectClose(
        binsToCheck(N), [&](std::size_t j) { return LongComplex(re[j], im[j]); },
        [&](std::size_t j) { return static_cast<long double>(N) * signal.exact[j]; },
        Tolerance<T>::value, "ifft of fft", log2n);

    // N / 2 would be 0 here, leaving nothing to pack.
    if (log2n == 0) continue;
    // N reals packed from the first halves: rifft of rfft gives 2N times them.
    std::vector<T>       packedRe(signal.re.begin(), signal.re.begin() + N / 2);
    std::vector<T>       packedIm(signal.im.begin(), signal.im.begin() + N / 2);
    // Kept aside because rfft replaces the packed samples with their spectrum.
    const std::vector<T> originalRe = packedRe, originalIm = packedIm;
    std::vector<T>       out(N);
    SplitComplex<T>      packed(packedRe.data(), packedIm.data());
    rfft(this->mSetup, &packed, log2n);
    // This form writes N samples in time order to out, so the check reads out[t] directly. The
    // factor 2N is the 2 of the packed forward transform times the N of the unscaled inverse.
    rifft(this->mSetup, &packed, out.data(), log2n);
    expectClose(
        binsToCheck(N), [&](std::size_t t) { return LongComplex(out[t]); },
        [&](std::size_t t) {
          return LongComplex(2.0L * N * (t % 2 == 0 ? originalRe[t / 2] : originalIm[t / 2]));
        },
        Tolerance<T>::value, "rifft of rfft", log2n);
  }
}

// Closed forms, each for a spread of sizes; every bin is checked.
TYPED_TEST(TransformAccuracy, ClosedFormsOfImpulseConstantAndExponential)
{
  using T = TypeParam;
  const long double twoPi = 6.283185307179586476925286766559L;
  for (std::uint64_t log2n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 13u, 16u})
  {
    const std::size_t N = std::size_t(1) << log2n;
    const long double n = static_cast<long double>(N);
    // The frequency of the exponential, 5 for N = 16. For N = 1 and 2 it is 0, and the exponential
    // becomes the constant signal.
    const std::size_t m = N / 3;
    struct Case
    {
      const char*                             name;
      // std::function lets lambdas of different types share one array of cases.
      std::function<LongComplex(std::size_t)> input, spectrum;
    };
    const Case cases[] = {
        {"impulse", [](std::size_t j) { return LongComplex(j == 0 ? 1 : 0); },
         [](std::size_t) { return LongComplex(1); }},
        {"constant", [](std::size_t) { return LongComplex(1); },
         [n](std::size_t k) { return LongComplex(k == 0 ? n : 0); }},
        {"exponential",
         [=](std::size_t j) {
           // Reducing j * m modulo N in integers keeps the angle below one turn, so large products
           // cost no precision. With N = 16, m = 5 and j = 7, 35 % 16 = 3 gives 3/16 of a turn.
           const long double angle = twoPi * static_cast<long double>(j * m % N) / n;
           return LongComplex(std::cos(angle), std::sin(angle));
         },
         [=](std::size_t k) { return LongComplex(k == m ? n : 0); }},
    };
    for (const Case& c : cases)
    {
      std::vector<T> re(N), im(N);
      for (std::size_t j = 0; j < N; ++j)
      {
        re[j] = static_cast<T>(c.input(j).real());
        im[j] = static_cast<T>(c.input(j).imag());
      }
      SplitComplex<T> data(re.data(), im.data());
      fft(this->mSetup, &data, log2n);
      std::vector<std::size_t> bins(N);
      for (std::size_t k = 0; k < N; ++k) bins[k] = k;
      expectClose(
          bins, [&](std::size_t k) { return LongComplex(re[k], im[k]); }, c.spectrum,
          Tolerance<T>::value, c.name, log2n);
    }
  }
}

// Arrays off the 32-byte boundary by every element count the vector lanes
// can see, and by different amounts for the three arrays: the real transform
// from samples (full and zero-padded) and back to samples against the DFT.
TYPED_TEST(TransformAccuracy, RealTransformsOfMisalignedArraysMatchTheDFT)
{
  using T = TypeParam;
  struct Offsets
  {
    std::size_t samples, real, imag;
  };
  // The first three placements shift all arrays alike; the last three give each array a different
  // shift. An offset of 4 elements is 16 bytes for float but a full 32 for double.
  const Offsets placements[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 4, 4},
                                {5, 6, 7}, {7, 0, 2}, {2, 3, 0}};
  for (std::uint64_t log2n : {3u, 4u, 5u, 6u, 7u, 9u, 12u, 16u})
  {
    const std::size_t N = std::size_t(1) << log2n;
    const Roots       roots(N);
    for (const Offsets& at : placements)
    {
      // The seed depends on the size alone, so placements of one size differ only in alignment.
      const std::vector<double> x = randomSignal(N, 500 + static_cast<unsigned>(log2n));
      OffsetArray<T>            samples(N, at.samples), re(N / 2, at.real), im(N / 2, at.imag);
      // The second length is the shortest that still reaches past half the transform: 5 of 8
      // samples for N = 8.
      for (const std::size_t length : {N, N / 2 + 1})
      {
        std::vector<LongComplex> exact(N);
        for (std::size_t t = 0; t < N; ++t)
        {
          // All N samples are written, even those past length, while exact stays zero there. A
          // transform that read beyond length would therefore miss the reference. Refilling is
          // also needed because the rifft of the full pass overwrites samples.
          samples[t] = static_cast<T>(x[t]);
          if (t < length) exact[t] = samples[t];
        }
        SplitComplex<T> data(re.data(), im.data());
        rfft(this->mSetup, samples.data(), &data, length, log2n);
        expectPackedSpectrum<T>(re, im, exact, roots,
                                length == N ? "misaligned rfft" : "misaligned padded rfft", log2n);
        // Only the full-length pass goes on to the inverse.
        if (length < N) continue;
        rifft(this->mSetup, &data, samples.data(), log2n);
        expectClose(
            binsToCheck(N), [&](std::size_t t) { return LongComplex(samples[t]); },
            [&](std::size_t t) { return 2.0L * N * exact[t]; }, Tolerance<T>::value,
            "misaligned rifft of rfft", log2n);
      }
    }
  }
}

TYPED_TEST(TransformAccuracy, RealConstantAndAlternatingSignals)
{
  using T = TypeParam;
  // Steps through exponents 1, 4, 7, 10, 13 and 16, ending on the largest size.
  for (std::uint64_t log2n = 1; log2n <= kLargestTestedLog2; log2n += 3)
  {
    const std::size_t N = std::size_t(1) << log2n;
    const long double n = static_cast<long double>(N);
    // x_t = 1 -> real[0] = 2N; x_t = (-1)^t -> imag[0] = 2N; zeros elsewhere.
    for (bool alternating : {false, true})
    {
      // The odd samples all live in im, so filling it with -1 gives the alternating signal.
      std::vector<T>  re(N / 2, T(1)), im(N / 2, T(alternating ? -1 : 1));
      SplitComplex<T> data(re.data(), im.data());
      rfft(this->mSetup, &data, log2n);
      std::vector<std::size_t> slots;
      for (std::size_t k = 0; k < N / 2; ++k) slots.push_back(k);
      // Compares slots as stored, not bins, so slot 0 shows DC as its real part and Nyquist as its
      // imaginary part. For N = 2, samples 1 and -1 give 0 + 4i, which is 2N in the imaginary
      // part.
      expectClose(
          slots, [&](std::size_t k) { return LongComplex(re[k], im[k]); },
          [&](std::size_t k) {
            if (k > 0) return LongComplex(0);
            return alternating ? LongComplex(0, 2 * n) : LongComplex(2 * n, 0);
          },
          Tolerance<T>::value, alternating ? "alternating" : "constant", log2n);
    }
  }
}

} // namespace
} // namespace test
} // namespace fft
} // namespace zorvic
