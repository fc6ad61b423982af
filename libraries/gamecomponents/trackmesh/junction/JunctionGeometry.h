#pragma once

#include "coordinates/WorldCoordinate.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "junction/CustomSleepers.h"
#include "junction/JunctionPair.h"
#include "junction/SleeperSpans.h"
#include "junction/TrackDimensions.h"
#include "junction/TrackLegPath.h"
#include "memory/CXSafePointer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TrackVertex;
class WorldCel;
class JunctionGeometry;

// Stage states of the junction geometry: 0 not started, 1 waiting for
// another junction, 2 done, 3 failed (2 and 3 final).
inline constexpr int32_t kJunctionNotStarted = 0;
inline constexpr int32_t kJunctionWaiting = 1;
inline constexpr int32_t kJunctionDone = 2;
inline constexpr int32_t kJunctionFailed = 3;

// The first leg's rail at side 0, the second leg's at side 1, of a pair.
struct JunctionRailLeg
{
    JunctionGeometry* junction = nullptr;
    uint64_t leg = 0;
    uint64_t pair = 0;
    uint32_t side = 0;
};

// A switch blade: its extent along its own leg, the point where its outer
// face clears the stock rail's gauge line, and its throw as a fraction of
// the blade animation's full swing. Side 1 lies on the first leg.
struct JunctionBladeRecord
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
struct JunctionStretcherRecord
{
    float position = 0.0f;
    float maxPosition = 1.0f;
    int16_t cellX = 0;
    int16_t cellY = 0;
    CXAutoReference<CachedSpline> spline;
};

// What the stretch being drawn learns of the switch its end leads to: how far
// its plain rails may run, which blades and stretcher belong to which of its
// ends, which wing and check rails to request, the stage states that decide
// what the procedural track draws, and the range for ordinary sleepers and
// chairs. Ranges are fractions of the stretch; made for one drawing.
struct JunctionBuildContext
{
    float segmentStart[2] = {0.0f, 0.0f};
    float segmentEnd[2] = {0.0f, 0.0f};
    int32_t splitState = 0;
    int32_t railsState = 0;
    std::vector<const JunctionRailLeg*> railLegs;
    int32_t sleeperState = 0;
    float plainStart = 0.0f;
    float plainEnd = 1.0f;
    uint8_t customSleepersNeeded = 0;
    std::vector<StretchChunkEntry> customSleepers;
    int32_t chairState = 0;
    uint8_t junctionChairsNeeded = 0;
    std::vector<StretchChunkEntry> junctionChairs;
    int32_t bladeState = 0;
    float leftRail[2] = {0.0f, 1.0f};
    float rightRail[2] = {0.0f, 1.0f};
    uint8_t hasBlades[2] = {0, 0};
    const JunctionBladeRecord* blades[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    const JunctionStretcherRecord* stretcher[2] = {nullptr, nullptr};
    // The switch whose records the references point into, per end.
    const JunctionGeometry* junction[2] = {nullptr, nullptr};
};

// The geometry of a switch at a three-link vertex whose stretches are all
// procedural track: the trunk and two leg paths, where the inner gauge lines
// of the legs cross (the split), the cut lines at which the plain rails stop
// and the throw of the blades. Made once for the vertex and kept until it
// changes; stages keep their states so later callers see what is done.
//
// Made and used on the thread that builds the track's meshes; no lock.
class JunctionGeometry : public CXSafePointerTarget, public TrackJunctionGeometryRecord
{
public:
    using RailLeg = JunctionRailLeg;
    using Pair = JunctionPair;
    using Blade = JunctionBladeRecord;
    using Stretcher = JunctionStretcherRecord;

    // Null when the vertex cannot have a switch here: unsuitable is set when
    // the legs' geometry rules it out (no crossing, too sharp, not procedural
    // beyond the split), clear when a stretch is missing, a leg is shorter
    // than 1.5 m or a stretch is not procedural track. Runs every stage once;
    // junctionAt finds the switches the shared sleepers run on into.
    static std::unique_ptr<JunctionGeometry> Create(TrackVertex& vertex, TrackStretch* trunk, TrackStretch* first,
                                                    TrackStretch* second, const TrackDimensions& dims, bool& unsuitable,
                                                    const JunctionGeometryAt& junctionAt = {});
    ~JunctionGeometry() override;

    // The record of a vertex as the vertex asks for it: its trunk and its
    // two legs in order (the first leaving to the left of the second), the
    // dimensions of the first leg's track. Null with the flag clear when the
    // vertex is no three-link junction or no dimensions are known.
    using DimensionsOf = std::function<bool(const TrackStretch& stretch, TrackDimensions& dims)>;
    static std::unique_ptr<JunctionGeometry> CreateForVertex(TrackVertex& vertex, bool& unsuitable,
                                                             const DimensionsOf& dimensionsOf);
    // Installs the maker every vertex uses: the dimensions of the first
    // leg's procedural-track spec, found by its asset.
    static void InstallVertexMaker();

    // What a stretch drawn near the switch needs: the stages a drawing may
    // still advance, then the context's copies of their states (2 when all
    // the switch's sleepers are laid, 3 otherwise).
    int32_t RunStages(const TrackDimensions& dims, JunctionBuildContext& context,
                      const JunctionGeometryAt& junctionAt = {});
    // The stretch's share of the switch: per end led to a leg, the range the
    // plain rail replaced by a blade keeps, the blades and stretcher of the
    // first leg's first stretch, and copies of the cuts falling on it (made
    // relative to the stretch) with the rail legs whose rails it carries.
    int32_t FillStretchContext(TrackStretch& stretch, const TrackDimensions& dims, JunctionBuildContext& context) const;
    uint32_t GetVertexId() const { return m_vertexId; }

    // The custom sleepers' stages and lists, one spline and one side list
    // of parked chunks per leg.
    struct CustomSleeperStages
    {
        int32_t spline = kJunctionNotStarted;
        int32_t join[2] = {kJunctionNotStarted, kJunctionNotStarted};
        int32_t continuation = kJunctionNotStarted;
        int32_t customSleepers = kJunctionNotStarted;
        int32_t layout = kJunctionNotStarted;
        bool running = false;
    };
    CustomSleeperStages& SleeperStages() { return m_sleeperStages; }
    const CustomSleeperStages& SleeperStages() const { return m_sleeperStages; }
    CustomSleepersSpline* GetCustomSleepersSpline(int leg) const { return m_sleeperSplines[size_t(leg & 1)].Get(); }
    void SetCustomSleepersSpline(int leg, const CXAutoReference<CustomSleepersSpline>& spline)
    {
        m_sleeperSplines[size_t(leg & 1)] = spline;
    }
    std::vector<CXAutoReference<CustomSleeperChunk>>& SideList(int leg) { return m_sideLists[size_t(leg & 1)]; }
    // A switch whose sleepers were joined with these: it goes with this one.
    void AddPartner(uint32_t vertexId);
    WorldCel* GetCel() const { return m_cel; }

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
    void ReleaseLegs() override;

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
    CustomSleeperStages m_sleeperStages;
    std::array<CXAutoReference<CustomSleepersSpline>, 2> m_sleeperSplines;
    std::array<std::vector<CXAutoReference<CustomSleeperChunk>>, 2> m_sideLists;
    std::vector<uint32_t> m_partners;
};

// The switch an end of the stretch leads to, through plain vertices (16
// stretches at most), its geometry made on the way; null at a dead end, a
// four-link vertex or a vertex without switch geometry.
JunctionGeometry* FindJunctionFromEnd(TrackStretch& stretch, int end);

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
