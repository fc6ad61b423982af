/*
 * Makes one heap on first use and never deletes it, so static destructors can still free into it.
 */
#include "stitching/StitchWorldHeap.h"

#include "memory/PackedHeap.h"

PackedHeap& StitchWorldHeap()
{
    static PackedHeap* heap = new PackedHeap("StitchedMeshWorld");
    return *heap;
}
