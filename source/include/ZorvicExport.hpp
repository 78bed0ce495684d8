#pragma once

// The decoration of the external's one export, ext_main: every other symbol
// of the module stays hidden.
#if defined(_WIN32)
#define ZORVIC_EXPORT __declspec(dllexport)
#else
#define ZORVIC_EXPORT __attribute__((visibility("default")))
#endif
