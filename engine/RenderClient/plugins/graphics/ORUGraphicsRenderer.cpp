/*
 * Turns a plug-in's graphics command streams into client meshes and scene nodes. Each Process call
 * fetches one stream, runs it through RenderFromStream and empties it; commands go by id range to
 * the resource-load, geometry, texture or material handler, which reads its arguments in stream
 * order. Buffers, textures and materials live in the resource cache under the cache's mutex, while
 * meshes and nodes live here under m_meshMutex. Objects created while a resource load is open are
 * recorded under its id, so that IsResourceLoaded can test them later.
 */
#include "graphics/ORUGraphicsRenderer.h"

#include "ORUGraphicsCommands.h"
#include "graphics/ORUGraphicsResourceCache.h"

#include "buffers/ClientUniformBuffer.h"
#include "geometry/Bounds.h"
#include "log/ZelLogChannel.h"
#include "nodes/ClientScene.h"
#include "renderables/W2RenderWorld.h"
#include "textures/HolvarTextureResource.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Maps the primitive number in the stream to the one SetPrimitive takes. Example: 0 becomes 3 and
// 5 becomes 0; 2 and everything above 5 become 5, so an unlisted number still yields a value
// instead of failing the command.
uint8_t PrimitiveCode(uint8_t sent)
{
    switch (sent) {
    case 0:
        return 3;
    case 1:
        return 4;
    case 3:
        return 1;
    case 4:
        return 2;
    case 5:
        return 0;
    default:
        return 5;
    }
}

W2RenderOrigin* OriginOf(W2RenderWorld* world)
{
    // A world is itself an origin, so the pointer converts to its base; null stays null.
    return world;
}

const Zel::PString& InstanceDataName()
{
    // Built on first use and then shared; initialisation of a static local happens once even when
    // several threads arrive together.
    static const Zel::PString name("SpeedTreeInstanceData");
    return name;
}

// cos(angle), sin(angle), 0, value: the instance block of a plug-in's node.
ClientUniformBuffer* InstanceData(float angle, float value)
{
    // The caller receives the creating reference and has to adopt it. Angle 0 with value 2 gives
    // the floats 1, 0, 0, 2.
    auto* buffer = new ClientUniformBuffer();
    auto* data = new uint8_t[16];
    const float c = std::cos(angle), s = std::sin(angle);
    const uint32_t zero = 0;
    std::memcpy(data, &c, 4);
    std::memcpy(data + 4, &s, 4);
    std::memcpy(data + 8, &zero, 4);
    std::memcpy(data + 12, &value, 4);
    // In owned mode the buffer takes over the array when LoadData succeeds, so it is deleted here
    // only after a failure.
    if (!buffer->LoadData(data, 16, ClientBuffer::kModeOwned))
        delete[] data;
    return buffer;
}

} // namespace

// Without a world the base gets neither thread nor origin: the renderer is never told of shifts
// and its origin cell stays 0, 0.
ORUGraphicsRenderer::ORUGraphicsRenderer(W2RenderWorld* world, HolvarRenderCommandThread* thread,
                                         std::shared_ptr<ORUGraphicsResourceCache> cache)
    : W2RenderOriginObserver(world ? thread : nullptr, OriginOf(world)), m_world(world), m_cache(std::move(cache))
{
    // A renderer given no cache makes one of its own, so the other methods use m_cache without a
    // null check.
    if (!m_cache)
        m_cache = std::make_shared<ORUGraphicsResourceCache>();
}

ORUGraphicsRenderer::~ORUGraphicsRenderer()
{
    std::lock_guard<std::mutex> hold(m_meshMutex);
    for (auto& mesh : m_meshes) {
        // Nodes leave the scene while the record still holds them, because RemoveNode reads the
        // node's server handle.
        for (auto& node : mesh.second.nodes)
            RemoveFromScene(node.second.Get());
        mesh.second.nodes.clear();
    }
    m_meshes.clear();
}

void ORUGraphicsRenderer::ProcessCreationStream(ORUHandle graphics)
{
    if (!graphics)
        return;
    // The stream handle carries a reference, given back by ORURelease below. The other two Process
    // methods follow the same steps.
    ORUHandle stream = ORUGraphicsGetCreationStream(graphics);
    RenderFromStream(stream);
    // Emptied even when a command failed, so what is left of a broken stream is dropped and not
    // run again on the next call.
    ORUStreamResize(stream, 0);
    ORURelease(stream);
}

