// The body of the dense kernels, included once per instruction set by a
// source that first defines ZORVIC_DENSE_NAMESPACE (the namespace of its
// kernels) and ZORVIC_DENSE_EIGEN (the name Eigen takes in it). Renaming Eigen
// keeps the instances of its templates of each instruction set apart: the
// linker would otherwise keep one copy of each for all callers.

#define Eigen ZORVIC_DENSE_EIGEN

#include "algebra/DenseKernels.hpp"

#include <Eigen/Core>
#include <Eigen/Householder>
#include <Eigen/QR>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Eigen 3.4.0's deflation step reads perm(l - 1) at l = 0 when the first kept
// entry lies past the one being perturbed (seen on the factor of a constant
// matrix): out of bounds, and a crash in an optimised build. This is its
// step with that index kept in range; a result it spoils is caught by the
// check that follows every SVD here.
template <>
inline void Eigen::BDCSVD<Eigen::MatrixXd>::perturbCol0(const ArrayRef& col0, const ArrayRef& diag,
                                                        const IndicesRef& perm,
                                                        const VectorType& singVals,
                                                        const ArrayRef& shifts, const ArrayRef& mus,
                                                        ArrayRef zhat)
{
  const Index n = col0.size();
  const Index m = perm.size();
  if (m == 0)
  {
    zhat.setZero();
    return;
  }
  const Index lastIdx = perm(m - 1);
  for (Index k = 0; k < n; ++k)
  {
    if (col0(k) == 0.0)
    {
      zhat(k) = 0.0;
      continue;
    }
    const double dk = diag(k);
    double       prod = (singVals(lastIdx) + dk) * (mus(lastIdx) + (shifts(lastIdx) - dk));
    for (Index l = 0; l < m; ++l)
    {
      const Index i = perm(l);
      if (i == k) continue;
      const Index j = i < k ? i : l > 0 ? perm(l - 1) : i;
      prod *= ((singVals(j) + dk) / ((diag(i) + dk))) *
              ((mus(j) + (shifts(j) - dk)) / ((diag(i) - dk)));
    }
    const double root = std::sqrt(prod);
    zhat(k) = col0(k) > 0.0 ? root : -root;
  }
}

