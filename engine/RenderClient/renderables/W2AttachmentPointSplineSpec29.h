#pragma once

#include "renderables/W2AttachmentPoint.h"

#include <cstdint>
#include <vector>

class StitchedMeshWorld;
class W2PointRenderableSet;

// The point of a procedural-track stretch: it owns the stitched-mesh
// requests of the stretch's rails and chairs (withdrawn when it goes) and at
// most two blade sets of its junction.
class W2AttachmentPointSplineSpec29 : public W2AttachmentPoint
{
public:
    static constexpr uint32_t kMaxBladeSets = 2;

    // The stitcher of the stretch's world; may be null (then nothing is withdrawn).
    explicit W2AttachmentPointSplineSpec29(StitchedMeshWorld* stitcher);
    // Withdraws every request, list by list, then detaches and deletes the blade sets.
    ~W2AttachmentPointSplineSpec29() override;

    // Takes the set and shows it; a third set is deleted unused.
    void AddBladeSet(W2PointRenderableSet* set);
    uint32_t GetBladeSetCount() const { return m_bladeCount; }

    // The request ids of the wing rails, check rails and rail chairs.
    std::vector<uint64_t>& WingRails() { return m_requests[0]; }
    std::vector<uint64_t>& CheckRails() { return m_requests[1]; }
    std::vector<uint64_t>& RailChairs() { return m_requests[2]; }

private:
    StitchedMeshWorld* m_stitcher;
    std::vector<uint64_t> m_requests[3];
    uint32_t m_bladeCount = 0;
    W2PointRenderableSet* m_bladeSets[kMaxBladeSets] = {nullptr, nullptr};
};
