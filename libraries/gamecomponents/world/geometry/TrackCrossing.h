#pragma once

#include "coordinates/WorldCoordinate.h"
#include "math/ZelVector3.h"

#include <cstdint>

// Where two tracks part or cross, the meshes laid along them must know where
// a side line of one track meets a side line of the other. These helpers
// find that on two track paths, give a path's side normal, and intersect two
// lines in plan. They keep no state and run on their caller's thread.

// A run of track as the crossing solver reads it: points and unit tangents by
// distance from its start, in metres relative to its reference cell. The
// track geometry's spline path stands behind it.
class TrackCrossingPath
{
public:
    virtual ~TrackCrossingPath() = default;
    // The point at the distance; answers the piece index (hint: the last one).
    virtual int32_t GetPointAt(float distance, Zel::Vector3& point, int32_t hint) = 0;
    // The unit tangent at the distance (negated on a reversed piece).
    virtual int32_t GetTangentAt(float distance, Zel::Vector3& tangent, int32_t hint) = 0;
    virtual float GetTotalLength() = 0;
    virtual WorldCoordinate::CellPair GetReferenceCell() = 0;

    // The unit vector from the point at d1 to the point at d2.
    Zel::Vector3 GetDirection(float d1, float d2);
    // The tangent turned a quarter turn in plan, (ty, -tx, 0), not normalised;
    // answers the piece index.
    int32_t GetSideNormal(float distance, Zel::Vector3& normal, Zel::Vector3* tangent, int32_t hint);
};

struct TrackCrossingParams
{
    float width = 0.0f;
    float unused = 0.0f;
    float offset = 0.0f; // of the side line from the centre line, above 0
};

struct TrackCrossingResult
{
    float distanceA = 0.0f;
    float distanceB = 0.0f;
    uint8_t found = 0;
};

// Answers 2 when the side line of A at +oA along A's side normal meets the
// side line of B at -oB along B's (A turning off counterclockwise from B),
// with the result filled in; 3 otherwise. A search that fails before its
// start values leaves the result untouched; one that fails later writes
// {0, 0, 0}.
int32_t FindOffsetCrossing(TrackCrossingPath& a, const TrackCrossingParams& pa, TrackCrossingPath& b,
                           const TrackCrossingParams& pb, TrackCrossingResult& result);

// The lines P0 + u d1 and P1 + v d2 in plan (x and y); false for parallel
// lines (|d1 x d2| <= 1e-4), and then nothing is written. The point takes
// the first line's height. Any output may be null.
bool IntersectInPlan(const Zel::Vector3& p0, const Zel::Vector3& d1, const Zel::Vector3& p1, const Zel::Vector3& d2,
                     float* u, float* v, Zel::Vector3* point);
// The same, writing u and v as 0 for parallel lines and the answer too.
void IntersectInPlanEx(const Zel::Vector3& p0, const Zel::Vector3& d1, const Zel::Vector3& p1, const Zel::Vector3& d2,
                       bool* answer, float* u, float* v, Zel::Vector3* point);

// One side of a track mesh builder's entry.
struct TrackMeshSide
{
    TrackMeshSide(void* owner, void* data, uint64_t index, int32_t side)
        : owner(owner), data(data), index(index), side(side)
    {
    }
    void* owner;
    void* data;
    uint64_t index;
    int32_t side;
};