namespace zorvic {
namespace algebra {
namespace ZORVIC_DENSE_NAMESPACE {
namespace {

using Index = std::ptrdiff_t;
using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;

// Reflectors per block.
constexpr Index kBlock = 32;

using BlockMatrix =
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, kBlock, kColumnsPerTask>;
using BlockFactor =
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, kBlock, kBlock>;

Index taskCount(Index columns) { return (columns + kColumnsPerTask - 1) / kColumnsPerTask; }

// c -= V * op(T) * V^T * c for the unit lower trapezoidal V: the block
// reflector H = I - V T V^T (transposed = true applies H^T).
template <typename Vectors, typename Target>
void applyBlockReflector(const Vectors& vectors, const BlockFactor& t, bool transposed, Target&& c)
{
  const Eigen::TriangularView<const Vectors, Eigen::UnitLower> v(vectors);
  BlockMatrix                                                  products = v.adjoint() * c;
  if (transposed)
    products = t.template triangularView<Eigen::Upper>().adjoint() * products;
  else
    products = t.template triangularView<Eigen::Upper>() * products;
  c.noalias() -= v * products;
}

void factorQR(double* a, Index rows, Index cols, double* tau, WorkerTeam& team)
{
  Eigen::Map<Matrix> matrix(a, rows, cols);
  Eigen::Map<Vector> coefficients(tau, cols);
  Vector             workspace(cols);
  BlockFactor        t;
  for (Index k = 0; k < cols; k += kBlock)
  {
    const Index size = std::min(kBlock, cols - k);
    const Index blockRows = rows - k;
    const Index trailing = cols - k - size;
    auto        panel = matrix.block(k, k, blockRows, size);
    auto        panelCoefficients = coefficients.segment(k, size);
    Eigen::internal::householder_qr_inplace_unblocked(panel, panelCoefficients, workspace.data());
    if (trailing == 0) break;
    t.resize(size, size);
    Eigen::internal::make_block_householder_triangular_factor(t, panel, panelCoefficients);
    const Index first = k + size;
    team.forEach(taskCount(trailing), [&](Index task) {
      const Index column = first + task * kColumnsPerTask;
      const Index width = std::min(kColumnsPerTask, cols - column);
      applyBlockReflector(panel, t, true, matrix.block(k, column, blockRows, width));
    });
  }
}

void applyQ(const double* a, Index rows, Index cols, const double* tau, double* c, Index count,
            WorkerTeam& team)
{
  const Eigen::Map<const Matrix> matrix(a, rows, cols);
  const Eigen::Map<const Vector> coefficients(tau, cols);
  Eigen::Map<Matrix>             target(c, rows, count);
  const Index                    blocks = (cols + kBlock - 1) / kBlock;
  std::vector<BlockFactor>       factors(static_cast<std::size_t>(blocks));
  team.forEach(blocks, [&](Index b) {
    const Index  k = b * kBlock;
    const Index  size = std::min(kBlock, cols - k);
    BlockFactor& t = factors[static_cast<std::size_t>(b)];
    t.resize(size, size);
    Eigen::internal::make_block_householder_triangular_factor(t, matrix.block(k, k, rows - k, size),
                                                              coefficients.segment(k, size));
  });
  // Q = H_1 ... H_blocks: each group of columns takes the last block first.
  team.forEach(taskCount(count), [&](Index task) {
    const Index column = task * kColumnsPerTask;
    const Index width = std::min(kColumnsPerTask, count - column);
    for (Index b = blocks - 1; b >= 0; --b)
    {
      const Index k = b * kBlock;
      const Index size = std::min(kBlock, cols - k);
      applyBlockReflector(matrix.block(k, k, rows - k, size), factors[static_cast<std::size_t>(b)],
                          false, target.block(k, column, rows - k, width));
    }
  });
}

// Fills x, column by column, with deterministic, dense, sign-mixed values in
// [-1, 1] from a fixed linear congruential sequence: no shared random state
// is touched.
void fillPseudoRandom(Eigen::Ref<Matrix> x, std::uint64_t seed)
{
  std::uint64_t state = seed;
  for (Index j = 0; j < x.cols(); ++j)
    for (Index i = 0; i < x.rows(); ++i)
    {
      state = (state * 48271u) % 2147483647u;
      x(i, j) = double(state) / 1073741823.5 - 1.0;
    }
}

Matrix probeVectors(Index k)
{
  Matrix probes(k, 4);
  fillPseudoRandom(probes, 20240611u);
  return probes;
}

// Finite, sorted non-negative singular values whose squares sum to the
// squared norm of r, and, for the c leading vectors U and V given, on fixed
// probe vectors P: r * V * P = U * S * P, r^T * U * P = V * S * P,
// U^T * U * P = P and V^T * V * P = P. All O(k * c).
using VectorOut = Eigen::Ref<Vector>;

bool isDecompositionOf(const Matrix& r, const Eigen::Ref<const Vector>& s,
                       const Eigen::Ref<const Matrix>& u, const Eigen::Ref<const Matrix>& v)
{
  if (!s.allFinite() || !u.allFinite() || !v.allFinite()) return false;
  for (Index i = 0; i < s.size(); ++i)
    if (s(i) < 0.0 || (i > 0 && s(i) > s(i - 1))) return false;

  const Index  k = r.rows(), c = u.cols();
  const double tolerance = 256.0 * std::numeric_limits<double>::epsilon() * double(k);
  const double normR = r.norm();
  if (std::abs(s.norm() - normR) > tolerance * normR) return false;
  if (c == 0) return true;

  const Matrix probes = probeVectors(c);
  const double normProbes = probes.norm();
  const Matrix scaled = s.head(c).asDiagonal() * probes;
  const Matrix up = u * probes, vp = v * probes;
  const Matrix residual = r * vp - u * scaled;
  const Matrix transposedResidual = r.transpose() * up - v * scaled;
  const Matrix uOrth = u.transpose() * up - probes;
  const Matrix vOrth = v.transpose() * vp - probes;
  const double bound = tolerance * normR * normProbes;
  return residual.norm() <= bound && transposedResidual.norm() <= bound &&
         uOrth.norm() <= tolerance * normProbes && vOrth.norm() <= tolerance * normProbes;
}

// A k x count factor in storage of the caller's.
Eigen::Map<Matrix> sized(std::vector<double>& factor, Index k, Index count)
{
  factor.resize(static_cast<std::size_t>(k * count));
  return Eigen::Map<Matrix>(factor.data(), k, count);
}

// The factors are sized only once the SVD's own temporary work is freed, so
// that they reuse its memory rather than add to its peak.
bool divideAndConquer(const Matrix& r, VectorOut s, std::vector<double>& u, std::vector<double>& v)
{
  Eigen::BDCSVD<Matrix> svd(r, Eigen::ComputeThinU | Eigen::ComputeThinV);
  if (svd.info() != Eigen::Success) return false;
  const Index        k = r.rows();
  Eigen::Map<Matrix> left = sized(u, k, k), right = sized(v, k, k);
  s = svd.singularValues();
  left = svd.matrixU();
  right = svd.matrixV();
  return isDecompositionOf(r, s, left, right);
}

// R * P = Q2 * [T; R22] with a negligible R22, so R ~ Q2 * [T; 0] * P^T, and
// the SVD of the wide block T = Ut * St * Vt^T (with Vt completed to a
// square orthogonal matrix) gives R = (Q2 * diag(Ut, I)) * diag(St, 0) * (P * Vt)^T.
// The Jacobi SVD is taken of the tall T^T = Vt * St * Ut^T.
bool revealingRank(const Matrix& r, VectorOut s, std::vector<double>& leftFactor,
                   std::vector<double>& rightFactor)
{
  const Index                              k = r.rows();
  const Eigen::ColPivHouseholderQR<Matrix> pivoted(r);
  const Index                              kept = pivoted.rank();

  Eigen::Map<Matrix> u = sized(leftFactor, k, k), v = sized(rightFactor, k, k);
  s.setZero();
  u.setIdentity();
  Matrix vt = Matrix::Identity(k, k);
  if (kept > 0)
  {
    const Matrix blockT = pivoted.matrixQR()
                              .topRows(kept)
                              .template triangularView<Eigen::Upper>()
                              .toDenseMatrix()
                              .transpose();
    Eigen::JacobiSVD<Matrix> svd(blockT, Eigen::ComputeFullU | Eigen::ComputeFullV);
    s.head(kept) = svd.singularValues();
    u.topLeftCorner(kept, kept) = svd.matrixV();
    vt = svd.matrixU();
  }
  u.applyOnTheLeft(pivoted.householderQ());
  v.noalias() = pivoted.colsPermutation() * vt;
  return isDecompositionOf(r, s, u, v);
}

// An upper bidiagonal B (diagonal d, superdiagonal e) of order k as its
// Golub-Kahan form: the symmetric tridiagonal T of order 2k with a zero
// diagonal and the off-diagonal d_1, e_1, d_2, ..., e_(k-1), d_k. T has the
// eigenvalues +-s_i, and its eigenvector for +s_i interleaves v_i and u_i
// (B v_i = s_i u_i), each half of norm 1 / sqrt(2). Its values and vectors
// come from a tridiagonal, whatever the signs of d and e, with no squaring.
struct GolubKahan
{
  explicit GolubKahan(const Matrix& bidiagonal)
  {
    const Index k = bidiagonal.rows();
    offDiagonal.resize(static_cast<std::size_t>(2 * k - 1));
    for (Index i = 0; i < k; ++i)
    {
      offDiagonal[static_cast<std::size_t>(2 * i)] = bidiagonal(i, i);
      if (i + 1 < k) offDiagonal[static_cast<std::size_t>(2 * i + 1)] = bidiagonal(i, i + 1);
    }
    squares.resize(offDiagonal.size());
    for (std::size_t i = 0; i < offDiagonal.size(); ++i)
    {
      squares[i] = offDiagonal[i] * offDiagonal[i];
      largest = std::max(largest, std::abs(offDiagonal[i]));
    }
    // The smallest pivot the Sturm counts admit, as where it would overflow.
    smallestPivot = std::numeric_limits<double>::min() * std::max(1.0, largest * largest);
  }

