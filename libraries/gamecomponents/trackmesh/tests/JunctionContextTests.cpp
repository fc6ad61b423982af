#include "junction/JunctionGeometry.h"
#include "requests/StitchedMeshRequestJunctionRails.h"
#include "specs/SplineSpec29.h"
#include "splinemesh/ProceduralTrackMeshNode.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::unique_ptr<TrackJunctionGeometryRecord> JunctionContextTestMaker(TrackVertex& vertex, bool& unsuitable)
{
    return JunctionGeometry::CreateForVertex(vertex, unsuitable, [](const TrackStretch&, TrackDimensions& dims) {
        dims = JunctionTestDims();
        return true;
    });
}

// Vertices make their switch geometry with the test dimensions while it lives.
struct TestMaker
{
    TestMaker() { TrackVertex::SetJunctionGeometryMaker(JunctionContextTestMaker); }
    ~TestMaker() { TrackVertex::SetJunctionGeometryMaker(nullptr); }
};

// A turnout whose diverging leg starts with a stretch of the given length.
struct SplitLegTurnout
{
    MeshTestWorld w;
    ProceduralLookup lookup;
    uint32_t vertex = 0;
    TrackStretch* trunk = nullptr;
    TrackStretch* straight = nullptr;
    TrackStretch* divergingNear = nullptr;
    TrackStretch* divergingFar = nullptr;
    explicit SplitLegTurnout(float nearLength)
    {
        w.cel.SetTrackSpecLookup(&lookup);
        vertex = w.Vertex(0, 0);
        trunk = &w.Connect(w.Vertex(-60, 0), vertex);
        straight = &w.Connect(vertex, w.Vertex(60, 0));
        const float k = nearLength / std::sqrt(65.0f);
        const uint32_t mid = w.Vertex(8.0f * k, 1.0f * k);
        divergingNear = &w.Connect(vertex, mid);
        divergingFar = &w.Connect(mid, w.Vertex(60, 7.5f));
    }
};

} // namespace

TEST(JunctionContextTests, AThreeLinkVertexKeepsItsSwitchUntilItChanges)
{
    Turnout t;
    // Without a maker nothing is made.
    EXPECT_EQ(t.V().EnsureJunctionGeometry(), nullptr);
    TestMaker maker;
    auto* j = dynamic_cast<JunctionGeometry*>(t.V().EnsureJunctionGeometry());
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(t.V().EnsureJunctionGeometry(), j);
    // The legs come in order whatever the links' order: the first leaves left.
    EXPECT_EQ(t.diverging->GetLegPath(0), j->GetLeg(0));
    EXPECT_EQ(t.straight->GetLegPath(0), j->GetLeg(1));
    EXPECT_EQ(j->GetVertexId(), t.vertex);
    // Moving the vertex drops it, and the stretches forget its paths.
    WorldCoordinate p = t.V().GetPosition();
    p.y += 0.01f;
    t.V().SetPosition(p);
    EXPECT_EQ(t.V().GetJunctionGeometry(), nullptr);
    EXPECT_EQ(t.diverging->GetLegPath(0), nullptr);
    EXPECT_NE(t.V().EnsureJunctionGeometry(), nullptr);
    // A vertex of two links has none.
    TrackVertex* far = t.w.cel.GetTrackVertex(uint32_t(t.straight->GetEndVertexId()));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->EnsureJunctionGeometry(), nullptr);
}

TEST(JunctionContextTests, AVertexWhoseLegsMeetHeadOnIsUnsuitable)
{
    MeshTestWorld w;
    ProceduralLookup lookup;
    w.cel.SetTrackSpecLookup(&lookup);
    const uint32_t v = w.Vertex(0, 0);
    w.Connect(w.Vertex(-60, 0), v);
    w.Connect(v, w.Vertex(60, 0.0f));
    w.Connect(v, w.Vertex(60, 0.001f));
    TestMaker maker;
    TrackVertex& vertex = *w.cel.GetTrackVertex(v);
    EXPECT_EQ(vertex.EnsureJunctionGeometry(), nullptr);
    EXPECT_TRUE(vertex.IsJunctionGeometryUnsuitable());
    vertex.DropJunctionGeometry();
    EXPECT_FALSE(vertex.IsJunctionGeometryUnsuitable());
}

