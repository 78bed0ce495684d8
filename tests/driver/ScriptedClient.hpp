#pragma once

// A client for driver tests. Each request carries a script parameter that
// tells the client what to return or throw and, optionally, a gate that
// holds the client inside its run until the test opens it, so that tests
// decide when a worker finishes without sleeping. A census counts the live
// copies of a script (one lives in every job, so the count shows when a job
// has been deleted) and the runs entered and ended.
//
// The client reads the source and writes the bases (twice the source) and
// the activations (the source plus one), each sized like the source.

#include "clients/common/BufferAdaptor.hpp"
#include "clients/common/ClientParameters.hpp"
#include "clients/common/JobContext.hpp"
#include "clients/common/MessageDescriptorSet.hpp"
#include "clients/common/ParameterMakers.hpp"
#include "clients/common/ParameterTypes.hpp"
#include "clients/common/Result.hpp"

#include "data/ZorvicIndex.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

namespace zorvic {
namespace client {
namespace testing {

// Long enough never to be reached by a working driver, short enough to end
// a hanging test.
constexpr std::chrono::seconds kPatience{60};

class Gate
{
public:
  void open()
  {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mOpen = true;
    }
    mChanged.notify_all();
  }

  // Called by the client: notes the arrival and waits until the gate opens.
  void pass()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    ++mArrived;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mOpen; });
  }

  // Whether a run has reached the gate, within the patience.
  bool waitForArrival()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, kPatience, [this] { return mArrived > 0; });
  }

private:
  mutable std::mutex      mMutex;
  std::condition_variable mChanged;
  bool                    mOpen{false};
  int                     mArrived{0};
};

class Census
{
public:
  struct Counts
  {
    int liveScripts{0};
    int runs{0};
    int returns{0}; // runs that left the client, by result or exception
  };

  Counts counts() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCounts;
  }

  // Waits until the counts satisfy done, within the patience.
  bool waitUntil(const std::function<bool(const Counts&)>& done)
  {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, kPatience, [&] { return done(mCounts); });
  }

  // The thread and bases adaptor of the latest run.
  std::thread::id lastRunThread() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastThread;
  }

  const BufferAdaptor* lastRunBases() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastBases;
  }

  // The thread on which the last live script went: the one that deleted the
  // last job, once the test holds none itself.
  std::thread::id lastScriptReleasedOn() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mReleasedOn;
  }

  void change(const std::function<void(Counts&)>& update)
  {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      update(mCounts);
    }
    mChanged.notify_all();
  }

  void countScript(int step)
  {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mCounts.liveScripts += step;
      if (mCounts.liveScripts == 0) mReleasedOn = std::this_thread::get_id();
    }
    mChanged.notify_all();
  }

  void noteRun(const BufferAdaptor* bases)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mLastThread = std::this_thread::get_id();
    mLastBases = bases;
  }

private:
  mutable std::mutex      mMutex;
  std::condition_variable mChanged;
  Counts                  mCounts;
  std::thread::id         mLastThread;
  const BufferAdaptor*    mLastBases{nullptr};
  std::thread::id         mReleasedOn;
};

enum class Outcome { kOk, kWarning, kError, kThrowRuntimeError, kThrowBadAlloc, kThrowInt };

// A parameter value; every copy is counted in its census.
class Script
{
public:
  Script(std::nullptr_t) {}

  Script(Outcome outcome, std::shared_ptr<Census> census, std::shared_ptr<Gate> gate = nullptr)
      : mOutcome(outcome), mCensus(std::move(census)), mGate(std::move(gate))
  {
    count(+1);
  }

  Script(const Script& other) : mOutcome(other.mOutcome), mCensus(other.mCensus), mGate(other.mGate)
  {
    count(+1);
  }

  Script& operator=(const Script& other)
  {
    Script copy(other);
    std::swap(mOutcome, copy.mOutcome);
    std::swap(mCensus, copy.mCensus);
    std::swap(mGate, copy.mGate);
    return *this;
  }

  ~Script() { count(-1); }

