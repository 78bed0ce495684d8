// Loading an external module and finding its entry point. Modules stay loaded for the life of the
// process, as in the host, so that threads an object left running never outlive their code.

#include "Core.hpp"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace standin::detail {

ExtMain loadModule(const std::string& path, void** handle, std::string& error)
{
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module)
  {
    error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return nullptr;
  }
  FARPROC entry = GetProcAddress(module, "ext_main");
  if (!entry)
  {
    error = "no ext_main";
    return nullptr;
  }
  *handle = module;
  return reinterpret_cast<ExtMain>(reinterpret_cast<void (*)()>(entry));
#else
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module)
  {
    error = dlerror();
    return nullptr;
  }
  void* entry = dlsym(module, "ext_main");
  if (!entry)
  {
    error = "no ext_main";
    return nullptr;
  }
  *handle = module;
  return reinterpret_cast<ExtMain>(entry);
#endif
}

} // namespace standin::detail
