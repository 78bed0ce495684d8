#pragma once

// Host buffers for driver tests: recording adaptors standing in for the
// host's source, bases and activations, a request built on them, and what a
// test checks afterwards (was anything written back, on which thread did an
// adaptor die).

#include "ScriptedClient.hpp"

#include "tests/common/RecordingBufferAdaptor.hpp"

#include "data/ZorvicIndex.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zorvic {
namespace client {
namespace testing {

constexpr index  kSourceFrames = 8;
constexpr double kSourceRate = 100.0;

inline float sourceSample(index frame) { return 0.25f * float(frame) - 1.0f; }

// Samples of a buffer's channel 0, read directly.
inline std::vector<float> channel0(RecordingBufferAdaptor& adaptor)
{
  const auto& samples = adaptor.samples();
  if (samples.cols() == 0) return {};
  const auto column = samples.col(0);
  return std::vector<float>(column.begin(), column.end());
}

// Whether anything resized or refreshed the adaptor: a write-back does both.
inline bool writtenTo(const RecordingBufferAdaptor::Record& record)
{
  const auto events = record.events();
  return std::any_of(events.begin(), events.end(), [](const std::string& e) {
    return e == "refresh" || e.rfind("resize", 0) == 0;
  });
}

struct HostBuffers
{
  HostBuffers()
      : source(std::make_shared<RecordingBufferAdaptor>("source", kSourceFrames, 1, kSourceRate)),
        bases(std::make_shared<RecordingBufferAdaptor>("bases", 3, 1, 7.0)),
        activations(std::make_shared<RecordingBufferAdaptor>("activations", 3, 1, 7.0))
  {
    for (index f = 0; f < kSourceFrames; ++f) source->samples().data()[f] = sourceSample(f);
    for (auto* out : {bases.get(), activations.get()})
      for (index f = 0; f < 3; ++f) out->samples().data()[f] = -9.0f;
  }

  // A request on these buffers.
  ScriptedParams request(Script script) const
  {
    ScriptedParams params(persistentParameterDescriptors<ScriptedClient>());
    params.get<ScriptedClient::kSource>() = source;
    params.get<ScriptedClient::kBases>() = bases;
    params.get<ScriptedClient::kActivations>() = activations;
    params.get<ScriptedClient::kScript>() = std::move(script);
    return params;
  }

  std::vector<std::shared_ptr<RecordingBufferAdaptor::Record>> records() const
  {
    return {source->record(), bases->record(), activations->record()};
  }

  // What the client computes: twice the source and the source plus one.
  static std::vector<float> expected(float scale, float offset)
  {
    std::vector<float> values;
    for (index f = 0; f < kSourceFrames; ++f) values.push_back(scale * sourceSample(f) + offset);
    return values;
  }

  bool holdsResults() const
  {
    return channel0(*bases) == expected(2.0f, 0.0f) &&
           channel0(*activations) == expected(1.0f, 1.0f) && bases->sampleRate() == kSourceRate;
  }

  // Neither output received anything and both kept their content.
  bool untouched() const
  {
    const std::vector<float> before(3, -9.0f);
    return !writtenTo(*bases->record()) && !writtenTo(*activations->record()) &&
           channel0(*bases) == before && channel0(*activations) == before;
  }

  std::shared_ptr<RecordingBufferAdaptor> source;
  std::shared_ptr<RecordingBufferAdaptor> bases;
  std::shared_ptr<RecordingBufferAdaptor> activations;
};

// Polls until the job is no longer running, within the patience; returns the
// last poll state (1 if the patience ran out).
template <typename Pollable>
int pollUntilDone(Pollable& job, Result& out)
{
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int        state = job.poll(out);
  while (state == 1 && std::chrono::steady_clock::now() < deadline)
  {
    std::this_thread::yield();
    state = job.poll(out);
  }
  return state;
}

} // namespace testing
} // namespace client
} // namespace zorvic
