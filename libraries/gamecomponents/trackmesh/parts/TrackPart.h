#pragma once

#include "junction/CustomSleepers.h"
#include "kuid/KUID.h"
#include "math/ZelQuaternion.h"
#include "memory/CXAutoReference.h"
#include "memory/CXNonCopyable.h"
#include "spec/SpecReference.h"
#include "splinemesh/SplineMeshParams.h"
#include "spline/CachedSpline.h"
#include "specs/SplineSpec29TrackPartMixin.h"
#include "ui/ResourceHandle.h"

#include <cstdint>

class MeshResource;
class TrackMeshWorld;
class TrackStretch;
class WorldCel;

// One copy of a track mesh (a rail section, a ballast bed, a deck, a
// sleeper) laid along a stretch's spline. It draws nothing itself: shown, it
// hands a stitched-mesh request to the world, and when the world builds the
// request's chunks it bends the mesh's vertices onto the spline in place
// (BuildVertices), in one of five bend modes.
//
// Configured, shown and submitted on the world thread; BuildVertices runs on
// the stitched-mesh worker while a request of the part is alive, which holds
// a keep-alive reference to the part's owner. A change goes through Submit
// (the old request removed, a new one added): the fields never change under
// a build.
class TrackPart : private CXNonCopyable
{
public:
    static constexpr uint8_t kFlagShown = 0x01;
    static constexpr uint8_t kFlagConfigured = 0x08;
    static constexpr uint8_t kFlagLegacyGroundFollow = 0x10;

    // One element of the buffer's vertices: {stride, pointer to vertex 0}.
    struct ElementView
    {
        uint32_t stride = 0;
        uint8_t* pointer = nullptr;
    };

    TrackPart() = default;
    virtual ~TrackPart();

    // World, stretch, spec and cell from the parameters; the mesh copied.
    virtual void Attach(const SplineMeshParams& params, const ResourceHandle& mesh);
    virtual void Detach();
    void Configure(const SplineMeshParams& params, SplineSpec29TrackPartMixin* settings);
    // Legacy parts: heightReference and legacyChunk -1/0 when none.
    void ConfigureLegacy(const SplineMeshParams& params, bool groundFollow, float heightOffset, float meshLength,
                         int32_t legacyChunk = -1, float heightReference = 0.0f);
    void SetShown(bool shown, const CXAutoReference<DynamicReferenceCount>& keepAlive);
    void Submit(const CXAutoReference<DynamicReferenceCount>& keepAlive);
    // Bends vertices first .. first + count - 1 of a chunk in place.
    void BuildVertices(uint64_t chunk, uint64_t first, uint64_t count, const ElementView& positions,
                       const ElementView& normals, const ElementView& tangents);

    void SetOrigin(const Zel::Vector3& origin);
    void SetScale(const Zel::Vector3& scale);
    // Looks from the origin to the point (same cell), z up.
    void FaceTowards(const Zel::Vector3& point);
    const Zel::Quaternion& GetOrientation() const { return m_orientation; }
    const Zel::Vector3& GetOrigin() const { return m_origin; }
    const Zel::Vector3& GetScale() const { return m_scale; }
    bool HasMesh() const;
    KUID GetTrackKUID() const;
    MeshResource* GetMeshResource() const;
    const ResourceHandle& GetMesh() const { return m_mesh; }
    uint8_t GetFlags() const { return m_flags; }
    uint64_t GetRequest() const { return m_request; }
    TrackStretch* GetStretch() const;
    TrackMeshWorld* GetWorld() const { return m_world; }
    int16_t GetCellX() const { return m_cellX; }
    int16_t GetCellY() const { return m_cellY; }
    TrackPartKind GetKind() const { return m_kind; }
    float GetStart() const { return m_start; }
    float GetSpan() const { return m_span; }
    float GetMeshLength() const { return m_meshLength; }
    const CXAutoReference<CachedSpline>& GetSpline() const { return m_spline; }
    // Custom sleepers: the chunk, the first of its sleepers this part lays
    // and how many; a request sets the sleeper being built and its span
    // before it bends it.
    CustomSleeperChunk* GetSleeperChunk() const { return m_sleeperChunk.Get(); }
    uint64_t GetFirstSleeper() const { return m_firstSleeper; }
    uint64_t GetSleeperCount() const { return m_sleeperCount; }
    float GetSleeperWidth() const { return m_sleeperWidth; }
    void SetSleeperBuild(uint64_t index, float start, float span)
    {
        m_sleeperIndex = index;
        m_start = start;
        m_span = span;
    }

private:
    float Ground(float x, float y, float fallback) const;
    // Span, height and superelevation of the copy from its parameters.
    void TakeSpan(const SplineMeshParams& params);

    WorldCel* m_cel = nullptr;
    int32_t m_stretchId = -1;
    SpecReference m_spec;
    ResourceHandle m_mesh;
    TrackMeshWorld* m_world = nullptr;
    uint64_t m_request = 0;
    int16_t m_cellX = 0;
    int16_t m_cellY = 0;
    Zel::Vector3 m_origin;
    Zel::Quaternion m_orientation;
    Zel::Vector3 m_scale{1.0f, 1.0f, 1.0f};
    uint8_t m_flags = 0;
    float m_meshLength = 1.0f;
    float m_start = 0.0f;
    float m_span = 0.0f;
    int32_t m_legacyChunk = -1;
    float m_legacyHeightReference = 0.0f;
    float m_legacyHeightOffset = 0.0f;
    uint8_t m_carried = 0;
    float m_lateralOffset = 0.0f;
    TrackPartKind m_kind = TrackPartKind::Other;
    CXAutoReference<CachedSpline> m_spline;
    CXAutoReference<SplineSpec29TrackPartMixin> m_settings;
    // Superelevation: the bank is (degree)(curvature) clamped to +-limit.
    LinearRamp m_bankDegree;
    LinearRamp m_bankLimit;
    LinearRamp m_bankCurvature;
    float m_heightStart = 0.0f;
    float m_heightChange = 0.0f;
    CXAutoReference<CustomSleeperChunk> m_sleeperChunk;
    uint64_t m_sleeperIndex = ~uint64_t(0);
    uint64_t m_firstSleeper = 0;
    uint64_t m_sleeperCount = 0;
    float m_sleeperWidth = 0.041f;
};

// A track part shared by count (the legacy track objects hold theirs so).
class TrackPartLegacy : public TrackPart, public DynamicReferenceCount
{
public:
    static CXAutoReference<TrackPartLegacy> Make() { return CXAutoReference<TrackPartLegacy>::Adopt(new TrackPartLegacy); }
};

// The bank of a profile at t: (k0 + k1 t)(s0 + s1 t) clamped to the limit.
float ClampedProfileValue(const LinearRamp& degree, const LinearRamp& limit, const LinearRamp& curvature, float t);
