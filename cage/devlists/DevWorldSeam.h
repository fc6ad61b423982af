#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "text/CXString.h"

// What the developer windows need of a running world. The toolkit lies below
// the world, so the world's owner implements these and registers its worlds.
// A tool window holds a world only through the shared handle it was given for
// the length of one call, and changes world state only by posting to the
// world's queue: a world torn down on a worker never leaves a window with a
// dangling pointer, and the world thread is the only one that writes its parts.

// A vertex block copied out of a mesh chunk: count vertices of stride bytes,
// with the offset of the position (three floats) and of the colour (one 32-bit
// word), -1 when absent.
struct DevMeshVertices
{
    std::vector<uint8_t> bytes;
    uint32_t count = 0;
    uint32_t stride = 0;
    int32_t positionOffset = -1;
    int32_t colourOffset = -1;
};

// A counted reference to one vertex buffer of a world's stitched meshes; it
// keeps the buffer alive while held, even after the world dropped it.
class DevStitchedMeshBuffer
{
public:
    virtual ~DevStitchedMeshBuffer() = default;
    // Identifies the buffer in the list and the log.
    virtual const void* GetAddress() const = 0;
    virtual CXString GetMaterialName() const = 0;
    // The material's first texture entry, or empty.
    virtual CXString GetFirstTextureName() const = 0;
    virtual int32_t GetUsedVertexCount() const = 0;
    virtual bool HasClientNode() const = 0;
    // A copy of level of detail 0, chunk 0 of the client node's mesh; false
    // without a client node.
    virtual bool ReadVertices(DevMeshVertices& out) const = 0;
};

class DevGameWorld
{
public:
    virtual ~DevGameWorld() = default;
    // Appends a reference to each vertex buffer of the stitched-mesh world,
    // taken under that world's lock.
    virtual void CollectStitchedMeshBuffers(std::vector<std::shared_ptr<DevStitchedMeshBuffer>>& out) = 0;
    // Posts the change to the world's queue; the world thread enables or
    // disables the buffer's client node. Nothing for a buffer without one.
    virtual void PostSetBufferEnabled(const std::shared_ptr<DevStitchedMeshBuffer>& buffer, bool enabled) = 0;
};

// The process-wide registry of running worlds, guarded by one mutex. It keeps
// weak handles: a world that is gone is simply not found.
class DevGameWorldRegistry
{
public:
    static void Register(const std::shared_ptr<DevGameWorld>& world);
    static void Unregister(const DevGameWorld* world);
    // The most recently registered world still alive, or null.
    static std::shared_ptr<DevGameWorld> GetCurrentGameWorld();
};

// The two frame times the profiler shows, each smoothed by its owner (0.1 of
// the new frame time plus 0.9 of the old value), in seconds. Installed by the
// program; the defaults answer 0 (shown as 0 fps).
class DevFrameTimes
{
public:
    virtual ~DevFrameTimes() = default;
    static DevFrameTimes& Get();
    // Not owned; null puts the defaults back.
    static void Install(DevFrameTimes* times);

    virtual double GetRenderFrameSeconds() { return 0.0; }
    virtual double GetGameMainThreadFrameSeconds() { return 0.0; }
};
