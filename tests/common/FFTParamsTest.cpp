/*
 * Pins down the arithmetic behind the transform settings: rounding to powers of two, replacing
 * automatic sizes with real ones, and remembering the last value seen with the direction it moved.
 * Rounding is checked against a table of extremes and against plain doubling loops for small
 * sizes. The settings carry raw numbers and a tracker for each, and the later tests show that
 * assignment moves the numbers alone.
 */
#include "clients/common/FFTParams.hpp"
#include "clients/common/ChangeTracker.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using zorvic::index;
using zorvic::client::ChangeTracker;
using zorvic::client::FFTParams;

constexpr index kIndexMax = std::numeric_limits<index>::max();
constexpr index kIndexMin = std::numeric_limits<index>::min();

// Independent reference: the powers of two by repeated doubling.
index smallestPowerOfTwoNotBelow(index x)
{
  // Yields 1 for zero and negative x, where nextPow2 gives 0, so the comparison loop has to start
  // at 1.
  index p = 1;
  while (p < x) p *= 2;
  return p;
}

// Strictly below: 8 gives 4, because the loop stops once 4 * 2 < 8 is false. For 1 there is no
// such power, hence 0.
index largestPowerOfTwoBelow(index x)
{
  index p = 1;
  while (p * 2 < x) p *= 2;
  return x > 1 ? p : 0;
}

TEST(NextPow2, RoundsUpAndDownAsDocumented)
{
  struct Case
  {
    index x;
    index up, down;
  };
  const std::vector<Case> cases = {
      {0, 0, 0},
      {1, 1, 0},
      {2, 2, 1},
      {5, 8, 4},
      {8, 8, 4},
      {1000, 1024, 512},
      {65536, 65536, 32768},
      {65537, 131072, 65536},
      {index(1) << 31, index(1) << 31, index(1) << 30},
      // Beyond 32 bits the rounding stays exact instead of wrapping to 0.
      {(index(1) << 31) + 1, index(1) << 32, index(1) << 31},
      {(index(1) << 32) + 1024, index(1) << 33, index(1) << 32},
      {index(1) << 62, index(1) << 62, index(1) << 61},
      // Above the largest power of two an index holds, rounding up saturates.
      {(index(1) << 62) + 1, index(1) << 62, index(1) << 62},
      {kIndexMax, index(1) << 62, index(1) << 62},
      {-5, 0, 0},
      {kIndexMin, 0, 0},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(FFTParams::nextPow2(c.x, true), c.up) << c.x;
    EXPECT_EQ(FFTParams::nextPow2(c.x, false), c.down) << c.x;
  }
}

TEST(NextPow2, MatchesDoublingForSmallSizes)
{
  for (index x = 1; x <= 5000; ++x)
  {
    ASSERT_EQ(FFTParams::nextPow2(x, true), smallestPowerOfTwoNotBelow(x)) << x;
    ASSERT_EQ(FFTParams::nextPow2(x, false), largestPowerOfTwoBelow(x)) << x;
  }
}

TEST(FFTParams, ResolvesAutomaticSizes)
{
  struct Case
  {
    index window, hop, fft;
    index hopSize, fftSize, frameSize;
  };
  // A hop of -1 or 0 becomes half the window, rounded down: 1023 gives 511. An FFT size of -1
  // becomes the power of two not below the window, so 1000 gives 1024, while 0 is kept. The frame
  // size is half the FFT size plus one: 1500 gives 751, and 0 gives 1.
  const std::vector<Case> cases = {
      {1024, -1, -1, 512, 1024, 513}, {1000, 0, -1, 500, 1024, 513},
      {1023, -1, -1, 511, 1024, 513}, {1024, 256, 1500, 256, 1500, 751},
      {1024, 256, 0, 256, 0, 1},      {4, 1, -1, 1, 4, 3},
  };
  for (const Case& c : cases)
  {
    const FFTParams p(c.window, c.hop, c.fft);
    EXPECT_EQ(p.winSize(), c.window);
    EXPECT_EQ(p.hopRaw(), c.hop);
    EXPECT_EQ(p.fftRaw(), c.fft);
    EXPECT_EQ(p.hopSize(), c.hopSize) << c.window << " " << c.hop << " " << c.fft;
    EXPECT_EQ(p.fftSize(), c.fftSize) << c.window << " " << c.hop << " " << c.fft;
    EXPECT_EQ(p.frameSize(), c.frameSize) << c.window << " " << c.hop << " " << c.fft;
  }
}

