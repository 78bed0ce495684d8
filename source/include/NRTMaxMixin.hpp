#pragma once

#include "MaxAPI.hpp"
#include "MaxBufferAdaptor.hpp"
#include "MaxFieldAttribute.hpp"
#include "MaxMethod.hpp"
#include "MaxObjectAnchor.hpp"

#include "clients/common/ClientParameters.hpp"
#include "clients/common/ParameterTypes.hpp"
#include "clients/common/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace zorvic {
namespace client {

// The request side of a Max object over a non-real-time client: bang and
// cancel, the processing of a request in one of three modes, the poll that
// follows a job on a worker thread, and the reporting of results.
//
// Modes, from "blocking": 0 runs the job on a worker thread and polls it from
// the main thread every 20 ms; 1 runs it to its end on the main thread; 2 runs
// it to its end on the thread that delivered the bang, without resizing the
// output buffers.
//
// The object's two locks (MaxObjectAnchor) keep its handlers apart across
// Max's two threads: the runner and its jobs are only ever reached by the
// holder of the processing lock, the live parameters, the mode settings and
// the waiting requests by the holder of the state lock. No handler waits for
// a job on the other thread: a bang or an attribute setting needs only the
// state lock; the poll, the deferred processing and a cancel only try the
// processing lock and, when a job holds it, leave their work to the next poll;
// a high-priority request that finds it held is refused, as it would be while
// a worker job runs. Only the free waits, since the object must outlive every
// use.
//
// A request is judged once, when its processing runs: it is queued in the
// runner and processed at once with the settings of that moment, so a refusal
// ("already processing") always means that the request is dropped, and an
// accepted request always runs. A bang outside mode 2 takes its copy of the
// parameters at once and leaves it waiting for the main thread; a cancel
// drops the requests in the runner's queue and cancels the running job, but
// not requests still on their way.
template <typename Client, typename Wrapper>
class NRTMaxMixin
{
public:
  using ParamSetType = ParameterSetOf<Client>;

  static constexpr long kPollPeriod = 20; // milliseconds

  // The values of "blocking", in the order of its menu.
  enum Blocking : std::int32_t {
    kNonBlocking = 0,
    kBlockingLowPriority = 1,
    kBlockingHighPriority = 2
  };

  std::recursive_mutex& processingLock() { return mAnchor->processing(); }
  std::recursive_mutex& stateLock() { return mAnchor->state(); }

  static void bang(Wrapper* x)
  {
    std::unique_lock<std::recursive_mutex> state(x->stateLock());
    if (x->mBlocking != kBlockingHighPriority)
    {
      x->mPending.push_back(x->mParams);
      state.unlock();
      // At once on the main thread, else later there; the ticket keeps the
      // locks alive for a call that comes after the object is gone.
      defer(Anchor::ticket(x->mAnchor), asMethod(&deferredProcess), nullptr, 0, nullptr);
      return;
    }
    ParamSetType request(x->mParams);
    state.unlock();

    std::unique_lock<std::recursive_mutex> processing(x->processingLock(), std::try_to_lock);
    if (!processing)
    {
      x->report(Result(Result::kError, "already processing"));
      return;
    }
    x->applyCancel();
    x->process(request);
  }

  static void cancel(Wrapper* x)
  {
    {
      std::lock_guard<std::recursive_mutex> state(x->stateLock());
      x->mCancelRequested = true;
    }
    std::unique_lock<std::recursive_mutex> processing(x->processingLock(), std::try_to_lock);
    if (processing)
      x->applyCancel();
    else
      x->mAnchor->rearm(kPollPeriod);
  }

  static void deferredProcess(void* ticket, t_symbol*, short, t_atom*)
  {
    const std::shared_ptr<Anchor> anchor = Anchor::fromTicket(ticket);
    {
      // A request that an earlier call processed leaves nothing to do.
      std::lock_guard<std::recursive_mutex> state(anchor->state());
      if (anchor->owner() == nullptr || anchor->owner()->mPending.empty()) return;
    }
    std::unique_lock<std::recursive_mutex> processing(anchor->processing(), std::try_to_lock);
    if (!processing)
    {
      anchor->rearm(kPollPeriod);
      return;
    }
    if (Wrapper* x = anchor->owner())
    {
      x->applyCancel();
      x->processPending();
    }
  }

  // The queue element's routine, on the main thread.
  static void checkJob(Wrapper* x)
  {
    std::unique_lock<std::recursive_mutex> processing(x->processingLock(), std::try_to_lock);
    if (!processing)
    {
      x->mAnchor->rearm(kPollPeriod);
      return;
    }
    x->applyCancel();
    x->poll();
    x->processPending();
  }

  // The clock's routine, on the scheduler thread: hands the poll to the main
  // thread. It is given the anchor's key, which finds nothing once the
  // object is being freed.
  static void clockTick(void* key)
  {
    if (const std::shared_ptr<Anchor> anchor = Anchor::fromTickKey(key)) anchor->setQelem();
  }

protected:
  using Anchor = MaxObjectAnchor<Wrapper>;

  explicit NRTMaxMixin(Wrapper* owner)
      : mQelem(qelem_new(owner, asMethod(&checkJob))), mClock(nullptr),
        mAnchor(std::make_shared<Anchor>(owner, mQelem))
  {
    mClock = clock_new(Anchor::tickKey(mAnchor), asMethod(&clockTick));
    mAnchor->attachClock(mClock);
  }

