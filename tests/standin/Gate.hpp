#pragma once
// Holds a host thread until opened, so that work piles up behind it. Shared by
// the stand-in host's own tests and by the tests of adaptors that run on it.

#include <condition_variable>
#include <mutex>

namespace standin::testing {

class Gate
{
public:
  void wait()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    mOpened.wait(lock, [&] { return mOpen; });
  }
  void open()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mOpened.notify_all();
  }

private:
  std::mutex              mMutex;
  std::condition_variable mOpened;
  bool                    mOpen = false;
};

} // namespace standin::testing
