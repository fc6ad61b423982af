#include "VoskServices.h"

#include "BCSChunk.h"

void VoskServices::CreateContainerNullChunk()
{
    BCSChunk::GetNullChunk();
}
