#pragma once

// Non-negative starting point X ~ H * W for a factorisation of a non-negative
// matrix X (n x m), from its singular value decomposition: the rows of W are
// the bases (m long), the columns of H the activations (n long).

#include "ThinSVD.hpp"

#include "data/ZorvicAssert.hpp"
#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zorvic {
namespace algorithm {

namespace detail {

// The sign part (positive or negative) of the singular vector pair x, y whose
// product of norms is larger, ties going to the negative part: the basis is
// that part of x over its norm, the activation sqrt(sigma * product) times
// that part of y over its norm.
template <typename VectorX, typename VectorY, typename Basis, typename Activation>
void dominantSignPart(const Eigen::MatrixBase<VectorX>& x, const Eigen::MatrixBase<VectorY>& y,
                      double sigma, Basis&& basis, Activation&& activation)
{
  const Eigen::VectorXd xP = x.cwiseMax(0.0), yP = y.cwiseMax(0.0);
  const Eigen::VectorXd xN = x.cwiseMin(0.0).cwiseAbs(), yN = y.cwiseMin(0.0).cwiseAbs();
  const double          xPNorm = xP.norm(), yPNorm = yP.norm();
  const double          xNNorm = xN.norm(), yNNorm = yN.norm();
  const double          positive = xPNorm * yPNorm, negative = xNNorm * yNNorm;
  const bool            takePositive = positive > negative;
  const double          chosen = takePositive ? positive : negative;
  if (chosen == 0)
  {
    // One vector is non-negative where the other is non-positive: no part
    // to take. Keep a unit-norm basis and no activation.
    basis = x.cwiseAbs().transpose() / x.norm();
    activation.setZero();
    return;
  }
  const double lbd = std::sqrt(sigma * chosen);
  if (takePositive)
  {
    basis = (xP / xPNorm).transpose();
    activation = lbd * (yP / yPNorm);
  }
  else
  {
    basis = (xN / xNNorm).transpose();
    activation = lbd * (yN / yNNorm);
  }
}

// Factors that the caller made before the decomposition, whatever the rank.
inline auto givenFactors(ZorvicTensorView<double, 2> W, ZorvicTensorView<double, 2> H)
{
  return [W, H](index) { return std::make_pair(W, H); };
}

} // namespace detail

class NNDSVD
{
public:
  // What process returns when it leaves W and H untouched: X holds a NaN or an
  // infinite element, or the decomposition could not be computed.
  static constexpr index failed = -1;

  // The methods, numbered as the client's "method" options.
  enum Method : index { kNMFSVD = 0, kNNDSVDar = 1, kNNDSVDa = 2, kNNDSVD = 3 };

  // threads: how many threads the decomposition may use, all for 0; the
  // factors are the same for any number.
  explicit NNDSVD(index threads = 0) : mThreads(threads) {}

  // Chooses the rank: the fewest leading singular values whose sum reaches the
  // fraction `amount` of the sum of all of them (`minRank` when amount is 0),
  // raised to minRank, then cut to maxRank and to k = min(n, m), the number of
  // singular values. Writes the first rank rows of W (m columns) and the first
  // rank columns of H (n rows):
  //   method 0 "NMF-SVD": |u_i| and s_i * |v_i|; the rest of W and H is kept;
  //   any other method, "NNDSVDar" (1), "NNDSVDa" (2), "NNDSVD" (3): the
  //   dominant sign part of each singular vector pair, the bases normalised
  //   and the scale in the activations; then every element of W and H, beyond
  //   the rank too, is floored at DBL_EPSILON. The fill of elements below
  //   DBL_EPSILON that "NNDSVDar" and "NNDSVDa" add comes after that floor and
  //   so finds none: these methods give the factors of "NNDSVD" (and draw no
  //   random numbers).
  // A component whose vectors have no dominant sign part (both products 0)
  // gets the basis |u_i| and an activation of 0 (then floored).
  // W needs m columns and H n rows, and both room for the rank (asserted).
  // Returns the rank, or `failed`.
  index process(ZorvicTensorView<const double, 2> X, ZorvicTensorView<double, 2> W,
                ZorvicTensorView<double, 2> H, index minRank, index maxRank, double amount,
                index method) const
  {
    ZORVIC_ASSERT(amount > 0 || minRank > 0);
    ZORVIC_ASSERT(W.cols() == X.cols() && H.rows() == X.rows());

    // The transpose of X is decomposed, as its bases are columns of U. The
    // thin SVD reduces it without copying it first, and refuses a NaN or an
    // infinite element.
    ThinSVD svd(mThreads);
    if (!svd.compute(asEigen<Eigen::Matrix>(X).transpose(), RankRule{minRank, maxRank, amount}))
      return failed;
    return factorise(svd, true, detail::givenFactors(W, H), minRank, maxRank, amount, method);
  }

