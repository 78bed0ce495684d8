// Runs quenfold-run as a user would, on sound files written here, and checks what it prints,
// the files it writes and its exit status.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

struct SoundData
{
  std::int64_t       frames = 0;
  int                channels = 0;
  int                sampleRate = 0;
  int                format = 0;
  std::vector<float> samples; // interleaved
};

void writeSound(const fs::path& path, int channels, int sampleRate,
                const std::vector<float>& samples)
{
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = sampleRate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(
      sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels)),
      static_cast<sf_count_t>(samples.size() / channels));
  sf_close(file);
}

SoundData readSound(const fs::path& path)
{
  SoundData sound;
  SF_INFO   info{};
  SNDFILE*  file = sf_open(path.string().c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return sound;
  sound.frames = info.frames;
  sound.channels = info.channels;
  sound.sampleRate = info.samplerate;
  sound.format = info.format;
  sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_float(file, sound.samples.data(), info.frames), info.frames);
  sf_close(file);
  return sound;
}

// A sine of the given frequency; amplitude 0.5.
std::vector<float> sine(std::int64_t frames, double sampleRate, double frequency)
{
  std::vector<float> samples;
  for (std::int64_t n = 0; n < frames; ++n)
    samples.push_back(static_cast<float>(0.5 * std::sin(2.0 * kPi * frequency * n / sampleRate)));
  return samples;
}

// Two tones that take turns, so the spectrogram has more than one shape.
std::vector<float> twoTones(std::int64_t frames, double sampleRate)
{
  std::vector<float> samples;
  for (std::int64_t n = 0; n < frames; ++n)
  {
    const double t = n / sampleRate;
    const double a = std::sin(2.0 * kPi * 440.0 * t) * std::abs(std::sin(2.0 * kPi * 3.0 * t));
    const double b = std::sin(2.0 * kPi * 1250.0 * t) * std::abs(std::cos(2.0 * kPi * 3.0 * t));
    samples.push_back(static_cast<float>(0.4 * (a + b)));
  }
  return samples;
}

struct RunResult
{
  int         status = -1; // the exit status; -1 when a signal ended the program
  int         signal = 0;  // that signal
  std::string out;
  std::string err;
};

// A limit set on the program's resources before it starts.
struct ResourceLimit
{
  int    resource;
  rlim_t value;
};

