#pragma once

#include "requests/StitchedMeshRequestIndexedMeshDefinition.h"

class TrackPart;

// A track part's request: the part's mesh, bent onto the spline by the part
// when its chunks are built (a part not yet configured is left as it is).
// The keep-alive reference holds the part's owner while the request lives.
class StitchedMeshRequestTrackPart : public StitchedMeshRequestIndexedMeshDefinition
{
public:
    StitchedMeshRequestTrackPart(TrackPart& part, const CXAutoReference<DynamicReferenceCount>& keepAlive);

    void FinishVertices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count) override;
    TrackPart* GetTrackPart() const { return m_part; }

private:
    TrackPart* m_part;
    CXAutoReference<DynamicReferenceCount> m_keepAlive;
};
