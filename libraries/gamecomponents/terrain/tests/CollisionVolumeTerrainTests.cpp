/*
 * Checks the height patch that Ground builds for a world box: how box size sets spacing and sample
 * counts, and which terrain point each sample reads. One vertex of an otherwise empty ground is
 * raised first, so a wrong row, column or origin shows up as a wrong height.
 */
#include "TerrainTestSupport.h"

#include "ground/CollisionVolumeTerrain.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

namespace {

TEST(CollisionVolumeTerrain, TheGridFollowsTheBoxAndSamplesTheTerrain)
{
    GroundWorkerHost host;
    Ground ground(host);
    ground.InitEmpty();
    {
        GroundVertexAccessorRef v = ground.GetVertexAccessorAt(WorldCoordinate(0, 0, 110.0f, 120.0f, 0.0f));
        ASSERT_TRUE(v);
        v->SetHeight(4.0f);
    }
    const struct
    {
        float sx, sy;
        float spacing;
        uint32_t columns, rows;
    } cases[] = {
        {100.0f, 50.0f, 5.0f, 20, 10},
        {1000.0f, 10.0f, 1000.0f / 128.0f, 128, 2},
        {0.0f, 0.0f, 0.0f, 2, 2},
        {7.0f, 30.0f, 5.0f, 2, 6},
    };
    // Spacing is 5 m until a side would need more than 128 samples: 1000 / 5 is 200, so that box
    // gets 1000 / 128 instead. A side has at least 2 samples, even at size zero.
    for (const auto& c : cases) {
        WorldBox box;
        WorldCoordinate lo(0, 0, 100.0f, 100.0f, 0.0f), hi(0, 0, 100.0f + c.sx, 100.0f + c.sy, 0.0f);
        box.InitSpanning(lo, hi);
        CollisionVolumeTerrainRef got;
        // The lambda fills got by reference and the checks follow at once, so the callback must
        // have run before the call returns.
        ground.ThreadCommandQueryTerrainData(box, [&](CollisionVolumeTerrainRef v) { got = std::move(v); });
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->pending);
        EXPECT_FLOAT_EQ(got->spacing, c.spacing) << c.sx;
        EXPECT_EQ(got->columns, c.columns) << c.sx;
        EXPECT_EQ(got->rows, c.rows) << c.sx;
        EXPECT_EQ(got->samples.size(), size_t(c.columns) * c.rows);
    }
    WorldBox box;
    WorldCoordinate lo(0, 0, 100.0f, 100.0f, 0.0f), hi(0, 0, 120.0f, 130.0f, 0.0f);
    box.InitSpanning(lo, hi);
    CollisionVolumeTerrainRef got;
    ground.ThreadCommandQueryTerrainData(box, [&](CollisionVolumeTerrainRef v) { got = std::move(v); });
    ASSERT_TRUE(got);
    // (110, 120) is sample (2, 4) at 5 m spacing.
    EXPECT_EQ(got->samples[4 * got->columns + 2].height, 4.0f);
    EXPECT_EQ(got->samples[4 * got->columns + 2].nz, 1.0f);
    // 11 m and 21 m from the corner are 2.2 and 4.2 steps, which resolves to sample (2, 4) again.
    EXPECT_EQ(got->SampleAt(WorldCoordinate(0, 0, 111.0f, 121.0f, 0.0f)).height, 4.0f);
    EXPECT_EQ(got->SampleAt(WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f)).height, 0.0f);
    // A patch off the terrain holds zeros.
    WorldBox off;
    WorldCoordinate a(9, 9, 0.0f, 0.0f, 0.0f), b(9, 9, 20.0f, 20.0f, 0.0f);
    off.InitSpanning(a, b);
    // got still holds the previous patch until the callback replaces it; nz of 0 differs from the
    // 1 seen on the terrain.
    ground.ThreadCommandQueryTerrainData(off, [&](CollisionVolumeTerrainRef v) { got = std::move(v); });
    EXPECT_EQ(got->samples[0].nz, 0.0f);
}

} // namespace