void ORUGraphicsRenderer::ProcessRenderStream(ORUHandle graphics)
{
    if (!graphics)
        return;
    ORUHandle stream = ORUGraphicsGetRenderStream(graphics);
    RenderFromStream(stream);
    ORUStreamResize(stream, 0);
    ORURelease(stream);
}

void ORUGraphicsRenderer::ProcessDeletionStream(ORUHandle graphics)
{
    if (!graphics)
        return;
    ORUHandle stream = ORUGraphicsGetDeletionStream(graphics);
    RenderFromStream(stream);
    ORUStreamResize(stream, 0);
    ORURelease(stream);
}

void ORUGraphicsRenderer::RenderFromStream(ORUHandle stream)
{
    if (ORUStreamGetSize(stream) == 0)
        return;
    // Held for the whole stream, so the handlers here call the cache without locking it
    // themselves. They take m_loadMutex or m_meshMutex inside it, which sets the lock order: cache
    // first, then either of those.
    std::lock_guard<std::mutex> hold(m_cache->GetMutex());
    ORUStreamSeek(stream, 0);
    int32_t last = 0;
    int32_t id = ORUStreamReadInt32(stream, 0);
    while (id != 0) {
        bool ok = false;
        // Example: 300 goes to geometry and 600 to textures. The ids 255, 256, 511, 512, 767 and
        // 768 lie between the ranges and count as failures.
        if (id >= 1 && id <= 254)
            ok = ExecuteResourceLoadCommand(id, stream);
        else if (id >= 257 && id <= 510)
            ok = ExecuteGeometryCommand(id, stream);
        else if (id >= 513 && id <= 766)
            ok = ExecuteTextureCommand(id, stream);
        else if (id >= 769 && id <= 1022)
            ok = ExecuteMaterialCommand(id, stream);
        // No command length is read, so after a failure the start of the next command is unknown
        // and the rest of the stream has to be abandoned.
        if (!ok) {
            Zel::LogWarning("ORUGraphicsRenderer::Render> Unknown Graphics command or command failure! (current=%d, last=%d)",
                            id, last);
            return;
        }
        last = id;
        id = ORUStreamReadInt32(stream, 0);
    }
}

bool ORUGraphicsRenderer::ExecuteResourceLoadCommand(int32_t command, ORUHandle stream)
{
    if (command < ORUG_BeginResourceLoad || command > ORUG_DiscardResourceLoad)
        return false;
    const int32_t id = ORUStreamReadInt32(stream, -1);
    std::lock_guard<std::mutex> hold(m_loadMutex);
    switch (command) {
    case ORUG_BeginResourceLoad:
        // -1 means that no load is open. Loads do not nest: a second begin fails and with it the
        // rest of the stream.
        if (m_currentLoad != -1) {
            Zel::LogWarning("ORUG_BeginResourceLoad> Already loading resource %d! Finalise the other load first.",
                            m_currentLoad);
            return false;
        }
        // A record appears with the first object created, so an id whose load created nothing can
        // begin again.
        if (m_records.count(uint32_t(id))) {
            Zel::LogWarning("ORUG_BeginResourceLoad> Multiple disjoint resource load markers for id %d.", id);
            return false;
        }
        m_currentLoad = id;
        return true;
    case ORUG_EndResourceLoad:
        if (id == m_currentLoad) {
            m_currentLoad = -1;
            return true;
        }
        Zel::LogWarning("ORUG_EndResourceLoad> Resource ID mismatch. We are not loading this resource (%d, expected %d)", id,
                        m_currentLoad);
        return false;
    default:
        // Discarding forgets the list of objects but leaves the objects themselves in the cache.
        // If this load was the open one it is closed too, so another can begin.
        m_records.erase(uint32_t(id));
        if (id == m_currentLoad)
            m_currentLoad = -1;
        return true;
    }
}

void ORUGraphicsRenderer::RecordResourceObject(int32_t command, int32_t objectId)
{
    std::lock_guard<std::mutex> hold(m_loadMutex);
    // Objects created outside a load are not recorded. The command is kept beside the object id
    // because IsResourceLoaded picks its test by it, and because a buffer and a texture may share
    // a number. Recording the same pair twice changes nothing.
    if (m_currentLoad != -1)
        m_records[uint32_t(m_currentLoad)].insert({command, objectId});
}

