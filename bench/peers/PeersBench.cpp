// The thin SVD and the long-side vectors the request uses (the rank the
// default coverage of 0.5 chooses) of the 60 s magnitude matrix of noise and
// of a tonal signal (5168 x 513), ours on one thread and on all (forming, as
// the request does, only the singular vectors of that rank), beside
// OpenBLAS on one thread and on all: its dgesdd of the tall matrix (every
// vector), and the same QR-first path as ours (dgeqrf, dgesdd of R, dormqr
// of the rank columns).

#include "algorithms/STFT.hpp"
#include "algorithms/ThinSVD.hpp"
#include "data/ZorvicTensor.hpp"

#include <Eigen/Core>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

extern "C" {
// Fortran LAPACK routines take every argument by pointer, scalars included, and read matrices as
// column-major with an explicit leading dimension, which is how Eigen::MatrixXd stores its data by
// default.
void  dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
              const int* lwork, int* info);
void  dgesdd_(const char* jobz, const int* m, const int* n, double* a, const int* lda, double* s,
              double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork,
              int* iwork, int* info);
void  dormqr_(const char* side, const char* trans, const int* m, const int* n, const int* k,
              const double* a, const int* lda, const double* tau, double* c, const int* ldc,
              double* work, const int* lwork, int* info);
void  openblas_set_num_threads(int threads);
char* openblas_get_corename();
}

