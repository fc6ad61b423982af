// The heat-map window as the application's "developer-show-heatmap" opens it
// in the program, measuring a running world's ground as its interface module.

#include "AppHeatMap.h"

#include "UIWindowPerformanceHeatMap.h"
#include "Win32Controls.h"
#include "Win32TestSupport.h"
#include "application/RovAzidEvi.h"
#include "controls/UISimpleControls.h"
#include "ground/GroundWorldMember.h"
#include "state/W2WorldState.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace appheatmaptests {

class HeatMapHost final : public AppObjectHost
{
public:
    void QueueJob(std::function<void()>) override {}
    bool OpenWindow(AppWindow window) override
    {
        if (window == AppWindow::HeatMap)
            return OpenPerformanceHeatMapWindow() != nullptr;
        return AppObjectHost::OpenWindow(window);
    }
};

// Every world gets a ground part (one section at the origin) and nothing else.
class GroundOnly final : public W2WorldMemberServices
{
public:
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

class AppHeatMapTest : public win32test::Win32Test
{
protected:
    // 1/32 s a frame: ten counted frames measure exactly 32 frames a second.
    static constexpr float kStep = 0.03125f;

    void SetUp() override
    {
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        CXMessagePostTask::Get().Step();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        m_servicesBefore = W2WorldMemberServices::Get();
        W2WorldMemberServices::Install(&members);
        world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("HeatMapTest"));
        world->SetRunMode(false, 1);
        world->SetFixedStep(kStep);
        ASSERT_TRUE(OnWorld([this] { return GroundWorldMember::FindGround(*world) != nullptr; }));
    }
    void TearDown() override
    {
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        InstallHeatMapWorld(nullptr);
        CXMessagePostTask::Get().Step();
        world.reset();
        // The services the program's other suites installed stay theirs.
        W2WorldMemberServices::Install(m_servicesBefore);
        CXMessagePostTask::Get().Step();
        UIWindow::ResetApplicationState();
        InterfaceTextDB::SetFolder(CXString());
        win32test::Pump();
        Win32Test::TearDown();
    }
    // Runs the question on the world's thread and waits (10 s at most).
    bool OnWorld(std::function<bool()> question)
    {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> done = answer->get_future();
        if (!world->PostJob([question, answer] { answer->set_value(question()); }))
            return false;
        return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready && done.get();
    }
    static RovAzidEvi::Options ByHand()
    {
        RovAzidEvi::Options options;
        options.quit = true;
        options.developerTools = true;
        options.attachToMainTaskHost = false;
        options.startHousekeeping = false;
        return options;
    }
    UIWindowPerformanceHeatMap* Show(RovAzidEvi& application)
    {
        CXResult result = CXResultNotHandled;
        application.HandleMessage(result, CXMessage("developer-show-heatmap", &application));
        return dynamic_cast<UIWindowPerformanceHeatMap*>(UIWindow::GetFrontWindow(true));
    }
    static void Click(UIWindowPerformanceHeatMap* window)
    {
        CXResult result = CXResultOK;
        window->HandleMessage(result, CXMessage("click", window->GetButton()));
    }
    static std::string ButtonText(UIWindowPerformanceHeatMap* window) { return window->GetButton()->GetText().Text(); }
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
    static bool Holds(const UIBitmap& image, uint32_t pixel)
    {
        for (int32_t y = 0; y < image.Height(); ++y)
            for (int32_t x = 0; x < image.Width(); ++x)
                if (image.GetPixel(x, y) == pixel)
                    return true;
        return false;
    }

    GroundOnly members;
    W2WorldMemberServices* m_servicesBefore = nullptr;
    std::unique_ptr<W2WorldState> world;
    HeatMapHost host;
};

TEST_F(AppHeatMapTest, TheCommandOpensAWindowThatMeasuresTheRegisteredWorldsGround)
{
    InstallHeatMapWorld(world.get());
    RovAzidEvi application(host, ByHand());
    UIWindowPerformanceHeatMap* window = Show(application);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ("Performance Heat Map", std::string(window->GetText().View()));
    Click(window);
    ASSERT_TRUE(window->IsRunning());
    EXPECT_EQ("Stop", ButtonText(window));
    ASSERT_TRUE(OnWorld([this] { return world->GetInterfaceModule() != nullptr; }));

    // The world's frames measure cells: past the ground's edge blue, on it
    // the colour of the frames' rate.
    const uint32_t measured = Shown(HeatMapScan::ColourForFps(1.0f / kStep));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Holds(window->GetImage(), measured) && std::chrono::steady_clock::now() < end) {
        CXMessagePostTask::Get().Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(Holds(window->GetImage(), measured));
    // One 720 m section and its margin: the least width, 128 rows.
    EXPECT_EQ(HeatMapScan::kMinColumns, window->GetImage().Width());
    EXPECT_EQ(HeatMapScan::kRows, window->GetImage().Height());
    EXPECT_EQ(Shown(HeatMapScan::kBlue), window->GetImage().GetPixel(0, 0));

    Click(window);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(OnWorld([this] { return world->GetInterfaceModule() == nullptr; }));
}

