#include "app/main/VoskServices.h"

#include "libraries/holvarkernel/tagdb/BCSChunk.h"

void VoskServices::CreateContainerNullChunk() { BCSChunk::GetNullChunk(); }
