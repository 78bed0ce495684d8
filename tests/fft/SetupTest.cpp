// Setups: the twiddle tables bit for bit, small and refused sizes, and
// allocation failure.

#include "fft/ZorvicFFT.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// Running out of memory: under AddressSanitizer large allocations are made to
// fail (and its leak check at exit sees any table left behind); elsewhere on
// Linux a child process runs with little address space.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
  return "allocator_may_return_null=1:max_allocation_size_mb=16";
}
#define ZORVIC_TEST_MEMORY_LIMIT_IN_PROCESS 1
#elif defined(__linux__) && !defined(__SANITIZE_THREAD__)
#include <sys/resource.h>
#include <unistd.h>
#define ZORVIC_TEST_MEMORY_LIMIT_IN_CHILD 1
#endif

namespace zorvic {
namespace fft {
namespace {

template <typename T>
bool sameBits(T a, T b)
{
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
class SetupTest : public ::testing::Test
{};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SetupTest, Precisions);

// real[j] = cos theta_j, imag[j] = sin theta_j with theta_j = (-j * pi) / h in
// double, h = 2^(L-1), a float table rounding each value once.
TYPED_TEST(SetupTest, TablesHoldTheRootsOfUnityBitForBit)
{
  using T = TypeParam;
  const std::uint64_t maxLog2 = 14;
  FFTSetup<T>*        setup = nullptr;
  createSetup(&setup, maxLog2);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->maxLog2, maxLog2);
  for (std::uint64_t level = 3; level <= maxLog2; ++level)
  {
    const SplitComplex<T>& table = setup->tables[level - 3];
    const std::size_t      h = std::size_t(1) << (level - 1);
    ASSERT_EQ(table.imag, table.real + h) << "level " << level;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.real) % 32, 0u) << "level " << level;
    for (std::size_t j = 0; j < h; ++j)
    {
      const double theta = (-static_cast<double>(j) * 3.141592653589793) / static_cast<double>(h);
      ASSERT_TRUE(sameBits(table.real[j], static_cast<T>(std::cos(theta))))
          << "level " << level << " j " << j;
      ASSERT_TRUE(sameBits(table.imag[j], static_cast<T>(std::sin(theta))))
          << "level " << level << " j " << j;
    }
  }
  for (std::uint64_t slot = maxLog2 - 2; slot < kTableCount; ++slot)
    EXPECT_EQ(setup->tables[slot].real, nullptr);
  destroySetup(setup);
}

// Arrays off a 32-byte boundary read the wide levels' tables from copies: the
// same bits, with element s on a boundary for a group that starts there.
TYPED_TEST(SetupTest, ShiftedCopiesHoldTheTablesBitsWithElementSOnABoundary)
{
  using T = TypeParam;
  const std::uint64_t maxLog2 = 14;
  FFTSetup<T>*        setup = nullptr;
  createSetup(&setup, maxLog2);
  ASSERT_NE(setup, nullptr);
  ASSERT_EQ(FFTSetup<T>::kShifts, 32 / sizeof(T) - 1);
  for (std::uint64_t level = 3; level <= maxLog2; ++level)
  {
    const SplitComplex<T>& table = setup->tables[level - 3];
    const std::size_t      h = std::size_t(1) << (level - 1);
    const bool             wide = h * sizeof(T) >= 1024;
    for (std::size_t s = 1; s <= FFTSetup<T>::kShifts; ++s)
    {
      const SplitComplex<T>& copy = setup->shiftedTables[level - 3][s - 1];
      if (!wide)
      {
        EXPECT_EQ(copy.real, nullptr) << "level " << level << " shift " << s;
        continue;
      }
      ASSERT_NE(copy.real, nullptr) << "level " << level << " shift " << s;
      ASSERT_EQ(copy.imag, copy.real + h) << "level " << level << " shift " << s;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy.real + s) % 32, 0u)
          << "level " << level << " shift " << s;
      EXPECT_EQ(std::memcmp(copy.real, table.real, 2 * h * sizeof(T)), 0)
          << "level " << level << " shift " << s;
    }
  }
  destroySetup(setup);
}