TEST_F(AppHeatMapTest, WithoutARegisteredWorldTheWindowStaysStopped)
{
    RovAzidEvi application(host, ByHand());
    UIWindowPerformanceHeatMap* window = Show(application);
    ASSERT_NE(nullptr, window);
    Click(window);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ("Start", ButtonText(window));
    EXPECT_TRUE(OnWorld([this] { return world->GetInterfaceModule() == nullptr; }));
}

namespace {

// The program's chain of member services over a ground for every world:
// made once, as the start-up makes it, and installed again for each test.
W2WorldMemberServices* ProgramChain()
{
    static GroundOnly ground;
    static W2WorldMemberServices* chain = [] {
        W2WorldMemberServices::Install(&ground);
        InstallHeatMapWorlds();
        return W2WorldMemberServices::Get();
    }();
    return chain;
}

// A world stepped from outside, as the drive's: fenced, its thread taking no step.
std::unique_ptr<W2WorldState> SteppedWorld(const char* name)
{
    auto made = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString(name));
    made->SetRunMode(true, 1000);
    made->SetSpeedFactor(0.0f);
    return made;
}

} // namespace

// A world the program's members give a ground registers itself. A world that
// runs no frames of its own runs them, timed by the clock, while the heat map
// measures it, and gets its run mode back when it stops. A newer world takes
// the older one's place and stays registered when the older one goes.
TEST_F(AppHeatMapTest, AWorldWithAGroundIsMeasuredEvenWhenItRunsNoFramesOfItsOwn)
{
    world.reset();
    CXTestClock clock;
    clock.SetSleepsAdvance(false);
    clock.Install();
    W2WorldMemberServices::Install(ProgramChain());
    world = SteppedWorld("DriveLike");
    ASSERT_TRUE(OnWorld([this] { return GroundWorldMember::FindGround(*world) != nullptr; }));
    // Its own loop runs no frames (one may have run before its run mode was set).
    const uint64_t framesBefore = world->FramesRun();
    ASSERT_TRUE(OnWorld([] { return true; }));
    EXPECT_EQ(world->FramesRun(), framesBefore);

    RovAzidEvi application(host, ByHand());
    UIWindowPerformanceHeatMap* window = Show(application);
    ASSERT_NE(nullptr, window);
    Click(window);
    ASSERT_TRUE(window->IsRunning()) << "the world registered itself";
    ASSERT_TRUE(OnWorld([this] { return world->GetInterfaceModule() != nullptr && !world->IsFenced(); }));

    // The clock moves 1/32 s only after a frame has run since its last move,
    // so every timed frame measures 32 frames a second.
    const uint32_t measured = Shown(HeatMapScan::ColourForFps(32.0f));
    uint64_t framesAtMove = world->FramesRun();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Holds(window->GetImage(), measured) && std::chrono::steady_clock::now() < end) {
        if (world->FramesRun() > framesAtMove) {
            framesAtMove = world->FramesRun();
            clock.AdvanceNanos(31250000);
        }
        CXMessagePostTask::Get().Step();
        std::this_thread::yield();
    }
    ASSERT_TRUE(Holds(window->GetImage(), measured));
    EXPECT_EQ(Shown(HeatMapScan::kBlue), window->GetImage().GetPixel(0, 0));

    Click(window);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(OnWorld([this] {
        return world->GetInterfaceModule() == nullptr && world->IsFenced() && world->CommandWaitMs() == 1000;
    }));

    // A newer world takes the place; the older one's end leaves it registered.
    std::unique_ptr<W2WorldState> newer = SteppedWorld("Newer");
    auto newerHasGround = std::make_shared<std::promise<bool>>();
    std::future<bool> hasGround = newerHasGround->get_future();
    ASSERT_TRUE(newer->PostJob([&, newerHasGround] {
        newerHasGround->set_value(GroundWorldMember::FindGround(*newer) != nullptr);
    }));
    ASSERT_TRUE(hasGround.get());
    world.reset();
    Click(window);
    EXPECT_TRUE(window->IsRunning());
    Click(window);
    EXPECT_FALSE(window->IsRunning());
    // Once it goes too, there is nothing to measure.
    newer.reset();
    Click(window);
    EXPECT_FALSE(window->IsRunning());
}

} // namespace appheatmaptests
