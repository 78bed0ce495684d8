#pragma once

// Analysis windows, looked up by key. Each maker fills elements 0 .. size-1 of
// the array it is given and touches nothing else.

#include "data/ZorvicAssert.hpp"
#include "data/ZorvicIndex.hpp"

#include <Eigen/Core>

#include <cmath>
#include <functional>
#include <map>

namespace zorvic {
namespace algorithm {

class WindowFuncs
{
public:
  using WindowFunction = std::function<void(index, Eigen::Ref<Eigen::ArrayXd>)>;
  using WindowTable = std::map<int, WindowFunction>;

  enum WindowTypes { kHann = 0, kHamming = 1, kBlackmanHarris = 2, kGaussian = 3 };

  // Built once, on first use (concurrent first calls included), and only read
  // afterwards, from any thread. The table is handed out const, so a look-up
  // (at or find) can never insert into it.
  // Never destroyed: a job abandoned by a freed object may still be building its
  // window on a worker thread while the library's static objects are torn down.
  static const WindowTable& map()
  {
    static const WindowTable* table = new WindowTable{{kHann, hann},
                                                      {kHamming, hamming},
                                                      {kBlackmanHarris, blackmanHarris},
                                                      {kGaussian, gaussian}};
    return *table;
  }

private:
  // The periodic forms divide by the size, not size - 1: position 0 holds the
  // minimum and the window is symmetric about position size/2.
  static double angle(index i, index size)
  {
    const double twoPi = 6.283185307179586;
    return (twoPi * static_cast<double>(i)) / static_cast<double>(size);
  }

  static void hann(index size, Eigen::Ref<Eigen::ArrayXd> out)
  {
    for (index i = 0; i < size; ++i) out(i) = 0.5 - 0.5 * std::cos(angle(i, size));
  }

  static void hamming(index size, Eigen::Ref<Eigen::ArrayXd> out)
  {
    for (index i = 0; i < size; ++i) out(i) = 0.54 - 0.46 * std::cos(angle(i, size));
  }

  // Four terms.
  static void blackmanHarris(index size, Eigen::Ref<Eigen::ArrayXd> out)
  {
    for (index i = 0; i < size; ++i)
    {
      const double theta = angle(i, size);
      out(i) = 0.35875 - 0.48829 * std::cos(theta) + 0.14128 * std::cos(2 * theta) -
               0.01168 * std::cos(3 * theta);
    }
  }

  // Odd sizes only, centred on position (size - 1)/2 with sigma = size/3. The
  // centre is 1 at every size; the formula would make it 0/0 at size 1.
  static void gaussian(index size, Eigen::Ref<Eigen::ArrayXd> out)
  {
    const double sigma = static_cast<double>(size / 3);
    ZORVIC_ASSERT(size % 2);
    const index half = (size - 1) / 2;
    for (index j = -half; j <= half; ++j)
      out(half + j) = j == 0 ? 1.0 : std::exp(-static_cast<double>(j * j) / (2 * sigma * sigma));
  }
};

} // namespace algorithm
} // namespace zorvic
