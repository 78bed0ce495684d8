#pragma once

#include "ClientWrapper.hpp"
#include "NRTJob.hpp"
#include "Result.hpp"

#include "data/ZorvicIndex.hpp"

#include <deque>
#include <memory>

namespace zorvic {
namespace client {

// The non-real-time driver between a host object and its client: a queue of
// requested parameter sets and at most one job, run synchronously or on a
// worker thread that the host polls.
//
// Not thread-safe: the host serialises its calls. Destruction never waits for
// a running job; the job is abandoned and deletes itself when its run ends.
// Despite the header's name this is the job runner; the client wrapper is ClientWrapper.
template <typename Client>
class NRTJobRunner
{
public:
  using ParamSetType = ParameterSetOf<Client>;
  using Job = NRTJob<Client>;

  // What poll() reports, as the host object reads it.
  enum PollState : int { kNoJob = 0, kRunning = 1, kCollected = 2, kCollectedNextStarted = 3 };

  explicit NRTJobRunner(ParamSetType& host)
      : mHostParams(host), mClient(std::make_shared<ClientWrapper<Client>>(mHostParams))
  {}

  NRTJobRunner(const NRTJobRunner&) = delete;
  NRTJobRunner& operator=(const NRTJobRunner&) = delete;

  ~NRTJobRunner()
  {
    if (!mTask) return;
    if (mTask->cancel(true))
      mTask.reset();
    else
      static_cast<void>(mTask.release()); // its worker deletes it
  }

  Result enqueue(const ParamSetType& params)
  {
    if (mTask && refusesWhileRunning()) return Result(Result::kError, "already processing");
    mQueue.push_back(params);
    return Result();
  }

  Result process()
  {
    if (mTask)
    {
      if (refusesWhileRunning()) return Result(Result::kError, "already processing");
      return Result(); // waits in the queue; poll() starts it
    }
    if (mQueue.empty()) return Result(Result::kWarning, "Process() called on empty queue");

    // A synchronous job runs inside its constructor, bound to the queued set
    // itself, so the set is removed only afterwards.
    mTask = std::make_unique<Job>(mClient, mQueue.front(), mSynchronous);
    mQueue.pop_front();
    if (!mSynchronous) return Result();

    Result r = mTask->result();
    mTask.reset();
    return r;
  }

  // kNoJob; kRunning; kCollected: the job finished and was collected, its
  // result in out; kCollectedNextStarted: the same, and the next queued
  // request has started on a worker.
  PollState poll(Result& out)
  {
    if (!mTask) return kNoJob;
    const typename Job::State state = mTask->poll(out);
    if (state != Job::kFinished) return state == Job::kRunning ? kRunning : kNoJob;
    if (mQueue.empty())
    {
      mTask.reset();
      return kCollected;
    }
    mTask = std::make_unique<Job>(mClient, mQueue.front(), false);
    mQueue.pop_front();
    return kCollectedNextStarted;
  }

  // The running job computes on; when collected it reports cancellation and
  // writes nothing back.
  void cancel()
  {
    mQueue.clear();
    if (mTask) mTask->cancel(false);
  }

  double progress() const { return mTask ? mTask->progress() : 0.0; }

  void setSynchronous(bool synchronous) { mSynchronous = synchronous; }
  void setQueueEnabled(bool queueEnabled) { mQueueEnabled = queueEnabled; }

  // No signal inputs or outputs, no list outlet.
  index audioChannelsIn() const { return 0; }
  index audioChannelsOut() const { return 0; }
  index controlChannelsOut() const { return 0; }

private:
  bool refusesWhileRunning() const { return mSynchronous || !mQueueEnabled; }

  ParamSetType                           mHostParams;
  std::deque<ParamSetType>               mQueue;
  bool                                   mSynchronous{false};
  bool                                   mQueueEnabled{false};
  std::unique_ptr<Job>                   mTask;
  std::shared_ptr<ClientWrapper<Client>> mClient;
};

} // namespace client
} // namespace zorvic
