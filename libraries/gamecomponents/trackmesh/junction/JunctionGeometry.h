#pragma once

#include "coordinates/WorldCoordinate.h"
#include "graph/TrackStretch.h"
#include "junction/JunctionPair.h"
#include "junction/SleeperSpans.h"
#include "junction/TrackDimensions.h"
#include "junction/TrackLegPath.h"
#include "memory/CXSafePointer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TrackVertex;
class WorldCel;

// Stage states of the junction geometry: 0 not started, 1 waiting for
// another junction, 2 done, 3 failed (2 and 3 final).
inline constexpr int32_t kJunctionNotStarted = 0;
inline constexpr int32_t kJunctionWaiting = 1;
inline constexpr int32_t kJunctionDone = 2;
inline constexpr int32_t kJunctionFailed = 3;

// The geometry of a switch at a three-link vertex whose stretches are all
// procedural track: the trunk and two leg paths, where the inner gauge lines
// of the legs cross (the split), the cut lines at which the plain rails stop
// and the throw of the blades. Made once for the vertex and kept until it
// changes; stages keep their states so later callers see what is done.
//
// Made and used on the thread that builds the track's meshes; no lock.
class JunctionGeometry : public CXSafePointerTarget
{
public:
    // The first leg's rail at side 0, the second leg's at side 1, of a pair.
    struct RailLeg
    {
        JunctionGeometry* junction = nullptr;
        uint64_t leg = 0;
        uint64_t pair = 0;
        uint32_t side = 0;
    };
    using Pair = JunctionPair;
    // A switch blade: its extent along its own leg, the point where its outer
    // face clears the stock rail's gauge line, and its throw as a fraction of
    // the blade animation's full swing. Side 1 lies on the first leg.
    struct Blade
    {
        int32_t side = 0;
        float maxPosition = 1.0f;
        float start = 0.0f;
        float end = 0.0f;
        int16_t cellX = 0;
        int16_t cellY = 0;
        CXAutoReference<CachedSpline> spline;
        float fullWidthDistance = 0.0f;
        int16_t otherCellX = 0;
        int16_t otherCellY = 0;
        CXAutoReference<CachedSpline> otherSpline;
        float otherDistance = 0.0f;
    };
    // The bar that throws both blades, on the first leg.
    struct Stretcher
    {
        float position = 0.0f;
        float maxPosition = 1.0f;
        int16_t cellX = 0;
        int16_t cellY = 0;
        CXAutoReference<CachedSpline> spline;
    };

    // Null when the vertex cannot have a switch here: unsuitable is set when
    // the legs' geometry rules it out (no crossing, too sharp, not procedural
    // beyond the split), clear when a stretch is missing, a leg is shorter
    // than 1.5 m or a stretch is not procedural track. Runs every stage once;
    // junctionAt finds the switches the shared sleepers run on into.
    static std::unique_ptr<JunctionGeometry> Create(TrackVertex& vertex, TrackStretch* trunk, TrackStretch* first,
                                                    TrackStretch* second, const TrackDimensions& dims, bool& unsuitable,
                                                    const JunctionGeometryAt& junctionAt = {});
    ~JunctionGeometry();

    // The stages, in their order; each returns its stored state once final.
    int32_t SplitStage(float c, float d, const TrackDimensions& dims);
    int32_t SpanStage(const TrackDimensions& dims, const JunctionGeometryAt& junctionAt = {});
    int32_t WingRailStage(const TrackDimensions& dims);
    int32_t CheckRailStage();
    int32_t BladeStage(const TrackDimensions& dims);
    int32_t GetSplitState() const { return m_splitState; }
    int32_t GetSpanState() const { return m_spanState; }
    int32_t GetWingRailState() const { return m_wingRailState; }
    int32_t GetCheckRailState() const { return m_checkRailState; }
    int32_t GetBladeState() const { return m_bladeState; }
    const std::vector<SleeperSpan>& GetSpans() const { return m_spans; }
    const LegPairSummary& GetSummary() const { return m_summary; }
    const Blade& GetBlade(int i) const { return m_blades[size_t(i & 1)]; }
    const Stretcher& GetStretcher() const { return m_stretcher; }
    const Pair& GetPair() const { return m_pair; }
    TrackLegPath* GetTrunk() const { return m_trunk.get(); }
    TrackLegPath* GetLeg(int i) const { return i >= 0 && i < 2 ? m_legs[size_t(i)].get() : nullptr; }
    int32_t FindLeg(const TrackLegPath* path) const;
    const RailLeg& GetRailLeg(int side) const { return m_railLegs[size_t(side & 1)]; }
    void ReleaseLegs();

private:
    JunctionGeometry(TrackVertex& vertex, std::unique_ptr<TrackLegPath> trunk, std::unique_ptr<TrackLegPath> first,
                     std::unique_ptr<TrackLegPath> second);

    WorldCel* m_cel;
    uint32_t m_vertexId;
    std::unique_ptr<TrackLegPath> m_trunk;
    std::array<std::unique_ptr<TrackLegPath>, 2> m_legs;
    std::array<RailLeg, 2> m_railLegs;
    Pair m_pair;
    int32_t m_splitState = kJunctionNotStarted;
    int32_t m_spanState = kJunctionNotStarted;
    int32_t m_wingRailState = kJunctionNotStarted;
    int32_t m_checkRailState = kJunctionNotStarted;
    int32_t m_bladeState = kJunctionNotStarted;
    std::vector<SleeperSpan> m_spans;
    LegPairSummary m_summary;
    std::array<Blade, 2> m_blades;
    Stretcher m_stretcher;
};

// The leg's point at x, offset o along its side vector (the side turned
// round when side flag f is set); the segment index. The side vector and the
// tangent there are given when asked for.
int32_t LegOffsetPoint(TrackLegPath& leg, bool f, float x, float o, Zel::Vector3& point, Zel::Vector3* side = nullptr,
                       Zel::Vector3* tangent = nullptr, int32_t hint = -1);
// The stretch rail a cut of the rail leg falls on (0 left, 1 right).
int32_t RailSideOfCut(const JunctionGeometry::RailLeg& rail, float distance);
// Lines A + u a and B + v b in the plane: false (u, v untouched) when closer
// to parallel than 1e-4.
bool IntersectLines2D(const Zel::Vector3& A, const Zel::Vector3& a, const Zel::Vector3& B, const Zel::Vector3& b, float& u,
                      float& v);
// Where the first leg's gauge line (+half gauge) crosses the second's (-half
// gauge): state 2 with the distances on both legs, 3 when they do not cross.
int32_t FindGaugeLineCrossing(TrackLegPath& first, const TrackDimensions& a, TrackLegPath& second,
                              const TrackDimensions& b, float& c, float& d);
// The signed angle about z from u to v (positive anticlockwise).
float JunctionAngle(const Zel::Vector3& u, const Zel::Vector3& v);
// A blade's throw as a fraction of the animation's full 5 degree swing:
// the turn about its end that moves its full-width point by one flangeway.
float BladeMaxPosition(float flangeway, float bladeLength);
