// The vector instances, on arrays at any distance from a 32-byte boundary,
// against the lane-by-lane instances: the same input must give the same bits,
// for every transform and size from 2^4 to 2^16; and the real transform from
// samples against packing them first, bit for bit.

#include "FFTTestSupport.hpp"
#include "SetupFixture.hpp"

#include "fft/ZorvicFFT.hpp"
#include "fft/src/Kernels.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace zorvic {
namespace fft {
namespace test {
namespace {

enum class Transform {
  Forward,
  Inverse,
  RealForward,
  RealInverse,
  RealFromInput,
  RealFromShortInput,
  RealToOutput
};

constexpr Transform kTransforms[] = {Transform::Forward,       Transform::Inverse,
                                     Transform::RealForward,   Transform::RealInverse,
                                     Transform::RealFromInput, Transform::RealFromShortInput,
                                     Transform::RealToOutput};

const char* name(Transform t)
{
  switch (t)
  {
  case Transform::Forward: return "fft";
  case Transform::Inverse: return "ifft";
  case Transform::RealForward: return "rfft";
  case Transform::RealInverse: return "rifft";
  case Transform::RealFromInput: return "rfft from input";
  case Transform::RealFromShortInput: return "rfft from zero-padded input";
  case Transform::RealToOutput: return "rifft to output";
  }
  return "";
}

// Element offsets from a 32-byte boundary of the real array, the imaginary
// array and the interleaved samples.
struct Placement
{
  std::size_t real, imag, samples;
};

constexpr Placement kPlacements[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1},
                                     {2, 2, 2}, {3, 3, 0}, {4, 4, 3}};

// The lane-by-lane instances run while one of these is alive.
class LaneByLanePath
{
public:
  LaneByLanePath() { enableVectorPath(false); }
  ~LaneByLanePath() { enableVectorPath(true); }
  LaneByLanePath(const LaneByLanePath&) = delete;
  LaneByLanePath& operator=(const LaneByLanePath&) = delete;
};

template <typename T>
class PathIdentity : public SetupFixture<T, 16>
{
protected:
  // The transform's result, as bytes: data arrays then (for the interleaving
  // forms) the samples.
  std::vector<unsigned char> run(Transform t, std::uint64_t log2n, const Placement& where)
  {
    const std::size_t         N = std::size_t(1) << log2n;
    const bool                real = t != Transform::Forward && t != Transform::Inverse;
    const std::size_t         n = real ? N / 2 : N;
    const std::vector<double> a = randomSignal(N, static_cast<unsigned>(log2n));
    OffsetArray<T>            re(n, where.real), im(n, where.imag), samples(N, where.samples);
    for (std::size_t i = 0; i < n; ++i)
    {
      re[i] = static_cast<T>(a[i]);
      im[i] = static_cast<T>(a[N - 1 - i]);
    }
    for (std::size_t i = 0; i < N; ++i) samples[i] = static_cast<T>(a[i]);
    SplitComplex<T> data(re.data(), im.data());
    switch (t)
    {
    case Transform::Forward: fft(this->mSetup, &data, log2n); break;
    case Transform::Inverse: ifft(this->mSetup, &data, log2n); break;
    case Transform::RealForward: rfft(this->mSetup, &data, log2n); break;
    case Transform::RealInverse: rifft(this->mSetup, &data, log2n); break;
    case Transform::RealFromInput: rfft(this->mSetup, samples.data(), &data, N, log2n); break;
    case Transform::RealFromShortInput:
      rfft(this->mSetup, samples.data(), &data, N / 2 + 1, log2n);
      break;
    case Transform::RealToOutput: rifft(this->mSetup, &data, samples.data(), log2n); break;
    }
    std::vector<unsigned char> bytes((2 * n + N) * sizeof(T));
    std::memcpy(bytes.data(), re.data(), n * sizeof(T));
    std::memcpy(bytes.data() + n * sizeof(T), im.data(), n * sizeof(T));
    std::memcpy(bytes.data() + 2 * n * sizeof(T), samples.data(), N * sizeof(T));
    return bytes;
  }
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PathIdentity, Precisions);

TYPED_TEST(PathIdentity, VectorPathGivesTheLaneByLaneBitsAtAnyAlignment)
{
  // Without AVX there is only the lane-by-lane path: nothing to compare.
  if (!cpuHasAVX()) GTEST_SKIP() << "the processor does not run AVX";
  for (Transform t : kTransforms)
    for (std::uint64_t log2n = 4; log2n <= 16; ++log2n)
    {
      std::vector<unsigned char> laneByLane;
      {
        const LaneByLanePath scalar;
        laneByLane = this->run(t, log2n, kPlacements[0]);
      }
      for (const Placement& where : kPlacements)
      {
        const std::vector<unsigned char> vector = this->run(t, log2n, where);
        ASSERT_EQ(std::memcmp(laneByLane.data(), vector.data(), laneByLane.size()), 0)
            << name(t) << ", log2n " << log2n << ", offsets " << where.real << " " << where.imag
            << " " << where.samples;
      }
    }
}

// From samples, the first pass packs them as it loads (and, for the smaller
// sizes, makes every exchange of the transform up front): the same operations
// as packing first and transforming in place, so the same bits, on either path.
TYPED_TEST(PathIdentity, RealTransformFromSamplesEqualsPackingThenTransforming)
{
  using T = TypeParam;
  const auto check = [this](const char* path) {
    for (std::uint64_t log2n = 1; log2n <= 16; ++log2n)
    {
      const std::size_t         N = std::size_t(1) << log2n;
      const std::vector<double> x = randomSignal(N, 600 + static_cast<unsigned>(log2n));
      std::vector<T>            samples(N), re(N / 2), im(N / 2), packedRe(N / 2), packedIm(N / 2);
      for (std::size_t t = 0; t < N; ++t) samples[t] = static_cast<T>(x[t]);
      SplitComplex<T> fromSamples(re.data(), im.data()), packed(packedRe.data(), packedIm.data());
      rfft(this->mSetup, samples.data(), &fromSamples, N, log2n);
      unzip(samples.data(), &packed, log2n);
      rfft(this->mSetup, &packed, log2n);
      EXPECT_EQ(std::memcmp(re.data(), packedRe.data(), N / 2 * sizeof(T)), 0)
          << "log2n " << log2n << ", " << path;
      EXPECT_EQ(std::memcmp(im.data(), packedIm.data(), N / 2 * sizeof(T)), 0)
          << "log2n " << log2n << ", " << path;
    }
  };
  check("vector path");
  const LaneByLanePath scalar;
  check("lane by lane");
}

} // namespace
} // namespace test
} // namespace fft
} // namespace zorvic
