#pragma once

// Thin singular value decomposition A = U * diag(s) * V^T of a dense real
// matrix, with k = min(rows, cols) singular values, checked before it is
// reported as a success.
//
// Eigen's divide-and-conquer SVD has been seen to report success while
// returning non-finite or wrong factors on exactly the matrices audio produces
// (a constant matrix, the rank-1 spectrogram of a stationary sine). So the
// matrix is first reduced by Householder QR (of A, or of A^T when A is wide)
// to its k x k triangular factor R, and every SVD of R is verified: finite,
// sorted non-negative singular values, and residual and orthonormality tests
// against R on a few fixed probe vectors. R is brought to bidiagonal form, its
// singular values found by bisection and only the singular vectors the
// caller wants, once it has seen the values, by inverse iteration. A result
// that fails is recomputed by the divide-and-conquer SVD, then by a
// rank-revealing QR of R, whose negligible trailing block is dropped,
// followed by a Jacobi SVD of the remaining rows (few for a nearly
// rank-deficient R, the case that fails), and verified again.
//
// The reduction is also what makes the decomposition fast on the long, thin
// matrices of spectrograms: the SVD works on k x k, and the singular vectors
// of the long side are formed only on request, only as many as are asked for,
// by applying Q to that many columns. The QR and Q run blocked, on the
// processor's vector units and on helper threads that live only as long as
// the call; their blocks depend on the matrix sizes alone, so the results are
// the same, bit for bit, for any number of threads.

#include "algebra/DenseKernels.hpp"
#include "algebra/WorkerTeam.hpp"
#include "data/ZorvicAssert.hpp"
#include "data/ZorvicIndex.hpp"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace zorvic {
namespace algorithm {

class ThinSVD
{
public:
  // Wants every singular vector.
  struct AllVectors
  {
    index operator()(const Eigen::VectorXd& s) const { return s.size(); }
  };

  // threads: how many threads a call may use, all hardware threads for 0;
  // path: the instruction set of the dense algebra, the best available by
  // default.
  explicit ThinSVD(index threads = 0, algebra::DensePath path = algebra::DensePath::kBest)
      : mThreads(threads), mKernels(&algebra::denseKernels(path))
  {}

  // Decomposes a. Returns whether it succeeded, as info() == Eigen::Success;
  // a matrix with a NaN or infinite element is Eigen::InvalidInput, a result
  // that no method got right Eigen::NumericalIssue. wanted(s), given the
  // singular values, says how many leading singular vectors will be asked
  // for (at least that many are kept: vectorCount()); all k by default.
  template <typename Derived, typename Wanted = AllVectors>
  bool compute(const Eigen::MatrixBase<Derived>& a, const Wanted& wanted = Wanted())
  {
    mRows = a.rows();
    mCols = a.cols();
    mWide = mRows < mCols;
    const index k = std::min(mRows, mCols);
    mInfo = Eigen::InvalidInput;
    mVectorCount = 0;
    mReduced.resize(0, 0);
    if (k == 0) return decomposeEmpty();
    mReduced.resize(std::max(mRows, mCols), k);
    // The long side runs down the columns of the reduced copy.
    if (mWide)
    {
      const auto tall = a.transpose();
      return decomposeReduced(
          [&](index first, index count) {
            mReduced.middleRows(first, count) = tall.middleRows(first, count);
          },
          wanted);
    }
    return decomposeReduced(
        [&](index first, index count) {
          mReduced.middleRows(first, count) = a.middleRows(first, count);
        },
        wanted);
  }

  // The same, taking over the storage of a tall (or square) a instead of
  // copying it; a wide a is copied as above.
  template <typename Wanted = AllVectors>
  bool compute(Eigen::MatrixXd&& a, const Wanted& wanted = Wanted())
  {
    if (a.rows() < a.cols()) return compute(static_cast<const Eigen::MatrixXd&>(a), wanted);
    mRows = a.rows();
    mCols = a.cols();
    mWide = false;
    mInfo = Eigen::InvalidInput;
    mVectorCount = 0;
    mReduced = std::move(a);
    return decomposeReduced([](index, index) {}, wanted);
  }

  Eigen::ComputationInfo info() const { return mInfo; }

  // k values, non-negative and non-increasing.
  const Eigen::VectorXd& singularValues() const { return mSingularValues; }

  // How many leading singular vectors there are to ask for: at least what
  // wanted asked for, at most k.
  index vectorCount() const { return mVectorCount; }

  // The first `count` (at most vectorCount()) left singular vectors, rows x count.
  Eigen::MatrixXd leftSingularVectors(index count) const
  {
    return mWide ? shortSideVectors(count) : longSideVectors(count);
  }

  // The first `count` (at most vectorCount()) right singular vectors, cols x count.
  Eigen::MatrixXd rightSingularVectors(index count) const
  {
    return mWide ? longSideVectors(count) : shortSideVectors(count);
  }

private:
  bool decomposeEmpty()
  {
    mReduced.resize(0, 0);
    mSingularValues.resize(0);
    mVectorCount = 0;
    mFactorU.clear();
    mFactorV.clear();
    mInfo = Eigen::Success;
    return true;
  }

