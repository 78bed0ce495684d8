#include "HostBuffers.hpp"
#include "ScriptedClient.hpp"

#include "clients/common/ZorvicNRTClientWrapper.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zorvic::client;
using namespace zorvic::client::testing;

using Runner = NRTJobRunner<ScriptedClient>;
using Records = std::vector<std::shared_ptr<RecordingBufferAdaptor::Record>>;

// What the two host threads share. Every runner call is made under the
// mutex, as the host object serialises them; gates are opened without it.
class StressHost
{
public:
  explicit StressHost(std::shared_ptr<Census> census) : mCensus(std::move(census))
  {
    replaceBuffers();
  }

  void operate(std::mt19937& rng)
  {
    const int op = std::uniform_int_distribution<int>(0, 19)(rng);
    if (op == 0) return openSomeGate(rng);

    std::lock_guard<std::mutex> lock(mMutex);
    if (op <= 7)
      request(rng);
    else if (op <= 14)
      poll();
    else if (op <= 16)
      mRunner->cancel();
    else if (op <= 18)
      mRunner = std::make_unique<Runner>(*mLive); // abandons any job of the old one
    else
      replaceBuffers();
  }

  // Lets every job finish and ends the runner.
  void finish()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& g : mGates) g->open();
    mRunner.reset();
    mLive.reset();
    mHost.reset();
  }

  Records records() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRecords;
  }

  std::vector<std::string> failures() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailures;
  }

private:
  void openSomeGate(std::mt19937& rng)
  {
    std::shared_ptr<Gate> g;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mGates.empty()) return;
      g = mGates[std::uniform_int_distribution<std::size_t>(0, mGates.size() - 1)(rng)];
    }
    g->open();
  }

  // A synchronous request runs here, holding the mutex, so it never waits at
  // a gate; a request that lands in the queue always runs on a worker.
  void request(std::mt19937& rng)
  {
    const bool            synchronous = rng() % 4 == 0;
    const bool            queueEnabled = rng() % 2 == 0;
    const Outcome         outcome = static_cast<Outcome>(rng() % 6);
    std::shared_ptr<Gate> g;
    if (!synchronous && rng() % 2 == 0)
    {
      g = std::make_shared<Gate>();
      mGates.push_back(g);
    }
    const Result queued = mRunner->enqueue(mHost->request(Script(outcome, mCensus, g)));
    mRunner->setSynchronous(synchronous);
    mRunner->setQueueEnabled(queueEnabled);
    const Result started = mRunner->process();
    check(queued);
    check(started);
  }

  void poll()
  {
    Result    out;
    const int state = mRunner->poll(out);
    if (state < 0 || state > 3) mFailures.push_back("poll state " + std::to_string(state));
    if (state >= 2) check(out);
    if (mRunner->progress() != 0.0) mFailures.push_back("progress moved");
  }

  // Every result is one of those the client, the driver or the runner gives.
  void check(const Result& r)
  {
    static const std::set<std::string> kErrors{
        "already processing", "Scripted error", "Processing failed: scripted failure",
        "Out of memory", "Processing failed with an unknown exception"};
    const std::string text = r.message();
    const bool        known =
        (r.status() == Result::kOk && text.empty()) ||
        (r.status() == Result::kCancelled && text.empty()) ||
        (r.status() == Result::kWarning &&
         (text == "Scripted warning" || text == "Process() called on empty queue")) ||
        (r.status() == Result::kError && kErrors.count(text) == 1);
    if (!known) mFailures.push_back("unexpected result " + std::to_string(r.status()) + " " + text);
  }

  void replaceBuffers()
  {
    mHost = std::make_unique<HostBuffers>();
    const Records fresh = mHost->records();
    mRecords.insert(mRecords.end(), fresh.begin(), fresh.end());
    mLive = std::make_unique<ScriptedParams>(mHost->request(nullptr));
    if (!mRunner) mRunner = std::make_unique<Runner>(*mLive);
  }

  mutable std::mutex                 mMutex;
  std::shared_ptr<Census>            mCensus;
  std::unique_ptr<HostBuffers>       mHost;
  std::unique_ptr<ScriptedParams>    mLive;
  std::unique_ptr<Runner>            mRunner;
  std::vector<std::shared_ptr<Gate>> mGates;
  Records                            mRecords;
  std::vector<std::string>           mFailures;
};

TEST(RunnerStress, RandomRequestsPollsCancelsAndDestructionsFromTwoHostThreads)
{
  constexpr int kOperationsPerThread = 1200;
  auto          census = std::make_shared<Census>();
  StressHost    host(census);

  // The host threads stay alive until the buffers have been checked, so that
  // no worker can have taken over one of their ids.
  std::promise<void>       released;
  std::shared_future<void> release = released.get_future().share();
  std::promise<void>       done[2];
  std::thread::id          hostThreads[2];
  std::vector<std::thread> threads;
  const unsigned           seeds[2] = {20240611u, 977u};
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      hostThreads[t] = std::this_thread::get_id();
      std::mt19937 rng(seeds[t]);
      for (int i = 0; i < kOperationsPerThread; ++i) host.operate(rng);
      done[t].set_value();
      release.wait();
    });
  for (auto& d : done) d.get_future().wait();
  host.finish();

  // Every job has been deleted, none of them twice.
  ASSERT_TRUE(census->waitUntil([](const Census::Counts& c) { return c.liveScripts == 0; }));
  EXPECT_GE(census->counts().runs, 150);
  EXPECT_EQ(host.failures(), std::vector<std::string>{});

  // No host buffer died on a worker.
  const std::set<std::thread::id> onHost{std::this_thread::get_id(), hostThreads[0],
                                         hostThreads[1]};
  for (const auto& record : host.records())
  {
    ASSERT_TRUE(record->destroyed());
    EXPECT_EQ(onHost.count(record->destroyedOn()), 1u);
  }

  EXPECT_EQ(census->counts().returns, census->counts().runs);

  released.set_value();
  for (auto& t : threads) t.join();
}

} // namespace
