/*
 * Checks the height, track and water effectors on a small loaded ground. Each effector is bound to
 * the ground by Init, is given its settings, and is then applied around a world coordinate; the
 * results are read back through vertex accessors or the sections' water cells. The height tests
 * pass no undo buffer, while the water tests pass one and count its records between BeginStep and
 * EndStep.
 */
#include "groundedit/EditorGroundEffectors.h"

#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "sections/GSECTION.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace groundeffectortests
{

// A 2 x 2-section ground: cells (0, 0), (1, 0), (0, 1) and (1, 1), all loaded.
class Ground2x2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int16_t y = 0; y < 2; ++y)
            for (int16_t x = 0; x < 2; ++x)
            {
                GSECTION* s = ground.AddSection(PackedCellKey(x, y), GSECTION::kTagClassic);
                ASSERT_NE(s, nullptr);
                s->LoadNow();
                // Indexed by row first, so section (x, y) is sections[y][x].
                sections[y][x] = s;
            }
    }
    float Height(int16_t cx, int16_t cy, float x, float y)
    {
        GroundVertexAccessorRef v = ground.GetVertexAccessorAt(WorldCoordinate(cx, cy, x, y, 0.0f, true));
        // NAN fails both the equality and the nearness checks, so a missing vertex cannot pass for
        // a height of 0.
        return v ? v->GetHeight() : NAN;
    }
    bool Water(int sx, int sy, int ix, int iy, float& level) { return sections[sy][sx]->GetWaterHeight(ix, iy, level); }

    // Declared before the ground, which is built on it and must be destroyed first.
    GroundWorkerHost host;
    Ground ground{host};
    GSECTION* sections[2][2] = {};
};

TEST_F(Ground2x2, HeightBrushesKeepTheRadiusAndTheLimits)
{
    GEAdjustHeight raise(5000.0f);
    raise.Init(ground, nullptr);
    GroundEffector::ApplyBrush(raise, WorldCoordinate(0, 0, 300.0f, 300.0f, 0.0f, true), 20.0f);
    EXPECT_FLOAT_EQ(Height(0, 0, 300, 300), 3000.0f) << "the centre is clamped to +3000 m";
    EXPECT_FLOAT_EQ(Height(0, 0, 320, 300), 0.0f) << "a vertex at the radius is untouched";
    // The vertex starts from the +3000 left by the raise: 3000 - 9000 = -6000, which the limit
    // cuts to -3000. A lowering by 5000 would stop at -2000 and never reach the limit.
    GEAdjustHeight lower(-9000.0f);
    lower.Init(ground, nullptr);
    GroundEffector::ApplyBrush(lower, WorldCoordinate(0, 0, 300.0f, 300.0f, 0.0f, true), 20.0f);
    EXPECT_FLOAT_EQ(Height(0, 0, 300, 300), -3000.0f);

    struct Case
    {
        float strength, scale;
        float x, y;
        float expected; // from 0 towards 100 at the reference
    };
    // With strength 0 the weight fades with distance over the 40 m radius. Any other strength here
    // replaces the fade by strength x scale: at 30 m the fade alone would give 25, yet 50 is
    // expected, and 0.5 x 4 = 2 is cut to 1, giving 100 and not 200.
    const Case cases[] = {
        {0.0f, 1.0f, 500, 500, 100.0f},          // weight 1 at the centre
        {0.0f, 1.0f, 510, 500, 100.0f * 0.75f},  // weight 1 - 10/40
        {0.5f, 1.0f, 530, 500, 50.0f},           // strength: half-way everywhere
        {0.5f, 4.0f, 510, 500, 100.0f},          // clamped to 1
    };
    for (const Case& c : cases)
    {
        GESetHeight level;
        level.Init(ground, nullptr);
        level.strength = c.strength;
        level.strengthScale = c.scale;
        level.targetHeight = 100.0f;
        level.reference = WorldCoordinate(0, 0, 500.0f, 500.0f, 0.0f, true);
        GroundVertexAccessorRef v = ground.GetVertexAccessorAt(WorldCoordinate(0, 0, c.x, c.y, 0.0f, true));
        ASSERT_TRUE(v);
        v->SetHeight(0.0f);
        // Lets go of the vertex before the brush works on the same ground.
        v.reset();
        GroundEffector::ApplyBrush(level, WorldCoordinate(0, 0, 500.0f, 500.0f, 0.0f, true), 40.0f);
        EXPECT_NEAR(Height(0, 0, c.x, c.y), c.expected, 1e-3f) << c.strength << " " << c.x;
        // Back to flat for the next case.
        GESetHeight flat;
        flat.Init(ground, nullptr);
        flat.strength = 1.0f;
        // The 60 m radius is wider than the 40 m brush above, so no height from this case is left
        // for the next one.
        GroundEffector::ApplyBrush(flat, WorldCoordinate(0, 0, 500.0f, 500.0f, 0.0f, true), 60.0f);
    }

    // A sloped plane: 1 m per 10 m east of the reference.
    GESetHeight slope;
    slope.Init(ground, nullptr);
    slope.strength = 1.0f;
    slope.reference = WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f, true);
    // The height follows the signed distance from the reference: 20 m east gives 0.1 x 20 = 2, and
    // 10 m west gives -1. With strength 1 there is no fade towards the brush's edge.
    slope.slopeX = 0.1f;
    GroundEffector::ApplyBrush(slope, WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f, true), 25.0f);
    EXPECT_NEAR(Height(0, 0, 120, 100), 2.0f, 1e-4f);
    EXPECT_NEAR(Height(0, 0, 90, 100), -1.0f, 1e-4f);
}

