#pragma once

#include "MaxAPI.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zorvic {
namespace client {

// The part of a Max object that outlives it for as long as a routine the
// host runs later (a deferred call, a clock tick) may still refer to it: the
// object's two locks, whether the object is still there, and the right to
// re-arm its poll clock and to set its queue element.
//
// The processing lock covers the runner and everything a job does on the
// host's threads; it can be held for a whole synchronous job. The state lock
// covers the live parameters, the mode settings and the requests waiting for
// the main thread, and is only ever held for a moment, so that a bang or an
// attribute setting never waits for a job. Whoever holds both took the
// processing lock first. Both are re-entrant: a deferred call runs at once on
// the main thread, and an outlet or a host call can lead straight back into a
// handler. The clock and the queue element are used under a lock of their
// own, so that a routine which could not take the processing lock can still
// ask for another try, and the object's free can withdraw that right before
// it frees them.
//
// Max does not promise that freeing a clock waits for a tick already under
// way, so a tick can come while the object is freed or after it is gone.
// The clock's routine is therefore handed a key, not the object: the key
// finds the anchor in a table of the process only while the object lives.
template <typename Owner>
class MaxObjectAnchor
{
public:
  MaxObjectAnchor(Owner* owner, t_qelem* qelem) : mOwner(owner), mQelem(qelem) {}

  MaxObjectAnchor(const MaxObjectAnchor&) = delete;
  MaxObjectAnchor& operator=(const MaxObjectAnchor&) = delete;

  std::recursive_mutex& processing() { return mProcessing; }
  std::recursive_mutex& state() { return mState; }

  // The object, or null once it is gone. Read while holding either lock.
  Owner* owner() const { return mOwner; }

  // Makes the anchor reachable by clock ticks; returns the key that the
  // clock's routine is given.
  static void* tickKey(const std::shared_ptr<MaxObjectAnchor>& anchor)
  {
    Table&                      table = tickTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    anchor->mKey = ++table.lastKey;
    table.anchors.emplace(anchor->mKey, anchor);
    return reinterpret_cast<void*>(anchor->mKey);
  }

  // The clock that rearm sets, made with the anchor's key.
  void attachClock(t_clock* clock)
  {
    std::lock_guard<std::mutex> lock(mClockMutex);
    mClock = clock;
  }

  // The anchor a tick's key names while its object lives, else null.
  static std::shared_ptr<MaxObjectAnchor> fromTickKey(void* key)
  {
    Table&                      table = tickTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto                        found = table.anchors.find(reinterpret_cast<std::uintptr_t>(key));
    return found == table.anchors.end() ? nullptr : found->second.lock();
  }

  // Sets the poll clock to fire that many milliseconds from now, unless the
  // object has withdrawn it.
  void rearm(long milliseconds)
  {
    std::lock_guard<std::mutex> lock(mClockMutex);
    if (mClock != nullptr) clock_delay(mClock, milliseconds);
  }

  // Sets the queue element, unless the object has withdrawn it.
  void setQelem()
  {
    std::lock_guard<std::mutex> lock(mClockMutex);
    if (mQelem != nullptr) qelem_set(mQelem);
  }

  // The object is going: from now on no tick finds the anchor, nothing sets
  // its clock or queue element, and routines still to come find no object.
  // Called while holding both locks, before the clock and the queue element
  // are freed.
  void detach()
  {
    {
      Table&                      table = tickTable();
      std::lock_guard<std::mutex> lock(table.mutex);
      table.anchors.erase(mKey);
    }
    std::lock_guard<std::mutex> lock(mClockMutex);
    mClock = nullptr;
    mQelem = nullptr;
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
  struct Table
  {
    std::mutex                                                         mutex;
    std::uintptr_t                                                     lastKey{0};
    std::unordered_map<std::uintptr_t, std::weak_ptr<MaxObjectAnchor>> anchors;
  };

  // Never destroyed: a tick may still look a key up while the module's
  // statics are torn down.
  static Table& tickTable()
  {
    static Table* table = new Table;
    return *table;
  }

  std::recursive_mutex mProcessing;
  std::recursive_mutex mState;
  std::mutex           mClockMutex;
  Owner*               mOwner;
  t_qelem*             mQelem;
  t_clock*             mClock{nullptr};
  std::uintptr_t       mKey{0};
};

} // namespace client
} // namespace zorvic
