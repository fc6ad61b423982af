#pragma once

#include "meshes/HolvarIndexedMeshDefinition.h"
#include "memory/CXAutoReference.h"
#include "parts/TrackPart.h"
#include "spec/SpecReference.h"
#include "splinemesh/SplineMeshParams.h"
#include "world/TrackMeshNode.h"

#include <cstdint>

class TrackMeshWorld;
class TrackStretch;

// A drawing object of a legacy track stretch (the track graph's TrackObject
// is what stands on the track): it knows its world, its spec and its
// stretch, and owns the track parts or stitched meshes of its piece.
class TrackMeshObject : public TrackMeshNode
{
public:
    explicit TrackMeshObject(const SplineMeshParams& params);
    ~TrackMeshObject() override = default;
    virtual void Activate() {}
    TrackMeshWorld* GetWorld() const { return m_world; }
    const SpecReference& GetSpec() const { return m_spec; }
    TrackStretch* GetStretch() const;

protected:
    TrackMeshWorld* m_world;
    SpecReference m_spec;
    WorldCel* m_cel;
    int32_t m_stretchId;
};

// Up to four segment parts on the spec's main mesh, plus a start and an end
// piece. Its parts share it through their counts.
class ReducingTrackObject : public TrackMeshObject
{
public:
    ReducingTrackObject(const SplineMeshParams& params, const ResourceHandle& mesh, uint64_t count);
    ~ReducingTrackObject() override;

    void Activate() override { ActivateParts(); }
    virtual void SetEndPoints(const Zel::Vector3& start, const Zel::Vector3& end, float width, float scale);
    virtual void ActivateParts();

    uint64_t GetCount() const { return m_count; }
    void SetCount(uint64_t count) { m_count = count; }
    TrackPartLegacy& Segment(int i) { return *m_segments[i & 3]; }
    TrackPartLegacy& StartPiece() { return *m_startPiece; }
    TrackPartLegacy& EndPiece() { return *m_endPiece; }
    const Zel::Vector3& GetStartPoint() const { return m_startPoint; }
    const Zel::Vector3& GetEndPoint() const { return m_endPoint; }
    bool HasEndPoints() const { return m_hasEndPoints; }

protected:
    CXAutoReference<DynamicReferenceCount> Self(TrackPartLegacy& part) const
    {
        return CXAutoReference<DynamicReferenceCount>::Share(&part);
    }

    Zel::Vector3 m_startPoint;
    Zel::Vector3 m_endPoint;
    bool m_hasEndPoints = false;
    uint64_t m_count;
    CXAutoReference<TrackPartLegacy> m_segments[4];
    CXAutoReference<TrackPartLegacy> m_startPiece;
    CXAutoReference<TrackPartLegacy> m_endPiece;
};

// A reducing object with a fifth part on the unit mesh, shown only while the
// segment parts have no mesh.
class MeshReducingTrackObject : public ReducingTrackObject
{
public:
    MeshReducingTrackObject(const SplineMeshParams& params, const ResourceHandle& main, const ResourceHandle& unit,
                            uint64_t count, float unitDistance);
    ~MeshReducingTrackObject() override;
    void SetEndPoints(const Zel::Vector3& start, const Zel::Vector3& end, float width, float scale) override;
    void ActivateParts() override;
    int32_t GetShownState() const { return m_shown; }
    TrackPartLegacy& UnitPart() { return *m_unit; }

private:
    CXAutoReference<TrackPartLegacy> m_unit;
    float m_unitDistance = 0.0f;
    int32_t m_shown = -1;
};

// The two stitched meshes (ballast and rails) of a chunky stretch.
class ChunkyTrackObject : public TrackMeshObject
{
public:
    explicit ChunkyTrackObject(const SplineMeshParams& params) : TrackMeshObject(params) {}
    ~ChunkyTrackObject() override;

    uint64_t ballastHandle = 0;
    uint64_t railHandle = 0;
    uint8_t structure = 0;
    CXAutoReference<MeshRenderMaterial> ballastMaterial;
    CXAutoReference<MeshRenderMaterial> railMaterial;
};
