/*
 * Routes the allocation of requests and pieces to the shared stitched-mesh heap. A request deletes
 * the pieces it still lists, so a piece freed earlier must leave that list first.
 */
#include "stitched/StitchedMeshRequest.h"

#include "memory/PackedHeap.h"
#include "stitched/StitchedMeshHeap.h"
#include "stitched/StitchedMeshPiece.h"

StitchedMeshRequest::~StitchedMeshRequest()
{
    for (StitchedMeshPiece* piece : pieces)
        delete piece;
    pieces.clear();
}

void* StitchedMeshRequest::operator new(size_t size)
{
    return StitchedMeshHeap().Alloc(size);
}

void StitchedMeshRequest::operator delete(void* pointer)
{
    StitchedMeshHeap().Free(pointer);
}

void* StitchedMeshPiece::operator new(size_t size)
{
    return StitchedMeshHeap().Alloc(size);
}

void StitchedMeshPiece::operator delete(void* pointer)
{
    StitchedMeshHeap().Free(pointer);
}
