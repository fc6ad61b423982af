#pragma once

#include <cstdint>

class StitchedMeshBatch;
class StitchedMeshBuffer;
class StitchedMeshRequest;

// One placed piece of a request: where it lies in its buffer. The world
// makes it and frees it when the piece is withdrawn; the buffer fills in the
// slot and ranges when it builds.
struct StitchedMeshPiece
{
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    StitchedMeshBuffer* buffer = nullptr;
    int32_t slot = -1; // -1 until built
    uint64_t indexStart = 0;
    uint64_t indexCount = 0;
    uint64_t vertexStart = 0;
    uint64_t vertexCount = 0;
    int32_t previousSlot = -1;
    StitchedMeshRequest* request = nullptr;
    uint32_t pieceIndex = 0;
    StitchedMeshBatch* batch = nullptr; // not counted here: the buffer holds what it needs
};
