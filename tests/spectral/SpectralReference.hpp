#pragma once

// An independent reference for the spectral tests: the DFT of a frame,
// directly, in long double.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace zorvic {
namespace algorithm {
namespace test {

// Bins 0 .. N/2 of the N-point DFT of the first N values of frame, zero-padded.
inline std::vector<std::complex<long double>> referenceBins(const std::vector<double>& frame,
                                                            std::size_t                N)
{
  const long double                      twoPi = 6.283185307179586476925286766559L;
  std::vector<std::complex<long double>> roots(N), bins(N / 2 + 1);
  for (std::size_t m = 0; m < N; ++m)
  {
    const long double angle = -twoPi * static_cast<long double>(m) / N;
    roots[m] = std::complex<long double>(std::cos(angle), std::sin(angle));
  }
  for (std::size_t k = 0; k <= N / 2; ++k)
    for (std::size_t n = 0; n < N && n < frame.size(); ++n)
      bins[k] += static_cast<long double>(frame[n]) * roots[k * n % N];
  return bins;
}

// Hann of size W as sin^2(pi n/W), independent of the table's formula.
inline double hann(std::size_t n, std::size_t W)
{
  const double s = std::sin(3.14159265358979323846 * static_cast<double>(n) / W);
  return s * s;
}

} // namespace test
} // namespace algorithm
} // namespace zorvic
