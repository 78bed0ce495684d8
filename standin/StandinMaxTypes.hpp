#pragma once
// Types, constants and export macros of the stand-in Max host: the shapes of the Max API's
// declarations that the object reaches, nothing more. Integer atoms are 64-bit on every platform,
// while counts and offsets keep the API's `long` (32 bits on 64-bit Windows).

#include <cstdint>

#if defined(_WIN32)
#define C74_EXPORT __declspec(dllexport)
#if defined(STANDIN_BUILDING_HOST)
#define STANDIN_API __declspec(dllexport)
#else
#define STANDIN_API __declspec(dllimport)
#endif
#else
#define C74_EXPORT __attribute__((visibility("default")))
#define STANDIN_API __attribute__((visibility("default")))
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
typedef std::int64_t t_atom_long;
typedef double t_atom_float;
typedef t_atom_long t_max_err;

// A routine handed to the host; the host calls it with the arguments its registration implies.
typedef void *(*method)(void *, ...);

// The host object header. The host keeps its bookkeeping outside the object, so an object's
// constructor may overwrite this header without harm.
struct t_object {
  t_ptr_int o_magic;
  void *o_reserved[3];
};

struct t_symbol {
  char *s_name;
  t_object *s_thing;
};

union word {
  t_atom_long w_long;
  t_atom_float w_float;
  t_symbol *w_sym;
  t_object *w_obj;
};

struct t_atom {
  short a_type;
  union word a_w;
};

// Header of a signal object: the object header followed by the fields the host keeps for signal
// processing.
struct t_pxobject {
  t_object z_ob;
  long z_in;
  void *z_proxy;
  long z_disabled;
  short z_count;
  short z_misc;
};

// Opaque host records.
struct t_class;
struct t_outlet;
struct t_qelem;
struct t_clock;
struct t_buffer_ref;
struct t_buffer_obj;

enum e_max_atomtypes {
  A_NOTHING = 0,
  A_LONG = 1,
  A_FLOAT = 2,
  A_SYM = 3,
  A_OBJ = 4,
  A_DEFLONG = 5,
  A_DEFFLOAT = 6,
  A_DEFSYM = 7,
  A_GIMME = 8,
  A_CANT = 9,
  A_SEMI = 10,
  A_COMMA = 11,
  A_DOLLAR = 12,
  A_DOLLSYM = 13,
  A_GIMMEBACK = 14
};

enum e_max_errorcodes {
  MAX_ERR_NONE = 0,
  MAX_ERR_GENERIC = -1,
  MAX_ERR_INVALID_PTR = -2,
  MAX_ERR_DUPLICATE = -3,
  MAX_ERR_OUT_OF_MEM = -4
};

// Signal-object flag: the object's inputs and outputs must not share memory.
enum { Z_NO_INPLACE = 1 };

} // extern "C"
