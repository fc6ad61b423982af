// The game window's test track over the sample content: the launch loads
// the sample route's world, lays the course, spawns the consist at its start
// and makes the world's test-track module; a vehicle or course that makes no
// test goes back to the main menu with the reason.

#include "GameWorldThread.h"
#include "GameMainMenu.h"
#include "GameSampleDrive.h"
#include "GameSessionWorld.h"
#include "GameTestTrack.h"
#include "GameDriverPointer.h"

#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "DriveWorldTrack.h"
#include "AppRenderPlugins.h"
#include "RenderPluginTestSetUp.h"
#include "library/GSOLibraryRenderPlugin.h"
#include "table/MeshTableSpecMixin.h"
#include "ThreeAssetFixture.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "stitched/StitchedMeshBuffers.h"
#include "Win32.h"
#include "objects/MapKindWorld.h"
#include "overlays/JunctionOverlayManager.h"
#include "precache/PrecacheManager.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"
#include "world/TestTrackWorldModule.h"
#include "graphs/TestTrackPhysicsBuffers.h"
#include "series/GraphSampleBuffer.h"
#include "state/WorldClock.h"
#include "module/lyrTestTrackHUD.h"
#include "hud/TestTrackHUDPanels.h"
#include "display/IGraphDisplay.h"
#include "GameInterfaceLayer.h"
#include "bus/NuMessageData.h"
#include "menu/MenuSoup.h"
#include "menubar/DlgMenuBar.h"
#include "menu/ContextualMenu.h"
#include "menu/IMenuList.h"
#include "definitions/ValidationDefinitions.h"
#include "engine/DlgEditEngine.h"
#include "engine/DlgSaveEngine.h"
#include "group/IAssetInterfaceGroup.h"
#include "spec/EngineSpec.h"
#include "spec/EngineSpecCache.h"
#include "windows/DlgEditEngineWindow.h"
#include "windows/DlgSaveEngineWindow.h"
#include "world/TestTrackEngineEditing.h"
#include "windows/DlgNewTestTrackTestWindow.h"
#include "windows/DlgSaveTestTrackTestResultsWindow.h"
#include "windows/TestTrackSaveCourseWindow.h"
#include "dialogwindows/DialogWindows.h"
#include "save/SaveDialogs.h"
#include "droplist/IDropList.h"
#include "hud/TestTrackAssetEdits.h"
#include "assetapi/KOBAssetData.h"
#include "DriverOrderStandIns.h"
#include "GameToolTip.h"
#include "orders/IDriverOrderBar.h"
#include "orders/IDriverOrderMenu.h"
#include "EngineLogCapture.h"
#include "TestSupport.h"
#include "Objects.h"
#include "MeshObject.h"
#include "trackside/MOTrackside.h"
#include "driver/DriverDestination.h"
#include "world/TestTrackCourseMarks.h"
#include "dialogs/DlgNewTestTrackTest.h"
#include "strings/InterfaceTextDB.h"
#include "tests/LayoutTestSupport.h"
#include "controls/IEditBox.h"
#include "controls/IButton.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"
#include "controls/IProgress.h"
#include "train/TrainWorld.h"
#include "world/VehicleWorld.h"
#include "world/TestTrackDrivers.h"
#include "files/TagDatabaseFile.h"
#include "hud/TestTrackCourseSaver.h"
#include "GameTestTrackScriptedOrders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace gametesttrack {

using namespace std::chrono_literals;
using game::GameFrame;
using game::GameSessionWorld;
using game::GameTestTrackModule;
using game::GameTestTrackRequest;

class Owner final : public game::GameWorldOwner
{
public:
    void PostToOwner(const std::string& message, const std::string& parameter) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_posted.push_back(message + " " + parameter);
    }
    void Present(GameFrame frame) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_frames.push_back(std::move(frame));
        if (m_frames.size() > 8)
            m_frames.erase(m_frames.begin());
        m_changed.notify_all();
    }
    std::vector<std::string> Posted()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_posted;
    }
    // Waits for a presented frame with a line holding the text.
    bool WaitForLine(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] {
            for (const GameFrame& frame : m_frames)
                for (const game::GameTextLine& line : frame.lines)
                    if (line.text.find(text) != std::string::npos)
                        return true;
            return false;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_posted;
    std::vector<GameFrame> m_frames;
};

std::string Localise(const std::string& key)
{
    return key;
}

using gametest::OnWorld;

// The world's trains as the program's start-up finds them: its vehicles' part.
TestTrackWorldTrains FindTrains(W2WorldState& world)
{
    auto* vehicles = dynamic_cast<VehicleWorld*>(MapKindWorld::Find(&world));
    TrainWorld* trains = vehicles ? vehicles->GetTrainWorld() : nullptr;
    if (!trains)
        return {};
    return {trains->GetTrainList(), vehicles->GetWorldCel() ? vehicles->GetWorldCel() : trains->GetTrackCell()};
}

// The game window over the sample content: its owner, the sample's drive
// source and its session world (which goes first), and the test track
// launched in it.
struct Window
{
    explicit Window(const drive::DriveOptions& options) : drives(options), world(owner, drives, &Localise) {}

    // Opens the launch's test track (nothing named by default): its module,
    // read on the world's thread (null when the main menu came back).
    GameTestTrackModule* OpenTestTrack(const GameTestTrackRequest& request = GameTestTrackRequest())
    {
        OnWorld(world, [&](GameSessionWorld& w) { w.LoadTestTrackUserInterface(request); });
        GameTestTrackModule* module = nullptr;
        OnWorld(world, [&](GameSessionWorld& w) { module = dynamic_cast<GameTestTrackModule*>(w.GetModule()); });
        return module;
    }

    // Opens the launch's test track with the sample train under full
    // throttle forward in a new worker, and waits until that worker has
    // computed the whole test; its front's place at the start. The module
    // (of the world's thread) is reached there through OnWorld.
    GameTestTrackModule* OpenRunningTest(WorldCoordinate& start)
    {
        GameTestTrackModule* module = OpenTestTrack();
        TestTrackWorkerThread* worker = nullptr;
        uint64_t generation = 0;
        if (!module)
            return nullptr;
        OnWorld(world, [&](GameSessionWorld&) {
            ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                EXPECT_EQ(testTrack.GetCourse().duration, GameTestTrackModule::kDefaultDuration);
                TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
                ASSERT_NE(train, nullptr);
                Trackpos front;
                ASSERT_TRUE(train->GetFrontEndPosition(front));
                start = front.GetSplineCoordinate();
                train->reverser = 2;
                train->throttle = 1.0f;
                testTrack.GetRun().ResetControlState();
                testTrack.GetRun().StartWorker();
                testTrack.GetRun().CaptureControlState();
                ASSERT_TRUE(testTrack.GetRun().HasWorker());
                generation = testTrack.GetRun().GetGeneration();
                worker = &testTrack.GetWorker();
            }));
        });
        if (!worker)
            return nullptr;
        EXPECT_TRUE(worker->WaitUntilFinished(generation, 60000)) << "the worker did not finish the test";
        return module;
    }

    Owner owner;
    game::GameSampleDriveSource drives;
    GameSessionWorld world;
};

// A home folder of the test's own, its documents folder made: HOME names it
// and XDG_DOCUMENTS_DIR is unset while it lives.
struct TempHome
{
    TempHome()
    {
        std::filesystem::create_directories(home / "Documents");
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    vosktest::TempFolder temp{"vosk-testtrack-results"};
    vosktest::EnvironmentGuard environment{"HOME", "XDG_DOCUMENTS_DIR"};
    const std::filesystem::path home = std::filesystem::path(temp.Path()) / "home";
};

class GameTestTrack : public ::testing::Test
{
protected:
    // The precache world a drawn test track's vehicles start goes before the program's statics.
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
        TestTrackModuleJobs::Install().SetFinder(&FindTrains);
        m_options.shaderFolder = VOSK_SOURCE_DIR "/data";
    }
    void TearDown() override { TestTrackModuleJobs::Install().SetFinder({}); }

    // The sample session's train, as a drive of it loads it.
    std::vector<KUID> SampleTrain()
    {
        drive::DriveSession session;
        std::string error;
        EXPECT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
        std::vector<KUID> train;
        for (const drive::DriveVehicleView& vehicle : session.TrainVehicles())
            train.push_back(vehicle.kuid);
        return train;
    }

    drive::DriveOptions m_options;
};

// A source whose test track records what it was asked for.
class TestTrackSource final : public game::GameDriveSource
{
public:
    class Shown final : public game::GameModule
    {
    public:
        explicit Shown(GameSessionWorld& world) : GameModule(world) {}
        void OnKey(int32_t, bool, uint32_t) override {}
        bool Draw(GameFrame&) override { return false; }
    };
    std::unique_ptr<game::GameDrive> Open(int32_t, int32_t, std::string& error) override
    {
        error = "no drive here";
        return nullptr;
    }
    std::vector<KeyboardMap::KeyBinding> DriverKeys() override { return {}; }
    std::unique_ptr<game::GameModule> OpenTestTrack(GameSessionWorld& world, const GameTestTrackRequest& request,
                                                    std::string&) override
    {
        asked.push_back(request);
        return std::make_unique<Shown>(world);
    }
    // World thread only.
    std::vector<GameTestTrackRequest> asked;
};

TEST_F(GameTestTrack, TheMainMenusTKeyOpensTheSourcesTestTrackWithNothingNamed)
{
    Owner owner;
    TestTrackSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    OnWorld(world, [](GameSessionWorld& w) { w.LoadMenuUserInterface(std::string()); });
    world.PostKey('T', true, 0);
    for (int round = 0; round < 3; ++round)
        OnWorld(world, [](GameSessionWorld&) {});
    OnWorld(world, [&](GameSessionWorld& w) {
        EXPECT_NE(dynamic_cast<TestTrackSource::Shown*>(w.GetModule()), nullptr);
        ASSERT_EQ(drives.asked.size(), 1u);
        EXPECT_TRUE(drives.asked[0].course.IsNull());
        EXPECT_TRUE(drives.asked[0].vehicle.IsNull());
    });
}

TEST_F(GameTestTrack, AVehicleOrCourseThatMakesNoTestGivesTheMainMenuBackWithTheReason)
{
    struct Case
    {
        KUID course;
        KUID vehicle;
        std::string reason;
    };
    const KUID missing{-1, 424242, 0};
    const std::string text(missing.ToString().TextOrEmpty());
    for (const Case& c : {Case{KUID::Null(), missing, text}, Case{missing, KUID::Null(), "the course " + text}}) {
        SCOPED_TRACE(c.reason);
        Window window(m_options);
        GameTestTrackRequest request;
        request.course = c.course;
        request.vehicle = c.vehicle;
        OnWorld(window.world, [&](GameSessionWorld& w) { w.LoadTestTrackUserInterface(request); });
        OnWorld(window.world,
                [](GameSessionWorld& w) { EXPECT_NE(dynamic_cast<game::GameMainMenu*>(w.GetModule()), nullptr); });
        EXPECT_TRUE(window.owner.WaitForLine("$gamewindow_menu_testtrack_failed"));
        EXPECT_TRUE(window.owner.WaitForLine(c.reason));
    }
}

// The main menu's test track over the sample content: the course is laid
// and the sample session's train stands on it, every vehicle on a stretch
// of the course, its front end at the run-in's end (1080 m, at (360, 360)).
TEST_F(GameTestTrack, TheSampleTrainStandsOnTheCourseWithItsFrontAtTheRunInsEnd)
{
    const std::vector<KUID> sample = SampleTrain();
    ASSERT_FALSE(sample.empty());
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    OnWorld(window.world, [&](GameSessionWorld&) {
        EXPECT_EQ(module->GetConsist(), sample);
        EXPECT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            ASSERT_EQ(testTrack.GetDrivingWorld().GetTrainCount(), 1);
            TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
            ASSERT_NE(train, nullptr);
            ASSERT_EQ(train->GetVehicles().size(), sample.size());
            for (TrainVehicle* vehicle : train->GetVehicles()) {
                Trackpos at;
                EXPECT_TRUE(vehicle->GetTrackpos(at)) << "vehicle " << vehicle->GetVehicleId() << " is off the track";
            }
            Trackpos front;
            ASSERT_TRUE(train->GetFrontEndPosition(front));
            EXPECT_EQ(front.stretchId, testTrack.GetServices().GetCourseStart().stretchId);
            EXPECT_NEAR(front.GetDistanceFromStart(), 1080.0f, 0.01f);
            const WorldCoordinate at = front.GetSplineCoordinate();
            EXPECT_NEAR(at.x, 360.0f, 0.01f);
            EXPECT_NEAR(at.y, 360.0f, 0.01f);
        }));
    });
}

// The test track draws its course with the train on it: the picture is the
// window's size, and the sample diesel's yellow, the red wagon's red and the
// blue wagon's blue are all in it (the vehicles are seen from beside them).
TEST_F(GameTestTrack, TheTestTrackDrawsTheCourseWithTheSampleTrainOnIt)
{
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    OnWorld(window.world, [&](GameSessionWorld&) {
        ASSERT_TRUE(module->DrawsPicture());
        module->OnResize(640, 480);
        // The panels where each frame puts them: the time panel's bottom 10 above the window's.
        module->WithModule([](TestTrackWorldModule& testTrack, W2WorldState&) {
            if (lyrTestTrackHUD* hud = testTrack.GetTestTrackHUD())
                hud->Refresh(0.0f);
        });
        GameFrame frame;
        ASSERT_TRUE(module->Draw(frame));
        ASSERT_EQ(frame.picture.width, 640);
        ASSERT_EQ(frame.picture.height, 480);
        ASSERT_EQ(frame.picture.rgb.size(), size_t(640 * 480 * 3));
        int yellow = 0, red = 0, blue = 0;
        for (size_t i = 0; i + 2 < frame.picture.rgb.size(); i += 3) {
            const int r = frame.picture.rgb[i], g = frame.picture.rgb[i + 1], b = frame.picture.rgb[i + 2];
            yellow += r > 100 && g > 0.7 * r && b < 0.4 * r;
            red += r > 80 && g < 0.4 * r && b < 0.4 * r;
            blue += b > 80 && r < 0.5 * b && g < 0.7 * b;
        }
        EXPECT_GT(yellow, 200);
        EXPECT_GT(red, 200);
        EXPECT_GT(blue, 200);
        // The text stands over the picture.
        ASSERT_FALSE(frame.lines.empty());
        EXPECT_EQ(frame.lines.front().text, "$gamewindow_testtrack_title");
        // The HUD's time panel along the bottom, drawn over the picture: 10 to the window's width
        // less 220, 42 high, nearly black; the seek line white through the seek
        // bar (120 in to 30 short of the panel's right); the clock's text is the test's.
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            lyrTestTrackHUD* hud = testTrack.GetTestTrackHUD();
            ASSERT_NE(hud, nullptr);
            ASSERT_NE(hud->GetTestPanels(), nullptr);
            const IStatic& panel = *hud->GetTestPanels()->GetTimePanel();
            EXPECT_EQ(panel.left, 10.0f);
            EXPECT_EQ(panel.right, 420.0f);
            EXPECT_EQ(panel.top, 428.0f);
            EXPECT_EQ(panel.bottom, 470.0f);
            const IScrollBar& seek = *hud->GetTestPanels()->GetSeekBar();
            EXPECT_EQ(seek.left, 130.0f);
            EXPECT_EQ(seek.right, 390.0f);
            EXPECT_TRUE(std::regex_match(hud->GetTestPanels()->GetClock()->GetText().TextOrEmpty(),
                                         std::regex("[0-9][0-9]:[0-5][0-9]")));
        }));
        auto pixel = [&](int x, int y) {
            const size_t at = (size_t(y) * 640 + size_t(x)) * 3;
            return std::array<int, 3>{frame.picture.rgb[at], frame.picture.rgb[at + 1], frame.picture.rgb[at + 2]};
        };
        // Inside the panel, away from its parts: dark; on the seek line: white.
        for (const std::array<int, 2>& at : {std::array<int, 2>{102, 432}, {400, 432}, {417, 450}}) {
            SCOPED_TRACE(at[0]);
            const std::array<int, 3> p = pixel(at[0], at[1]);
            EXPECT_LT(p[0] + p[1] + p[2], 3 * 60);
        }
        const std::array<int, 3> line = pixel(260, 448);
        EXPECT_GT(line[0] + line[1] + line[2], 3 * 230);
    });
}

