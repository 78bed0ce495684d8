#pragma once

#include "ClientParameters.hpp"
#include "JobContext.hpp"
#include "Result.hpp"

namespace zorvic {
namespace client {

// Binds a client to the parameter set it reads and forwards its processing
// call. The job runner owns one and shares it with every job, each of which
// rebinds it to its own set before running.
template <typename Client>
class ClientWrapper
{
public:
  using ParamSetType = ParameterSetOf<Client>;

  explicit ClientWrapper(ParamSetType& params) : mClient(params) {}

  void setParams(ParamSetType& params) { mClient.setParams(params); }

  Result process(JobContext& context) { return mClient.process(context); }

  static auto getParameterDescriptors() { return Client::getParameterDescriptors(); }
  static auto getMessageDescriptors() { return Client::getMessageDescriptors(); }

private:
  Client mClient;
};

} // namespace client
} // namespace zorvic
