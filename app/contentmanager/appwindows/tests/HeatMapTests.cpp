/*
 * Steps HeatMapScan frame by frame over a fake ground, then drives HeatMapRun through a job queue
 * the test empties by hand. The scan tests pass a fixed frame time to Update, take the bitmap and
 * compare single pixels, so the exact number of Update calls before a check decides what is
 * painted by then. The run test shows that Start and Stop only post jobs: a scan is installed or
 * detached once the queue has been run.
 */
#include "HeatMapScan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace heatmaptests {

// A 30 km by 20 km ground whose terrain covers only x below the limit.
struct Ground : HeatMapWorld
{
    // The limit counts from the west edge. 300 columns over 30000 m are 100 m each, so with a
    // limit of 1 only column 0 (x = -360.5) has terrain; column 1 (x = -260.5) is already outside.
    double width = 30000, depth = 20000, terrainBelowX = 1;
    bool hasGround = true;
    double focusX = -1, focusY = -1, focusZ = -1;
    int32_t directions = 0;
    bool GetBounds(double& minX, double& minY, double& maxX, double& maxY) override
    {
        minX = -360.5;
        minY = -360.5;
        maxX = width - 360.5;
        maxY = depth - 360.5;
        return hasGround;
    }
    double GetHeightAt(double, double) override { return 5; }
    bool HasSection(double x, double) override { return x < -360.5 + terrainBelowX; }
    void SetFocusCoordinate(double x, double y, double z) override
    {
        focusX = x;
        focusY = y;
        focusZ = z;
    }
    void SetFocusDirection(float, float, float) override { ++directions; }
};

size_t CountOf(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    return size_t(std::count(pixels.begin(), pixels.end(), colour));
}

TEST(HeatMapScan, ThirtyByTwentyKilometresGiveThreeHundredByOneHundredTwentyEight)
{
    // 30000 m at 100 m a column give 300. 5000 m would give 50, but 128 is the least expected.
    EXPECT_EQ(300, HeatMapScan::ColumnsFor(30000));
    EXPECT_EQ(128, HeatMapScan::ColumnsFor(5000));
    Ground ground;
    int32_t notes = 0;
    HeatMapScan scan(ground, [&] { ++notes; });
    scan.Update(0.02f);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = scan.TakeBitmap(w, h);
    EXPECT_EQ(300, w);
    EXPECT_EQ(128, h);
    // The first Update only makes the bitmap and moves the focus, so no cell is painted and no
    // report is sent.
    EXPECT_EQ(size_t(300 * 128), CountOf(pixels, HeatMapScan::kGrey));
    EXPECT_DOUBLE_EQ(25.0, ground.focusZ); // height + 20 m
    EXPECT_EQ(0, notes);
}

TEST(HeatMapScan, FrameRatesPaintRedAndCellsWithoutTerrainBlue)
{
    // The four values fit (60 - fps) / 30 of full red, held between 0 and 1: 50 fps gives 85,
    // which is 0x55.
    EXPECT_EQ(0xFF550000u, HeatMapScan::ColourForFps(50)); // a third
    EXPECT_EQ(0xFFFF0000u, HeatMapScan::ColourForFps(25));
    EXPECT_EQ(0xFFFF0000u, HeatMapScan::ColourForFps(30));
    EXPECT_EQ(0xFF000000u, HeatMapScan::ColourForFps(75));

    Ground ground;
    int32_t notes = 0;
    HeatMapScan scan(ground, [&] { ++notes; });
    scan.Update(0.02f); // the bitmap; cell (0, 0) has terrain
    for (int i = 0; i < 10 + 10; ++i)
        scan.Update(0.02f); // settle, then count 10 frames of 0.02 s: 50 fps
    int32_t w = 0, h = 0;
    // The tenth counted frame paints nothing yet; the colour appears with the next Update.
    EXPECT_EQ(size_t(0), CountOf(scan.TakeBitmap(w, h), 0xFF550000u));
    scan.Update(0.02f); // paints (0, 0), then skips cells without terrain
    std::vector<uint32_t> pixels = scan.TakeBitmap(w, h);
    EXPECT_EQ(0xFF550000u, pixels[0]);
    EXPECT_EQ(size_t(128), CountOf(pixels, HeatMapScan::kBlue)); // 129 passes, the first painted red
    EXPECT_EQ(1, notes);
    // Another 129 cells turn blue, indices 129 to 257. With the red cell 0 that makes 258 cells
    // done, so index 258 is the first grey one.
    scan.Update(0.02f);
    pixels = scan.TakeBitmap(w, h);
    EXPECT_EQ(size_t(128 + 129), CountOf(pixels, HeatMapScan::kBlue));
    EXPECT_EQ(HeatMapScan::kBlue, pixels[257]);
    EXPECT_EQ(HeatMapScan::kGrey, pixels[258]);
    EXPECT_EQ(2, notes);
}

