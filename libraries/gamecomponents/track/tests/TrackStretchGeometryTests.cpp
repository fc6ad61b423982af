/*
 * Checks what a stretch derives from its two end vertices: length, points, tangents, reference
 * cell, cached spline and cut records. Each test connects vertices in a small cell and queries the
 * stretch, whose curve is made on demand, with no build call. The shape also depends on the
 * neighbouring stretch, so a moved vertex can bend a stretch that does not end there. Resetting
 * the geometry detaches the spline from its owner and drops the cut records.
 */
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "spline/CachedSplineList.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Zel::Vector3 UnitTangentAt(TrackStretch& s, float fromStart)
{
    return s.GetCachedSpline()->GetTangentAtDistance(fromStart);
}

} // namespace

TEST(TrackStretchGeometryTests, ALoneStretchIsItsChord)
{
    WorldCel cel;
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(10, 20, 5)), cel.NewTrackVertex(At(70, 100, 5)));
    TrackStretch& stretch = *cel.GetTrackStretch(s);
    // The chord runs 60 m in x and 80 m in y on level ground, so its length is 100 and its unit
    // direction (0.6, 0.8).
    EXPECT_NEAR(stretch.GetLength(), 100.0f, 1e-3f);
    const WorldCoordinate mid = stretch.PointAtDistanceFromStart(50.0f);
    EXPECT_NEAR(mid.x, 40.0f, 1e-3f);
    EXPECT_NEAR(mid.y, 60.0f, 1e-3f);
    EXPECT_NEAR(stretch.GetEndDirection(0).x, 0.6f, 1e-5f);
    EXPECT_NEAR(stretch.GetEndDirection(1).y, -0.8f, 1e-5f); // pointing back into the stretch
    EXPECT_FALSE(stretch.GetCurve().IsPoint());
}

TEST(TrackStretchGeometryTests, JoinedStretchesMeetSmoothly)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0)),
                   c = cel.NewTrackVertex(At(180, 60));
    TrackStretch& first = *cel.GetTrackStretch(cel.Connect(a, b));
    TrackStretch& second = *cel.GetTrackStretch(cel.Connect(b, c));
    const Zel::Vector3 leaving = UnitTangentAt(first, first.GetLength());
    const Zel::Vector3 entering = UnitTangentAt(second, 0.0f);
    EXPECT_NEAR(leaving.x, entering.x, 1e-4f);
    EXPECT_NEAR(leaving.y, entering.y, 1e-4f);
    // Both curve: longer than their chords.
    EXPECT_GT(first.GetLength(), 100.0f);
    EXPECT_GT(second.GetLength(), 100.0f);
    // Moving the far vertex bends the first stretch anew.
    const float before = first.GetLength();
    // The first stretch ends at b, yet its tangent there takes c into account. With c at (200, 0)
    // all three vertices lie on one line, and the length falls back to the 100 m chord without a
    // reset from here.
    cel.GetTrackVertex(c)->SetPosition(At(200, 0));
    EXPECT_NEAR(first.GetLength(), 100.0f, 1e-3f);
    EXPECT_NE(first.GetLength(), before);
}

TEST(TrackStretchGeometryTests, ReferenceCellIsTheStartVertexCell)
{
    WorldCel cel;
    const uint32_t s = cel.Connect(cel.NewTrackVertex(WorldCoordinate(2, 0, 700, 0, 0, false)),
                                   cel.NewTrackVertex(WorldCoordinate(3, 0, 40, 0, 0, false)));
    TrackStretch& stretch = *cel.GetTrackStretch(s);
    EXPECT_EQ(stretch.GetReferenceCell().x, 2);
    // A cell is 720 m wide: 20 m remain from 700 to the edge and 40 m follow in cell 3.
    EXPECT_NEAR(stretch.GetLength(), 60.0f, 1e-3f);
    const WorldCoordinate end = stretch.PointAtDistanceFromStart(60.0f);
    EXPECT_EQ(end.cellX, 3);
    EXPECT_NEAR(end.x, 40.0f, 1e-2f);
    // This coefficient equals the start's x within cell 2, so the curve is held relative to the
    // reference cell.
    EXPECT_NEAR(stretch.GetCurve().x[3], 700.0f, 1e-3f);
}

TEST(TrackStretchGeometryTests, EndsTooFarApartGiveAPoint)
{
    WorldCel cel;
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(WorldCoordinate(30, 0, 0, 0, 0, false)));
    TrackStretch& stretch = *cel.GetTrackStretch(s);
    // Thirty cells are 21,600 m. The stretch then answers an exact zero, so code that divides by a
    // length has to allow for it.
    EXPECT_EQ(stretch.GetLength(), 0.0f);
    EXPECT_TRUE(stretch.GetCurve().IsPoint());
}

TEST(TrackStretchGeometryTests, TheWorldListSweepsIdleSplinesAndTheStretchMakesThemAgain)
{
    CachedSplineList list;
    WorldCel cel;
    cel.SetSplineList(&list);
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(30, 0)));
    TrackStretch& stretch = *cel.GetTrackStretch(s);
    const float length = stretch.GetLength();
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.DiscardAllUnused(), 1u);
    EXPECT_EQ(list.Count(), 0u);
    // The length is kept; the spline comes back on the next query.
    EXPECT_EQ(stretch.GetLength(), length);
    EXPECT_NEAR(stretch.PointAtDistanceFromStart(15.0f).x, 15.0f, 1e-3f);
    EXPECT_EQ(list.Count(), 1u);
    // A user's reference keeps it from the sweep; a geometry change detaches it.
    CXAutoReference<CachedSpline> user = stretch.GetCachedSpline();
    EXPECT_EQ(list.DiscardAllUnused(), 0u);
    // The reference in user keeps the spline alive here, only without an owner, until the Reset
    // below.
    stretch.ResetGeometry();
    EXPECT_EQ(user->GetOwner(), nullptr);
    user.Reset();
    cel.DeleteTrackStretch(s);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(TrackStretchGeometryTests, CutRecordsAreFoundBySideAndRangeAndGoWithTheGeometry)
{
    WorldCel cel;
    TrackStretch& stretch = *cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(50, 0))));
    stretch.GetLength();
    const struct
    {
        float first, second;
        int32_t side;
    } records[] = {{5, 6, 0}, {12, 30, 1}, {40, 48, 0}, {2, 41, 0}};
    for (const auto& r : records) {
        TrackCutRecord cut;
        cut.first = r.first;
        cut.second = r.second;
        cut.side = r.side;
        stretch.AddCutRecord(cut);
    }
    std::vector<TrackCutRecord> found;
    EXPECT_TRUE(stretch.CollectCutRecords(0, 0.0f, 10.0f, found, 4));
    ASSERT_EQ(found.size(), 2u); // 5..6 and the one whose first distance is 2
    EXPECT_EQ(found[1].first, 2.0f);
    found.clear();
    // The range is a start and a length, here 31 to 36 m; side 1 holds only 12..30, which ends
    // before it.
    EXPECT_FALSE(stretch.CollectCutRecords(1, 31.0f, 5.0f, found, 4));
    // Covers 35 to 45 m, where 40..48 begins; the limit of 1 caps the result whatever else
    // matches.
    EXPECT_TRUE(stretch.CollectCutRecords(0, 35.0f, 10.0f, found, 1));
    EXPECT_EQ(found.size(), 1u);
    stretch.ResetGeometry();
    EXPECT_FALSE(stretch.HasCutRecords());
}
