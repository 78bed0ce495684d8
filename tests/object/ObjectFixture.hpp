#pragma once
// A stand-in host session with the external loaded, and helpers to read what
// an object did: its console lines, its outlets and the buffers.

#include "ProcessThreads.hpp"
#include "standin/StandinHost.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvic::object::testing {

using standin::Atom;
using standin::Atoms;
using standin::ConsoleLine;
using standin::OutletEvent;
using standin::Thread;

constexpr const char* kClassName = "zorvic.quenfold~";
constexpr double      kRate = 44100.0;

// Outlets from the left.
enum Outlet { kBangOutlet = 0, kFloatOutlet = 1, kDumpoutOutlet = 2 };

// Deterministic noise in [-1, 1): the same seed gives the same samples.
inline std::vector<float> noise(std::int64_t samples, std::uint32_t seed = 1)
{
  std::vector<float> out(static_cast<std::size_t>(samples));
  std::uint32_t      state = seed * 2654435761u + 1u;
  for (float& x : out)
  {
    state = state * 1664525u + 1013904223u;
    x = static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
  }
  return out;
}

class ObjectTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(host.loadExternal(ZORVIC_OBJECT_MODULE));
    mThreadsAtStart = processThreads();
  }

  // Every test ends with no violation of the host's rules, and with no job
  // still running that an object's free abandoned.
  void TearDown() override
  {
    EXPECT_EQ(host.finish(), std::vector<std::string>{});
    EXPECT_TRUE(waitUntilThreadsAtMost(mThreadsAtStart))
        << processThreads() << " threads still running, " << mThreadsAtStart << " at the start";
  }

  t_object* make(const std::string& arguments = "")
  {
    t_object* x = host.createObject(std::string(kClassName) + " " + arguments);
    EXPECT_NE(x, nullptr);
    return x;
  }

  // A mono noise source of the given length and destination buffers of one
  // frame, and an object that uses them.
  t_object* makeWithBuffers(std::int64_t sourceFrames, const std::string& arguments = "")
  {
    host.setBuffer("src", 1, noise(sourceFrames), kRate);
    host.createBuffer("bases", 1, 1, kRate);
    host.createBuffer("acts", 1, 1, kRate);
    return make("@source src @bases bases @activations acts " + arguments);
  }

  std::vector<ConsoleLine> consoleOf(const t_object* x) const
  {
    std::vector<ConsoleLine> lines;
    for (const ConsoleLine& line : host.console())
      if (line.object == x) lines.push_back(line);
    return lines;
  }

  std::vector<std::string> texts(const t_object* x, ConsoleLine::Kind kind) const
  {
    std::vector<std::string> out;
    for (const ConsoleLine& line : consoleOf(x))
      if (line.kind == kind) out.push_back(line.text);
    return out;
  }

  std::vector<std::string> errors(const t_object* x) const
  {
    return texts(x, ConsoleLine::Kind::Error);
  }
  std::vector<std::string> warnings(const t_object* x) const
  {
    return texts(x, ConsoleLine::Kind::Warning);
  }
  std::vector<std::string> posts(const t_object* x) const
  {
    return texts(x, ConsoleLine::Kind::Post);
  }

  std::vector<OutletEvent> outputsAt(const t_object* x, int outlet) const
  {
    std::vector<OutletEvent> out;
    for (const OutletEvent& event : host.outputs(x))
      if (event.outlet == outlet) out.push_back(event);
    return out;
  }

  std::size_t bangs(const t_object* x) const { return outputsAt(x, kBangOutlet).size(); }
  std::size_t floats(const t_object* x) const { return outputsAt(x, kFloatOutlet).size(); }

  // One attribute's value as the host reads it.
  Atoms get(t_object* x, const std::string& attribute, Thread thread = Thread::Main)
  {
    return host.getAttribute(x, attribute, thread);
  }

  void waitIdle() { ASSERT_TRUE(host.waitIdle(std::chrono::seconds(60))); }

  standin::StandinHost host;

private:
  std::size_t mThreadsAtStart{0};
};

} // namespace zorvic::object::testing
