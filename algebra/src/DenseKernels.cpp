#include "algebra/DenseKernels.hpp"

namespace zorvic {
namespace algebra {

namespace baseline {
extern const DenseKernels kernels;
}
namespace avx2fma {
extern const DenseKernels kernels;
}

bool hasAVX2FMA()
{
  // GCC's check includes the operating system's saving of the vector state.
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return available;
}

const DenseKernels& denseKernels(DensePath path)
{
  if (path == DensePath::kBaseline || !hasAVX2FMA()) return baseline::kernels;
  return avx2fma::kernels;
}

} // namespace algebra
} // namespace zorvic
