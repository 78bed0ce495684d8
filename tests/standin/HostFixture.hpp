#pragma once
// Fixtures and helpers for the stand-in host's own tests.

#include "standin/StandinHost.hpp"
#include "tests/standin/Gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace standin::testing {

// Every test ends with no violation left.
class HostTest : public ::testing::Test
{
protected:
  void TearDown() override { EXPECT_EQ(host.finish(), std::vector<std::string>{}); }

  std::thread::id threadId(Thread thread)
  {
    std::thread::id id;
    host.run(thread, [&] { id = std::this_thread::get_id(); });
    return id;
  }

  // Texts of the console lines of one kind, optionally only those of one object.
  std::vector<std::string> consoleTexts(ConsoleLine::Kind kind, const t_object* object = nullptr)
  {
    std::vector<std::string> texts;
    for (const ConsoleLine& line : host.console())
      if (line.kind == kind && (!object || line.object == object)) texts.push_back(line.text);
    return texts;
  }

  StandinHost host;
};

// A session with the probe external loaded.
class ProbeTest : public HostTest
{
protected:
  void SetUp() override { ASSERT_TRUE(host.loadExternal(STANDIN_PROBE_MODULE)); }

  t_object* makeProbe(const std::string& arguments = "")
  {
    t_object* probe = host.createObject("standin.probe " + arguments);
    EXPECT_NE(probe, nullptr);
    return probe;
  }
};

template <typename F>
method asMethod(F f)
{
  return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

} // namespace standin::testing
