/*
 * Tests the factors that NNDSVD derives from a singular value decomposition of X, with frames as
 * rows and bins as columns. W holds one basis per row and H one activation per column. Method 0
 * uses the absolute singular vectors; the other method numbers tried here keep the dominant sign
 * part and raise small values to a floor. Most tests call run(), which fills both factors with -1
 * beforehand so that untouched cells can be told from written ones, and compare with a
 * decomposition known by hand. Others use an independent SVD, strided views and matrices handed
 * over.
 */
#include "tests/data/AssertionText.hpp"

#include <algorithms/NNDSVD.hpp>
#include <data/ZorvicTensor.hpp>

#include <Eigen/SVD>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace zorvic {
namespace algorithm {
namespace {

using Eigen::MatrixXd;
using Eigen::RowVectorXd;
using Eigen::VectorXd;
using testing::assertionText;
using Tensor = ZorvicTensor<double, 2>;

// The floor expected in the factors. Several tests compare with it exactly, so it has to be the
// very value the algorithm uses.
constexpr double eps = std::numeric_limits<double>::epsilon();

MatrixXd eigen(const Tensor& t) { return asEigen<Eigen::Matrix>(t); }

// Assigns element by element through an Eigen map, so the tensor owns a copy and row and column
// indices keep their meaning whatever the storage order.
Tensor tensorOf(const MatrixXd& m)
{
  Tensor t(m.rows(), m.cols());
  asEigen<Eigen::Matrix>(t) = m;
  return t;
}

// X (4 frames x 3 bins) = s1 a1 b1^T + s2 a2 b2^T, its singular values are
// 4, 2 and 0. The bases of the transpose are b1, b2 (and b3 = e3 for 0), the
// activations a1 and a2.
struct KnownSpectrogram
{
  // Members are initialized in the order they are declared, so x has to stay below the values it
  // is built from.
  const double   s1 = 4.0, s2 = 2.0;
  const VectorXd a1 = VectorXd::Constant(4, 0.5);
  // Unit length, as 1 + 1 + 1 + 9 = 12, and orthogonal to a1, as 1 + 1 + 1 - 3 = 0. Without both,
  // s1 and s2 would not be the singular values of x.
  const VectorXd a2 = (VectorXd(4) << 1, 1, 1, -3).finished() / std::sqrt(12.0);
  const VectorXd b1 = (VectorXd(3) << 1, 1, 0).finished() / std::sqrt(2.0);
  const VectorXd b2 = (VectorXd(3) << 1, -1, 0).finished() / std::sqrt(2.0);
  // No entry is negative, as a spectrogram requires. The smallest one outside the empty third bin
  // is in the last frame, first bin: about 1.414 - 1.225 = 0.189.
  const MatrixXd x = s1 * a1 * b1.transpose() + s2 * a2 * b2.transpose();

