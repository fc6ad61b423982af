#pragma once

#include "junction/JunctionPair.h"
#include "junction/TrackDimensions.h"
#include "memory/CXAutoReference.h"
#include "spline/CachedSpline.h"

#include <cstdint>
#include <functional>
#include <vector>

class JunctionGeometry;
class TrackLegPath;
class TrackVertex;

// The shared (long) sleepers under a switch. Walking from the switch along
// both legs at once, one sleeper pitch at a time, sleeper lines are laid
// across a straight reference line halfway between the legs until the tracks
// are far enough apart for sleepers of their own, a leg ends, or a leg runs
// into the next switch (where the walk goes on along that switch's leg). The
// runs found are the spans the custom sleepers are laid in.
//
// Side vectors are tangents turned a right angle clockwise about z (up).
// Everything here runs on the thread that builds the track's meshes.

// A straight line of a few metres in one cell's frame.
struct SleeperReferenceSpline
{
    CXAutoReference<CachedSpline> spline;
    int16_t cellX = 0;
    int16_t cellY = 0;
};

// One leg crossed by a run of sleepers: where it enters and leaves it.
struct ChunkLegEntry
{
    TrackLegPath* leg = nullptr;
    float start = 0.0f;
    float end = 0.0f;
    uint8_t primary = 0;
    uint8_t reversed = 0;
};

// Why a span ended.
enum SleeperSpanKind : int32_t
{
    kSpanFirstLegDeadEnd = 0,
    kSpanSecondLegDeadEnd = 1,
    kSpanFirstLegJunction = 2,
    kSpanSecondLegJunction = 3,
    kSpanSeparated = 4,
    kSpanToSplit = 5,
    kSpanFirstLegStalled = 6,
    kSpanSecondLegStalled = 7,
};

struct SleeperSpan
{
    ChunkLegEntry first;
    ChunkLegEntry second;
    SleeperReferenceSpline reference;
    float refStart = 0.0f;
    float refEnd = 0.0f;
    int32_t kind = 0;
};

// What the walk learns of a leg pair: where the blades end, the last shared
// sleeper, where the facing rails part and that point mirrored about the
// split.
struct LegPairSummary
{
    int32_t bladeEndSleeper = 0;
    float bladeEndA = 0.0f;
    float bladeEndB = 0.0f;
    int32_t lastSharedSleeper = -1;
    int32_t lastSharedSleeperCopy = -1;
    float splitA = 0.0f;
    float splitB = 0.0f;
    float separationStartA = 0.0f;
    float separationEndA = 0.0f;
    float separationStartB = 0.0f;
    float separationEndB = 0.0f;
    int32_t separationStep = 0;
    int32_t mirrorSleeper = 0;
    float mirrorA = 0.0f;
    float mirrorB = 0.0f;
};

// How many sleepers fill a length with whole gaps: the count, the gap count
// and the scales that make count x scaled pitch equal the length.
struct SleeperCount
{
    int32_t sleepers = 1;
    int32_t gaps = 0;
    float widthScale = 1.0f;
    float gapScale = 1.0f;
};
SleeperCount ComputeSleeperCount(float length, const TrackDimensions& dims);

// The switch whose trunk starts at the vertex, if it has geometry (the walk
// goes on along its legs); null otherwise.
using JunctionGeometryAt = std::function<JunctionGeometry*(TrackVertex&)>;

// The walk's cap: a pair of legs that never part stops after this many
// sleepers.
inline constexpr int32_t kSleeperWalkMaxSteps = 4096;

// False (nothing pushed) when a dimension is not positive or a leg is
// missing. Spans are appended; the summary is filled when a span was found.
bool BuildSleeperSpans(TrackLegPath* firstLeg, float firstStart, TrackLegPath* secondLeg, float secondStart,
                       const JunctionPair& pair, const TrackDimensions& dims, std::vector<SleeperSpan>& spans,
                       LegPairSummary& summary, const JunctionGeometryAt& junctionAt = {});

// The line halfway between the legs at a and b, along their mean 8 m chord.
void BuildReferenceLine(TrackLegPath& firstLeg, float a, TrackLegPath& secondLeg, float b, SleeperReferenceSpline& out);

// Helpers of the walk and the custom sleepers.
Zel::Vector3 LegTangentAt(TrackLegPath& leg, float distance, int32_t& hint);
Zel::Vector3 LegSideAt(TrackLegPath& leg, float distance, int32_t& hint);
// (1, 1, 1) without a spline.
Zel::Vector3 ReferenceSideAt(const SleeperReferenceSpline& reference, float d);
Zel::Vector3 ReferenceChord(const SleeperReferenceSpline& reference, float d0, float d1);
Zel::Vector3 LegChord(TrackLegPath& leg, float d0, float d1);
// The leg's point at the distance in the reference's frame.
Zel::Vector3 LegPointInReference(TrackLegPath& leg, float distance, const SleeperReferenceSpline& reference,
                                 int32_t hint = -1);
// The leg distance where it crosses the sleeper line through the reference
// point at d (one intersection step from the guess).
float LegCrossing(const SleeperReferenceSpline& reference, float d, const Zel::Vector3& side, TrackLegPath& leg, float guess);
float LegCrossing(const SleeperReferenceSpline& reference, float d, TrackLegPath& leg, float guess);
// How far along a leg a sleeper crossing it at the angle reaches (a: the
// angle's cosine).
float SleeperReach(float angle, float a, const TrackDimensions& dims);