  Index order() const { return static_cast<Index>(offDiagonal.size()) + 1; }

  std::vector<double> offDiagonal;
  std::vector<double> squares;
  double              largest{0.0};
  double              smallestPivot{0.0};
};

// Values bisected at once: independent Sturm sequences side by side keep the
// divider's pipeline full, where one sequence would wait on each division.
// Each group of four is a GCC vector, which the compiler maps onto the vector
// registers of the instruction set (two halves where they hold two doubles).
constexpr Index kLaneWidth = 4;
constexpr Index kLaneGroups = 4;
constexpr Index kBisectionLanes = kLaneWidth * kLaneGroups;
using Lane = double __attribute__((vector_size(kLaneWidth * sizeof(double))));
using LaneCount = std::int64_t __attribute__((vector_size(kLaneWidth * sizeof(double))));

// Singular values first .. first + count - 1 (count <= kBisectionLanes, the
// largest first), each to the last bit its bisection of T can resolve: the
// i-th largest is the point below which T has 2k - 1 - i eigenvalues.
void bisectValues(const GolubKahan& t, Index first, Index count, double* s)
{
  const Index n = t.order();
  LaneCount   target[kLaneGroups];
  Lane        low[kLaneGroups], high[kLaneGroups];
  for (Index lane = 0; lane < kBisectionLanes; ++lane)
  {
    target[lane / kLaneWidth][lane % kLaneWidth] = n - 1 - (first + std::min(lane, count - 1));
    low[lane / kLaneWidth][lane % kLaneWidth] = 0.0;
    high[lane / kLaneWidth][lane % kLaneWidth] = 2.0 * t.largest * (1.0 + 1e-15);
  }
  const Lane pivot = Lane{} + t.smallestPivot;
  // Enough halvings to shrink the first interval below one unit in the last
  // place of its largest value.
  for (int halving = 0; halving < 60; ++halving)
  {
    Lane      middle[kLaneGroups], q[kLaneGroups];
    LaneCount below[kLaneGroups];
    for (Index g = 0; g < kLaneGroups; ++g)
    {
      middle[g] = 0.5 * (low[g] + high[g]);
      q[g] = -middle[g];
      // A comparison gives -1 where it holds: below counts down.
      below[g] = q[g] < 0.0;
    }
    for (Index i = 1; i < n; ++i)
    {
      const double square = t.squares[static_cast<std::size_t>(i - 1)];
      for (Index g = 0; g < kLaneGroups; ++g)
      {
        const Lane magnitude = q[g] < 0.0 ? -q[g] : q[g];
        const Lane guarded = magnitude < pivot ? -pivot : q[g];
        q[g] = -middle[g] - square / guarded;
        below[g] += q[g] < 0.0;
      }
    }
    for (Index g = 0; g < kLaneGroups; ++g)
    {
      const LaneCount past = -below[g] > target[g];
      high[g] = past ? middle[g] : high[g];
      low[g] = past ? low[g] : middle[g];
    }
  }
  for (Index lane = 0; lane < count; ++lane)
    s[first + lane] = 0.5 * (low[lane / kLaneWidth][lane % kLaneWidth] +
                             high[lane / kLaneWidth][lane % kLaneWidth]);
}

// The LU factors, with partial pivoting, of T - shift * I.
class ShiftedTridiagonal
{
public:
  explicit ShiftedTridiagonal(Index n)
      : mLower(std::size_t(n)), mDiagonal(std::size_t(n)), mUpper(std::size_t(n)),
        mUpper2(std::size_t(n)), mSwapped(std::size_t(n))
  {}

