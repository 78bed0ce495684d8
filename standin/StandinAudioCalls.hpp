#pragma once
// The calls of the stand-in Max host that Max serves from MaxAudio (the audio API), declared as
// the Max SDK declares them.

#include "standin/StandinMaxTypes.hpp"

extern "C" {

// Signal objects.
STANDIN_AUDIO_API void z_dsp_setup(t_pxobject* x, long nsignals);

// Buffers.
STANDIN_AUDIO_API t_buffer_ref* buffer_ref_new(t_object* self, t_symbol* name);
STANDIN_AUDIO_API t_atom_long   buffer_ref_exists(t_buffer_ref* x);
STANDIN_AUDIO_API t_buffer_obj* buffer_ref_getobject(t_buffer_ref* x);
STANDIN_AUDIO_API t_max_err     buffer_ref_notify(t_buffer_ref* x, t_symbol* s, t_symbol* msg,
                                                  void* sender, void* data);
STANDIN_AUDIO_API float*        buffer_locksamples(t_buffer_obj* buffer_object);
STANDIN_AUDIO_API void          buffer_unlocksamples(t_buffer_obj* buffer_object);
STANDIN_AUDIO_API t_atom_long   buffer_getframecount(t_buffer_obj* buffer_object);
STANDIN_AUDIO_API t_atom_long   buffer_getchannelcount(t_buffer_obj* buffer_object);
STANDIN_AUDIO_API t_atom_float  buffer_getsamplerate(t_buffer_obj* buffer_object);
STANDIN_AUDIO_API t_max_err     buffer_edit_begin(t_buffer_obj* buffer_object);
STANDIN_AUDIO_API t_max_err     buffer_edit_end(t_buffer_obj* buffer_object, long valid);

} // extern "C"