  // Incoming contents of W (3 bases) and H (3 activations).
  static constexpr double incoming = -1.0;
};

// Room for three components, the most that a matrix of 4 by 3 can have, so the rank can be
// anything up to 3 without reallocation.
struct Factors
{
  index  rank;
  Tensor w{3, 3}, h{4, 3};
};

// The -1 cannot come out of either method, which both give nonnegative factors, so a cell that
// still holds it was not written.
Factors run(const MatrixXd& x, index minRank, index maxRank, double amount, index method)
{
  Factors f;
  asEigen<Eigen::Matrix>(f.w).setConstant(KnownSpectrogram::incoming);
  asEigen<Eigen::Matrix>(f.h).setConstant(KnownSpectrogram::incoming);
  const Tensor input = tensorOf(x);
  f.rank = NNDSVD().process(input, f.w, f.h, minRank, maxRank, amount, method);
  return f;
}

struct RankCase
{
  double amount;
  index  minRank, maxRank, expected;
};

TEST(NNDSVDRank, FromCoverageMinimumAndMaximum)
{
  const KnownSpectrogram known;
  const double           nan = std::numeric_limits<double>::quiet_NaN();
  // Singular values 4, 2, 0: the running sums reach 2/3 and then 1 of the total.
  const std::vector<RankCase> table{
      {0.5, 1, 3, 1},  {0.6, 1, 3, 1}, {0.7, 1, 3, 2}, {0.9, 1, 3, 2},  {0.0, 2, 3, 2},
      {0.0, 3, 3, 3},  {0.5, 5, 3, 3}, {0.7, 1, 1, 1}, {nan, 2, 3, 2},  {1.5, 1, 3, 3},
      {-0.5, 2, 3, 2}, {0.5, 0, 3, 1}, {0.0, 4, 9, 3}, {0.5, 5, 10, 3},
  };
  for (const RankCase& c : table)
    for (index method : {0, 3})
      EXPECT_EQ(run(known.x, c.minRank, c.maxRank, c.amount, method).rank, c.expected)
          << "amount " << c.amount << ", min " << c.minRank << ", max " << c.maxRank;

  // Full coverage depends on rounding: the sum of the first two values may equal the total or fall
  // just short of it, so both 2 and 3 are right.
  const index full = run(known.x, 1, 3, 1.0, 3).rank;
  EXPECT_GE(full, 2);
  EXPECT_LE(full, 3);
}

TEST(NNDSVDDeathTest, NeedsACoverageOrAMinimum)
{
  const KnownSpectrogram known;
  EXPECT_DEATH(run(known.x, 0, 3, 0.0, 3), assertionText("amount > 0 || minRank > 0"));
}

// A coverage of 0.5 alone would give rank 1, which fits a factor with one component. The minimum
// of 2 is what makes the last two calls run out of room.
TEST(NNDSVDDeathTest, FactorsMustFitXAndTheRank)
{
  const KnownSpectrogram known;
  const Tensor           x = tensorOf(known.x);
  Tensor w(3, 3), h(4, 3), narrowW(3, 2), shortH(3, 3), fewBases(1, 3), fewActivations(4, 1);
  const std::string shapes = assertionText("W.cols() == X.cols() && H.rows() == X.rows()");
  const std::string room = assertionText("rank <= W.rows() && rank <= H.cols()");
  EXPECT_DEATH(NNDSVD().process(x, narrowW, h, 1, 3, 0.5, 3), shapes);
  EXPECT_DEATH(NNDSVD().process(x, w, shortH, 1, 3, 0.5, 3), shapes);
  EXPECT_DEATH(NNDSVD().process(x, fewBases, h, 2, 3, 0.5, 3), room);
  EXPECT_DEATH(NNDSVD().process(x, w, fewActivations, 2, 3, 0.5, 0), room);
}

void expectRow(const Tensor& t, index row, const VectorXd& expected, double tolerance)
{
  const MatrixXd m = eigen(t);
  for (index j = 0; j < expected.size(); ++j)
    EXPECT_NEAR(m(row, j), expected(j), tolerance) << "row " << row << ", column " << j;
}

void expectColumn(const Tensor& t, index col, const VectorXd& expected, double tolerance)
{
  const MatrixXd m = eigen(t);
  for (index i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(m(i, col), expected(i), tolerance) << "row " << i << ", column " << col;
}

// The whole singular value goes into the activation: 4 * 0.5 = 2 in each frame for the first
// component. Absolute values make the result independent of the sign the decomposition picks for a
// pair of vectors.
TEST(NNDSVD, NmfSvdTakesAbsoluteVectorsAndKeepsTheRest)
{
  const KnownSpectrogram known;
  const Factors          f = run(known.x, 1, 3, 0.7, 0);
  ASSERT_EQ(f.rank, 2);
  expectRow(f.w, 0, known.b1.cwiseAbs(), 1e-12);
  expectRow(f.w, 1, known.b2.cwiseAbs(), 1e-12);
  expectColumn(f.h, 0, known.s1 * known.a1.cwiseAbs(), 1e-12);
  expectColumn(f.h, 1, known.s2 * known.a2.cwiseAbs(), 1e-12);
  // Beyond the rank, the incoming values.
  expectRow(f.w, 2, VectorXd::Constant(3, KnownSpectrogram::incoming), 0.0);
  // With a tolerance of 0, EXPECT_NEAR asks for exact equality, so the third component must be
  // untouched in both factors.
  expectColumn(f.h, 2, VectorXd::Constant(4, KnownSpectrogram::incoming), 0.0);
}

// For the second component the positive parts have norms 0.707 and 0.5, product 0.354, and the
// negative parts 0.707 and 0.866, product 0.612. The negative pair wins, and its activation is
// sqrt(2 * 0.612), about 1.107.
TEST(NNDSVD, SignPartMethodsSplitTheScaleAndFloorEverything)
{
  const KnownSpectrogram known;
  // Component 2: the negative parts of b2 and a2 dominate (for either sign
  // of the pair): basis e2, activation e4 scaled by sqrt(s2 * |b2-| |a2-|).
  const double  lbd = std::sqrt(known.s2 * std::sqrt(6.0) / 4.0);
  const Factors reference = run(known.x, 1, 3, 0.7, 3);
  // 7 and -1 name no method of their own and must take the same path as 3.
  for (index method : {1, 2, 3, 7, -1})
  {
    const Factors f = run(known.x, 1, 3, 0.7, method);
    ASSERT_EQ(f.rank, 2);
    expectRow(f.w, 0, known.b1.cwiseAbs().cwiseMax(eps), 1e-12);
    // Here the vectors have one sign throughout, so nothing is split off. H gets the square root
    // of the singular value, 2 * 0.5 = 1 in each frame, and W stays at unit length.
    expectColumn(f.h, 0, std::sqrt(known.s1) * known.a1.cwiseAbs(), 1e-12);
    expectRow(f.w, 1, (VectorXd(3) << eps, 1, eps).finished(), 1e-12);
    expectColumn(f.h, 1, (VectorXd(4) << eps, eps, eps, lbd).finished(), 1e-12);
    // The floor reaches beyond the rank, and exact zeros become DBL_EPSILON.
    EXPECT_EQ(eigen(f.w)(0, 2), eps);
    EXPECT_EQ(eigen(f.w).row(2), RowVectorXd::Constant(3, eps));
    EXPECT_EQ(eigen(f.h).col(2), VectorXd::Constant(4, eps));
    // Every method but "NMF-SVD" gives the factors of "NNDSVD", bit for bit.
    EXPECT_EQ(eigen(f.w), eigen(reference.w)) << "method " << method;
    EXPECT_EQ(eigen(f.h), eigen(reference.h)) << "method " << method;
  }
}

// The third singular value is 0: basis e3, no activation, for both paths.
TEST(NNDSVD, NullComponentGetsAUnitBasisAndNoActivation)
{
  const KnownSpectrogram known;
  const VectorXd         e3 = (VectorXd(3) << 0, 0, 1).finished();
  // Coverage 0 with a minimum of 3 forces the zero singular value into the factors.
  const Factors          nmf = run(known.x, 3, 3, 0.0, 0);
  ASSERT_EQ(nmf.rank, 3);
  expectRow(nmf.w, 2, e3, 1e-12);
  expectColumn(nmf.h, 2, VectorXd::Zero(4), 1e-12);
  const Factors nndsvd = run(known.x, 3, 3, 0.0, 3);
  ASSERT_EQ(nndsvd.rank, 3);
  expectRow(nndsvd.w, 2, e3.cwiseMax(eps), 1e-12);
  // Looser than for method 0 because this path scales by a square root: a singular value that
  // rounding leaves near 1e-16 turns into an activation near 1e-8.
  expectColumn(nndsvd.h, 2, VectorXd::Zero(4), 1e-6);
  EXPECT_GE(eigen(nndsvd.h).minCoeff(), eps);
}

TEST(NNDSVD, WorksOnStridedViews)
{
  const KnownSpectrogram known;
  const Factors          contiguous = run(known.x, 1, 3, 0.7, 3);

  // X, W and H as blocks inside larger, offset tensors.
  Tensor bigX(7, 6), bigW(5, 8), bigH(9, 6);
  asEigen<Eigen::Matrix>(bigW).setConstant(KnownSpectrogram::incoming);
  asEigen<Eigen::Matrix>(bigH).setConstant(KnownSpectrogram::incoming);
  // A slice is given as start, size and stride, so x covers rows 2 to 5 and columns 1, 3 and 5.
  auto x = bigX(SliceSpec(2, 4, 1), SliceSpec(1, 3, 2));
  asEigen<Eigen::Matrix>(x) = known.x;
  auto w = bigW(SliceSpec(1, 3, 1), SliceSpec(2, 3, 1));
  auto h = bigH(SliceSpec(0, 4, 2), SliceSpec(3, 3, 1));
  EXPECT_EQ(NNDSVD().process(ZorvicTensorView<const double, 2>(x), w, h, 1, 3, 0.7, 3), 2);
  EXPECT_EQ(MatrixXd(asEigen<Eigen::Matrix>(w)), eigen(contiguous.w));
  EXPECT_EQ(MatrixXd(asEigen<Eigen::Matrix>(h)), eigen(contiguous.h));
  // Nothing outside the blocks is written.
  EXPECT_EQ((eigen(bigW).array() == KnownSpectrogram::incoming).count(), 40 - 9);
  // All 12 cells of the block must differ from the incoming value, including the third activation
  // beyond the rank, because method 3 applies its floor there too. The same holds for the 9 cells
  // of W.
  EXPECT_EQ((eigen(bigH).array() == KnownSpectrogram::incoming).count(), 54 - 12);
}

TEST(NNDSVD, NonFiniteInputLeavesTheFactorsUntouched)
{
  const KnownSpectrogram known;
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()})
    for (index method : {0, 1, 3})
    {
      MatrixXd x = known.x;
      x(2, 1) = bad;
      const Factors f = run(x, 1, 3, 0.5, method);
      // One bad entry makes the whole call fail, and it has to fail before the first write, since
      // the factors still hold their incoming values.
      EXPECT_EQ(f.rank, NNDSVD::failed);
      EXPECT_EQ(eigen(f.w), MatrixXd::Constant(3, 3, KnownSpectrogram::incoming));
      EXPECT_EQ(eigen(f.h), MatrixXd::Constant(4, 3, KnownSpectrogram::incoming));
    }
}

TEST(NNDSVD, SilenceGivesTheMinimumRankAndFiniteFactors)
{
  const MatrixXd silence = MatrixXd::Zero(4, 3);
  const Factors  nmf = run(silence, 2, 3, 0.5, 0);
  // The total is 0, so half of it is reached without any component and the minimum of 2 decides.
  ASSERT_EQ(nmf.rank, 2);
  EXPECT_EQ(eigen(nmf.h).leftCols(2), MatrixXd::Zero(4, 2));
  for (index i = 0; i < 2; ++i) EXPECT_NEAR(eigen(nmf.w).row(i).norm(), 1.0, 1e-12);

  const Factors nndsvd = run(silence, 2, 3, 0.5, 3);
  ASSERT_EQ(nndsvd.rank, 2);
  // All three columns are at the floor, the unused third one included, while method 0 gives exact
  // zeros for the two it computes.
  EXPECT_EQ(eigen(nndsvd.h), MatrixXd::Constant(4, 3, eps));
  EXPECT_TRUE(eigen(nndsvd.w).allFinite());
  EXPECT_GE(eigen(nndsvd.w).minCoeff(), eps);
  for (index i = 0; i < 2; ++i) EXPECT_NEAR(eigen(nndsvd.w).row(i).norm(), 1.0, 1e-12);
}

// Identical frames f with a few non-zero bins: X = 1 f^T, s0 = sqrt(n) |f|,
// basis 0 = f / |f|, activation 0 = sqrt(s0) / sqrt(n) in every frame.
TEST(NNDSVD, StationarySineSpectrogram)
{
  constexpr index frames = 300, bins = 257;
  VectorXd        f = VectorXd::Zero(bins);
  f.segment(85, 4) << 0.2, 6.1, 12.4, 5.9;
  Tensor x(frames, bins);
  asEigen<Eigen::Matrix>(x).rowwise() = f.transpose();
  const double s0 = std::sqrt(double(frames)) * f.norm();

  for (index method : {0, 3})
  {
    Tensor      w(4, bins), h(frames, 4);
    // X has only one independent row, so the minimum of 4 forces three components with singular
    // values that are zero up to rounding.
    const index rank = NNDSVD().process(x, w, h, 4, 4, 0.5, method);
    ASSERT_EQ(rank, 4);
    const MatrixXd wm = eigen(w), hm = eigen(h);
    EXPECT_TRUE(wm.allFinite());
    EXPECT_TRUE(hm.allFinite());
    const VectorXd basis =
        method == 0 ? VectorXd(f / f.norm()) : VectorXd((f / f.norm()).cwiseMax(eps));
    // With |f| about 15.03, s0 is about 260.3. Method 0 then gives 260.3 / 17.32, which is |f|
    // again, and method 3 gives 16.13 / 17.32, about 0.93.
    const double activation = (method == 0 ? s0 : std::sqrt(s0)) / std::sqrt(double(frames));
    expectRow(w, 0, basis, 1e-12);
    expectColumn(h, 0, VectorXd::Constant(frames, activation), 1e-10 * activation);
    // The other components carry (almost) nothing, on unit-norm bases.
    for (index i = 1; i < rank; ++i)
    {
      EXPECT_NEAR(wm.row(i).norm(), 1.0, 1e-9);
      // Relative to the first activation, with room for method 3, where the square root enlarges a
      // singular value that is only rounding error.
      EXPECT_LE(hm.col(i).maxCoeff(), 1e-6 * activation);
    }
  }
}

TEST(NNDSVD, SingleFrameOrSingleBin)
{
  const VectorXd spectrum = (VectorXd(5) << 0.5, 2.0, 0.0, 1.0, 0.25).finished();
  const double   s0 = spectrum.norm();

  // One frame: k = 1, any coverage counts 1, and a larger minimum is cut to 1.
  for (index minRank : {1, 3})
  {
    Tensor      w(3, 5), h(1, 3);
    const index rank = NNDSVD().process(tensorOf(spectrum.transpose()), w, h, minRank, 3, 0.1, 3);
    ASSERT_EQ(rank, 1);
    // The third bin is 0 in the spectrum, so it shows the floor in the basis.
    expectRow(w, 0, (spectrum / s0).cwiseMax(eps), 1e-14);
    EXPECT_NEAR(eigen(h)(0, 0), std::sqrt(s0), 1e-14);
  }

  // One bin.
  Tensor      w(2, 1), h(5, 2);
  // The only basis is the number 1, so with method 0 the activation is the input column itself.
  const index rank = NNDSVD().process(tensorOf(spectrum), w, h, 1, 2, 0.9, 0);
  ASSERT_EQ(rank, 1);
  EXPECT_NEAR(eigen(w)(0, 0), 1.0, 1e-14);
  expectColumn(h, 0, spectrum, 1e-14);
}

// "NMF-SVD" of a random spectrogram against an independent SVD: the absolute
// values of the vectors do not depend on their signs.
TEST(NNDSVD, NmfSvdOfRandomSpectrogramMatchesJacobi)
{
  // A fixed seed gives the same matrix on each run.
  std::mt19937                           generator(5);
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  MatrixXd                               x(12, 8);
  for (index i = 0; i < x.size(); ++i) x.data()[i] = draw(generator);

  // Decomposes the transpose, so U holds the bases over the bins and V the activations over the
  // frames.
  Eigen::JacobiSVD<MatrixXd> reference(x.transpose(), Eigen::ComputeThinU | Eigen::ComputeThinV);
  const VectorXd&            s = reference.singularValues();
  index                      expectedRank = 0;
  // Adds singular values until 80 percent of their sum is reached. The step expression does both
  // the adding and the counting, which is why the body is empty.
  for (double cum = 0; cum < 0.8 * s.sum(); cum += s(expectedRank++))
  {}

  Tensor      w(8, 8), h(12, 8);
  const index rank = NNDSVD().process(tensorOf(x), w, h, 1, 8, 0.8, 0);
  ASSERT_EQ(rank, expectedRank);
  // Makes sure that later components are compared too, not just the first one.
  ASSERT_GT(rank, 1);
  for (index i = 0; i < rank; ++i)
  {
    expectRow(w, i, reference.matrixU().col(i).cwiseAbs(), 1e-10);
    expectColumn(h, i, s(i) * reference.matrixV().col(i).cwiseAbs(), 1e-10);
  }
}

// Handing X over (column-major, no copy) gives the factors of the view, bit
// for bit, for every method and for tall and wide X; a non-finite X fails
// the same way.
TEST(NNDSVD, TakenOverMatrixGivesTheFactorsOfTheView)
{
  std::mt19937                           generator(6);
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  for (const auto& [rows, cols] : {std::pair<index, index>{90, 40}, {40, 90}})
  {
    MatrixXd x(rows, cols);
    for (index i = 0; i < x.size(); ++i) x.data()[i] = draw(generator);
    for (index method : {0, 3})
    {
      Tensor      wView(30, cols), hView(rows, 30), wTaken(30, cols), hTaken(rows, 30);
      const index viewRank = NNDSVD().process(tensorOf(x), wView, hView, 1, 30, 0.7, method);
      // The temporary copy is what gets handed over, so x is still intact for the calls that
      // follow.
      const index takenRank = NNDSVD().process(MatrixXd(x), wTaken, hTaken, 1, 30, 0.7, method);
      ASSERT_EQ(viewRank, takenRank);
      EXPECT_TRUE(eigen(wView).cwiseEqual(eigen(wTaken)).all()) << rows << " " << method;
      EXPECT_TRUE(eigen(hView).cwiseEqual(eigen(hTaken)).all()) << rows << " " << method;
      // Made to the rank: the same leading rows of W and columns of H.
      Tensor      wRanked, hRanked;
      // Starts from empty tensors: the call gives them their size once the rank is known, whereas
      // process needs room for up to 30 components in advance.
      const index rankedRank =
          NNDSVD().processToRank(MatrixXd(x), wRanked, hRanked, 1, 30, 0.7, method);
      ASSERT_EQ(viewRank, rankedRank);
      ASSERT_EQ(wRanked.rows(), viewRank);
      ASSERT_EQ(wRanked.cols(), cols);
      ASSERT_EQ(hRanked.rows(), rows);
      ASSERT_EQ(hRanked.cols(), viewRank);
      // Only the leading rows can match, since wView has 30 rows whatever the rank.
      EXPECT_TRUE(eigen(wView).topRows(viewRank).cwiseEqual(eigen(wRanked)).all()) << rows;
      EXPECT_TRUE(eigen(hView).leftCols(viewRank).cwiseEqual(eigen(hRanked)).all()) << rows;
    }
  }
  MatrixXd bad = MatrixXd::Ones(20, 10);
  bad(3, 4) = std::numeric_limits<double>::infinity();
  Tensor w(5, 10), h(20, 5);
  EXPECT_EQ(NNDSVD().process(MatrixXd(bad), w, h, 1, 5, 0.5, 0), NNDSVD::failed);
  Tensor untouchedW, untouchedH;
  // Moves bad itself, so this has to be its last use.
  EXPECT_EQ(NNDSVD().processToRank(std::move(bad), untouchedW, untouchedH, 1, 5, 0.5, 0),
            NNDSVD::failed);
  // On failure the outputs are not even allocated.
  EXPECT_EQ(untouchedW.size(), 0);
  EXPECT_EQ(untouchedH.size(), 0);
}

TEST(NNDSVDSignPart, TiesTakeTheNegativeParts)
{
  const VectorXd x = (VectorXd(2) << 3, -3).finished() / std::sqrt(18.0);
  const VectorXd y = (VectorXd(4) << 1, 0, -1, 0).finished() / std::sqrt(2.0);
  RowVectorXd    basis(2);
  VectorXd       activation(4);
  // Positive parts win only with a strictly larger product, so the equal products here pick the
  // negative ones. The outputs are already sized to fit x and y.
  detail::dominantSignPart(x, y, 8.0, basis, activation);
  // Both products are 1/2: the negative parts e2 and e3, scaled by sqrt(8 / 2).
  EXPECT_EQ(basis, (RowVectorXd(2) << 0, 1).finished());
  EXPECT_NEAR((activation - (VectorXd(4) << 0, 0, 2, 0).finished()).norm(), 0.0, 1e-15);
}

// x has no negative part and y no positive one, so both products of norms are 0 and neither pair
// can be scaled. The basis falls back to |x|, which still has unit length. Negating both vectors
// swaps the roles and must give the same result.
TEST(NNDSVDSignPart, NoDominantPartGivesTheAbsoluteBasisAndNoActivation)
{
  const VectorXd x = (VectorXd(3) << 0.6, 0.0, 0.8).finished();
  const VectorXd y = (VectorXd(2) << -1.0, 0.0).finished();
  RowVectorXd    basis(3);
  // Starts at 5 so that the expected zeros prove the activation was written.
  VectorXd       activation = VectorXd::Constant(2, 5.0);
  detail::dominantSignPart(x, y, 3.0, basis, activation);
  EXPECT_EQ(basis, x.transpose());
  EXPECT_EQ(activation, VectorXd::Zero(2));
  detail::dominantSignPart(-x, -y, 3.0, basis, activation);
  EXPECT_EQ(basis, x.transpose());
  EXPECT_EQ(activation, VectorXd::Zero(2));
}

} // namespace
} // namespace algorithm
} // namespace zorvic
