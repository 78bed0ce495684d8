#pragma once

#include "BufferAdaptor.hpp"
#include "ClientWrapper.hpp"
#include "JobContext.hpp"
#include "MemoryBufferAdaptor.hpp"
#include "ParameterTypes.hpp"
#include "Result.hpp"

#include "data/ZorvicAssert.hpp"

#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zorvic {
namespace client {

// One run of a client on one requested parameter set.
//
// A synchronous job runs to its end inside its constructor, on the caller's
// buffers. An asynchronous job replaces every buffer of its own set by an
// in-memory copy, made on the constructing thread, and runs the client on a
// worker thread; poll() collects the result on the polling thread, joins the
// worker and writes the output copies back, so the worker never touches a
// host buffer.
//
// The job's share of the host buffers behind its output copies is a list of
// its own (the copies merely point at them, and the worker never reads the
// list), so that whoever abandons a running job can let go of them on its own
// thread: a host buffer adaptor is never destroyed on a worker.
template <typename Client>
class NRTJob
{
public:
  using ParamSetType = ParameterSetOf<Client>;
  using Wrapper = ClientWrapper<Client>;

  // The job's state, which poll() reports: kIdle before its run starts and
  // once collected, kRunning while it runs, kFinished from its end until a
  // poll collects it.
  enum State : int { kIdle = 0, kRunning = 1, kFinished = 2 };

  // A synchronous job binds the client to params itself for the run, hence a
  // reference that the client may hold.
  NRTJob(std::shared_ptr<Wrapper> client, ParamSetType& params, bool synchronous)
      : mParams(params), mClient(std::move(client)), mContext{&mProgress, {}}
  {
    ZORVIC_ASSERT(mClient.get() != nullptr);
    std::promise<Result> resultPromise;
    mResult = resultPromise.get_future();
    mClient->setParams(mParams);

    if (synchronous)
    {
      // The caller's set holds the host buffers themselves.
      mClient->setParams(params);
      process(std::move(resultPromise));
      return;
    }

    try
    {
      mParams.template forAllOfType<BufferT, MakeMemoryCopy>(mOrigins);
      mParams.template forAllOfType<InputBufferT, MakeMemoryCopy>(mOrigins);
      mState = kRunning;
      mThread = std::thread(
          [job = this](std::promise<Result> promise) { job->process(std::move(promise)); },
          std::move(resultPromise));
    }
    catch (...)
    {
      // Copying or starting the worker failed on the host's thread: the job
      // ends at once with that failure, collected by the next poll.
      settleWithoutWorker(failureOf(std::current_exception()));
    }
  }

  NRTJob(const NRTJob&) = delete;
  NRTJob& operator=(const NRTJob&) = delete;

  // The worker has been joined by poll(), detached by cancel(), or never run.
  ~NRTJob() = default;

  // The body of the run. Whatever the client throws becomes an error result,
  // so that the promise is always kept and nothing escapes into the worker
  // thread or the host's callback.
  void process(std::promise<Result> promise)
  {
    ZORVIC_ASSERT(mClient.get() != nullptr);
    mState = kRunning;
    Result r;
    try
    {
      r = mClient->process(mContext);
    }
    catch (...)
    {
      r = failureOf(std::current_exception());
    }
    promise.set_value(std::move(r));
    mState.store(kFinished, std::memory_order_release);

    // Whoever lets go of an abandoned job second deletes it. After this the
    // worker touches nothing of the job.
    if (mDetached.exchange(true, std::memory_order_acq_rel)) delete this;
  }

  // kRunning while running; kFinished once, when the finished job is
  // collected and out receives its result; kIdle afterwards.
  State poll(Result& out)
  {
    const State state = mState.load(std::memory_order_acquire);
    if (state != kFinished) return state;

    if (mResult.valid()) out = mResult.get();
    if (mThread.joinable()) mThread.join();

    if (mProgress.cancelled())
      out = Result(Result::kCancelled, "");
    else if (out.status() != Result::kError)
    {
      // Every output's host buffer is reached, then resized, before any is
      // written: one that is gone or held elsewhere fails the job with no
      // buffer changed, one that refuses its size with no output written, so
      // none is left half-updated.
      mParams.template forAllOfType<BufferT, CheckOrigin>(out);
      mParams.template forAllOfType<BufferT, PrepareOrigin>(out);
      if (out.status() != Result::kError) mParams.template forAllOfType<BufferT, WriteBack>(out);
    }

    mParams.template forAllOfType<BufferT, ReleaseMemoryCopy>();
    mOrigins.clear();
    mState = kIdle;
    return kFinished;
  }

