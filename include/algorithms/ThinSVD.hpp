#pragma once

// Thin singular value decomposition A = U * diag(s) * V^T of a dense real
// matrix, with k = min(rows, cols) singular values, checked before it is
// reported as a success.
//
// Eigen's divide-and-conquer SVD has been seen to report success while
// returning non-finite or wrong factors on exactly the matrices audio produces
// (a constant matrix, the rank-1 spectrogram of a stationary sine). So the
// matrix is first reduced by Householder QR (of A, or of A^T when A is wide)
// to its k x k triangular factor R, whose divide-and-conquer SVD is verified:
// finite, sorted non-negative singular values, and a residual and
// orthonormality test against R on a few fixed probe vectors. A result that
// fails is recomputed by a rank-revealing QR of R, whose negligible trailing
// block is dropped, followed by a Jacobi SVD of the remaining rows (few for a
// nearly rank-deficient R, the case that fails), and verified again.
//
// The reduction is also what makes the decomposition fast on the long, thin
// matrices of spectrograms: the SVD works on k x k, and the singular vectors
// of the long side are formed only on request, only as many as are asked for,
// by applying Q to that many columns.

#include "data/ZorvicAssert.hpp"
#include "data/ZorvicIndex.hpp"

#include <Eigen/Core>
#include <Eigen/QR>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zorvic {
namespace algorithm {

class ThinSVD
{
public:
  // Decomposes a. Returns whether it succeeded, as info() == Eigen::Success;
  // a matrix with a NaN or infinite element is Eigen::InvalidInput, a result
  // that no method got right Eigen::NumericalIssue.
  template <typename Derived>
  bool compute(const Eigen::MatrixBase<Derived>& a)
  {
    mRows = a.rows();
    mCols = a.cols();
    mWide = mRows < mCols;
    const index k = std::min(mRows, mCols);
    mInfo = Eigen::InvalidInput;
    if (!a.allFinite()) return false;
    if (k == 0)
    {
      mSingularValues.resize(0);
      mFactorU.resize(0, 0);
      mFactorV.resize(0, 0);
      mInfo = Eigen::Success;
      return true;
    }

    // Scaling by the largest magnitude keeps the Householder norms from
    // overflowing or underflowing; the singular values are scaled back.
    double scale = a.cwiseAbs().maxCoeff();
    if (scale == 0.0) scale = 1.0;
    if (mWide)
      mQR.compute(a.transpose() / scale);
    else
      mQR.compute(a / scale);
    const Eigen::MatrixXd r = mQR.matrixQR().topRows(k).template triangularView<Eigen::Upper>();

    if (!decomposeFactor(r) && !decomposeFactorRevealingRank(r))
    {
      mInfo = Eigen::NumericalIssue;
      return false;
    }
    // Singular values of a matrix near the largest double can exceed it.
    mSingularValues *= scale;
    mInfo = mSingularValues.allFinite() ? Eigen::Success : Eigen::NumericalIssue;
    return mInfo == Eigen::Success;
  }

  Eigen::ComputationInfo info() const { return mInfo; }

  // k values, non-negative and non-increasing.
  const Eigen::VectorXd& singularValues() const { return mSingularValues; }

  // The first `count` (at most k) left singular vectors, rows x count.
  Eigen::MatrixXd leftSingularVectors(index count) const
  {
    return mWide ? shortSideVectors(count) : longSideVectors(count);
  }

  // The first `count` (at most k) right singular vectors, cols x count.
  Eigen::MatrixXd rightSingularVectors(index count) const
  {
    return mWide ? longSideVectors(count) : shortSideVectors(count);
  }

private:
  // With the long side first, the reduced matrix is Q * R and
  // R = mFactorU * diag(s) * mFactorV^T: the long side's singular vectors are
  // Q * mFactorU, the short side's mFactorV.
  Eigen::MatrixXd longSideVectors(index count) const
  {
    ZORVIC_ASSERT(mInfo == Eigen::Success && count >= 0 && count <= mFactorU.cols());
    const index     longSide = std::max(mRows, mCols);
    Eigen::MatrixXd vectors = Eigen::MatrixXd::Zero(longSide, count);
    if (count == 0) return vectors;
    vectors.topRows(mFactorU.rows()) = mFactorU.leftCols(count);
    vectors.applyOnTheLeft(mQR.householderQ());
    return vectors;
  }

  Eigen::MatrixXd shortSideVectors(index count) const
  {
    ZORVIC_ASSERT(mInfo == Eigen::Success && count >= 0 && count <= mFactorV.cols());
    return mFactorV.leftCols(count);
  }