// The test track's picture paints its world's junction overlays: an arrow a
// lever registered there shows over the point looked at, in the arrow's pure
// green, and goes with the lever.
TEST_F(GameTestTrack, TheTestTracksPicturePaintsItsWorldsOverlays)
{
    // A lever of two branches whose arrows stand 3 m over the point looked at.
    struct GreenLever final : JunctionOverlayLever
    {
        Zel::Vector3 at{};
        Zel::Vector3 GetOverlayPosition() override { return at; }
        Step ArrowStep(float, float, const Zel::Vector3&, JunctionOverlayData* records) override
        {
            for (int i = 0; i < 3; ++i) {
                float* w = records[i].words;
                w[0] = 0.0f, w[1] = 1.0f, w[2] = 0.0f, w[3] = 1.0f;
                w[4] = at.x, w[5] = at.y, w[6] = at.z;
                w[7] = 3.0f;
                w[8] = 1.0f, w[9] = 0.0f, w[10] = 0.0f;
            }
            Step step;
            step.opacity = 1.0f;
            step.iconSize = 1.0f;
            step.iconAlpha = 0.8f;
            return step;
        }
        int32_t GetBranchCount() override { return 2; }
        bool IsLockedForUser() override { return false; }
        bool IsCameraTargetActive() override { return false; }
    };
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    GreenLever lever;
    OnWorld(window.world, [&](GameSessionWorld&) {
        ASSERT_TRUE(module->DrawsPicture());
        module->OnResize(640, 480);
        const auto greens = [&] {
            // A pointer over the picture (no button) makes the frame draw again.
            module->OnPointer(600.0f, 100.0f, 0);
            GameFrame frame;
            EXPECT_TRUE(module->Draw(frame));
            int n = 0;
            for (size_t i = 0; i + 2 < frame.picture.rgb.size(); i += 3)
                n += frame.picture.rgb[i] < 40 && frame.picture.rgb[i + 1] > 200 && frame.picture.rgb[i + 2] < 40;
            return n;
        };
        const int before = greens();
        const auto registry = [&](bool in) {
            ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState& world) {
                JunctionOverlayManager* overlays = world.GetJunctionOverlays();
                ASSERT_NE(overlays, nullptr);
                if (!in) {
                    overlays->Levers().erase(&lever);
                    return;
                }
                WorldCoordinate eye, target;
                ASSERT_TRUE(testTrack.GetView(eye, target));
                target.Normalise();
                const MapKindWorld* kinds = MapKindWorld::Find(&world);
                ASSERT_NE(kinds, nullptr);
                lever.at = {float(target.cellX - kinds->renderOrigin.x) * WorldCoordinate::kCellSize + target.x,
                            float(target.cellY - kinds->renderOrigin.y) * WorldCoordinate::kCellSize + target.y,
                            target.z + 3.0f};
                overlays->Levers().insert(&lever);
            }));
        };
        registry(true);
        const int with = greens();
        registry(false);
        const int after = greens();
        EXPECT_GT(with, before + 50) << "the lever's arrows over the point looked at";
        EXPECT_LE(after, before + 5) << "no lever, no arrows";
    });
}

// Esc asks before the test track is left, in a warning window over the
// picture: N (or Esc) stays with the train still on the course, Y (or
// Enter) keeps the test as the user's previous one and gives the main menu back.
TEST_F(GameTestTrack, LeavingAsksFirstAndAConfirmedLeaveKeepsTheTest)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    const std::string exitPrompt = InterfaceTextDB::GetString("$testtrack_prompt_exit", true).TextOrEmpty();
    ASSERT_FALSE(exitPrompt.empty());
    const std::vector<KUID> sample = SampleTrain();
    KOBSetSettingsSection("testtrack-previous-test", TagContainer::MakeNew());
    EngineLogCapture log;
    Window window(m_options);
    ASSERT_NE(window.OpenTestTrack(), nullptr) << "the main menu came back";
    struct Press
    {
        int32_t key;
        bool asking; // a question shown after the key
        bool stays;  // the test track goes on after it (else its close went to the game window)
    };
    for (const Press& p : {Press{VK_ESCAPE, true, true}, Press{'N', false, true}, Press{VK_ESCAPE, true, true},
                           Press{VK_ESCAPE, false, true}, Press{'X', false, true}, Press{VK_ESCAPE, true, true},
                           Press{VK_RETURN, false, false}}) {
        SCOPED_TRACE(p.key);
        OnWorld(window.world, [&](GameSessionWorld& w) {
            auto* module = dynamic_cast<GameTestTrackModule*>(w.GetModule());
            ASSERT_NE(module, nullptr);
            module->OnKey(p.key, true, 0);
            EXPECT_EQ(module->GetQuestion().empty(), !p.asking);
            bool window = false;
            module->WithModule([&](TestTrackWorldModule&, W2WorldState&) {
                DlgWarningWindow* question = module->GetQuestionWindow();
                window = question != nullptr;
                if (!question)
                    return;
                auto* message = dynamic_cast<IStatic*>(question->Find("MESS"));
                ASSERT_NE(message, nullptr);
                EXPECT_EQ(std::string(message->GetText().TextOrEmpty()), exitPrompt);
            });
            EXPECT_EQ(window, p.asking);
            if (p.asking) {
                EXPECT_EQ(module->GetQuestion(), exitPrompt);
                GameFrame frame;
                module->OnResize(320, 240);
                ASSERT_TRUE(module->Draw(frame));
            }
        });
        OnWorld(window.world, [](GameSessionWorld&) {});
        // The confirmed close goes once to the game window, which replaces
        // the world with the main menu's, as it does after a drive.
        EXPECT_EQ(window.owner.Posted(),
                  p.stays ? std::vector<std::string>() : std::vector<std::string>{"close-holvar-interface-module "});
    }
    // Leaving, the module takes no more keys: another Esc asks nothing and posts nothing.
    OnWorld(window.world, [&](GameSessionWorld& w) {
        auto* module = dynamic_cast<GameTestTrackModule*>(w.GetModule());
        ASSERT_NE(module, nullptr);
        module->OnKey(VK_ESCAPE, true, 0);
        EXPECT_TRUE(module->GetQuestion().empty());
    });
    EXPECT_EQ(window.owner.Posted(), std::vector<std::string>{"close-holvar-interface-module "});
    for (const std::string& line : log.Take())
        EXPECT_EQ(line.find("has no window to go to"), std::string::npos) << line;
    // The test kept: the sample train is the previous test's.
    const TestTrackPreviousTest kept =
        TestTrackPreviousTest::Read(KOBGetSettingsSection("testtrack-previous-test"), TestTrackPreviousTest());
    ASSERT_EQ(kept.train.size(), sample.size());
    for (size_t i = 0; i < sample.size(); ++i)
        EXPECT_EQ(kept.train[i].kuid, sample[i]) << i;
}

// The test track starts paused by its HUD; Space is the HUD's play toggle:
// it plays the test world's clock and pauses it again. Played, the world's
// frames run the test and its HUD.
TEST_F(GameTestTrack, TheTestStartsPausedAndSpacePlaysAndPausesIt)
{
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    OnWorld(window.world, [&](GameSessionWorld&) {
        EXPECT_TRUE(module->IsPaused());
        for (bool paused : {true, false, true, false}) {
            SCOPED_TRACE(paused);
            ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                lyrTestTrackHUD* hud = testTrack.GetTestTrackHUD();
                ASSERT_NE(hud, nullptr);
                WorldClock& clock = testTrack.GetDrivingWorld().GetClock();
                EXPECT_EQ(clock.HasPauser(static_cast<HolvarDriverInterfaceHUD*>(hud)), paused);
                EXPECT_EQ(clock.IsPaused(), paused);
                EXPECT_EQ(hud->GetTestHUD().IsPaused(), paused);
            }));
            module->OnKey(VK_SPACE, true, 0);
            EXPECT_EQ(module->IsPaused(), !paused);
        }
        module->OnKey(VK_SPACE, true, 0);
        EXPECT_FALSE(module->IsPaused());
    });
    // Playing, the world's own frames run the test: its clock runs on in the
    // HUD's time panel and the worker's progress fills the progress bar.
    std::string clock = "00:00";
    float progress = 0.0f;
    for (auto until = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < until && (clock == "00:00" || progress <= 0.0f);) {
        OnWorld(window.world, [&](GameSessionWorld& w) {
            auto* module = dynamic_cast<GameTestTrackModule*>(w.GetModule());
            ASSERT_NE(module, nullptr);
            clock = module->GetClockText();
            module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                progress = testTrack.GetTestTrackHUD()->GetTestPanels()->GetProgress()->progress;
            });
        });
        std::this_thread::yield();
    }
    EXPECT_NE(clock, "00:00");
    EXPECT_GT(progress, 0.0f);
}

// The launch's test runs ahead in a worker world of its own (a copy of the
// course and the train from the displayed world's state): with the throttle
// open it computes the whole 60 s, every graph holds a sample a second, and
// seeking loads the test at that time: the clock shows it and the train
// stands where the worker had it then, further along the course the later
// the time.
TEST_F(GameTestTrack, TheWorkerRunsTheTestAheadAndSeekingMovesTheTestsTime)
{
    Window window(m_options);
    WorldCoordinate start;
    GameTestTrackModule* module = window.OpenRunningTest(start);
    ASSERT_NE(module, nullptr);

    GraphSampleBuffer::Attachment display;
    OnWorld(window.world, [&](GameSessionWorld&) {
        module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            ASSERT_NE(testTrack.GetBuffers(), nullptr);
            EXPECT_GE(testTrack.GetBuffers()->GetRecordedTime(), 60.0f);
            std::string shortName, longName;
            float colour[4];
            ASSERT_TRUE(testTrack.GetBuffers()->GetGraphInfo("t0/speed", display, shortName, longName, colour));
            CXMutex::Hold hold(GraphLock());
            ASSERT_EQ(display.GetBuffers().size(), 1u);
            GraphSampleBuffer& speed = *display.GetBuffers().front();
            EXPECT_GE(speed.GetSampleCount(), 60u);
            EXPECT_EQ(speed.SampleAt(0.0f), 0.0f);
            EXPECT_GT(speed.SampleAt(30.0f), 1.0f) << "the train under full throttle did not move";
        });
    });

    // Each seek: the clock at that time, the train that far along (from its
    // start in a straight line, so both times are before the course's bend).
    float travelled = -1.0f;
    for (float t : {15.0f, 30.0f}) {
        SCOPED_TRACE(t);
        OnWorld(window.world, [&](GameSessionWorld&) {
            module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) { testTrack.GetRun().SeekTo(t); });
        });
        double clock = -1.0;
        float distance = 0.0f;
        // The worker's snapshot comes back in a job of the displayed world.
        for (auto until = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < until && std::fabs(clock - t) > 0.01;) {
            OnWorld(window.world, [&](GameSessionWorld&) {
                module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                    clock = testTrack.GetDrivingWorld().GetClock().GetGameTime();
                    TrainControls* train =
                        testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
                    Trackpos front;
                    if (train && train->GetFrontEndPosition(front)) {
                        const WorldCoordinate at = front.GetSplineCoordinate();
                        distance = std::hypot(at.x - start.x, at.y - start.y);
                    }
                });
            });
            std::this_thread::yield();
        }
        EXPECT_NEAR(clock, t, 0.01);
        EXPECT_GT(distance, travelled + 1.0f);
        travelled = distance;
    }
}

// The HUD in the game window, through the pointer: a click on fast forward
// moves the test 5 s on and one on rewind 5 s back (the worker's snapshots
// load); the graph panel's show button opens it; a variable picked (as the
// add menu picks one) adds its row and attaches its recorded series to the
// graph display the panel shows, which draws it in the graph's colour.
TEST_F(GameTestTrack, TheHUDsSeekButtonsAndGraphPanelWorkInTheGameWindow)
{
    Window window(m_options);
    WorldCoordinate start;
    GameTestTrackModule* module = window.OpenRunningTest(start);
    ASSERT_NE(module, nullptr);
    // The centre of one of the panels' parts, on the world's thread.
    auto centre = [&](const std::function<IElement*(TestTrackHUDPanels&)>& part) {
        std::array<float, 2> at{-1.0f, -1.0f};
        OnWorld(window.world, [&](GameSessionWorld&) {
            module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                lyrTestTrackHUD* hud = testTrack.GetTestTrackHUD();
                ASSERT_TRUE(hud && hud->GetTestPanels());
                hud->Refresh(0.0f);
                const IElement* e = part(*hud->GetTestPanels());
                at = {(e->left + e->right) / 2.0f, (e->top + e->bottom) / 2.0f};
            });
        });
        return at;
    };
    auto click = [&](const std::array<float, 2>& at) {
        OnWorld(window.world, [&](GameSessionWorld& w) {
            auto* shown = dynamic_cast<GameTestTrackModule*>(w.GetModule());
            ASSERT_EQ(shown, module);
            shown->OnPointer(at[0], at[1], game::GameInterfaceLayer::kLeftButton);
            shown->OnPointer(at[0], at[1], 0);
        });
    };
    auto clockAfter = [&](double wanted) {
        double clock = -1.0;
        for (auto until = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < until && std::fabs(clock - wanted) > 0.01;) {
            OnWorld(window.world, [&](GameSessionWorld&) {
                module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                    clock = testTrack.GetDrivingWorld().GetClock().GetGameTime();
                });
            });
            std::this_thread::yield();
        }
        return clock;
    };
    const std::array<float, 2> forward = centre([](TestTrackHUDPanels& p) { return p.GetForward(); });
    const std::array<float, 2> rewind = centre([](TestTrackHUDPanels& p) { return p.GetRewind(); });
    struct Press
    {
        const std::array<float, 2>& at;
        double clock;
    };
    for (const Press& p : {Press{forward, 5.0}, Press{forward, 10.0}, Press{rewind, 5.0}}) {
        SCOPED_TRACE(p.clock);
        click(p.at);
        EXPECT_NEAR(clockAfter(p.clock), p.clock, 0.01);
    }
    // A held seek button no longer holds the world paused; the HUD still does.
    OnWorld(window.world, [&](GameSessionWorld&) {
        module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            EXPECT_TRUE(testTrack.GetTestTrackHUD()->GetTestHUD().IsPaused());
            EXPECT_TRUE(testTrack.GetDrivingWorld().GetClock().IsPaused());
        });
    });

    // The graph panel opens; the speed of train 0 is shown in it.
    click(centre([](TestTrackHUDPanels& p) { return p.GetShowHide(); }));
    float colour[4] = {0, 0, 0, 0};
    OnWorld(window.world, [&](GameSessionWorld& w) {
        auto* shown = dynamic_cast<GameTestTrackModule*>(w.GetModule());
        ASSERT_NE(shown, nullptr);
        shown->OnMenuItem("t0/speed");
        shown->OnMenuItem("t0/no-such-graph");
        shown->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            lyrTestTrackHUD* hud = testTrack.GetTestTrackHUD();
            EXPECT_TRUE(hud->GetTestHUD().IsGraphPanelOpen());
            ASSERT_EQ(hud->GetTestHUD().GetGraphRows().size(), 1u);
            const TestTrackHUD::GraphRow& row = hud->GetTestHUD().GetGraphRows()[0];
            EXPECT_EQ(row.path, "t0/speed");
            std::copy(row.colour, row.colour + 4, colour);
            // The panel fully open, its row's button in the list.
            for (int i = 0; i < 30; ++i)
                hud->Refresh(0.1f);
            EXPECT_NEAR(hud->GetTestHUD().GetGraphPanelHeight(), 200.0f, 0.5f);
            ASSERT_EQ(hud->GetTestPanels()->GetRowCount(), 1u);
            IGraphDisplay& graph = *hud->GetTestPanels()->GetGraphDisplay();
            CXMutex::Hold hold(GraphLock());
            ASSERT_EQ(graph.GetBuffers().size(), 1u);
            EXPECT_GE(graph.GetBuffers().front()->GetSampleCount(), 60u);
        });
    });
    // Drawn: the series' colour stands in the graph display's area, and
    // goes with the graph when the options' reset clears the graphs.
    auto drawnInColour = [&] {
        long coloured = 0;
        OnWorld(window.world, [&](GameSessionWorld& w) {
            auto* shown = dynamic_cast<GameTestTrackModule*>(w.GetModule());
            ASSERT_NE(shown, nullptr);
            shown->OnResize(800, 600);
            std::array<float, 4> area{};
            shown->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                lyrTestTrackHUD* hud = testTrack.GetTestTrackHUD();
                for (int i = 0; i < 30; ++i)
                    hud->Refresh(0.1f);
                const IGraphDisplay& graph = *hud->GetTestPanels()->GetGraphDisplay();
                area = {graph.left, graph.top, graph.right, graph.bottom};
            });
            // The world's own frames may have drawn what changed: a pointer over
            // the picture (no button) makes this frame draw again.
            shown->OnPointer(400.0f, 300.0f, 0);
            GameFrame frame;
            ASSERT_TRUE(shown->Draw(frame));
            ASSERT_EQ(frame.picture.width, 800);
            for (int y = int(area[1]); y < int(area[3]); ++y)
                for (int x = int(area[0]); x < int(area[2]); ++x) {
                    const size_t at = (size_t(y) * 800 + size_t(x)) * 3;
                    const int r = frame.picture.rgb[at], g = frame.picture.rgb[at + 1], b = frame.picture.rgb[at + 2];
                    coloured += std::abs(r - int(colour[0] * 255.0f)) < 40 &&
                                std::abs(g - int(colour[1] * 255.0f)) < 40 &&
                                std::abs(b - int(colour[2] * 255.0f)) < 40;
                }
        });
        return coloured;
    };
    EXPECT_GT(drawnInColour(), 50) << "colour " << colour[0] << " " << colour[1] << " " << colour[2];
    OnWorld(window.world, [&](GameSessionWorld& w) {
        auto* shown = dynamic_cast<GameTestTrackModule*>(w.GetModule());
        ASSERT_NE(shown, nullptr);
        shown->OnMenuItem("reset");
    });
    EXPECT_LT(drawnInColour(), 10);
}

