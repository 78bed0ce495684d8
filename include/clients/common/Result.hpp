#pragma once

#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <utility>

namespace zorvic {
namespace client {

// Status and accumulated message of an operation that can fail at run time.
// Message parts are streamed one after another with no separator and with the
// stream's default formatting, so callers compose a text from literals,
// numbers, characters and buffer adaptors in one call.
class Result
{
public:
  enum Status : std::int32_t { kOk = 0, kWarning = 1, kError = 2, kCancelled = 3 };

  Result() = default;

  template <typename... Parts>
  explicit Result(Status status, Parts... parts) : mStatus(status)
  {
    addMessage(std::move(parts)...);
  }

  Result(const Result& other) : mStatus(other.mStatus), mMsg(appendingStream(other.message())) {}

  Result(Result&& other) noexcept { *this = std::move(other); }

  Result& operator=(Result&& other) noexcept
  {
    if (this != &other)
    {
      mMsg.swap(other.mMsg);
      std::swap(mStatus, other.mStatus);
    }
    return *this;
  }

  Result& operator=(const Result& other)
  {
    if (this != &other)
    {
      mStatus = other.mStatus;
      std::stringstream copy = appendingStream(other.message());
      mMsg.swap(copy);
    }
    return *this;
  }

  ~Result() = default;

  bool   ok() const { return mStatus == kOk; }
  Status status() const { return mStatus; }
  void   set(Status status) { mStatus = status; }

  std::string message() const { return mMsg.str(); }

  void reset()
  {
    std::stringstream fresh;
    mMsg.swap(fresh);
    mStatus = kOk;
  }

  template <typename... Parts>
  void addMessage(Parts... parts)
  {
    ((mMsg << parts), ...);
  }

private:
  // A stream opened "at end", so that parts written after a copy follow the
  // copied text instead of overwriting it.
  static std::stringstream appendingStream(const std::string& text)
  {
    return std::stringstream(text, std::ios_base::in | std::ios_base::out | std::ios_base::ate);
  }

  Status            mStatus{kOk};
  std::stringstream mMsg;
};

} // namespace client
} // namespace zorvic
