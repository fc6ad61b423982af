/*
 * Checks how a TrackLegPath grows from a vertex along connected stretches, and how distances along
 * it turn into segments, positions, tangents and one combined spline. A path enters itself on the
 * stretches it covers, so the tests look from both sides: the path's segments and the stretch's
 * GetLegPath. The last test makes a switch's geometry and asks a path that arrives there for the
 * legs it continues on; it installs a maker shared by all vertices and has to remove it again.
 */
#include "junction/JunctionGeometry.h"
#include "junction/TrackLegPath.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TrackLegPathTests, APathGrowsThroughPlainVerticesOnly)
{
    MeshTestWorld w;
    // a --1-- b --2-- c --3-- d, and a junction at d.
    const uint32_t a = w.Vertex(0, 0), b = w.Vertex(1, 0), c = w.Vertex(2, 0), d = w.Vertex(3, 0);
    TrackStretch& first = w.Connect(a, b);
    w.Connect(b, c);
    w.Connect(c, d);
    w.Connect(d, w.Vertex(10, 3));
    w.Connect(d, w.Vertex(10, -3));
    // A wanted length of 0 still gives one segment, the stretch the path was started on.
    TrackLegPath path(w.cel.GetTrackVertex(a), &first, 1, 0.0f);
    EXPECT_EQ(path.GetSegmentCount(), 1);
    EXPECT_EQ(first.GetLegPath(0), &path);
    EXPECT_EQ(first.GetLegPathIndex(0), 0);
    // Whole stretches are added until the length is reached: 1.5 m needs a second 1 m stretch,
    // which makes the path 2 m long.
    path.EnsureLength(1.5f);
    EXPECT_EQ(path.GetSegmentCount(), 2);
    EXPECT_NEAR(path.GetLength(), 2.0f, 1e-4f);
    path.EnsureLength(100.0f); // stops at the junction
    EXPECT_EQ(path.GetSegmentCount(), 3);
    EXPECT_EQ(path.GetEndKind(), 2);
    // A distance beyond the 3 m path gives the last segment, not an error.
    EXPECT_EQ(path.FindSegment(50.0f), 2);
    Zel::Vector3 p;
    EXPECT_EQ(path.GetPosition(2.5f, p), 2);
    EXPECT_NEAR(p.x, 2.5f, 1e-3f);
    // Behind the start: level, straight back along the first stretch.
    EXPECT_EQ(path.GetPosition(-3.0f, p), 0);
    EXPECT_NEAR(p.x, -3.0f, 1e-3f);
    // Clear also takes the path off its stretches, whose lookups fall back to null and -1.
    path.Clear();
    EXPECT_EQ(first.GetLegPath(0), nullptr);
    EXPECT_EQ(first.GetLegPathIndex(0), -1);
}

TEST(TrackLegPathTests, BoundariesAndReversedStretches)
{
    MeshTestWorld w;
    const uint32_t a = w.Vertex(0, 0), b = w.Vertex(1, 0), c = w.Vertex(2, 0), d = w.Vertex(3, 0);
    // This stretch is stored from b to a while the path runs from a to b, so distances on its
    // segment count against the stretch's own direction.
    TrackStretch& first = w.Connect(b, a); // entered at its end: reversed
    TrackStretch& second = w.Connect(b, c);
    w.Connect(c, d);
    TrackLegPath path(w.cel.GetTrackVertex(a), &first, 1, 3.0f);
    ASSERT_EQ(path.GetSegmentCount(), 3);
    EXPECT_TRUE(path.GetSegment(0)->reversed);
    EXPECT_FALSE(path.GetSegment(1)->reversed);
    // The argument names the end by which the path enters the stretch: 1 for its end vertex here,
    // 0 for the start vertex of the next one.
    EXPECT_EQ(first.GetLegPath(1), &path); // by its end vertex
    EXPECT_EQ(second.GetLegPath(0), &path);
    Zel::Vector3 p;
    // Counted from a, 0.25 m lies at x = 0.25; read in the stretch's own direction it would be x =
    // 0.75.
    path.GetPosition(0.25f, p);
    EXPECT_NEAR(p.x, 0.25f, 1e-3f); // from a towards b
    const Zel::Vector3 t = path.GetTangent(0.25f);
    EXPECT_NEAR(t.x, 1.0f, 1e-4f);
    // On the boundary of segments 1 and 2: 2 from the end, 1 from below.
    const float boundary = path.GetSegment(2)->startDistance;
    // The boundary at 2 m belongs to both segments, and the second argument settles which one is
    // given: -1 picks the later, 0 and 1 the earlier.
    EXPECT_EQ(path.FindSegment(boundary, -1), 2);
    EXPECT_EQ(path.FindSegment(boundary, 0), 1);
    EXPECT_EQ(path.FindSegment(boundary, 1), 1);
    EXPECT_EQ(path.GetEndKind(), 1); // a dead end
    EXPECT_EQ(path.FindSegment(99.0f), 2);
}

