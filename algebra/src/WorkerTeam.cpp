/*
 * Publishes one job at a time under the mutex, then lets the caller and the helpers claim task
 * indices from a shared atomic counter. The caller waits for the helpers to check back in before
 * it returns, so the task's context outlives its use.
 */
#include "algebra/WorkerTeam.hpp"

#include <algorithm>
#include <system_error>

namespace zorvic {
namespace algebra {

WorkerTeam::WorkerTeam(std::ptrdiff_t threads, std::ptrdiff_t maxTasks)
{
  // The caller counts as a thread: 4 starts three helpers, 1 or less none.
  const std::ptrdiff_t wanted = std::min(threads > 0 ? threads : hardwareThreads(), maxTasks);
  try
  {
    for (std::ptrdiff_t i = 1; i < wanted; ++i) mHelpers.emplace_back([this] { helperLoop(); });
  }
  catch (const std::system_error&)
  {
    // Fewer helpers only make the computation slower.
  }
}

WorkerTeam::~WorkerTeam()
{
  {
    // Without the lock, a helper between testing its condition and sleeping could miss the
    // wake-up, and join would hang.
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
  }
  mWake.notify_all();
  for (std::thread& helper : mHelpers) helper.join();
}

std::ptrdiff_t WorkerTeam::hardwareThreads()
{
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<std::ptrdiff_t>(count) : 1;
}

void WorkerTeam::run(std::ptrdiff_t count, TaskFunction function, void* context)
{
  if (count <= 0) return;
  if (mHelpers.empty() || count == 1)
  {
    for (std::ptrdiff_t i = 0; i < count; ++i) function(context, i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mFunction = function;
    mContext = context;
    mCount = count;
    mNext.store(0);
    mError = nullptr;
    // Counts even a helper that wakes too late to get a task, so the next job cannot overwrite
    // these fields under it.
    mBusyHelpers = static_cast<std::ptrdiff_t>(mHelpers.size());
    ++mGeneration;
  }
  mWake.notify_all();
  work();
  std::unique_lock<std::mutex> lock(mMutex);
  mDone.wait(lock, [this] { return mBusyHelpers == 0; });
  if (mError) std::rethrow_exception(mError);
}

void WorkerTeam::work()
{
  for (;;)
  {
    const std::ptrdiff_t i = mNext.fetch_add(1);
    if (i >= mCount) return;
    try
    {
      mFunction(mContext, i);
    }
    catch (...)
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mError) mError = std::current_exception();
      mNext.store(mCount);
    }
  }
}

void WorkerTeam::helperLoop()
{
  std::size_t                  seen = 0;
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;)
  {
    // Comparing generations catches a job published before this helper first waits, and stops it
    // from joining the same job twice.
    mWake.wait(lock, [&] { return mStop || mGeneration != seen; });
    if (mStop) return;
    seen = mGeneration;
    lock.unlock();
    work();
    lock.lock();
    if (--mBusyHelpers == 0) mDone.notify_one();
  }
}

} // namespace algebra
} // namespace zorvic
