#pragma once

#include "junction/SleeperSpans.h"
#include "junction/TrackDimensions.h"
#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"

#include <cstdint>
#include <deque>
#include <vector>

class CustomSleepersSpline;
class JunctionGeometry;
class TrackLegPath;
class TrackStretch;

// Where each rail of one leg crosses each sleeper of a chunk, and the
// leg's direction there (along the reference line).
struct ChunkLegRails
{
    std::vector<Zel::Vector3> left;
    std::vector<Zel::Vector3> right;
    std::vector<Zel::Vector3> leftDirection;
    std::vector<Zel::Vector3> rightDirection;
};

// A run of equally spaced long sleepers along a straight reference line
// under the tracks of a switch, with the stretch of each track (leg) it
// covers. Once laid out it knows every sleeper's centre, length and the
// points where each rail crosses it. Shared by count between the splines
// of every leg it covers, the track parts and the stitched requests; its
// owner is the one spline that draws it.
//
// Made and laid out on the thread that builds the track's meshes; read
// only afterwards (the stitched-mesh worker reads the laid-out arrays).
class CustomSleeperChunk : public DynamicReferenceCount
{
public:
    static CXAutoReference<CustomSleeperChunk> Make()
    {
        return CXAutoReference<CustomSleeperChunk>::Adopt(new CustomSleeperChunk);
    }

    ChunkLegEntry* FindLegEntry(const TrackLegPath* leg);
    const ChunkLegEntry* FindLegEntry(const TrackLegPath* leg) const;
    int32_t FindLegIndex(const TrackLegPath* leg) const;
    // A new chunk over the same line and legs, not laid out.
    CXAutoReference<CustomSleeperChunk> Clone() const;
    // Leaves the lists of the splines of every leg it covers.
    void DetachFromSplines();
    // The rail data of a leg entry: index 4 x entry + (0 left, 1 right,
    // 2 left direction, 3 right direction); null out of range.
    const std::vector<Zel::Vector3>* RailData(size_t index) const;
    // The reference line's point at a distance; (0, 0, 0) without one.
    Zel::Vector3 PositionAt(float distance) const;

    std::vector<ChunkLegEntry> legs;
    int32_t kind = 3;
    CustomSleepersSpline* owner = nullptr;
    SleeperReferenceSpline reference;
    float start = 0.0f;
    float end = 0.0f;
    int16_t cellX = 0;
    int16_t cellY = 0;
    int32_t state = 0;
    float gapScale = 1.0f;
    float widthScale = 1.0f;
    std::vector<float> sleeperCentres;
    std::vector<float> sleeperLengthRatios;
    std::vector<Zel::Vector3> sleeperOffsets;
    CXAutoReference<CachedSpline> geometry;
    std::vector<ChunkLegRails> legRails;

private:
    CustomSleeperChunk()
    {
        legs.reserve(3);
        legRails.reserve(3);
    }
};

// The chunks along one leg of a switch, nearest the switch first, and the
// window of the leg where ordinary sleepers go instead ((0, 0): none).
class CustomSleepersSpline : public DynamicReferenceCount
{
public:
    static CXAutoReference<CustomSleepersSpline> Make(JunctionGeometry* junction)
    {
        return CXAutoReference<CustomSleepersSpline>::Adopt(new CustomSleepersSpline(junction));
    }

    CXAutoReference<CustomSleeperChunk> Front() const { return chunks.front(); }
    CXAutoReference<CustomSleeperChunk> Back() const { return chunks.back(); }
    CXAutoReference<CustomSleeperChunk> PopFront();
    CXAutoReference<CustomSleeperChunk> PopBack();
    // Appends a chunk covering the leg that starts beyond the last one.
    bool PushBack(const CXAutoReference<CustomSleeperChunk>& chunk);
    // Inserts a chunk covering the leg before the first that starts beyond it.
    bool InsertOrdered(const CXAutoReference<CustomSleeperChunk>& chunk);
    // Moves the chunks whose end on the leg lies beyond the distance into
    // out, farthest first.
    void PopChunksBeyond(const TrackLegPath* onLeg, float distance, std::vector<CXAutoReference<CustomSleeperChunk>>& out);
    bool Holds(const CustomSleeperChunk* chunk) const;
    void Erase(const CustomSleeperChunk* chunk);
    void RaiseWindowStart(float d);
    void LowerWindowEnd(float d);
    void SetWindow(float a, float b)
    {
        windowStart = a;
        windowEnd = b;
    }

    JunctionGeometry* junction;
    float linkLength = 0.0f;
    TrackLegPath* leg = nullptr;
    TrackLegPath* partnerLeg = nullptr;
    std::deque<CXAutoReference<CustomSleeperChunk>> chunks;
    float windowStart = 0.0f;
    float windowEnd = 3.4028235e38f;

private:
    explicit CustomSleepersSpline(JunctionGeometry* j) : junction(j) {}
};

// The spline that draws a stretch's custom sleepers: of the switch at the
// end whose leg covers it, the switch with the smaller vertex id when both
// do (so both agree); null when neither does. The end goes to end.
CustomSleepersSpline* FindCustomSleepersSpline(TrackStretch& stretch, int32_t& end);

// The spline stage: one spline per leg and a chunk per sleeper span.
bool CreateCustomSleeperSplines(JunctionGeometry& junction);
// The custom sleeper stage: neighbours first, then the layout.
int32_t BuildCustomSleepers(JunctionGeometry& junction, const TrackDimensions& dims);
// The layout stage: every chunk's sleepers and rail points.
int32_t LayOutCustomSleeperChunks(JunctionGeometry& junction, const TrackDimensions& dims);
// Lays out one chunk; its state (2, or 3 when it cannot be laid).
int32_t LayOutChunk(CustomSleeperChunk& chunk, const TrackDimensions& dims);

// A chunk on a stretch and the fraction of its sleepers that lie there.
struct StretchChunkEntry
{
    CXAutoReference<CustomSleeperChunk> chunk;
    int32_t entry = 0;
    float first = 0.0f;
    float last = 1.0f;
};
// What the procedural track draws of custom sleepers on a stretch: the
// chunks its spline owns there, every laid-out chunk there (for chairs) and
// the range of the stretch that keeps ordinary sleepers.
struct RegularSleeperRange
{
    std::vector<StretchChunkEntry> owned;
    std::vector<StretchChunkEntry> all;
    bool hasOwned = false;
    bool hasAll = false;
    bool changed = false;
    float start = 0.0f;
    float end = 1.0f;
};
void ComputeRegularSleeperRange(TrackStretch& stretch, const TrackDimensions& dims, RegularSleeperRange& out);
