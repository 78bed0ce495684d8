#pragma once
// The one header through which the object reaches its host. Against a Max SDK (ZORVIC_MAX_SDK) it
// is the SDK's own headers; otherwise the stand-in host's, which declare the same types and calls
// with the SDK's types, split as Max splits them between MaxAPI and MaxAudio.

#if defined(ZORVIC_MAX_SDK)
#include "buffer.h"
#include "ext.h"
#include "ext_obex.h"
#include "z_dsp.h"
#else
#include "standin/StandinAudioCalls.hpp"
#include "standin/StandinMaxCalls.hpp"
#endif
