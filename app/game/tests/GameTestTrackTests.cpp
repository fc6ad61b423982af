// The game window's test track over the sample content: the launch loads
// the sample route's world, lays the course, spawns the consist at its start
// and makes the world's test-track module; a vehicle or course that makes no
// test goes back to the main menu with the reason.

#include "GameWorldThread.h"
#include "GameMainMenu.h"
#include "GameSampleDrive.h"
#include "GameSessionWorld.h"
#include "GameTestTrack.h"

#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "Win32.h"
#include "objects/MapKindWorld.h"
#include "precache/PrecacheManager.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"
#include "world/TestTrackWorldModule.h"
#include "graphs/TestTrackPhysicsBuffers.h"
#include "series/GraphSampleBuffer.h"
#include "state/WorldClock.h"
#include "train/TrainWorld.h"
#include "world/VehicleWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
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

class GameTestTrack : public ::testing::Test
{
protected:
    // The precache world a drawn test track's vehicles start goes before the program's statics.
    static void TearDownTestSuite() { PrecacheManager::Shutdown(); }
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
        Owner owner;
        game::GameSampleDriveSource drives(m_options);
        GameSessionWorld world(owner, drives, &Localise);
        GameTestTrackRequest request;
        request.course = c.course;
        request.vehicle = c.vehicle;
        OnWorld(world, [&](GameSessionWorld& w) { w.LoadTestTrackUserInterface(request); });
        OnWorld(world, [](GameSessionWorld& w) {
            EXPECT_NE(dynamic_cast<game::GameMainMenu*>(w.GetModule()), nullptr);
        });
        EXPECT_TRUE(owner.WaitForLine("$gamewindow_menu_testtrack_failed"));
        EXPECT_TRUE(owner.WaitForLine(c.reason));
    }
}

// The main menu's test track over the sample content: the course is laid
// and the sample session's train stands on it, every vehicle on a stretch
// of the course, its front end at the run-in's end (1080 m, at (360, 360)).
TEST_F(GameTestTrack, TheSampleTrainStandsOnTheCourseWithItsFrontAtTheRunInsEnd)
{
    const std::vector<KUID> sample = SampleTrain();
    ASSERT_FALSE(sample.empty());
    Owner owner;
    game::GameSampleDriveSource drives(m_options);
    GameSessionWorld world(owner, drives, &Localise);
    OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest()); });
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* module = dynamic_cast<GameTestTrackModule*>(w.GetModule());
        ASSERT_NE(module, nullptr) << "the main menu came back";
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
    Owner owner;
    game::GameSampleDriveSource drives(m_options);
    GameSessionWorld world(owner, drives, &Localise);
    OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest()); });
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* module = dynamic_cast<GameTestTrackModule*>(w.GetModule());
        ASSERT_NE(module, nullptr) << "the main menu came back";
        ASSERT_TRUE(module->DrawsPicture());
        module->OnResize(640, 480);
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
        // The time panel along the bottom: 10 to the window's width less 220, 50 to 8 above its
        // bottom; the seek bar from 120 in to 30 short of its right; the test's clock.
        const GameTestTrackModule::TimePanel panel = GameTestTrackModule::LayTimePanel(640, 480);
        EXPECT_EQ(panel.panel, (game::GameBox{10, 430, 420, 472, 0x000000}));
        EXPECT_EQ(panel.bar, (game::GameBox{130, 440, 390, 460, 0x3A3A3A}));
        EXPECT_EQ(panel.line, (game::GameBox{130, 449, 390, 451, 0xFFFFFF}));
        for (const game::GameBox& box : {panel.panel, panel.edge, panel.bar, panel.line})
            EXPECT_NE(std::find(frame.boxes.begin(), frame.boxes.end(), box), frame.boxes.end());
        // (The test world's clock may have run on a little since its course load reset it.)
        EXPECT_TRUE(std::regex_match(module->GetClockText(), std::regex("[0-9][0-9]:[0-5][0-9]")))
            << module->GetClockText();
        EXPECT_NE(std::find(frame.lines.begin(), frame.lines.end(),
                            game::GameTextLine{module->GetClockText(), panel.clockX, panel.clockY, 14, 0xFFFFFF}),
                  frame.lines.end());
    });
}

// Esc asks before the test track is left: N (or Esc) stays with the train
// still on the course, Y (or Enter) keeps the test as the user's previous
// one and gives the main menu back.
TEST_F(GameTestTrack, LeavingAsksFirstAndAConfirmedLeaveKeepsTheTest)
{
    const std::vector<KUID> sample = SampleTrain();
    KOBSetSettingsSection("testtrack-previous-test", TagContainer::MakeNew());
    Owner owner;
    game::GameSampleDriveSource drives(m_options);
    GameSessionWorld world(owner, drives, &Localise);
    OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest()); });
    struct Press
    {
        int32_t key;
        bool asking; // a question shown after the key
        bool stays;  // still the test track after it
    };
    for (const Press& p : {Press{VK_ESCAPE, true, true}, Press{'N', false, true}, Press{VK_ESCAPE, true, true},
                           Press{VK_ESCAPE, false, true}, Press{'X', false, true}, Press{VK_ESCAPE, true, true},
                           Press{VK_RETURN, false, false}}) {
        SCOPED_TRACE(p.key);
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* module = dynamic_cast<GameTestTrackModule*>(w.GetModule());
            ASSERT_NE(module, nullptr);
            module->OnKey(p.key, true, 0);
            EXPECT_EQ(module->GetQuestion().empty(), !p.asking);
            if (p.asking) {
                EXPECT_EQ(module->GetQuestion(), "$testtrack_prompt_exit");
                GameFrame frame;
                module->OnResize(320, 240);
                ASSERT_TRUE(module->Draw(frame));
                bool shown = false;
                for (const game::GameTextLine& line : frame.lines)
                    shown = shown || line.text == "$testtrack_prompt_exit";
                EXPECT_TRUE(shown);
            }
        });
        // The menu comes in a job of its own.
        OnWorld(world, [](GameSessionWorld&) {});
        OnWorld(world, [&](GameSessionWorld& w) {
            EXPECT_EQ(dynamic_cast<GameTestTrackModule*>(w.GetModule()) != nullptr, p.stays);
            if (!p.stays) {
                EXPECT_NE(dynamic_cast<game::GameMainMenu*>(w.GetModule()), nullptr);
            }
        });
    }
    // The test kept: the sample train is the previous test's.
    const TestTrackPreviousTest kept =
        TestTrackPreviousTest::Read(KOBGetSettingsSection("testtrack-previous-test"), TestTrackPreviousTest());
    ASSERT_EQ(kept.train.size(), sample.size());
    for (size_t i = 0; i < sample.size(); ++i)
        EXPECT_EQ(kept.train[i].kuid, sample[i]) << i;
}

