#pragma once

#include "junction/JunctionBlades.h"
#include "world/TrackMeshNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class TrackMeshWorld;

// The node a procedural track stretch draws under: besides the spline
// meshes of its parts (its children, custom sleeper runs among them) it owns
// the stitched-mesh requests of the switch rails and rail chairs laid on
// it, withdrawn when it goes.
//
// World thread only.
class ProceduralTrackMeshNode : public TrackMeshNode
{
public:
    explicit ProceduralTrackMeshNode(TrackMeshWorld* world) : m_world(world) {}
    ~ProceduralTrackMeshNode() override;

    void AddWingRail(uint64_t id) { m_wingRails.push_back(id); }
    void AddCheckRail(uint64_t id) { m_checkRails.push_back(id); }
    void AddRequest(uint64_t id) { m_requests.push_back(id); }
    const std::vector<uint64_t>& GetRequests() const { return m_requests; }
    // At most one blade set per stretch end.
    void AddBladeSet(std::unique_ptr<JunctionBladeSet> set) { m_bladeSets.push_back(std::move(set)); }
    const std::vector<std::unique_ptr<JunctionBladeSet>>& GetBladeSets() const { return m_bladeSets; }
    const std::vector<uint64_t>& GetWingRails() const { return m_wingRails; }
    const std::vector<uint64_t>& GetCheckRails() const { return m_checkRails; }
    TrackMeshWorld* GetWorld() const { return m_world; }

private:
    TrackMeshWorld* m_world;
    std::vector<uint64_t> m_wingRails;
    std::vector<uint64_t> m_checkRails;
    std::vector<uint64_t> m_requests;
    std::vector<std::unique_ptr<JunctionBladeSet>> m_bladeSets;
};