// theta_0 is a negated zero; cos of the double nearest -pi/2 is not 0.
TEST(SetupTest, LevelThreeKeepsTheSignedZeroAndTheRoundedQuarterTurn)
{
  FFTSetup<double>* setup = nullptr;
  createSetup(&setup, 3);
  ASSERT_NE(setup, nullptr);
  const SplitComplex<double>& table = setup->tables[0];
  EXPECT_EQ(table.real[0], 1.0);
  EXPECT_EQ(table.imag[0], 0.0);
  EXPECT_TRUE(std::signbit(table.imag[0]));
  EXPECT_GT(table.real[2], 0.0);
  EXPECT_LT(table.real[2], 1e-16);
  EXPECT_EQ(table.imag[2], -1.0);
  EXPECT_EQ(table.real[1], std::cos(-3.141592653589793 / 4));
  EXPECT_EQ(table.imag[3], std::sin(-3 * 3.141592653589793 / 4));
  destroySetup(setup);
}

// Below level 3 there is no table, yet the complex transforms up to 8 points
// and the real ones up to 4 need none.
TYPED_TEST(SetupTest, SetupsWithoutTablesServeTheSmallTransforms)
{
  using T = TypeParam;
  for (std::uint64_t maxLog2 : {0u, 1u, 2u})
  {
    FFTSetup<T>* setup = nullptr;
    createSetup(&setup, maxLog2);
    ASSERT_NE(setup, nullptr);
    for (const SplitComplex<T>& table : setup->tables) EXPECT_EQ(table.real, nullptr);

    // An impulse transforms to all ones.
    T               re[8] = {1}, im[8] = {};
    SplitComplex<T> data(re, im);
    fft(setup, &data, 3);
    for (int k = 0; k < 8; ++k)
    {
      EXPECT_EQ(re[k], T(1));
      EXPECT_EQ(im[k], T(0));
    }
    T               packedRe[2] = {1, 0}, packedIm[2] = {0, 0};
    SplitComplex<T> packed(packedRe, packedIm);
    rfft(setup, &packed, 2);
    EXPECT_EQ(packedRe[0], T(2));
    EXPECT_EQ(packedRe[1], T(2));
    EXPECT_EQ(packedIm[0], T(2));
    EXPECT_EQ(packedIm[1], T(0));
    destroySetup(setup);
  }
}

TYPED_TEST(SetupTest, DestroyingNullDoesNothing)
{
  destroySetup(static_cast<FFTSetup<TypeParam>*>(nullptr));
}

// The record has 28 slots (levels 3 to 30): a larger size is refused with a
// null setup, and nothing is written past the record.
TYPED_TEST(SetupTest, SizesAboveTheLastTableSlotAreRefused)
{
  for (std::uint64_t maxLog2 :
       {std::uint64_t(31), std::uint64_t(63), std::uint64_t(64), ~std::uint64_t(0)})
  {
    auto* setup = reinterpret_cast<FFTSetup<TypeParam>*>(std::uintptr_t(0x1000));
    createSetup(&setup, maxLog2);
    EXPECT_EQ(setup, nullptr) << "maxLog2 " << maxLog2;
  }
}

#if defined(ZORVIC_TEST_MEMORY_LIMIT_IN_PROCESS) || defined(ZORVIC_TEST_MEMORY_LIMIT_IN_CHILD)
// The level-27 table alone is 1 GB: some level fails, and the setup is null.
bool createSetupFailsWhenMemoryRunsOut()
{
  auto* setup = reinterpret_cast<FFTSetup<double>*>(std::uintptr_t(0x1000));
  createSetup(&setup, 27);
  return setup == nullptr;
}
#endif

#if defined(ZORVIC_TEST_MEMORY_LIMIT_IN_PROCESS)
TEST(SetupTest, AllocationFailureGivesNoSetup) { EXPECT_TRUE(createSetupFailsWhenMemoryRunsOut()); }
#elif defined(ZORVIC_TEST_MEMORY_LIMIT_IN_CHILD)
[[noreturn]] void createSetupWithLittleAddressSpace()
{
  const rlim_t limit = rlim_t(64) << 20;
  const rlimit r{limit, limit};
  if (setrlimit(RLIMIT_AS, &r) != 0) _exit(2);
  _exit(createSetupFailsWhenMemoryRunsOut() ? 0 : 1);
}

TEST(SetupTest, AllocationFailureGivesNoSetup)
{
  EXPECT_EXIT(createSetupWithLittleAddressSpace(), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace fft
} // namespace zorvic