  Outcome                        outcome() const { return mOutcome; }
  const std::shared_ptr<Census>& census() const { return mCensus; }
  const std::shared_ptr<Gate>&   gate() const { return mGate; }

private:
  void count(int step)
  {
    if (mCensus) mCensus->countScript(step);
  }

  Outcome                 mOutcome{Outcome::kOk};
  std::shared_ptr<Census> mCensus;
  std::shared_ptr<Gate>   mGate;
};

struct ScriptT : ParamTypeBase
{
  using ValueType = Script;
  using LiteralType = Script;
  static constexpr index fixedSize = 1;

  constexpr ScriptT(const char* key, const char* label) : ParamTypeBase(key, label) {}

  std::nullptr_t defaultValue = nullptr;
};

constexpr auto scriptedClientParameters()
{
  return makeParameterDescriptorSet(makeInputBufferParameter("source", "Source Buffer"),
                                    makeBufferParameter("bases", "Bases Buffer"),
                                    makeBufferParameter("activations", "Activations Buffer"),
                                    declareParameter(ScriptT("script", "Script")));
}

using ScriptedParams = ParameterSet<const decltype(scriptedClientParameters())>;

class ScriptedClient
{
public:
  enum Param : std::size_t { kSource, kBases, kActivations, kScript };

  static constexpr auto getParameterDescriptors() { return scriptedClientParameters(); }
  static auto           getMessageDescriptors() { return makeMessageDescriptorSet(); }

  explicit ScriptedClient(ScriptedParams& params) : mParams(params) {}

  void setParams(ScriptedParams& params) { mParams = params; }

  Result process(JobContext&)
  {
    ScriptedParams&  params = mParams.get();
    const Script&    script = params.get<kScript>(); // no copy: the census counts the job's
    const CountedRun counted(script.census(), params.get<kBases>().get());
    if (script.gate()) script.gate()->pass();

    BufferAdaptor::ReadAccess source(params.get<kSource>().get());
    if (!source.exists() || !source.valid())
      return Result(Result::kError, "Source Buffer Supplied But Invalid");

    Result written = writeOutput(source, params.get<kBases>().get(), 2.0f, 0.0f);
    if (!written.ok()) return written;
    written = writeOutput(source, params.get<kActivations>().get(), 1.0f, 1.0f);
    if (!written.ok()) return written;

    switch (script.outcome())
    {
    case Outcome::kOk: return Result();
    case Outcome::kWarning: return Result(Result::kWarning, "Scripted warning");
    case Outcome::kError: return Result(Result::kError, "Scripted error");
    case Outcome::kThrowRuntimeError: throw std::runtime_error("scripted failure");
    case Outcome::kThrowBadAlloc: throw std::bad_alloc();
    case Outcome::kThrowInt: throw 42;
    }
    return Result();
  }

private:
  static Result writeOutput(const BufferAdaptor::ReadAccess& source, BufferAdaptor* output,
                            float scale, float offset)
  {
    BufferAdaptor::Access out(output);
    const index           frames = source.numFrames();
    Result                resized = out.resize(frames, 1, source.sampleRate());
    if (!resized.ok()) return resized;
    auto target = out.samps(0).begin();
    for (float x : source.samps(0, frames, 0)) *target++ = scale * x + offset;
    return Result();
  }

  // Counts a run in the census from its start to its end, however it ends.
  class CountedRun
  {
  public:
    CountedRun(std::shared_ptr<Census> census, const BufferAdaptor* bases)
        : mCensus(std::move(census))
    {
      if (!mCensus) return;
      mCensus->noteRun(bases);
      mCensus->change([](Census::Counts& c) { ++c.runs; });
    }

    CountedRun(const CountedRun&) = delete;
    CountedRun& operator=(const CountedRun&) = delete;

    ~CountedRun()
    {
      if (mCensus) mCensus->change([](Census::Counts& c) { ++c.returns; });
    }

  private:
    std::shared_ptr<Census> mCensus;
  };

  std::reference_wrapper<ScriptedParams> mParams;
};

} // namespace testing
} // namespace client
} // namespace zorvic