// The centre of a menu's row on the screen (its list stands in the menu
// window's own coordinates, its rows between bands of equal height).
std::array<float, 2> RowCentre(const ContextualMenu& menu, int32_t row)
{
    const IMenuList& list = *menu.GetList();
    float y = menu.top + list.top + ((list.bottom - list.top) - list.GetTotalHeight()) / 2.0f;
    for (int32_t i = 0; i < row; ++i)
        y += list.GetRowHeight(i);
    return {menu.left + (list.left + list.right) / 2.0f, y + list.GetRowHeight(row) / 2.0f};
}

// The graph panel's menus in the game window: the add button opens the
// add-graph menu (the train's variables, speed first) and a pick in it
// shows that graph; Esc closes an open menu without asking to leave; the
// options button opens the options menu, a second click closes it, and its
// grid item hides the grid.
TEST_F(GameTestTrack, TheGraphPanelsMenusOpenCloseAndPickInTheGameWindow)
{
    Window window(m_options);
    WorldCoordinate start;
    GameTestTrackModule* module = window.OpenRunningTest(start);
    ASSERT_NE(module, nullptr);
    // Runs body with the HUD on its world's thread, from the game world's.
    auto withHUD = [&](const std::function<void(lyrTestTrackHUD&)>& body) {
        OnWorld(window.world, [&](GameSessionWorld& w) {
            ASSERT_EQ(dynamic_cast<GameTestTrackModule*>(w.GetModule()), module);
            module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                ASSERT_NE(testTrack.GetTestTrackHUD(), nullptr);
                body(*testTrack.GetTestTrackHUD());
            });
        });
    };
    auto click = [&](float x, float y) {
        OnWorld(window.world, [&](GameSessionWorld&) {
            module->OnPointer(x, y, game::GameInterfaceLayer::kLeftButton);
            module->OnPointer(x, y, 0);
        });
    };
    auto centreOf = [&](const std::function<IElement*(lyrTestTrackHUD&)>& part) {
        std::array<float, 2> at{-1.0f, -1.0f};
        withHUD([&](lyrTestTrackHUD& hud) {
            hud.Refresh(0.0f);
            const IElement* e = part(hud);
            ASSERT_NE(e, nullptr);
            at = {(e->left + e->right) / 2.0f, (e->top + e->bottom) / 2.0f};
        });
        return at;
    };
    // The first row of an open menu.
    auto firstRow = [&](const std::function<ContextualMenu*(lyrTestTrackHUD&)>& menu, std::string& id) {
        std::array<float, 2> at{-1.0f, -1.0f};
        withHUD([&](lyrTestTrackHUD& hud) {
            ContextualMenu* open = menu(hud);
            ASSERT_NE(open, nullptr);
            IMenuList* list = open->GetList();
            ASSERT_NE(list, nullptr);
            id = MenuSoup::GetID(MenuSoup::GetItemAt(list->GetSoup(), 0));
            at = RowCentre(*open, 0);
        });
        return at;
    };

    // The graph panel open (its list holds the add button).
    const std::array<float, 2> show = centreOf([](lyrTestTrackHUD& hud) { return hud.GetTestPanels()->GetShowHide(); });
    click(show[0], show[1]);
    withHUD([&](lyrTestTrackHUD& hud) {
        for (int i = 0; i < 30; ++i)
            hud.Refresh(0.1f);
        EXPECT_TRUE(hud.GetTestHUD().IsGraphPanelOpen());
    });
    const std::array<float, 2> add = centreOf([](lyrTestTrackHUD& hud) { return hud.GetTestPanels()->GetAddButton(); });
    click(add[0], add[1]);
    bool open = false;
    withHUD([&](lyrTestTrackHUD& hud) { open = hud.IsAddMenuOpen(); });
    ASSERT_TRUE(open) << "the add button opened no menu";
    std::string id;
    const std::array<float, 2> speed = firstRow([](lyrTestTrackHUD& hud) { return hud.GetAddMenu(); }, id);
    EXPECT_EQ(id, "t0/speed");
    click(speed[0], speed[1]);
    withHUD([&](lyrTestTrackHUD& hud) {
        ASSERT_EQ(hud.GetTestHUD().GetGraphRows().size(), 1u);
        EXPECT_EQ(hud.GetTestHUD().GetGraphRows()[0].path, "t0/speed");
        EXPECT_FALSE(hud.IsAddMenuOpen());
    });

    // Esc closes the menu, and asks nothing (the add button now stands below the row).
    const std::array<float, 2> added =
        centreOf([](lyrTestTrackHUD& hud) { return hud.GetTestPanels()->GetAddButton(); });
    EXPECT_FLOAT_EQ(added[1], add[1] + 20.0f);
    click(added[0], added[1]);
    withHUD([&](lyrTestTrackHUD& hud) {
        EXPECT_TRUE(hud.IsAddMenuOpen());
        // The next frame gives it the focus.
        hud.Refresh(0.0f);
    });
    OnWorld(window.world, [&](GameSessionWorld&) {
        module->OnKey(VK_ESCAPE, true, 0);
        EXPECT_TRUE(module->GetQuestion().empty());
    });
    withHUD([&](lyrTestTrackHUD& hud) { EXPECT_FALSE(hud.IsAddMenuOpen()); });

    // Options: open, closed by a second click, open again; its first item saves, its second hides the grid.
    const std::array<float, 2> options =
        centreOf([](lyrTestTrackHUD& hud) { return hud.GetTestPanels()->GetOptionsButton(); });
    for (bool opened : {true, false, true}) {
        SCOPED_TRACE(opened);
        click(options[0], options[1]);
        withHUD([&](lyrTestTrackHUD& hud) { EXPECT_EQ(hud.IsOptionsMenuOpen(), opened); });
    }
    withHUD([&](lyrTestTrackHUD& hud) {
        ContextualMenu* menu = hud.GetOptionsMenu();
        ASSERT_NE(menu, nullptr);
        const TagContainer soup = menu->GetList()->GetSoup();
        std::vector<std::string> ids;
        for (int32_t i = 0; i < MenuSoup::CountItems(soup); ++i)
            ids.push_back(MenuSoup::GetID(MenuSoup::GetItemAt(soup, i)));
        EXPECT_EQ(ids, (std::vector<std::string>{"save", "grid", "clear-anchors", "reset"}));
        EXPECT_TRUE(hud.GetTestHUD().IsGridShown());
    });
    // The grid row, one below the first.
    std::array<float, 2> grid{};
    withHUD([&](lyrTestTrackHUD& hud) { grid = RowCentre(*hud.GetOptionsMenu(), 1); });
    click(grid[0], grid[1]);
    withHUD([&](lyrTestTrackHUD& hud) {
        EXPECT_FALSE(hud.GetTestHUD().IsGridShown());
        EXPECT_FALSE(hud.IsOptionsMenuOpen());
    });
}

// The engine editor from the test's menu edits the engine of the train
// under test in the running test track: a value kept in memory changes the
// running engine spec (the one the train's cars share) and restarts the test
// on a new worker; the exit then warns of the in-memory edit, and a
// confirmed exit puts the engine back as its asset has it.
TEST_F(GameTestTrack, TheEngineEditorsInMemoryEditChangesTheRunningEngineAndTheExitRevertsIt)
{
    // As the program's start registers them: the installation's layouts, texts and definitions.
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR));
    RegisterGraphLayoutElements();
    Window window(m_options);
    WorldCoordinate start;
    GameTestTrackModule* module = window.OpenRunningTest(start);
    ASSERT_NE(module, nullptr);
    // The diesel's "enginespec" <kuid:-1:990013>, of any revision.
    const KUID engine(-1, 990013, 127);
    std::shared_ptr<EngineSpec> spec;
    float voltage = 0.0f;
    uint64_t generation = 0;
    OnWorld(window.world, [&](GameSessionWorld&) {
        module->WithModule(
            [&](TestTrackWorldModule& testTrack, W2WorldState&) { generation = testTrack.GetRun().GetGeneration(); });
        module->OnMenuItem("EDES");
        module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            TestTrackEngineEditing* editing = module->GetEngineEditing();
            ASSERT_NE(editing, nullptr);
            DlgEditEngineWindow* window = editing->GetEditor();
            ASSERT_NE(window, nullptr) << "no engine editor opened";
            DlgEditEngine& editor = window->GetEditor();
            EXPECT_EQ(editor.GetEngine(), engine) << editor.GetEngine().ToString().TextOrEmpty();
            spec = EngineSpecCache::Find(editor.GetEngine());
            ASSERT_NE(spec, nullptr) << "the running train has no engine spec";
            voltage = spec->motor.maxvoltage;
            ASSERT_FLOAT_EQ(voltage, 600.0f);
            // The diesel is the focus train's first vehicle and the engine's holder.
            EXPECT_EQ(editor.GetVehicle(), testTrack.GetVehicleKUID(*testTrack.GetFocusTrain()->GetVehicles()[0]));
            IAssetInterfaceGroup* group = window->GetPages().GetGroup(1);
            ASSERT_NE(group, nullptr);
            IAssetInterfaceGroup::IField* field = group->FindField("motor/maxvoltage");
            ASSERT_NE(field, nullptr);
            field->GetValueBox()->SetText("900", true);
            editor.OnChildEvent("VALU", DlgEditEngine::kValueChanged);
            editor.OnChildEvent("VW_L", DlgEditEngine::kClick);
            // The validation's warnings are asked about first: go on.
            if (testTrack.GetDialogs().HasQuestion())
                testTrack.GetDialogs().Answer(true);
            DlgSaveEngineWindow* save = editing->GetSaveDialog();
            ASSERT_NE(save, nullptr) << "OK opened no save dialog: "
                                     << (testTrack.GetDialogs().GetWarnings().empty()
                                             ? std::string()
                                             : testTrack.GetDialogs().GetWarnings().back());
            save->GetDialog().OnClick("IMEM");
            save->GetDialog().OnOK();
            EXPECT_EQ(editor.GetSaveMode(), DlgSaveEngine::kInMemory);
            EXPECT_EQ(testTrack.GetEngineEdits().GetEdited().count(engine), 1u);
            // The test starts again on a new worker.
            EXPECT_TRUE(testTrack.GetRun().HasWorker());
            EXPECT_GT(testTrack.GetRun().GetGeneration(), generation);
        });
    });
    ASSERT_NE(spec, nullptr);
    EXPECT_FLOAT_EQ(spec->motor.maxvoltage, 900.0f);
    EXPECT_EQ(EngineSpecCache::Find(engine), spec);

    OnWorld(window.world, [&](GameSessionWorld&) {
        module->OnMenuItem("QTEN");
        EXPECT_EQ(module->GetQuestion(),
                  InterfaceTextDB::GetString("$testtrack_warn_in_memory_edits", true).TextOrEmpty());
        module->OnKey('Y', true, 0);
    });
    OnWorld(window.world, [](GameSessionWorld&) {});
    // The confirmed exit's close went to the game window.
    EXPECT_EQ(window.owner.Posted(), std::vector<std::string>{"close-holvar-interface-module "});
    EXPECT_FLOAT_EQ(spec->motor.maxvoltage, voltage);
    ValidationDefinitions::Free();
}

// New test from the test's menu opens the new-test window in the game
// window: a row added with its length typed below the least is clamped on
// OK, the course is laid again of that row for the chosen duration, the
// train stands at its start again, the test runs on a new worker and starts
// paused; edit test opens the window filled from that test.
TEST_F(GameTestTrack, ANewTestFromTheMenuLaysItsCourseAndRunsItAgain)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    Window window(m_options);
    WorldCoordinate start;
    GameTestTrackModule* module = window.OpenRunningTest(start);
    ASSERT_NE(module, nullptr);
    OnWorld(window.world, [&](GameSessionWorld&) {
        uint64_t generation = 0;
        module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            generation = testTrack.GetRun().GetGeneration();
            testTrack.GetTestTrackHUD()->GetTestHUD().SetPaused(false);
        });
        module->OnMenuItem("NEWT");
        module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            DlgNewTestTrackTestWindow* window = module->GetNewTestWindow();
            ASSERT_NE(window, nullptr) << "no new-test window opened";
            DlgNewTestTrackTest& dialog = window->GetDialog();
            EXPECT_EQ(dialog.GetRowCount(), 0u);
            dialog.OnChildEvent("ADDS", DlgNewTestTrackTest::kClick);
            ASSERT_EQ(dialog.GetRowCount(), 1u);
            dialog.Type(0, "LNGT", "5");
            KUID course;
            int32_t duration = 0;
            std::vector<TestTrackTrackSection> sections;
            dialog.GetResult(course, duration, sections);
            dialog.OnChildEvent("VW_L", DlgNewTestTrackTest::kClick);
            EXPECT_EQ(module->GetNewTestWindow(), nullptr);
            // The new test: one section of the least length, for the dialog's duration.
            ASSERT_EQ(testTrack.GetCourse().sections.size(), 1u);
            EXPECT_FLOAT_EQ(testTrack.GetCourse().sections[0].length, 10.0f);
            EXPECT_EQ(testTrack.GetCourse().duration, duration);
            EXPECT_TRUE(testTrack.GetCourse().courseKuid.IsNull());
            EXPECT_TRUE(testTrack.GetTestTrackHUD()->GetTestHUD().IsPaused());
            EXPECT_TRUE(testTrack.GetRun().HasWorker());
            EXPECT_GT(testTrack.GetRun().GetGeneration(), generation);
            ASSERT_EQ(testTrack.GetDrivingWorld().GetTrainCount(), 1u);
            TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
            ASSERT_NE(train, nullptr);
            Trackpos front;
            ASSERT_TRUE(train->GetFrontEndPosition(front));
            EXPECT_EQ(front.stretchId, testTrack.GetServices().GetCourseStart().stretchId);
            EXPECT_NEAR(front.GetDistanceFromStart(), 1080.0f, 0.01f);
        });
        module->OnMenuItem("EDTT");
        module->WithModule([&](TestTrackWorldModule&, W2WorldState&) {
            DlgNewTestTrackTestWindow* window = module->GetNewTestWindow();
            ASSERT_NE(window, nullptr);
            ASSERT_EQ(window->GetDialog().GetRowCount(), 1u);
            EXPECT_EQ(window->GetDialog().GetRow(0).length.GetText(), "10");
        });
    });
}

// The test's items stand in the game window's menu bar in the HUD's order;
// the bar hands a choice to the HUD: the exit item asks the module's exit
// question, which N answers by staying.
TEST_F(GameTestTrack, TheTestsItemsStandInTheMenuBarAndItsExitAsksFirst)
{
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    OnWorld(window.world, [&](GameSessionWorld& w) {
        ASSERT_NE(w.GetInterfaceLayer(), nullptr);
        DlgMenuBar* bar = w.GetInterfaceLayer()->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        std::vector<std::string> ids;
        const void* owner = nullptr;
        for (const MenuBarEntry& entry : bar->GetMainMenu())
            if (entry.owner && (!owner || entry.owner == owner) &&
                (entry.name == "-" || entry.name.rfind("$grps_menu_", 0) == 0)) {
                owner = entry.owner;
                ids.push_back(entry.name == "-" ? "-" : entry.id);
            }
        EXPECT_EQ(ids, (std::vector<std::string>{"NEWT", "EDTT", "SAVT", "-", "EDES", "-", "QTEN"}));
        ASSERT_NE(owner, nullptr);
        TagContainer item = TagContainer::MakeNew();
        MenuSoup::SetID(item, "QTEN");
        MenuSoup::SetPointer(item, uint64_t(reinterpret_cast<uintptr_t>(owner)));
        MenuSelectMessageData chosen(Zel::PString("menu-item-selected"), nullptr, item);
        bar->HandleMessage(chosen);
        EXPECT_EQ(module->GetQuestion(), "$testtrack_prompt_exit");
        module->OnKey('N', true, 0);
        EXPECT_TRUE(module->GetQuestion().empty());
    });
    OnWorld(window.world, [](GameSessionWorld&) {});
    OnWorld(window.world, [&](GameSessionWorld& w) {
        EXPECT_NE(dynamic_cast<GameTestTrackModule*>(w.GetModule()), nullptr);
        // Gone with the module: none of its items stays in the bar.
        w.ShowMainMenu();
        for (const MenuBarEntry& entry : w.GetInterfaceLayer()->GetMenuBar()->GetMainMenu())
            EXPECT_NE(entry.id, "QTEN");
    });
}