TEST(JunctionContextTests, EachLegStretchLearnsItsRailRangesBladesAndCuts)
{
    Turnout t;
    TestMaker maker;
    auto* j = dynamic_cast<JunctionGeometry*>(t.V().EnsureJunctionGeometry());
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(j->GetBladeState(), kJunctionDone);
    const TrackDimensions dims = JunctionTestDims();

    JunctionBuildContext first;
    EXPECT_EQ(j->RunStages(dims, first), kJunctionDone);
    EXPECT_EQ(first.splitState, kJunctionDone);
    EXPECT_EQ(first.bladeState, kJunctionDone);
    EXPECT_EQ(first.railsState, kJunctionDone);
    EXPECT_EQ(first.sleeperState, kJunctionDone);
    EXPECT_EQ(first.chairState, kJunctionDone);
    EXPECT_EQ(j->FillStretchContext(*t.diverging, dims, first), kJunctionDone);
    const float len = t.diverging->GetLength();
    // The first leg's first stretch carries both blades and the stretcher;
    // its right rail starts where the blade on it ends.
    EXPECT_EQ(first.hasBlades[0], 1);
    EXPECT_EQ(first.blades[0][0], &j->GetBlade(0));
    EXPECT_EQ(first.blades[0][1], &j->GetBlade(1));
    EXPECT_EQ(first.stretcher[0], &j->GetStretcher());
    EXPECT_EQ(first.hasBlades[1], 0);
    EXPECT_NEAR(first.rightRail[0], j->GetBlade(0).end / len, 1e-5f);
    EXPECT_EQ(first.rightRail[1], 1.0f);
    EXPECT_EQ(first.leftRail[0], 0.0f);
    ASSERT_EQ(first.railLegs.size(), 1u);
    EXPECT_EQ(first.railLegs[0], &j->GetRailLeg(0));
    std::vector<TrackCutRecord> cuts;
    EXPECT_TRUE(t.diverging->CollectCutRecords(1, 0.0f, len, cuts, 8));
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_FLOAT_EQ(cuts[0].first, j->GetPair().cuts[0].first);
    // Drawing the stretch again adds no second copy.
    JunctionBuildContext again;
    j->RunStages(dims, again);
    j->FillStretchContext(*t.diverging, dims, again);
    cuts.clear();
    t.diverging->CollectCutRecords(1, 0.0f, len, cuts, 8);
    EXPECT_EQ(cuts.size(), 1u);

    // The second leg: no blade references, its left rail shortened by the
    // blade lying on it, its cut on the left rail.
    JunctionBuildContext second;
    j->RunStages(dims, second);
    j->FillStretchContext(*t.straight, dims, second);
    EXPECT_EQ(second.hasBlades[0], 0);
    EXPECT_EQ(second.blades[0][0], nullptr);
    EXPECT_NEAR(second.leftRail[0], j->GetBlade(1).end / t.straight->GetLength(), 1e-5f);
    EXPECT_EQ(second.rightRail[0], 0.0f);
    cuts.clear();
    EXPECT_TRUE(t.straight->CollectCutRecords(0, 0.0f, t.straight->GetLength(), cuts, 8));
    ASSERT_EQ(second.railLegs.size(), 1u);
    EXPECT_EQ(second.railLegs[0]->side, 1u);

    // The trunk is no leg: nothing changes.
    JunctionBuildContext trunk;
    j->FillStretchContext(*t.trunk, dims, trunk);
    EXPECT_EQ(trunk.junction[0], nullptr);
    EXPECT_EQ(trunk.junction[1], nullptr);
    EXPECT_EQ(trunk.rightRail[0], 0.0f);
    EXPECT_TRUE(trunk.railLegs.empty());
}

