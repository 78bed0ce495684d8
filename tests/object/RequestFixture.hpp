#pragma once
// Requests on real buffers: what a completed job leaves in the destination
// buffers, checked against the request's settings.

#include "ObjectFixture.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zorvic::object::testing {

// A source long enough that a job on a worker thread is still running when
// the first 20 ms poll comes (tens of milliseconds of work, more under the
// sanitizers), and one so short that jobs take next to no time.
constexpr std::int64_t kLongSource = 1 << 17;
constexpr std::int64_t kShortSource = 4096;

// With the default settings (window 1024, automatic hop 512 and FFT size 1024).
constexpr std::int64_t kBins = 513;
inline std::int64_t    analysisFrames(std::int64_t sourceFrames) { return sourceFrames / 512 + 1; }

class RequestTest : public ObjectTest
{
protected:
  standin::BufferContents buffer(const std::string& name)
  {
    std::optional<standin::BufferContents> contents = host.readBuffer(name);
    EXPECT_TRUE(contents.has_value()) << name;
    return contents.value_or(standin::BufferContents{});
  }

  // A buffer of the given size holding the same marker everywhere.
  void markedBuffer(const std::string& name, std::int64_t frames, std::int64_t channels,
                    float marker = 7.0f, double rate = 1000.0)
  {
    host.setBuffer(name, channels,
                   std::vector<float>(static_cast<std::size_t>(frames * channels), marker), rate);
  }

  // What a successful request leaves: bases of one frame per bin and
  // activations of one frame per hop, one channel per component, with the
  // rates of bins and hops; everything non-negative, the largest activation
  // 1 (the client's float scaling can land one step of a float beside it).
  // Returns the number of components.
  std::int64_t expectDecomposition(const std::string& bases, const std::string& activations,
                                   std::int64_t sourceFrames)
  {
    const standin::BufferContents b = buffer(bases);
    const standin::BufferContents a = buffer(activations);
    EXPECT_EQ(b.frames, kBins);
    EXPECT_EQ(a.frames, analysisFrames(sourceFrames));
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_GE(b.channels, 1);
    EXPECT_EQ(b.sampleRate, kRate / 1024.0);
    EXPECT_EQ(a.sampleRate, kRate / 512.0);
    EXPECT_TRUE(std::all_of(b.samples.begin(), b.samples.end(),
                            [](float s) { return s >= 0.0f && std::isfinite(s); }));
    EXPECT_TRUE(std::all_of(a.samples.begin(), a.samples.end(),
                            [](float s) { return s >= 0.0f && std::isfinite(s); }));
    EXPECT_FLOAT_EQ(*std::max_element(a.samples.begin(), a.samples.end()), 1.0f);
    return b.channels;
  }

  // Events of the bang and float outlets in order, as 'B' and 'F'.
  std::string outletPattern(const t_object* x)
  {
    std::string pattern;
    for (const OutletEvent& e : host.outputs(x))
    {
      if (e.outlet == kBangOutlet) pattern += 'B';
      if (e.outlet == kFloatOutlet) pattern += 'F';
    }
    return pattern;
  }

  bool allFloatsZeroOnMain(const t_object* x)
  {
    for (const OutletEvent& e : outputsAt(x, kFloatOutlet))
      if (e.atoms != Atoms{0.0} || e.thread != Thread::Main) return false;
    return true;
  }
};

} // namespace zorvic::object::testing
