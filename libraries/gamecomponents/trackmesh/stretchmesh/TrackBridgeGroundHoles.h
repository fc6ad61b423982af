#pragma once

#include "graph/TrackBridgeMeshBuild.h"

class Ground;

// A tunnel's end holes in the world's ground: a hole is a portal cut at
// once in the sections within 10 m of the end, keyed by the bridge and its
// end (0 start, 1 end); a removal is queued to the ground's own work list,
// which runs on the world thread like the bridge itself. The bridge is the
// holes' owner and is compared, never dereferenced, by the ground.
//
// World thread only; the ground takes its own locks.
class TrackBridgeGroundHoles : public TrackBridgeHoles
{
public:
    explicit TrackBridgeGroundHoles(Ground& ground) : m_ground(ground) {}

    void SetHole(TrackBridge& bridge, const WorldCoordinate& at, const Zel::Vector3& outward, int32_t key,
                 float height, float slope) override;
    void RemoveHoles(TrackBridge& bridge, int32_t key) override;
    // Every section under the rectangle is loaded (the ground requests the
    // first one that is not).
    bool IsLoaded(const GroundVertexRect& rect) override;

private:
    Ground& m_ground;
};
