#pragma once

// One request of the NNDSVD client, set up the way a worker job sets it up:
// the source and both destinations are in-memory copies of test buffers. The
// parameter set is never constrained, so a test stores exactly what it means.

#include "TestBuffer.hpp"

#include "clients/NNDSVDClient.hpp"
#include "clients/common/ClientParameters.hpp"
#include "clients/common/JobContext.hpp"
#include "clients/common/Result.hpp"

#include <cmath>
#include <memory>
#include <vector>

namespace zorvic {
namespace client {
namespace testing {

using NNDSVDParams = NNDSVDClient::ParamSetType;

// The samples of one channel of a buffer.
inline std::vector<float> channelOf(const BufferAdaptor& buffer, index channel)
{
  std::vector<float> samples;
  for (float x : buffer.samps(channel)) samples.push_back(x);
  return samples;
}

class ClientRequest
{
public:
  ClientRequest() : mParams(persistentParameterDescriptors<NNDSVDClient>())
  {
    mParams.set<NNDSVDClient::kBases>(mBases);
    mParams.set<NNDSVDClient::kActivations>(mActivations);
  }

  NNDSVDParams& params() { return mParams; }

  void source(const std::vector<float>& samples, double sampleRate = kSampleRate)
  {
    mParams.set<NNDSVDClient::kSource>(
        inMemorySource(std::make_shared<TestBuffer>(samples, sampleRate)));
  }

  void settings(index window, index hop, index fftSize)
  {
    mParams.set<NNDSVDClient::kFFTSettings>(FFTParams(window, hop, fftSize));
  }

  void components(index minimum, index maximum)
  {
    mParams.set<NNDSVDClient::kMinComponents>(minimum);
    mParams.set<NNDSVDClient::kMaxComponents>(maximum);
  }

  void coverage(double fraction) { mParams.set<NNDSVDClient::kCoverage>(fraction); }
  void method(index m) { mParams.set<NNDSVDClient::kMethod>(m); }

  Result run()
  {
    NNDSVDClient client(mParams);
    JobProgress  progress;
    JobContext   context{&progress, {}};
    return client.process(context);
  }

  const BufferAdaptor& bases() const { return *mBases; }
  const BufferAdaptor& activations() const { return *mActivations; }

  std::vector<float> basis(index i) const { return channelOf(*mBases, i); }
  std::vector<float> activation(index i) const { return channelOf(*mActivations, i); }

  static constexpr double kSampleRate = 44100.0;

private:
  NNDSVDParams                         mParams;
  std::shared_ptr<MemoryBufferAdaptor> mBases{
      inMemoryOutput(std::make_shared<TestBuffer>(0, 0, 0.0))};
  std::shared_ptr<MemoryBufferAdaptor> mActivations{
      inMemoryOutput(std::make_shared<TestBuffer>(0, 0, 0.0))};
};

} // namespace testing
} // namespace client
} // namespace zorvic
