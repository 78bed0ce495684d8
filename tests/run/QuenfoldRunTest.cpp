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
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

// Holds interleaved samples, so samples.size() is frames * channels. The zero defaults are what
// readSound hands back when a file cannot be opened, and they match none of the sizes the tests
// expect.
struct SoundData {
  std::int64_t frames = 0;
  int channels = 0;
  int sampleRate = 0;
  int format = 0;
  std::vector<float> samples; // interleaved
};

// Writes a 32-bit float WAV, so the samples reach the program without being quantised to integers.
// The length of samples must be a multiple of channels; an empty vector gives a valid file of zero
// frames, which is how empty.wav is made. The ASSERT leaves only this function: a caller goes on
// after a failed open, with the failure recorded.
void writeSound(const fs::path &path, int channels, int sampleRate,
                const std::vector<float> &samples) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = sampleRate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE *file = sf_open(path.string().c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // sf_writef_float counts frames, not single values: 8000 interleaved stereo values are 4000
  // frames.
  EXPECT_EQ(
      sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels)),
      static_cast<sf_count_t>(samples.size() / channels));
  sf_close(file);
}

// A missing or unreadable file is recorded as a failure and comes back as an empty SoundData. It
// uses EXPECT and an explicit return because gtest's ASSERT macros need a function that returns
// void.
SoundData readSound(const fs::path &path) {
  SoundData sound;
  // libsndfile wants format to be 0 when it opens a headered file for reading; it fills in the
  // rest from the header.
  SF_INFO info{};
  SNDFILE *file = sf_open(path.string().c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return sound;
  sound.frames = info.frames;
  sound.channels = info.channels;
  sound.sampleRate = info.samplerate;
  sound.format = info.format;
  // The buffer needs room for each channel of each frame before the read: 513 frames of 3 channels
  // take 1539 floats.
  sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_float(file, sound.samples.data(), info.frames), info.frames);
  sf_close(file);
  return sound;
}

// A sine of the given frequency; amplitude 0.5.
std::vector<float> sine(std::int64_t frames, double sampleRate, double frequency) {
  std::vector<float> samples;
  for (std::int64_t n = 0; n < frames; ++n)
    samples.push_back(static_cast<float>(0.5 * std::sin(2.0 * kPi * frequency * n / sampleRate)));
  return samples;
}

// Two tones that take turns, so the spectrogram has more than one shape.
std::vector<float> twoTones(std::int64_t frames, double sampleRate) {
  std::vector<float> samples;
  for (std::int64_t n = 0; n < frames; ++n) {
    // The two envelopes swing in opposition: at t = 0 only the 1250 Hz tone sounds, at t = 1/12 s
    // only the 440 Hz one, and the pattern repeats every 1/6 s. Even 4000 frames at 44100 Hz,
    // about 0.091 s, reach one full change of tone. The envelopes add up to at most the square
    // root of 2, so the peak stays below 0.4 * 1.415, about 0.57.
    const double t = n / sampleRate;
    const double a = std::sin(2.0 * kPi * 440.0 * t) * std::abs(std::sin(2.0 * kPi * 3.0 * t));
    const double b = std::sin(2.0 * kPi * 1250.0 * t) * std::abs(std::cos(2.0 * kPi * 3.0 * t));
    samples.push_back(static_cast<float>(0.4 * (a + b)));
  }
  return samples;
}