bool ORUGraphicsRenderer::ExecuteGeometryCommand(int32_t command, ORUHandle stream)
{
    ORUGraphicsResourceCache& cache = *m_cache;
    int32_t recorded = -1;
    switch (command) {
    case ORUG_CreateVertexBuffer:
        // The cache reports the id of the created object through recorded, which is used only
        // after success.
        if (!cache.CreateVertexBuffer(stream, IsOffline(), &recorded))
            return false;
        RecordResourceObject(command, recorded);
        return true;
    case ORUG_ReplaceVertices:
        return cache.ReplaceVertices(stream, IsOffline());
    case ORUG_DeleteVertexBuffer:
        return cache.DeleteVertexBuffer(stream);
    case ORUG_CreateIndexBuffer:
        if (!cache.CreateIndexBuffer(stream, &recorded))
            return false;
        RecordResourceObject(command, recorded);
        return true;
    case ORUG_ReplaceIndices:
        return cache.ReplaceIndices(stream);
    case ORUG_DeleteIndexBuffer:
        return cache.DeleteIndexBuffer(stream);
    case ORUG_CreateMesh:
        return CreateMesh(stream);
    case ORUG_DeleteMesh:
        return DeleteMesh(stream);
    // Both commands carry the same arguments, so one handler reads them and branches afterwards.
    case ORUG_CreateMeshNode:
    case ORUG_SetMeshNodeTransform:
        return MeshNode(command, stream);
    case ORUG_DeleteMeshNode:
        return DeleteMeshNode(stream);
    default:
        return false;
    }
}

bool ORUGraphicsRenderer::ExecuteTextureCommand(int32_t command, ORUHandle stream)
{
    int32_t recorded = -1;
    switch (command) {
    case ORUG_LoadTexture:
        if (!m_cache->LoadTexture(stream, IsOffline(), &recorded))
            return false;
        RecordResourceObject(command, recorded);
        return true;
    case ORUG_ReleaseTexture:
        return m_cache->ReleaseTexture(stream);
    default:
        return false;
    }
}

bool ORUGraphicsRenderer::ExecuteMaterialCommand(int32_t command, ORUHandle stream)
{
    int32_t recorded = -1;
    switch (command) {
    case ORUG_MaterialCreate:
        if (!m_cache->MaterialCreate(stream, &recorded))
            return false;
        RecordResourceObject(command, recorded);
        return true;
    case ORUG_MaterialDelete:
        return m_cache->MaterialDelete(stream);
    // These share one handler; the command is passed on so that the cache can tell them apart.
    case ORUG_MaterialSetInt:
    case ORUG_MaterialSetFloat:
    case ORUG_MaterialSetFloat2:
    case ORUG_MaterialSetFloat3:
    case ORUG_MaterialSetFloat4:
    case ORUG_MaterialSetMatrix3:
    case ORUG_MaterialSetMatrix4:
    case ORUG_MaterialSetMatrix4Transposed:
    case ORUG_MaterialSetNone:
        return m_cache->MaterialSet(command, stream);
    case ORUG_MaterialSetTexture:
        return m_cache->MaterialSetTexture(stream, IsOffline());
    default:
        return false;
    }
}

