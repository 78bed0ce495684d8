#pragma once

// A stand-in client whose parameter table mirrors the NNDSVD client's: the
// same types, keys, labels, defaults, constraints and options.

#include "clients/common/ClientParameters.hpp"
#include "clients/common/MessageDescriptorSet.hpp"
#include "clients/common/ParameterMakers.hpp"

namespace zorvic {
namespace client {
namespace testing {

struct MirrorClient
{
  enum Param : std::size_t {
    kSource,
    kBases,
    kActivations,
    kMinComponents,
    kMaxComponents,
    kCoverage,
    kMethod,
    kFFTSettings
  };

  static constexpr auto getParameterDescriptors()
  {
    return makeParameterDescriptorSet(
        makeInputBufferParameter("source", "Source Buffer"),
        makeBufferParameter("bases", "Bases Buffer"),
        makeBufferParameter("activations", "Activations Buffer"),
        makeLongParameter("minComponents", "Minimum Number of Components", 1, makeMin(1),
                          makeUpperLimit<kMaxComponents>()),
        makeLongParameter("maxComponents", "Maximum Number of Components", 200, makeMin(1),
                          makeLowerLimit<kMinComponents>()),
        makeFloatParameter("coverage", "Coverage", 0.5, makeMin(0), makeMax(1)),
        makeEnumParameter("method", "Initialization method", 0, "NMF-SVD", "NNDSVDar",
                          "NNDSVDa", "NNDSVD"),
        makeFFTParameter("fftSettings", "FFT Settings", 1024, -1, -1));
  }

  static auto getMessageDescriptors() { return makeMessageDescriptorSet(); }
};

using MirrorParams = ParameterSetOf<MirrorClient>;

inline MirrorParams makeMirrorParams()
{
  return MirrorParams(persistentParameterDescriptors<MirrorClient>());
}

} // namespace testing
} // namespace client
} // namespace zorvic
