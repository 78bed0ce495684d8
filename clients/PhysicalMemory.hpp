#pragma once

// The machine's installed memory, so that a request far larger than it can be
// refused before allocating: on a system that overcommits, an allocation that
// cannot be backed succeeds and the process is killed later, taking the host
// with it.

#include <limits>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zorvic {
namespace client {

// Bytes of physical memory; infinity where the system does not say.
inline double physicalMemoryBytes()
{
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  if (GlobalMemoryStatusEx(&status)) return static_cast<double>(status.ullTotalPhys);
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const auto pages = sysconf(_SC_PHYS_PAGES);
  const auto pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return static_cast<double>(pages) * static_cast<double>(pageSize);
#endif
  return std::numeric_limits<double>::infinity();
}

} // namespace client
} // namespace zorvic