bool ORUGraphicsRenderer::CreateMesh(ORUHandle stream)
{
    auto mesh = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    const int32_t meshId = ORUStreamReadInt32(stream, -1);
    float box[6];
    ORUStreamReadFloatArray(stream, box, 6);
    BoxBounds bounds{{box[0], box[1], box[2]}, {box[3], box[4], box[5]}};
    ObjectBounds object;
    E2::InitBoundsFromBox(object, bounds);
    mesh->SetBounds(object);
    // Going through uint8_t keeps counts above 127 from turning negative: a byte read as -56 means
    // 200.
    const uint32_t lodCount = uint8_t(ORUStreamReadInt8(stream, -1));
    mesh->SetLODCount(int32_t(lodCount), true);
    bool speedTree = true, billboard = true;
    for (uint32_t i = 0; i < lodCount; ++i) {
        ClientLOD* lod = mesh->GetLOD(i).lod.Get();
        mesh->SetLODDistance(i, ORUStreamReadFloat(stream, -1.0f));
        const uint32_t chunkCount = uint8_t(ORUStreamReadInt8(stream, -1));
        if (lod)
            lod->Reserve(chunkCount);
        for (uint32_t c = 0; c < chunkCount; ++c) {
            const int32_t indexId = ORUStreamReadInt32(stream, -1);
            const int32_t vertexId = ORUStreamReadInt32(stream, -1);
            const uint8_t primitive = uint8_t(ORUStreamReadInt8(stream, -1));
            const float texelScale = ORUStreamReadFloat(stream, -1.0f);
            const int32_t materialId = ORUStreamReadInt32(stream, -1);
            auto* indices = m_cache->FindIndexBuffer(uint32_t(indexId));
            auto* vertices = m_cache->FindVertexBuffer(uint32_t(vertexId));
            auto* material = m_cache->FindMaterial(uint32_t(materialId));
            // Tested only after all five fields are read, so a skipped chunk leaves the stream at
            // the start of the next one. A missing buffer or material costs the mesh that chunk,
            // not the whole command.
            if (!lod || !indices || !vertices || !material)
                continue;
            m_cache->ResolvePendingTextures(*material);
            // A flag survives only while each chunk added so far fits: formats 22 and 25 together
            // leave speedTree true and billboard false. Skipped chunks have no say.
            speedTree = speedTree && vertices->format >= 22 && vertices->format <= 27;
            billboard = billboard && vertices->format == 22;
            auto chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
            chunk->SetIndexBuffer(indices->buffer.Get());
            chunk->SetVertexBuffer(vertices->buffer.Get());
            chunk->SetPrimitive(PrimitiveCode(primitive));
            chunk->SetTexelScale(texelScale);
            chunk->SetFlags(material->material->GetBlendMode() == 1 ? 13 : 14);
            // Chunk and material are added as a pair, so a skipped chunk leaves neither behind.
            lod->AddChunk(chunk.Get());
            lod->AddMaterial(material->material.Get());
        }
    }
    // The mesh is built without this lock, which is needed only to publish it in m_meshes.
    std::lock_guard<std::mutex> hold(m_meshMutex);
    auto found = m_meshes.find(uint32_t(meshId));
    if (found == m_meshes.end()) {
        MeshRecord& record = m_meshes[uint32_t(meshId)];
        record.mesh = mesh;
        record.speedTree = speedTree;
        record.billboard = billboard;
    } else {
        // Creating an id again replaces the mesh: existing nodes stay in the scene and are pointed
        // at the new one.
        found->second.mesh = mesh;
        for (auto& node : found->second.nodes)
            node.second->SetMesh(mesh.Get());
    }
    return true;
}

bool ORUGraphicsRenderer::DeleteMesh(ORUHandle stream)
{
    const uint32_t meshId = uint32_t(ORUStreamReadInt32(stream, -1));
    std::lock_guard<std::mutex> hold(m_meshMutex);
    auto found = m_meshes.find(meshId);
    // An unknown mesh counts as success, since returning false would make RenderFromStream drop
    // the commands that follow.
    if (found == m_meshes.end())
        return true;
    // The record's nodes leave the scene with it: none is left drawing a
    // mesh nobody can reach any more.
    for (auto& node : found->second.nodes)
        RemoveFromScene(node.second.Get());
    m_meshes.erase(found);
    return true;
}

Zel::Vector3 ORUGraphicsRenderer::RenderPosition(int16_t cellX, int16_t cellY, float x, float y, float z) const
{
    // Example: with origin cell x 10, a point at x 5 in cell 12 lands at 5 + 2 x 720 = 1445. The
    // height z passes through unchanged.
    const W2RenderCell origin = GetOriginCell();
    const W2RenderCell cell{cellX, cellY};
    return Zel::Vector3{x + cell.OffsetX(origin), y + cell.OffsetY(origin), z};
}

