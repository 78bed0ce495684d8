// The decomposition, the factors and the magnitudes come out the same, bit
// for bit, whatever the number of threads; the helper threads hand back a
// task's failure and every task runs once.

#include "algebra/WorkerTeam.hpp"
#include "algorithms/NNDSVD.hpp"
#include "algorithms/STFT.hpp"
#include "algorithms/ThinSVD.hpp"
#include "data/ZorvicTensor.hpp"

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvic {
namespace algorithm {
namespace {

using Eigen::MatrixXd;

// Each test first makes a reference run on one thread, and every count here is compared with that
// run.
constexpr index kThreadCounts[] = {2, 3, 8};

MatrixXd uniform(index rows, index cols, unsigned seed)
{
  std::mt19937                           generator(seed);
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  MatrixXd                               a(rows, cols);
  for (index i = 0; i < a.size(); ++i) a.data()[i] = draw(generator);
  return a;
}

// The shapes are compared first, so memcmp reads only as many bytes as both matrices hold.
// Comparing bytes is stricter than operator==: 0.0 and -0.0 count as different, so even a changed
// sign of zero is noticed.
bool sameBits(const MatrixXd& a, const MatrixXd& b)
{
  return a.rows() == b.rows() && a.cols() == b.cols() &&
         std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<std::size_t>(a.size())) == 0;
}

// The members own their numbers, so they outlive the ThinSVD that is local to decompose(). The
// singular values are stored as a matrix of one column to let sameBits() take all three.
struct Decomposition
{
  MatrixXd s, u, v;
};

// The count may not exceed the smaller dimension of a. The check is an EXPECT because ASSERT
// macros return without a value and so do not compile in a function that returns one.
Decomposition decompose(const MatrixXd& a, index threads, index count)
{
  ThinSVD svd(threads);
  EXPECT_TRUE(svd.compute(a));
  return {svd.singularValues(), svd.leftSingularVectors(count), svd.rightSingularVectors(count)};
}

// Several blocks of reflectors and several groups of columns and rows, so
// that the work really is split; tall and wide, full rank and degenerate.
TEST(ThreadCount, ThinSVDIsTheSameForAnyNumberOfThreads)
{
  // Two constant columns make a matrix of rank one, so all singular values but the first are zero
  // up to rounding.
  MatrixXd sine = MatrixXd::Zero(600, 97);
  sine.col(30).setConstant(12.0);
  sine.col(31).setConstant(3.0);
  const std::vector<std::pair<std::string, MatrixXd>> matrices = {
      {"tall", uniform(700, 150, 1)},
      {"wide", uniform(150, 700, 2)},
      {"constant", MatrixXd::Constant(600, 97, 0.37)},
      {"sine", sine},
  };
  for (const auto& [name, a] : matrices)
  {
    // The product is taken before the integer division: 150 * 2 / 3 gives 100 vectors, 97 * 2 / 3
    // gives 64.
    const index         count = std::min(a.rows(), a.cols()) * 2 / 3;
    const Decomposition alone = decompose(a, 1, count);
    for (index threads : kThreadCounts)
    {
      const Decomposition shared = decompose(a, threads, count);
      EXPECT_TRUE(sameBits(alone.s, shared.s)) << name << " " << threads;
      EXPECT_TRUE(sameBits(alone.u, shared.u)) << name << " " << threads;
      EXPECT_TRUE(sameBits(alone.v, shared.v)) << name << " " << threads;
    }
  }
}

TEST(ThreadCount, NNDSVDFactorsAreTheSameForAnyNumberOfThreads)
{
  const ZorvicTensor<double, 2> x = [] {
    const MatrixXd          m = uniform(500, 97, 3);
    ZorvicTensor<double, 2> t(m.rows(), m.cols());
    // The assignment writes through asEigen into the tensor, whose size must already match m.
    asEigen<Eigen::Matrix>(t) = m;
    return t;
  }();
  for (index method : {0, 3})
  {
    auto run = [&](index threads) {
      ZorvicTensor<double, 2> w(60, 97), h(500, 60);
      // Each run builds its own NNDSVD, so nothing carries over from one thread count to the next.
      const index             rank = NNDSVD(threads).process(x, w, h, 1, 60, 0.8, method);
      // A run that kept few components would compare little, so a rank of 32 or less fails the
      // test.
      EXPECT_GT(rank, 32);
      // The factors are copied into matrices because w and h end with the lambda.
      return std::make_pair(MatrixXd(asEigen<Eigen::Matrix>(w)),
                            MatrixXd(asEigen<Eigen::Matrix>(h)));
    };
    const auto alone = run(1);
    for (index threads : kThreadCounts)
    {
      const auto shared = run(threads);
      EXPECT_TRUE(sameBits(alone.first, shared.first)) << method << " " << threads;
      EXPECT_TRUE(sameBits(alone.second, shared.second)) << method << " " << threads;
    }
  }
}

TEST(ThreadCount, STFTMagnitudesAreTheSameForAnyNumberOfThreads)
{
  ZorvicTensor<float, 1> audio(40000);
  // The float factor comes first, so i * i is never formed as an integer. The phase step is about
  // 0.002 * i, which passes pi near i = 1571 and folds from there on, so the frames differ widely.
  for (index i = 0; i < audio.size(); ++i) audio.data()[i] = std::sin(0.001f * i * i);
  auto run = [&](index threads) {
    STFT                    stft(256, 256, 64, threads);
    ZorvicTensor<double, 2> magnitudes(stft.numFrames(audio.size()), stft.frameSize());
    stft.process(audio, magnitudes);
    return MatrixXd(asEigen<Eigen::Matrix>(magnitudes));
  };
  const MatrixXd alone = run(1);
  for (index threads : kThreadCounts) EXPECT_TRUE(sameBits(alone, run(threads))) << threads;
}

TEST(WorkerTeam, RunsEveryTaskOnceAndHandsBackAFailure)
{
  algebra::WorkerTeam team(4, 100);
  for (int round = 0; round < 3; ++round)
  {
    // Atomics cannot be copied or moved, so the vector gets its full size at once; a new one per
    // round starts from zero while the team is reused.
    std::vector<std::atomic<int>> runs(100);
    team.forEach(100, [&](std::ptrdiff_t i) { ++runs[static_cast<std::size_t>(i)]; });
    for (const std::atomic<int>& count : runs) ASSERT_EQ(count.load(), 1);
  }
  // The exception is thrown inside a task but has to come out of forEach in the calling thread.
  EXPECT_THROW(team.forEach(50,
                            [](std::ptrdiff_t i) {
                              if (i == 7) throw std::runtime_error("task 7");
                            }),
               std::runtime_error);
  // The team is whole again after a failure.
  std::atomic<int> total{0};
  team.forEach(10, [&](std::ptrdiff_t) { ++total; });
  EXPECT_EQ(total.load(), 10);
}

} // namespace
} // namespace algorithm
} // namespace zorvic