TEST(ChangeTracker, ReportsChangesAndTheirDirection)
{
  ChangeTracker<index> tracker(-1);
  EXPECT_EQ(tracker.direction(), 0);
  EXPECT_TRUE(tracker.changed(1000));
  EXPECT_EQ(tracker.direction(), 1);
  EXPECT_FALSE(tracker.changed(1000));
  // A repeated value leaves the direction of the last real change in place.
  EXPECT_EQ(tracker.direction(), 1);
  EXPECT_TRUE(tracker.changed(512));
  EXPECT_EQ(tracker.direction(), -1);
  EXPECT_EQ(tracker.previous(), 512);
}

TEST(ChangeTracker, DirectionIsRightAtTheEndsOfTheRange)
{
  // A difference of these would overflow; the direction must still be right.
  ChangeTracker<index> up(kIndexMin);
  EXPECT_TRUE(up.changed(kIndexMax));
  EXPECT_EQ(up.direction(), 1);

  ChangeTracker<index> down(kIndexMax);
  EXPECT_TRUE(down.changed(kIndexMin));
  EXPECT_EQ(down.direction(), -1);

  // Starting at -1 is already enough to overflow: kIndexMax - (-1) is one more than an index can
  // hold.
  ChangeTracker<index> fromAutomatic(-1);
  EXPECT_TRUE(fromAutomatic.changed(kIndexMax));
  EXPECT_EQ(fromAutomatic.direction(), 1);
}

TEST(FFTParams, AssignmentKeepsTheDestinationsTrackers)
{
  FFTParams stored(1024, -1, -1);
  stored = FFTParams(2048, 128, 4096);
  EXPECT_EQ(stored.winSize(), 2048);
  EXPECT_EQ(stored.hopRaw(), 128);
  EXPECT_EQ(stored.fftRaw(), 4096);
  // The trackers were seeded by the first constructor and still hold its values, although the
  // window is now 2048.
  EXPECT_EQ(stored.windowTracker().previous(), 1024);
  EXPECT_EQ(stored.hopTracker().previous(), -1);
  EXPECT_EQ(stored.fftTracker().previous(), -1);
  EXPECT_EQ(stored.fftTracker().direction(), 0);

  const FFTParams source(512, 64, 512);
  stored = source;
  EXPECT_EQ(stored.windowTracker().previous(), 1024);

  // Copy construction, unlike assignment, takes the trackers along: the window is 512 but its
  // tracker stays at 1024.
  const FFTParams copy(stored);
  EXPECT_EQ(copy.winSize(), 512);
  EXPECT_EQ(copy.windowTracker().previous(), 1024);
  EXPECT_EQ(copy.fftTracker().previous(), -1);
}

TEST(FFTParams, EqualityComparesTheNumbersOnly)
{
  FFTParams a(1024, -1, -1);
  FFTParams b(2048, -1, -1);
  b = a; // equal numbers, trackers still at 2048
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_NE(a.windowTracker().previous(), b.windowTracker().previous());
  // For a window of 1024 the automatic hop also resolves to 512, yet the two differ, because the
  // raw numbers are compared. The same goes for the FFT size below.
  EXPECT_TRUE(a != FFTParams(1024, 512, -1));
  EXPECT_TRUE(a != FFTParams(1024, -1, 1024));
}

} // namespace