bool ORUGraphicsRenderer::MeshNode(int32_t command, ORUHandle stream)
{
    // All arguments are read before any lookup, so a command for an unknown mesh still leaves the
    // stream at the next command.
    const uint32_t meshId = uint32_t(ORUStreamReadInt32(stream, -1));
    const uint32_t nodeId = uint32_t(ORUStreamReadInt32(stream, -1));
    const int16_t cellX = ORUStreamReadInt16(stream, -1);
    const int16_t cellY = ORUStreamReadInt16(stream, -1);
    // Three position floats, then the angle and the value that InstanceData packs.
    float values[5];
    ORUStreamReadFloatArray(stream, values, 5);
    const Zel::Vector3 position = RenderPosition(cellX, cellY, values[0], values[1], values[2]);
    std::lock_guard<std::mutex> hold(m_meshMutex);
    auto record = m_meshes.find(meshId);
    if (record == m_meshes.end())
        return true;
    auto node = record->second.nodes.find(nodeId);
    // A transform only changes an existing node; an unknown node id is ignored and still counts as
    // success. Angle and value travel in a new instance buffer, since the node itself is given
    // only a position.
    if (command == ORUG_SetMeshNodeTransform) {
        if (node != record->second.nodes.end()) {
            node->second->SetPosition(position);
            auto data = CXAutoReference<ClientUniformBuffer>::Adopt(InstanceData(values[3], values[4]));
            node->second->SetGeometryData(InstanceDataName(), data.Get());
        }
        return true;
    }
    // Creating a node id this mesh already has changes nothing: the first node keeps its place and
    // data.
    if (node != record->second.nodes.end())
        return true;
    auto made = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode());
    made->SetNodeFlags(0xCB1);
    made->SetPosition(position);
    made->SetMesh(record->second.mesh.Get());
    auto data = CXAutoReference<ClientUniformBuffer>::Adopt(InstanceData(values[3], values[4]));
    made->SetGeometryData(InstanceDataName(), data.Get());
    // 0xCB1 already contains bit 16, so a billboard loses it when the shadow quality is zero and
    // keeps it otherwise. 768 is 512 + 256: a billboard gets the bit other nodes get, plus one
    // more.
    if (record->second.billboard) {
        if (!m_shadowQuality.load())
            made->ClearNodeFlags(16);
        made->AddNodeFlags(768);
    } else {
        made->AddNodeFlags(512);
    }
    // Comes after SetMesh because AddNode ignores a node that is not ready. The node is recorded
    // below even without a scene, so later transform and delete commands find it.
    if (ClientScene* scene = m_world ? m_world->GetRenderScene() : nullptr)
        scene->AddNode(made.Get());
    record->second.nodes[nodeId] = made;
    return true;
}

bool ORUGraphicsRenderer::DeleteMeshNode(ORUHandle stream)
{
    const uint32_t meshId = uint32_t(ORUStreamReadInt32(stream, -1));
    const uint32_t nodeId = uint32_t(ORUStreamReadInt32(stream, -1));
    std::lock_guard<std::mutex> hold(m_meshMutex);
    auto record = m_meshes.find(meshId);
    if (record == m_meshes.end())
        return true;
    auto node = record->second.nodes.find(nodeId);
    if (node != record->second.nodes.end()) {
        // The scene is told first; erasing the entry may drop the last reference to the node.
        RemoveFromScene(node->second.Get());
        record->second.nodes.erase(node);
    }
    return true;
}

void ORUGraphicsRenderer::RemoveFromScene(ClientGeometryNode* node)
{
    // Without a world or a render scene the call does nothing, and callers go on to clear their
    // records.
    if (ClientScene* scene = m_world ? m_world->GetRenderScene() : nullptr)
        scene->RemoveNode(node);
}

