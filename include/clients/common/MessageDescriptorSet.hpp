#pragma once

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
    forAllImpl<Func>(std::make_index_sequence<count>(), args...);
  }

private:
  template <template <std::size_t> class Func, std::size_t... Ns, typename... Args>
  void forAllImpl(std::index_sequence<Ns...>, Args&... args) const
  {
    (Func<Ns>{}(std::get<Ns>(mMessages), args...), ...);
  }

  std::tuple<Messages...> mMessages;
};

template <typename... Messages>
constexpr auto makeMessageDescriptorSet(Messages... messages)
{
  return MessageDescriptorSet<Messages...>(messages...);
}

} // namespace client
} // namespace zorvic