TEST(TrackLegPathTests, TheCombinedSplineCoversTheWholePathAcrossCells)
{
    MeshTestWorld w;
    // A cell is 720 m wide, so b at 10 m in cell 1 lies at 730 m seen from cell 0. Both stretches
    // are 30 m long, 60 m together.
    const uint32_t a = w.cel.NewTrackVertex(WorldCoordinate(0, 0, 700, 0, 0, false));
    const uint32_t b = w.cel.NewTrackVertex(WorldCoordinate(1, 0, 10, 0, 0, false));
    const uint32_t c = w.cel.NewTrackVertex(WorldCoordinate(1, 0, 40, 0, 0, false));
    TrackStretch& first = w.Connect(a, b);
    w.Connect(b, c);
    TrackLegPath path(w.cel.GetTrackVertex(a), &first, 3, 40.0f);
    ASSERT_EQ(path.GetSegmentCount(), 2);
    // Each segment carries the shift from its own cell to that of the path's start, here one cell
    // east.
    EXPECT_FLOAT_EQ(path.GetSegment(1)->offset.x, 720.0f);
    EXPECT_EQ(path.GetSegment(1)->offset.z, 0.0f);
    CXAutoReference<CachedSpline> spline = path.BuildSpline();
    ASSERT_TRUE(spline);
    EXPECT_NEAR(spline->GetLength(), 60.0f, 1e-3f);
    const Zel::Vector3 end = spline->GetPositionAtDistance(spline->GetLength());
    // The spline is in the coordinates of the start's cell: 40 m in cell 1 plus 720 m gives 760 m.
    EXPECT_NEAR(end.x, 760.0f, 1e-2f);
    EXPECT_EQ(path.BuildSpline().Get(), spline.Get()); // clean: the same spline
    path.Clear();
}

namespace {

// Gives each stretch the same fixed dimensions, so junction geometry can be made without any track
// asset being loaded.
std::unique_ptr<TrackJunctionGeometryRecord> LegPathTestMaker(TrackVertex& vertex, bool& unsuitable)
{
    return JunctionGeometry::CreateForVertex(vertex, unsuitable, [](const TrackStretch&, TrackDimensions& dims) {
        dims = JunctionTestDims();
        return true;
    });
}

} // namespace

TEST(TrackLegPathTests, APathArrivingByATrunkContinuesAlongTheSwitchsLegs)
{
    Turnout t;
    // The maker is shared by all vertices, so it stays in force beyond this test unless it is set
    // back to null at the end.
    TrackVertex::SetJunctionGeometryMaker(LegPathTestMaker);
    // A path from the trunk's far end toward the switch.
    TrackVertex* west = t.w.cel.GetTrackVertex(uint32_t(t.trunk->GetStartVertexId()));
    ASSERT_NE(west, nullptr);
    TrackLegPath path(west, t.trunk, 1, 0.0f);
    auto* j = dynamic_cast<JunctionGeometry*>(t.V().EnsureJunctionGeometry());
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(path.GetJunctionLegPath(0), j->GetLeg(0));
    EXPECT_EQ(path.GetJunctionLegPath(1), j->GetLeg(1));
    // The turnout has two legs, so an index past them gives null.
    EXPECT_EQ(path.GetJunctionLegPath(2), nullptr);
    // Arriving by a leg is no continuation.
    TrackVertex* east = t.w.cel.GetTrackVertex(uint32_t(t.straight->GetEndVertexId()));
    TrackLegPath back(east, t.straight, 1, 0.0f);
    EXPECT_EQ(back.GetJunctionLegPath(0), nullptr);
    // A dead end has no switch.
    const TrackLegPath::Segment* record = nullptr;
    // Without a place to put the record the answer is -1, even though distance 1 lies on segment
    // 0.
    EXPECT_EQ(back.FindSegmentRecord(1.0f, nullptr), -1);
    EXPECT_EQ(back.FindSegmentRecord(1.0f, &record), 0);
    EXPECT_EQ(record, back.GetSegment(0));
    // Starts at the switch and leads away from it, so its far end is the plain vertex at x = 60.
    TrackLegPath away(&t.V(), t.straight, 1, 0.0f);
    EXPECT_EQ(away.GetJunctionLegPath(0), nullptr);
    // The geometry goes before its maker does; j and the legs got from it are not to be used after
    // this.
    t.V().DropJunctionGeometry();
    TrackVertex::SetJunctionGeometryMaker(nullptr);
}