  // The same for X (n x m) held column-major, whose storage the decomposition
  // takes over instead of copying it when n >= m: X is not to be used after.
  index process(Eigen::MatrixXd&& X, ZorvicTensorView<double, 2> W, ZorvicTensorView<double, 2> H,
                index minRank, index maxRank, double amount, index method) const
  {
    ZORVIC_ASSERT(amount > 0 || minRank > 0);
    ZORVIC_ASSERT(W.cols() == X.cols() && H.rows() == X.rows());
    ThinSVD svd(mThreads);
    if (!svd.compute(std::move(X), RankRule{minRank, maxRank, amount})) return failed;
    return factorise(svd, false, detail::givenFactors(W, H), minRank, maxRank, amount, method);
  }

  // The same, with W and H made only once the rank is known, rank x m and
  // n x rank, so that they are never held beside the decomposition's own
  // work. W and H are left untouched when it returns `failed`.
  index processToRank(Eigen::MatrixXd&& X, ZorvicTensor<double, 2>& W, ZorvicTensor<double, 2>& H,
                      index minRank, index maxRank, double amount, index method) const
  {
    ZORVIC_ASSERT(amount > 0 || minRank > 0);
    const index rows = X.rows(), cols = X.cols();
    ThinSVD     svd(mThreads);
    if (!svd.compute(std::move(X), RankRule{minRank, maxRank, amount})) return failed;
    const auto makeFactors = [&](index rank) {
      W = ZorvicTensor<double, 2>(rank, cols);
      H = ZorvicTensor<double, 2>(rows, rank);
      return std::make_pair(ZorvicTensorView<double, 2>(W), ZorvicTensorView<double, 2>(H));
    };
    return factorise(svd, false, makeFactors, minRank, maxRank, amount, method);
  }

private:
  // The factors from the decomposition of X^T (transposed) or of X, written
  // into the views that factors(rank) returns once the rank is chosen; its
  // singular vectors are formed first, as they need the decomposition's work.
  template <typename Factors>
  index factorise(const ThinSVD& svd, bool transposed, Factors&& factors, index minRank,
                  index maxRank, double amount, index method) const
  {
    const Eigen::VectorXd& s = svd.singularValues();
    const index            rank = chooseRank(s, minRank, maxRank, amount);
    const Eigen::MatrixXd  U =
        transposed ? svd.leftSingularVectors(rank) : svd.rightSingularVectors(rank);
    const Eigen::MatrixXd V =
        transposed ? svd.rightSingularVectors(rank) : svd.leftSingularVectors(rank);
    auto [W, H] = factors(rank);
    ZORVIC_ASSERT(rank <= W.rows() && rank <= H.cols());

    // Row i of W is basis i, column i of H the activation of component i.
    auto w = asEigen<Eigen::Matrix>(W);
    auto h = asEigen<Eigen::Matrix>(H);
    if (method == kNMFSVD)
    {
      for (index i = 0; i < rank; ++i)
      {
        w.row(i) = U.col(i).cwiseAbs().transpose();
        h.col(i) = s(i) * V.col(i).cwiseAbs();
      }
      return rank;
    }

    if (rank > 0)
    {
      w.row(0) = U.col(0).cwiseAbs().transpose();
      h.col(0) = std::sqrt(s(0)) * V.col(0).cwiseAbs();
    }
    for (index j = 1; j < rank; ++j)
      detail::dominantSignPart(U.col(j), V.col(j), s(j), w.row(j), h.col(j));

    constexpr double floor = std::numeric_limits<double>::epsilon();
    w = w.cwiseMax(floor);
    h = h.cwiseMax(floor);
    return rank;
  }

  // The decomposition forms only the singular vectors the rank needs.
  struct RankRule
  {
    index  minRank, maxRank;
    double amount;
    index  operator()(const Eigen::VectorXd& s) const
    {
      return chooseRank(s, minRank, maxRank, amount);
    }
  };

  static index chooseRank(const Eigen::VectorXd& s, index minRank, index maxRank, double amount)
  {
    const index k = s.size();
    index       count = minRank;
    if (amount != 0)
    {
      // With a total of 0 the quotient is NaN and nothing is counted.
      const double total = s.sum();
      double       cum = 0;
      count = 0;
      while (amount > cum / total && count < k) cum += s(count++);
    }
    index rank = std::max(count, minRank);
    rank = std::min(rank, maxRank);
    // Only k singular vector pairs exist.
    return std::min(rank, k);
  }

  index mThreads;
};

} // namespace algorithm
} // namespace zorvic
