#pragma once

#include <atomic>
#include <vector>

namespace zorvic {
namespace client {

// What a running job shares with the host: how far it got and whether the host
// asked it to stop. Both are read and written from different threads.
class JobProgress
{
public:
  JobProgress() = default;
  JobProgress(const JobProgress&) = delete;
  JobProgress& operator=(const JobProgress&) = delete;

  void   cancel() { mCancelled.store(true); }
  bool   cancelled() const { return mCancelled.load(); }
  double progress() const { return mProgress.load(); }

private:
  std::atomic<double> mProgress{0.0};
  std::atomic<bool>   mCancelled{false};
  // The share of the whole job that the current stage stands for (scale and
  // start), for clients that report progress in several stages. The NNDSVD
  // client reports none, so they keep the whole job as one stage.
  double mStageScale{1.0};
  double mStageStart{0.0};
};

// What a job hands to a client's processing routine.
struct JobContext
{
  JobProgress* progress{nullptr};
  // Working memory a client may keep for the length of the job; the NNDSVD
  // client keeps none.
  std::vector<double> scratch;
};

} // namespace client
} // namespace zorvic