namespace {

using zorvic::index;

constexpr double kSampleRate = 44100.0;
constexpr index  kSeconds = 60;

// The request's magnitudes, frames down the columns (tall, column-major),
// and the rank its coverage chooses.
struct Problem
{
  Eigen::MatrixXd tall;
  index           rank;
};

// Synthesises the signal, takes its STFT magnitudes, then runs a full set of singular values
// through the coverage rule to fix the rank that the benchmarks share.
Problem problem(bool tonal)
{
  const index                           length = kSeconds * static_cast<index>(kSampleRate);
  zorvic::ZorvicTensor<float, 1>        samples(length);
  std::mt19937_64                       generator(2024);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  const double                          tones[] = {220.0, 330.0, 440.0, 660.0};
  for (index i = 0; i < length; ++i)
  {
    double sum = 0;
    // The partials have amplitudes 1, 1/2, 1/3 and 1/4, so the sum stays within about 2.08 and the
    // factor 0.2 below keeps samples within about 0.42.
    if (tonal)
      for (int t = 0; t < 4; ++t)
        sum += std::sin(2 * M_PI * tones[t] * static_cast<double>(i) / kSampleRate) / (t + 1);
    samples.data()[i] = tonal ? static_cast<float>(0.2 * sum) : uniform(generator);
  }
  zorvic::algorithm::STFT         stft(1024, 1024, 512);
  zorvic::ZorvicTensor<double, 2> magnitudes(stft.numFrames(length), stft.frameSize());
  stft.process(samples, magnitudes);
  Problem                    p{zorvic::asEigen<Eigen::Matrix>(magnitudes), 0};
  zorvic::algorithm::ThinSVD svd;
  svd.compute(p.tall);
  const Eigen::VectorXd& s = svd.singularValues();
  // Takes the fewest leading singular values whose sum reaches half the total. With values 4, 3,
  // 2, 1 the target is 5: 4 falls short, 7 does not, so the rank is 2. The size test keeps the
  // index in range.
  double                 cum = 0;
  while (p.rank < s.size() && cum < 0.5 * s.sum()) cum += s(p.rank++);
  return p;
}

// Both problems are built on the first call, whichever is asked for, and kept for the whole run.
// Callers fetch theirs before the timing loop, so this cost is not measured.
const Problem& cached(bool tonal)
{
  static const Problem noise = problem(false), tones = problem(true);
  return tonal ? tones : noise;
}

// range(0): tonal; range(1): threads, 0 for all.
void Ours(benchmark::State& state)
{
  const Problem& p = cached(state.range(0) != 0);
  for (auto _ : state)
  {
    zorvic::algorithm::ThinSVD svd(state.range(1));
    // The callback ignores the singular values and returns the stored rank, so the work matches
    // the rank columns formed in OpenBLASQRFirst.
    if (!svd.compute(p.tall, [&](const Eigen::VectorXd&) { return p.rank; }))
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(svd.leftSingularVectors(p.rank).data());
    benchmark::DoNotOptimize(svd.rightSingularVectors(p.rank).data());
  }
}

// The thread count is global to OpenBLAS and outlasts the benchmark that set it, so each OpenBLAS
// benchmark sets it before its calls.
void setThreads(index threads)
{
  openblas_set_num_threads(threads > 0
                               ? static_cast<int>(threads)
                               : static_cast<int>(zorvic::algebra::WorkerTeam::hardwareThreads()));
}

// LAPACK reports the optimal workspace as a double; the extra element covers a fraction lost in
// the cast.
int workSize(double query) { return static_cast<int>(query) + 1; }

void OpenBLASDgesdd(benchmark::State& state)
{
  const Problem& p = cached(state.range(0) != 0);
  setThreads(state.range(1));
  const int        m = static_cast<int>(p.tall.rows()), n = static_cast<int>(p.tall.cols());
  Eigen::VectorXd  s(n);
  Eigen::MatrixXd  u(m, n), vt(n, n);
  std::vector<int> iwork(8 * static_cast<std::size_t>(n));
  // A work length of -1 makes dgesdd only write its preferred workspace size to the work argument,
  // here size, without decomposing anything.
  int              info = 0, query = -1;
  double           size = 0;
  Eigen::MatrixXd  a = p.tall;
  dgesdd_("S", &m, &n, a.data(), &m, s.data(), u.data(), &m, vt.data(), &n, &size, &query,
          iwork.data(), &info);
  std::vector<double> work(static_cast<std::size_t>(workSize(size)));
  const int           lwork = static_cast<int>(work.size());
  for (auto _ : state)
  {
    // dgesdd destroys its input, so the matrix is restored before each call, with the clock
    // stopped.
    state.PauseTiming();
    a = p.tall;
    state.ResumeTiming();
    dgesdd_("S", &m, &n, a.data(), &m, s.data(), u.data(), &m, vt.data(), &n, work.data(), &lwork,
            iwork.data(), &info);
    if (info != 0) state.SkipWithError("dgesdd failed");
  }
}

void OpenBLASQRFirst(benchmark::State& state)
{
  const Problem& p = cached(state.range(0) != 0);
  setThreads(state.range(1));
  const int           m = static_cast<int>(p.tall.rows()), n = static_cast<int>(p.tall.cols());
  const int           rank = static_cast<int>(p.rank);
  Eigen::VectorXd     tau(n), s(n);
  Eigen::MatrixXd     r(n, n), ur(n, n), vt(n, n), c(m, rank);
  std::vector<int>    iwork(8 * static_cast<std::size_t>(n));
  // One workspace serves all three routines, since they run in turn and keep nothing in it between
  // calls.
  std::vector<double> work(static_cast<std::size_t>(64) * static_cast<std::size_t>(m) +
                           static_cast<std::size_t>(8) * n * n);
  const int           lwork = static_cast<int>(work.size());
  int                 info = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    Eigen::MatrixXd a = p.tall;
    state.ResumeTiming();
    dgeqrf_(&m, &n, a.data(), &m, tau.data(), work.data(), &lwork, &info);
    // Below its diagonal, a still holds the reflectors that encode Q. The triangular view writes
    // zeros there, so dgesdd sees R alone, and the copy leaves a intact for dormqr.
    r = a.topRows(n).triangularView<Eigen::Upper>();
    dgesdd_("S", &n, &n, r.data(), &n, s.data(), ur.data(), &n, vt.data(), &n, work.data(), &lwork,
            iwork.data(), &info);
    // With A = QR and R = U S V^T, the left singular vectors of A are Q times U padded with zero
    // rows. dormqr overwrites c with the product, so the padding must be cleared on every pass.
    c.setZero();
    c.topRows(n) = ur.leftCols(rank);
    dormqr_("L", "N", &m, &rank, &n, a.data(), &m, tau.data(), c.data(), &m, work.data(), &lwork,
            &info);
    if (info != 0) state.SkipWithError("QR-first path failed");
    benchmark::DoNotOptimize(c.data());
  }
}

// Gives four runs per benchmark, one thread before all threads for each signal. Wall-clock time is
// needed because the main thread's CPU time would leave out work done by other threads.
void arguments(benchmark::internal::Benchmark* b)
{
  b->ArgNames({"tonal", "threads"});
  for (int tonal : {0, 1})
    for (int threads : {1, 0}) b->Args({tonal, threads});
  b->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Ours)->Apply(arguments);
BENCHMARK(OpenBLASQRFirst)->Apply(arguments);
BENCHMARK(OpenBLASDgesdd)->Apply(arguments);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Records the CPU core type OpenBLAS selected its kernels for, since timings depend on it.
  benchmark::AddCustomContext("openblas", openblas_get_corename());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
