/*
 * Turns the words of a command line into RunOptions in one pass from left to right, and builds the
 * usage and help texts. The first plain word becomes the input and later ones become box
 * arguments, while an option takes the word after it as its value. The first fault ends the pass
 * with its reason in error; a missing input or module can only be known at the end, so both are
 * checked after the loop.
 */
#include "CommandLine.hpp"

#include <cstdlib>

namespace zorvic::tools {

namespace {

// A lone "--" and words with a single dash are not options, so a negative number such as -3 can
// reach the box arguments.
bool isOption(const std::string& word) { return word.size() > 2 && word.compare(0, 2, "--") == 0; }

// A year: far beyond any run, and far inside what the clock's arithmetic can hold.
constexpr double kLongestTimeoutSeconds = 365.0 * 24 * 3600;

// Takes the text only if strtod used all of it: "2.5" passes, "2s" does not. Infinity fails the
// upper limit and NaN fails both comparisons. seconds is overwritten even on failure.
bool readSeconds(const std::string& text, double& seconds)
{
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && seconds > 0.0 && seconds <= kLongestTimeoutSeconds;
}

} // namespace

std::optional<RunOptions> parseCommandLine(const std::vector<std::string>& words,
                                           const std::string& defaultModule, std::string& error)
{
  RunOptions options;
  options.module = defaultModule;
  bool haveInput = false;
  for (std::size_t i = 0; i < words.size(); ++i)
  {
    const std::string& word = words[i];
    // Help ends the pass at once, so later words are not checked and no input is needed. Right
    // after an option that takes a value, "--help" is that value instead.
    if (word == "--help" || word == "-h")
    {
      options.help = true;
      return options;
    }
    if (!isOption(word))
    {
      if (haveInput)
        options.boxArguments.push_back(word);
      else
        options.input = word;
      haveInput = true;
      continue;
    }
    if (word != "--bases" && word != "--activations" && word != "--module" && word != "--timeout")
    {
      error = "unknown option " + word;
      return std::nullopt;
    }
    // An empty value counts as missing, so an empty module path can only come from defaultModule.
    if (i + 1 == words.size() || words[i + 1].empty())
    {
      error = word + " needs a value";
      return std::nullopt;
    }
    // Steps over the value, which may itself begin with two dashes. When an option is repeated,
    // its last value stands.
    const std::string& value = words[++i];
    if (word == "--bases")
      options.basesFile = value;
    else if (word == "--activations")
      options.activationsFile = value;
    else if (word == "--module")
      options.module = value;
    else if (!readSeconds(value, options.timeoutSeconds))
    {
      // The limit prints as 31536000.
      error = "--timeout takes a positive number of seconds up to " +
              std::to_string(static_cast<long>(kLongestTimeoutSeconds)) + " (a year), not " + value;
      return std::nullopt;
    }
  }
  if (!haveInput)
  {
    error = "no input sound file given";
    return std::nullopt;
  }
  if (options.module.empty())
  {
    error = "no module to load: give --module PATH";
    return std::nullopt;
  }
  return options;
}

std::string synopsis()
{
  return "usage: quenfold-run IN [--bases FILE] [--activations FILE] [--module PATH]\n"
         "                    [--timeout SECONDS] [@attribute values...]\n";
}

std::string help(const std::string& defaultModule)
{
  return synopsis() +
         "Loads the sound file IN into the buffer \"source\", creates the box\n"
         "  zorvic.quenfold~ @attribute values... @source source @bases bases @activations "
         "activations\n"
         "in the stand-in host, sends it bang and waits for its completion bang. Prints the\n"
         "object's console and each destination buffer's frames, channels and sample rate, and\n"
         "writes the buffers as 32-bit float sound files (.wav, .aif, .aiff, .caf, .w64, .rf64).\n"
         "Options:\n"
         "  --bases FILE, --activations FILE  write that buffer to FILE\n"
         "  --module PATH                     the external to load (default: " +
         (defaultModule.empty() ? std::string("none") : defaultModule) +
         ")\n"
         "  --timeout SECONDS                 give up waiting after this long (default 300, at\n"
         "                                    most a year)\n"
         "Both files are written, or neither: an existing file is replaced only once both are\n"
         "complete.\n"
         "Exit status: 0 after the completion bang; 1 when the object reported an error or a\n"
         "warning, while the box was made or instead of the bang; 2 for a bad command line, an\n"
         "unknown attribute, more box atoms than the host takes, or two names of one file; 3 for\n"
         "a sound file that cannot be read or written; 4 when the host cannot load or run the\n"
         "object, the run outlasts --timeout, or memory runs out outside the object. Nothing is\n"
         "written unless the status is 0.\n";
}

} // namespace zorvic::tools
