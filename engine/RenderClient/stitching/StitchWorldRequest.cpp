#include "stitching/StitchWorldRequest.h"

#include "memory/PackedHeap.h"
#include "stitching/StitchWorldHeap.h"
#include "stitching/StitchWorldPiece.h"

StitchWorldRequest::~StitchWorldRequest()
{
    for (StitchWorldPiece* piece : pieces)
        delete piece;
    pieces.clear();
}

void* StitchWorldRequest::operator new(size_t size)
{
    return StitchWorldHeap().Alloc(size);
}

void StitchWorldRequest::operator delete(void* pointer)
{
    StitchWorldHeap().Free(pointer);
}

void* StitchWorldPiece::operator new(size_t size)
{
    return StitchWorldHeap().Alloc(size);
}

void StitchWorldPiece::operator delete(void* pointer)
{
    StitchWorldHeap().Free(pointer);
}
