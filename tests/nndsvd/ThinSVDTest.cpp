#include "tests/data/AssertionText.hpp"

#include <algorithms/ThinSVD.hpp>

#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <Eigen/SVD>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace zorvic {
namespace algorithm {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;
using LongMatrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;

// Each call has its own generator, so a matrix depends only on its arguments and not on the order
// of the cases. Changing the loop order would change the data.
MatrixXd uniform(index rows, index cols, double low, double high, unsigned seed)
{
  std::mt19937                           generator(seed);
  std::uniform_real_distribution<double> draw(low, high);
  MatrixXd                               a(rows, cols);
  for (index j = 0; j < cols; ++j)
    for (index i = 0; i < rows; ++i) a(i, j) = draw(generator);
  return a;
}

// Identical frames (rows) with a few non-zero bins, like the magnitude
// spectrogram of a stationary sine.
MatrixXd sineFrames(index frames, index bins)
{
  MatrixXd    a = MatrixXd::Zero(frames, bins);
  const index peak = bins / 3;
  a.col(peak - 1).setConstant(2.9);
  a.col(peak).setConstant(12.0);
  a.col(peak + 1).setConstant(3.1);
  return a;
}

// rows x values.size() with the given singular values and random vectors.
MatrixXd withValues(index rows, const VectorXd& values, unsigned seed)
{
  const index    cols = values.size();
  const MatrixXd left =
      Eigen::HouseholderQR<MatrixXd>(uniform(rows, cols, -1.0, 1.0, seed)).householderQ() *
      MatrixXd::Identity(rows, cols);
  const MatrixXd right =
      Eigen::HouseholderQR<MatrixXd>(uniform(cols, cols, -1.0, 1.0, seed + 1)).householderQ();
  return left * values.asDiagonal() * right.transpose();
}

// Values in groups of four equal ones, then a pair 1e-12 apart: the vectors
// of each group are determined only together and must come out orthogonal.
VectorXd clusteredValues()
{
  VectorXd values(42);
  for (index i = 0; i < 40; ++i) values(i) = 1.0 / double(1 + i / 4);
  values(40) = 0.01;
  values(41) = 0.01 - 1e-12;
  return values;
}

// Every instruction set this processor runs.
std::vector<algebra::DensePath> paths()
{
  if (algebra::hasAVX2FMA()) return {algebra::DensePath::kBaseline, algebra::DensePath::kAVX2FMA};
  return {algebra::DensePath::kBaseline};
}

std::string nameOf(algebra::DensePath path)
{
  return path == algebra::DensePath::kBaseline ? "baseline" : "AVX2 and FMA";
}

// The name becomes part of the test name, so it must be unique within the list and free of spaces
// and punctuation.
struct Case
{
  std::string name;
  MatrixXd    a;
};

// The constant and sine-frame matrices are those on which the divide-and-
// conquer result has been seen to fail its check: they take the rank-revealing
// fallback, the others the first path.
std::vector<Case> cases()
{
  MatrixXd oneRow = MatrixXd::Zero(30, 12);
  oneRow.row(7) = uniform(1, 12, 0.0, 1.0, 3);
  MatrixXd oneColumn = MatrixXd::Zero(12, 30);
  oneColumn.col(4) = uniform(12, 1, 0.0, 1.0, 4);
  return {
      {"RandomNonNegativeTall", uniform(60, 25, 0.0, 1.0, 1)},
      {"RandomNonNegativeWide", uniform(25, 60, 0.0, 1.0, 2)},
      {"RandomSignedSquare", uniform(30, 30, -1.0, 1.0, 5)},
      {"RankTenProduct", uniform(40, 10, 0.0, 1.0, 6) * uniform(10, 30, 0.0, 1.0, 7)},
      {"ClusteredValues", withValues(90, clusteredValues(), 51)},
      {"ClusteredValuesWide", withValues(90, clusteredValues(), 53).transpose()},
      {"AllZero", MatrixXd::Zero(12, 7)},
      {"ConstantTall", MatrixXd::Constant(1000, 33, 0.37)},
      {"ConstantWide", MatrixXd::Constant(100, 129, 2.0).transpose()},
      {"SineFramesShort", sineFrames(20, 33)},
      {"SineFramesWide", sineFrames(200, 65).transpose()},
      {"OneNonZeroRow", oneRow},
      {"OneNonZeroColumn", oneColumn},
      {"SingleRow", uniform(1, 40, 0.0, 1.0, 8)},
      {"SingleColumn", uniform(40, 1, 0.0, 1.0, 9)},
      {"OneByOne", MatrixXd::Constant(1, 1, -3.0)},
  };
}

// GoogleTest finds this overload through the namespace of Case and prints the name in failure
// messages instead of the raw object.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The one checker of every successful decomposition. The singular values'
// squares are the eigenvalues of the smaller Gram matrix, computed in long
// double on a scaled by its largest magnitude, so that huge and tiny matrices
// are checked alike; the vectors satisfy A v_i = s_i u_i and A^T u_i = s_i v_i
// with orthonormal columns, for all k of them, for a leading few of those and
// for a decomposition asked for only those few. Run on every instruction set.
void expectDecomposition(const MatrixXd& a, algebra::DensePath path)
{
  SCOPED_TRACE(nameOf(path));
  ThinSVD svd(0, path);
  ASSERT_TRUE(svd.compute(a));
  EXPECT_EQ(svd.info(), Eigen::Success);
  const index k = std::min(a.rows(), a.cols());
  const auto& s = svd.singularValues();
  ASSERT_EQ(s.size(), k);
  if (k == 0) return;

  const double magnitude = std::max(a.cwiseAbs().maxCoeff(), std::numeric_limits<double>::min());
  const LongMatrix al = a.cast<long double>() / static_cast<long double>(magnitude);
  const LongMatrix gram =
      a.rows() <= a.cols() ? LongMatrix(al * al.transpose()) : LongMatrix(al.transpose() * al);
  Eigen::SelfAdjointEigenSolver<LongMatrix> eigen(gram, Eigen::EigenvaluesOnly);
  const double largest = double(std::sqrt(std::max(eigen.eigenvalues()(k - 1), 0.0L)));
  for (index i = 0; i < k; ++i)
  {
    EXPECT_GE(s(i), 0.0);
    if (i > 0)
    {
      EXPECT_LE(s(i), s(i - 1));
    }
    const double scaled = s(i) / magnitude;
    const double expectedSquare = double(eigen.eigenvalues()(k - 1 - i));
    EXPECT_NEAR(scaled * scaled, expectedSquare, 1e-12 * largest * largest) << "value " << i;
  }

  // The same values when only two vectors are wanted, and at least those two.
  const index wanted = std::min<index>(2, k);
  ThinSVD     few(0, path);
  ASSERT_TRUE(few.compute(a, [&](const VectorXd& values) {
    EXPECT_EQ(values.size(), k);
    return wanted;
  }));
  // (The values are equal to rounding: a decomposition may take either path.)
  EXPECT_LE((few.singularValues() - s).cwiseAbs().maxCoeff(), 1e-13 * s(0));
  ASSERT_GE(few.vectorCount(), wanted);
  ASSERT_EQ(svd.vectorCount(), k);

  const double scale = s(0) > 0.0 ? s(0) : 1.0;
  for (const auto& [decomposition, count] :
       {std::pair<const ThinSVD*, index>{&svd, k}, {&svd, wanted}, {&few, wanted}})
  {
    const MatrixXd u = decomposition->leftSingularVectors(count);
    const MatrixXd v = decomposition->rightSingularVectors(count);
    ASSERT_EQ(u.rows(), a.rows());
    ASSERT_EQ(u.cols(), count);
    ASSERT_EQ(v.rows(), a.cols());
    ASSERT_EQ(v.cols(), count);
    const MatrixXd identity = MatrixXd::Identity(count, count);
    EXPECT_LT((u.transpose() * u - identity).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((v.transpose() * v - identity).cwiseAbs().maxCoeff(), 1e-12);
    const VectorXd sv = s.head(count);
    EXPECT_LT((a * v - u * sv.asDiagonal()).cwiseAbs().maxCoeff() / scale, 1e-12);
    EXPECT_LT((a.transpose() * u - v * sv.asDiagonal()).cwiseAbs().maxCoeff() / scale, 1e-12);
  }
}

class ThinSVDCases : public ::testing::TestWithParam<Case>
{};

TEST_P(ThinSVDCases, IsADecomposition)
{
  for (const algebra::DensePath path : paths()) expectDecomposition(GetParam().a, path);
}

INSTANTIATE_TEST_SUITE_P(Matrices, ThinSVDCases, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// a = p q^T has s0 = |p| |q|, u0 = +-p / |p|, v0 = +-q / |q|, all other values 0.
struct RankOne
{
  std::string name;
  VectorXd    p, q;
};

std::vector<RankOne> rankOneCases()
{
  VectorXd bins = VectorXd::Zero(257);
  bins.segment(85, 4) << 0.2, 6.1, 12.4, 5.9;
  // A single 1 at index 17: used as p it leaves one non-zero row in the product, used as q one
  // non-zero column.
  VectorXd row = VectorXd::Zero(40);
  row(17) = 1.0;
  return {
      // The size of a default spectrogram's bins, where a plain
      // divide-and-conquer SVD has been seen to fail.
      {"Constant", VectorXd::Constant(600, 0.37), VectorXd::Ones(513)},
      {"SineFrames", VectorXd::Ones(300), bins},
      {"SineFramesTransposed", bins, VectorXd::Ones(300)},
      {"OneNonZeroRow", row, uniform(25, 1, 0.5, 1.0, 11)},
      {"OneNonZeroColumn", uniform(25, 1, 0.5, 1.0, 12), row},
      {"RowVector", VectorXd::Constant(1, 2.0), uniform(50, 1, 0.0, 1.0, 13)},
      {"ColumnVector", uniform(50, 1, 0.0, 1.0, 14), VectorXd::Constant(1, 2.0)},
      {"Huge", VectorXd::Constant(80, 1e300), VectorXd::Ones(30)},
      {"Tiny", VectorXd::Constant(80, 1e-300), VectorXd::Ones(30)},
  };
}

void PrintTo(const RankOne& c, std::ostream* os) { *os << c.name; }

class ThinSVDRankOne : public ::testing::TestWithParam<RankOne>
{};

TEST_P(ThinSVDRankOne, MatchesTheClosedForm)
{
  for (const algebra::DensePath path : paths())
  {
    SCOPED_TRACE(nameOf(path));
    const RankOne& c = GetParam();
    const MatrixXd a = c.p * c.q.transpose();
    expectDecomposition(a, path);
    ThinSVD svd(0, path);
    ASSERT_TRUE(svd.compute(a));
    const VectorXd& s = svd.singularValues();
    const double    s0 = c.p.stableNorm() * c.q.stableNorm();
    EXPECT_NEAR(s(0), s0, 1e-13 * s0);
    for (index i = 1; i < s.size(); ++i) EXPECT_LE(s(i), 1e-13 * s0) << "value " << i;

    const VectorXd u0 = svd.leftSingularVectors(1).col(0);
    const VectorXd v0 = svd.rightSingularVectors(1).col(0);
    const double   sign = u0.dot(c.p) < 0 ? -1.0 : 1.0;
    EXPECT_LT((sign * u0 - c.p.stableNormalized()).cwiseAbs().maxCoeff(), 1e-13);
    EXPECT_LT((sign * v0 - c.q.stableNormalized()).cwiseAbs().maxCoeff(), 1e-13);

    // Vectors beyond the first are unit vectors orthogonal to it.
    const index    count = std::min<index>(3, s.size());
    const MatrixXd u = svd.leftSingularVectors(count);
    const MatrixXd v = svd.rightSingularVectors(count);
    EXPECT_LT((u.transpose() * u - MatrixXd::Identity(count, count)).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((v.transpose() * v - MatrixXd::Identity(count, count)).cwiseAbs().maxCoeff(), 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Matrices, ThinSVDRankOne, ::testing::ValuesIn(rankOneCases()),
                         [](const ::testing::TestParamInfo<RankOne>& info) {
                           return info.param.name;
                         });

// A matrix large enough for several blocks of reflectors, with singular
// values 2^-i spread apart: every instruction set agrees with a one-sided
// Jacobi SVD (no QR first) to rounding, vectors up to sign.
TEST(ThinSVD, BlockedPathsMatchJacobi)
{
  const index    rows = 700, cols = 150;
  const MatrixXd left =
      Eigen::HouseholderQR<MatrixXd>(uniform(rows, cols, -1.0, 1.0, 21)).householderQ() *
      MatrixXd::Identity(rows, cols);
  const MatrixXd right =
      Eigen::HouseholderQR<MatrixXd>(uniform(cols, cols, -1.0, 1.0, 22)).householderQ();
  VectorXd spread(cols);
  for (index i = 0; i < cols; ++i) spread(i) = std::pow(2.0, -0.2 * double(i));
  const MatrixXd                   a = left * spread.asDiagonal() * right.transpose();
  const Eigen::JacobiSVD<MatrixXd> jacobi(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
  for (const algebra::DensePath path : paths())
  {
    SCOPED_TRACE(nameOf(path));
    ThinSVD svd(0, path);
    ASSERT_TRUE(svd.compute(a));
    EXPECT_LT((svd.singularValues() - jacobi.singularValues()).cwiseAbs().maxCoeff(), 1e-13);
    const index    count = 40;
    const MatrixXd u = svd.leftSingularVectors(count), v = svd.rightSingularVectors(count);
    for (index i = 0; i < count; ++i)
    {
      const double sign = u.col(i).dot(jacobi.matrixU().col(i)) < 0 ? -1.0 : 1.0;
      EXPECT_LT((sign * u.col(i) - jacobi.matrixU().col(i)).cwiseAbs().maxCoeff(), 1e-11) << i;
      EXPECT_LT((sign * v.col(i) - jacobi.matrixV().col(i)).cwiseAbs().maxCoeff(), 1e-11) << i;
    }
  }
}

// Matrices at the edges of the doubles: a NaN or an infinite element is
// refused, singular values beyond the largest double are a numerical issue,
// and magnitudes whose squares would overflow or underflow decompose as any
// other; each in both orientations.
struct Extreme
{
  std::string            name;
  MatrixXd               a;
  Eigen::ComputationInfo info;
};

std::vector<Extreme> extremeCases()
{
  const double         nan = std::numeric_limits<double>::quiet_NaN();
  const double         inf = std::numeric_limits<double>::infinity();
  std::vector<Extreme> cases;
  const struct
  {
    const char* name;
    double      value;
  } nonFinite[] = {{"NaN", nan}, {"Infinity", inf}, {"NegativeInfinity", -inf}};
  for (const auto& bad : nonFinite)
    for (index position : {0, 17, 59})
    {
      MatrixXd a = MatrixXd::Constant(6, 10, 1.0);
      a(position % 6, position / 6) = bad.value;
      cases.push_back(
          {std::string(bad.name) + "At" + std::to_string(position), a, Eigen::InvalidInput});
    }
  MatrixXd mixed = uniform(30, 12, 0.0, 1.0, 41);
  mixed.col(3) *= 1e200;
  mixed.col(7) *= 1e-200;
  cases.push_back(
      {"BeyondTheLargestDouble", MatrixXd::Constant(100, 50, 1e308), Eigen::NumericalIssue});
  cases.push_back({"SquaresOverflow", 1e300 * uniform(40, 20, 0.0, 1.0, 42), Eigen::Success});
  cases.push_back({"SquaresUnderflow", 1e-300 * uniform(40, 20, 0.0, 1.0, 43), Eigen::Success});
  cases.push_back({"MixedMagnitudes", mixed, Eigen::Success});
  return cases;
}

void PrintTo(const Extreme& c, std::ostream* os) { *os << c.name; }

class ThinSVDExtremes : public ::testing::TestWithParam<Extreme>
{};

TEST_P(ThinSVDExtremes, SucceedOrReportWhy)
{
  const Extreme& c = GetParam();
  for (const MatrixXd& a : {MatrixXd(c.a), MatrixXd(c.a.transpose())})
  {
    for (const algebra::DensePath path : paths())
    {
      if (c.info == Eigen::Success)
      {
        expectDecomposition(a, path);
        continue;
      }
      ThinSVD svd(0, path);
      EXPECT_FALSE(svd.compute(a));
      EXPECT_EQ(svd.info(), c.info);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Matrices, ThinSVDExtremes, ::testing::ValuesIn(extremeCases()),
                         [](const ::testing::TestParamInfo<Extreme>& info) {
                           return info.param.name;
                         });

TEST(ThinSVD, EmptyMatrices)
{
  for (const MatrixXd& a : {MatrixXd(0, 5), MatrixXd(5, 0), MatrixXd(0, 0)})
  {
    ThinSVD svd;
    ASSERT_TRUE(svd.compute(a));
    EXPECT_EQ(svd.singularValues().size(), 0);
    // Asking for zero vectors is allowed and still gives a matrix with the full number of rows.
    EXPECT_EQ(svd.leftSingularVectors(0).rows(), a.rows());
    EXPECT_EQ(svd.rightSingularVectors(0).rows(), a.cols());
  }
}

TEST(ThinSVDDeathTest, VectorsExistOnlyAfterSuccessAndAsFarAsKept)
{
  const std::string kept =
      testing::assertionText("mInfo == Eigen::Success && count >= 0 && count <= mVectorCount");
  ThinSVD failed;
  ASSERT_FALSE(failed.compute(MatrixXd::Constant(3, 3, std::numeric_limits<double>::infinity())));
  EXPECT_DEATH(failed.leftSingularVectors(1), kept);
  EXPECT_DEATH(failed.rightSingularVectors(1), kept);

  ThinSVD wide;
  ASSERT_TRUE(wide.compute(uniform(3, 8, 0.0, 1.0, 31)));
  EXPECT_DEATH(wide.leftSingularVectors(4), kept);
  EXPECT_DEATH(wide.rightSingularVectors(4), kept);
  EXPECT_DEATH(wide.rightSingularVectors(-1), kept);

  ThinSVD twoWanted;
  ASSERT_TRUE(twoWanted.compute(uniform(40, 30, 0.0, 1.0, 32), [](const VectorXd&) { return 2; }));
  ASSERT_EQ(twoWanted.vectorCount(), 2);
  EXPECT_DEATH(twoWanted.leftSingularVectors(3), kept);
}

// A second decomposition with the same object forgets the first.
TEST(ThinSVD, ReusedObjectDecomposesAfresh)
{
  ThinSVD svd;
  ASSERT_TRUE(svd.compute(uniform(50, 20, 0.0, 1.0, 21)));
  ASSERT_FALSE(svd.compute(MatrixXd::Constant(4, 4, std::numeric_limits<double>::quiet_NaN())));
  const MatrixXd a = uniform(8, 30, 0.0, 1.0, 22);
  ASSERT_TRUE(svd.compute(a));
  EXPECT_EQ(svd.singularValues().size(), 8);
  const MatrixXd v = svd.rightSingularVectors(8);
  EXPECT_EQ(v.rows(), 30);
  EXPECT_LT((a * v - svd.leftSingularVectors(8) * svd.singularValues().asDiagonal()).norm(),
            1e-12 * a.norm());
}

} // namespace
} // namespace algorithm
} // namespace zorvic
