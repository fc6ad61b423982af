/*
 * Checks two things a stretch reports about itself: the category bits that follow from its layer,
 * and the box around its curve, which is empty once an end vertex is missing.
 */
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

// Route and session files pick their stretches by these bits.
TEST(TrackStretchItemTests, CategoryMaskFollowsTheLayer)
{
    struct Case
    {
        uint8_t layer;
        uint32_t mask;
    };
    // Only the layer's top two bits matter, so both edges of each range of 64 are tried: 0..63
    // adds 8 to the base bit 1, 128..191 adds 16, and the other two ranges give 1 alone.
    const Case cases[] = {{0, 9}, {63, 9}, {64, 1}, {127, 1}, {128, 17}, {191, 17}, {192, 1}, {255, 1}};
    for (const Case& c : cases) {
        WorldCel cel;
        const uint32_t id = cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(50, 0)));
        TrackStretch& s = *cel.GetTrackStretch(id);
        s.SetLayer(c.layer);
        EXPECT_EQ(s.GetCategoryMask(), c.mask) << int(c.layer);
    }
}

TEST(TrackStretchItemTests, BoundsHoldTheWholeCurve)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0, 2)), b = cel.NewTrackVertex(At(100, 0, 6)),
                   c = cel.NewTrackVertex(At(180, 60, 6));
    TrackStretch& first = *cel.GetTrackStretch(cel.Connect(a, b));
    TrackStretch& second = *cel.GetTrackStretch(cel.Connect(b, c));
    WorldBox box;
    second.GetBounds(box);
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_NEAR(box.minX, 100.0f, 1e-3f);
    EXPECT_NEAR(box.maxX, 180.0f, 1e-3f);
    EXPECT_NEAR(box.minY, 0.0f, 1e-3f);
    EXPECT_NEAR(box.maxY, 60.0f, 1e-3f);
    // Every point of the curve lies inside, with no margin beyond its samples.
    for (float d = 0.0f; d <= second.GetLength(); d += 1.0f) {
        const WorldCoordinate p = second.PointAtDistanceFromStart(d);
        // The box comes from samples of the curve, and a point between two samples may lie
        // slightly outside it, hence the 5 cm.
        EXPECT_GE(p.x, box.minX - 0.05f);
        EXPECT_LE(p.x, box.maxX + 0.05f);
        EXPECT_GE(p.y, box.minY - 0.05f);
        EXPECT_LE(p.y, box.maxY + 0.05f);
    }
    first.GetBounds(box);
    EXPECT_NEAR(box.minZ, 2.0f, 1e-3f);
    EXPECT_NEAR(box.maxZ, 6.0f, 1e-3f);
}

TEST(TrackStretchItemTests, AStretchWithoutItsVerticesHasNoBounds)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(10, 0));
    TrackStretch& s = *cel.GetTrackStretch(cel.Connect(a, b));
    WorldBox box;
    s.GetBounds(box);
    EXPECT_FALSE(box.IsEmpty());
    cel.GetTrackVertex(b)->RemoveLink(int32_t(s.GetId()));
    s.SetEndVertexId(1, -1);
    // The box still holds the earlier result, so this also shows that GetBounds overwrites it. One
    // missing end is enough, as the start vertex is still there.
    s.GetBounds(box);
    EXPECT_TRUE(box.IsEmpty());
}