  // A zero pivot becomes the smallest relative perturbation, as inverse
  // iteration needs a solution, not an exact one.
  void factor(const GolubKahan& t, double shift)
  {
    const Index  n = t.order();
    const double perturbation = std::numeric_limits<double>::epsilon() * t.largest;
    for (Index i = 0; i < n; ++i) mDiagonal[i] = -shift;
    for (Index i = 0; i + 1 < n; ++i) mLower[i] = mUpper[i] = t.offDiagonal[std::size_t(i)];
    for (Index i = 0; i + 1 < n; ++i)
    {
      mUpper2[i] = 0.0;
      mSwapped[i] = std::abs(mDiagonal[i]) < std::abs(mLower[i]);
      if (!mSwapped[i])
      {
        if (mDiagonal[i] == 0.0) mDiagonal[i] = perturbation;
        const double f = mLower[i] / mDiagonal[i];
        mLower[i] = f;
        mDiagonal[i + 1] -= f * mUpper[i];
      }
      else
      {
        const double f = mDiagonal[i] / mLower[i];
        mDiagonal[i] = mLower[i];
        mLower[i] = f;
        const double upper = mUpper[i];
        mUpper[i] = mDiagonal[i + 1];
        mDiagonal[i + 1] = upper - f * mDiagonal[i + 1];
        if (i + 2 < n)
        {
          mUpper2[i] = mUpper[i + 1];
          mUpper[i + 1] = -f * mUpper[i + 1];
        }
      }
    }
    if (mDiagonal[n - 1] == 0.0) mDiagonal[n - 1] = perturbation;
  }

