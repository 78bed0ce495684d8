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

// Deterministic, dense, sign-mixed columns from a fixed linear congruential
// sequence: no shared random state is touched.
Matrix probeVectors(Index k)
{
  constexpr Index count = 4;
  Matrix          probes(k, count);
  std::uint64_t   state = 20240611u;
  for (Index j = 0; j < count; ++j)
    for (Index i = 0; i < k; ++i)
    {
      state = (state * 48271u) % 2147483647u;
      probes(i, j) = double(state) / 1073741823.5 - 1.0;
    }
  return probes;
}

// Finite, sorted non-negative singular values whose squares sum to the
// squared norm of r, and r * P = U * diag(s) * V^T * P, U^T U P = P and
// V^T V P = P on fixed probe vectors P. All O(k^2).
using VectorOut = Eigen::Ref<Vector>;

bool isDecompositionOf(const Matrix& r, const Eigen::Ref<const Vector>& s,
                       const Eigen::Ref<const Matrix>& u, const Eigen::Ref<const Matrix>& v)
{
  if (!s.allFinite() || !u.allFinite() || !v.allFinite()) return false;
  for (Index i = 0; i < s.size(); ++i)
    if (s(i) < 0.0 || (i > 0 && s(i) > s(i - 1))) return false;

  const Index  k = r.rows();
  const double tolerance = 256.0 * std::numeric_limits<double>::epsilon() * double(k);
  const double normR = r.norm();
  if (std::abs(s.norm() - normR) > tolerance * normR) return false;

  const Matrix probes = probeVectors(k);
  const double normProbes = probes.norm();
  const Matrix vtp = v.transpose() * probes;
  const Matrix residual = r * probes - u * (s.asDiagonal() * vtp);
  const Matrix uOrth = u.transpose() * (u * probes) - probes;
  const Matrix vOrth = v * vtp - probes;
  return residual.norm() <= tolerance * normR * normProbes &&
         uOrth.norm() <= tolerance * normProbes && vOrth.norm() <= tolerance * normProbes;
}

// A k x k factor in storage of the caller's.
Eigen::Map<Matrix> sized(std::vector<double>& factor, Index k)
{
  factor.resize(static_cast<std::size_t>(k * k));
  return Eigen::Map<Matrix>(factor.data(), k, k);
}

// The factors are sized only once the SVD's own temporary work is freed, so
// that they reuse its memory rather than add to its peak.
bool divideAndConquer(const Matrix& r, VectorOut s, std::vector<double>& u, std::vector<double>& v)
{
  Eigen::BDCSVD<Matrix> svd(r, Eigen::ComputeThinU | Eigen::ComputeThinV);
  if (svd.info() != Eigen::Success) return false;
  const Index        k = r.rows();
  Eigen::Map<Matrix> left = sized(u, k), right = sized(v, k);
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

  Eigen::Map<Matrix> u = sized(leftFactor, k), v = sized(rightFactor, k);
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

bool decomposeTriangular(const double* a, Index lda, Index k, double* s, std::vector<double>& u,
                         std::vector<double>& v)
{
  const Matrix factor =
      Eigen::Map<const Matrix, 0, Eigen::OuterStride<>>(a, k, k, Eigen::OuterStride<>(lda))
          .triangularView<Eigen::Upper>();
  Eigen::Map<Vector> values(s, k);
  return divideAndConquer(factor, values, u, v) || revealingRank(factor, values, u, v);
}

} // namespace

extern const DenseKernels kernels;
const DenseKernels        kernels{factorQR, applyQ, decomposeTriangular};

} // namespace ZORVIC_DENSE_NAMESPACE
} // namespace algebra
} // namespace zorvic
