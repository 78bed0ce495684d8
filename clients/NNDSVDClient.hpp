#pragma once

// The NNDSVD client: reads a mono source buffer, takes the magnitude of its
// short-time Fourier transform and writes a non-negative starting point for
// its factorisation, bases (one channel per component, one frame per bin) and
// activations (one channel per component, one frame per hop, the largest 1),
// into two destination buffers.

#include "PhysicalMemory.hpp"

#include "algorithms/NNDSVD.hpp"
#include "algorithms/STFT.hpp"
#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/ClientParameters.hpp"
#include "clients/common/FFTParams.hpp"
#include "clients/common/JobContext.hpp"
#include "clients/common/MessageDescriptorSet.hpp"
#include "clients/common/ParameterMakers.hpp"
#include "clients/common/Result.hpp"
#include "data/ZorvicIndex.hpp"
#include "data/ZorvicTensor.hpp"

#include <Eigen/Core>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

namespace zorvic {
namespace client {

// The client's parameter table. It stands apart from the client so that the
// client can name the type of the parameter set it reads.
struct NNDSVDParameters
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
        makeEnumParameter("method", "Initialization method", 0, "NMF-SVD", "NNDSVDar", "NNDSVDa",
                          "NNDSVD"),
        makeFFTParameter("fftSettings", "FFT Settings", 1024, -1, -1));
  }
};

class NNDSVDClient : public NNDSVDParameters
{
public:
  using ParamSetType = ParameterSetOf<NNDSVDParameters>;

  explicit NNDSVDClient(ParamSetType& params) : mParams(params) {}

  void setParams(ParamSetType& params) { mParams = params; }

  template <std::size_t N>
  const auto& get() const
  {
    return mParams.get().template get<N>();
  }

  static constexpr auto getMessageDescriptors() { return kMessages; }

  // Runs one request on the buffers of the bound parameter set. Every failure
  // comes back as an error, running out of memory included; the buffers are
  // written only once everything they receive has been computed.
  Result process(JobContext&)
  {
    try
    {
      return decompose();
    }
    catch (const std::bad_alloc&)
    {
      return outOfMemory();
    }
    catch (const std::length_error&)
    {
      return outOfMemory();
    }
  }

private:
  static constexpr MessageDescriptorSet<> kMessages = makeMessageDescriptorSet();

  static Result error(const char* text) { return Result(Result::kError, text); }
  static Result outOfMemory() { return error("Out of memory"); }

  Result decompose() const
  {
    BufferAdaptor::ReadAccess source(get<kSource>().get());
    if (!source.exists() || !source.valid() || source.numChans() < 1)
      return error("Source Buffer Supplied But Invalid");
    const double    sampleRate = source.sampleRate();
    const index     numFrames = source.numFrames();
    const FFTParams fftParams = get<kFFTSettings>();
    if (source.numChans() > 1) return error("Only one channel supported");

    Result settings = checkSettings(fftParams);
    if (!settings.ok()) return settings;

    const ZorvicTensorView<const float, 1> samples = source.samps(0, numFrames, 0);
    if (!allFinite(samples)) return error("Source buffer contains non-finite samples");

    const index hop = fftParams.hopSize();
    const index fftSize = fftParams.fftSize();
    const index numAnalysisFrames = algorithm::spectrogramFrames(numFrames, hop);
    const index numBins = fftParams.frameSize();
    // Only this many components can carry anything but zeros.
    const index numComponents =
        std::min(get<kMaxComponents>(), std::min(numAnalysisFrames, numBins));
    if (workingBytes(numAnalysisFrames, numBins, numComponents) > physicalMemoryBytes())
      return outOfMemory();

    ZorvicTensor<double, 2> outputFilters;
    ZorvicTensor<double, 2> outputEnvelopes;
    index                   rank = 0;
    {
      // The decomposition takes the magnitudes over rather than copying them,
      // and makes the factors only as large as the rank, once it is known.
      Eigen::MatrixXd magnitude = magnitudeSpectrogram(samples, fftParams, numAnalysisFrames);
      rank = algorithm::NNDSVD().processToRank(std::move(magnitude), outputFilters, outputEnvelopes,
                                               get<kMinComponents>(), get<kMaxComponents>(),
                                               get<kCoverage>(), get<kMethod>());
    }
    if (rank == algorithm::NNDSVD::failed) return error("Decomposition failed");

    BufferAdaptor::Access filters(get<kBases>().get());
    Result resizeResult = filters.resize(numBins, rank, sampleRate / static_cast<double>(fftSize));
    if (!resizeResult.ok()) return resizeResult;
    for (index i = 0; i < rank; ++i)
      filters.samps(i)(SliceSpec(0, numBins, 1)) = outputFilters.row(i);

    BufferAdaptor::Access envelopes(get<kActivations>().get());
    resizeResult = envelopes.resize(numAnalysisFrames, rank, sampleRate / static_cast<double>(hop));
    if (!resizeResult.ok()) return resizeResult;
    const ActivationScale scale(outputEnvelopes);
    for (index j = 0; j < rank; ++j)
    {
      ZorvicTensorView<float, 1> env = envelopes.samps(j)(SliceSpec(0, numAnalysisFrames, 1));
      const ZorvicTensorView<const double, 1> activation = std::as_const(outputEnvelopes).col(j);
      auto                                    out = env.begin();
      for (auto in = activation.begin(); in != activation.end(); ++in, ++out)
        *out = scale.normalised(*in);
    }
    return Result();
  }

