#pragma once

#include "spatial/SpatialNode.h"

class TrackStretch;

// A stretch's leaf in its world's spatial hierarchy: its rectangle is the
// stretch's curve box grown by 50 m, its preparation is the stretch's mesh
// build step (so a stretch is built only while the viewer's reach shows it,
// spread over frames), and hiding it unloads the mesh. Seen to the draw
// distance (visibility class 0), weighted 1.1 against other leaves.
//
// World thread only, like the manager it registers with.
class TrackStretchSpatialNode final : public SpatialNode
{
public:
    static constexpr float kShowWeight = 1.1f;

    explicit TrackStretchSpatialNode(TrackStretch& stretch);

    void ComputeBounds(SpatialRect& rect) override;
    // The build step's answers are the preparation's: 0 under way (asked
    // again at once), 1 not ready, 2 done (shown), 3 nothing could be begun.
    int32_t PrepareShow() override;
    void OnHide() override;
    float GetShowWeight() override { return kShowWeight; }
    // "TrackStretch <the spec's description>", or "TrackStretch" when the
    // asset does not resolve.
    CXString GetSpatialName() override;

    TrackStretch& GetStretch() const { return m_stretch; }

private:
    TrackStretch& m_stretch;
};