  bool decomposeFactor(const Eigen::MatrixXd& r)
  {
    Eigen::BDCSVD<Eigen::MatrixXd> svd(r, Eigen::ComputeThinU | Eigen::ComputeThinV);
    if (svd.info() != Eigen::Success) return false;
    mSingularValues = svd.singularValues();
    mFactorU = svd.matrixU();
    mFactorV = svd.matrixV();
    return isDecompositionOf(r);
  }

  // R * P = Q2 * [T; R22] with a negligible R22, so R ~ Q2 * [T; 0] * P^T, and
  // the SVD of the wide block T = Ut * St * Vt^T (with Vt completed to a
  // square orthogonal matrix) gives R = (Q2 * diag(Ut, I)) * diag(St, 0) * (P * Vt)^T.
  // The Jacobi SVD is taken of the tall T^T = Vt * St * Ut^T.
  bool decomposeFactorRevealingRank(const Eigen::MatrixXd& r)
  {
    const index                                       k = r.rows();
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> pivoted(r);
    const index                                       kept = pivoted.rank();

    mSingularValues = Eigen::VectorXd::Zero(k);
    mFactorU = Eigen::MatrixXd::Identity(k, k);
    Eigen::MatrixXd vt = Eigen::MatrixXd::Identity(k, k);
    if (kept > 0)
    {
      const Eigen::MatrixXd blockT = pivoted.matrixQR()
                                         .topRows(kept)
                                         .template triangularView<Eigen::Upper>()
                                         .toDenseMatrix()
                                         .transpose();
      Eigen::JacobiSVD<Eigen::MatrixXd> svd(blockT, Eigen::ComputeFullU | Eigen::ComputeFullV);
      mSingularValues.head(kept) = svd.singularValues();
      mFactorU.topLeftCorner(kept, kept) = svd.matrixV();
      vt = svd.matrixU();
    }
    mFactorU.applyOnTheLeft(pivoted.householderQ());
    mFactorV = pivoted.colsPermutation() * vt;
    return isDecompositionOf(r);
  }

  // Finite, sorted non-negative singular values whose squares sum to the
  // squared norm of r, and r * P = U * diag(s) * V^T * P, U^T U P = P and
  // V^T V P = P on fixed probe vectors P. All O(k^2).
  bool isDecompositionOf(const Eigen::MatrixXd& r) const
  {
    const Eigen::VectorXd& s = mSingularValues;
    if (!s.allFinite() || !mFactorU.allFinite() || !mFactorV.allFinite()) return false;
    for (index i = 0; i < s.size(); ++i)
      if (s(i) < 0.0 || (i > 0 && s(i) > s(i - 1))) return false;

    const index  k = r.rows();
    const double tolerance = 256.0 * std::numeric_limits<double>::epsilon() * double(k);
    const double normR = r.norm();
    if (std::abs(s.norm() - normR) > tolerance * normR) return false;

    const Eigen::MatrixXd probes = probeVectors(k);
    const double          normProbes = probes.norm();
    const Eigen::MatrixXd vtp = mFactorV.transpose() * probes;
    const Eigen::MatrixXd residual = r * probes - mFactorU * (s.asDiagonal() * vtp);
    const Eigen::MatrixXd uOrth = mFactorU.transpose() * (mFactorU * probes) - probes;
    const Eigen::MatrixXd vOrth = mFactorV * vtp - probes;
    return residual.norm() <= tolerance * normR * normProbes &&
           uOrth.norm() <= tolerance * normProbes && vOrth.norm() <= tolerance * normProbes;
  }

  // Deterministic, dense, sign-mixed columns from a fixed linear congruential
  // sequence: no shared random state is touched.
  static Eigen::MatrixXd probeVectors(index k)
  {
    constexpr index   count = 4;
    Eigen::MatrixXd   probes(k, count);
    std::uint64_t     state = 20240611u;
    for (index j = 0; j < count; ++j)
      for (index i = 0; i < k; ++i)
      {
        state = (state * 48271u) % 2147483647u;
        probes(i, j) = double(state) / 1073741823.5 - 1.0;
      }
    return probes;
  }

  Eigen::HouseholderQR<Eigen::MatrixXd> mQR;
  Eigen::VectorXd                       mSingularValues;
  Eigen::MatrixXd                       mFactorU;
  Eigen::MatrixXd                       mFactorV;
  index                                 mRows{0};
  index                                 mCols{0};
  bool                                  mWide{false};
  Eigen::ComputationInfo                mInfo{Eigen::InvalidInput};
};

} // namespace algorithm
} // namespace zorvic
