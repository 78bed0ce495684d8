#pragma once

#include "MaxAPI.hpp"

#include <memory>
#include <mutex>

namespace zorvic {
namespace client {

// The part of a Max object that outlives it for as long as a routine the
// host runs later (a deferred call) may still refer to it: the one lock that
// serialises the object's handlers, whether the object is still there, and
// the right to re-arm its poll clock.
//
// The handler lock is re-entrant: a deferred call runs at once on the main
// thread, and an outlet can lead straight back into a handler. The clock is
// set under a lock of its own, held only for that moment, so that a routine
// which could not take the handler lock can still ask for another try, and
// the object's free can withdraw that right before it frees the clock.
template <typename Owner>
class MaxObjectAnchor
{
public:
  MaxObjectAnchor(Owner* owner, t_clock* clock) : mOwner(owner), mClock(clock) {}

  MaxObjectAnchor(const MaxObjectAnchor&) = delete;
  MaxObjectAnchor& operator=(const MaxObjectAnchor&) = delete;

  std::recursive_mutex& handlers() { return mHandlers; }

  // The object, or null once it is gone. Read while holding handlers().
  Owner* owner() const { return mOwner; }

  // Sets the poll clock, unless the object has withdrawn it.
  void rearm(long milliseconds)
  {
    std::lock_guard<std::mutex> lock(mClockMutex);
    if (mClock != nullptr) clock_set(mClock, milliseconds);
  }

  // The object is going: from now on nothing sets its clock and routines
  // still to come find no object. Called while holding handlers().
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
  std::recursive_mutex mHandlers;
  std::mutex           mClockMutex;
  Owner*               mOwner;
  t_clock*             mClock;
};

} // namespace client
} // namespace zorvic
