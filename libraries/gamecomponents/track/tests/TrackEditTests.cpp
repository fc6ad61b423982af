#include "TrackTestSupport.h"

#include "graph/GroundVertexRect.h"
#include "graph/TrackSearch.h"

#include <gtest/gtest.h>

TEST(TrackEditTests, MergingTwoTrackEndsJoinsTheirStretches)
{
    WorldCel cel;
    const uint32_t w = cel.NewTrackVertex(At(0, 0));
    const uint32_t a = cel.NewTrackVertex(At(100, 0));
    const uint32_t b = cel.NewTrackVertex(At(101, 0));
    const uint32_t e = cel.NewTrackVertex(At(200, 0));
    const uint32_t left = cel.Connect(w, a), right = cel.Connect(b, e);
    TrackVertex& va = *cel.GetTrackVertex(a);
    EXPECT_EQ(va.MergeWith(cel.GetTrackVertex(b), true), int32_t(a));
    EXPECT_EQ(cel.GetTrackVertex(b), nullptr);
    EXPECT_EQ(va.CountLinks(), 2);
    EXPECT_TRUE(va.HasLink(int32_t(left)));
    EXPECT_TRUE(va.HasLink(int32_t(right)));
    TrackStretch& r = *cel.GetTrackStretch(right);
    EXPECT_TRUE(r.GetStartVertexId() == int32_t(a) || r.GetEndVertexId() == int32_t(a));
    EXPECT_TRUE(r.GetStartVertexId() == int32_t(e) || r.GetEndVertexId() == int32_t(e));
    // The merged run is one line now.
    TrackGraphLine* line = cel.GetTrackStretch(left)->EnsureGraphLine();
    EXPECT_EQ(r.EnsureGraphLine(), line);
}

TEST(TrackEditTests, MergeRefusalsAndTheSurvivorRule)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0));
    const uint32_t b = cel.NewTrackVertex(At(50, 0));
    EXPECT_EQ(cel.GetTrackVertex(a)->MergeWith(nullptr, true), -1);
    EXPECT_EQ(cel.GetTrackVertex(a)->MergeWith(cel.GetTrackVertex(a), true), -1);

    // A raised vertex survives a plain one, whichever is dropped.
    cel.GetTrackVertex(b)->SetRaisedMark(true, false);
    EXPECT_EQ(cel.GetTrackVertex(a)->MergeWith(cel.GetTrackVertex(b), false), int32_t(b));
    EXPECT_NE(cel.GetTrackVertex(a), nullptr); // kept when not asked to delete

    // A junction of four cannot take two more stretches: nothing changes.
    const uint32_t hub = cel.NewTrackVertex(At(500, 0));
    for (int i = 0; i < 4; ++i)
        cel.Connect(hub, cel.NewTrackVertex(At(600, float(i * 50))));
    const uint32_t end = cel.NewTrackVertex(At(400, 0));
    const uint32_t s1 = cel.Connect(end, cel.NewTrackVertex(At(300, 0)));
    EXPECT_EQ(cel.GetTrackVertex(end)->MergeWith(cel.GetTrackVertex(hub), true), -1);
    EXPECT_EQ(cel.GetTrackVertex(hub)->CountLinks(), 4);
    EXPECT_EQ(cel.GetTrackVertex(end)->CountLinks(), 1);
    EXPECT_TRUE(cel.GetTrackVertex(end)->HasLink(int32_t(s1)));
}

TEST(TrackEditTests, MergingTheTwoEndsOfOneStretchDropsThatStretch)
{
    WorldCel cel;
    const uint32_t w = cel.NewTrackVertex(At(0, 0));
    const uint32_t a = cel.NewTrackVertex(At(100, 0));
    const uint32_t b = cel.NewTrackVertex(At(110, 0));
    const uint32_t e = cel.NewTrackVertex(At(200, 0));
    const uint32_t in = cel.Connect(w, a), shortOne = cel.Connect(a, b), out = cel.Connect(b, e);
    EXPECT_EQ(cel.GetTrackVertex(a)->MergeWith(cel.GetTrackVertex(b), true), int32_t(a));
    EXPECT_EQ(cel.GetTrackStretch(shortOne), nullptr);
    TrackVertex& va = *cel.GetTrackVertex(a);
    EXPECT_EQ(va.CountLinks(), 2);
    EXPECT_TRUE(va.HasLink(int32_t(in)));
    EXPECT_TRUE(va.HasLink(int32_t(out)));
    // No stretch is left with an end missing.
    cel.Stretches().ForEach([](WorldListItem* item) {
        auto* s = static_cast<TrackStretch*>(item);
        EXPECT_NE(s->GetStartVertexId(), -1);
        EXPECT_NE(s->GetEndVertexId(), -1);
    });
}

