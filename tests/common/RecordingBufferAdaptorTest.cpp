/*
 * Checks the recording adaptor and a Result across threads. A worker destroys an adaptor it took
 * over, four threads compete for another, and a promise carries a Result back to the test's
 * thread. The adaptor checks read the shared record after the threads are joined.
 */
#include "RecordingBufferAdaptor.hpp"

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/Result.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using zorvic::client::BufferAdaptor;
using zorvic::client::Result;
using zorvic::client::testing::RecordingBufferAdaptor;

TEST(RecordingBufferAdaptor, NotesTheThreadItIsDestroyedOn)
{
  auto            adaptor = std::make_shared<RecordingBufferAdaptor>("out");
  const auto      record = adaptor->record();
  std::thread::id worker;
  // The pointer is moved into the lambda, so held.reset() drops the last owner on the worker; a
  // copy kept here would delay destruction until this thread let go.
  std::thread     t([held = std::move(adaptor), &worker]() mutable {
    worker = std::this_thread::get_id();
    held.reset();
  });
  t.join();
  EXPECT_TRUE(record->destroyed());
  EXPECT_EQ(record->destroyedOn(), worker);
  EXPECT_NE(record->destroyedOn(), std::this_thread::get_id());
}

TEST(RecordingBufferAdaptor, GrantsOneHolderAtATimeAcrossThreads)
{
  RecordingBufferAdaptor   adaptor("src", 4, 1, 10.0);
  std::atomic<int>         holding{0};
  std::atomic<int>         overlaps{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int n = 0; n < 200; ++n)
      {
        const BufferAdaptor::ReadAccess read(&adaptor);
        if (!read.acquired()) continue;
        // fetch_add returns the count before the addition, so anything but 0 means another holder
        // is inside.
        if (holding.fetch_add(1) != 0) ++overlaps;
        holding.fetch_sub(1);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);

  int acquires = 0, releases = 0;
  for (const auto& e : adaptor.record()->events())
  {
    // Each comparison adds 0 or 1; refused tries are recorded as "acquire refused" and match
    // neither text.
    acquires += e == "acquire";
    releases += e == "release";
  }
  EXPECT_GT(acquires, 0);
  EXPECT_EQ(acquires, releases);
}

TEST(ResultHandOver, CrossesThreadsThroughAPromise)
{
  std::promise<Result> promise;
  auto                 future = promise.get_future();
  std::thread          worker([p = std::move(promise)]() mutable {
    p.set_value(Result(Result::kWarning, "from the worker ", zorvic::index(7)));
  });
  const Result         r = future.get();
  worker.join();
  EXPECT_EQ(r.status(), Result::kWarning);
  EXPECT_EQ(r.message(), "from the worker 7");
}

} // namespace
