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

  // Posts a task that holds `thread` until the gate opens, and returns once the
  // thread is inside it: whatever is queued meanwhile, even at the front of
  // the queue, waits behind it.
  template <typename Host, typename Thread>
  void hold(Host& host, Thread thread)
  {
    Gate inside;
    host.post(thread, [&inside, this] {
      inside.open();
      wait();
    });
    inside.wait();
  }

private:
  std::mutex              mMutex;
  std::condition_variable mOpened;
  bool                    mOpen = false;
};

} // namespace standin::testing
