// The dense kernels for processors with AVX2 and FMA, entered only where
// hasAVX2FMA() holds.

#define ZORVIC_DENSE_NAMESPACE avx2fma
#define ZORVIC_DENSE_EIGEN ZorvicEigenAVX2FMA
#include "DenseKernelsImpl.hpp"