  // x = (T - shift * I)^-1 * x.
  void solve(Eigen::Ref<Vector> x) const
  {
    const Index n = x.size();
    for (Index i = 0; i + 1 < n; ++i)
    {
      if (!mSwapped[i])
        x(i + 1) -= mLower[i] * x(i);
      else
      {
        const double xi = x(i);
        x(i) = x(i + 1);
        x(i + 1) = xi - mLower[i] * x(i);
      }
    }
    x(n - 1) /= mDiagonal[n - 1];
    if (n > 1) x(n - 2) = (x(n - 2) - mUpper[n - 2] * x(n - 1)) / mDiagonal[n - 2];
    for (Index i = n - 3; i >= 0; --i)
      x(i) = (x(i) - mUpper[i] * x(i + 1) - mUpper2[i] * x(i + 2)) / mDiagonal[i];
  }

private:
  std::vector<double> mLower, mDiagonal, mUpper, mUpper2;
  std::vector<char>   mSwapped;
};

// Makes each cluster of z's columns orthonormal: a column whose value lies
// within a thousandth of T's norm of the one before joins its cluster, as
// the eigenvectors of close values come out of inverse iteration mixed. The
// Householder QR keeps each column's span with those before it.
void orthonormaliseClusters(Matrix& z, const double* s, double separation, WorkerTeam& team)
{
  const Index n = z.rows(), count = z.cols();
  Vector      tau;
  for (Index first = 0, last; first < count; first = last)
  {
    for (last = first + 1; last < count && s[last - 1] - s[last] <= separation;) ++last;
    const Index size = last - first;
    if (size == 1)
    {
      z.col(first).normalize();
      continue;
    }
    Matrix cluster = z.middleCols(first, size);
    tau.resize(size);
    factorQR(cluster.data(), n, size, tau.data(), team);
    auto q = z.middleCols(first, size);
    q.setIdentity();
    applyQ(cluster.data(), n, size, tau.data(), q.data(), size, team);
  }
}

// Eigenvectors of T for its count largest eigenvalues s_0 .. s_(count-1), by
// inverse iteration from fixed pseudo-random starts: two solves each, then
// the vectors of close values made orthonormal. With a shift this accurate a
// solve all but removes the eigenvectors of other values, except those of
// values as close as the shift's error, whose mix is any vector of their
// common space, which the orthonormalisation then completes.
Matrix eigenvectors(const GolubKahan& t, const double* s, Index count, WorkerTeam& team)
{
  const Index n = t.order();
  Matrix      z(n, count);
  team.forEach(count, [&](Index j) {
    ShiftedTridiagonal shifted(n);
    shifted.factor(t, s[j]);
    auto x = z.col(j);
    fillPseudoRandom(x, 20240611u + std::uint64_t(j));
    shifted.solve(x);
    x.normalize();
    shifted.solve(x);
  });
  orthonormaliseClusters(z, s, 2e-3 * t.largest, team);
  return z;
}

// The SVD through the bidiagonal form r = Qu * B * Qv^T: all singular values
// of B by bisection, on the team, then only the wanted vectors, from T's
// eigenvectors carried back through Qu and Qv. Fails, leaving the caller to
// decompose r otherwise, when r is zero (no shift tells its vectors apart)
// or the result does not pass the check.
bool bidiagonalSVD(const Matrix& r, VectorOut s, const VectorsWanted& wanted,
                   std::vector<double>& leftFactor, std::vector<double>& rightFactor,
                   Index& vectors, WorkerTeam& team)
{
  const Index                                           k = r.rows();
  const Eigen::internal::UpperBidiagonalization<Matrix> bidiagonalization(r);
  const GolubKahan t(bidiagonalization.bidiagonal().toDenseMatrix());
  if (!(t.largest > 0.0) || !std::isfinite(t.largest)) return false;

  const Index groups = (k + kBisectionLanes - 1) / kBisectionLanes;
  team.forEach(groups, [&](Index group) {
    const Index first = group * kBisectionLanes;
    bisectValues(t, first, std::min(kBisectionLanes, k - first), s.data());
  });
  vectors = std::clamp(wanted.count(wanted.context, s.data(), k), Index(0), k);

  const Matrix       z = eigenvectors(t, s.data(), vectors, team);
  Eigen::Map<Matrix> u = sized(leftFactor, k, vectors), v = sized(rightFactor, k, vectors);
  for (Index i = 0; i < k; ++i)
  {
    v.row(i) = z.row(2 * i);
    u.row(i) = z.row(2 * i + 1);
  }
  for (Index j = 0; j < vectors; ++j)
  {
    u.col(j).normalize();
    v.col(j).normalize();
  }
  // Qu and Qv through the blocked kernel of Q. Eigen keeps Qu's reflectors
  // below the diagonal with their coefficients on it, and Qv's, which act on
  // rows 1 .. k - 1, right of the superdiagonal with theirs on it.
  const Matrix& reflectors = bidiagonalization.householder();
  const Vector  uCoefficients = reflectors.diagonal();
  applyQ(reflectors.data(), k, k, uCoefficients.data(), u.data(), vectors, team);
  if (k > 1)
  {
    const Matrix vReflectors = reflectors.transpose().bottomLeftCorner(k - 1, k - 1);
    const Vector vCoefficients = reflectors.template diagonal<1>();
    Matrix       lower = v.bottomRows(k - 1);
    applyQ(vReflectors.data(), k - 1, k - 1, vCoefficients.data(), lower.data(), vectors, team);
    v.bottomRows(k - 1) = lower;
  }
  return isDecompositionOf(r, s, u, v);
}

bool decomposeTriangular(const double* a, Index lda, Index k, double* s,
                         const VectorsWanted& wanted, std::vector<double>& u,
                         std::vector<double>& v, Index& vectors, WorkerTeam& team)
{
  const Matrix factor =
      Eigen::Map<const Matrix, 0, Eigen::OuterStride<>>(a, k, k, Eigen::OuterStride<>(lda))
          .triangularView<Eigen::Upper>();
  Eigen::Map<Vector> values(s, k);
  if (bidiagonalSVD(factor, values, wanted, u, v, vectors, team)) return true;
  vectors = k;
  return divideAndConquer(factor, values, u, v) || revealingRank(factor, values, u, v);
}

} // namespace

extern const DenseKernels kernels;
const DenseKernels        kernels{factorQR, applyQ, decomposeTriangular};

} // namespace ZORVIC_DENSE_NAMESPACE
} // namespace algebra
} // namespace zorvic