TEST(JunctionContextTests, AShortFirstStretchLiesWithinTheBlade)
{
    SplitLegTurnout t(2.0f);
    TestMaker maker;
    auto* j = dynamic_cast<JunctionGeometry*>(t.w.cel.GetTrackVertex(t.vertex)->EnsureJunctionGeometry());
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(j->GetBladeState(), kJunctionDone);
    const float g = j->GetBlade(0).end;
    ASSERT_GT(g, 2.0f);
    const TrackDimensions dims = JunctionTestDims();
    JunctionBuildContext nearContext;
    j->RunStages(dims, nearContext);
    j->FillStretchContext(*t.divergingNear, dims, nearContext);
    EXPECT_EQ(nearContext.rightRail[0], 0.0f);
    EXPECT_EQ(nearContext.rightRail[1], 0.0f);
    EXPECT_EQ(nearContext.hasBlades[0], 1);

    // The leg's second stretch gets no blades; its rail starts where the
    // blade ends, measured from the stretch's own start.
    JunctionBuildContext farContext;
    j->RunStages(dims, farContext);
    j->FillStretchContext(*t.divergingFar, dims, farContext);
    EXPECT_EQ(farContext.hasBlades[0], 0);
    EXPECT_EQ(farContext.hasBlades[1], 0);
    EXPECT_EQ(farContext.blades[0][0], nullptr);
    EXPECT_EQ(farContext.blades[1][0], nullptr);
    const float e0 = farContext.segmentStart[0] + farContext.segmentStart[1];
    EXPECT_NEAR(e0, t.divergingNear->GetLength(), 0.01f);
    EXPECT_NEAR(farContext.rightRail[0], (g - e0) / t.divergingFar->GetLength(), 1e-4f);
    // The far stretch is found to lead to the same switch through its plain vertex.
    EXPECT_EQ(FindJunctionFromEnd(*t.divergingFar, 0), j);
    EXPECT_EQ(FindJunctionFromEnd(*t.divergingFar, 1), nullptr) << "a dead end";
}

TEST(JunctionContextTests, CheckRailsStretchTheirBodyBetweenTheirDistances)
{
    Turnout t;
    JunctionCheckRail rail;
    rail.legSpline = t.straight->GetCachedSpline();
    ASSERT_TRUE(rail.legSpline);
    const JunctionRailBank flat;
    // Main distance 20, end distance 10, flare 4, side 0 (offset to the left).
    StitchedMeshRequestTrackJunctionCheckRail check(KUID::Null(), ResourceHandle(), 0, 0, rail, 0.6f, 4.0f, 0, 20.0f, 10.0f,
                                                   flat);
    struct Case
    {
        Zel::Vector3 in;
        Zel::Vector3 out;
    };
    const Case cases[] = {
        {{0, -2, 0}, {15, 0.6f, 0}},     // halfway along the body
        {{0, 1, 0.1f}, {21, 0.6f, 0.1f}}, // beyond the main distance: its own length
        {{0, -5, 0}, {9, 0.6f, 0}},     // beyond the body's end
        {{0.1f, 0, 0}, {20, 0.5f, 0}},  // across: along the side vector (to the right)
    };
    for (const Case& c : cases) {
        const Zel::Vector3 p = check.Bend(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-3f) << c.in.y;
        EXPECT_NEAR(p.y, c.out.y, 1e-3f) << c.in.y;
        EXPECT_NEAR(p.z, c.out.z, 1e-3f) << c.in.y;
    }
    // Side 1 lies to the right.
    StitchedMeshRequestTrackJunctionCheckRail right(KUID::Null(), ResourceHandle(), 0, 0, rail, 0.6f, 4.0f, 1, 20.0f, 10.0f,
                                                   flat);
    EXPECT_NEAR(right.Bend(Zel::Vector3{0, 0, 0}).y, -0.6f, 1e-3f);
    // Banked, the cross-section turns about the track's centre line.
    JunctionRailBank bank;
    bank.degree = LinearRamp{1.0f, 0.0f};
    bank.limit = LinearRamp{1.0f, 0.0f};
    bank.curvature = LinearRamp{0.1f, 0.0f};
    StitchedMeshRequestTrackJunctionCheckRail banked(KUID::Null(), ResourceHandle(), 0, 0, rail, 0.6f, 4.0f, 0, 20.0f, 10.0f,
                                                    bank);
    const Zel::Vector3 onLine = banked.Bend(Zel::Vector3{0.6f, 0, 0});
    EXPECT_NEAR(onLine.y, 0.0f, 1e-4f);
    EXPECT_NEAR(onLine.z, 0.0f, 1e-4f);
    const Zel::Vector3 turned = banked.Bend(Zel::Vector3{0, 0, 0});
    EXPECT_NEAR(turned.y, 0.6f * std::cos(0.1f), 1e-4f);
    EXPECT_NEAR(turned.z, 0.6f * std::sin(0.1f), 1e-4f);
}

