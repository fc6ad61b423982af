#pragma once

#include "junction/JunctionPair.h"
#include "requests/StitchedMeshRequestIndexedMeshDefinition.h"
#include "splinemesh/SplineMeshParams.h"

// The bank of a junction rail: the superelevation degree, limit and
// curvature ramps over the rail's piece of its stretch (all zero when the
// stretch does not bank).
struct JunctionRailBank
{
    LinearRamp degree;
    LinearRamp limit;
    LinearRamp curvature;
    bool IsBanked() const { return degree.start != 0.0f || degree.change != 0.0f; }
    // The clamped bank angle at t (0 the piece's start, 1 its end).
    float At(float t) const;
};

// The check rail opposite a switch's nose: its mesh runs along -y, its body
// (y from 0 to -flare) stretched along the leg's spline from the main
// distance back to the end distance, the ends beyond kept at their own
// length; the whole laid at the lateral offset (positive for side 1,
// negative for side 0) and banked with the stretch.
class StitchedMeshRequestTrackJunctionCheckRail : public StitchedMeshRequestIndexedMeshDefinition
{
public:
    StitchedMeshRequestTrackJunctionCheckRail(const KUID& asset, const ResourceHandle& mesh, int16_t cellX, int16_t cellY,
                                              const JunctionCheckRail& rail, float lateralOffset, float flareLength,
                                              uint32_t side, float mainDistance, float endDistance,
                                              const JunctionRailBank& bank);

    void FinishVertices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count) override;
    // Where a mesh point (x, y, z) goes.
    Zel::Vector3 Bend(const Zel::Vector3& p) const;

private:
    float m_offset;
    float m_flare;
    CXAutoReference<CachedSpline> m_spline;
    float m_main;
    float m_end;
    JunctionRailBank m_bank;
};

// The wing rail of a leg: its mesh runs along -y from the leg's separation
// start (y = 0) to the nose beside the split (y = -mesh length); the points
// at the nose end are laid about the nose point, half a rail width to their
// side, the others along the leg's spline at the lateral offset (positive for
// side 0, negative for side 1); 2 mm down so it sits under the stock rail's
// top where they meet.
class StitchedMeshRequestTrackJunctionWingRail : public StitchedMeshRequestIndexedMeshDefinition
{
public:
    StitchedMeshRequestTrackJunctionWingRail(const KUID& asset, const ResourceHandle& mesh, int16_t cellX, int16_t cellY,
                                             const JunctionWingRail& rail, float lateralOffset, float railWidth,
                                             float meshLength, uint32_t side, const JunctionRailBank& bank);

    void FinishVertices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count) override;
    Zel::Vector3 Bend(const Zel::Vector3& p) const;

private:
    float m_offset;
    float m_railWidth;
    float m_meshLength;
    uint32_t m_side;
    JunctionWingRail m_rail;
    Zel::Vector3 m_nose;
    JunctionRailBank m_bank;
};
