// quenfold-run: runs the object on a sound file through the stand-in host, as a user of the host
// would: the file goes into a buffer, a box is made with attribute arguments naming it and two
// destination buffers, the box gets a bang, and the two destination buffers are described and
// written out once the completion bang comes.

#include "CommandLine.hpp"
#include "Counted.hpp"
#include "OutputFiles.hpp"
#include "SameFile.hpp"
#include "SoundFile.hpp"

#include "standin/StandinHost.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace zorvic::tools;
using standin::ConsoleLine;
using standin::StandinHost;

namespace {

constexpr const char* kClassName = "zorvic.quenfold~";
constexpr const char* kSourceBuffer = "source";
constexpr const char* kBasesBuffer = "bases";
constexpr const char* kActivationsBuffer = "activations";
// The stand-in host refuses larger buffers, as a host out of memory would.
constexpr std::int64_t kLargestBufferSamples = std::int64_t(1) << 28;
// A box's argument count is a short in the host.
constexpr std::size_t kMostBoxArguments = 32767;

enum ExitStatus : int { kDone = 0, kObjectFailed = 1, kUsage = 2, kFileError = 3, kHostError = 4 };

int fail(int status, const std::string& message)
{
  std::cerr << "quenfold-run: " << message << '\n';
  return status;
}

// After a timeout a host thread may still be busy inside the object, and after an allocation
// failure anywhere, so the host cannot be taken down in order; leave at once. Nothing here
// allocates.
[[noreturn]] void abandon(const char* message, const char* detail = nullptr)
{
  std::cout.flush();
  std::fputs("quenfold-run: ", stderr);
  std::fputs(message, stderr);
  if (detail)
  {
    std::fputs(": ", stderr);
    std::fputs(detail, stderr);
  }
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::_Exit(kHostError);
}

// The shortest decimal text that reads back as the same double.
std::string exactText(double value)
{
  char text[64];
  const auto [end, status] = std::to_chars(text, text + sizeof text, value);
  return status == std::errc() ? std::string(text, end) : std::to_string(value);
}

std::string consoleText(const ConsoleLine& line, const t_object* object)
{
  std::string text =
      object && line.object == object ? std::string(kClassName) + ": " : std::string();
  if (line.kind == ConsoleLine::Kind::Warning) text += "warning: ";
  if (line.kind == ConsoleLine::Kind::Error) text += "error: ";
  return text + line.text;
}

void printConsole(const StandinHost& host, const t_object* object)
{
  for (const ConsoleLine& line : host.console()) std::cout << consoleText(line, object) << '\n';
}

std::string joined(const std::vector<std::string>& words)
{
  std::string text;
  for (const std::string& word : words) text += ' ' + word;
  return text;
}

// Refuses attribute arguments the object does not have, and those naming the buffers, which the
// program sets itself.
std::optional<std::string> checkAttributeArguments(const standin::Atoms&     arguments,
                                                   const standin::ClassInfo& info)
{
  for (const standin::Atom& atom : arguments)
  {
    if (atom.type != standin::Atom::Type::Symbol || !atom.s || atom.s->s_name[0] != '@') continue;
    const std::string name = atom.s->s_name + 1;
    if (name == kSourceBuffer || name == kBasesBuffer || name == kActivationsBuffer)
      return "@" + name + " is set by the program (the buffers are \"" + kSourceBuffer + "\", \"" +
             kBasesBuffer + "\" and \"" + kActivationsBuffer +
             "\"; use --bases and --activations to write them)";
    if (!info.attribute(name))
    {
      std::string known;
      for (const standin::AttributeInfo& attribute : info.attributes)
        known += (known.empty() ? "" : ", ") + attribute.name;
      return "unknown attribute \"" + name + "\" of " + kClassName + " (its attributes: " + known +
             ")";
    }
  }
  return std::nullopt;
}

// Whether the object warned or reported an error in the console after consoleMark.
bool objectComplained(const StandinHost& host, const t_object* object, std::size_t consoleMark)
{
  const std::vector<ConsoleLine> console = host.console();
  return std::any_of(console.begin() + static_cast<std::ptrdiff_t>(consoleMark), console.end(),
                     [&](const ConsoleLine& line) {
                       return line.object == object && line.kind != ConsoleLine::Kind::Post;
                     });
}

enum class Outcome { Done, Failed, TimedOut };

// Waits for the completion bang, or for a warning or error of the object after consoleMark, or
// for gaveUp.
Outcome awaitOutcome(const StandinHost& host, const t_object* object, int bangOutlet,
                     std::size_t consoleMark, std::chrono::steady_clock::time_point deadline,
                     const std::atomic<bool>& gaveUp)
{
  t_symbol* const bang = gensym("bang");
  for (;;)
  {
    if (gaveUp) return Outcome::Failed;
    if (objectComplained(host, object, consoleMark)) return Outcome::Failed;
    for (const standin::OutletEvent& event : host.outputs(object))
      if (event.outlet == bangOutlet && event.selector == bang) return Outcome::Done;
    if (std::chrono::steady_clock::now() >= deadline) return Outcome::TimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Sound soundOf(const standin::BufferContents& buffer)
{
  return Sound{buffer.frames, buffer.channels, buffer.sampleRate, buffer.samples};
}

struct Destination
{
  const char*        buffer;
  const std::string& file; // empty: not written
};

// Refuses, before the job runs rather than after, a file that plainly cannot be written.
std::optional<int> refuseUnwritable(const Destination& destination)
{
  if (destination.file.empty()) return std::nullopt;
  const std::string file = "\"" + destination.file + "\"";
  if (!fileFormatFor(destination.file, SampleEncoding::Float32))
    return fail(kUsage, "cannot write " + file +
                            ": give it one of the extensions .wav, .aif, .aiff, .caf, .w64, .rf64");
  if (std::optional<std::string> problem = unwritableReason(destination.file))
    return fail(kFileError, "cannot write " + file + ": " + *problem);
  return std::nullopt;
}

std::string bufferLine(const char* name, const standin::BufferContents& buffer)
{
  return std::string(name) + ": " + counted(buffer.frames, "frame") + ", " +
         counted(buffer.channels, "channel") + ", sample rate " + exactText(buffer.sampleRate);
}

// The box text: the user's arguments, then the program's own naming the three buffers, so that
// a plain leading argument stays leading and the user's last attribute ends where ours begin.
// Null, with the exit status already reported, when the arguments cannot go into the box.
std::optional<std::string> boxTextFor(const std::vector<std::string>& words,
                                      const standin::ClassInfo& info, int& status)
{
  const std::string arguments = joined(words);
  const std::string own = std::string(" @source ") + kSourceBuffer + " @bases " + kBasesBuffer +
                          " @activations " + kActivationsBuffer;
  const std::string    boxText = kClassName + arguments + own;
  const standin::Atoms argumentAtoms = standin::parseAtoms(arguments);
  const std::size_t    ownAtoms = standin::parseAtoms(own).size();
  // The host counts a box's arguments in a short: more would cut off the program's own.
  if (argumentAtoms.size() + ownAtoms > kMostBoxArguments)
  {
    status = fail(kUsage, "too many box arguments: " + std::to_string(argumentAtoms.size()) +
                              " atoms, and the program adds " + std::to_string(ownAtoms) +
                              ", where the host takes at most " +
                              std::to_string(kMostBoxArguments) + " in all");
    return std::nullopt;
  }
  // An unclosed double quote would take the program's own arguments into its symbol.
  if (standin::parseAtoms(boxText).size() != 1 + argumentAtoms.size() + ownAtoms)
  {
    status = fail(kUsage, "unbalanced double quote in the box arguments:" + arguments);
    return std::nullopt;
  }
  if (std::optional<std::string> refusal = checkAttributeArguments(argumentAtoms, info))
  {
    status = fail(kUsage, *refusal);
    return std::nullopt;
  }
  return boxText;
}

int bangOutletOf(const StandinHost& host, const t_object* object)
{
  const std::vector<std::string> types = host.outletTypes(object);
  return static_cast<int>(std::find(types.begin(), types.end(), "bang") - types.begin());
}

// Runs task on the host's main thread. An allocation failure there comes back to the caller
// instead of ending the process from the host's thread.
void onHostMain(StandinHost& host, const std::function<void()>& task)
{
  std::exception_ptr failure;
  host.run(standin::Thread::Main, [&] {
    try
    {
      task();
    }
    catch (const std::bad_alloc&)
    {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

// Refuses, before anything runs, one file named twice, an output that is the input, and outputs
// that cannot be written; null when none of these stands in the way.
std::optional<int> refuseFiles(const RunOptions& options, const Destination (&destinations)[2])
{
  for (const Destination& destination : destinations)
  {
    if (destination.file.empty()) continue;
    if (sameFile(destination.file, options.input))
      return fail(kUsage, "--" + std::string(destination.buffer) + " \"" + destination.file +
                              "\" names the input file");
  }
  if (!options.basesFile.empty() && !options.activationsFile.empty() &&
      sameFile(options.basesFile, options.activationsFile))
    return fail(kUsage, "--bases and --activations name the same file");
  for (const Destination& destination : destinations)
    if (std::optional<int> refused = refuseUnwritable(destination)) return refused;
  return std::nullopt;
}

int runJob(StandinHost& host, const RunOptions& options, std::optional<Sound> source,
           const Destination (&destinations)[2])
{
  bool loaded = false;
  onHostMain(host, [&] { loaded = host.loadExternal(options.module); });
  if (!loaded)
  {
    printConsole(host, nullptr);
    return fail(kHostError, "cannot load the module \"" + options.module + "\"");
  }
  const std::optional<standin::ClassInfo> info = host.classInfo(kClassName);
  if (!info)
    return fail(kHostError,
                "the module \"" + options.module + "\" registers no class " + kClassName);
  int                              status = kDone;
  const std::optional<std::string> boxText = boxTextFor(options.boxArguments, *info, status);
  if (!boxText) return status;

  // The destination buffers exist but are empty, as freshly made buffer~ objects are.
  onHostMain(host, [&] {
    host.setBuffer(kSourceBuffer, source->channels, source->samples, source->sampleRate);
    for (const Destination& destination : destinations)
      host.createBuffer(destination.buffer, 0, 1, source->sampleRate);
  });
  source.reset();

  const std::size_t creationMark = host.console().size();
  t_object*         object = nullptr;
  onHostMain(host, [&] { object = host.createObject(*boxText); });
  if (!object)
  {
    printConsole(host, nullptr);
    return fail(kHostError, "the host could not create the box \"" + *boxText + "\"");
  }
  if (objectComplained(host, object, creationMark))
  {
    printConsole(host, object);
    return fail(kObjectFailed, std::string(kClassName) +
                                   " reported a problem while its box was made; nothing was run");
  }
  const int bangOutlet = bangOutletOf(host, object);
  if (bangOutlet == static_cast<int>(host.outletTypes(object).size()))
    return fail(kHostError, std::string(kClassName) + " has no bang outlet");

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(options.timeoutSeconds));
  const std::size_t consoleMark = host.console().size();
  auto              bangFailed = std::make_shared<std::atomic<bool>>(false);
  host.post(standin::Thread::Main, [&host, object, bangFailed] {
    try
    {
      host.send(object, "bang", standin::Thread::Main);
    }
    catch (const std::bad_alloc&)
    {
      *bangFailed = true;
    }
  });
  const Outcome outcome =
      awaitOutcome(host, object, bangOutlet, consoleMark, deadline, *bangFailed);
  if (*bangFailed) abandon("out of memory outside zorvic.quenfold~");
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (outcome == Outcome::TimedOut ||
      !host.waitIdle(std::max(remaining, std::chrono::milliseconds(0))))
  {
    printConsole(host, object);
    abandon(
        ("no completion bang, error or warning within " + exactText(options.timeoutSeconds) + " s")
            .c_str());
  }

  printConsole(host, object);
  std::vector<Sound> results;
  if (outcome == Outcome::Failed)
    status = fail(kObjectFailed,
                  std::string(kClassName) + " reported a problem instead of its completion bang");
  else
    for (const Destination& destination : destinations)
    {
      const standin::BufferContents buffer = *host.readBuffer(destination.buffer);
      std::cout << bufferLine(destination.buffer, buffer) << '\n';
      results.push_back(soundOf(buffer));
    }
  // The stand-in host's checks of the object's use of the host belong to the outcome: a run
  // that broke them writes nothing.
  const std::vector<std::string> violations = host.finish();
  for (const std::string& violation : violations)
    status = fail(kHostError, "stand-in host: " + violation);
  if (status != kDone) return status;

  std::vector<OutputFile> files;
  for (std::size_t i = 0; i < results.size(); ++i)
    if (!destinations[i].file.empty()) files.push_back({destinations[i].file, &results[i]});
  std::string error;
  if (!writeAllOrNone(files, SampleEncoding::Float32, error)) return fail(kFileError, error);
  for (const OutputFile& file : files)
    std::cout << "wrote " << file.path << " (32-bit float, sample rate field "
              << fileSampleRate(file.sound->sampleRate) << ")\n";
  return kDone;
}

int runInHost(const RunOptions& options, std::optional<Sound> source,
              const Destination (&destinations)[2])
{
  StandinHost host;
  // Nothing has been written when memory runs out here, and any temporary file is gone.
  try
  {
    return runJob(host, options, std::move(source), destinations);
  }
  catch (const std::bad_alloc&)
  {
    abandon("out of memory outside zorvic.quenfold~");
  }
  catch (const std::exception& failure)
  {
    abandon("the host failed", failure.what());
  }
}

int run(const RunOptions& options)
{
  const Destination destinations[] = {{kBasesBuffer, options.basesFile},
                                      {kActivationsBuffer, options.activationsFile}};
  if (std::optional<int> refused = refuseFiles(options, destinations)) return *refused;

  std::string          error;
  std::optional<Sound> source;
  try
  {
    source = readSound(options.input, kLargestBufferSamples, error);
  }
  catch (const std::bad_alloc&)
  {
    return fail(kHostError, "out of memory reading \"" + options.input + "\"");
  }
  if (!source) return fail(kFileError, error);

  try
  {
    return runInHost(options, std::move(source), destinations);
  }
  catch (const std::exception& failure)
  {
    // Only the host's start can throw this far: it could not make its threads.
    return fail(kHostError, std::string("the host could not start: ") + failure.what());
  }
}

} // namespace

int main(int argc, char** argv)
try
{
  const std::vector<std::string>  words(argv + 1, argv + argc);
  std::string                     error;
  const std::optional<RunOptions> options = parseCommandLine(words, QUENFOLD_MODULE, error);
  if (!options)
  {
    std::cerr << "quenfold-run: " << error << '\n' << synopsis() << "(--help tells more)\n";
    return kUsage;
  }
  if (options->help)
  {
    std::cout << help(QUENFOLD_MODULE);
    return kDone;
  }
  return run(*options);
}
catch (const std::bad_alloc&)
{
  return fail(kHostError, "out of memory");
}
