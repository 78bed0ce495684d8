#pragma once
// Types, constants and export macros of the stand-in Max host: the Max SDK's declarations of what
// the object reaches, with the SDK's own types, tags and values, nothing more. Integer atoms are
// pointer-sized, while counts and offsets keep the API's `long` (32 bits on 64-bit Windows).
// Handles the SDK leaves untyped (outlets, queue elements, clocks) are `void` here too, so that
// code which compiles against these declarations compiles against the SDK's.

#include <cstdint>

// The host is two libraries, as in Max: MaxAPI serves the Max API, MaxAudio the audio API.
#if defined(_WIN32)
#define C74_EXPORT __declspec(dllexport)
#if defined(STANDIN_BUILDING_MAXAPI)
#define STANDIN_API __declspec(dllexport)
#else
#define STANDIN_API __declspec(dllimport)
#endif
#if defined(STANDIN_BUILDING_MAXAUDIO)
#define STANDIN_AUDIO_API __declspec(dllexport)
#else
#define STANDIN_AUDIO_API __declspec(dllimport)
#endif
#else
#define C74_EXPORT __attribute__((visibility("default")))
#define STANDIN_API __attribute__((visibility("default")))
#define STANDIN_AUDIO_API __attribute__((visibility("default")))
#endif

// Console calls are printf-like; let the compiler check their formats. With mingw-w64 the host
// formats with the C99-conforming printf family, which libstdc++ selects there.
#if defined(__MINGW32__)
#define STANDIN_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define STANDIN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define STANDIN_PRINTF(fmt, args)
#endif

extern "C" {

typedef std::intptr_t t_ptr_int;
typedef t_ptr_int     t_atom_long;
typedef double        t_atom_float;
typedef t_atom_long   t_max_err;

// A routine handed to the host; the host calls it with the arguments its registration implies.
typedef void* (*method)(void*);

typedef void t_outlet;
typedef void t_inlet;
typedef void t_qelem;
typedef void t_clock;

// The host object header. The host keeps its bookkeeping outside the object, so an object's
// constructor may overwrite this header without harm.
typedef struct object
{
  struct messlist* o_messlist;
  t_ptr_int        o_magic;
  t_inlet*         o_inlet;
  t_outlet*        o_outlet;
} t_object;

typedef struct symbol
{
  char*          s_name;
  struct object* s_thing;
} t_symbol;

union word
{
  t_atom_long    w_long;
  t_atom_float   w_float;
  struct symbol* w_sym;
  struct object* w_obj;
};

typedef struct atom
{
  short      a_type;
  union word a_w;
} t_atom;

// Header of a signal object: the object header followed by the fields the host keeps for signal
// processing.
typedef struct t_pxobject
{
  struct object z_ob;
  long          z_in;
  void*         z_proxy;
  long          z_disabled;
  short         z_count;
  short         z_misc;
} t_pxobject;

// Opaque host records.
typedef struct maxclass    t_class;
typedef struct _buffer_ref t_buffer_ref;
typedef t_object           t_buffer_obj;

typedef enum {
  A_NOTHING = 0,
  A_LONG,
  A_FLOAT,
  A_SYM,
  A_OBJ,
  A_DEFLONG,
  A_DEFFLOAT,
  A_DEFSYM,
  A_GIMME,
  A_CANT,
  A_SEMI,
  A_COMMA,
  A_DOLLAR,
  A_DOLLSYM,
  A_GIMMEBACK
} e_max_atomtypes;

typedef enum {
  MAX_ERR_NONE = 0,
  MAX_ERR_GENERIC = -1,
  MAX_ERR_INVALID_PTR = -2,
  MAX_ERR_DUPLICATE = -3,
  MAX_ERR_OUT_OF_MEM = -4
} e_max_errorcodes;

} // extern "C"

// Signal-object flag: the object's inputs and outputs must not share memory.
#define Z_NO_INPLACE 1
