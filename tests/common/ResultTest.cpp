/*
 * Pins down how a Result pairs a status with a text that grows by appending. The tests build one
 * directly or through addMessage, then read status, ok and message back after reset, copy, move
 * and self-assignment. Several append again after such a step, because a text that reads correctly
 * could still continue from the wrong place.
 */
#include "clients/common/Result.hpp"

#include "data/ZorvicIndex.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using zorvic::index;
using zorvic::client::Result;

static_assert(sizeof(Result::Status) == 4, "the status is a four-byte enumeration");
// The numbers matter as well as the names: a test below compares a status with a plain 2.
static_assert(Result::kOk == 0 && Result::kWarning == 1 && Result::kError == 2 &&
                  Result::kCancelled == 3,
              "status values");

TEST(Result, DefaultAndResetAreOkAndEmpty)
{
  Result fresh;
  EXPECT_TRUE(fresh.ok());
  EXPECT_EQ(fresh.status(), Result::kOk);
  EXPECT_EQ(fresh.message(), "");

  Result used(Result::kError, "something");
  used.reset();
  EXPECT_TRUE(used.ok());
  EXPECT_EQ(used.message(), "");
  // Appending after the reset shows that writing restarts at the front. If old characters stayed
  // behind the five new ones, this would read "afterhing".
  used.addMessage("after");
  EXPECT_EQ(used.message(), "after");
}

TEST(Result, ConstructedErrorCarriesStatusAndText)
{
  Result r(Result::kError, "Trying to resize null buffer");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status(), 2);
  EXPECT_EQ(r.message(), "Trying to resize null buffer");
}

TEST(Result, WarningIsNotOkAndKeepsTheText)
{
  Result r;
  r.addMessage("text");
  // set changes the status and leaves the text alone; a Result with a warning already counts as
  // not ok.
  r.set(Result::kWarning);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "text");
}

TEST(Result, ReadingDoesNotConsume)
{
  Result r(Result::kOk, "abc");
  EXPECT_EQ(r.message(), "abc");
  EXPECT_EQ(r.message(), "abc");
}

// One row of the table below: compose fills a fresh Result, expected is the whole resulting text,
// and what names the row when the comparison fails.
struct CompositionCase
{
  const char*                  what;
  std::function<void(Result&)> compose;
  const char*                  expected;
};

// Every message form the constraints and the access wrappers build, written
// part by part as they write them.
TEST(Result, ComposesPartsWithoutSeparatorInStreamDefaults)
{
  // Blanks, commas and brackets have to come from the parts themselves, since nothing is put
  // between them. The large index is 2^53 + 1, which a double can't hold, so it would come out
  // altered if integers were formatted by way of double.
  const std::vector<CompositionCase> cases = {
      {"lower bound of an integer",
       [](Result& r) {
         r.addMessage("minComponents", " value, ", index(0), ", below absolute minimum ", index(1));
       },
       "minComponents value, 0, below absolute minimum 1"},
      {"lower bound of a double",
       [](Result& r) {
         r.addMessage("coverage", " value, ", -0.25, ", below absolute minimum ", 0.0);
       },
       "coverage value, -0.25, below absolute minimum 0"},
      {"upper bound of a double",
       [](Result& r) {
         r.addMessage("coverage", " value (", 1.5, ") above absolute maximum (", 1.0, ')');
       },
       "coverage value (1.5) above absolute maximum (1)"},
      {"upper limit by another parameter",
       [](Result& r) {
         r.addMessage("minComponents", " value, ", index(300), ", above parameter ",
                      "maxComponents", " (", index(200), ')');
       },
       "minComponents value, 300, above parameter maxComponents (200)"},
      {"lower limit by another parameter",
       [](Result& r) {
         r.addMessage("maxComponents", " value (", index(1), ") below parameter ", "minComponents",
                      " (", index(5), ')');
       },
       "maxComponents value (1) below parameter minComponents (5)"},
      {"FFT adjustments in two calls",
       [](Result& r) {
         // Two calls join as seamlessly as two parts of one call, hence "4FFT" in the expected
         // text.
         r.addMessage("Window size constrained to ", index(4));
         r.addMessage("FFT size adjusted to ", index(8));
       },
       "Window size constrained to 4FFT size adjusted to 8"},
      {"FFT clip",
       [](Result& r) {
         r.addMessage("FFT and / or window clipped to maximum (", index(65536), ")");
       },
       "FFT and / or window clipped to maximum (65536)"},
      {"negative index", [](Result& r) { r.addMessage("FFT size adjusted to ", index(-1)); },
       "FFT size adjusted to -1"},
      {"large index", [](Result& r) { r.addMessage(index(9007199254740993)); }, "9007199254740993"},
      {"doubles in six significant digits",
       [](Result& r) {
         // Six significant digits cut 3.14159265 to 3.14159 and drop trailing zeros, so 200.0
         // prints as 200. Exponent form starts at a million (2.5e+06) and below 0.0001 (1e-05).
         r.addMessage(0.5, ' ', 1.0, ' ', 200.0, ' ', 3.14159265, ' ', 2.5e6, ' ', 0.00001, ' ',
                      1e10);
       },
       "0.5 1 200 3.14159 2.5e+06 1e-05 1e+10"},
      {"continues the constructed text",
       [](Result& r) {
         // The assignment replaces the fresh Result, and the next call must carry on behind "a1";
         // 2.0 is written as 2.
         r = Result(Result::kWarning, "a", index(1));
         r.addMessage('b', 2.0);
       },
       "a1b2"},
  };

  for (const auto& c : cases)
  {
    Result r;
    c.compose(r);
    EXPECT_EQ(r.message(), c.expected) << c.what;
  }
}

