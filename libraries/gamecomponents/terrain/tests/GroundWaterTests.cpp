/*
 * Checks which water a ground ends up using, how water cells are set, read and cleared by world
 * position, and which sections a water refresh marks as modified. The choice of water depends on
 * what the host reports as installed. Cell edits and the modified flag work on sections the tests
 * have loaded beforehand.
 */
#include "TerrainTestSupport.h"

#include "sections/GSECTION.h"

#include <gtest/gtest.h>

namespace {

class InstalledWater : public GroundWorkerHost
{
public:
    bool WaterAssetExists(const KUID& kuid) const override
    {
        return kuid == Ground::kDefaultWater || kuid == KUID(7, 1, 0) || kuid == KUID(7, 2, 0);
    }
    KUID SessionWaterKUID() const override { return session; }
    KUID session;
};

TEST(GroundWater, TheWaterInUseFallsBackFromFileToSessionToTheDefault)
{
    // A null KUID and one that is not installed are passed over alike, first for the stored water
    // and then for the session's.
    const struct
    {
        KUID stored;
        KUID session;
        KUID active;
    } cases[] = {
        {KUID(7, 1, 0), KUID(7, 2, 0), KUID(7, 1, 0)},
        {KUID(9, 9, 0), KUID(7, 2, 0), KUID(7, 2, 0)},
        {KUID(), KUID(7, 2, 0), KUID(7, 2, 0)},
        {KUID(9, 9, 0), KUID(8, 8, 0), Ground::kDefaultWater},
        {KUID(), KUID(), Ground::kDefaultWater},
    };
    for (const auto& c : cases) {
        InstalledWater host;
        host.session = c.session;
        Ground ground(host);
        ground.InitEmpty();
        const float colour[4] = {1, 1, 1, 1};
        ground.SetWater(c.stored, colour);
        // SetWater only supplies the stored choice; the active water is read after SelectWater has
        // resolved it.
        ground.SelectWater();
        EXPECT_EQ(ground.ActiveWaterKUID(), c.active);
    }
}

TEST(GroundWater, CellsAreEditedByWorldPositionOnLoadedSectionsOnly)
{
    GroundWorkerHost host;
    Ground ground(host);
    ground.InitEmpty();
    EXPECT_EQ(ground.SetWaterHeightAt(WorldCoordinate(0, 0, 45.0f, 65.0f, 0.0f), 2.0f), nullptr); // not loaded
    ground.GetSectionByIndex(0)->LoadNow();
    ASSERT_NE(ground.SetWaterHeightAt(WorldCoordinate(0, 0, 45.0f, 65.0f, 0.0f), 2.0f), nullptr);
    float h = 0;
    // Water cells are 20 m wide, so (45, 65) fills x 40 to 60 and y 60 to 80. (59, 79) and (41,
    // 61) share that cell, while x = 60 already belongs to the next.
    EXPECT_TRUE(ground.GetWaterHeightAt(WorldCoordinate(0, 0, 59.0f, 79.0f, 0.0f), h));
    EXPECT_EQ(h, 2.0f);
    EXPECT_EQ(ground.GetWaterOrGroundHeight(WorldCoordinate(0, 0, 41.0f, 61.0f, 0.0f)), 2.0f);
    EXPECT_FALSE(ground.GetWaterHeightAt(WorldCoordinate(0, 0, 60.0f, 79.0f, 0.0f), h));
    EXPECT_EQ(ground.SetWaterHeightAt(WorldCoordinate(5, 5, 1.0f, 1.0f, 0.0f), 2.0f), nullptr); // no section
    EXPECT_TRUE(ground.ClearWaterAt(WorldCoordinate(0, 0, 45.0f, 65.0f, 0.0f)));
    // The first call removed the water, so a second one finds nothing to clear and returns false.
    EXPECT_FALSE(ground.ClearWaterAt(WorldCoordinate(0, 0, 45.0f, 65.0f, 0.0f)));
    EXPECT_EQ(ground.GetSectionByIndex(0)->WaterCount(), 0);
}

TEST(GroundWater, ARefreshMarksTheSectionsUnderTheBox)
{
    GroundWorkerHost host;
    Ground ground(host);
    GSECTION* a = ground.AddSection(0, GSECTION::kTagClassic);
    GSECTION* b = ground.AddSection(PackedCellKey(3, 0), GSECTION::kTagClassic);
    CXStreamDynamicBuffer out;
    a->LoadNow();
    ASSERT_TRUE(a->SaveSection(out));
    ground.SetFileStream(StreamOf(StreamBytes(out)));
    a->Unload();
    // Read from the kept file: not modified until refreshed.
    for (GSECTION* s : {a, b}) {
        s->SetRecordOffset(0);
    }
    // Four bytes in front move the record to offset 4, and both sections then read that same
    // record. Loading it from the stream leaves them unmodified, which the checks after the
    // refresh depend on.
    std::vector<uint8_t> withHeader(4, 0);
    const std::vector<uint8_t> record = StreamBytes(out);
    withHeader.insert(withHeader.end(), record.begin(), record.end());
    ground.SetFileStream(StreamOf(withHeader));
    a->SetRecordOffset(4);
    b->SetRecordOffset(4);
    a->LoadNow();
    b->LoadNow();
    ASSERT_FALSE(a->IsModified());
    ASSERT_FALSE(b->IsModified());
    WorldBox box;
    // The box stays within cell 0, so b in cell 3 is not reached.
    WorldCoordinate lo(0, 0, 10.0f, 10.0f, 0.0f), hi(0, 0, 700.0f, 20.0f, 0.0f);
    box.InitSpanning(lo, hi);
    ground.RefreshWaterInBox(box, true);
    EXPECT_TRUE(a->IsModified());
    EXPECT_FALSE(b->IsModified());
    // A default-constructed box sets no limits here, so b is marked too.
    ground.RefreshWaterInBox(WorldBox(), true);
    EXPECT_TRUE(b->IsModified());
}

} // namespace
