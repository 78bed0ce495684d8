#pragma once

#include "ParameterSet.hpp"

#include <cstddef>
#include <type_traits>

namespace zorvic {
namespace client {

// A client exposes its parameter table through a static
// getParameterDescriptors() that builds it anew on every call. These helpers
// give the one lasting instance that parameter sets refer to, the set type
// built on it, and fresh copies of single descriptors and defaults.

template <typename Client>
using ParameterDescriptorsOf = decltype(Client::getParameterDescriptors());

template <typename Client>
using ParameterSetOf = ParameterSet<const ParameterDescriptorsOf<Client>>;

// Parameter sets and their copies (queued requests, jobs that may outlive
// their host object) refer to this table, so it lives as long as the library.
// It holds nothing that needs destroying, so even a set used during unload
// finds it intact.
template <typename Client>
const ParameterDescriptorsOf<Client>& persistentParameterDescriptors()
{
  static_assert(std::is_trivially_destructible<ParameterDescriptorsOf<Client>>::value,
                "a parameter table must not need destroying");
  static const ParameterDescriptorsOf<Client> table = Client::getParameterDescriptors();
  return table;
}

// A copy of the type descriptor of parameter N, from a freshly built table.
template <typename Client, std::size_t N>
auto parameterDescriptor()
{
  return Client::getParameterDescriptors().template get<N>();
}

// The default value of parameter N, from a freshly built table.
template <typename Client, std::size_t N>
auto parameterDefault()
{
  return parameterDefault<N>(Client::getParameterDescriptors());
}

} // namespace client
} // namespace zorvic
