#pragma once

// The dense linear algebra behind the thin SVD, compiled once for any x86-64
// and once for AVX2 with FMA, the second chosen at run time where the
// processor has it. Matrices are column-major arrays with as many rows as
// their leading dimension. Work is split into blocks fixed by the matrix
// sizes alone, so the results are the same for any number of threads.

#include "algebra/WorkerTeam.hpp"

#include <cstddef>
#include <vector>

namespace zorvic {
namespace algebra {

enum class DensePath {
  kBest,     // the fastest the processor runs
  kBaseline, // SSE2, which every x86-64 has
  kAVX2FMA
};

// Columns per task where a block of reflectors is applied: a team needs no
// more threads than a matrix has groups of them.
constexpr std::ptrdiff_t kColumnsPerTask = 32;

// How many leading singular vector pairs a decomposition needs, given its k
// non-increasing singular values.
struct VectorsWanted
{
  std::ptrdiff_t (*count)(const void* context, const double* s, std::ptrdiff_t k);
  const void* context;
};

struct DenseKernels
{
  // Householder QR in place of the rows x cols matrix a (rows >= cols): R in
  // the upper triangle, the reflectors below it, their coefficients in tau.
  void (*factorQR)(double* a, std::ptrdiff_t rows, std::ptrdiff_t cols, double* tau,
                   WorkerTeam& team);

  // c (rows x count, its top cols rows set, the rest zero) = Q * c, for the
  // Q that factorQR left in a and tau.
  void (*applyQ)(const double* a, std::ptrdiff_t rows, std::ptrdiff_t cols, const double* tau,
                 double* c, std::ptrdiff_t count, WorkerTeam& team);

  // Checked SVD r = u * diag(s) * v^T of the k x k upper triangle r of a
  // (leading dimension lda; what lies below the diagonal is ignored), with
  // only the leading singular vectors that wanted asks for once it has seen
  // the values. First the bidiagonal form of r, its singular values by
  // bisection and the wanted vectors by inverse iteration; should that fail
  // its check, the divide-and-conquer SVD, then a rank-revealing QR followed
  // by a Jacobi SVD, which give all k vectors. Returns whether a result
  // passed; s gets k values, u and v k x vectors (column-major), sized here
  // so that they need not be held beside the SVD's work.
  bool (*decomposeTriangular)(const double* a, std::ptrdiff_t lda, std::ptrdiff_t k, double* s,
                              const VectorsWanted& wanted, std::vector<double>& u,
                              std::vector<double>& v, std::ptrdiff_t& vectors, WorkerTeam& team);
};

// The kernels of a path; kBest and an unavailable kAVX2FMA give the best the
// processor runs.
const DenseKernels& denseKernels(DensePath path);

// Whether this processor (and its operating system) runs the AVX2 path.
bool hasAVX2FMA();

} // namespace algebra
} // namespace zorvic