// The user's hand on the game window's test track: clicks on an element
// of the HUD's window system at its centre on the screen, keys and typed
// characters, each as the game window hands them to the module (on the game
// world's thread); the elements are read on the test track world's.
class Hand
{
public:
    Hand(GameSessionWorld& world, GameTestTrackModule& module) : m_world(world), m_module(module) {}
    // Runs body with the test-track module on its world's thread.
    void Within(const std::function<void(TestTrackWorldModule&)>& body)
    {
        OnWorld(m_world, [&](GameSessionWorld& w) {
            ASSERT_EQ(dynamic_cast<GameTestTrackModule*>(w.GetModule()), &m_module) << "the test track is gone";
            ASSERT_TRUE(m_module.WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) { body(testTrack); }));
        });
    }
    // A press and a release at the centre of the element find gives (false when it gives none).
    bool Click(const std::function<IElement*()>& find)
    {
        UIPoint at{-1.0f, -1.0f};
        bool found = false;
        Within([&](TestTrackWorldModule&) {
            if (IElement* e = find()) {
                found = true;
                at = e->ToScreen(UIPoint{(e->left + e->right) / 2.0f, (e->top + e->bottom) / 2.0f});
            }
        });
        if (!found)
            return false;
        OnWorld(m_world, [&](GameSessionWorld& w) {
            w.PostPointer(int32_t(at.x), int32_t(at.y), game::GameInterfaceLayer::kLeftButton);
            w.PostPointer(int32_t(at.x), int32_t(at.y), 0);
        });
        // The posted reports run before this.
        OnWorld(m_world, [](GameSessionWorld&) {});
        return true;
    }
    // The window draws a frame, as it does between the user's inputs (a
    // drop list reports its pick when it draws).
    void Frame()
    {
        OnWorld(m_world, [&](GameSessionWorld& w) {
            if (w.GetModule() != &m_module)
                return;
            GameFrame frame;
            m_module.OnPointer(-1.0f, -1.0f, 0);
            m_module.Draw(frame);
        });
    }
    void Key(int32_t key, int32_t times = 1, uint32_t modifiers = 0)
    {
        OnWorld(m_world, [&](GameSessionWorld& w) {
            for (int32_t i = 0; i < times; ++i) {
                w.PostKey(key, true, modifiers);
                w.PostKey(key, false, modifiers);
            }
        });
        OnWorld(m_world, [](GameSessionWorld&) {});
    }
    void Type(const std::string& text)
    {
        OnWorld(m_world, [&](GameSessionWorld& w) {
            for (const char c : text)
                w.PostChar(uint32_t(static_cast<unsigned char>(c)));
        });
        OnWorld(m_world, [](GameSessionWorld&) {});
    }
    void Menu(const std::string& id)
    {
        OnWorld(m_world, [&](GameSessionWorld&) { m_module.OnMenuItem(id); });
    }

private:
    GameSessionWorld& m_world;
    GameTestTrackModule& m_module;
};

// The focused edit box's text selected whole (Ctrl+A) and deleted, as a user empties it.
void ClearEntry(Hand& hand, const std::function<IEditBox*()>& find)
{
    hand.Within([&](TestTrackWorldModule&) { ASSERT_NE(find(), nullptr); });
    hand.Key('A', 1, KeyboardMap::kControl);
    hand.Key(VK_DELETE);
}

// The save-results window in the game window, from the graph options'
// "save" once the whole test is computed: "all" with the name run1 in the
// documents folder writes one results file per train and per vehicle in
// Holvar/run1 there, each whole (its header and a line a second); a second
// save under that name asks the folder question first, and its OK writes
// them again.
TEST_F(GameTestTrack, TheSaveResultsWindowWritesEveryTrainAndVehicleAndAsksBeforeASecondSave)
{
    namespace fs = std::filesystem;
    const TempHome temp;
    const fs::path& home = temp.home;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    Window window(m_options);
    WorldCoordinate start;
    GameTestTrackModule* module = window.OpenRunningTest(start);
    ASSERT_NE(module, nullptr);
    Hand hand(window.world, *module);
    std::map<std::string, int32_t> trains, vehicles;
    hand.Within([&](TestTrackWorldModule& testTrack) {
        ASSERT_NE(testTrack.GetBuffers(), nullptr);
        testTrack.GetBuffers()->ListTrains(trains);
        testTrack.GetBuffers()->ListVehicles(vehicles);
    });
    ASSERT_EQ(trains.size(), 1u);
    ASSERT_FALSE(vehicles.empty());

    hand.Menu("save");
    hand.Within([&](TestTrackWorldModule& testTrack) {
        EXPECT_FALSE(testTrack.GetDialogs().HasQuestion()) << "the whole test is computed: no question";
        ASSERT_NE(module->GetSaveResultsWindow(), nullptr) << "no save-results window opened";
    });
    auto find = [&](const char* id) { return module->GetSaveResultsWindow()->Find(id); };
    // What to save: the first entry, "all", picked with the keys in the opened list.
    ASSERT_TRUE(hand.Click([&] { return find("VEHC"); }));
    hand.Frame();
    hand.Key(VK_HOME);
    hand.Frame();
    ASSERT_TRUE(hand.Click([&] { return find("FILE"); }));
    ClearEntry(hand, [&] { return dynamic_cast<IEditBox*>(find("FILE")); });
    hand.Type("run1");
    hand.Within([&](TestTrackWorldModule&) {
        DlgSaveTestTrackTestResultsWindow* window = module->GetSaveResultsWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetDialog().GetFileText(), "run1");
        EXPECT_EQ(window->GetDialog().GetSelectedEntry(), 0);
    });
    ASSERT_TRUE(hand.Click([&] { return find("VW_L"); }));
    hand.Within([&](TestTrackWorldModule&) { EXPECT_EQ(module->GetSaveResultsWindow(), nullptr) << "still open"; });

    const fs::path folder = home / "Documents" / "Holvar" / "run1";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> wanted;
    // Each named after its train or vehicle, made a safe file name.
    for (const auto& [name, id] : trains)
        wanted.push_back(DlgSaveTestTrackTestResults::SafeFileName(name) + ".csv");
    for (const auto& [name, id] : vehicles)
        wanted.push_back(DlgSaveTestTrackTestResults::SafeFileName(name) + ".csv");
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted) << "one whole file each, no temporary left";
    // A train's file: its header, then one line a second from 0 on, over the whole test.
    auto lines = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> read;
        for (std::string line; std::getline(in, line);)
            read.push_back(line);
        return read;
    };
    const std::vector<std::string> train =
        lines(folder / (DlgSaveTestTrackTestResults::SafeFileName(trains.begin()->first) + ".csv"));
    ASSERT_GE(train.size(), 61u);
    EXPECT_EQ(train[0].back(), '\r');
    for (size_t i = 1; i < train.size(); ++i)
        EXPECT_EQ(train[i].rfind(std::to_string(i - 1) + ".00,", 0), 0u) << train[i];

    // Again with the same name: the folder question, then the same files written again.
    fs::remove(folder / wanted.front());
    hand.Menu("save");
    ASSERT_TRUE(hand.Click([&] { return find("VEHC"); }));
    hand.Frame();
    hand.Key(VK_HOME);
    hand.Frame();
    ASSERT_TRUE(hand.Click([&] { return find("FILE"); }));
    ClearEntry(hand, [&] { return dynamic_cast<IEditBox*>(find("FILE")); });
    hand.Type("run1");
    ASSERT_TRUE(hand.Click([&] { return find("VW_L"); }));
    DlgWarningWindow* question = nullptr;
    hand.Within([&](TestTrackWorldModule&) {
        EXPECT_NE(module->GetSaveResultsWindow(), nullptr);
        for (IElement* child = module->GetSaveResultsWindow()->GetParent()->FirstChild(); child;
             child = child->NextSibling())
            if (auto* warning = dynamic_cast<DlgWarningWindow*>(child); warning && !warning->IsWindowClosed())
                question = warning;
    });
    ASSERT_NE(question, nullptr) << "no folder question";
    EXPECT_FALSE(fs::exists(folder / wanted.front()));
    ASSERT_TRUE(hand.Click([&] { return question->Find("VW_L"); }));
    EXPECT_TRUE(fs::exists(folder / wanted.front()));
    hand.Within([&](TestTrackWorldModule&) { EXPECT_EQ(module->GetSaveResultsWindow(), nullptr); });
}

// The test track is drawn through the module's own camera: the external
// camera following the train under test, from where it stands; the train
// seen from ten times as far fills a small part of what it filled.
TEST_F(GameTestTrack, TheTestTrackIsDrawnThroughTheModulesOwnCamera)
{
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    OnWorld(window.world, [&](GameSessionWorld&) {
        ASSERT_TRUE(module->DrawsPicture());
        module->OnResize(640, 480);
        float distance = 0.0f;
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            EXPECT_EQ(testTrack.GetCameraMode(), HolvarDriverInterface::kModeExternal);
            WorldCoordinate eye, target;
            ASSERT_TRUE(testTrack.GetView(eye, target));
            const WorldCoordinate::Vector d = eye.Difference(target);
            distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            EXPECT_NEAR(distance, testTrack.GetCameras().GetExternalDistance(), 0.5f);
        }));
        ASSERT_GT(distance, 1.0f);
        auto trainPixels = [&] {
            // A pointer over the picture (no button) makes the frame draw again.
            module->OnPointer(600.0f, 100.0f, 0);
            GameFrame frame;
            EXPECT_TRUE(module->Draw(frame));
            int train = 0;
            for (size_t i = 0; i + 2 < frame.picture.rgb.size(); i += 3) {
                const int r = frame.picture.rgb[i], g = frame.picture.rgb[i + 1], b = frame.picture.rgb[i + 2];
                train += (r > 100 && g > 0.7 * r && b < 0.4 * r) || (r > 80 && g < 0.4 * r && b < 0.4 * r) ||
                         (b > 80 && r < 0.5 * b && g < 0.7 * b);
            }
            return train;
        };
        const int near = trainPixels();
        EXPECT_GT(near, 400);
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            DrivingCameraRig& cameras = testTrack.GetCameras();
            cameras.SetExternalView(cameras.GetExternalYaw(), cameras.GetExternalPitch(), distance * 10.0f);
        }));
        const int far = trainPixels();
        EXPECT_LT(far * 4, near) << near << " near, " << far << " far";
    });
}

// A right drag over the test's picture turns the module's camera round the
// train; one that begins on a panel of the HUD turns nothing; a move without
// a button turns nothing either.
TEST_F(GameTestTrack, ARightDragOverThePictureTurnsTheTestsCameraAndOneFromAPanelDoesNot)
{
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    const float k = game::GameDriverPointer::kLookRadiansPerPixel;
    const uint32_t right = game::GameInterfaceLayer::kRightButton;
    OnWorld(window.world, [&](GameSessionWorld&) {
        std::array<float, 2> panel{-1.0f, -1.0f};
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            EXPECT_EQ(testTrack.GetCameraMode(), HolvarDriverInterface::kModeExternal);
            lyrTestTrackHUD* hud = testTrack.GetTestTrackHUD();
            ASSERT_TRUE(hud && hud->GetTestPanels());
            hud->Refresh(0.0f);
            const IElement* e = hud->GetTestPanels()->GetForward();
            panel = {(e->left + e->right) / 2.0f, (e->top + e->bottom) / 2.0f};
        }));
        ASSERT_GE(panel[0], 0.0f);
        struct Step
        {
            const char* what;
            float x, y;
            uint32_t buttons;
            float yaw, pitch; // the change since the step before
        };
        const Step steps[] = {
            {"a move", 600, 300, 0, 0, 0},
            {"the right press on the picture", 600, 300, right, 0, 0},
            {"dragged right and up", 640, 280, right, -40 * k, 20 * k},
            {"dragged left", 610, 280, right, 30 * k, 0},
            {"let go", 610, 280, 0, 0, 0},
            {"a move after", 500, 200, 0, 0, 0},
            {"a right press on a panel", panel[0], panel[1], right, 0, 0},
            {"dragged from it", panel[0] + 40, panel[1] - 40, right, 0, 0},
            {"let go there", panel[0] + 40, panel[1] - 40, 0, 0, 0},
        };
        auto angles = [&] {
            std::array<float, 2> a{0, 0};
            module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                a = {testTrack.GetCameras().GetExternalYaw(), testTrack.GetCameras().GetExternalPitch()};
            });
            return a;
        };
        std::array<float, 2> before = angles();
        for (const Step& step : steps) {
            module->OnPointer(step.x, step.y, step.buttons);
            const std::array<float, 2> now = angles();
            EXPECT_NEAR(now[0] - before[0], step.yaw, 1e-5f) << step.what;
            EXPECT_NEAR(now[1] - before[1], step.pitch, 1e-5f) << step.what;
            before = now;
        }
    });
}

// The pixels within 3 of the default track's ballast (its texture's centre
// texel, level ground, full sun): the course is laid with that track.
int DefaultTrackBallastPixels(const drive::DrivePicture& p)
{
    constexpr int kBallast[3] = {95, 80, 62};
    int n = 0;
    for (size_t at = 0; at + 2 < p.rgb.size(); at += 3)
        n += std::abs(p.rgb[at] - kBallast[0]) <= 3 && std::abs(p.rgb[at + 1] - kBallast[1]) <= 3 &&
             std::abs(p.rgb[at + 2] - kBallast[2]) <= 3;
    return n;
}

// The course is drawn as the drive's track is, from its stretches' meshes
// (built as the frame shows the point the camera looks at): the stretch the
// train stands on has its mesh, the course's stitched buffers hold them and
// its ballast is in the frame; with the cell's mesh services taken away the
// ballast goes (the frame paints no track of its own).
TEST_F(GameTestTrack, TheCourseIsDrawnFromItsStretchesMeshes)
{
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    OnWorld(window.world, [&](GameSessionWorld&) {
        ASSERT_TRUE(module->DrawsPicture());
        module->OnResize(640, 480);
        auto ballast = [&] {
            // A pointer over the picture (no button) makes the frame draw again.
            module->OnPointer(600.0f, 100.0f, 0);
            GameFrame frame;
            EXPECT_TRUE(module->Draw(frame));
            return DefaultTrackBallastPixels(frame.picture);
        };
        const int drawn = ballast();
        EXPECT_GT(drawn, 640 * 480 / 200) << "the course's ballast";
        int meshes = 0;
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            const Trackpos& start = testTrack.GetServices().GetCourseStart();
            ASSERT_NE(start.cel, nullptr);
            WorldCel& cel = *start.cel;
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
                if (const TrackStretch* stretch = cel.GetTrackStretch(id))
                    meshes += stretch->GetMesh() ? 1 : 0;
            ASSERT_NE(start.GetStretch(), nullptr);
            EXPECT_NE(start.GetStretch()->GetMesh(), nullptr) << "the stretch under the train";
            const StitchedMeshBuffers* stitched = drive::DriveWorldTrack::Find(cel);
            ASSERT_NE(stitched, nullptr);
            size_t buffers = 0;
            stitched->ReadBuffers([&](std::span<const StitchedBufferRead> read) { buffers = read.size(); });
            EXPECT_GT(buffers, 0u);
            cel.SetMeshServices(nullptr);
        }));
        EXPECT_GT(meshes, 0);
        EXPECT_LT(ballast(), drawn / 100) << "no stretch has a mesh";
    });
}

// The pixels whose colour differs by more than `by` in any channel.
size_t DifferingCount(const drive::DrivePicture& a, const drive::DrivePicture& b, int by)
{
    size_t n = 0;
    for (size_t at = 0; at + 2 < a.rgb.size() && a.rgb.size() == b.rgb.size(); at += 3) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(a.rgb[at + c]) - int(b.rgb[at + c])));
        n += most > by ? 1 : 0;
    }
    return n;
}

constexpr KUID kTestPluginAsset{400, 990, 0};
constexpr KUID kTestPluginMesh{400, 991, 0};

