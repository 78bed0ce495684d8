#pragma once

// Assertions guard programming errors only. They stay active in optimised
// builds unless ZORVIC_DISABLE_ASSERTIONS is defined, so that the test suite,
// which runs optimised, sees them fire.

#include <cstdio>
#include <cstdlib>

namespace zorvic {
namespace detail {

[[noreturn]] inline void assertionFailed(const char* text, const char* file, int line)
{
  std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", text, file, line);
  std::fflush(stderr);
  std::abort();
}

} // namespace detail
} // namespace zorvic

#ifdef ZORVIC_DISABLE_ASSERTIONS
#define ZORVIC_ASSERT_MSG(cond, text) ((void) 0)
#else
// Fails with the given fixed text.
#define ZORVIC_ASSERT_MSG(cond, text) \
  ((cond) ? (void) 0 : ::zorvic::detail::assertionFailed(text, __FILE__, __LINE__))
#endif

// Fails with the asserted expression as written.
#define ZORVIC_ASSERT(cond) ZORVIC_ASSERT_MSG(cond, #cond)
