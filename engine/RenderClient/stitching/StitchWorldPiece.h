#pragma once

#include <cstdint>

class StitchWorldBatch;
class StitchWorldBuffer;
class StitchWorldRequest;

// One placed piece of a request: where it lies in its buffer. The world
// makes it and frees it when the piece is withdrawn; the buffer fills in the
// slot and ranges when it builds.
struct StitchWorldPiece
{
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    StitchWorldBuffer* buffer = nullptr;
    int32_t slot = -1; // -1 until built
    uint64_t indexStart = 0;
    uint64_t indexCount = 0;
    uint64_t vertexStart = 0;
    uint64_t vertexCount = 0;
    int32_t previousSlot = -1;
    StitchWorldRequest* request = nullptr;
    uint32_t pieceIndex = 0;
    StitchWorldBatch* batch = nullptr; // not counted here: the buffer holds what it needs
};