TEST_F(Ground2x2, TrackHeightLaysABandTwentyMetresWide)
{
    GETrackHeight track;
    track.Init(ground, nullptr);
    const float north[3] = {0.0f, 1.0f, 0.0f};
    track.Setup(north, 30.0f, 10.0f);
    // The 45 m radius takes in every point checked below, the farthest being 30 m away, so the
    // zeros come from the band's own shape and not from the brush's reach.
    track.Apply(WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true), 45.0f);
    struct Case
    {
        float x, y, expected;
    };
    // Only the sideways distance sets the weight, which is why (370, 370) gets the same 7.5 as
    // (350, 360) though it lies farther from the centre.
    const Case cases[] = {
        {360, 360, 10.0f}, // on the track
        {350, 360, 7.5f},  // 10 m to one side: 1.5 - 1.5 x 10 / 20 = 0.75 of the way
        {370, 370, 7.5f},  // 10 m to the other side, 10 m along
        {380, 360, 0.0f},  // 20 m: the band's edge, unchanged
        {360, 390, 0.0f},  // beyond the half length along the track
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Height(0, 0, c.x, c.y), c.expected, 1e-4f) << c.x << "," << c.y;
}

TEST_F(Ground2x2, PaintingWaterTwiceRecordsOneCreation)
{
    GroundUndoBuffer undo(ground);
    GEWaterBrush water;
    water.Init(ground, &undo);
    undo.BeginStep();
    // 105 / 20 = 5.25, so the paint lands in water cell (5, 5), the one read back below.
    water.Paint(WorldCoordinate(0, 0, 105.0f, 105.0f, 0.0f, true), 8.0f, 12.0f);
    const size_t afterFirst = undo.RecordCount();
    EXPECT_EQ(afterFirst, 1u) << "the vertices in one 20 m cell make one record";
    water.Paint(WorldCoordinate(0, 0, 105.0f, 105.0f, 0.0f, true), 8.0f, 12.0f);
    EXPECT_EQ(undo.RecordCount(), afterFirst) << "the same level again changes nothing";
    float level = 0.0f;
    ASSERT_TRUE(Water(0, 0, 5, 5, level));
    EXPECT_FLOAT_EQ(level, 12.0f);
    undo.EndStep();
    ASSERT_TRUE(undo.UndoLastStep());
    EXPECT_FALSE(Water(0, 0, 5, 5, level)) << "undo removes the created cell";

    // The undo above took the water away, so it is painted again; clearing it within the same step
    // must leave the cell dry.
    undo.BeginStep();
    water.Paint(WorldCoordinate(0, 0, 105.0f, 105.0f, 0.0f, true), 8.0f, 12.0f);
    water.Clear(WorldCoordinate(0, 0, 105.0f, 105.0f, 0.0f, true), 8.0f);
    EXPECT_FALSE(Water(0, 0, 5, 5, level));
    undo.EndStep();
}

TEST_F(Ground2x2, FloodFillSpansSectionsButNotCorners)
{
    // A lake over the corner the four sections share: two cells each side.
    auto fill = [&](int sx, int sy, int ix, int iy, float h) { sections[sy][sx]->SetWaterHeight(ix, iy, h); };
    // Cells run from 0 to 35 in a section, so index 35 borders index 0 of the next one. These
    // writes go straight to the sections and are not recorded, which makes 5 the level that undo
    // returns to.
    fill(0, 0, 34, 35, 5.0f);
    fill(0, 0, 35, 35, 5.0f);
    fill(1, 0, 0, 35, 5.0f);
    fill(0, 1, 35, 0, 5.0f);
    fill(1, 1, 0, 0, 5.0f);
    // A pond touching the lake only at a corner.
    fill(0, 0, 33, 34, 5.0f);
    // Made after the lake and the pond are in place, so its records cover the flood fill alone.
    GroundUndoBuffer undo(ground);
    GEWaterBrush water;
    water.Init(ground, &undo);
    undo.BeginStep();
    // The start point lies in cell (34, 35): 690 / 20 = 34.5 and 710 / 20 = 35.5. From there the
    // fill crosses shared edges only; section (1, 1) is reached through either of its neighbours,
    // while the pond at (33, 34) is diagonal to the start cell.
    EXPECT_TRUE(water.FloodFill(WorldCoordinate(0, 0, 690.0f, 710.0f, 0.0f, true), 8.0f));
    EXPECT_EQ(water.GetFloodedSections(), 4) << "a lake over four sections changes in all four";
    float level = 0.0f;
    ASSERT_TRUE(Water(1, 1, 0, 0, level));
    EXPECT_FLOAT_EQ(level, 8.0f);
    ASSERT_TRUE(Water(0, 1, 35, 0, level));
    EXPECT_FLOAT_EQ(level, 8.0f);
    ASSERT_TRUE(Water(0, 0, 33, 34, level));
    EXPECT_FLOAT_EQ(level, 5.0f) << "the corner-touching pond stays";
    // One record for each lake cell: two in section (0, 0) and one in each of the other three.
    EXPECT_EQ(undo.RecordCount(), 5u);
    undo.EndStep();

    EXPECT_FALSE(water.FloodFill(WorldCoordinate(0, 0, 690.0f, 710.0f, 0.0f, true), 8.0f)) << "already there";
    EXPECT_FALSE(water.FloodFill(WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f, true), 8.0f)) << "dry ground";
    // The two refused fills added no step, so the last step is still the lake's rise from 5 to 8.
    ASSERT_TRUE(undo.UndoLastStep());
    ASSERT_TRUE(Water(1, 1, 0, 0, level));
    EXPECT_FLOAT_EQ(level, 5.0f);
}

} // namespace groundeffectortests
