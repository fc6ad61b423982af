#pragma once

#include "sync/ZelReferenceCount.h"

#include <cstdint>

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

    void Clear();
    DrawList* GetList(int32_t type) const;

    DepthDrawList* depth = nullptr;
    PrePassDrawList* prePass = nullptr;
    OpaqueDrawList* opaque = nullptr;
    AlphaDrawList* alpha = nullptr;
    ClientHackDrawList* client = nullptr;
    DecalDrawList* decal = nullptr;
    TerrainDrawList* terrain = nullptr;

private:
    RenderServerManager* m_server;
};

} // namespace E2
