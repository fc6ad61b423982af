/*
 * Builds, shows and takes down the drawn parts of a track stretch. Constructors make the parts and
 * attach meshes, SetEndPoints places them, ActivateParts decides which are shown, and destructors
 * detach them. The variant with a unit mesh switches between its segments and that single part,
 * while the chunky one only withdraws its two requests from the stitched-mesh world.
 */
#include "trackobjects/TrackMeshObject.h"

#include "graph/WorldCel.h"
#include "stitched/StitchedMeshSink.h"
#include "world/TrackMeshWorld.h"

TrackMeshObject::TrackMeshObject(const SplineMeshParams& params)
    : m_world(params.world), m_spec(params.spec), m_cel(params.cel), m_stretchId(params.stretchId)
{
}

TrackStretch* TrackMeshObject::GetStretch() const
{
    // The stretch is looked up by id on each call, not kept as a pointer; a negative id or a
    // missing cell gives null.
    return m_cel && m_stretchId >= 0 ? m_cel->GetTrackStretch(uint32_t(m_stretchId)) : nullptr;
}

ReducingTrackObject::ReducingTrackObject(const SplineMeshParams& params, const ResourceHandle& mesh, uint64_t count)
    : TrackMeshObject(params), m_count(count), m_startPiece(TrackPartLegacy::Make()), m_endPiece(TrackPartLegacy::Make())
{
    // All four slots get a part, even beyond count, so the destructor can detach them without a
    // null check. With count 2, slots 2 and 3 hold parts with no mesh attached.
    for (auto& segment : m_segments)
        segment = TrackPartLegacy::Make();
    for (uint64_t i = 0; i < count && i < 4; ++i)
        m_segments[i]->Attach(params, mesh);
}

ReducingTrackObject::~ReducingTrackObject()
{
    for (auto& segment : m_segments)
        segment->Detach();
    m_startPiece->Detach();
    m_endPiece->Detach();
}

void ReducingTrackObject::SetEndPoints(const Zel::Vector3& start, const Zel::Vector3& end, float, float)
{
    m_startPoint = start;
    m_endPoint = end;
    m_hasEndPoints = true;
}

void ReducingTrackObject::ActivateParts()
{
    // SetCount accepts any value, so the array bound is tested here too.
    for (uint64_t i = 0; i < m_count && i < 4; ++i)
        m_segments[i]->SetShown(true, Self(*m_segments[i]));
    m_startPiece->SetShown(true, Self(*m_startPiece));
    m_endPiece->SetShown(true, Self(*m_endPiece));
}

MeshReducingTrackObject::MeshReducingTrackObject(const SplineMeshParams& params, const ResourceHandle& main,
                                                 const ResourceHandle& unit, uint64_t count, float unitDistance)
    : ReducingTrackObject(params, main, count), m_unit(TrackPartLegacy::Make())
{
    if (unit.GetResource()) {
        m_unit->Attach(params, unit);
        m_unitDistance = unitDistance;
        m_unit->SetShown(false, Self(*m_unit));
    }
}

MeshReducingTrackObject::~MeshReducingTrackObject()
{
    m_unit->Detach();
}

void MeshReducingTrackObject::SetEndPoints(const Zel::Vector3& start, const Zel::Vector3& end, float width, float scale)
{
    ReducingTrackObject::SetEndPoints(start, end, width, scale);
    m_unit->SetOrigin(start);
    // The target is the end point mirrored through the start, so the part faces away from the end:
    // start x 10 and end x 30 give -10.
    m_unit->FaceTowards(Zel::Vector3{start.x - (end.x - start.x), start.y - (end.y - start.y), start.z - (end.z - start.z)});
    m_unit->SetScale(Zel::Vector3{1.0f, scale, 1.0f});
}

void MeshReducingTrackObject::ActivateParts()
{
    // Mode 0 shows the segments, 1 the unit part, judged by the first segment alone. Since m_shown
    // starts at -1, the first call always applies a mode; later calls do work only when it
    // changes.
    const int32_t mode = m_segments[0]->HasMesh() ? 0 : 1;
    if (mode == m_shown)
        return;
    for (uint64_t i = 0; i < m_count && i < 4; ++i)
        m_segments[i]->SetShown(mode == 0, Self(*m_segments[i]));
    m_unit->SetShown(mode == 1, Self(*m_unit));
    m_shown = mode;
}

ChunkyTrackObject::~ChunkyTrackObject()
{
    // Runs before the material members are released, so the requests are withdrawn while this
    // object still holds its materials.
    if (m_world && m_world->stitched) {
        m_world->stitched->RemoveRequest(ballastHandle);
        m_world->stitched->RemoveRequest(railHandle);
    }
}
