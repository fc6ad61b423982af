#pragma once

#include "memory/CXAutoReference.h"
#include "spline/CachedSpline.h"

#include <cstdint>
#include <vector>

class JunctionGeometry;
class TrackStretch;
class TrackVertex;
class W2WorldState;

// A path along the track from a vertex through one or more stretches,
// addressed by distance from that vertex, as the junction geometry follows
// one leg of a switch. It grows on demand through plain (two-link) vertices
// and hands out positions relative to its first stretch's cell; every
// stretch on it remembers the path and its place under the end it was
// entered by.
//
// Used by the thread that builds the junction geometry; no lock. Only the
// splines it holds are counted.
class TrackLegPath
{
public:
    struct Segment
    {
        bool reversed = false;
        TrackStretch* stretch = nullptr; // as made; read through its id
        int32_t stretchId = -1;
        float length = 0.0f;
        CXAutoReference<CachedSpline> spline;
        float startDistance = 0.0f;
        Zel::Vector3 offset;
    };

    TrackLegPath(TrackVertex* start, TrackStretch* first, int32_t leg, float minimumLength);
    ~TrackLegPath();
    TrackLegPath(const TrackLegPath&) = delete;
    TrackLegPath& operator=(const TrackLegPath&) = delete;

    void Extend(float extra);
    void EnsureLength(float length);
    // The segment holding the distance (extending when it lies beyond the
    // end); the last index beyond a path that cannot grow, -1 when empty.
    int32_t FindSegment(float distance, int32_t hint = -1);
    const Segment* GetSegment(int32_t index) const;
    // FindSegment with the record: -1 and nothing without somewhere to put
    // it; the record is null when the index lies outside the path.
    int32_t FindSegmentRecord(float distance, const Segment** record, int32_t hint = -1);
    int32_t GetSegmentCount() const { return int32_t(m_segments.size()); }
    // The point at the distance, in the reference cell; the segment index.
    int32_t GetPosition(float distance, Zel::Vector3& out, int32_t hint = -1);
    // The unit tangent along the path at the distance (in the segment the
    // hint names, else the one holding it).
    Zel::Vector3 GetTangent(float distance, int32_t hint = -1);
    // The unit vector from the point at d1 to the point at d2.
    Zel::Vector3 GetDirection(float d1, float d2);
    // 0: the far vertex joins two stretches; 1: a dead end; 2: a junction.
    int32_t GetEndKind() const;
    TrackVertex* GetFarVertex() const;
    // The leg (0 or 1) of the switch at the far end that continues this
    // path through it, when the path arrives by that switch's trunk; its
    // geometry is made on the way. Null otherwise.
    TrackLegPath* GetJunctionLegPath(uint32_t leg) const;
    int16_t GetCellX() const { return m_cellX; }
    int16_t GetCellY() const { return m_cellY; }
    float GetLength() const { return m_total; }
    int32_t GetLeg() const { return m_leg; }
    TrackVertex* GetStartVertex() const { return m_start; }
    TrackStretch* GetFirstStretch() const { return m_first; }
    // The combined spline of every segment (made again after the path grew);
    // null for an empty path or one of more than 31 segments.
    CXAutoReference<CachedSpline> BuildSpline();
    // Removes every segment and detaches the path from its stretches.
    void Clear();

private:
    Segment MakeSegment(TrackStretch* stretch, TrackVertex* entered, float startDistance) const;
    // The segment's stretch looked up by id (null once it has gone).
    TrackStretch* StretchOf(const Segment& segment) const;

    TrackVertex* m_start;
    int32_t m_leg;
    TrackStretch* m_first;
    class WorldCel* m_cel = nullptr;
    int16_t m_cellX = 0;
    int16_t m_cellY = 0;
    std::vector<Segment> m_segments;
    float m_total = 0.0f;
    CXAutoReference<CachedSpline> m_combined;
    bool m_dirty = true;
};
