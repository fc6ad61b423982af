#pragma once

#include "graph/TrackStretch.h"
#include "stitched/StitchedMeshRequest.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class StitchedMeshRequestTrackPart;

// A rail part cut where a junction's own rails take over: the wrapped track
// part's chunks are built once (bent onto the spline), then every triangle is
// cut by each cut line with a band 0.041 m wide removed around it, and the
// cut geometry is offered in place of the uncut.
//
// Edge vertices are shared per side of the band; slots of dropped vertices
// are reused before the array grows. A cut that would take a chunk past the
// 16-bit index range leaves that chunk as it was before the cut.
//
// Only the stitched-mesh worker (or the in-fence update once it is told to
// stop) queries a slicer, and it slices inside its first query.
class StitchedMeshRequestTrackSlicer : public StitchedMeshRequest
{
public:
    static constexpr float kBandHalfWidth = 0.0205f;

    StitchedMeshRequestTrackSlicer(std::unique_ptr<StitchedMeshRequestTrackPart> inner, std::vector<TrackCutRecord> cuts);
    ~StitchedMeshRequestTrackSlicer() override;

    uint64_t GetChunkCount() override;
    CXAutoReference<MeshRenderMaterial> GetMaterial(uint64_t chunk) override;
    const E2::VertexDecl* GetVertexDecl(uint64_t chunk) override;
    uint64_t GetVertexCount(uint64_t chunk) override;
    uint64_t GetIndexCount(uint64_t chunk) override;
    const uint8_t* GetVertexData(uint64_t chunk, uint64_t count, uint32_t stride) override;
    const uint16_t* GetIndexData(uint64_t chunk, uint64_t count) override;
    float GetChunkFloatParam(uint64_t) override { return 0.0f; }

    StitchedMeshRequestTrackPart* GetInner() const { return m_inner.get(); }

private:
    struct ChunkResult
    {
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        uint64_t vertexCount = 0;
    };
    void SliceOnce();
    // Cuts one chunk's arrays by the current cut; false (arrays unchanged)
    // when the result would not fit 16-bit indices.
    bool Cut(const E2::VertexDecl& decl, uint32_t stride, std::vector<uint8_t>& vertices, uint64_t& vertexCount,
             std::vector<uint16_t>& indices);

    std::unique_ptr<StitchedMeshRequestTrackPart> m_inner;
    uint8_t m_sliced = 0;
    std::vector<ChunkResult> m_results;
    std::vector<TrackCutRecord> m_cuts;
    // The cut being made, in the inner request's cell.
    Zel::Vector3 m_point, m_across, m_along;
};
