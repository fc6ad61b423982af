/*
 * Checks picking on small track graphs with known positions, seen through a camera set by hand.
 * Each test makes a W2WorldState and does its work inside OnWorld, which hands the body to
 * RunPostedJob. There Camera runs first, because a pick depends on the view, and then a WorldCel
 * is filled with vertices and stretches. PickVertex answers with a vertex id or -1, while
 * PickTrackpos and RefinePick return whether they found a position and write it to the Trackpos
 * they are given.
 */
#include "graph/TrackPicking.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"
#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trackpickingtest {

constexpr float kPi = 3.14159265f;

// From (100, 0, 30), looking north and 0.25 rad down.
void Camera(W2WorldState& world)
{
    world.SetFocusCoordinate(WorldCoordinate(0, 0, 100.0f, 0.0f, 30.0f, true));
    // The view meets the ground 30 / tan(0.25), about 117.5 m, north of the camera, so the
    // vertices around y = 120 lie near the middle of the screen. Another height or angle could
    // change which picks are near enough.
    world.SetFocusDirection(W2Quaternion::AboutAxis({1.0f, 0.0f, 0.0f}, kPi / 2 - 0.25f));
    world.SetCameraProjection(kPi / 3, 0.0f);
    world.SetScreenSize(1600, 900);
}

template <typename F>
void OnWorld(W2WorldState& world, F&& body)
{
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it. The bodies
    // capture locals by reference, so the job has to be finished before this returns.
    ASSERT_TRUE(vosktest::RunPostedJob(world, body));
}

TEST(TrackPicking, AVertexUnderTheMouseButNeverTheExcludedOne)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("IView3D"));
    OnWorld(world, [&] {
        Camera(world);
        WorldCel cel(&world);
        const uint32_t a = cel.NewTrackVertex(At(100, 120, 0));
        const uint32_t b = cel.NewTrackVertex(At(101, 120, 0));
        const uint32_t far = cel.NewTrackVertex(At(100, 400, 0));
        // Only a and far get track. b stays without any, and the KUID filter check below relies on
        // that.
        cel.Connect(a, far);
        // The nearer on screen wins; a later one at an equal distance too.
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(100.2f, 120, 0), nullptr, -1, false, nullptr), int32_t(a));
        // The point is 0.9 m from a and 0.1 m from b.
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(100.9f, 120, 0), nullptr, -1, false, nullptr), int32_t(b));
        // With a excluded, b is taken from 0.8 m away although a is only 0.2 m away.
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(100.2f, 120, 0), nullptr, int32_t(a), false, nullptr), int32_t(b));
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(100, 400, 0), nullptr, int32_t(far), false, nullptr), -1)
            << "the only vertex near is the excluded one";
        // Too far from every vertex, or behind the camera.
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(115, 120, 0), nullptr, -1, false, nullptr), -1);
        // The camera stands at y = 0 and looks north, so this vertex is behind it and is not
        // picked even from its exact position.
        cel.NewTrackVertex(At(100, -20, 0));
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(100, -20, 0), nullptr, -1, false, nullptr), -1);
        // An empty tag filter passes nothing; no filter passes all.
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(100.2f, 120, 0), nullptr, -1, false, ""), -1);
        // A raised vertex is picked only with a KUID filter, which a vertex
        // without track passes.
        cel.GetTrackVertex(b)->SetRaisedMark(true, false);
        // The raised b is passed over at 0.1 m, and a is taken at 0.9 m.
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(100.9f, 120, 0), nullptr, -1, false, nullptr), int32_t(a));
        const KUID any{1, 2, 0};
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(100.9f, 120, 0), &any, -1, false, nullptr), int32_t(b));
        // With track required, a vertex without track whose cache cannot be
        // worked out still counts as track.
        EXPECT_EQ(TrackPicking::PickVertex(cel, At(100.2f, 120, 0), nullptr, -1, true, nullptr), int32_t(a));
    });
}

