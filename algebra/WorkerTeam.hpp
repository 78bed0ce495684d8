#pragma once

// Helper threads for one computation: started by the constructor, joined by
// the destructor, so none outlives the computation that made them. Work is
// handed out as numbered tasks; which thread runs a task never changes what
// it computes, so results do not depend on the number of threads.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvic {
namespace algebra {

class WorkerTeam
{
public:
  // threads: all hardware threads for 0. No more threads than tasks: at most
  // maxTasks run at once. Fewer when the system refuses more threads.
  WorkerTeam(std::ptrdiff_t threads, std::ptrdiff_t maxTasks);
  ~WorkerTeam();

  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(mHelpers.size()) + 1; }

  // Runs task(i) for i = 0 .. count - 1 on the caller and the helpers and
  // returns when all have finished; the first exception a task throws is
  // rethrown here, and the tasks not yet started are skipped.
  template <typename Task>
  void forEach(std::ptrdiff_t count, Task&& task)
  {
    run(
        count, [](void* context, std::ptrdiff_t i) { (*static_cast<Task*>(context))(i); }, &task);
  }

  // What a computation asked for 0 threads gets.
  static std::ptrdiff_t hardwareThreads();

private:
  using TaskFunction = void (*)(void*, std::ptrdiff_t);

  void run(std::ptrdiff_t count, TaskFunction function, void* context);
  void work();
  void helperLoop();

  std::vector<std::thread>    mHelpers;
  std::mutex                  mMutex;
  std::condition_variable     mWake;
  std::condition_variable     mDone;
  std::size_t                 mGeneration{0};
  std::ptrdiff_t              mBusyHelpers{0};
  bool                        mStop{false};
  TaskFunction                mFunction{nullptr};
  void*                       mContext{nullptr};
  std::ptrdiff_t              mCount{0};
  std::atomic<std::ptrdiff_t> mNext{0};
  std::exception_ptr          mError;
};

} // namespace algebra
} // namespace zorvic
