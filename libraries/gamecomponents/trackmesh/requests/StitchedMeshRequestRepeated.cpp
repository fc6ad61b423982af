/*
 * Serves one mesh many times over as a long row of chunks, with two users: custom sleepers and
 * rail chairs. The accessors reduce a chunk number to a chunk of the shared mesh, so every copy
 * starts from the same source data. The Finish methods split the number into copy and mesh chunk
 * and pass both to the BuildInstance hooks, where a subclass moves the copied vertices into place.
 * GetChunkCount has to run first: it fetches the level of detail and sets m_perInstance, and until
 * then the accessors answer as if empty.
 */
#include "requests/StitchedMeshRequestRepeated.h"

#include "interface/VertexDecl.h"
#include "junction/CustomSleepers.h"
#include "parts/TrackPart.h"
#include "resource/MeshResource.h"

#include <cmath>
#include <cstring>

StitchedMeshRequestIndexedMeshDefinitionMultiple::StitchedMeshRequestIndexedMeshDefinitionMultiple(
    const ResourceHandle& mesh, int16_t x, int16_t y, const Zel::Vector3& at, const Zel::Quaternion& turn,
    const Zel::Vector3& size, uint64_t instances)
    : m_mesh(mesh), m_instances(instances)
{
    // fetch_or adds this bit and keeps the flags already set.
    optionFlags.fetch_or(kOptionAsyncId);
    cellX = x;
    cellY = y;
    offset[0] = at.x;
    offset[1] = at.y;
    offset[2] = at.z;
    orientation = turn;
    scale[0] = size.x;
    scale[1] = size.y;
    scale[2] = size.z;
}

uint64_t StitchedMeshRequestIndexedMeshDefinitionMultiple::GetChunkCount()
{
    // A failed cast or an absent level leaves m_lod null, so the count is 0 and the next call
    // tries again. Once found, the level is kept. A mesh of 3 chunks with 20 copies reports 60.
    if (!m_lod)
        if (auto* resource = dynamic_cast<MeshResource*>(m_mesh.GetResource()))
            m_lod = resource->GetLOD(0);
    m_perInstance = m_lod ? m_lod->GetChunkCount() : 0;
    return m_perInstance * m_instances;
}

const MeshChunkData* StitchedMeshRequestIndexedMeshDefinitionMultiple::ChunkOf(uint64_t chunk) const
{
    // The zero test also protects the modulo below. With 3 chunks per copy, chunk 7 is chunk 1 of
    // copy 2.
    if (!m_lod || m_perInstance == 0 || chunk >= m_perInstance * m_instances)
        return nullptr;
    return m_lod->GetChunk(uint32_t(chunk % m_perInstance));
}

CXAutoReference<MeshRenderMaterial> StitchedMeshRequestIndexedMeshDefinitionMultiple::GetMaterial(uint64_t chunk)
{
    // A non-null chunk also proves that m_lod is set and m_perInstance is not zero, which the next
    // line relies on.
    if (!ChunkOf(chunk))
        return {};
    return CXAutoReference<MeshRenderMaterial>::Share(m_lod->GetMaterial(uint32_t(chunk % m_perInstance)));
}

// This method, GetVertexCount and GetVertexData each test the two values they do not return. A
// chunk lacking its format, vertices or bytes therefore gives null, 0 and null together, never a
// count without data.
const E2::VertexDecl* StitchedMeshRequestIndexedMeshDefinitionMultiple::GetVertexDecl(uint64_t chunk)
{
    const MeshChunkData* c = ChunkOf(chunk);
    return c && c->GetVertexBytes() && c->GetVertexCount() > 0 ? c->GetVertexDecl() : nullptr;
}

uint64_t StitchedMeshRequestIndexedMeshDefinitionMultiple::GetVertexCount(uint64_t chunk)
{
    const MeshChunkData* c = ChunkOf(chunk);
    return c && c->GetVertexBytes() && c->GetVertexDecl() ? c->GetVertexCount() : 0;
}