std::string fileText(const fs::path& path)
{
  std::ifstream     in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line of the text that starts with prefix, or empty.
std::string lineStartingWith(const std::string& text, const std::string& prefix)
{
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  return {};
}

class QuenfoldRunTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    mFolder = fs::path(QUENFOLD_RUN_WORKDIR) / name;
    fs::remove_all(mFolder);
    fs::create_directories(mFolder);
  }

  fs::path path(const std::string& name) const { return mFolder / name; }

  // Runs the program in the test's folder, its output captured, under the limit if one is
  // given (with the signal of a too large file ignored, so that its write fails instead).
  RunResult run(const std::string& program, const std::vector<std::string>& arguments,
                std::optional<ResourceLimit> limit = std::nullopt)
  {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string folder = mFolder.string();
    const std::string out = path("stdout.txt").string();
    const std::string err = path("stderr.txt").string();

    const pid_t child = fork();
    if (child == 0)
    {
      // Only calls that are safe between fork and exec.
      const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (outFile < 0 || errFile < 0 || dup2(outFile, 1) < 0 || dup2(errFile, 2) < 0 ||
          chdir(folder.c_str()) != 0)
        _exit(126);
      if (limit)
      {
        const rlimit value{limit->value, limit->value};
        if (setrlimit(limit->resource, &value) != 0) _exit(126);
        struct sigaction ignore
        {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, nullptr);
      }
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    RunResult result;
    int       status = 0;
    EXPECT_GT(child, 0);
    if (child > 0 && waitpid(child, &status, 0) == child)
    {
      if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    result.out = fileText(out);
    result.err = fileText(err);
    return result;
  }

  // quenfold-run on input, writing bases.wav and activations.wav in the test's folder.
  RunResult runOn(const std::string& input, std::vector<std::string> boxArguments)
  {
    std::vector<std::string> arguments{path(input).string(),
                                       "--bases",
                                       path("bases.wav").string(),
                                       "--activations",
                                       path("activations.wav").string(),
                                       "--timeout",
                                       "120"};
    arguments.insert(arguments.end(), boxArguments.begin(), boxArguments.end());
    return run(QUENFOLD_RUN, arguments);
  }

  fs::path mFolder;
};

float largest(const std::vector<float>& samples)
{
  return *std::max_element(samples.begin(), samples.end());
}

bool allFiniteAndNonNegative(const std::vector<float>& samples)
{
  return std::all_of(samples.begin(), samples.end(),
                     [](float x) { return std::isfinite(x) && x >= 0.0f; });
}

// 20000 frames at 44100 Hz with the default FFT settings (window 1024, hop 512, FFT 1024):
// 513 bins at 44100 / 1024 Hz and 20000 / 512 + 1 = 40 frames at 44100 / 512 Hz.
TEST_F(QuenfoldRunTest, PrintsAndWritesBothBuffersInTheWorkerAndMainThreadModes)
{
  writeSound(path("in.wav"), 1, 44100, twoTones(20000, 44100.0));
  for (const char* blocking : {"0", "1"})
  {
    SCOPED_TRACE(std::string("@blocking ") + blocking);
    fs::remove(path("bases.wav"));
    fs::remove(path("activations.wav"));
    const RunResult result =
        runOn("in.wav", {"@mincomponents", "3", "@maxcomponents", "3", "@blocking", blocking});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(lineStartingWith(result.out, "bases:"),
              "bases: 513 frames, 3 channels, sample rate 43.06640625");
    EXPECT_EQ(lineStartingWith(result.out, "activations:"),
              "activations: 40 frames, 3 channels, sample rate 86.1328125");
    EXPECT_EQ(result.err, "");

    const SoundData bases = readSound(path("bases.wav"));
    EXPECT_EQ(bases.frames, 513);
    EXPECT_EQ(bases.channels, 3);
    EXPECT_EQ(bases.sampleRate, 43);
    EXPECT_EQ(bases.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_TRUE(allFiniteAndNonNegative(bases.samples));

    const SoundData activations = readSound(path("activations.wav"));
    EXPECT_EQ(activations.frames, 40);
    EXPECT_EQ(activations.channels, 3);
    EXPECT_EQ(activations.sampleRate, 86);
    EXPECT_EQ(activations.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_TRUE(allFiniteAndNonNegative(activations.samples));
    // Scaled in float so that the largest is 1, give or take the rounding of the scale.
    EXPECT_NEAR(largest(activations.samples), 1.0f, 3e-7f);
  }
}

// The rates are printed so that they read back exactly; the file header holds them rounded.
TEST_F(QuenfoldRunTest, RatesReadBackExactlyAndRoundInTheFileHeader)
{
  writeSound(path("in.wav"), 1, 48000, twoTones(10000, 48000.0));
  const RunResult result = runOn("in.wav", {"@fftsettings", "1000", "333", "1024", "@mincomponents",
                                            "2", "@maxcomponents", "2"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(lineStartingWith(result.out, "bases:"),
            "bases: 513 frames, 2 channels, sample rate 46.875");

  const std::string activationsLine = lineStartingWith(result.out, "activations:");
  const std::string prefix = "activations: 31 frames, 2 channels, sample rate ";
  ASSERT_EQ(activationsLine.compare(0, prefix.size(), prefix), 0) << activationsLine;
  EXPECT_EQ(std::strtod(activationsLine.c_str() + prefix.size(), nullptr), 48000.0 / 333.0)
      << activationsLine;

  EXPECT_EQ(readSound(path("bases.wav")).sampleRate, 47); // 46.875 rounded, not cut
  const SoundData activations = readSound(path("activations.wav"));
  EXPECT_EQ(activations.sampleRate, 144);
  EXPECT_EQ(activations.frames, 31);
}

// Frame k of a basis is frequency bin k: a sine at the centre of bin 64 peaks there.
TEST_F(QuenfoldRunTest, ASineAtABinCentrePeaksAtThatFrameOfItsBasis)
{
  writeSound(path("in.wav"), 1, 44100, sine(8192, 44100.0, 64.0 * 44100.0 / 1024.0));
  const RunResult result =
      runOn("in.wav", {"@mincomponents", "1", "@maxcomponents", "1", "@method", "3"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const SoundData bases = readSound(path("bases.wav"));
  ASSERT_EQ(bases.channels, 1);
  ASSERT_EQ(bases.frames, 513);
  EXPECT_EQ(std::max_element(bases.samples.begin(), bases.samples.end()) - bases.samples.begin(),
            64);
  EXPECT_NEAR(largest(readSound(path("activations.wav")).samples), 1.0f, 3e-7f);
}

// The program's own refusals and failures, and the object's errors and warnings: for each the
// exit status and the message, and no output file created or changed.
class QuenfoldRunFailureTest : public QuenfoldRunTest
{
protected:
  void SetUp() override
  {
    QuenfoldRunTest::SetUp();
    const std::vector<float> signal = twoTones(4000, 44100.0);
    writeSound(path("mono.wav"), 1, 44100, signal);
    std::vector<float> stereo;
    for (float x : signal) stereo.insert(stereo.end(), {x, -x});
    writeSound(path("stereo.wav"), 2, 44100, stereo);
    writeSound(path("empty.wav"), 1, 44100, {});
    writeSound(path("long.wav"), 1, 44100, twoTones(88200, 44100.0));
    std::ofstream(path("text.wav")) << "not a sound\n";
    fs::create_directory(path("folder.wav"));
    fs::create_hard_link(path("mono.wav"), path("linked.wav"));
    fs::create_symlink("/dev/full", path("full.wav"));
    ASSERT_EQ(mkfifo(path("fifo.wav").c_str(), 0600), 0);
    // Outputs of an earlier run, which a failing run must leave as they are.
    std::ofstream(path("bases.wav")) << "bases of an earlier run\n";
    std::ofstream(path("activations.wav")) << "activations of an earlier run\n";
  }

  // Every name in the test's folder with the size and a hash of its bytes (folders and special
  // files by name only), leaving out the captured output.
  std::map<std::string, std::string> folderContents() const
  {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(mFolder))
    {
      const std::string name = entry.path().filename().string();
      if (name == "stdout.txt" || name == "stderr.txt") continue;
      if (entry.is_symlink() || !entry.is_regular_file())
      {
        contents[name] = "";
        continue;
      }
      const std::string bytes = fileText(entry.path());
      contents[name] =
          std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>()(bytes));
    }
    return contents;
  }

  // Runs with the given words after the program, in the test's folder, and checks that nothing
  // was described, written, replaced or left behind.
  RunResult runFailing(const std::vector<std::string>& words)
  {
    const std::map<std::string, std::string> before = folderContents();
    RunResult                                result = run(QUENFOLD_RUN, words);
    EXPECT_EQ(lineStartingWith(result.out, "bases:"), "");
    EXPECT_EQ(lineStartingWith(result.out, "wrote"), "");
    EXPECT_EQ(folderContents(), before);
    return result;
  }
};

std::vector<std::string> words(std::vector<std::string> first, const std::vector<std::string>& then)
{
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

const std::vector<std::string> kOutputs{"--bases", "bases.wav", "--activations", "activations.wav"};

TEST_F(QuenfoldRunFailureTest, RefusalsAndFailuresWriteNothing)
{
  struct Case
  {
    const char*              what;
    std::vector<std::string> words;
    int                      status;
    std::string              message; // in the standard output or error
  };
  const std::string              folder = mFolder.string();
  const std::string              longName(300, 'n');
  const std::vector<std::string> atTheLimit(32767 - 6, "1");
  const std::vector<std::string> beyondTheLimit(32768 - 6, "1");
  const std::vector<Case>        cases = {
             // The object's own errors and warnings, while the box is made or instead of the bang.
      {"stereo source", words({"stereo.wav"}, kOutputs), 1,
              "zorvic.quenfold~: error: Only one channel supported\n"},
      {"empty source", words({"empty.wav"}, kOutputs), 1,
              "zorvic.quenfold~: error: Source Buffer Supplied But Invalid\n"},
      // The destination buffers start empty, and high priority does not resize them.
      {"high priority", words({"mono.wav"}, words(kOutputs, {"@blocking", "2"})), 1,
              "zorvic.quenfold~: error: Not enough channels in buffer\n"},
      {"warning at creation",
              words({"mono.wav"}, words(kOutputs, {"@warnings", "1", "@mincomponents", "0"})), 1,
              "zorvic.quenfold~: warning: minComponents value, 0, below absolute minimum 1\n"},
      // A stray word is a box argument; the count includes the program's six naming the buffers.
      {"stray word", words({"mono.wav", "stray.wav"}, kOutputs), 1,
              "zorvic.quenfold~: warning: Too many arguments. Got 7, expect at most 0\n"},
      {"box atoms at the host's limit", words(words({"mono.wav"}, kOutputs), atTheLimit), 1,
              "Too many arguments. Got 32767, expect at most 0\n"},
      // The command line.
      {"box atoms beyond the host's limit", words(words({"mono.wav"}, kOutputs), beyondTheLimit), 2,
              "too many box arguments: 32762 atoms, and the program adds 6, where the host takes at "
                     "most 32767 in all"},
      {"unknown attribute", words({"mono.wav"}, words(kOutputs, {"@colour", "3"})), 2,
              "unknown attribute \"colour\""},
      {"attribute in the wrong case", words({"mono.wav"}, words(kOutputs, {"@Coverage", "0.8"})), 2,
              "unknown attribute \"Coverage\""},
      {"buffer attribute", words({"mono.wav"}, words(kOutputs, {"@bases", "other"})), 2,
              "@bases is set by the program"},
      {"unbalanced quote", words({"mono.wav"}, words(kOutputs, {"@coverage", "\"0.8"})), 2,
              "unbalanced double quote"},
      {"unknown option", words({"mono.wav"}, words(kOutputs, {"--colour", "3"})), 2,
              "unknown option --colour"},
      {"timeout beyond a year", words({"mono.wav", "--timeout", "1e10"}, kOutputs), 2,
              "--timeout takes a positive number of seconds up to 31536000 (a year), not 1e10"},
      {"infinite timeout", words({"mono.wav", "--timeout", "inf"}, kOutputs), 2,
              "--timeout takes a positive number of seconds"},
      {"zero timeout", words({"mono.wav", "--timeout", "0"}, kOutputs), 2,
              "--timeout takes a positive number of seconds"},
      {"no input", {}, 2, "no input sound file given"},
      {"unknown extension",
              {"mono.wav", "--bases", "bases.flac"},
              2,
              "give it one of the extensions"},
      {"one new file by two spellings",
              {"mono.wav", "--bases", "new.wav", "--activations", "./new.wav"},
              2,
              "--bases and --activations name the same file"},
      {"one file, relative and absolute",
              {"mono.wav", "--bases", "bases.wav", "--activations", folder + "/bases.wav"},
              2,
              "--bases and --activations name the same file"},
      {"output is the input", words({"mono.wav"}, {"--bases", "./mono.wav"}), 2,
              "--bases \"./mono.wav\" names the input file"},
      {"output is a link to the input", words({"mono.wav"}, {"--activations", "linked.wav"}), 2,
              "--activations \"linked.wav\" names the input file"},
      // Sound files that cannot be read or written.
      {"missing input", words({"missing.wav"}, kOutputs), 3, "\"missing.wav\": no such file"},
      {"text input", words({"text.wav"}, kOutputs), 3, "cannot read \"text.wav\" as a sound file"},
      {"folder input", words({"folder.wav"}, kOutputs), 3, "\"folder.wav\" is a directory"},
      {"FIFO input", words({"fifo.wav"}, kOutputs), 3, "\"fifo.wav\" is not a regular file"},
      {"output is a folder",
              {"mono.wav", "--bases", "folder.wav", "--activations", "activations.wav"},
              3,
              "cannot write \"folder.wav\": it is a directory"},
      {"output links to a device",
              {"mono.wav", "--bases", "bases.wav", "--activations", "full.wav"},
              3,
              "cannot write \"full.wav\": it is not a regular file"},
      {"output in the proc file system",
              {"mono.wav", "--bases", "/proc/self/bases.wav", "--activations", "activations.wav"},
              3,
              "the folder \"/proc/self\" takes no new file"},
      {"output name too long",
              {"mono.wav", "--bases", "bases.wav", "--activations", longName + ".wav"},
              3,
              "its name is longer than the file system takes"},
      {"output in no folder",
              {"mono.wav", "--bases", "no-folder/bases.wav", "--activations", "activations.wav"},
              3,
              "there is no folder \"no-folder\""},
      // The host.
      {"missing module", words({"mono.wav", "--module", "no-such-module"}, kOutputs), 4,
              "cannot load the module"},
      // A job of some milliseconds cannot finish within a microsecond.
      {"timeout", words({"long.wav", "--timeout", "0.000001"}, kOutputs), 4,
              "no completion bang, error or warning within"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const RunResult result = runFailing(c.words);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(c.message), std::string::npos)
        << result.out << result.err;
    EXPECT_EQ(result.err.rfind("quenfold-run: ", 0), 0u) << result.err;
  }
}

// A file size limit that the activations exceed but the bases do not: the write fails after the
// bases are complete in their temporary file, and neither output is put in place.
TEST_F(QuenfoldRunFailureTest, AWriteThatFailsLateLeavesBothOutputsAsTheyWere)
{
  // 10 s: 862 activation frames of 3 components (10 KiB), 513 bases frames (6 KiB).
  writeSound(path("ten.wav"), 1, 44100, twoTones(441000, 44100.0));
  const std::map<std::string, std::string> before = folderContents();
  const RunResult                          result =
      run(QUENFOLD_RUN,
          words({"ten.wav"}, words(kOutputs, {"@mincomponents", "3", "@maxcomponents", "3"})),
          ResourceLimit{RLIMIT_FSIZE, 8192});
  EXPECT_EQ(result.status, 3) << result.out << result.err;
  EXPECT_EQ(result.err.rfind("quenfold-run: cannot write \"activations.wav\": ", 0), 0u)
      << result.err;
  EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
  EXPECT_EQ(lineStartingWith(result.out, "wrote"), "");
  EXPECT_EQ(folderContents(), before);
}

// Short of memory at any point, the run ends with its own message or the object's error, never
// an abort, and writes nothing; with enough it completes. The limit is set in the child before
// it starts, at sizes that run out while reading the sound, while setting up the host and inside
// the object.
TEST_F(QuenfoldRunFailureTest, RunsShortOfMemoryEndWithAMessageAndWriteNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space at start";
#endif
  writeSound(path("minutes.wav"), 1, 44100, twoTones(180 * 44100, 44100.0));
  std::vector<int> statuses;
  for (const rlim_t megabytes : {30, 50, 70, 100, 150, 250, 1000})
  {
    SCOPED_TRACE(std::to_string(megabytes) + " MiB");
    const std::map<std::string, std::string> before = folderContents();
    const RunResult result = run(QUENFOLD_RUN, words({"minutes.wav"}, kOutputs),
                                 ResourceLimit{RLIMIT_AS, megabytes << 20});
    EXPECT_EQ(result.signal, 0) << result.err;
    statuses.push_back(result.status);
    if (result.status == 0)
    {
      EXPECT_EQ(readSound(path("activations.wav")).frames, 180 * 44100 / 512 + 1);
      EXPECT_EQ(readSound(path("bases.wav")).frames, 513);
      continue;
    }
    EXPECT_EQ(folderContents(), before);
    EXPECT_EQ(result.err.rfind("quenfold-run: ", 0), 0u) << result.err;
    if (result.status == 1)
      EXPECT_NE(result.out.find("zorvic.quenfold~: error: Out of memory\n"), std::string::npos)
          << result.out;
    else
      EXPECT_EQ(result.status, 4) << result.out << result.err;
  }
  EXPECT_EQ(statuses.front(), 4);
  EXPECT_EQ(statuses.back(), 0);
}

// The example's own sound and arguments: 2 s at 44100 Hz gives 88200 / 512 + 1 = 173 frames;
// the number of components is the object's choice, the same in the text and in both files.
TEST_F(QuenfoldRunTest, RunsOnTheExampleSound)
{
  const RunResult made = run(QUENFOLD_EXAMPLE_SOUND, {path("example.wav").string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const SoundData example = readSound(path("example.wav"));
  EXPECT_EQ(example.frames, 88200);
  EXPECT_EQ(example.channels, 1);
  EXPECT_EQ(example.sampleRate, 44100);

  const RunResult result =
      runOn("example.wav", {"@coverage", "0.8", "@method", "3", "@blocking", "0"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const SoundData bases = readSound(path("bases.wav"));
  const SoundData activations = readSound(path("activations.wav"));
  ASSERT_GE(bases.channels, 1);
  EXPECT_EQ(activations.channels, bases.channels);
  const std::string components = std::to_string(bases.channels) + " channel";
  EXPECT_EQ(lineStartingWith(result.out, "bases:"), "bases: 513 frames, " + components +
                                                        (bases.channels == 1 ? "" : "s") +
                                                        ", sample rate 43.06640625");
  EXPECT_EQ(lineStartingWith(result.out, "activations:"), "activations: 173 frames, " + components +
                                                              (bases.channels == 1 ? "" : "s") +
                                                              ", sample rate 86.1328125");
  EXPECT_EQ(activations.frames, 173);
  EXPECT_NEAR(largest(activations.samples), 1.0f, 3e-7f);
}

} // namespace
