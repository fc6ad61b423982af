#pragma once

#include <cstddef>
#include <cstdint>

// The native-interface layer that native plug-in libraries build on: an
// allocator and a label handler installed by the game's script context, and
// the context object the script context allocates through it. Our own small
// stand-in for the calls the script context makes; plug-ins reach the same
// entry points.
using ORUAllocateCallback = void* (*)(size_t size);
using ORUFreeCallback = void (*)(void* pointer);
// Labels are opaque handles of interned texts, each holding one reference.
using ORULabel = void*;
using ORUInternCallback = ORULabel (*)(const char* text);
using ORUReleaseLabelCallback = void (*)(ORULabel label);

void ORUSetAllocator(ORUAllocateCallback allocate, ORUFreeCallback free);
void ORUSetLabelHandler(ORUInternCallback intern, ORUReleaseLabelCallback release);
// A block of the installed allocator (null without one, or when it has none).
void* ORUAllocMem(size_t size, uint32_t tag);
// An interned label through the installed handler (null without one).
ORULabel ORUInternLabel(const char* text);
void ORUReleaseLabel(ORULabel label);

// Objects the layer hands out: released (graphics objects first, then the
// object itself) through ORURelease.
class ORUObject
{
public:
    virtual ~ORUObject() = default;
    virtual void ReleaseGraphicsObjects() {}
};
// Runs the object's destructor and gives its block back to the allocator
// it came from.
void ORURelease(ORUObject* object);

// The native-interface context of one script context.
class ORUContext : public ORUObject
{
public:
    explicit ORUContext(void* owner) : owner(owner) {}
    void* owner;
};

// The game's allocator: a block of size + 8 bytes whose first 8 hold the
// size, counted in a process-wide total. Null for a size whose block would
// not fit in memory's range, or when no memory is left.
void* HolvarORUAllocate(size_t size);
void HolvarORUFree(void* pointer);
// Bytes the game's allocator has handed out and not had back.
int64_t HolvarORUBytesInUse();