// The test plug-in and a scenery asset whose mesh it draws: its upright
// triangle with 20 m legs; and a scenery asset whose plug-in mesh hangs from
// a skinned parent (<kuid:400:9933>). Installed once for the program.
bool TestTrackPluginAssetsInstalled()
{
    static const bool installed = [] {
        static vosktest::TempFolder scratch("vosk-testtrack-plugin");
        bool all = true;
        for (const char* folder : {"renderplugin", "pluginmesh"}) {
            const std::string copy = scratch.Path() + "/" + folder;
            std::filesystem::copy(std::string(VOSK_WIRING_FIXTURES) + "/" + folder, copy,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
            if (std::string(folder) == "pluginmesh") {
                std::ofstream(copy + "/trees/oak.im", std::ios::binary | std::ios::trunc) << "triangle 20";
                std::ifstream in(copy + "/config.txt");
                std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                config.replace(config.find("kind \"mesh\""), 11, "kind \"scenery\"");
                std::ofstream(copy + "/config.txt", std::ios::trunc) << config;
            }
            all = all && !vosktest::InstallFixtureFolder(copy).IsNull();
        }
        // And one whose plug-in mesh hangs from the tip of the sample level
        // crossing's first barrier arm (its skinned, animated mesh).
        const std::string arm =
            WritePluginLampOnArmAsset(scratch.Path() + "/pluginmesh", scratch.Path() + "/pluginsceneryarm");
        all = all && !vosktest::InstallFixtureFolder(arm).IsNull();
        KOBInvalidateSpecResolution();
        return all;
    }();
    return installed;
}

// The test track's world has the drive's render side for its render
// plug-ins: the picture is its own until a plug-in library starts in the
// side's context; then the instance of its mesh it makes beside the train
// is drawn in the test track's frame, and once the instance goes the frame
// is the picture's own again.
TEST_F(GameTestTrack, ARenderPluginsMeshInTheTestTracksWorldIsDrawnInItsFrame)
{
    const bool installed = TestTrackPluginAssetsInstalled();
    ASSERT_TRUE(installed);
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kTestPluginAsset});
    TestPluginAssets plugin;
    std::string refusal;
    ASSERT_TRUE(plugin.Load(kTestPluginAsset, kTestPluginMesh, refusal)) << refusal;

    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    constexpr int32_t kWidth = 640, kHeight = 480;
    std::unique_ptr<HolvarScriptLibrary> made;
    GSOLibraryRenderPlugin* library = nullptr;
    OnWorld(window.world, [&](GameSessionWorld&) {
        ASSERT_TRUE(module->DrawsPicture());
        module->OnResize(kWidth, kHeight);
        auto draw = [&] {
            // A pointer over the picture (no button) makes the frame draw again.
            module->OnPointer(600.0f, 100.0f, 0);
            GameFrame frame;
            EXPECT_TRUE(module->Draw(frame));
            return frame.picture;
        };
        // A step alone draws only while a plug-in runs: its meshes change without the user.
        bool drewAtEveryStep = true;
        auto step = [&] {
            module->Step(0.01f);
            GameFrame frame;
            drewAtEveryStep = module->Draw(frame) && drewAtEveryStep;
            return frame.picture;
        };
        const drive::DrivePicture own = draw();
        ASSERT_EQ(own.rgb.size(), size_t(kWidth * kHeight * 3));
        {
            module->Step(0.01f);
            GameFrame idle;
            EXPECT_FALSE(module->Draw(idle)) << "nothing changed, yet the frame was drawn again";
        }
        // The spot: 10 m along the course from the train's front, on the track.
        WorldCoordinate spot;
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            AppWorldRenderPlugins* side = module->GetRenderPlugins();
            ASSERT_NE(side, nullptr);
            ASSERT_NE(side->Context(), nullptr);
            EXPECT_FALSE(side->World().HasPluginLibraries());
            made.reset(HolvarScriptLibrary::GetMaker()(side->Context(), plugin.pluginSpec));
            library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
            ASSERT_NE(library, nullptr);
            EXPECT_TRUE(library->HasPluginThread());
            EXPECT_EQ(library->GetWorld(), &side->World());
            EXPECT_TRUE(side->World().HasPluginLibraries());
            EXPECT_FALSE(library->LoadMeshResource(plugin.mesh, 0, plugin.holder, plugin.file));
            spot = testTrack.GetServices().GetCourseStart().GetSplineCoordinate();
        }));
        ASSERT_NE(library, nullptr);
        // With the library started the frame joins the side's scene, which holds nothing yet.
        EXPECT_LE(DifferingCount(draw(), own, 3), size_t(kWidth * kHeight / 500)) << "the picture moved";
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!plugin.table->GetEntry(0)->HasFlag(MeshTableEntry::kPluginReady) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(plugin.table->GetEntry(0)->HasFlag(MeshTableEntry::kPluginReady));
        constexpr uint32_t kInstance = 12;
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule&, W2WorldState&) {
            EXPECT_TRUE(library->LoadMeshResource(plugin.mesh, 0, plugin.holder, plugin.file));
            EXPECT_TRUE(library->CreateMeshInstance(plugin.mesh, 0, kInstance, spot.cellX, spot.cellY, spot.x, spot.y,
                                                    spot.z, 0.0f, 0.0f));
        }));
        // The instance reaches the frame through steps alone.
        size_t shown = 0;
        for (auto until = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < until;)
            if ((shown = DifferingCount(step(), own, 12)) > 100)
                break;
        EXPECT_TRUE(drewAtEveryStep) << "a step with a plug-in running drew no frame";
        EXPECT_GT(shown, 100u) << "the plug-in's triangle never reached the test track's frame";
        EXPECT_LT(shown, size_t(kWidth * kHeight / 4)) << "only the triangle (and its shadow) changed";
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule&, W2WorldState&) {
            library->DestroyMeshInstance(plugin.mesh, 0, kInstance);
            made.reset();
        }));
        size_t left = 1;
        for (auto until = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < until;)
            if ((left = DifferingCount(draw(), own, 3)) <= size_t(kWidth * kHeight / 500))
                break;
        EXPECT_LE(left, size_t(kWidth * kHeight / 500)) << "the triangle stayed in the test track's frame";
    });
}

// A placed object of the test track's world embeds its mesh object there, as
// the route editor's do: one placed beside the course's start, within reach
// of the point looked at, is drawn from its mesh object, posed; a render
// plug-in's mesh hung from the tip of its skinned barrier arm takes the point
// the arm's pose gives it, and rises with the arm as its animation loops.
// Deleted, the object takes its plug-in instance with it.
TEST_F(GameTestTrack, APlacedObjectIsDrawnPosedInTheTestTrackAndAPluginMeshOnItsArmFollowsTheArm)
{
    ASSERT_TRUE(TestTrackPluginAssetsInstalled());
    const RenderPluginTestInstall install(CXString(VOSK_TEST_PLUGIN_FOLDER), {kTestPluginAsset});
    TestPluginAssets plugin;
    std::string refusal;
    ASSERT_TRUE(plugin.Load(kTestPluginAsset, kTestPluginMesh, refusal)) << refusal;
    const KUID armed(400, 9933, 0);
    const SpecReference onArm = TestPluginAssets::Find(armed);
    ASSERT_NE(onArm.Get(), nullptr);

    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    OnWorld(window.world, [&](GameSessionWorld&) {
        ASSERT_TRUE(module->DrawsPicture());
        module->OnResize(640, 480);
        std::unique_ptr<HolvarScriptLibrary> made;
        MapKindBase* placed = nullptr;
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState& state) {
            AppWorldRenderPlugins* side = module->GetRenderPlugins();
            ASSERT_NE(side, nullptr);
            made.reset(HolvarScriptLibrary::GetMaker()(side->Context(), plugin.pluginSpec));
            ASSERT_NE(dynamic_cast<GSOLibraryRenderPlugin*>(made.get()), nullptr);
            side->SetLibraryFinder([&made](const KUID& kuid) { return kuid == kTestPluginAsset ? made.get() : nullptr; });
            Objects* objects = Objects::Find(&state);
            ASSERT_NE(objects, nullptr);
            WorldCoordinate spot = testTrack.GetServices().GetCourseStart().GetSplineCoordinate();
            spot.TranslateXYZ(0.0f, 15.0f, 0.0f);
            spot.Normalise();
            placed = objects->CreateObject(onArm, spot, 0.0f, 0.0f, 0);
        }));
        ASSERT_NE(placed, nullptr);
        // Each frame's plug-in calls; the height of the newest place the
        // instance was given ("... cellX cellY x y z", whole metres).
        std::string calls;
        auto frame = [&] {
            module->OnPointer(600.0f, 100.0f, 0);
            module->Step(0.01f);
            GameFrame drawn;
            module->Draw(drawn);
            std::vector<char> chunk(1 << 16);
            plugin.take(chunk.data(), chunk.size());
            calls += chunk.data();
        };
        auto height = [&]() -> float {
            const size_t created = calls.rfind("CreateMeshInstance ");
            const size_t moved = calls.rfind("SetMeshInstancePosition ");
            const size_t last =
                moved != std::string::npos && (created == std::string::npos || moved > created) ? moved : created;
            if (last == std::string::npos)
                return NAN;
            std::istringstream line(calls.substr(last));
            std::string name;
            int32_t handle = 0, instance = 0, cellX = 0, cellY = 0, x = 0, y = 0, z = 0;
            line >> name >> handle >> instance >> cellX >> cellY >> x >> y >> z;
            return float(z);
        };
        bool shown = false;
        for (auto until = std::chrono::steady_clock::now() + 120s;
             (!shown || std::isnan(height())) && std::chrono::steady_clock::now() < until;) {
            frame();
            const std::vector<drive::DriveMeshView> meshes = module->GetWorldMeshes();
            shown = std::any_of(meshes.begin(), meshes.end(), [&](const drive::DriveMeshView& view) {
                return view.kuid == armed && !view.skinning.empty() && view.geometry;
            });
        }
        ASSERT_TRUE(shown) << "its mesh object's meshes are drawn, posed";
        ASSERT_FALSE(std::isnan(height())) << calls;
        const float down = height();
        // The arm's animation looping: the arm swings up, the lamp's instance with its tip.
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule&, W2WorldState&) {
            ASSERT_NE(placed->GetMeshObject(), nullptr);
            placed->GetMeshObject()->SetMeshAnimationSpeed(0, 1.0f);
            placed->GetMeshObject()->StartMeshAnimationLoop(0);
        }));
        float highest = down;
        for (auto until = std::chrono::steady_clock::now() + 120s;
             highest - down < 7.0f && std::chrono::steady_clock::now() < until;) {
            frame();
            highest = std::max(highest, height());
        }
        EXPECT_GE(highest - down, 7.0f) << "raised with the arm's tip: " << calls;
        EXPECT_LT(highest - down, 10.5f) << calls;
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule&, W2WorldState& state) {
            Objects::Find(&state)->GetList().Remove(placed);
            delete placed;
            placed = nullptr;
        }));
        frame();
        EXPECT_NE(calls.rfind("DestroyMeshInstance "), std::string::npos) << calls;
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule&, W2WorldState&) { made.reset(); }));
    });
}

// A place the results cannot go is reported in the game window and loses
// nothing: the typed path of the custom place without a folder part gives the
// path notice over the save-results window, which stays open; nothing is written.
TEST_F(GameTestTrack, AResultsPlaceThatCannotBeUsedIsANoticeAndTheWindowStays)
{
    namespace fs = std::filesystem;
    const TempHome temp;
    const fs::path& home = temp.home;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    Window window(m_options);
    WorldCoordinate start;
    GameTestTrackModule* module = window.OpenRunningTest(start);
    ASSERT_NE(module, nullptr);
    Hand hand(window.world, *module);
    hand.Menu("save");
    auto find = [&](const char* id) { return module->GetSaveResultsWindow()->Find(id); };
    hand.Within([&](TestTrackWorldModule&) { ASSERT_NE(module->GetSaveResultsWindow(), nullptr); });
    // Where: the last place, the typed path.
    ASSERT_TRUE(hand.Click([&] { return find("FLOC"); }));
    hand.Frame();
    hand.Key(VK_END);
    hand.Frame();
    ASSERT_TRUE(hand.Click([&] { return find("FILE"); }));
    ClearEntry(hand, [&] { return dynamic_cast<IEditBox*>(find("FILE")); });
    hand.Type("run2");
    ASSERT_TRUE(hand.Click([&] { return find("VW_L"); }));
    size_t notices = 0;
    hand.Within([&](TestTrackWorldModule&) {
        DlgSaveTestTrackTestResultsWindow* window = module->GetSaveResultsWindow();
        ASSERT_NE(window, nullptr) << "the window closed";
        EXPECT_EQ(window->GetDialog().GetLocation(), DlgSaveTestTrackTestResults::kCustom);
        EXPECT_EQ(window->GetDialog().GetFileText(), "run2");
        for (IElement* child = window->GetParent()->FirstChild(); child; child = child->NextSibling())
            if (auto* warning = dynamic_cast<DlgWarningWindow*>(child); warning && !warning->IsWindowClosed())
                ++notices;
    });
    EXPECT_EQ(notices, 1u) << "no notice shown";
    EXPECT_FALSE(fs::exists(home / "Documents" / "Holvar"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "run2.csv"));
}

// Save test from the test's menu opens the save-as-asset window in the game
// window: a custom course can only be a new asset; the typed name saves the
// course as a committed "testtrack-course" asset (its config.txt names it,
// its duration and its sections) that becomes the test's course. The new-test
// window then lists that course, and picking it and OK starts a test of it.
TEST_F(GameTestTrack, TheSaveCourseWindowStoresTheCourseWhichTheNewTestWindowOffersAndLoads)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr);
    Hand hand(window.world, *module);
    // A course of two sections for 3 minutes, as a new test made it.
    const std::vector<TestTrackTrackSection> sections{{800.0f, 0.0f, 0.0f}, {600.0f, -1500.0f, 1.5f}};
    hand.Within([&](TestTrackWorldModule& testTrack) {
        testTrack.StartNewTest(KUID::Null(), 180, sections, nullptr, nullptr);
        ASSERT_TRUE(testTrack.GetCourse().courseKuid.IsNull());
    });

    hand.Menu("SAVT");
    hand.Within([&](TestTrackWorldModule&) {
        TestTrackSaveCourseWindow* window = module->GetSaveCourseWindow();
        ASSERT_NE(window, nullptr) << "no save window opened";
        // A custom course has no asset to write over or copy.
        EXPECT_FALSE(window->Find("OVRW")->IsEnabled());
        EXPECT_FALSE(window->Find("NEWV")->IsEnabled());
        EXPECT_EQ(window->GetDialog().GetSaveMode(), 0);
        // Without a name, nothing can be saved yet.
        EXPECT_EQ(window->GetDialog().GetLeftOverlay(), 6);
    });
    // The name box holds the focus: the typed name reaches it.
    hand.Type("Hill run");
    ASSERT_TRUE(hand.Click([&] { return module->GetSaveCourseWindow()->Find("DESC"); }));
    hand.Type("two sections");
    KUID saved;
    hand.Within([&](TestTrackWorldModule&) {
        ASSERT_NE(module->GetSaveCourseWindow(), nullptr);
        EXPECT_EQ(module->GetSaveCourseWindow()->GetRequest().name, "Hill run");
        EXPECT_EQ(module->GetSaveCourseWindow()->GetRequest().description, "two sections");
    });
    ASSERT_TRUE(hand.Click([&] { return module->GetSaveCourseWindow()->Find("VW_L"); }));
    hand.Within([&](TestTrackWorldModule& testTrack) {
        EXPECT_EQ(module->GetSaveCourseWindow(), nullptr)
            << "not committed: "
            << (testTrack.GetDialogs().GetWarnings().empty() ? "" : testTrack.GetDialogs().GetWarnings().back());
        saved = testTrack.GetCourse().courseKuid;
    });
    ASSERT_FALSE(saved.IsNull());
    const TagContainer config = KOBGetAssetConfig(saved);
    ASSERT_TRUE(config.IsAssigned());
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("kind")).TextOrEmpty(), "testtrack-course");
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("username")).TextOrEmpty(), "Hill run");
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("description")).TextOrEmpty(), "two sections");
    EXPECT_EQ(config.GetInt(TagContainer::MakeTagName("duration"), 0), 180);
    std::vector<TestTrackTrackSection> read;
    ReadTrackSections(config.GetSoup(TagContainer::MakeTagName("track-sections")), read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FLOAT_EQ(read[1].curveRadius, -1500.0f);
    EXPECT_FLOAT_EQ(read[1].gradient, 1.5f);

    // A plain test again, then the stored course from the new-test window's list.
    hand.Within([&](TestTrackWorldModule& testTrack) {
        testTrack.StartNewTest(KUID::Null(), 60, {TestTrackTrackSection{}}, nullptr, nullptr);
    });
    hand.Menu("NEWT");
    int32_t listed = -1;
    hand.Within([&](TestTrackWorldModule&) {
        DlgNewTestTrackTestWindow* window = module->GetNewTestWindow();
        ASSERT_NE(window, nullptr);
        auto* type = dynamic_cast<IDropList*>(window->Find("TYPE"));
        ASSERT_NE(type, nullptr);
        DLEntryList& entries = type->GetEntryList();
        for (size_t row = 0; row < entries.rows.size(); ++row)
            if (entries.rows[row]->asset == saved)
                listed = int32_t(row);
    });
    ASSERT_GT(listed, 0) << "the stored course is not offered";
    ASSERT_TRUE(hand.Click([&] { return module->GetNewTestWindow()->Find("TYPE"); }));
    hand.Frame();
    hand.Key(VK_HOME);
    hand.Key(VK_DOWN, listed);
    hand.Frame();
    hand.Within([&](TestTrackWorldModule&) {
        DlgNewTestTrackTestWindow* window = module->GetNewTestWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetDialog().GetChosenCourse(), saved);
        EXPECT_EQ(window->GetDialog().GetRowCount(), 2u);
    });
    ASSERT_TRUE(hand.Click([&] { return module->GetNewTestWindow()->Find("VW_L"); }));
    hand.Within([&](TestTrackWorldModule& testTrack) {
        EXPECT_EQ(module->GetNewTestWindow(), nullptr);
        EXPECT_EQ(testTrack.GetCourse().courseKuid, saved);
        EXPECT_EQ(testTrack.GetCourse().duration, 180);
        ASSERT_EQ(testTrack.GetCourse().sections.size(), 2u);
        EXPECT_FLOAT_EQ(testTrack.GetCourse().sections[0].length, 800.0f);
    });
    TestTrackAssetEdits().DeleteAsset(saved);
}