// A status of -1 means there was no normal exit to report, so it equals none of the codes the
// tests expect.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps a word in double quotes for the shell and puts a backslash before the characters that a
// POSIX shell still interprets inside them. The argument "0.8 with its single leading quote
// becomes "\"0.8" on the command line, so the program receives the stray quote that the
// unbalanced-quote case needs.
std::string shellQuoted(const std::string &word) {
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// Gives an empty string for a file that cannot be opened as well as for an empty one.
std::string fileText(const fs::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line of the text that starts with prefix, or empty.
std::string lineStartingWith(const std::string &text, const std::string &prefix) {
  // getline drops the newline, so the result can be compared with a complete expected line, and
  // extra text at its end makes such a comparison fail. A line shorter than the prefix simply does
  // not match.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  return {};
}

// Gives each test a folder of its own and runs programs through the shell with both output streams
// sent to files there. A test writes its input with writeSound, calls runOn or run, then checks
// the returned text and status and reads the sound files back. The folder is left in place
// afterwards and cleared when the same test starts again.
class QuenfoldRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Names of parameterised tests contain slashes, which would otherwise turn into nested
    // folders.
    std::replace(name.begin(), name.end(), '/', '_');
    mFolder = fs::path(QUENFOLD_RUN_WORKDIR) / name;
    // Files from an earlier run of the same test must go, or a check that an output exists could
    // pass on an old one.
    fs::remove_all(mFolder);
    fs::create_directories(mFolder);
  }

  fs::path path(const std::string &name) const { return mFolder / name; }

  // Blocks until the program ends. Each call overwrites stdout.txt and stderr.txt, so the texts
  // are copied into the result, and an earlier result stays valid after another run in the same
  // test.
  RunResult run(const std::string &program, const std::vector<std::string> &arguments) {
    std::string command = shellQuoted(program);
    for (const std::string &argument : arguments) command += ' ' + shellQuoted(argument);
    command += " >" + shellQuoted(path("stdout.txt").string()) + " 2>" +
               shellQuoted(path("stderr.txt").string());
    RunResult result;
    const int status = std::system(command.c_str());
#if defined(_WIN32)
    result.status = status;
#else
    // On POSIX, std::system returns a wait status, not the exit code itself, so the code has to be
    // extracted before it can be compared with values such as 2 or 3.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    result.out = fileText(path("stdout.txt"));
    result.err = fileText(path("stderr.txt"));
    return result;
  }

  // quenfold-run on input, writing bases.wav and activations.wav in the test's folder.
  RunResult runOn(const std::string &input, std::vector<std::string> boxArguments) {
    // The input is a name inside the test's folder, not a full path. The caller's arguments go
    // last, so a test can add program options as well as box arguments: the timeout case passes a
    // second --timeout and relies on it counting instead of the 120 seconds given here.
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

// Needs at least one sample, since max_element on an empty range returns the end iterator, which
// must not be dereferenced.
float largest(const std::vector<float> &samples) {
  return *std::max_element(samples.begin(), samples.end());
}

// The comparison alone already rejects NaN; isfinite is what rejects positive infinity. An empty
// vector passes, so the number of frames has to be checked separately.
bool allFiniteAndNonNegative(const std::vector<float> &samples) {
  return std::all_of(samples.begin(), samples.end(),
                     [](float x) { return std::isfinite(x) && x >= 0.0f; });
}

// 20000 frames at 44100 Hz with the default FFT settings (window 1024, hop 512, FFT 1024):
// 513 bins at 44100 / 1024 Hz and 20000 / 512 + 1 = 40 frames at 44100 / 512 Hz.
TEST_F(QuenfoldRunTest, PrintsAndWritesBothBuffersInTheWorkerAndMainThreadModes) {
  writeSound(path("in.wav"), 1, 44100, twoTones(20000, 44100.0));
  for (const char *blocking : {"0", "1"}) {
    SCOPED_TRACE(std::string("@blocking ") + blocking);
    // Both modes write to the same two names. Without the removal, the second pass could succeed
    // on the files of the first.
    fs::remove(path("bases.wav"));
    fs::remove(path("activations.wav"));
    // Equal minimum and maximum fix the number of components at 3, which makes the channel counts
    // below predictable.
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
TEST_F(QuenfoldRunTest, RatesReadBackExactlyAndRoundInTheFileHeader) {
  // A window of 1000, a hop of 333 and an FFT size of 1024 give 1024 / 2 + 1 = 513 bins and 10000
  // / 333 + 1 = 31 frames. The hop rate 48000 / 333 = 144.144... has no finite decimal form, so it
  // tests how many digits are printed.
  writeSound(path("in.wav"), 1, 48000, twoTones(10000, 48000.0));
  const RunResult result = runOn("in.wav", {"@fftsettings", "1000", "333", "1024", "@mincomponents",
                                            "2", "@maxcomponents", "2"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(lineStartingWith(result.out, "bases:"),
            "bases: 513 frames, 2 channels, sample rate 46.875");

  const std::string activationsLine = lineStartingWith(result.out, "activations:");
  const std::string prefix = "activations: 31 frames, 2 channels, sample rate ";
  // Must be an ASSERT: the next check starts parsing prefix.size() characters into the line, which
  // is only valid once the prefix is known to be there. That check compares doubles exactly on
  // purpose, since a tolerance would hide a lost digit.
  ASSERT_EQ(activationsLine.compare(0, prefix.size(), prefix), 0) << activationsLine;
  EXPECT_EQ(std::strtod(activationsLine.c_str() + prefix.size(), nullptr), 48000.0 / 333.0)
      << activationsLine;

  EXPECT_EQ(readSound(path("bases.wav")).sampleRate, 47); // 46.875 rounded, not cut
  const SoundData activations = readSound(path("activations.wav"));
  EXPECT_EQ(activations.sampleRate, 144);
  EXPECT_EQ(activations.frames, 31);
}

// Frame k of a basis is frequency bin k: a sine at the centre of bin 64 peaks there.
TEST_F(QuenfoldRunTest, ASineAtABinCentrePeaksAtThatFrameOfItsBasis) {
  // Bin 64 lies at 64 * 44100 / 1024 = 2756.25 Hz, a period of exactly 16 samples, so a window of
  // 1024 holds 64 whole cycles.
  writeSound(path("in.wav"), 1, 44100, sine(8192, 44100.0, 64.0 * 44100.0 / 1024.0));
  const RunResult result =
      runOn("in.wav", {"@mincomponents", "1", "@maxcomponents", "1", "@method", "3"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const SoundData bases = readSound(path("bases.wav"));
  // With a single channel, the position in the interleaved samples is the frame number, which the
  // peak check below depends on.
  ASSERT_EQ(bases.channels, 1);
  ASSERT_EQ(bases.frames, 513);
  EXPECT_EQ(std::max_element(bases.samples.begin(), bases.samples.end()) - bases.samples.begin(),
            64);
  EXPECT_NEAR(largest(readSound(path("activations.wav")).samples), 1.0f, 3e-7f);
}

// What the object prints while it is created reaches the output, and a warning there does not
// stand in the way of the completion bang.
TEST_F(QuenfoldRunTest, PrintsTheConsoleLinesOfCreation) {
  writeSound(path("in.wav"), 1, 44100, twoTones(4000, 44100.0));
  RunResult result = runOn("in.wav", {"@warnings", "1", "@mincomponents", "0"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("zorvic.quenfold~: warning: minComponents value, 0, below absolute "
                            "minimum 1\n"),
            std::string::npos)
      << result.out;

  // A plain word before the attributes is a box argument too; the count includes the
  // program's six atoms naming the buffers.
  result = runOn("in.wav", {"3", "@blocking", "1"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("zorvic.quenfold~: warning: Too many arguments. Got 9, expect at "
                            "most 0\n"),
            std::string::npos)
      << result.out;
}

// Adds a set of inputs, both usable and unusable, and a runner that checks a failed run leaves no
// results behind.
class QuenfoldRunFailureTest : public QuenfoldRunTest {
protected:
  void SetUp() override {
    // Has to come first: it sets mFolder and creates the folder that the path() calls below write
    // into.
    QuenfoldRunTest::SetUp();
    const std::vector<float> signal = twoTones(4000, 44100.0);
    writeSound(path("mono.wav"), 1, 44100, signal);
    std::vector<float> stereo;
    // Each mono sample becomes a left and right pair of opposite sign, so 4000 samples turn into
    // 8000 values, still 4000 frames.
    for (float x : signal) stereo.insert(stereo.end(), {x, -x});
    writeSound(path("stereo.wav"), 2, 44100, stereo);
    writeSound(path("empty.wav"), 1, 44100, {});
    writeSound(path("long.wav"), 1, 44100, twoTones(88200, 44100.0));
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // any program reads it.
    std::ofstream(path("text.wav")) << "not a sound\n";
  }

  // Runs, then checks that nothing was described or written.
  RunResult runFailing(const std::string &input, const std::vector<std::string> &arguments) {
    // The cases of one test share a folder, so both outputs are removed before each run; their
    // absence afterwards then says something about this run alone. Exit status and message are
    // left to the caller.
    fs::remove(path("bases.wav"));
    fs::remove(path("activations.wav"));
    RunResult result = runOn(input, arguments);
    EXPECT_EQ(lineStartingWith(result.out, "bases:"), "");
    EXPECT_FALSE(fs::exists(path("bases.wav")));
    EXPECT_FALSE(fs::exists(path("activations.wav")));
    return result;
  }
};

// The object's own error, printed as its console line, and exit status 1.
TEST_F(QuenfoldRunFailureTest, ObjectErrorsEndTheRun) {
  struct Case {
    const char *input;
    std::vector<std::string> arguments;
    const char *error;
  };
  // These messages are looked for on standard output, where the object's console lines go, and
  // each must end its line, so a longer message with the same beginning does not match.
  const std::vector<Case> cases = {
      {"stereo.wav", {}, "Only one channel supported"},
      {"empty.wav", {}, "Source Buffer Supplied But Invalid"},
      // The destination buffers start empty, and high priority does not resize them.
      {"mono.wav", {"@blocking", "2"}, "Not enough channels in buffer"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult result = runFailing(c.input, c.arguments);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find(std::string("zorvic.quenfold~: error: ") + c.error + "\n"),
              std::string::npos)
        << result.out;
  }
}

// The program's own message on stderr, with the exit status of its kind.
TEST_F(QuenfoldRunFailureTest, ProgramRefusalsEndTheRun) {
  struct Case {
    const char *input;
    std::vector<std::string> arguments;
    int status;
    const char *message;
  };
  // In these cases status 2 goes with arguments the program rejects, 3 with an input file it
  // cannot use, and 4 with a module that does not load or a job that does not report in time. The
  // @Coverage case shows that attribute names are case-sensitive.
  const std::vector<Case> cases = {
      {"missing.wav", {}, 3, "\": no such file"},
      {"text.wav", {}, 3, "cannot read"},
      {"mono.wav", {"@colour", "3"}, 2, "unknown attribute \"colour\""},
      {"mono.wav", {"@Coverage", "0.8"}, 2, "unknown attribute \"Coverage\""},
      {"mono.wav", {"@bases", "other"}, 2, "@bases is set by the program"},
      {"mono.wav", {"@coverage", "\"0.8"}, 2, "unbalanced double quote"},
      {"mono.wav", {"--colour", "3"}, 2, "unknown option --colour"},
      {"mono.wav", {"--module", "no-such-module"}, 4, "cannot load the module"},
      // A job of some milliseconds cannot finish within a microsecond.
      {"long.wav", {"--timeout", "0.000001"}, 4, "no completion bang, error or warning within"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult result = runFailing(c.input, c.arguments);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST_F(QuenfoldRunTest, RefusesBadOutputFilesBeforeRunning) {
  writeSound(path("in.wav"), 1, 44100, twoTones(4000, 44100.0));
  struct Case {
    std::string bases;
    int status;
    const char *message;
  };
  // A wrong extension and a shared name are faults in the arguments, hence 2, while a missing
  // folder is a file problem, hence 3. In the last case the bases path equals the activations path
  // passed below.
  const std::vector<Case> cases = {
      {path("bases.flac").string(), 2, "give it one of the extensions"},
      {path("no-folder/bases.wav").string(), 3, "there is no folder"},
      {path("activations.wav").string(), 2, "name the same file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bases);
    // Calls run directly because runOn would supply its own bases path.
    const RunResult result = run(QUENFOLD_RUN, {path("in.wav").string(), "--bases", c.bases,
                                                "--activations", path("activations.wav").string()});
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Empty standard output shows that the refusal came before any console line or buffer
    // description was printed.
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(path("activations.wav")));
  }
  const RunResult noInput = run(QUENFOLD_RUN, {});
  EXPECT_EQ(noInput.status, 2);
  EXPECT_NE(noInput.err.find("no input sound file given"), std::string::npos) << noInput.err;
}

// The example's own sound and arguments: 2 s at 44100 Hz gives 88200 / 512 + 1 = 173 frames;
// the number of components is the object's choice, the same in the text and in both files.
TEST_F(QuenfoldRunTest, RunsOnTheExampleSound) {
  // The sound comes from a separate program that takes the output path as its argument. Its status
  // is asserted first, as the later steps need the file.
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
  // No component limits are passed, so the expected lines are built from the channel count read
  // from the bases file. One component must print as "1 channel", three as "3 channels".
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