  NRTMaxMixin(const NRTMaxMixin&) = delete;
  NRTMaxMixin& operator=(const NRTMaxMixin&) = delete;

  // Runs while the object's free holds both locks. Once the anchor is
  // detached no routine sets the clock or the queue element: a tick under
  // way has either set the queue element already or finds nothing, so both
  // can go whatever the host does with a tick in progress.
  ~NRTMaxMixin()
  {
    mAnchor->detach();
    qelem_free(mQelem);
    object_free(mClock);
  }

  // "bang" and "cancel", then the attributes "blocking" and "queue".
  static void registerRequests(t_class* c)
  {
    class_addmethod(c, asMethod(&bang), "bang", 0);
    class_addmethod(c, asMethod(&cancel), "cancel", 0);
    LongFieldAttribute<Wrapper, &Wrapper::mBlocking>::add(
        c, "blocking", ZORVIC_FIELD_OFFSET(Wrapper, mBlocking), 2.0, "enumindex", "Blocking",
        "Non-Blocking \"Blocking (Low Priority)\" \"Blocking (High Priority)\"");
    LongFieldAttribute<Wrapper, &Wrapper::mQueueFlag>::add(c, "queue",
                                                           ZORVIC_FIELD_OFFSET(Wrapper, mQueueFlag),
                                                           1.0, "onoff", "Non-Blocking Queue Flag");
  }

  std::int32_t             mBlocking{kBlockingLowPriority};
  std::int32_t             mQueueFlag{0};
  t_qelem*                 mQelem;
  t_clock*                 mClock;
  std::shared_ptr<Anchor>  mAnchor;
  std::deque<ParamSetType> mPending; // bangs waiting for the main thread
  bool                     mCancelRequested{false};

private:
  Wrapper& self() { return static_cast<Wrapper&>(*this); }

  // The helpers below run while holding the processing lock.

  void processPending()
  {
    for (;;)
    {
      std::unique_lock<std::recursive_mutex> state(stateLock());
      if (mPending.empty()) return;
      ParamSetType request(std::move(mPending.front()));
      mPending.pop_front();
      state.unlock();
      process(request);
    }
  }

  // A cancel that came while someone else held the processing lock.
  void applyCancel()
  {
    std::unique_lock<std::recursive_mutex> state(stateLock());
    const bool                             requested = mCancelRequested;
    mCancelRequested = false;
    state.unlock();
    if (requested) self().mClient.cancel();
  }

  void process(ParamSetType& request)
  {
    std::unique_lock<std::recursive_mutex> state(stateLock());
    const std::int32_t                     blocking = mBlocking;
    const bool                             queueEnabled = mQueueFlag != 0;
    state.unlock();

    const bool synchronous = blocking >= kBlockingLowPriority;
    if (blocking == kBlockingHighPriority) ownHighPriorityOutputs(request);
    auto& runner = self().mClient;
    runner.setSynchronous(synchronous);
    runner.setQueueEnabled(queueEnabled);

    Result accepted = runner.enqueue(request);
    if (!accepted.ok())
    {
      report(accepted);
      return;
    }
    if (!report(runner.process())) return;
    if (synchronous)
      doneBang();
    else
      schedulePoll();
  }

  // A high-priority request gets output adaptors of its own, marked so that
  // they never resize; the adaptors of the live parameters, which queued
  // requests and running jobs share, keep resizing.
  template <std::size_t N>
  struct OwnHighPriorityOutput
  {
    void operator()(std::shared_ptr<BufferAdaptor>& adaptor, t_object* owner) const
    {
      if (!adaptor) return;
      auto own = std::make_shared<MaxBufferAdaptor>(
          owner, static_cast<MaxBufferAdaptor&>(*adaptor).name());
      own->setHighPriority(true);
      adaptor = std::move(own);
    }
  };

  void ownHighPriorityOutputs(ParamSetType& request)
  {
    request.template forAllOfType<BufferT, OwnHighPriorityOutput>(self().hostObject());
  }

  void poll()
  {
    using Runner = typename Wrapper::Runner;
    Result                           r;
    const typename Runner::PollState state = self().mClient.poll(r);
    const bool collected = state == Runner::kCollected || state == Runner::kCollectedNextStarted;
    if (collected && report(r)) doneBang();
    // Polling goes on while a job runs; with none there is nothing to follow.
    if (state == Runner::kRunning || state == Runner::kCollectedNextStarted)
    {
      outputProgress(self().mClient.progress());
      schedulePoll();
    }
  }

  // Prints what a result says; true only for success.
  bool report(const Result& r)
  {
    t_object* x = self().hostObject();
    switch (r.status())
    {
    case Result::kOk: return true;
    case Result::kWarning: object_warn(x, "%s", r.message().c_str()); return false;
    case Result::kError: object_error(x, "%s", r.message().c_str()); return false;
    case Result::kCancelled: object_post(x, "%s", "Job cancelled"); return false;
    }
    return false;
  }

  void schedulePoll() { mAnchor->rearm(kPollPeriod); }
  void doneBang() { outlet_bang(self().mBangOutlet); }
  void outputProgress(double value) { outlet_float(self().mProgressOutlet, value); }
};

} // namespace client
} // namespace zorvic
