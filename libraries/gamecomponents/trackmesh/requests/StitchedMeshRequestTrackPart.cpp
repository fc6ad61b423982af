/*
 * Ties a stitched-mesh request to a TrackPart: the part supplies mesh, cell and placement at
 * construction, and later bends each finished vertex range itself.
 */
#include "requests/StitchedMeshRequestTrackPart.h"

#include "interface/VertexDecl.h"
#include "parts/TrackPart.h"

// m_part is a plain pointer used again whenever vertices are finished, so it must stay valid until
// the request is gone.
StitchedMeshRequestTrackPart::StitchedMeshRequestTrackPart(TrackPart& part, const CXAutoReference<DynamicReferenceCount>& keepAlive)
    : StitchedMeshRequestIndexedMeshDefinition(part.GetTrackKUID(), part.GetMesh(), part.GetCellX(), part.GetCellY(),
                                               part.GetOrigin(), part.GetOrientation(), part.GetScale()),
      m_part(&part), m_keepAlive(keepAlive)
{
    owner = part.GetStretch();
    stitchClass = 3;
}

void StitchedMeshRequestTrackPart::FinishVertices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count)
{
    if (!(m_part->GetFlags() & TrackPart::kFlagConfigured))
        return;
    // TrackPart has its own view type, which takes the stride before the pointer.
    const auto element = [&view](int32_t usage) {
        const StitchBufferView::Element e = view.FindElement(usage);
        return TrackPart::ElementView{e.stride, e.pointer};
    };
    m_part->BuildVertices(chunk, first, count, element(VIT_Position), element(VIT_Normal), element(VIT_Tangent));
}