// Space pauses the test world's clock and plays it again; the time panel's
// toggle shows what the next press does.
TEST_F(GameTestTrack, SpacePausesAndPlaysTheTestWorldsClock)
{
    Owner owner;
    game::GameSampleDriveSource drives(m_options);
    GameSessionWorld world(owner, drives, &Localise);
    OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest()); });
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* module = dynamic_cast<GameTestTrackModule*>(w.GetModule());
        ASSERT_NE(module, nullptr);
        bool before = true;
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            before = testTrack.GetDrivingWorld().GetClock().HasPauser(module);
        }));
        EXPECT_FALSE(before);
        const GameTestTrackModule::TimePanel panel = GameTestTrackModule::LayTimePanel(320, 240);
        for (bool paused : {true, false, true}) {
            SCOPED_TRACE(paused);
            module->OnKey(VK_SPACE, true, 0);
            EXPECT_EQ(module->IsPaused(), paused);
            module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                EXPECT_EQ(testTrack.GetDrivingWorld().GetClock().HasPauser(module), paused);
                if (paused) {
                    EXPECT_TRUE(testTrack.GetDrivingWorld().GetClock().IsPaused());
                }
            });
            GameFrame frame;
            module->OnResize(320, 240);
            ASSERT_TRUE(module->Draw(frame));
            const game::GameTextLine toggle{paused ? ">" : "||", panel.play.x0 + 10, panel.play.y0 + 8, 14, 0xFFFFFF};
            EXPECT_NE(std::find(frame.lines.begin(), frame.lines.end(), toggle), frame.lines.end());
            EXPECT_NE(std::find(frame.boxes.begin(), frame.boxes.end(), panel.play), frame.boxes.end());
        }
    });
}

// The launch's test runs ahead in a worker world of its own (a copy of the
// course and the train from the displayed world's state): with the throttle
// open it computes the whole 60 s, every graph holds a sample a second, and
// seeking loads the test at that time: the clock shows it and the train
// stands where the worker had it then, further along the course the later
// the time.
TEST_F(GameTestTrack, TheWorkerRunsTheTestAheadAndSeekingMovesTheTestsTime)
{
    Owner owner;
    game::GameSampleDriveSource drives(m_options);
    GameSessionWorld world(owner, drives, &Localise);
    OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest()); });
    const char pauser = 0;
    GameTestTrackModule* module = nullptr;
    TestTrackWorkerThread* worker = nullptr;
    uint64_t generation = 0;
    WorldCoordinate start;
    OnWorld(world, [&](GameSessionWorld& w) {
        module = dynamic_cast<GameTestTrackModule*>(w.GetModule());
        ASSERT_NE(module, nullptr) << "the main menu came back";
        ASSERT_TRUE(module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            EXPECT_EQ(testTrack.GetCourse().duration, GameTestTrackModule::kDefaultDuration);
            // The displayed world waits while the worker computes.
            testTrack.GetDrivingWorld().GetClock().AddPauser(&pauser);
            TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
            ASSERT_NE(train, nullptr);
            Trackpos front;
            ASSERT_TRUE(train->GetFrontEndPosition(front));
            start = front.GetSplineCoordinate();
            // Full throttle forward, then a worker seeded with it.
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
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->WaitUntilFinished(generation, 60000)) << "the worker did not finish the test";

    GraphSampleBuffer::Attachment display;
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

    // Each seek: the clock at that time, the train that far along.
    float travelled = -1.0f;
    for (float t : {30.0f, 45.0f}) {
        SCOPED_TRACE(t);
        module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) { testTrack.GetRun().SeekTo(t); });
        // The worker's snapshot comes back in a job of the displayed world.
        double clock = -1.0;
        float distance = 0.0f;
        for (auto until = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < until && std::fabs(clock - t) > 0.01;) {
            module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
                clock = testTrack.GetDrivingWorld().GetClock().GetGameTime();
                TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0));
                Trackpos front;
                if (train && train->GetFrontEndPosition(front)) {
                    const WorldCoordinate at = front.GetSplineCoordinate();
                    distance = std::hypot(at.x - start.x, at.y - start.y);
                }
            });
            std::this_thread::yield();
        }
        EXPECT_NEAR(clock, t, 0.01);
        EXPECT_GT(distance, travelled + 1.0f);
        travelled = distance;
    }
    module->WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
        testTrack.GetDrivingWorld().GetClock().RemovePauser(&pauser);
    });
}

} // namespace gametesttrack
