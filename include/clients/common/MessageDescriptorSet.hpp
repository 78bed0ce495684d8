#pragma once

#include "ForEachIndex.hpp"

#include <cstddef>
#include <tuple>
#include <utility>

namespace zorvic {
namespace client {

// A client's table of messages: commands other than parameter settings that
// the host may send it. A host wrapper registers one method per entry.
template <typename... Messages>
class MessageDescriptorSet
{
public:
  static constexpr std::size_t count = sizeof...(Messages);

  constexpr explicit MessageDescriptorSet(Messages... messages) : mMessages(std::move(messages)...)
  {}

  // Calls Func<N>{}(message N, args...) for N = 0, 1, ... in order.
  template <template <std::size_t> class Func, typename... Args>
  void forAll(Args&&... args) const
  {
    forEachIndex<count>([&](auto n) { Func<n>{}(std::get<n>(mMessages), args...); });
  }

private:
  std::tuple<Messages...> mMessages;
};

template <typename... Messages>
constexpr auto makeMessageDescriptorSet(Messages... messages)
{
  return MessageDescriptorSet<Messages...>(messages...);
}

} // namespace client
} // namespace zorvic
