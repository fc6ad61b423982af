/*
 * Makes the one shared heap on first use, never destroying it.
 */
#include "stitched/StitchedMeshHeap.h"

#include "memory/PackedHeap.h"

PackedHeap& StitchedMeshHeap()
{
    static PackedHeap* heap = new PackedHeap("StitchedMeshWorld");
    return *heap;
}
