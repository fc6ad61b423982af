// The level-of-detail, mesh and material operations of the server interface:
// each builds one record whose executor runs on the queue thread against its
// resolved target, holding the objects it names until it has run.
#include "buffers/RenderBuffer.h"
#include "buffers/RenderChunk.h"
#include "geometry/Bounds.h"
#include "materials/RenderMaterial.h"
#include "scene/RenderMesh.h"
#include "server/RenderResourceHold.h"
#include "server/ServerInterfaceMain.h"
#include "server/ServerTargetCall.h"

#include <utility>

namespace E2 {

// The int32_t and bool arguments are unnamed and have no effect here; the chunk is given nothing
// but the buffer.
void ServerInterfaceMain::SetChunkVertexBuffer(uint64_t chunk, int32_t, bool, uint64_t buffer)
{
    // The capture's initialiser runs on the calling thread, so the buffer's identifier is looked
    // up before the record is queued. The executor only casts the object already held.
    QueueTargetCall<RenderChunk>(*this, chunk, __LINE__, [held = RenderResourceHold(GetServerObject(&buffer))](
                                                           RenderChunk& c) {
        c.SetVertexBuffer(HeldAs<RenderVertexBuffer>(held));
    });
}

void ServerInterfaceMain::SetChunkIndexBuffer(uint64_t chunk, uint64_t buffer)
{
    QueueTargetCall<RenderChunk>(*this, chunk, __LINE__, [held = RenderResourceHold(GetServerObject(&buffer))](
                                                           RenderChunk& c) {
        c.SetIndexBuffer(HeldAs<RenderIndexBuffer>(held));
    });
}

void ServerInterfaceMain::SetChunkPrimitive(uint64_t chunk, uint8_t primitive)
{
    // The primitive is written to the proxy that EnsureProxy returns, while SetChunkFlags writes
    // to the chunk itself.
    QueueTargetCall<RenderChunk>(*this, chunk, __LINE__,
                               [primitive](RenderChunk& c) { c.EnsureProxy()->primitive = primitive; });
}

void ServerInterfaceMain::SetChunkFlags(uint64_t chunk, uint8_t flags)
{
    QueueTargetCall<RenderChunk>(*this, chunk, __LINE__, [flags](RenderChunk& c) { c.Flags() = flags; });
}

void ServerInterfaceMain::SetChunkIntParam(uint64_t chunk, uint32_t value)
{
    // The bits are kept and read as signed, so 0xFFFFFFFF arrives in the proxy as -1.
    QueueTargetCall<RenderChunk>(*this, chunk, __LINE__,
                               [value](RenderChunk& c) { c.EnsureProxy()->intParam = int32_t(value); });
}

void ServerInterfaceMain::SetChunkFloatParam(uint64_t chunk, float value)
{
    // The chunk takes its float parameter as a texel scale, through a setter rather than a direct
    // write to the proxy.
    QueueTargetCall<RenderChunk>(*this, chunk, __LINE__, [value](RenderChunk& c) { c.SetTexelScale(value); });
}

void ServerInterfaceMain::SetLODChunk(uint64_t lod, int32_t index, bool grow, uint64_t chunk)
{
    // Neither index nor grow is checked here. Both go to RenderLOD::SetChunk on the queue thread,
    // so a bad index is not reported to the caller.
    QueueTargetCall<RenderLOD>(*this, lod, __LINE__,
                             [index, grow, held = RenderResourceHold(GetServerObject(&chunk))](RenderLOD& l) {
                                 l.SetChunk(HeldAs<RenderChunk>(held), index, grow);
                             });
}

void ServerInterfaceMain::SetLODMaterial(uint64_t lod, int32_t index, bool grow, uint64_t material)
{
    // Follows the same pattern as SetLODChunk, with a separate call for the material, so a chunk
    // and its material are set by two records.
    QueueTargetCall<RenderLOD>(*this, lod, __LINE__,
                             [index, grow, held = RenderResourceHold(GetServerObject(&material))](RenderLOD& l) {
                                 l.SetMaterial(HeldAs<RenderMaterial>(held), index, grow);
                             });
}

void ServerInterfaceMain::RemoveLODEntry(uint64_t lod, int32_t index)
{
    QueueTargetCall<RenderLOD>(*this, lod, __LINE__, [index](RenderLOD& l) { l.RemoveEntry(index); });
}

void ServerInterfaceMain::SetMeshLODCount(uint64_t mesh, int32_t count)
{
    QueueTargetCall<RenderMesh>(*this, mesh, __LINE__, [count](RenderMesh& m) { m.SetLODCount(count); });
}

void ServerInterfaceMain::SetMeshLOD(uint64_t mesh, int32_t index, uint64_t lod, float distance)
{
    // The distance travels with the level in one record; SetMeshLODDistance changes the distance
    // alone and needs no held object.
    QueueTargetCall<RenderMesh>(*this, mesh, __LINE__,
                              [index, distance, held = RenderResourceHold(GetServerObject(&lod))](RenderMesh& m) {
                                  m.SetLOD(index, HeldAs<RenderLOD>(held), distance);
                              });
}

void ServerInterfaceMain::SetMeshLODDistance(uint64_t mesh, int32_t index, float distance)
{
    QueueTargetCall<RenderMesh>(*this, mesh, __LINE__,
                              [index, distance](RenderMesh& m) { m.SetLODDistance(index, distance); });
}

// The bounds arrive by reference, so they are copied into a box that the record captures by value.
// The caller's object need not outlive this call.
void ServerInterfaceMain::SetMeshBounds(uint64_t mesh, const ObjectBounds& bounds)
{
    OrientedBox box;
    box.centre = bounds.centre;
    for (int i = 0; i < 3; ++i)
        box.axis[i] = bounds.axes[i];
    box.halfExtent = bounds.halfExtents;
    QueueTargetCall<RenderMesh>(*this, mesh, __LINE__, [box](RenderMesh& m) { m.SetBox(box); });
}

// A null override clears the material's override. A non-null one is read and released before this
// returns, which uses up one reference of the caller's.
void ServerInterfaceMain::SetMaterialOverride(uint64_t material, RenderIface::BlendOverride* blendOverride)
{
    // The choice is stored as a flag because the executor must not touch the pointer, which has
    // been released by then.
    bool clear = !blendOverride;
    MaterialProxy::RenderStateOverride value;
    if (blendOverride) {
        // The draw lists index their state tables with these: a value out
        // of its range keeps the material's own state.
        const int32_t* v = blendOverride->values;
        // Checks the range before narrowing to a byte, since a cast alone would turn 256 into 0.
        // For example, in(1, 2, 2) gives 1, while in(-1, 2, 2) and in(3, 2, 2) both give 2.
        auto in = [](int32_t x, int32_t hi, uint8_t keep) { return x >= 0 && x <= hi ? uint8_t(x) : keep; };
        value.depthFunction = in(v[0], 8, 0);
        value.depthTest = in(v[1], 2, 2);
        value.depthWrite = in(v[2], 2, 2);
        value.sourceBlend = in(v[3], 11, 0);
        value.destinationBlend = in(v[4], 11, 0);
        // Must come after the last read of v, which points into the override.
        blendOverride->Release();
    }
    // When clear is set, value still holds its defaults and is not read.
    QueueTargetCall<RenderMaterial>(*this, material, __LINE__, [clear, value](RenderMaterial& m) {
        if (clear)
            m.ClearOverride();
        else
            m.SetOverride(value);
    });
}

} // namespace E2
