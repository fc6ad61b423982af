#pragma once

#include "sync/ZelReferenceCount.h"

#include "frame/NodeInstanceRecord.h"

#include <cstdint>
#include <deque>

namespace E2 {

class AlphaDrawList;
class ClientHackDrawList;
class DecalDrawList;
class DepthDrawList;
class DrawList;
class OpaqueDrawList;
class PrePassDrawList;
class RenderServerManager;
class TerrainDrawList;

// The seven draw lists of one view for one frame: made by the cull for each
// culled view, filled there, drawn by the draw stage and dropped after the
// view. Its lists come from the server's per-type pools and go back to them,
// cleared, when the group goes (or are deleted while the server shuts down).
class DrawListGroup : public Zel::ReferenceCount
{
public:
    // Takes each list from the server's pool; null lists when the server
    // makes none of a type.
    explicit DrawListGroup(RenderServerManager* server);
    ~DrawListGroup() override;

    // Empties the lists and the instance store.
    void Clear();
    DrawList* GetList(int32_t type) const;

    // The frame's instance store of the view: records stay where they are
    // until the group is cleared or goes, as the lists' entries point at them.
    NodeInstanceRecord* NewInstance();
    // Takes back the newest record when nothing was filed with it.
    void DropNewestInstance();
    size_t GetInstanceCount() const { return m_instances.size(); }
    // Every record of the store, in the order they were made.
    template <class Visit>
    void ForEachInstance(Visit&& visit)
    {
        for (NodeInstanceRecord& record : m_instances)
            visit(record);
    }

    DepthDrawList* depth = nullptr;
    PrePassDrawList* prePass = nullptr;
    OpaqueDrawList* opaque = nullptr;
    AlphaDrawList* alpha = nullptr;
    ClientHackDrawList* client = nullptr;
    DecalDrawList* decal = nullptr;
    TerrainDrawList* terrain = nullptr;

private:
    RenderServerManager* m_server;
    std::deque<NodeInstanceRecord> m_instances;
};

} // namespace E2
