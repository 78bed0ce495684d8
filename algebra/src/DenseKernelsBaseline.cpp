// The dense kernels for any x86-64.

#define ZORVIC_DENSE_NAMESPACE baseline
#define ZORVIC_DENSE_EIGEN ZorvicEigenBaseline
#include "DenseKernelsImpl.hpp"
