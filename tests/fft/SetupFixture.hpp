#pragma once

#include "fft/ZorvicFFT.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace zorvic {
namespace fft {
namespace test {

// A test that owns one setup serving every transform up to 2^MaxLog2 points.
template <typename T, std::uint64_t MaxLog2>
class SetupFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    createSetup(&mSetup, MaxLog2);
    ASSERT_NE(mSetup, nullptr);
  }
  void TearDown() override { destroySetup(mSetup); }

  FFTSetup<T>* mSetup = nullptr;
};

} // namespace test
} // namespace fft
} // namespace zorvic