  // fill(first, count) sets that many rows of the reduced matrix from the
  // input; each group of rows gathers its largest magnitude and whether it is
  // finite on the way. Then the copy is scaled and reduced.
  template <typename Fill, typename Wanted>
  bool decomposeReduced(Fill&& fill, const Wanted& wanted)
  {
    const index rows = mReduced.rows(), k = mReduced.cols();
    if (k == 0) return decomposeEmpty();
    const index         groups = (rows + kRowsPerTask - 1) / kRowsPerTask;
    Eigen::ArrayXd      largest(groups);
    algebra::WorkerTeam team(mThreads, std::max(groups, taskGroups(k)));
    team.forEach(groups, [&](index group) {
      const index first = group * kRowsPerTask;
      const index count = std::min(kRowsPerTask, rows - first);
      fill(first, count);
      const auto block = mReduced.middleRows(first, count);
      // NaN where an element is not finite, which the check below refuses.
      largest(group) = block.allFinite() ? block.cwiseAbs().maxCoeff()
                                         : std::numeric_limits<double>::quiet_NaN();
    });
    const double magnitude = largest.maxCoeff<Eigen::PropagateNaN>();
    if (!(magnitude <= std::numeric_limits<double>::max()))
    {
      mReduced.resize(0, 0);
      return false;
    }

    // Scaling by the largest magnitude keeps the Householder norms from
    // overflowing or underflowing; the singular values are scaled back.
    const double scale = magnitude == 0.0 ? 1.0 : magnitude;
    if (scale != 1.0)
      team.forEach(groups, [&](index group) {
        const index first = group * kRowsPerTask;
        mReduced.middleRows(first, std::min(kRowsPerTask, rows - first)) /= scale;
      });
    mCoefficients.resize(k);
    mKernels->factorQR(mReduced.data(), rows, k, mCoefficients.data(), team);
    mSingularValues.resize(k);
    // The kernel's values are those of the scaled copy: the rule sees them
    // scaled back, as singularValues() gives them.
    const auto count = [](const void* context, const double* s, index size) -> std::ptrdiff_t {
      const auto& [want, factor] = *static_cast<const std::pair<const Wanted*, double>*>(context);
      return (*want)(Eigen::VectorXd(factor * Eigen::Map<const Eigen::VectorXd>(s, size)));
    };
    const std::pair<const Wanted*, double> context(&wanted, scale);
    if (!mKernels->decomposeTriangular(mReduced.data(), mReduced.rows(), k, mSingularValues.data(),
                                       algebra::VectorsWanted{count, &context}, mFactorU, mFactorV,
                                       mVectorCount, team))
    {
      mInfo = Eigen::NumericalIssue;
      return false;
    }
    // Singular values of a matrix near the largest double can exceed it.
    mSingularValues *= scale;
    mInfo = mSingularValues.allFinite() ? Eigen::Success : Eigen::NumericalIssue;
    return mInfo == Eigen::Success;
  }

  // With the long side first, the reduced matrix is Q * R and
  // R = mFactorU * diag(s) * mFactorV^T: the long side's singular vectors are
  // Q * mFactorU, the short side's mFactorV.
  Eigen::MatrixXd longSideVectors(index count) const
  {
    ZORVIC_ASSERT(mInfo == Eigen::Success && count >= 0 && count <= mVectorCount);
    const index     longSide = std::max(mRows, mCols);
    Eigen::MatrixXd vectors = Eigen::MatrixXd::Zero(longSide, count);
    if (count == 0) return vectors;
    vectors.topRows(mSingularValues.size()) = factor(mFactorU).leftCols(count);
    algebra::WorkerTeam team(mThreads, std::max(taskGroups(mReduced.cols()), taskGroups(count)));
    mKernels->applyQ(mReduced.data(), mReduced.rows(), mReduced.cols(), mCoefficients.data(),
                     vectors.data(), count, team);
    return vectors;
  }

  static index taskGroups(index columns)
  {
    return std::max(index(1), (columns + algebra::kColumnsPerTask - 1) / algebra::kColumnsPerTask);
  }

  Eigen::MatrixXd shortSideVectors(index count) const
  {
    ZORVIC_ASSERT(mInfo == Eigen::Success && count >= 0 && count <= mVectorCount);
    return factor(mFactorV).leftCols(count);
  }

  Eigen::Map<const Eigen::MatrixXd> factor(const std::vector<double>& storage) const
  {
    return Eigen::Map<const Eigen::MatrixXd>(storage.data(), mSingularValues.size(), mVectorCount);
  }

  static constexpr index kRowsPerTask = 256;

  index                        mThreads;
  const algebra::DenseKernels* mKernels;
  Eigen::MatrixXd              mReduced;
  Eigen::VectorXd              mCoefficients;
  Eigen::VectorXd              mSingularValues;
  std::vector<double>          mFactorU; // k x mVectorCount, column-major
  std::vector<double>          mFactorV;
  index                        mVectorCount{0};
  index                        mRows{0};
  index                        mCols{0};
  bool                         mWide{false};
  Eigen::ComputationInfo       mInfo{Eigen::InvalidInput};
};

} // namespace algorithm
} // namespace zorvic