// Typed text reaches the new-test window's rows in the game window: a click
// on a row's length entry, keys that empty it and the typed digits make the
// section; Space typed there is text, not the play toggle.
TEST_F(GameTestTrack, TypedTextReachesTheNewTestWindowsRows)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr);
    Hand hand(window.world, *module);
    hand.Menu("NEWT");
    ASSERT_TRUE(hand.Click([&] { return module->GetNewTestWindow()->Find("ADDS"); }));
    hand.Within([&](TestTrackWorldModule&) {
        ASSERT_NE(module->GetNewTestWindow(), nullptr);
        ASSERT_EQ(module->GetNewTestWindow()->GetDialog().GetRowCount(), 1u);
    });
    struct Entry
    {
        const char* id;
        const char* typed;
        const char* shown;
    };
    for (const Entry& entry :
         {Entry{"LNGT", "350", "350"}, Entry{"CURV", "-900", "-900"}, Entry{"INCL", "2.5", "2.50"}}) {
        SCOPED_TRACE(entry.id);
        auto box = [&] { return dynamic_cast<IEditBox*>(module->GetNewTestWindow()->FindInRow(0, entry.id)); };
        ASSERT_TRUE(hand.Click([&] { return box(); }));
        ClearEntry(hand, box);
        hand.Type(entry.typed);
        hand.Within([&](TestTrackWorldModule&) { EXPECT_EQ(box()->GetText(), entry.shown); });
    }
    // Space in the entry neither accepts the window nor plays the test.
    // (The module's state is read on the game window's thread, which steps it.)
    auto isPaused = [&] {
        bool is = false;
        OnWorld(window.world, [&](GameSessionWorld&) { is = module->IsPaused(); });
        return is;
    };
    const bool paused = isPaused();
    hand.Key(VK_SPACE);
    EXPECT_EQ(isPaused(), paused);
    hand.Within([&](TestTrackWorldModule&) { EXPECT_NE(module->GetNewTestWindow(), nullptr); });
    ASSERT_TRUE(hand.Click([&] { return module->GetNewTestWindow()->Find("VW_L"); }));
    hand.Within([&](TestTrackWorldModule& testTrack) {
        EXPECT_EQ(module->GetNewTestWindow(), nullptr);
        ASSERT_EQ(testTrack.GetCourse().sections.size(), 1u);
        EXPECT_FLOAT_EQ(testTrack.GetCourse().sections[0].length, 350.0f);
        EXPECT_FLOAT_EQ(testTrack.GetCourse().sections[0].curveRadius, -900.0f);
        EXPECT_FLOAT_EQ(testTrack.GetCourse().sections[0].gradient, 2.5f);
    });
}

// The track marks of the test world's course, in id order: name, asset,
// the cleared flag bit and the place's horizontal distance from the course's start.
struct Mark
{
    std::string name;
    KUID asset;
    bool flagCleared = false;
    float fromStart = 0.0f;
};
std::vector<Mark> MarksOf(TestTrackWorldModule& testTrack, W2WorldState& world)
{
    std::vector<Mark> marks;
    Objects* objects = Objects::Find(&world);
    if (!objects)
        return marks;
    const WorldCoordinate start = testTrack.GetServices().GetCourseStart().GetSplineCoordinate();
    objects->GetList().ForEach([&](WorldListItem* item) {
        if (auto* mark = dynamic_cast<MOTrackside*>(item)) {
            const WorldCoordinate::Vector d = mark->GetTrackpos().GetSplineCoordinate().Difference(start);
            marks.push_back({mark->GetDisplayName(), mark->GetAssetKUID(),
                             !mark->HasFlagBit(TestTrackCourseMarks::kClearedFlagBit), std::hypot(d.x, d.y)});
        }
    });
    return marks;
}

// The course the test track lays has a track mark at each section's end:
// the installation's track-mark asset on the track there, named
// "Trackmark 1", "Trackmark 2", ... in course order; a new test's course
// replaces them with its own.
TEST_F(GameTestTrack, EachSectionOfTheCourseEndsAtATrackMark)
{
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    OnWorld(window.world, [&](GameSessionWorld&) {
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState& state) {
            // The launch's course: one straight 2000 m section.
            std::vector<Mark> marks = MarksOf(testTrack, state);
            ASSERT_EQ(marks.size(), 1u);
            EXPECT_EQ(marks[0].name, "Trackmark 1");
            EXPECT_EQ(marks[0].asset.userId, -1);
            EXPECT_EQ(marks[0].asset.contentId, 6131);
            EXPECT_TRUE(marks[0].flagCleared);
            EXPECT_NEAR(marks[0].fromStart, 2000.0f, 1.0f);

            // A new test of three straight sections: three marks of its own, the old one gone.
            testTrack.StartNewTest(KUID::Null(), 60, {{500.0f, 0, 0}, {700.0f, 0, 0}, {300.0f, 0, 0}}, nullptr,
                                   nullptr);
            marks = MarksOf(testTrack, state);
            ASSERT_EQ(marks.size(), 3u);
            const float ends[] = {500.0f, 1200.0f, 1500.0f};
            for (size_t i = 0; i < marks.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(marks[i].name, "Trackmark " + std::to_string(i + 1));
                EXPECT_TRUE(marks[i].flagCleared);
                EXPECT_NEAR(marks[i].fromStart, ends[i], 1.0f);
            }
        }));
    });
}

// The module's question is a warning window in the HUD's windows: its
// Cancel button closes it and the test stays; asked again, its OK button
// leaves for the main menu. A question the engine editor's windows ask
// (through the module's dialogs) opens the same way.
TEST_F(GameTestTrack, TheModulesQuestionIsAWindowWhoseButtonsAnswerIt)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr);
    Hand hand(window.world, *module);
    hand.Menu("QTEN");
    hand.Within([&](TestTrackWorldModule& testTrack) {
        ASSERT_NE(module->GetQuestionWindow(), nullptr);
        EXPECT_TRUE(testTrack.IsExitPromptOpen());
        EXPECT_EQ(module->GetQuestionWindow()->GetWarning().GetRightOverlay(), DlgWarning::kCancel);
    });
    ASSERT_TRUE(hand.Click([&] { return module->GetQuestionWindow()->Find("VW_R"); }));
    hand.Within([&](TestTrackWorldModule& testTrack) {
        EXPECT_EQ(module->GetQuestionWindow(), nullptr);
        EXPECT_FALSE(testTrack.IsExitPromptOpen());
        EXPECT_FALSE(testTrack.GetDialogs().HasQuestion());
    });
    EXPECT_TRUE(module->GetQuestion().empty());

    // A question of the HUD's windows, answered by the window's OK.
    bool confirmed = false;
    hand.Within([&](TestTrackWorldModule& testTrack) {
        testTrack.GetDialogs().Ask("Overwrite the engine?", [&](bool ok) { confirmed = ok; });
    });
    for (int32_t i = 0; i < 3 && module->GetQuestion().empty(); ++i)
        OnWorld(window.world, [&](GameSessionWorld&) { module->Step(0.3f); });
    EXPECT_EQ(module->GetQuestion(), "Overwrite the engine?");
    ASSERT_TRUE(hand.Click([&] { return module->GetQuestionWindow()->Find("VW_L"); }));
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(module->GetQuestion().empty());

    hand.Menu("QTEN");
    EXPECT_TRUE(window.owner.Posted().empty());
    ASSERT_TRUE(hand.Click([&] { return module->GetQuestionWindow()->Find("VW_L"); }));
    // The exit's OK closed the module: its close went to the game window.
    OnWorld(window.world, [](GameSessionWorld&) {});
    EXPECT_EQ(window.owner.Posted(), std::vector<std::string>{"close-holvar-interface-module "});
}

namespace courseorders {

const KUID kDriveOn(700002, 620, 0);
const KUID kStop(700002, 621, 0);
// The sample content's driver command (<kuid:-1:990064>): installed, of category "SQ;GEN".
constexpr int32_t kSampleTurn = 990064;

// The worlds' commands as a program without scripts makes them here: ours,
// and the sample's installed one (its script does not run in these tests:
// its orders stop the train).
std::shared_ptr<DriverCommand> MakeCommand(W2WorldState&, const KUID& kuid)
{
    using vosktest::StandInOrderKind;
    static const std::map<KUID, StandInOrderKind> kCommands = {
        {kDriveOn, StandInOrderKind::kDriveOn},
        {kStop, StandInOrderKind::kStop},
        {KUID(-1, kSampleTurn, 127), StandInOrderKind::kStop}};
    return vosktest::MakeStandInCommand(kCommands, kuid);
}

std::string Text(const TagContainer& container)
{
    std::string text;
    TagDatabaseFile::WriteTextToString(container, text);
    return text;
}

// What a course save shows and reads: the orders it is given.
class SaveUI final : public TestTrackCourseSaveUI
{
public:
    explicit SaveUI(TagContainer orders) : m_orders(std::move(orders)) {}
    std::string Localise(const char* key) override { return key; }
    void ShowWarning(const std::string& text) override { ADD_FAILURE() << text; }
    void ShowResults(const std::string& title, const std::string& log) override { ADD_FAILURE() << title << log; }
    void CloseSaveDialog() override {}
    TagContainer WriteDriverCommands() override { return m_orders; }

private:
    TagContainer m_orders;
};

// Orders as a course's "driver-commands" text gives them.
TagContainer ReadOrders(const std::string& text)
{
    TagContainer orders = TagContainer::MakeNew();
    TagDatabaseFile::ReadTextFromMemory(orders, text.data(), text.size(), nullptr, false);
    return orders;
}

// A new course asset of one straight section with the orders, as the
// course save makes it; null when it was not saved.
KUID SaveCourse(const TagContainer& orders, int32_t duration, float length, const std::string& name,
                const std::string& description)
{
    TestTrackAssetEdits assets;
    SaveUI ui(orders);
    TestTrackCourseSaver saver(assets, ui);
    TestTrackCourse made{KUID::Null(), duration, {TestTrackTrackSection{length, 0.0f, 0.0f}}};
    EXPECT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kNew, name, description}, made));
    return made.courseKuid;
}

} // namespace courseorders

// A course asset's driver commands in the game window: the world's command
// list offers the installed general command, the test train's driver holds
// the course's orders (stop, then drive on), and the worker's run is driven
// by them: the train stands at first, then the autopilot drives it. The
// course saved again from the test menu keeps the orders byte for byte.
// A custom course gives the driver no orders, and its train stands.
TEST_F(GameTestTrack, ACoursesDriverCommandsDriveTheTestTrainAndSaveBackByteForByte)
{
    using namespace courseorders;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    TestTrackModuleJobs::Install().SetDriverCommandMaker(&MakeCommand);
    const std::string source = "0\n{\n  kuid <kuid:700002:621>\n  properties\n  {\n  }\n}\n"
                               "1\n{\n  kuid <kuid:700002:620>\n  properties\n  {\n    speed 12.5\n"
                               "    note \"first order\"\n  }\n}\n";
    const TagContainer orders = ReadOrders(source);
    // The orders as a config.txt holds them.
    const std::string ordersText = Text(orders);
    ASSERT_NE(ordersText.find("first order"), std::string::npos);
    const KUID course = SaveCourse(orders, 60, 2000.0f, "Driven course", "stop, then drive on");
    ASSERT_FALSE(course.IsNull());

    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    Hand hand(window.world, *module);
    TestTrackWorkerThread* worker = nullptr;
    uint64_t generation = 0;
    hand.Within([&](TestTrackWorldModule& testTrack) {
        // The course as the new-test window starts it.
        testTrack.StartNewTest(course, 60, {TestTrackTrackSection{2000.0f, 0.0f, 0.0f}}, nullptr, nullptr);
        EXPECT_EQ(testTrack.GetCourse().courseKuid, course);
        bool offered = false;
        for (const auto& command : testTrack.GetDrivers().GetCommandList()->GetCommands())
            offered = offered || std::string(command->GetKUID().ToString().TextOrEmpty()) == "<kuid:-1:990064>";
        EXPECT_TRUE(offered) << "the installed general command is not offered";
        TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
        ASSERT_NE(train, nullptr);
        ASSERT_NE(testTrack.GetDrivers().GetDriver(*train), nullptr) << "the test train has no driver";
        const std::vector<TestTrackDriverOrder> held = testTrack.GetDrivers().GetOrders(*train);
        ASSERT_EQ(held.size(), 2u);
        EXPECT_EQ(held[0].command, kStop);
        EXPECT_EQ(held[1].command, kDriveOn);
        // The order bar's commands as the course save writes them: the course's own text.
        EXPECT_EQ(Text(testTrack.WriteDriverCommands()), ordersText);
        ASSERT_TRUE(testTrack.GetRun().HasWorker());
        generation = testTrack.GetRun().GetGeneration();
        worker = &testTrack.GetWorker();
    });
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->WaitUntilFinished(generation, 60000)) << "the worker did not finish the test";
    auto speedAt = [&](float t) {
        float speed = -1.0f;
        hand.Within([&](TestTrackWorldModule& testTrack) {
            ASSERT_NE(testTrack.GetBuffers(), nullptr);
            GraphSampleBuffer::Attachment display;
            std::string shortName, longName;
            float colour[4];
            ASSERT_TRUE(testTrack.GetBuffers()->GetGraphInfo("t0/speed", display, shortName, longName, colour));
            CXMutex::Hold hold(GraphLock());
            ASSERT_EQ(display.GetBuffers().size(), 1u);
            speed = display.GetBuffers().front()->SampleAt(t);
        });
        return speed;
    };
    EXPECT_EQ(speedAt(0.0f), 0.0f);
    EXPECT_GT(speedAt(30.0f), 1.0f) << "the course's drive-on order did not drive the train";

    // Saved again from the test menu as a new asset: the same orders, byte for byte.
    hand.Menu("SAVT");
    hand.Within([&](TestTrackWorldModule&) { ASSERT_NE(module->GetSaveCourseWindow(), nullptr); });
    hand.Type("Driven again");
    ASSERT_TRUE(hand.Click([&] { return module->GetSaveCourseWindow()->Find("NEWA"); }));
    hand.Within([&](TestTrackWorldModule&) { EXPECT_EQ(module->GetSaveCourseWindow()->GetDialog().GetSaveMode(), 0); });
    ASSERT_TRUE(hand.Click([&] { return module->GetSaveCourseWindow()->Find("VW_L"); }));
    KUID saved;
    hand.Within([&](TestTrackWorldModule& testTrack) {
        EXPECT_EQ(module->GetSaveCourseWindow(), nullptr) << "not committed";
        saved = testTrack.GetCourse().courseKuid;
    });
    ASSERT_FALSE(saved.IsNull());
    EXPECT_NE(saved, course);
    const TagContainer config = KOBGetAssetConfig(saved);
    ASSERT_TRUE(config.IsAssigned());
    EXPECT_EQ(Text(config.GetSoup(TagContainer::MakeTagName("driver-commands"))), ordersText);

    // A custom course: no orders, and the train stands through the test.
    hand.Within([&](TestTrackWorldModule& testTrack) {
        testTrack.StartNewTest(KUID::Null(), 60, {TestTrackTrackSection{}}, nullptr, nullptr);
        TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
        ASSERT_NE(train, nullptr);
        EXPECT_TRUE(testTrack.GetDrivers().GetOrders(*train).empty());
        EXPECT_TRUE(testTrack.WriteDriverCommands().GetTagCount() == 0u);
        generation = testTrack.GetRun().GetGeneration();
    });
    ASSERT_TRUE(worker->WaitUntilFinished(generation, 60000)) << "the worker did not finish the custom test";
    EXPECT_EQ(speedAt(30.0f), 0.0f) << "a train without orders moved by itself";
    TestTrackModuleJobs::Install().SetDriverCommandMaker({});
    TestTrackAssetEdits().DeleteAsset(saved);
    TestTrackAssetEdits().DeleteAsset(course);
}

namespace courseorders {

const KUID kDriveToMark(700002, 623, 0);

// A drive-to order as a driver command's script gives it: its "mark"
// setting names one of the course's marks, which the driver plans its
// route to and visits ("pass" 1: passes) in the world it runs in.
class DriveToMarkOrder final : public DriverScheduleCommand
{
public:
    DriveToMarkOrder(W2WorldState& world, const TagContainer& properties) : m_world(world), m_properties(properties) {}
    KUID GetCommandKUID() const override { return kDriveToMark; }
    TagContainer GetProperties() const override { return m_properties; }
    void SetProperties(const TagContainer& properties) override { m_properties = properties; }
    bool BeginExecute(DriverScript& driver) override
    {
        const std::string wanted = m_properties.GetString(TagContainer::MakeTagName("mark")).TextOrEmpty();
        DriverDestination destination;
        destination.stop = m_properties.GetInt(TagContainer::MakeTagName("pass"), 0) == 0;
        if (Objects* objects = Objects::Find(&m_world))
            objects->GetList().ForEach([&](WorldListItem* item) {
                if (auto* mark = dynamic_cast<MOTrackside*>(item); mark && mark->GetDisplayName() == wanted)
                    destination.object = mark;
            });
        driver.ExecDriveTo(destination);
        return true;
    }
    bool EndExecute(DriverScript&) override { return true; }

private:
    W2WorldState& m_world;
    TagContainer m_properties;
};

class DriveToMarkCommand final : public DriverCommand
{
public:
    explicit DriveToMarkCommand(W2WorldState& world) : m_world(world) {}
    KUID GetKUID() const override { return kDriveToMark; }
    bool HasScriptInstance() const override { return true; }
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer& properties) override
    {
        return std::make_shared<DriveToMarkOrder>(m_world, properties);
    }

private:
    W2WorldState& m_world;
};

std::shared_ptr<DriverCommand> MakeDriveToCommand(W2WorldState& world, const KUID& kuid)
{
    if (kuid == kDriveToMark)
        return std::make_shared<DriveToMarkCommand>(world);
    return MakeCommand(world, kuid);
}

} // namespace courseorders

