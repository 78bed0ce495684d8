// MaxAudio: the audio API's calls, served by the host core in MaxAPI.

#include "AudioService.hpp"
#include "standin/StandinAudioCalls.hpp"

extern "C" {

// The qualified name matters in each of these wrappers: without it the call would find the wrapper
// itself and recurse without end. C linkage gives the exported functions unmangled names.
void z_dsp_setup(t_pxobject* x, long nsignals) { standin::audio::z_dsp_setup(x, nsignals); }

t_buffer_ref* buffer_ref_new(t_object* self, t_symbol* name)
{
  return standin::audio::buffer_ref_new(self, name);
}

t_atom_long buffer_ref_exists(t_buffer_ref* x) { return standin::audio::buffer_ref_exists(x); }

t_buffer_obj* buffer_ref_getobject(t_buffer_ref* x)
{
  return standin::audio::buffer_ref_getobject(x);
}

t_max_err buffer_ref_notify(t_buffer_ref* x, t_symbol* s, t_symbol* msg, void* sender, void* data)
{
  return standin::audio::buffer_ref_notify(x, s, msg, sender, data);
}

// The lock record shares ownership of the sample block, so the samples stay in memory until the
// matching buffer_unlocksamples, even if the buffer is deleted meanwhile.
float* buffer_locksamples(t_buffer_obj* buffer_object)
{
  return standin::audio::buffer_locksamples(buffer_object);
}

void buffer_unlocksamples(t_buffer_obj* buffer_object)
{
  standin::audio::buffer_unlocksamples(buffer_object);
}

t_atom_long buffer_getframecount(t_buffer_obj* buffer_object)
{
  return standin::audio::buffer_getframecount(buffer_object);
}

t_atom_long buffer_getchannelcount(t_buffer_obj* buffer_object)
{
  return standin::audio::buffer_getchannelcount(buffer_object);
}

t_atom_float buffer_getsamplerate(t_buffer_obj* buffer_object)
{
  return standin::audio::buffer_getsamplerate(buffer_object);
}

t_max_err buffer_edit_begin(t_buffer_obj* buffer_object)
{
  return standin::audio::buffer_edit_begin(buffer_object);
}

// The valid flag is handed on as it is, and the error code comes back unchanged, so decisions
// about an edit belong in the service.
t_max_err buffer_edit_end(t_buffer_obj* buffer_object, long valid)
{
  return standin::audio::buffer_edit_end(buffer_object, valid);
}

} // extern "C"