TEST(JunctionContextTests, WingRailsRunFromTheSeparationToTheirNose)
{
    Turnout t;
    JunctionWingRail rail;
    rail.legSpline = t.straight->GetCachedSpline();
    rail.nose = Zel::Vector3{10.0f, 0.5f, 0.0f};
    rail.splitDistance = 10.0f;
    rail.separationStart = 20.0f;
    const float width = 0.066f;
    StitchedMeshRequestTrackJunctionWingRail wing(KUID::Null(), ResourceHandle(), 0, 0, rail, 0.7f, width, 4.0f, 0,
                                                 JunctionRailBank());
    struct Case
    {
        Zel::Vector3 in;
        Zel::Vector3 out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {20, -0.7f, -0.002f}},             // the separation start, offset right for side 0
        {{0, -2, 0}, {15, -0.7f, -0.002f}},            // halfway to the nose
        {{0, 1, 0}, {21, -0.7f, -0.002f}},             // beyond: its own length
        {{0, -4, 0.1f}, {10, 0.5f + width * 0.5f, 0.098f}}, // the nose end, half a rail width aside
    };
    for (const Case& c : cases) {
        const Zel::Vector3 p = wing.Bend(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-3f) << c.in.y;
        EXPECT_NEAR(p.y, c.out.y, 1e-3f) << c.in.y;
        EXPECT_NEAR(p.z, c.out.z, 1e-3f) << c.in.y;
    }
    // Without a spline the mesh keeps its own coordinates.
    JunctionWingRail none;
    StitchedMeshRequestTrackJunctionWingRail bare(KUID::Null(), ResourceHandle(), 0, 0, none, 0.7f, width, 4.0f, 0,
                                                 JunctionRailBank());
    EXPECT_FLOAT_EQ(bare.Bend(Zel::Vector3{1, -4, 2}).y, -4.0f);
}

TEST(JunctionContextTests, OnlyABallastTrackDrawsAndItCutsItsRailsAtTheSwitch)
{
    MeshTestServices services;
    CXAutoReference<MeshTestAccessor> files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    services.meshes["bed.im"] = MeshTestStrip(10.0f, 3.0f, 4, "bed");
    files->Add("bed.im");
    const auto config = [](const char* type) {
        return std::string("kind \"procedural-track\"\nholvar-build 3.9\ntrack-type \"") + type +
               "\"\nmesh-table\n{\n  bed\n  {\n    mesh \"bed.im\"\n  }\n}\ntrack\n{\n  mesh-length 10\n  "
               "track-lod-tree\n  {\n    mesh \"bed\"\n  }\n}\n";
    };
    SplineSpec29ProceduralTrack sleepers(KUID(1000, 2, 0), files.Get(), MeshTestConfig(config("sleepers")));
    sleepers.Init();
    ASSERT_TRUE(sleepers.LinkSpecs());
    Turnout first;
    std::unique_ptr<TrackMeshNode> none = sleepers.CreateStretchMeshes(*first.diverging, 0.0f, 1.0f);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->Children().empty());
    EXPECT_EQ(sleepers.GetDimensions().state, 0) << "a part measures nothing";

    SplineSpec29ProceduralTrack ballast(KUID(1000, 3, 0), files.Get(), MeshTestConfig(config("ballast")));
    ballast.Init();
    ASSERT_TRUE(ballast.LinkSpecs());
    // The world goes before the specs its meshes use.
    Turnout t;
    TestMaker maker;
    ASSERT_EQ(ballast.GetDimensions().state, kJunctionDone);
    std::unique_ptr<TrackMeshNode> bed = ballast.CreateStretchMeshes(*t.diverging, 0.0f, 1.0f);
    ASSERT_NE(bed, nullptr);
    EXPECT_EQ(bed->Children().size(), 6u) << "60 m of ballast in copies of 10 m";
    // The switch was made on the way and its cut lies on the stretch.
    ASSERT_NE(t.V().GetJunctionGeometry(), nullptr);
    std::vector<TrackCutRecord> cuts;
    EXPECT_TRUE(t.diverging->CollectCutRecords(1, 0.0f, t.diverging->GetLength(), cuts, 8));
    // No wing or check rail meshes: no rail requests.
    auto* node = dynamic_cast<ProceduralTrackMeshNode*>(bed.get());
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->GetWingRails().empty());
    EXPECT_TRUE(node->GetCheckRails().empty());
}