uint64_t StitchedMeshRequestIndexedMeshDefinitionMultiple::GetIndexCount(uint64_t chunk)
{
    const MeshChunkData* c = ChunkOf(chunk);
    return c && c->GetIndices() ? c->GetIndexCount() : 0;
}

const uint8_t* StitchedMeshRequestIndexedMeshDefinitionMultiple::GetVertexData(uint64_t chunk, uint64_t, uint32_t)
{
    const MeshChunkData* c = ChunkOf(chunk);
    return c && c->GetVertexDecl() && c->GetVertexCount() > 0 ? c->GetVertexBytes() : nullptr;
}

const uint16_t* StitchedMeshRequestIndexedMeshDefinitionMultiple::GetIndexData(uint64_t chunk, uint64_t)
{
    const MeshChunkData* c = ChunkOf(chunk);
    return c ? c->GetIndices() : nullptr;
}

void StitchedMeshRequestIndexedMeshDefinitionMultiple::FinishVertices(uint64_t chunk, const StitchBufferView& view,
                                                                      uint64_t first, uint64_t count)
{
    // Guards the division while no level has been fetched. The copy number is not checked against
    // m_instances here.
    if (m_perInstance)
        BuildInstanceVertices(chunk / m_perInstance, chunk % m_perInstance, view, first, count);
}

void StitchedMeshRequestIndexedMeshDefinitionMultiple::FinishIndices(uint64_t chunk, const StitchBufferView& view,
                                                                     uint64_t first, uint64_t count)
{
    if (m_perInstance)
        BuildInstanceIndices(chunk / m_perInstance, chunk % m_perInstance, view, first, count);
}

float StitchedMeshRequestIndexedMeshDefinitionMultiple::GetChunkFloatParam(uint64_t chunk)
{
    const MeshChunkData* c = ChunkOf(chunk);
    return c ? c->GetFloatParam() : 0.0f;
}

// The cell is that of the run's reference when the part has a sleeper chunk, otherwise the part's
// own. m_part is a plain pointer, so keepAlive must hold whatever keeps the part alive.
StitchedMeshRequestCustomSleepers::StitchedMeshRequestCustomSleepers(TrackPart& part,
                                                                     const CXAutoReference<DynamicReferenceCount>& keepAlive)
    : StitchedMeshRequestIndexedMeshDefinitionMultiple(
          part.GetMesh(), part.GetSleeperChunk() ? part.GetSleeperChunk()->reference.cellX : part.GetCellX(),
          part.GetSleeperChunk() ? part.GetSleeperChunk()->reference.cellY : part.GetCellY(), Zel::Vector3{},
          Zel::Quaternion{}, Zel::Vector3{1.0f, 1.0f, 1.0f}, part.GetSleeperCount()),
      m_part(&part), m_keepAlive(keepAlive), m_firstSleeper(part.GetFirstSleeper()),
      m_chunk(CXAutoReference<CustomSleeperChunk>::Share(part.GetSleeperChunk())), m_sleeperWidth(part.GetSleeperWidth())
{
    asset = part.GetTrackKUID();
    owner = part.GetStretch();
    stitchClass = 3;
}

void StitchedMeshRequestCustomSleepers::BuildInstanceVertices(uint64_t instance, uint64_t chunk,
                                                              const StitchBufferView& view, uint64_t first, uint64_t count)
{
    if (!(m_part->GetFlags() & TrackPart::kFlagConfigured) || !m_chunk)
        return;
    // Copies count from the first sleeper of this part: with m_firstSleeper 40, copy 2 is sleeper
    // 42 of the run. A number past the run's centres leaves the vertices untouched.
    const uint64_t k = instance + m_firstSleeper;
    if (k >= m_chunk->sleeperCentres.size())
        return;
    const float w = m_chunk->widthScale;
    // BuildVertices is not told which sleeper it bends, so the part must be given it first and the
    // two calls have to stay together. With centre 12, width 0.3 and scale 1.2 the sleeper starts
    // at 11.82 and is 0.36 long.
    m_part->SetSleeperBuild(k, m_chunk->sleeperCentres[size_t(k)] - w * m_sleeperWidth * 0.5f, w * m_sleeperWidth);
    const auto element = [&view](int32_t usage) {
        const StitchBufferView::Element e = view.FindElement(usage);
        return TrackPart::ElementView{e.stride, e.pointer};
    };
    m_part->BuildVertices(chunk, first, count, element(VIT_Position), element(VIT_Normal), element(VIT_Tangent));
}

