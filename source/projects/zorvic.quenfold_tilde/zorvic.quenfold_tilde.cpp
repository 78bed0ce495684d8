// The external "zorvic.quenfold~": the NNDSVD client as a Max object.

#include "ZorvicExport.hpp"
#include "ZorvicMaxWrapper.hpp"

#include "clients/NNDSVDClient.hpp"

extern "C" ZORVIC_EXPORT void ext_main(void*)
{
  zorvic::client::ZorvicMaxWrapper<zorvic::client::NNDSVDClient>::makeClass("zorvic.quenfold~");
}