TEST(HeatMapScan, AClickedCellIsTheNextPainted)
{
    Ground ground;
    ground.terrainBelowX = 1e9; // terrain everywhere
    HeatMapScan scan(ground, nullptr);
    scan.SetNextCell(0.5f, 0.5f); // no bitmap yet: nothing
    scan.Update(0.04f);
    // Half of 300 columns and half of 128 rows pick column 150, row 64. A picked cell settles for
    // 20 frames instead of 10.
    scan.SetNextCell(0.5f, 0.5f);
    for (int i = 0; i < 20 + 10; ++i)
        scan.Update(0.04f); // 20 settle frames, 10 counted at 25 fps
    scan.Update(0.04f);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = scan.TakeBitmap(w, h);
    EXPECT_EQ(0xFFFF0000u, pixels[size_t(64) * 300 + 150]);
    // The scan was waiting on cell (0, 0) when the click came, and left it unpainted.
    EXPECT_EQ(HeatMapScan::kGrey, pixels[0]);
    EXPECT_NEAR(-360.5 + 151 * 100.0, ground.focusX, 1e-6); // on from the cell after it
}

TEST(HeatMapScan, WithoutGroundNothingIsMade)
{
    Ground ground;
    ground.hasGround = false;
    HeatMapScan scan(ground, nullptr);
    scan.Update(0.02f);
    // Starting from -1 shows that TakeBitmap writes the width even when it has no bitmap to give.
    int32_t w = -1, h = -1;
    EXPECT_TRUE(scan.TakeBitmap(w, h).empty());
    EXPECT_EQ(0, w);
}

TEST(HeatMapRun, OneHeatMapAtATimeAndNoneWithoutAWorld)
{
    Ground ground;
    std::vector<std::function<void()>> queue;
    const HeatMapRun::WorldPoster post = [&](std::function<void()> job) {
        queue.push_back(std::move(job));
        return true;
    };
    std::shared_ptr<HeatMapScan> installed;
    const auto install = [&](std::shared_ptr<HeatMapScan> scan) { installed = scan; };
    const auto detach = [&](std::shared_ptr<HeatMapScan> scan) {
        if (installed == scan)
            installed.reset();
    };

    HeatMapRun none;
    EXPECT_FALSE(none.Start(std::make_shared<HeatMapScan>(ground, nullptr),
                            [](std::function<void()>) { return false; }, install, detach));
    EXPECT_STREQ("Start", none.ButtonText());

    HeatMapRun first, second;
    ASSERT_TRUE(first.Start(std::make_shared<HeatMapScan>(ground, nullptr), post, install, detach));
    EXPECT_STREQ("Stop", first.ButtonText());
    for (auto& job : queue)
        job();
    // Clearing the queue also drops whatever references the jobs hold, so that resetting the
    // installed pointer below can end the scan.
    queue.clear();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed, first.GetScan());
    EXPECT_FALSE(second.Start(std::make_shared<HeatMapScan>(ground, nullptr), post, install, detach));
    EXPECT_FALSE(second.IsRunning());

    // The world ends the scan by itself: the window's handle just expires.
    installed.reset();
    EXPECT_EQ(nullptr, first.GetScan());
    first.Stop();
    EXPECT_TRUE(queue.empty()); // nothing left to detach
    ASSERT_TRUE(second.Start(std::make_shared<HeatMapScan>(ground, nullptr), post, install, detach));
    for (auto& job : queue)
        job();
    queue.clear();
    // Stop posts one detach job; the scan stays installed until that job runs.
    second.Stop();
    ASSERT_EQ(1u, queue.size());
    queue[0]();
    EXPECT_FALSE(installed);
}

} // namespace heatmaptests