  // A parameter set that was never constrained can hold sizes the request
  // cannot run with: refuse them rather than divide by a hop of 0, transform
  // a length the FFT does not have or ask for no components.
  Result checkSettings(const FFTParams& settings) const
  {
    if (get<kMinComponents>() < 1)
      return Result(Result::kError, nameOf<kMinComponents>(), " value (", get<kMinComponents>(),
                    ") below minimum (1)");
    if (get<kMaxComponents>() < 1)
      return Result(Result::kError, nameOf<kMaxComponents>(), " value (", get<kMaxComponents>(),
                    ") below minimum (1)");

    const char* fft = nameOf<kFFTSettings>();
    const index window = settings.winSize();
    const index fftSize = settings.fftSize();
    if (window < kMinWindowSize)
      return Result(Result::kError, fft, " window size (", window, ") below minimum (",
                    kMinWindowSize, ')');
    if (window > FFTParams::kMaxSize)
      return Result(Result::kError, fft, " window size (", window, ") above maximum (",
                    FFTParams::kMaxSize, ')');
    if (fftSize < kMinFFTSize)
      return Result(Result::kError, fft, " FFT size (", fftSize, ") below minimum (", kMinFFTSize,
                    ')');
    if (fftSize > FFTParams::kMaxSize)
      return Result(Result::kError, fft, " FFT size (", fftSize, ") above maximum (",
                    FFTParams::kMaxSize, ')');
    if ((fftSize & (fftSize - 1)) != 0)
      return Result(Result::kError, fft, " FFT size (", fftSize, ") not a power of two");
    return Result();
  }

  template <std::size_t N>
  static constexpr const char* nameOf()
  {
    return getParameterDescriptors().template get<N>().name;
  }

  static bool allFinite(const ZorvicTensorView<const float, 1>& samples)
  {
    for (const float x : samples)
      if (!std::isfinite(x)) return false;
    return true;
  }

  // What a request holds at its peak, in bytes: the magnitudes, which the
  // decomposition then reduces in place, the factors and the singular vectors
  // they are built from. The transform adds only a frame's buffers per thread.
  static double workingBytes(index numAnalysisFrames, index numBins, index numComponents)
  {
    const double cells = static_cast<double>(numAnalysisFrames) * static_cast<double>(numBins);
    const double factors = static_cast<double>(numComponents) *
                           (static_cast<double>(numAnalysisFrames) + static_cast<double>(numBins));
    return sizeof(double) * (cells + 2.0 * factors);
  }

  // The magnitudes of the source's spectrogram, analysis frames by bins,
  // column-major, taken frame by frame straight from the source's samples.
  static Eigen::MatrixXd magnitudeSpectrogram(const ZorvicTensorView<const float, 1>& samples,
                                              const FFTParams& settings, index numAnalysisFrames)
  {
    algorithm::STFT stft(settings.winSize(), settings.fftSize(), settings.hopSize());
    const index     numBins = settings.frameSize();
    Eigen::MatrixXd magnitude(numAnalysisFrames, numBins);
    stft.process(samples,
                 ZorvicTensorView<double, 2>(
                     ZorvicTensorSlice<2>(0, {numAnalysisFrames, numBins}, {1, numAnalysisFrames}),
                     magnitude.data()));
    return magnitude;
  }

  // Scales activations so that the largest becomes 1, or leaves them as they
  // are when there is no positive largest (all zero, from a silent source).
  // Each sample is the float product of the activation and the scale, as
  // floats; where either does not fit a float (an extremely loud or quiet
  // source) the quotient is taken in double and rounded once, so no sample
  // is ever infinite.
  class ActivationScale
  {
  public:
    explicit ActivationScale(const ZorvicTensor<double, 2>& activations)
    {
      const double largest =
          activations.size() > 0 ? asEigen<Eigen::Array>(activations).maxCoeff() : 0.0;
      if (largest > 0 && std::isfinite(largest)) mLargest = largest;
      mScale = 1.0 / mLargest;
    }

    float normalised(double activation) const
    {
      if (activation <= FLT_MAX && mScale <= FLT_MAX)
        return static_cast<float>(activation) * static_cast<float>(mScale);
      return static_cast<float>(activation / mLargest);
    }

  private:
    double mLargest{1.0};
    double mScale{1.0};
  };

  static constexpr index kMinWindowSize = 2;
  static constexpr index kMinFFTSize = 4;

  std::reference_wrapper<ParamSetType> mParams;
};

} // namespace client
} // namespace zorvic
