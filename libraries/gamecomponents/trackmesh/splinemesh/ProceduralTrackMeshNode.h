#pragma once

#include "world/TrackMeshNode.h"

#include <cstdint>
#include <vector>

class TrackMeshWorld;

// The node a procedural track stretch draws under: besides the spline
// meshes of its parts (its children) it owns the stitched-mesh requests of
// the switch rails laid on it, withdrawn when it goes.
//
// World thread only.
class ProceduralTrackMeshNode : public TrackMeshNode
{
public:
    explicit ProceduralTrackMeshNode(TrackMeshWorld* world) : m_world(world) {}
    ~ProceduralTrackMeshNode() override;

    void AddWingRail(uint64_t id) { m_wingRails.push_back(id); }
    void AddCheckRail(uint64_t id) { m_checkRails.push_back(id); }
    const std::vector<uint64_t>& GetWingRails() const { return m_wingRails; }
    const std::vector<uint64_t>& GetCheckRails() const { return m_checkRails; }
    TrackMeshWorld* GetWorld() const { return m_world; }

private:
    TrackMeshWorld* m_world;
    std::vector<uint64_t> m_wingRails;
    std::vector<uint64_t> m_checkRails;
};
