#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "specs/SplineLODNode.h"

#include <cfloat>
#include <cstdint>
#include <memory>

class MeshTableSpecMixin;
class TagContainer;

// How a copy of a mesh is laid along the spline.
enum class CoordinateTransformation : int32_t
{
    Spline = 0,
    Linear = 1,
    Shear = 2,
    Horizontal = 3,
    HorizontalShear = 4,
    None = 5
};

// What a copy is within a procedural track, from its spec's "track-type".
enum class TrackPartKind : int32_t
{
    Sleepers = 0,
    RailLeft = 1,
    RailRight = 2,
    ChairsLeft = 3,
    ChairsRight = 4,
    Ballast = 5,
    Other = 6
};

// The settings of one track part of a spline spec ("track", "endcap-prev",
// "endcap-next"): the copy's nominal length and the extra lengths around it,
// its level-of-detail tree, how it meets the ground and how it bends. Shared
// by count between the spec and the meshes placed from it; read-only once
// read.
class SplineSpec29TrackPartMixin : public DynamicReferenceCount
{
public:
    explicit SplineSpec29TrackPartMixin(MeshTableSpecMixin* table) : meshTable(table) {}

    // Reads the part's container; the defaults of every setting but the
    // padding, the spacings and the tree are the source part's.
    void Read(const TagContainer& container, const SplineSpec29TrackPartMixin& source, bool build350);

    MeshTableSpecMixin* meshTable;
    float meshLength = 0.0f;
    float paddingLength = 0.0f;
    float spacingBefore = 0.0f;
    float spacingAfter = 0.0f;
    std::unique_ptr<SplineLODNode> lodTree;
    float adjustHeightThreshold = -FLT_MAX;
    float adjustHeightOffset = 0.0f;
    bool adjustCrossSectionToGround = true;
    bool useSuperelevation = false;
    CoordinateTransformation transformation = CoordinateTransformation::Spline;
    bool followsSplineGradient = false;
    bool followsGroundAtEnds = false;
    bool dontScaleToFit = false;
};

class SplineSpec29;

// The one part a custom-sleeper mesh lays: the spec's "sleeper_single" mesh
// of its mesh table (no mesh table, and so no tree, without a spec) at the
// given length; every other setting takes its default.
CXAutoReference<SplineSpec29TrackPartMixin> MakeSleeperTrackPart(SplineSpec29* spec, float meshLength);