  // Marks the job cancelled. With detach, the caller abandons the job: true
  // means the worker has already let go and the caller deletes the job now,
  // false that the worker deletes it when its run ends.
  bool cancel(bool detach)
  {
    mProgress.cancel();
    if (!detach) return false;

    // An abandoned job writes nothing back: its host buffers go here, on the
    // abandoning thread. The worker never reads this list.
    mOrigins.clear();
    if (mThread.joinable()) mThread.detach();
    return mDetached.exchange(true, std::memory_order_acq_rel);
  }

  // The result of a job that has finished and not been collected by poll().
  Result result() { return mResult.get(); }

  double progress() const { return mProgress.progress(); }

private:
  using Origins = std::vector<std::shared_ptr<BufferAdaptor>>;

  // Replaces a buffer by an in-memory copy. An output's copy points at the
  // host buffer without owning it; the job keeps the owning reference in
  // origins. An input's copy has no origin.
  template <std::size_t N>
  struct MakeMemoryCopy
  {
    void operator()(std::shared_ptr<BufferAdaptor>& value, Origins& origins) const
    {
      if (!value) return;
      origins.push_back(value);
      const std::shared_ptr<BufferAdaptor> origin(std::shared_ptr<BufferAdaptor>(), value.get());
      value = std::make_shared<MemoryBufferAdaptor>(origin);
    }

    void operator()(std::shared_ptr<const BufferAdaptor>& value, Origins&) const
    {
      if (value) value = std::make_shared<MemoryBufferAdaptor>(value);
    }
  };

  // Writes an output copy back; the first failure becomes the job's result,
  // so that no completion is reported for output that never arrived.
  template <std::size_t N>
  struct WriteBack
  {
    void operator()(std::shared_ptr<BufferAdaptor>& value, Result& out) const
    {
      if (!value) return;
      Result written = static_cast<MemoryBufferAdaptor&>(*value).copyToOrigin();
      if (written.status() == Result::kError && out.status() != Result::kError)
        out = std::move(written);
    }
  };

  template <std::size_t N>
  struct CheckOrigin
  {
    void operator()(std::shared_ptr<BufferAdaptor>& value, Result& out) const
    {
      if (!value || out.status() == Result::kError) return;
      Result reached = static_cast<const MemoryBufferAdaptor&>(*value).originReachable();
      if (!reached.ok()) out = std::move(reached);
    }
  };

  template <std::size_t N>
  struct PrepareOrigin
  {
    void operator()(std::shared_ptr<BufferAdaptor>& value, Result& out) const
    {
      if (!value || out.status() == Result::kError) return;
      Result prepared = static_cast<MemoryBufferAdaptor&>(*value).prepareOrigin();
      if (!prepared.ok()) out = std::move(prepared);
    }
  };

  template <std::size_t N>
  struct ReleaseMemoryCopy
  {
    void operator()(std::shared_ptr<BufferAdaptor>& value) const { value.reset(); }
  };

  static Result failureOf(const std::exception_ptr& failure)
  {
    try
    {
      try
      {
        std::rethrow_exception(failure);
      }
      catch (const std::bad_alloc&)
      {
        return Result(Result::kError, "Out of memory");
      }
      catch (const std::exception& e)
      {
        return Result(Result::kError, "Processing failed: ", e.what());
      }
      catch (...)
      {
        return Result(Result::kError, "Processing failed with an unknown exception");
      }
    }
    catch (...)
    {
      // Not even the text could be made.
      Result bare;
      bare.set(Result::kError);
      return bare;
    }
  }

  // Ends a job whose worker never started: its result is ready, and no worker
  // will ever take part in the hand-off.
  void settleWithoutWorker(Result failure)
  {
    std::promise<Result> settled;
    mResult = settled.get_future();
    settled.set_value(std::move(failure));
    mDetached = true;
    mState = kFinished;
  }

  ParamSetType             mParams;
  std::atomic<State>       mState{kIdle};
  std::thread              mThread;
  std::future<Result>      mResult;
  std::shared_ptr<Wrapper> mClient;
  JobProgress              mProgress;
  JobContext               mContext;
  std::atomic<bool>        mDetached{false};
  Origins                  mOrigins;
};

} // namespace client
} // namespace zorvic
