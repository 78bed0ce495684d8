#pragma once
// The command line of quenfold-run:
//   quenfold-run IN [--bases FILE] [--activations FILE] [--module PATH] [--timeout SECONDS]
//                [box arguments...]
// Every word that is not an option or its value, after the input file, is a box argument
// ("@coverage 0.8"), passed on as a box text would carry it.

#include <optional>
#include <string>
#include <vector>

namespace zorvic::tools {

struct RunOptions
{
  std::string              input;
  std::string              basesFile;       // empty: the bases are described, not written
  std::string              activationsFile; // empty: likewise
  std::string              module;
  double                   timeoutSeconds = 300.0;
  std::vector<std::string> boxArguments;
  bool                     help = false;
};

// The options, or null with the reason in error.
std::optional<RunOptions> parseCommandLine(const std::vector<std::string>& words,
                                           const std::string& defaultModule, std::string& error);

std::string synopsis();
std::string help(const std::string& defaultModule);

} // namespace zorvic::tools
