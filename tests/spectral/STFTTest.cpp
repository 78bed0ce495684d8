// The STFT against frames built by hand and transformed by a long double DFT,
// its frame count, centring and zero padding.

#include "SpectralReference.hpp"

#include "algorithms/STFT.hpp"
#include "data/ZorvicTensor.hpp"

#include <gtest/gtest.h>

#include <random>

namespace zorvic {
namespace algorithm {
namespace {

using Spectrogram = ZorvicTensor<double, 2>;

// The generator is seeded afresh on each call, so a given length and seed yield the same samples
// on each run with the same standard library. Values lie in [-1, 1), which keeps the bins small
// enough for the absolute tolerances used below.
ZorvicTensor<double, 1> signal(index length, unsigned seed)
{
  std::mt19937                           generator(seed);
  std::uniform_real_distribution<double> uniform(-1, 1);
  ZorvicTensor<double, 1>                x(length);
  for (index i = 0; i < length; ++i) x.data()[i] = uniform(generator);
  return x;
}

// The output is sized from the STFT's own frame count and bin count, because process stops on a
// spectrogram of other extents.
Spectrogram run(STFT& stft, const ZorvicTensor<double, 1>& audio)
{
  Spectrogram spectrogram(stft.numFrames(audio.size()), stft.frameSize());
  stft.process(audio, spectrogram);
  return spectrogram;
}

// Frame i is samples i*H - W/2 .. i*H - W/2 + W - 1 (zeros outside the
// input) times the Hann window, transformed over N points.
TEST(STFT, MatchesTheDFTOfHandBuiltFrames)
{
  struct Case
  {
    index window, fft, hop, length;
  };
  const Case cases[] = {{4, 4, 2, 10}, {6, 8, 3, 37},     {16, 8, 5, 40},
                        {8, 8, 1, 12}, {32, 64, 16, 300}, {7, 8, 100, 20}};
  for (const Case& c : cases)
  {
    STFT                          stft(c.window, c.fft, c.hop);
    const ZorvicTensor<double, 1> audio = signal(c.length, static_cast<unsigned>(c.length));
    const Spectrogram             spectrogram = run(stft, audio);
    ASSERT_EQ(spectrogram.rows(), c.length / c.hop + 1);
    ASSERT_EQ(spectrogram.cols(), c.fft / 2 + 1);
    for (index i = 0; i < spectrogram.rows(); ++i)
    {
      std::vector<double> frame(static_cast<std::size_t>(c.window));
      for (index n = 0; n < c.window; ++n)
      {
        const index  t = i * c.hop - c.window / 2 + n;
        const double x = t >= 0 && t < c.length ? audio.data()[t] : 0.0;
        frame[static_cast<std::size_t>(n)] =
            x * test::hann(static_cast<std::size_t>(n), static_cast<std::size_t>(c.window));
      }
      const auto want = test::referenceBins(frame, static_cast<std::size_t>(c.fft));
      for (index k = 0; k < spectrogram.cols(); ++k)
      {
        const double got = spectrogram.data()[i * spectrogram.cols() + k];
        ASSERT_LE(std::abs(got - std::abs(want[k])), 1e-12L)
            << "W " << c.window << " N " << c.fft << " H " << c.hop << " frame " << i << " bin "
            << k;
      }
    }
  }
}

// W = N = 4, H = 2 over ones: frame 1 is the window itself (0, .5, 1, .5),
// whose bins are 2, -1 and 0.
TEST(STFT, FrameOfOnesIsTheWindowTransform)
{
  STFT                    stft(4, 4, 2);
  ZorvicTensor<double, 1> ones(8);
  for (index i = 0; i < 8; ++i) ones.data()[i] = 1.0;
  const Spectrogram spectrogram = run(stft, ones);
  ASSERT_EQ(spectrogram.rows(), 5);
  EXPECT_NEAR(spectrogram.data()[3], 2.0, 1e-15);
  EXPECT_NEAR(spectrogram.data()[4], 1.0, 1e-15);
  EXPECT_NEAR(spectrogram.data()[5], 0.0, 1e-15);
}

// Every other sample of a longer signal is analysed as that shorter signal.
TEST(STFT, StridedAudioIsReadAlongItsStride)
{
  STFT                          stft(8, 8, 3);
  const ZorvicTensor<double, 1> interleaved = signal(40, 9);
  ZorvicTensor<double, 1>       gathered(20);
  for (index i = 0; i < 20; ++i) gathered.data()[i] = interleaved.data()[2 * i];
  Spectrogram strided(stft.numFrames(20), stft.frameSize());
  stft.process(interleaved(SliceSpec(0, 20, 2)), strided);
  const Spectrogram contiguous = run(stft, gathered);
  for (index i = 0; i < strided.size(); ++i)
    ASSERT_EQ(strided.data()[i], contiguous.data()[i]) << i;
}

// Float samples (as a buffer holds them) give the bins of their double values.
TEST(STFT, FloatSamplesMatchTheirDoubles)
{
  STFT                          stft(32, 64, 16);
  const ZorvicTensor<double, 1> audio = signal(300, 5);
  ZorvicTensor<float, 1>        samples(300);
  ZorvicTensor<double, 1>       rounded(300);
  for (index i = 0; i < 300; ++i)
  {
    samples.data()[i] = static_cast<float>(audio.data()[i]);
    rounded.data()[i] = static_cast<double>(samples.data()[i]);
  }
  Spectrogram fromFloats(stft.numFrames(300), stft.frameSize());
  stft.process(samples, fromFloats);
  const Spectrogram fromDoubles = run(stft, rounded);
  for (index i = 0; i < fromFloats.size(); ++i)
    ASSERT_EQ(fromFloats.data()[i], fromDoubles.data()[i]) << i;
}

// Bins far beyond the square root of the largest double still get their
// modulus, not an overflow.
TEST(STFT, HugeSamplesKeepFiniteMagnitudes)
{
  STFT                    stft(4, 4, 2);
  ZorvicTensor<double, 1> loud(8);
  for (index i = 0; i < 8; ++i) loud.data()[i] = 1e300;
  const Spectrogram spectrogram = run(stft, loud);
  EXPECT_NEAR(spectrogram.data()[3] / 1e300, 2.0, 1e-15);
  EXPECT_NEAR(spectrogram.data()[4] / 1e300, 1.0, 1e-15);
}

TEST(STFT, EmptyInputGivesOneFrameOfZeros)
{
  STFT                    stft(8, 8, 4);
  ZorvicTensor<double, 1> empty(0);
  const Spectrogram       spectrogram = run(stft, empty);
  ASSERT_EQ(spectrogram.rows(), 1);
  for (index k = 0; k < 5; ++k) EXPECT_EQ(spectrogram.data()[k], 0.0);
}

// The padding holds L + W samples whatever the hop: a hop of 10^9 makes one
// frame without touching gigabytes.
TEST(STFT, HugeHopMakesOneFrameCheaply)
{
  STFT                          stft(4, 4, 1000000000);
  const ZorvicTensor<double, 1> audio = signal(100, 3);
  EXPECT_EQ(stft.numFrames(100), 1);
  const Spectrogram spectrogram = run(stft, audio);
  // Frame 0: zeros, zeros, x0, x1 under the window (0, .5, 1, .5).
  const double x0 = audio.data()[0], x1 = audio.data()[1];
  EXPECT_NEAR(spectrogram.data()[0], std::abs(x0 + 0.5 * x1), 1e-15);
}

TEST(STFTDeathTest, ExtentsOtherThanTheComputedOnesStop)
{
  STFT                          stft(4, 4, 2);
  const ZorvicTensor<double, 1> audio = signal(10, 1);
  Spectrogram                   tooFew(5, 3);
  EXPECT_DEATH(stft.process(audio, tooFew), "sameExtents");
}

TEST(STFTDeathTest, HopBelowOneStops) { EXPECT_DEATH(STFT(4, 4, 0), "hopSize >= 1"); }

} // namespace
} // namespace algorithm
} // namespace zorvic