bool ORUGraphicsRenderer::IsResourceLoaded(uint32_t resourceId, bool synchronous)
{
    std::set<std::pair<int32_t, int32_t>> record;
    {
        // The lock is only tried: if another thread holds it the answer is false, meaning not yet,
        // and the caller is not kept waiting here.
        std::unique_lock<std::mutex> hold(m_loadMutex, std::try_to_lock);
        if (!hold.owns_lock())
            return false;
        auto found = m_records.find(resourceId);
        // An open load may still record more objects, so it is not reported as loaded however far
        // it has come.
        if (found == m_records.end() || int32_t(resourceId) == m_currentLoad)
            return false;
        // Copied so that m_loadMutex is released before the cache mutex is taken. RenderFromStream
        // takes the two in the order cache, then load; holding them here the other way round could
        // deadlock.
        record = found->second;
    }
    std::unique_lock<std::mutex> cacheLock(m_cache->GetMutex());
    for (const auto& entry : record) {
        const uint32_t id = uint32_t(entry.second);
        bool ready = false;
        switch (entry.first) {
        case ORUG_CreateVertexBuffer: {
            auto* vb = m_cache->FindVertexBuffer(id);
            // Only the pending state holds the answer back; any other load state counts as ready.
            // A buffer no longer in the cache does not.
            ready = vb && vb->buffer && vb->buffer->GetLoadState() != ClientBuffer::kPending;
            break;
        }
        case ORUG_CreateIndexBuffer: {
            auto* ib = m_cache->FindIndexBuffer(id);
            ready = ib && ib->buffer && ib->buffer->GetLoadState() != ClientBuffer::kPending;
            break;
        }
        case ORUG_LoadTexture:
            // The call receives the lock object and so is able to release it; no pointer from the
            // cache is kept across it.
            ready = m_cache->LoadTextureNow(id, cacheLock);
            break;
        case ORUG_MaterialCreate:
            // A synchronous caller has the cache load the material's pending textures now.
            // Otherwise only the material's present state is read, and a missing material leaves
            // ready false.
            if (synchronous)
                ready = m_cache->LoadPendingTextures(id, cacheLock);
            else if (auto* material = m_cache->FindMaterial(id))
                ready = ORUGraphicsResourceCache::IsMaterialReady(*material);
            break;
        default:
            break;
        }
        if (!ready)
            return false;
    }
    return true;
}

void ORUGraphicsRenderer::DiscardResourceLoad(uint32_t resourceId)
{
    std::lock_guard<std::mutex> hold(m_loadMutex);
    // Forgets the record only; the recorded objects stay in the cache.
    m_records.erase(resourceId);
}

CXAutoReference<ClientLOD> ORUGraphicsRenderer::FindInstanceGeometry(uint32_t nodeId)
{
    std::lock_guard<std::mutex> hold(m_meshMutex);
    for (auto& mesh : m_meshes) {
        // Node ids are kept per mesh, so one id may occur under several; the first match with at
        // least one LOD is returned. The counted reference keeps that LOD alive after the lock is
        // gone, even if the mesh is deleted. No match gives an empty reference.
        if (mesh.second.nodes.count(nodeId) && mesh.second.mesh && mesh.second.mesh->GetLODCount() > 0)
            return mesh.second.mesh->GetLOD(0).lod;
    }
    return CXAutoReference<ClientLOD>();
}

// Moves existing nodes to where RenderPosition would now put them: the observer's cell is already
// the new one, so nodes made before and after the shift agree. Example: a node at x 2885 with
// offset -2880 ends at 5.
void ORUGraphicsRenderer::OnRenderOriginMoved(const Zel::Vector3& offset)
{
    std::lock_guard<std::mutex> hold(m_meshMutex);
    for (auto& mesh : m_meshes) {
        for (auto& node : mesh.second.nodes) {
            const Zel::Vector3& p = node.second->GetPosition();
            // p refers to the node's own position, so the new vector is completed before
            // SetPosition overwrites it.
            node.second->SetPosition(Zel::Vector3{p.x + offset.x, p.y + offset.y, p.z + offset.z});
        }
    }
}

int32_t ORUGraphicsRenderer::GetCurrentLoad()
{
    std::lock_guard<std::mutex> hold(m_loadMutex);
    // -1 when no load is open.
    return m_currentLoad;
}

std::set<std::pair<int32_t, int32_t>> ORUGraphicsRenderer::GetLoadRecord(uint32_t resourceId)
{
    std::lock_guard<std::mutex> hold(m_loadMutex);
    auto found = m_records.find(resourceId);
    // Returned as a copy, so the caller can walk it without m_loadMutex; empty when the id has no
    // record.
    return found == m_records.end() ? std::set<std::pair<int32_t, int32_t>>() : found->second;
}

size_t ORUGraphicsRenderer::GetMeshCount()
{
    std::lock_guard<std::mutex> hold(m_meshMutex);
    return m_meshes.size();
}

size_t ORUGraphicsRenderer::GetNodeCount(uint32_t meshId)
{
    std::lock_guard<std::mutex> hold(m_meshMutex);
    auto found = m_meshes.find(meshId);
    // 0 stands both for an unknown mesh and for one without nodes.
    return found == m_meshes.end() ? 0 : found->second.nodes.size();
}
