#pragma once

#include "MaxAPI.hpp"

#include <memory>
#include <mutex>

namespace zorvic {
namespace client {

// The part of a Max object that outlives it for as long as a routine the
// host runs later (a deferred call) may still refer to it: the object's two
// locks, whether the object is still there, and the right to re-arm its poll
// clock.
//
// The processing lock covers the runner and everything a job does on the
// host's threads; it can be held for a whole synchronous job. The state lock
// covers the live parameters, the mode settings and the requests waiting for
// the main thread, and is only ever held for a moment, so that a bang or an
// attribute setting never waits for a job. Whoever holds both took the
// processing lock first. Both are re-entrant: a deferred call runs at once on
// the main thread, and an outlet or a host call can lead straight back into a
// handler. The clock is set under a lock of its own, so that a routine which
// could not take the processing lock can still ask for another try, and the
// object's free can withdraw that right before it frees the clock.
template <typename Owner>
class MaxObjectAnchor
{
public:
  MaxObjectAnchor(Owner* owner, t_clock* clock) : mOwner(owner), mClock(clock) {}

  MaxObjectAnchor(const MaxObjectAnchor&) = delete;
  MaxObjectAnchor& operator=(const MaxObjectAnchor&) = delete;

  std::recursive_mutex& processing() { return mProcessing; }
  std::recursive_mutex& state() { return mState; }

  // The object, or null once it is gone. Read while holding either lock.
  Owner* owner() const { return mOwner; }

  // Sets the poll clock, unless the object has withdrawn it.
  void rearm(long milliseconds)
  {
    std::lock_guard<std::mutex> lock(mClockMutex);
    if (mClock != nullptr) clock_set(mClock, milliseconds);
  }

  // The object is going: from now on nothing sets its clock and routines
  // still to come find no object. Called while holding both locks.
  void detach()
  {
    std::lock_guard<std::mutex> lock(mClockMutex);
    mClock = nullptr;
    mOwner = nullptr;
  }

  // A heap handle on the anchor, handed to the host as the argument of a
  // deferred routine, which takes it back with fromTicket.
  static void* ticket(const std::shared_ptr<MaxObjectAnchor>& anchor)
  {
    return new std::shared_ptr<MaxObjectAnchor>(anchor);
  }

  static std::shared_ptr<MaxObjectAnchor> fromTicket(void* ticket)
  {
    std::unique_ptr<std::shared_ptr<MaxObjectAnchor>> handle(
        static_cast<std::shared_ptr<MaxObjectAnchor>*>(ticket));
    return std::move(*handle);
  }

private:
  std::recursive_mutex mProcessing;
  std::recursive_mutex mState;
  std::mutex           mClockMutex;
  Owner*               mOwner;
  t_clock*             mClock;
};

} // namespace client
} // namespace zorvic
