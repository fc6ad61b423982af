/*
 * Checks how a terrain section's nine areas each pick a level of detail from the focus distance,
 * level 0 being the finest. Most tests drive bare GroundArea objects and pass the table, shown
 * level, hole flag and time in milliseconds by hand. The last goes through a loaded section, where
 * the focus comes from the host and the table from the ground's detail setting. An area remembers
 * its last choice between calls.
 */
#include "TerrainTestSupport.h"

#include "sections/GroundArea.h"
#include "sections/GroundGridSection.h"
#include "time/CXTestClock.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

namespace {

// Area 0 of cell (0, 0) spans grid 0..12 both ways; its nearest point to a
// focus at (260 + d, 120) lies d metres away.
WorldCoordinate FocusAt(float d)
{
    // Twelve grid steps of 20 m end at 240, yet the distance counts from 260, one step further
    // out. y = 120 lies within the area's span, so only x adds to the distance.
    return WorldCoordinate(0, 0, 260.0f + d, 120.0f, 0.0f);
}

TEST(GroundArea, TheGridRectangleCoversTheAreaInclusively)
{
    GroundArea area;
    area.Init(2, -1, 1, 0);
    const GridRect r = area.GetGridRect();
    EXPECT_FALSE(r.empty);
    EXPECT_EQ(r.minX, 36 * 2 + 12);
    EXPECT_EQ(r.maxX, 36 * 2 + 24);
    EXPECT_EQ(r.minY, -36);
    EXPECT_EQ(r.maxY, -36 + 12);
}

TEST(GroundArea, LevelsFollowTheDistanceThroughTheTableOfTheDetail)
{
    const struct
    {
        bool quad;
        int detail;
        float d;
        int level;
    } cases[] = {
        {false, 1, 400.0f, 0},  {false, 1, 600.0f, 1},   {false, 1, 1500.0f, 2}, {false, 1, 2500.0f, 3},
        {false, 1, 3500.0f, 4}, {false, 1, 10000.0f, 4}, {false, 0, 1800.0f, 3}, {false, 2, 1500.0f, 1},
        {false, 2, 9000.0f, 3}, {true, 2, 5000.0f, 4},   {true, 1, 3500.0f, 5},  {true, 0, 900.0f, 2},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh area: one that had just chosen a near level would hold back the
        // coarser levels of later rows.
        GroundArea area;
        area.Init(0, 0, 0, 0);
        EXPECT_EQ(area.ChooseLevel(FocusAt(c.d), GroundLevelTables(c.quad, c.detail), -1, false, 100000u), c.level)
            << (c.quad ? "quad " : "classic ") << c.detail << " at " << c.d;
    }
    GroundArea inside;
    inside.Init(0, 0, 0, 0);
    EXPECT_EQ(inside.FocusDistance(WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f)), 50.0f);
    EXPECT_EQ(inside.ChooseLevel(FocusAt(2500.0f), GroundLevelTables(false, 1), -1, true, 100000u), 0) << "holes";
}

TEST(GroundArea, AShownLevelHoldsFiftyMetresAndCoarserLevelsWaitThreeSeconds)
{
    const GroundLevelTable& t = GroundLevelTables(false, 1);
    GroundArea a;
    a.Init(0, 0, 0, 0);
    // Level 1 is held at 1020 m but not at 1060 m, so with a 50 m hold the plain switch lies
    // between 970 and 1010 m.
    EXPECT_EQ(a.ChooseLevel(FocusAt(1020.0f), t, 1, false, 100000u), 1);
    GroundArea b;
    b.Init(0, 0, 0, 0);
    EXPECT_EQ(b.ChooseLevel(FocusAt(1060.0f), t, 1, false, 100000u), 2);

    GroundArea c;
    c.Init(0, 0, 0, 0);
    EXPECT_EQ(c.ChooseLevel(FocusAt(400.0f), t, -1, false, 10000u), 0);
    // The wait runs from the near choice at 10000, not from the first far request at 11000: 12900
    // is 2.9 s on and still held, 13500 is 3.5 s on and free.
    EXPECT_EQ(c.ChooseLevel(FocusAt(3500.0f), t, -1, false, 11000u), 0);
    EXPECT_EQ(c.ChooseLevel(FocusAt(3500.0f), t, -1, false, 12900u), 0);
    EXPECT_EQ(c.ChooseLevel(FocusAt(3500.0f), t, -1, false, 13500u), 4);
    // Back near: finer at once.
    EXPECT_EQ(c.ChooseLevel(FocusAt(600.0f), t, -1, false, 13600u), 1);
}

class FocusHost : public GroundWorkerHost
{
public:
    GroundViewState ViewState() const override
    {
        GroundViewState v;
        v.focus = focus;
        return v;
    }
    WorldCoordinate focus;
};

TEST(GroundArea, SectionsDirtyTheAreasTheirChangesTouch)
{
    CXTestClock clock;
    clock.Install();
    FocusHost host;
    Ground ground(host);
    auto* s = static_cast<GroundGridSection*>(ground.AddSection(0, GSECTION::kTagQuad));
    s->LoadNow();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s->Area(i).DirtyFlags(), 7u) << i;
        s->Area(i).ClearDirty(7);
    }
    // With areas 240 m wide, (300, 300) is column 1, row 1, index 1 * 3 + 1 = 4.
    s->GetVertexAccessor(300.0f, 300.0f)->SetHeight(4.0f);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s->Area(i).DirtyFlags(), i == 4 ? 7u : 0u) << i;
    s->Area(4).ClearDirty(7);
    int owner = 0;
    // x = 600 is column 2, so the hole lands in area 5. It raises the levels flag alone, where a
    // height change raises all three.
    s->AddAreaHole(&owner, WorldCoordinate(0, 0, 600.0f, 300.0f, 1.0f), 2, 2, 2, false);
    EXPECT_EQ(s->Area(5).DirtyFlags(), GroundArea::kDirtyLevels);
    EXPECT_EQ(s->Area(4).DirtyFlags(), 0u);
    // An area a hole touches keeps level 0; the others follow the focus.
    // Area 4's nearest grid corner to (360, 2300) is (360, 500).
    host.focus = WorldCoordinate(0, 0, 360.0f, 2300.0f, 0.0f);
    EXPECT_EQ(s->ChooseAreaLevel(5, -1), 0);
    EXPECT_EQ(s->ChooseAreaLevel(4, -1), 3); // quad, detail 1: 1800 m is level 3
    ground.ApplySceneryDetail(2);
    EXPECT_EQ(s->Area(0).DirtyFlags(), 7u);
    clock.AdvanceMillis(5000);
    EXPECT_EQ(s->ChooseAreaLevel(4, -1), 2); // detail 2: level 2
}

} // namespace