namespace courseorders {

// A case of a drive-to order: the course's orders and where the run leaves the train.
struct DriveToCase
{
    std::string orders;
    float endsFrom, endsTo;
    const char* why;
};

// Each case's orders as a course of two sections (500 m and 700 m) run by
// the worker: the driver drives the train, which stands at the end, and
// where the displayed world leaves it near the end lies in the case's range.
void RunDriveToCases(const drive::DriveOptions& options, const std::vector<DriveToCase>& cases)
{
    Window window(options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    Hand hand(window.world, *module);
    for (const DriveToCase& c : cases) {
        SCOPED_TRACE(c.why);
        const KUID course = SaveCourse(ReadOrders(c.orders), 150, 1200.0f, "Drive to a mark", c.why);
        ASSERT_FALSE(course.IsNull());
        TestTrackWorkerThread* worker = nullptr;
        uint64_t generation = 0;
        hand.Within([&](TestTrackWorldModule& testTrack) {
            testTrack.StartNewTest(course, 150, {{500.0f, 0.0f, 0.0f}, {700.0f, 0.0f, 0.0f}}, nullptr, nullptr);
            ASSERT_TRUE(testTrack.GetRun().HasWorker());
            generation = testTrack.GetRun().GetGeneration();
            worker = &testTrack.GetWorker();
        });
        ASSERT_NE(worker, nullptr);
        ASSERT_TRUE(worker->WaitUntilFinished(generation, 60000)) << "the worker did not finish the test";
        auto sampleAt = [&](const char* path, float t) {
            float value = -1.0f;
            hand.Within([&](TestTrackWorldModule& testTrack) {
                ASSERT_NE(testTrack.GetBuffers(), nullptr);
                GraphSampleBuffer::Attachment display;
                std::string shortName, longName;
                float colour[4];
                ASSERT_TRUE(testTrack.GetBuffers()->GetGraphInfo(path, display, shortName, longName, colour));
                CXMutex::Hold hold(GraphLock());
                ASSERT_EQ(display.GetBuffers().size(), 1u);
                value = display.GetBuffers().front()->SampleAt(t);
            });
            return value;
        };
        EXPECT_GT(sampleAt("t0/speed", 30.0f), 1.0f) << "the driver did not drive the train";
        EXPECT_LT(sampleAt("t0/speed", 149.0f), 0.1f) << "the train did not stop";
        // Where the run leaves the train: the displayed world seeks near the
        // end (a time of each case's own, so the last case's clock is not taken for it).
        const float end = 148.0f + float(&c - cases.data());
        hand.Within([&](TestTrackWorldModule& testTrack) { testTrack.GetRun().SeekTo(end); });
        double clock = -1.0;
        float travelled = -1.0f;
        for (auto until = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < until && std::fabs(clock - end) > 0.01;) {
            hand.Within([&](TestTrackWorldModule& testTrack) {
                clock = testTrack.GetDrivingWorld().GetClock().GetGameTime();
                TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
                const WorldCoordinate start = testTrack.GetServices().GetCourseStart().GetSplineCoordinate();
                Trackpos front;
                if (train && train->GetFrontEndPosition(front)) {
                    const WorldCoordinate::Vector d = front.GetSplineCoordinate().Difference(start);
                    travelled = std::hypot(d.x, d.y);
                }
            });
            std::this_thread::yield();
        }
        EXPECT_NEAR(clock, end, 0.01);
        EXPECT_GE(travelled, c.endsFrom);
        EXPECT_LE(travelled, c.endsTo);
        TestTrackAssetEdits().DeleteAsset(course);
    }
}

} // namespace courseorders

// A drive-to order for one of the course's marks, run by the worker: the
// driver drives the test train to the mark of a course of two sections
// and stops it there (a visit), or passes it and the next order (stop)
// brakes the train beyond it. The worker's world lays the course's marks
// as the displayed world does.
TEST_F(GameTestTrack, ADriveToOrderTakesTheTestTrainToTheCoursesMark)
{
    using namespace courseorders;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    TestTrackModuleJobs::Install().SetDriverCommandMaker(&MakeDriveToCommand);
    RunDriveToCases(
        m_options,
        {{"0\n{\n  kuid <kuid:700002:623>\n  properties\n  {\n    mark \"Trackmark 1\"\n  }\n}\n", 495.0f, 520.0f,
          "a visit stops the train at the first section's mark"},
         {"0\n{\n  kuid <kuid:700002:623>\n  properties\n  {\n    mark \"Trackmark 1\"\n    pass 1\n  }\n}\n"
          "1\n{\n  kuid <kuid:700002:621>\n  properties\n  {\n  }\n}\n",
          540.0f, 700.0f, "a pass goes by the mark, the stop after it brakes the train beyond"}});
    TestTrackModuleJobs::Install().SetDriverCommandMaker({});
}

// A compiled driver command's order in a test-track world that runs scripts:
// the course's one order is the command's, its script finds the first mark
// by its name ("Trackmark 1") and gives the driver the drive-to order, and
// the worker's run stops the train at the mark. The worlds' scripts are the
// process's: the test runs alone in a process of its own.
TEST_F(GameTestTrack, AScriptsDriveToOrderTakesTheTestTrainToTheMarkItFindsByName)
{
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
        EXPECT_EQ(gametest::RunAlone(), 0) << "run alone, in a process of its own";
        return;
    }
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    const std::unique_ptr<gametest::DriveToMarkScripts> scripts = gametest::StartDriveToMarkScripts();
    ASSERT_TRUE(scripts) << "the command's scripts did not start";
    // The worlds' commands are their scripts'.
    TestTrackModuleJobs::Install().SetDriverCommandMaker({});
    courseorders::RunDriveToCases(
        m_options, {{"0\n{\n  kuid <kuid:570470:100431>\n  properties\n  {\n  }\n}\n", 495.0f, 520.0f,
                     "the script's order stops the train at the mark it found"}});
}

// A course launched by its asset loads through the world's course load: the
// test's course, duration and sections are the asset's, and the train that
// load spawned is given the course's orders as the module starts. The
// orders name installed assets (a course naming an asset not installed has
// faulty dependencies and does not load): the sample's general command
// twice, and between them the sample's rule, which no command makes an
// order of; that one is left out and named among the load's problems.
TEST_F(GameTestTrack, ACourseLaunchedByItsAssetGivesTheLoadedTrainItsOrders)
{
    using namespace courseorders;
    TestTrackModuleJobs::Install().SetDriverCommandMaker(&MakeCommand);
    const std::string source = "0\n{\n  kuid <kuid:-1:990064>\n  properties\n  {\n    speed 4\n  }\n}\n"
                               "1\n{\n  kuid <kuid:-1:990066>\n  properties\n  {\n  }\n}\n"
                               "2\n{\n  kuid <kuid:-1:990064>\n  properties\n  {\n    speed 8\n  }\n}\n";
    const KUID course = SaveCourse(ReadOrders(source), 90, 1500.0f, "Launched course", "two orders and a rule");
    ASSERT_FALSE(course.IsNull());

    Window window(m_options);
    GameTestTrackRequest request;
    request.course = course;
    GameTestTrackModule* module = window.OpenTestTrack(request);
    ASSERT_NE(module, nullptr) << "the main menu came back";
    OnWorld(window.world, [&](GameSessionWorld&) {
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            EXPECT_EQ(testTrack.GetCourse().courseKuid, course);
            EXPECT_EQ(testTrack.GetCourse().duration, 90);
            ASSERT_EQ(testTrack.GetCourse().sections.size(), 1u);
            EXPECT_FLOAT_EQ(testTrack.GetCourse().sections[0].length, 1500.0f);
            TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
            ASSERT_NE(train, nullptr);
            ASSERT_NE(testTrack.GetDrivers().GetDriver(*train), nullptr) << "the loaded train has no driver";
            const std::vector<TestTrackDriverOrder> held = testTrack.GetDrivers().GetOrders(*train);
            ASSERT_EQ(held.size(), 2u);
            for (size_t i = 0; i < held.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(held[i].command.contentId, kSampleTurn);
                EXPECT_FLOAT_EQ(held[i].properties.GetFloat(TagContainer::MakeTagName("speed"), 0.0f), i ? 8.0f : 4.0f);
            }
            const std::vector<std::string>& problems = testTrack.GetServices().GetLoadProblems();
            ASSERT_EQ(problems.size(), 1u);
            const std::string unmade = " <kuid:-1:990066>";
            ASSERT_GT(problems[0].size(), unmade.size());
            EXPECT_EQ(problems[0].substr(problems[0].size() - unmade.size()), unmade);
        }));
    });
    TestTrackModuleJobs::Install().SetDriverCommandMaker({});
    TestTrackAssetEdits().DeleteAsset(course);
}

// The test-track HUD's driver order bar: the driving HUD's bar moved to
// x = 10, hidden at first, bound to the test train's driver's orders (the
// course's two); shown with the driver bars, the time panel stands 10 above
// it; showing or hiding the interface hides it again and the time panel goes
// back to 10 above the screen's bottom. Its commands are the course's text.
TEST_F(GameTestTrack, TheOrderBarHoldsTheTestDriversOrdersAndTheTimePanelStandsAboveIt)
{
    using namespace courseorders;
    TestTrackModuleJobs::Install().SetDriverCommandMaker(&MakeCommand);
    const std::string source = "0\n{\n  kuid <kuid:700002:621>\n  properties\n  {\n  }\n}\n"
                               "1\n{\n  kuid <kuid:700002:620>\n  properties\n  {\n    speed 9\n  }\n}\n";
    const TagContainer orders = ReadOrders(source);
    const KUID course = SaveCourse(orders, 60, 2000.0f, "Order bar course", "stop, then drive on");
    ASSERT_FALSE(course.IsNull());

    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    Hand hand(window.world, *module);
    hand.Within([&](TestTrackWorldModule& testTrack) {
        testTrack.StartNewTest(course, 60, {TestTrackTrackSection{2000.0f, 0.0f, 0.0f}}, nullptr, nullptr);
        lyrTestTrackHUD* layer = testTrack.GetTestTrackHUD();
        ASSERT_NE(layer, nullptr);
        layer->Refresh(0.05f);
        IDriverOrderBar* bar = layer->GetOrderBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->GetParent(), nullptr);
        const float width = bar->GetParent()->Width(), height = bar->GetParent()->Height();
        EXPECT_FLOAT_EQ(bar->left, 10.0f);
        EXPECT_FLOAT_EQ(bar->right, width - 283.0f);
        EXPECT_FLOAT_EQ(bar->top, height - 80.0f);
        EXPECT_FLOAT_EQ(bar->bottom, height);
        EXPECT_FALSE(bar->IsVisible()) << "the bar shows before the driver bars do";

        TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
        ASSERT_NE(train, nullptr);
        DriverScript* driver = testTrack.GetDrivers().GetDriver(*train);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(bar->GetCommands(), driver->GetDriverCommandsRef()) << "not the test driver's queue";
        ASSERT_NE(bar->GetCommands(), nullptr);
        EXPECT_EQ(bar->GetCommands()->GetEntries().size(), 2u);
        EXPECT_EQ(Text(layer->WriteOrderBarCommands()), Text(orders));

        struct Step
        {
            const char* what;
            std::function<void()> act;
            bool shown;
        };
        const Step steps[] = {
            {"driver bars shown", [&] { layer->SetDriverBarsVisible(true); }, true},
            {"interface shown", [&] { layer->SetInterfaceVisible(true); }, false},
            {"driver bars shown again", [&] { layer->SetDriverBarsVisible(true); }, true},
            {"interface hidden", [&] { layer->SetInterfaceVisible(false); }, false},
        };
        for (const Step& step : steps) {
            step.act();
            layer->Refresh(0.05f);
            EXPECT_EQ(bar->IsVisible(), step.shown) << step.what;
            EXPECT_FLOAT_EQ(layer->GetTestHUD().GetTimePanelBottom(), (step.shown ? bar->top : height) - 10.0f)
                << step.what;
        }
    });
    TestTrackModuleJobs::Install().SetDriverCommandMaker({});
    TestTrackAssetEdits().DeleteAsset(course);
}

// The sample's installed general command as a drive-on order: the one
// command the test offers in its order bar's menu.
std::shared_ptr<DriverCommand> MakeDrivingCommand(W2WorldState&, const KUID& kuid)
{
    using vosktest::StandInOrderKind;
    static const std::map<KUID, StandInOrderKind> kCommands = {{KUID(-1, courseorders::kSampleTurn, 127),
                                                                StandInOrderKind::kDriveOn}};
    return vosktest::MakeStandInCommand(kCommands, kuid);
}

// A command whose orders tell a tooltip, as a driver command's script does.
class TippedOrder final : public DriverScheduleCommand
{
public:
    explicit TippedOrder(const KUID& command) : m_command(command) {}
    KUID GetCommandKUID() const override { return m_command; }
    TagContainer GetProperties() const override { return TagContainer::MakeNew(); }
    void SetProperties(const TagContainer&) override {}
    bool GetTooltip(std::string& text) override
    {
        text = "Turn round here";
        return true;
    }

private:
    KUID m_command;
};

class TippedCommand final : public DriverCommand
{
public:
    explicit TippedCommand(const KUID& kuid) : m_kuid(kuid) {}
    KUID GetKUID() const override { return m_kuid; }
    bool HasScriptInstance() const override { return true; }
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer&) override
    {
        return std::make_shared<TippedOrder>(m_kuid);
    }

private:
    KUID m_kuid;
};

std::shared_ptr<DriverCommand> MakeTippedCommand(W2WorldState&, const KUID& kuid)
{
    return kuid == KUID(-1, courseorders::kSampleTurn, 127) ? std::make_shared<TippedCommand>(kuid) : nullptr;
}

// The pointer over an order in the test track's order bar shows the order's
// tooltip over the HUD, drawn into the picture by the pointer; moved off the
// bar, the tooltip fades out and is gone.
TEST_F(GameTestTrack, AnOrderInTheOrderBarShowsItsTooltipUnderThePointerUntilThePointerLeaves)
{
    const std::string tooltip = "Turn round here";
    TestTrackModuleJobs::Install().SetDriverCommandMaker(&MakeTippedCommand);
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    Hand hand(window.world, *module);
    std::array<float, 2> tile{-1.0f, -1.0f};
    hand.Within([&](TestTrackWorldModule& testTrack) {
        testTrack.StartNewTest(KUID::Null(), 60, {TestTrackTrackSection{}}, nullptr, nullptr);
        TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
        ASSERT_NE(train, nullptr);
        ASSERT_TRUE(testTrack.GetDrivers().QueueOrder(*train, KUID(-1, courseorders::kSampleTurn, 127)));
        testTrack.GetTestTrackHUD()->SetDriverBarsVisible(true);
        testTrack.GetTestTrackHUD()->Refresh(0.05f);
        const IDriverOrderBar* bar = testTrack.GetTestTrackHUD()->GetOrderBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->IsVisible());
        ASSERT_EQ(bar->GetCommands()->Count(), 1u);
        // The middle of the first order's tile.
        const UIPoint at = bar->ToScreen(UIPoint{bar->left + 64.0f, (bar->top + bar->bottom) / 2.0f});
        tile = {at.x, at.y};
    });
    const auto point = [&](float x, float y) {
        OnWorld(window.world, [&](GameSessionWorld& w) { w.PostPointer(int32_t(x), int32_t(y), 0); });
        OnWorld(window.world, [](GameSessionWorld&) {});
    };
    // The frame drawn now, and the tooltip's text and box as it stood.
    struct Shown
    {
        std::string text;
        game::GameToolTipWindow::Box box;
        drive::DrivePicture picture;
    };
    // The pointer reported at (x, y) once more just before: the frame is drawn
    // whether or not the world's own tick drew one since.
    const auto draw = [&](float x, float y) {
        Shown shown;
        OnWorld(window.world, [&](GameSessionWorld&) {
            module->OnPointer(x, y, 0);
            module->Step(0.05f);
            GameFrame frame;
            if (module->Draw(frame))
                shown.picture = frame.picture;
        });
        hand.Within([&](TestTrackWorldModule&) {
            ASSERT_NE(module->GetToolTip(), nullptr);
            shown.text = module->GetToolTip()->GetText();
            shown.box = module->GetToolTip()->GetBox();
        });
        return shown;
    };
    point(tile[0], tile[1] - 60.0f);
    const Shown before = draw(tile[0], tile[1] - 60.0f);
    EXPECT_EQ(before.text, "") << "no tooltip above the bar";
    point(tile[0], tile[1]);
    const Shown over = draw(tile[0], tile[1]);
    EXPECT_EQ(over.text, tooltip);
    ASSERT_GT(over.box.x1, over.box.x0);
    ASSERT_EQ(over.picture.width, before.picture.width) << "the tooltip was not drawn";
    int32_t bright = 0, differing = 0;
    for (int32_t y = std::max(0, int32_t(over.box.y0)); y < std::min(int32_t(over.box.y1), over.picture.height); ++y)
        for (int32_t x = std::max(0, int32_t(over.box.x0)); x < std::min(int32_t(over.box.x1), over.picture.width); ++x) {
            const size_t at = (size_t(y) * size_t(over.picture.width) + size_t(x)) * 3;
            const uint8_t* p = &over.picture.rgb[at];
            bright += p[0] > 200 && p[1] > 200 && p[2] > 200;
            differing += !std::equal(p, p + 3, &before.picture.rgb[at]);
        }
    EXPECT_GT(bright, 10) << "its text";
    EXPECT_GT(differing, int32_t((over.box.x1 - over.box.x0) * (over.box.y1 - over.box.y0)) / 2) << "its box";

    // Off the bar it fades (the worlds' ticks move the clock on here); half a second on it is gone.
    point(tile[0], tile[1] - 300.0f);
    AppClock::Advance(0.6);
    EXPECT_EQ(draw(tile[0], tile[1] - 300.0f).text, "") << "gone";
    TestTrackModuleJobs::Install().SetDriverCommandMaker({});
}

