#pragma once

// The library's own assertion, for the programming errors it can detect
// (a transform larger than its setup serves). It prints the asserted
// expression and aborts. Like the rest of the project it stays active in
// optimised builds unless ZORVIC_DISABLE_ASSERTIONS is defined.

#include <cstdio>
#include <cstdlib>

namespace zorvic {
namespace fft {

[[noreturn]] inline void assertionFailed(const char* text, const char* file, int line)
{
  std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", text, file, line);
  std::fflush(stderr);
  std::abort();
}

} // namespace fft
} // namespace zorvic

#ifdef ZORVIC_DISABLE_ASSERTIONS
#define ZORVIC_FFT_ASSERT(cond) ((void) 0)
#else
#define ZORVIC_FFT_ASSERT(cond) \
  ((cond) ? (void) 0 : ::zorvic::fft::assertionFailed(#cond, __FILE__, __LINE__))
#endif
