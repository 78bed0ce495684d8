#pragma once

// The parameter system is tested on the NNDSVD client's own table, so that
// what the tests check is the table the object ships with.

#include "clients/NNDSVDClient.hpp"

namespace zorvic {
namespace client {
namespace testing {

using ClientParams = NNDSVDClient::ParamSetType;

inline ClientParams makeClientParams()
{
  return ClientParams(persistentParameterDescriptors<NNDSVDParameters>());
}

} // namespace testing
} // namespace client
} // namespace zorvic
