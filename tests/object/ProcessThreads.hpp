#pragma once
// The threads of the process, to see that a job abandoned by an object's free
// has ended: its thread runs on to the job's end, and a test that ends before
// it would leave unchecked what the job could still write, run it into the
// next test, and at exit cut off its helpers between finishing and joining.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <system_error>
#include <thread>

namespace zorvic::object::testing {

// The threads of this process now; 0 where the system does not say, which
// makes the wait below a no-op (Linux is where the sanitizers run).
inline std::size_t processThreads()
{
#if defined(__linux__)
  std::error_code ec;
  std::size_t     count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
       it.increment(ec))
    ++count;
  return ec ? 0 : count;
#else
  return 0;
#endif
}

// Waits until the process has at most count threads; false on the timeout.
inline bool waitUntilThreadsAtMost(std::size_t          count,
                                   std::chrono::seconds timeout = std::chrono::seconds(60))
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (processThreads() > count)
  {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

} // namespace zorvic::object::testing
