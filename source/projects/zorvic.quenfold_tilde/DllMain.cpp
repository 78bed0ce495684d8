// The module's own entry point on Windows. Without one the linker takes the DllMain that
// MaxAudio's import library exports, and loading the module would call the host DLL's entry point
// with the module's handle.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