// Masking side to 0 or 1 keeps the list numbers used in Place within the four that belong to one
// leg.
StitchedMeshRequestTrackJunctionRailChairs::StitchedMeshRequestTrackJunctionRailChairs(
    const ResourceHandle& mesh, const Zel::Vector3& size, const CXAutoReference<CustomSleeperChunk>& chunk,
    uint32_t legEntry, uint32_t side, uint64_t firstSleeper, uint64_t count, float chairLength, int16_t x, int16_t y,
    const void* ownerStretch)
    : StitchedMeshRequestIndexedMeshDefinitionMultiple(mesh, x, y, Zel::Vector3{}, Zel::Quaternion{}, size, count),
      m_firstSleeper(firstSleeper), m_chunk(chunk), m_legEntry(legEntry), m_side(side & 1), m_chairLength(chairLength)
{
    owner = ownerStretch;
}

Zel::Vector3 StitchedMeshRequestTrackJunctionRailChairs::Place(uint64_t k, const Zel::Vector3& p) const
{
    // Each leg has four lists: points for sides 0 and 1, then directions for sides 0 and 1. Leg
    // entry 2, side 1 reads lists 9 and 11. If either list is absent or too short for k, the point
    // is returned as it came.
    const std::vector<Zel::Vector3>* points = m_chunk ? m_chunk->RailData(4 * m_legEntry + m_side) : nullptr;
    const std::vector<Zel::Vector3>* directions = m_chunk ? m_chunk->RailData(4 * m_legEntry + 2 + m_side) : nullptr;
    if (!points || !directions || k >= points->size() || k >= directions->size())
        return p;
    const Zel::Vector3 at = (*points)[size_t(k)];
    const Zel::Vector3 r = (*directions)[size_t(k)];
    // The signed angle from +y to the rail.
    const float cz = -r.x;
    // The root is the length of the cross product of +y and r, and cz is its z part, which
    // supplies the sign atan2 loses here. For r along +x the size is a quarter turn and cz is -1,
    // so the angle is negative and the chair's +y swings to +x.
    const float size = std::atan2(std::sqrt(r.z * r.z + r.x * r.x), r.y);
    const float angle = cz < 0.0f ? -size : size;
    // Adding half the length centres a chair modelled from y = -length to 0 on the crossing point.
    // With length 0.4 and scale 1.5 its ends land at -0.3 and 0.3. Only y is scaled here.
    const float y = (m_chairLength * 0.5f + p.y) * m_chunk->widthScale;
    const float c = std::cos(angle), s = std::sin(angle);
    return Zel::Vector3{at.x + p.x * c - y * s, at.y + p.x * s + y * c, at.z + p.z};
}

// The mesh chunk number is ignored because all chunks of a copy share one point and one angle,
// those of sleeper k.
void StitchedMeshRequestTrackJunctionRailChairs::BuildInstanceVertices(uint64_t instance, uint64_t, const StitchBufferView& view,
                                                                      uint64_t first, uint64_t count)
{
    const StitchBufferView::Element e = view.FindElement(VIT_Position);
    if (!e.pointer)
        return;
    const uint64_t k = instance + m_firstSleeper;
    for (uint64_t i = first; i < first + count && i < view.vertexCount; ++i) {
        float v[3];
        std::memcpy(v, e.pointer + i * e.stride, sizeof v);
        const Zel::Vector3 out = Place(k, Zel::Vector3{v[0], v[1], v[2]});
        const float w[3] = {out.x, out.y, out.z};
        std::memcpy(e.pointer + i * e.stride, w, sizeof w);
    }
}
