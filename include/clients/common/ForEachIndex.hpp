#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace zorvic {
namespace client {

namespace detail {

template <typename Visit, std::size_t... Ns>
constexpr void forEachIndexOf(Visit& visit, std::index_sequence<Ns...>)
{
  (visit(std::integral_constant<std::size_t, Ns>{}), ...);
}

} // namespace detail

// Calls visit(std::integral_constant<std::size_t, N>{}) for N = 0, 1, ...,
// Count - 1, in order: the one loop over the entries of a table.
template <std::size_t Count, typename Visit>
constexpr void forEachIndex(Visit&& visit)
{
  detail::forEachIndexOf(visit, std::make_index_sequence<Count>());
}

} // namespace client
} // namespace zorvic