TEST(TrackPicking, APositionAlongTheTrackUnderTheMouseOnTheAskedLayers)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("IView3D"));
    OnWorld(world, [&] {
        Camera(world);
        WorldCel cel(&world);
        // The two vertices may be made in either order, so their ids are not fixed, but the
        // stretch starts at x = 80 whichever comes first. Distances below count from there: x =
        // 110 is 30 m along.
        const uint32_t low = cel.Connect(cel.NewTrackVertex(At(80, 150, 0)), cel.NewTrackVertex(At(120, 150, 0)), 0);
        const uint32_t high = cel.Connect(cel.NewTrackVertex(At(80, 160, 0)), cel.NewTrackVertex(At(120, 160, 0)), 5);
        Trackpos found;
        ASSERT_TRUE(TrackPicking::PickTrackpos(cel, At(110, 150, 0), found, true, true, 0.0f, -1, 0));
        EXPECT_EQ(found.stretchId, int32_t(low));
        EXPECT_NEAR(found.GetDistanceFromStart(), 30.0f, 0.26f);
        // Layer 5 alone: the other stretch's position.
        ASSERT_TRUE(TrackPicking::PickTrackpos(cel, At(110, 150, 0), found, true, true, 0.0f, 5, int16_t(0x8000)));
        // The mouse is still over the stretch at y = 150. The other one, 10 m further north, is
        // taken because the layer choice drops the nearer.
        EXPECT_EQ(found.stretchId, int32_t(high));
        // Layers 1..4: nothing.
        EXPECT_FALSE(TrackPicking::PickTrackpos(cel, At(110, 150, 0), found, true, true, 0.0f, 1, 4));
        // A filter that hides every stretch.
        EXPECT_FALSE(TrackPicking::PickTrackpos(cel, At(110, 150, 0), found, true, true, 0.0f, -1, 0,
                                                [](TrackStretch&) { return false; }));
        // The nearest position on one stretch near a given one.
        const Trackpos near =
            TrackPicking::NearestTrackposOnStretch(cel, At(95, 150, 0), Trackpos(&cel, low, 10.0f, 1), 10.0f);
        // The search covers 10 m either way from distance 10, so 0 to 20, and x = 95 lies at 95 -
        // 80 = 15.
        EXPECT_NEAR(near.GetDistanceFromStart(), 15.0f, 0.26f);
        const Trackpos capped =
            TrackPicking::NearestTrackposOnStretch(cel, At(115, 150, 0), Trackpos(&cel, low, 10.0f, 1), 10.0f);
        // x = 115 would be 35 m along, so the answer stops at the end of the range, 10 + 10 = 20.
        EXPECT_NEAR(capped.GetDistanceFromStart(), 20.0f, 0.26f) << "within the range only";
    });
}

TEST(TrackPicking, RefiningOnAMissingStretchLeavesThePosition)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("IView3D"));
    OnWorld(world, [&] {
        Camera(world);
        WorldCel cel(&world);
        // The cel is still empty, so there is no stretch with id 40.
        Trackpos missing(&cel, 40, 3.0f, 1);
        EXPECT_FALSE(TrackPicking::RefinePick(cel, At(0, 0, 0), missing));
        // Compared exactly: a failed refine must leave the distance as it was, not work it out
        // again.
        EXPECT_EQ(missing.distance, 3.0f);
        const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 100, 0)), cel.NewTrackVertex(At(0, 140, 0)));
        Trackpos on(&cel, s, 0.0f, 1);
        EXPECT_FALSE(TrackPicking::RefinePick(cel, At(50, 120, 0), on)) << "nothing within 10 m";
        // The position starts at distance 0 and moves to the point beside the mouse, 120 - 100 =
        // 20 m along, with the mouse 3 m to the side.
        EXPECT_TRUE(TrackPicking::RefinePick(cel, At(3, 120, 0), on));
        EXPECT_NEAR(on.GetDistanceFromStart(), 20.0f, 0.01f);
    });
}

} // namespace trackpickingtest