TEST(Result, CopiesAreIndependentAndAppendAfterTheCopiedText)
{
  Result original(Result::kWarning, "first");
  Result copy(original);
  EXPECT_EQ(copy.status(), Result::kWarning);
  EXPECT_EQ(copy.message(), "first");

  copy.addMessage(" more");
  copy.set(Result::kError);
  EXPECT_EQ(copy.message(), "first more");
  EXPECT_EQ(original.message(), "first");
  EXPECT_EQ(original.status(), Result::kWarning);

  Result assigned(Result::kError, "old text that is longer");
  // The target's old text is longer than the new one, so leftovers would show. The "!" appended
  // below then proves that the end of the text was taken over too.
  assigned = original;
  EXPECT_EQ(assigned.message(), "first");
  EXPECT_EQ(assigned.status(), Result::kWarning);
  assigned.addMessage("!");
  EXPECT_EQ(assigned.message(), "first!");
  EXPECT_EQ(original.message(), "first");
}

TEST(Result, MoveConstructionLeavesTheSourceOkAndEmpty)
{
  Result source(Result::kError, "failed");
  Result moved(std::move(source));
  EXPECT_EQ(moved.status(), Result::kError);
  EXPECT_EQ(moved.message(), "failed");
  // The moved-from Result has a defined state here, ok with no text, which goes beyond the usual
  // "valid but unspecified".
  EXPECT_TRUE(source.ok());
  EXPECT_EQ(source.message(), "");
  moved.addMessage(" again");
  EXPECT_EQ(moved.message(), "failed again");
}

TEST(Result, MoveAssignmentSwaps)
{
  Result a(Result::kWarning, "a text");
  Result b(Result::kError, "b text");
  // Unlike move construction, this doesn't empty the source: b ends up with the warning and text
  // that a held before.
  a = std::move(b);
  EXPECT_EQ(a.status(), Result::kError);
  EXPECT_EQ(a.message(), "b text");
  EXPECT_EQ(b.status(), Result::kWarning);
  EXPECT_EQ(b.message(), "a text");
}

TEST(Result, SelfAssignmentChangesNothing)
{
  Result  r(Result::kWarning, "kept");
  // Going through a reference makes both assignments below act on one object, so a version that
  // cleared the target before reading the source would lose "kept".
  Result& same = r;
  r = same;
  EXPECT_EQ(r.status(), Result::kWarning);
  EXPECT_EQ(r.message(), "kept");
  r = std::move(same);
  EXPECT_EQ(r.status(), Result::kWarning);
  EXPECT_EQ(r.message(), "kept");
}

} // namespace