TEST(TrackEditTests, DeletingTheTrackOfAnAreaTakesTheEndsItLeavesBare)
{
    // w -- j -- e, and a spur j -- s held by scenery: deleting the area round j.
    WorldCel cel;
    const uint32_t w = cel.NewTrackVertex(At(0, 0));
    const uint32_t j = cel.NewTrackVertex(At(100, 0));
    const uint32_t e = cel.NewTrackVertex(At(200, 0));
    const uint32_t s = cel.NewTrackVertex(At(150, 60));
    const uint32_t beyond = cel.NewTrackVertex(At(300, 0));
    cel.Connect(w, j);
    cel.Connect(j, e);
    const uint32_t kept = cel.Connect(e, beyond);
    const uint32_t scenery = cel.Connect(j, s);
    cel.GetTrackStretch(scenery)->SetStateFlags(cel.GetTrackStretch(scenery)->GetStateFlags() |
                                                 TrackStretch::kFlagSceneryTrack);

    cel.DeleteTrackInGridRect(GroundVertexRect()); // empty: nothing
    EXPECT_EQ(cel.CountStretches(), 4u);

    const int32_t col = GroundVertexRect::IndexOf(0, 100.0f), row = GroundVertexRect::IndexOf(0, 0.0f);
    cel.DeleteTrackInGridRect(GroundVertexRect::Of(col, col, row, row));
    EXPECT_EQ(cel.GetTrackVertex(w), nullptr);  // left bare
    EXPECT_NE(cel.GetTrackVertex(e), nullptr);  // still on the kept stretch
    EXPECT_NE(cel.GetTrackVertex(j), nullptr);  // still holds the scenery's track
    EXPECT_NE(cel.GetTrackStretch(scenery), nullptr);
    EXPECT_NE(cel.GetTrackStretch(kept), nullptr);
    EXPECT_EQ(cel.CountStretches(), 2u);
    EXPECT_EQ(cel.GetTrackVertex(j)->CountLinks(), 1);

    // Plain track alone in the area: every vertex inside goes, and the bare ends with it.
    cel.DeleteTrackInGridRect(GroundVertexRect::Of(-100, 100, -100, 100));
    EXPECT_EQ(cel.CountStretches(), 1u); // the scenery's own track stays
    EXPECT_EQ(cel.GetTrackVertex(e), nullptr);
    EXPECT_EQ(cel.GetTrackVertex(beyond), nullptr);
}

TEST(TrackEditTests, SceneryObjectsAtVerticesDecideMergesAndStayOnAreaDeletes)
{
    FakeTrackObject station(kTrackObjectReported | kTrackObjectPrimary), shed(kTrackObjectReported),
        extra[4] = {FakeTrackObject(1), FakeTrackObject(1), FakeTrackObject(1), FakeTrackObject(1)};
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(5, 0)), c = cel.NewTrackVertex(At(9, 0));
    TrackVertex& va = *cel.GetTrackVertex(a);
    EXPECT_FALSE(va.AttachSceneryObject(nullptr));
    EXPECT_TRUE(va.AttachSceneryObject(&shed));
    EXPECT_EQ(va.GetPrimaryObject(), nullptr);
    EXPECT_TRUE(va.AttachSceneryObject(&station));
    EXPECT_TRUE(va.AttachSceneryObject(&station)); // listed already
    EXPECT_EQ(va.GetPrimaryObject(), &station);
    EXPECT_TRUE(va.AttachSceneryObject(&extra[0]));
    EXPECT_TRUE(va.AttachSceneryObject(&extra[1]));
    EXPECT_FALSE(va.AttachSceneryObject(&extra[2])); // a fifth
    EXPECT_EQ(va.GetSceneryObject(1), &station);
    EXPECT_EQ(va.GetSceneryObject(4), nullptr);
    EXPECT_TRUE(va.DetachSceneryObject(&extra[1]));
    EXPECT_FALSE(va.DetachSceneryObject(&extra[1]));

    // Both with scenery: refused. One with scenery: it survives, whichever is dropped.
    ASSERT_TRUE(cel.GetTrackVertex(b)->AttachSceneryObject(&shed));
    EXPECT_TRUE(va.SharesSceneryObjectWith(cel.GetTrackVertex(b)));
    EXPECT_EQ(va.MergeWith(cel.GetTrackVertex(b), true), -1);
    EXPECT_EQ(cel.GetTrackVertex(c)->MergeWith(&va, false), int32_t(a));

    // An area delete takes the plain track but leaves the vertices scenery uses,
    // also when they are left bare by a stretch going from its other end.
    const uint32_t s = cel.Connect(a, cel.NewTrackVertex(At(50, 0)));
    cel.DeleteTrackInGridRect(GroundVertexRect::Of(-10, 10, -10, 10));
    EXPECT_NE(cel.GetTrackVertex(a), nullptr);
    EXPECT_EQ(cel.GetTrackStretch(s), nullptr);
    EXPECT_NE(cel.GetTrackVertex(b), nullptr);
    EXPECT_EQ(cel.GetTrackVertex(c), nullptr);

    // A search passing the vertex reports its primary object before the junction's lever.
    FakeTrackObject lever(kTrackObjectReported | kTrackObjectJunction);
    const uint32_t w = cel.NewTrackVertex(At(-50, 0));
    const uint32_t in = cel.Connect(w, a);
    va.SetJunctionObject(&lever);
    TrackSearch search;
    search.Init(nullptr, Trackpos(&cel, in, 0.0f, cel.GetTrackStretch(in)->GetStartVertexId() == int32_t(w) ? 1 : 0),
                cel.GetTrackStretch(in)->GetStartVertexId() == int32_t(w) ? 1 : 0, 25000.0f);
    EXPECT_EQ(search.SearchNext(), &station);
    EXPECT_EQ(search.SearchNext(), &lever);
    va.SetJunctionObject(nullptr);
    // A vertex that goes lets go of its objects.
    cel.DeleteTrackVertex(a);
}