// An order added in the test track's order bar is run by the worker: a
// custom course's train has no orders and stands through the run; a click
// on the bar's gap opens its order menu, which offers the test's driver
// command under its asset's name, and its pick queues that order for the
// test train's driver. Played, the run sees the change and restarts the
// finished worker from the displayed time, whose train now drives.
TEST_F(GameTestTrack, AnOrderAddedInTheOrderBarIsRunByTheWorker)
{
    TestTrackModuleJobs::Install().SetDriverCommandMaker(&MakeDrivingCommand);
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    Hand hand(window.world, *module);
    TestTrackWorkerThread* worker = nullptr;
    uint64_t generation = 0;
    const std::string command = KUID(-1, courseorders::kSampleTurn, 127).ToString().TextOrEmpty();
    hand.Within([&](TestTrackWorldModule& testTrack) {
        testTrack.StartNewTest(KUID::Null(), 60, {TestTrackTrackSection{}}, nullptr, nullptr);
        TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
        ASSERT_NE(train, nullptr);
        EXPECT_TRUE(testTrack.GetDrivers().GetOrders(*train).empty());
        ASSERT_TRUE(testTrack.GetRun().HasWorker());
        generation = testTrack.GetRun().GetGeneration();
        worker = &testTrack.GetWorker();
        testTrack.GetTestTrackHUD()->SetDriverBarsVisible(true);
        testTrack.GetTestTrackHUD()->Refresh(0.05f);
    });
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->WaitUntilFinished(generation, 60000)) << "the worker did not finish the test";
    // The speed the worker recorded at a time of the run (-1: none).
    auto speedAt = [&](float t) {
        float speed = -1.0f;
        hand.Within([&](TestTrackWorldModule& testTrack) {
            ASSERT_NE(testTrack.GetBuffers(), nullptr);
            GraphSampleBuffer::Attachment display;
            std::string shortName, longName;
            float colour[4];
            ASSERT_TRUE(testTrack.GetBuffers()->GetGraphInfo("t0/speed", display, shortName, longName, colour));
            CXMutex::Hold hold(GraphLock());
            ASSERT_EQ(display.GetBuffers().size(), 1u);
            speed = display.GetBuffers().front()->SampleAt(t);
        });
        return speed;
    };
    EXPECT_EQ(speedAt(50.0f), 0.0f) << "a train without orders moved";
    // Pixels of the order tile's colour where the bar's first order is drawn.
    auto firstOrderPixels = [&] {
        IRect2 cell(0.0f, 0.0f, 0.0f, 0.0f);
        hand.Within([&](TestTrackWorldModule& testTrack) {
            const IDriverOrderBar* bar = testTrack.GetTestTrackHUD()->GetOrderBar();
            const UIPoint at = bar->ToScreen(UIPoint{bar->left + 40.0f, (bar->top + bar->bottom) / 2.0f - 24.0f});
            cell = IRect2(at.x, at.y, at.x + 48.0f, at.y + 48.0f);
        });
        int32_t count = 0;
        OnWorld(window.world, [&](GameSessionWorld&) {
            GameFrame frame;
            module->OnPointer(-1.0f, -1.0f, 0);
            ASSERT_TRUE(module->Draw(frame));
            const drive::DrivePicture& picture = frame.picture;
            for (int32_t y = int32_t(cell.top); y < int32_t(cell.bottom); ++y)
                for (int32_t x = int32_t(cell.left); x < int32_t(cell.right); ++x) {
                    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
                        continue;
                    const uint8_t* p = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
                    count += std::abs(p[0] - 46) <= 4 && std::abs(p[1] - 107) <= 4 && std::abs(p[2] - 140) <= 4;
                }
        });
        return count;
    };
    EXPECT_EQ(firstOrderPixels(), 0) << "an order drawn before any was given";

    // The bar's gap after its last order: its menu offers the command.
    std::array<float, 2> gap{-1.0f, -1.0f};
    hand.Within([&](TestTrackWorldModule& testTrack) {
        IDriverOrderBar* bar = testTrack.GetTestTrackHUD()->GetOrderBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->IsVisible());
        const UIPoint at = bar->ToScreen(UIPoint{bar->left + 60.0f, (bar->top + bar->bottom) / 2.0f - 10.0f});
        gap = {at.x, at.y};
    });
    OnWorld(window.world, [&](GameSessionWorld& w) {
        w.PostPointer(int32_t(gap[0]), int32_t(gap[1]), game::GameInterfaceLayer::kLeftButton);
        w.PostPointer(int32_t(gap[0]), int32_t(gap[1]), 0);
    });
    OnWorld(window.world, [](GameSessionWorld&) {});
    std::array<float, 2> row{-1.0f, -1.0f};
    hand.Within([&](TestTrackWorldModule& testTrack) {
        IDriverOrderBar* bar = testTrack.GetTestTrackHUD()->GetOrderBar();
        ASSERT_NE(bar->GetOrderMenu(), nullptr) << "the gap opened no order menu";
        ContextualMenu* menu = bar->GetOrderMenu()->GetContextMenu();
        ASSERT_NE(menu, nullptr);
        const TagContainer items = menu->GetList()->GetSoup();
        ASSERT_EQ(MenuSoup::CountItems(items), 1) << "not one order of the test's one command";
        const TagContainer item = MenuSoup::GetItemAt(items, 0);
        const std::string name = testTrack.GetServices().GetAssetName(KUID::Parse(command.c_str(), true));
        EXPECT_EQ(MenuSoup::GetName(item), name.empty() ? command : name);
        EXPECT_EQ(std::string(item.GetString(Zel::PString("minor")).TextOrEmpty()), command);
        row = RowCentre(*menu, 0);
    });
    OnWorld(window.world, [&](GameSessionWorld& w) {
        w.PostPointer(int32_t(row[0]), int32_t(row[1]), game::GameInterfaceLayer::kLeftButton);
        w.PostPointer(int32_t(row[0]), int32_t(row[1]), 0);
    });
    OnWorld(window.world, [](GameSessionWorld&) {});
    hand.Within([&](TestTrackWorldModule& testTrack) {
        TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
        ASSERT_NE(train, nullptr);
        const std::vector<TestTrackDriverOrder> held = testTrack.GetDrivers().GetOrders(*train);
        ASSERT_EQ(held.size(), 1u) << "the pick queued no order";
        EXPECT_EQ(std::string(held[0].command.ToString().TextOrEmpty()), command);
        EXPECT_EQ(testTrack.GetTestTrackHUD()->GetOrderBar()->GetCommands()->Count(), 1u);
    });
    // Drawn as a tile of the order colour with its caption over it.
    EXPECT_GT(firstOrderPixels(), 48 * 48 / 2) << "the new order is not drawn in the bar";
    // With an order held, the menu of the gap after it still offers only the
    // command: no repeat, which the test's orders do not carry.
    hand.Within([&](TestTrackWorldModule& testTrack) {
        IDriverOrderBar* bar = testTrack.GetTestTrackHUD()->GetOrderBar();
        const UIPoint at = bar->ToScreen(UIPoint{bar->left + 60.0f + 64.0f, (bar->top + bar->bottom) / 2.0f - 10.0f});
        gap = {at.x, at.y};
    });
    OnWorld(window.world, [&](GameSessionWorld& w) {
        w.PostPointer(int32_t(gap[0]), int32_t(gap[1]), game::GameInterfaceLayer::kLeftButton);
        w.PostPointer(int32_t(gap[0]), int32_t(gap[1]), 0);
    });
    OnWorld(window.world, [](GameSessionWorld&) {});
    hand.Within([&](TestTrackWorldModule& testTrack) {
        IDriverOrderBar* bar = testTrack.GetTestTrackHUD()->GetOrderBar();
        ASSERT_NE(bar->GetOrderMenu(), nullptr) << "the gap after the order opened no menu";
        ASSERT_NE(bar->GetOrderMenu()->GetContextMenu(), nullptr);
        const TagContainer items = bar->GetOrderMenu()->GetContextMenu()->GetList()->GetSoup();
        ASSERT_EQ(MenuSoup::CountItems(items), 1);
        EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(items, 0)), "native-command");
        // The next frame gives it the focus: Esc then closes it.
        testTrack.GetTestTrackHUD()->Refresh(0.0f);
    });
    hand.Key(VK_ESCAPE);
    hand.Within([&](TestTrackWorldModule& testTrack) {
        const IDriverOrderMenu* open = testTrack.GetTestTrackHUD()->GetOrderBar()->GetOrderMenu();
        EXPECT_TRUE(!open || !open->GetContextMenu() || open->GetContextMenu()->IsClosed()) << "Esc left the menu open";
    });
    hand.Within([&](TestTrackWorldModule& testTrack) {
        EXPECT_EQ(testTrack.GetTestTrackHUD()->GetOrderBar()->GetCommands()->Count(), 1u);
    });
    EXPECT_TRUE(module->GetQuestion().empty()) << "Esc closing the order menu asked to leave";

    // Played, the worker runs the new order: the train drives. (The module's
    // state is read on the game window's thread, which steps it.)
    auto paused = [&] {
        bool is = false;
        OnWorld(window.world, [&](GameSessionWorld&) { is = module->IsPaused(); });
        return is;
    };
    EXPECT_TRUE(paused());
    hand.Key(VK_SPACE);
    EXPECT_FALSE(paused());
    float speed = 0.0f;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until && speed <= 1.0f;) {
        std::this_thread::sleep_for(50ms);
        speed = speedAt(50.0f);
    }
    EXPECT_GT(speed, 1.0f) << "the worker did not run the order added in the bar";
    hand.Within([&](TestTrackWorldModule& testTrack) { EXPECT_EQ(testTrack.GetRun().GetGeneration(), generation); });
    hand.Key(VK_SPACE);
    TestTrackModuleJobs::Install().SetDriverCommandMaker({});
}

// The game window's keys reach the test-track module's key map, bound with
// the installation's driver keys: the driver bar's key ("O") shows the order
// bar, the time panel standing above it, and hides it again; the throttle
// key opens the test train's throttle. Neither asks anything.
TEST_F(GameTestTrack, TheDriverBarsKeyShowsAndHidesTheOrderBarInTheGameWindow)
{
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    Hand hand(window.world, *module);
    hand.Within([&](TestTrackWorldModule& testTrack) {
        ASSERT_NE(testTrack.GetTestTrackHUD(), nullptr);
        testTrack.GetTestTrackHUD()->Refresh(0.05f);
        ASSERT_NE(testTrack.GetTestTrackHUD()->GetOrderBar(), nullptr);
        EXPECT_FALSE(testTrack.GetTestTrackHUD()->GetOrderBar()->IsVisible());
    });
    for (const bool shown : {true, false, true}) {
        SCOPED_TRACE(shown);
        hand.Key('O');
        EXPECT_TRUE(module->GetQuestion().empty());
        hand.Within([&](TestTrackWorldModule& testTrack) {
            lyrTestTrackHUD* layer = testTrack.GetTestTrackHUD();
            layer->Refresh(0.05f);
            IDriverOrderBar* bar = layer->GetOrderBar();
            EXPECT_EQ(bar->IsVisible(), shown);
            EXPECT_EQ(layer->GetDriverBarsVisible(), shown);
            const float height = bar->GetParent()->Height();
            EXPECT_FLOAT_EQ(layer->GetTestHUD().GetTimePanelBottom(), (shown ? bar->top : height) - 10.0f);
        });
    }
    float before = -1.0f;
    hand.Within([&](TestTrackWorldModule& testTrack) {
        TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
        ASSERT_NE(train, nullptr);
        before = train->throttle;
    });
    hand.Key('A');
    hand.Within([&](TestTrackWorldModule& testTrack) {
        TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
        ASSERT_NE(train, nullptr);
        EXPECT_GT(train->throttle, before) << "the throttle key did not reach the test train";
    });
}

// The driver's interface key hides the test's interface in the game window:
// the HUD's panels, the game window's menu bar and the test's own texts; it
// shows them again, and the main menu after the test has its bar.
TEST_F(GameTestTrack, TheInterfaceKeyHidesTheMenuBarThePanelsAndTheTestsTextsAndShowsThemAgain)
{
    Window window(m_options);
    GameTestTrackModule* module = window.OpenTestTrack();
    ASSERT_NE(module, nullptr) << "the main menu came back";
    Hand hand(window.world, *module);
    for (const bool shown : {false, true, false}) {
        SCOPED_TRACE(shown);
        hand.Key('I');
        hand.Within([&](TestTrackWorldModule& testTrack) {
            EXPECT_EQ(testTrack.IsInterfaceShown(), shown);
            EXPECT_EQ(testTrack.GetTestTrackHUD()->ArePanelsVisible(), shown);
        });
        OnWorld(window.world, [&](GameSessionWorld& w) {
            // The module reads the HUD a few times a second.
            module->Step(0.3f);
            ASSERT_NE(w.GetInterfaceLayer(), nullptr);
            ASSERT_NE(w.GetInterfaceLayer()->GetMenuBar(), nullptr);
            EXPECT_EQ(w.GetInterfaceLayer()->GetMenuBar()->IsVisible(), shown);
            if (!shown) {
                EXPECT_FLOAT_EQ(w.GetInterfaceLayer()->GetReservedHeight(), 0.0f) << "the picture has the top";
            }
            GameFrame frame;
            module->OnPointer(-1.0f, -1.0f, 0);
            ASSERT_TRUE(module->Draw(frame));
            bool title = false, keys = false;
            for (const game::GameTextLine& line : frame.lines) {
                title = title || line.text == "$gamewindow_testtrack_title";
                keys = keys || line.text == "$gamewindow_testtrack_keys";
            }
            EXPECT_EQ(title, shown);
            EXPECT_EQ(keys, shown);
        });
    }
    // Left hidden, the main menu that follows shows its bar.
    OnWorld(window.world, [](GameSessionWorld& w) { w.ShowMainMenu(); });
    OnWorld(window.world, [](GameSessionWorld& w) {
        EXPECT_EQ(dynamic_cast<GameTestTrackModule*>(w.GetModule()), nullptr);
        ASSERT_NE(w.GetInterfaceLayer()->GetMenuBar(), nullptr);
        EXPECT_TRUE(w.GetInterfaceLayer()->GetMenuBar()->IsVisible());
    });
}

// A course naming a driver command that is not installed still loads: its
// sections and duration stand, the train gets the orders that can be made,
// and the one that cannot is the load's problem, ending with its KUID.
TEST_F(GameTestTrack, ACourseWhoseDriverCommandIsNotInstalledLoadsAndNamesIt)
{
    using namespace courseorders;
    TestTrackModuleJobs::Install().SetDriverCommandMaker(&MakeCommand);
    const std::string source = "0\n{\n  kuid <kuid:-1:990064>\n  properties\n  {\n    speed 4\n  }\n}\n"
                               "1\n{\n  kuid <kuid:-1:998877>\n  properties\n  {\n  }\n}\n";
    const KUID course = SaveCourse(ReadOrders(source), 120, 1800.0f, "Missing command", "one order not installed");
    ASSERT_FALSE(course.IsNull());

    Window window(m_options);
    GameTestTrackRequest request;
    request.course = course;
    GameTestTrackModule* module = window.OpenTestTrack(request);
    ASSERT_NE(module, nullptr) << "the course did not load";
    OnWorld(window.world, [&](GameSessionWorld&) {
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            EXPECT_EQ(testTrack.GetCourse().courseKuid, course);
            EXPECT_EQ(testTrack.GetCourse().duration, 120);
            ASSERT_EQ(testTrack.GetCourse().sections.size(), 1u);
            EXPECT_FLOAT_EQ(testTrack.GetCourse().sections[0].length, 1800.0f);
            TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
            ASSERT_NE(train, nullptr);
            const std::vector<TestTrackDriverOrder> held = testTrack.GetDrivers().GetOrders(*train);
            ASSERT_EQ(held.size(), 1u);
            EXPECT_EQ(held[0].command.contentId, kSampleTurn);
            const std::vector<std::string>& problems = testTrack.GetServices().GetLoadProblems();
            ASSERT_EQ(problems.size(), 1u);
            const std::string unmade = " <kuid:-1:998877>";
            ASSERT_GT(problems[0].size(), unmade.size());
            EXPECT_EQ(problems[0].substr(problems[0].size() - unmade.size()), unmade);
            // Shown to the user as the load's results, under the picture.
            size_t shown = 0;
            for (const std::string& warning : testTrack.GetDialogs().GetWarnings())
                shown += warning.find(problems[0]) != std::string::npos ? 1u : 0u;
            EXPECT_EQ(shown, 1u) << "the missing command is not shown";
        }));
    });
    TestTrackModuleJobs::Install().SetDriverCommandMaker({});
    TestTrackAssetEdits().DeleteAsset(course);
}

} // namespace gametesttrack
