#pragma once

#include "ORUInterface.h"
#include "graphics/ORUGraphicsResourceCache.h"

#include "memory/CXAutoReference.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "origin/W2RenderOriginObserver.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

class HolvarRenderCommandThread;
class W2RenderWorld;

// Turns a render plug-in's graphics streams into render-client objects:
// buffers, textures and materials in the plug-in's resource cache, meshes and
// their scene nodes here. A plug-in frames the commands that build one
// resource between begin and end markers; the objects made inside are
// recorded for it, so the program can ask whether the resource is ready.
//
// A stream is outside input: a command id in no range, one its range does
// not know, or a command that fails ends the stream with a warning naming the
// id and the one before it; the rest is discarded when the stream is emptied.
//
// Streams run on the owning plug-in thread. IsResourceLoaded runs on other
// threads and never waits for the load mutex.
//
// Lock order: the cache mutex (held for a whole stream), then the load mutex
// or the mesh mutex, never both. IsResourceLoaded only tries the load mutex
// and lets it go before it takes the cache mutex.
class ORUGraphicsRenderer : public W2RenderOriginObserver
{
public:
    struct MeshRecord
    {
        CXAutoReference<ClientMesh> mesh;
        bool speedTree = true;
        bool billboard = true;
        std::map<uint32_t, CXAutoReference<ClientGeometryNode>> nodes;
    };

    // The world may be null (no scene, no origin).
    ORUGraphicsRenderer(W2RenderWorld* world, HolvarRenderCommandThread* thread,
                        std::shared_ptr<ORUGraphicsResourceCache> cache);
    ~ORUGraphicsRenderer() override;

    // Runs that stream of the graphics object once and empties it.
    void ProcessCreationStream(ORUHandle graphics);
    void ProcessRenderStream(ORUHandle graphics);
    void ProcessDeletionStream(ORUHandle graphics);
    void RenderFromStream(ORUHandle stream);

    // True when every object recorded for the resource is ready; false while
    // its load is open, when nothing was recorded, or when the load mutex is busy.
    bool IsResourceLoaded(uint32_t resourceId, bool synchronous);
    void DiscardResourceLoad(uint32_t resourceId);
    // LOD 0 of the mesh that holds the node, or null.
    CXAutoReference<ClientLOD> FindInstanceGeometry(uint32_t nodeId);

    void OnRenderOriginMoved(const Zel::Vector3& offset) override;

    bool IsOffline() const { return m_offline.load(); }
    void SetOffline(bool offline) { m_offline = offline; }
    // With shadow quality on, billboard nodes keep node flag 16.
    void SetShadowQuality(bool on) { m_shadowQuality = on; }
    bool GetShadowQuality() const { return m_shadowQuality.load(); }
    ORUGraphicsResourceCache& GetCache() { return *m_cache; }
    W2RenderWorld* GetWorld() const { return m_world; }

    // For tests and diagnostics.
    int32_t GetCurrentLoad();
    std::set<std::pair<int32_t, int32_t>> GetLoadRecord(uint32_t resourceId);
    size_t GetMeshCount();
    size_t GetNodeCount(uint32_t meshId);

private:
    bool ExecuteResourceLoadCommand(int32_t command, ORUHandle stream);
    bool ExecuteGeometryCommand(int32_t command, ORUHandle stream);
    bool ExecuteTextureCommand(int32_t command, ORUHandle stream);
    bool ExecuteMaterialCommand(int32_t command, ORUHandle stream);
    void RecordResourceObject(int32_t command, int32_t objectId);
    bool CreateMesh(ORUHandle stream);
    bool DeleteMesh(ORUHandle stream);
    bool MeshNode(int32_t command, ORUHandle stream);
    bool DeleteMeshNode(ORUHandle stream);
    Zel::Vector3 RenderPosition(int16_t cellX, int16_t cellY, float x, float y, float z) const;
    void RemoveFromScene(ClientGeometryNode* node);

    W2RenderWorld* m_world;
    std::atomic<bool> m_offline{false};
    std::atomic<bool> m_shadowQuality{false};
    std::mutex m_loadMutex;
    int32_t m_currentLoad = -1;                                          // under m_loadMutex
    std::map<uint32_t, std::set<std::pair<int32_t, int32_t>>> m_records; // under m_loadMutex
    std::shared_ptr<ORUGraphicsResourceCache> m_cache;
    std::mutex m_meshMutex;
    std::map<uint32_t, MeshRecord> m_meshes; // under m_meshMutex
};
