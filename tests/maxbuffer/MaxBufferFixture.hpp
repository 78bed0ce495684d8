#pragma once

// A stand-in host session for buffer adaptor tests. Adaptors call the host, so
// they are made and destroyed on the host's main thread; every test ends with
// no host violation.

#include "source/include/MaxBufferAdaptor.hpp"

#include "standin/StandinHost.hpp"
#include "tests/standin/Gate.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorvic {
namespace client {
namespace testing {

using standin::Thread;
using standin::testing::Gate;

class MaxBufferTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    host.run(Thread::Main, [&] { mAdaptors.clear(); });
    EXPECT_EQ(host.finish(), std::vector<std::string>{});
  }

  // An adaptor owned by the caller, made on the main thread; destroy it on a
  // host thread.
  std::unique_ptr<MaxBufferAdaptor> makeAdaptor(const std::string& name, t_object* owner = nullptr)
  {
    std::unique_ptr<MaxBufferAdaptor> made;
    host.run(Thread::Main,
             [&] { made = std::make_unique<MaxBufferAdaptor>(owner, gensym(name.c_str())); });
    return made;
  }

  // An adaptor that lives until the end of the test.
  MaxBufferAdaptor& adaptor(const std::string& name, t_object* owner = nullptr)
  {
    mAdaptors.push_back(makeAdaptor(name, owner));
    return *mAdaptors.back();
  }

  // Names of the calls and messages the buffer received, in order.
  std::vector<std::string> events(const std::string& name) const
  {
    std::vector<std::string> names;
    for (const standin::BufferEvent& e : host.bufferEvents(name)) names.push_back(e.what);
    return names;
  }

  standin::StandinHost host;

private:
  std::vector<std::unique_ptr<MaxBufferAdaptor>> mAdaptors;
};

} // namespace testing
} // namespace client
} // namespace zorvic
