// The heat-map window under the platform's window layer: Start installs a
// scan through the world's queue and Stop detaches it, the scan's reports
// copy its bitmap into the image, a press on the image picks the next cell,
// and a second window cannot start while the first runs.
#include "UIWindowPerformanceHeatMap.h"

#include "Win32Controls.h"
#include "controls/UISimpleControls.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"

#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace heatmapwindowtests {

// A 30 km by 20 km ground with terrain everywhere, its focus recorded.
struct Ground : HeatMapWorld
{
    bool GetBounds(double& minX, double& minY, double& maxX, double& maxY) override
    {
        minX = 0;
        minY = 0;
        maxX = 30000;
        maxY = 20000;
        return true;
    }
    double GetHeightAt(double, double) override { return 0; }
    bool HasSection(double, double) override { return true; }
    void SetFocusCoordinate(double, double, double) override {}
    void SetFocusDirection(float, float, float) override {}
};

// The running game: jobs wait in the world's queue until the test runs them
// (on a thread of their own, as the world thread would).
struct Game : HeatMapGameHost
{
    bool hasWorld = true;
    Ground ground;
    std::vector<std::function<void()>> queue;
    std::shared_ptr<HeatMapScan> installed;
    std::vector<std::string> log;

    std::shared_ptr<HeatMapScan> MakeScan(std::function<void()> notify) override
    {
        return hasWorld ? std::make_shared<HeatMapScan>(ground, std::move(notify)) : nullptr;
    }
    bool Post(std::function<void()> job) override
    {
        if (!hasWorld)
            return false;
        queue.push_back(std::move(job));
        return true;
    }
    void Install(std::shared_ptr<HeatMapScan> scan) override
    {
        installed = std::move(scan);
        log.push_back("install");
    }
    void Detach(std::shared_ptr<HeatMapScan> scan) override
    {
        if (installed == scan)
            installed.reset();
        log.push_back("detach");
    }
    // The world thread: the queued jobs, then frames of the installed scan.
    void RunWorld(int32_t frames)
    {
        std::thread world([this, frames] {
            for (auto& job : queue)
                job();
            queue.clear();
            for (int32_t i = 0; i < frames && installed; ++i)
                installed->Update(0.04f);
        });
        world.join();
    }
};

class HeatMapWindowTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        CXMessagePostTask::Get().Step();
    }
    void TearDown() override
    {
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        CXMessagePostTask::Get().Step();
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        Win32Test::TearDown();
    }
    UIWindowPerformanceHeatMap* Open(Game& game)
    {
        auto* window = new UIWindowPerformanceHeatMap(game);
        window->SetHasMenuBar(false);
        window->Open();
        window->SetVisible(true);
        return window;
    }
    static void Click(UIWindowPerformanceHeatMap* window)
    {
        CXResult result = CXResultOK;
        window->HandleMessage(result, CXMessage("click", window->GetButton()));
    }
    // A scan pixel as the image holds it.
    static uint32_t Shown(uint32_t pixel)
    {
        CXBitmap one;
        one.Create(1, 1);
        one.SetPixel(0, 0, pixel);
        UIBitmap image;
        image.Assign(one);
        return image.GetPixel(0, 0);
    }
    static std::string ButtonText(UIWindowPerformanceHeatMap* window)
    {
        return window->GetButton()->GetText().Text();
    }
};

TEST_F(HeatMapWindowTest, WithoutAGameStartLeavesTheWindowStopped)
{
    Game game;
    game.hasWorld = false;
    UIWindowPerformanceHeatMap* window = Open(game);
    ASSERT_NE(window->GetButton(), nullptr);
    EXPECT_EQ("Start", ButtonText(window));
    Click(window);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ("Start", ButtonText(window));
    EXPECT_TRUE(game.log.empty());
}

TEST_F(HeatMapWindowTest, TheScanRunsInTheWorldAndItsReportsFillTheImage)
{
    Game game;
    UIWindowPerformanceHeatMap* window = Open(game);
    Click(window);
    EXPECT_TRUE(window->IsRunning());
    EXPECT_EQ("Stop", ButtonText(window));
    ASSERT_NE(window->GetControl()->GetScan(), nullptr);

    // The bitmap, 10 settle frames, 10 counted frames of 0.04 s (25 fps),
    // then the first cell is painted red.
    game.RunWorld(22);
    EXPECT_EQ((std::vector<std::string>{"install"}), game.log);
    EXPECT_EQ(nullptr, window->GetControl()->GetBitmap());
    CXMessagePostTask::Get().Step(); // the report, on the main thread
    ASSERT_EQ(window->GetControl()->GetBitmap(), &window->GetImage());
    EXPECT_EQ(300, window->GetImage().Width());
    EXPECT_EQ(128, window->GetImage().Height());
    EXPECT_EQ(Shown(0xFFFF0000u), window->GetImage().GetPixel(0, 0));
    EXPECT_EQ(Shown(HeatMapScan::kGrey), window->GetImage().GetPixel(1, 0));

    // A press at the image's middle makes that cell the next one painted.
    const CageRect frame = window->GetControl()->GetFrame();
    const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    window->GetControl()->MouseEvent(CagePoint{w / 2, h / 2}, 0, 0);
    game.RunWorld(31); // 20 settle frames and 10 counted frames, then painted
    CXMessagePostTask::Get().Step();
    const int32_t column = std::min(299, int32_t(300 * (float(w / 2) / float(w))));
    const int32_t row = std::min(127, int32_t(128 * (float(h / 2) / float(h))));
    EXPECT_EQ(Shown(HeatMapScan::kGrey), window->GetImage().GetPixel(column + 1, row));
    EXPECT_EQ(Shown(0xFFFF0000u), window->GetImage().GetPixel(column, row));

    Click(window);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ("Start", ButtonText(window));
    EXPECT_EQ(nullptr, window->GetControl()->GetScan());
    game.RunWorld(0);
    EXPECT_EQ((std::vector<std::string>{"install", "detach"}), game.log);
    EXPECT_EQ(nullptr, game.installed);
}

TEST_F(HeatMapWindowTest, ASecondWindowCannotStartAndClosingARunningWindowStopsIt)
{
    Game game;
    UIWindowPerformanceHeatMap* first = Open(game);
    UIWindowPerformanceHeatMap* second = Open(game);
    Click(first);
    Click(second);
    EXPECT_TRUE(first->IsRunning());
    EXPECT_FALSE(second->IsRunning());
    EXPECT_EQ("Start", ButtonText(second));
    game.RunWorld(22); // a report is on its way to the first window
    first->Close();
    game.RunWorld(0);
    EXPECT_EQ((std::vector<std::string>{"install", "detach"}), game.log);
    CXMessagePostTask::Get().Step(); // reaches nothing now
    Click(second);
    EXPECT_TRUE(second->IsRunning());
}

} // namespace heatmapwindowtests
