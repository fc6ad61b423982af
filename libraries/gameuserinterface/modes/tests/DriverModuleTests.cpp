/*
 * Drives the driver interface module and its screenshot menu against fakes, then reads back what
 * the fakes recorded. Most tests build a OneTrainWorld, which holds the world, cameras, dialogs,
 * one train and the module, and the module's calls land in its lists of statistics, jobs, main
 * thread messages, camera jumps and dialogs. A world built without arguments has already loaded
 * the module, while one built with false waits for Load, so a test can change the world before the
 * start-up runs. Modes, flags and recorded lists last as long as their world, so table tests build
 * a fresh one for each case. The DrivingScreenshotMenu tests need only fake dialogs and no module.
 */
#include "DriverFakes.h"

#include "LogCapture.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace drivermoduletests {
using namespace driverfakes;
using Camera = DrivingCameraRig::Camera;

TEST(DriverModule, LoadJobRunsTheStartUpInOrderAndPlacesTheRoamingCamera)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    // InitInterface loads the bindings, InitSession starts driving, BeginDriving
    // tells the world driving begins and looks for a saved game, and the job
    // marks the world loaded last.
    const std::vector<std::string> expected = {"bindings", "driving-starts", "stat driver-session-start",
                                               "driving-begins", "saved-game-stream", "loaded"};
    // The whole trace is compared at once, so a missing, extra or swapped start-up step fails
    // here.
    EXPECT_EQ(w.world.trace, expected);
    ASSERT_NE(m.GetHUD(), nullptr);
    EXPECT_TRUE(m.IsSessionInitialised());
    EXPECT_TRUE(m.IsStarted());
    EXPECT_EQ(m.GetInputContext(), HolvarDriverInterface::kContextDriver);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    EXPECT_EQ(w.cameras.active, Camera::Roaming);
    EXPECT_TRUE(w.cameras.compass);
    // No drivers: the roaming camera sits on the origin marker at (50, 1, 2).
    ASSERT_FALSE(w.cameras.jumps.empty());
    // The assertion above guards back(), which is undefined on an empty vector. The last jump is
    // the one read because it decides where the camera ends up.
    const FakeCameras::Jump& jump = w.cameras.jumps.back();
    EXPECT_TRUE(jump.at.Equals(w.world.origin));
    EXPECT_FLOAT_EQ(jump.distance, 50.0f);
    EXPECT_FLOAT_EQ(jump.pitch, 1.0f);
    EXPECT_FLOAT_EQ(jump.yaw, 2.0f);
    EXPECT_FLOAT_EQ(w.train.countdown, 5.0f);
    EXPECT_FALSE(w.world.clock.IsPaused()) << "the loading pause is lifted";
    EXPECT_EQ(w.world.stats.front().second, "<kuid:1:100> - Sample session");
    ASSERT_FALSE(w.world.worldInterface.empty());
    EXPECT_EQ(w.world.worldInterface.front(), std::make_pair(std::string("World"), std::string("ModuleInit")));
    EXPECT_EQ(m.GetKeyMap().GetCommandCount(), 138u);
}

TEST(DriverModule, RoamingCameraPlacementFallsBackAndIsNotRepeated)
{
    // The world must lose its origin marker before Load, since the camera is placed during the
    // start-up. With neither a marker nor drivers, the placement falls back to the midpoint of the
    // stretch.
    OneTrainWorld w(false);
    w.world.hasOrigin = false;
    w.Load();
    ASSERT_FALSE(w.cameras.jumps.empty());
    EXPECT_TRUE(w.cameras.jumps.back().at.Equals(w.world.stretchMidpoint));
    // The count is taken after the first start so that the second InitSession can be shown to add
    // no jump, which would pull the camera away from where the player left it.
    const size_t jumps = w.cameras.jumps.size();

    // A reloaded interface only lets the drivers go on.
    FakeDriver driver;
    driver.id = 7;
    w.world.drivers.push_back(&driver);
    w.module->InitSession();
    EXPECT_EQ(w.cameras.jumps.size(), jumps);
    // The driver joined after the first start, so this single "resume" can only come from the
    // second InitSession.
    EXPECT_EQ(driver.calls, std::vector<std::string>{"resume"});

    // With drivers in the world nothing places the camera.
    OneTrainWorld d(false);
    // The driver is added before Load here, so the first placement already sees it. The loop below
    // passes on an empty jump list as well: it only demands that no jump went to the origin
    // marker.
    d.world.drivers.push_back(&driver);
    d.Load();
    for (const FakeCameras::Jump& jump : d.cameras.jumps)
        EXPECT_FALSE(jump.at.Equals(d.world.origin));
}

// The cases pin down the angle convention. Pitch is measured from the vertical, 0 straight above
// the target and pi/2 level with it. Yaw is 0 when the viewpoint lies on the target's -y side and
// pi/2 when it lies on its +x side.
TEST(DriverModule, ComputeViewAngles)
{
    struct Case
    {
        // The first number counts whole cells and the third is the offset inside a cell: one cell
        // of difference with equal offsets comes out as 720 m, with the same yaw as an offset of
        // +10. Distances must therefore be taken across cells, not from the offsets alone.
        WorldCoordinate from, to;
        float pitch, yaw, distance;
    };
    const float pi = 3.14159265f;
    // The first case is 0.05 m apart, under the 0.1 m limit, so all three defaults come back:
    // pitch 1, yaw 2, distance 50. In the second only the yaw keeps its default, because a
    // vertical line has no horizontal direction, while pitch 0 and distance 10 are computed.
    const Case cases[] = {
        {{0, 0, 5, 5, 5, true}, {0, 0, 5.05f, 5, 5, true}, 1.0f, 2.0f, 50.0f}, // closer than 0.1 m
        {{0, 0, 0, 0, 10, true}, {0, 0, 0, 0, 0, true}, 0.0f, 2.0f, 10.0f},    // straight above: yaw stays 2
        {{0, 0, 10, 0, 0, true}, {0, 0, 0, 0, 0, true}, pi / 2, pi / 2, 10.0f},
        {{0, 0, 0, -10, 0, true}, {0, 0, 0, 0, 0, true}, pi / 2, 0.0f, 10.0f},
        {{1, 0, 0, 0, 0, true}, {0, 0, 0, 0, 0, true}, pi / 2, pi / 2, 720.0f}, // across a cell edge
    };
    for (const Case& c : cases) {
        // No case expects -9, so an output that ComputeViewAngles leaves unwritten fails its
        // check.
        float pitch = -9, yaw = -9, distance = -9;
        HolvarDriverInterface::ComputeViewAngles(c.from, c.to, pitch, yaw, distance);
        EXPECT_NEAR(pitch, c.pitch, 1e-4f);
        EXPECT_NEAR(yaw, c.yaw, 1e-4f);
        EXPECT_NEAR(distance, c.distance, 1e-3f);
    }
}

// A request passes only if the script flags and the target allow it. Bit 0x08 must be set for any
// change, 0x01, 0x02 and 0x04 permit modes 1, 2 and 3, and 0x80 permits the free cameras. A
// refused request leaves the roaming mode in which every case starts.
TEST(DriverModule, SafeSetCameraModeFollowsTheScriptFlags)
{
    struct Case
    {
        // Taking one bit out of 0xBF isolates that bit: 0xBE lacks 0x01 and refuses mode 1, 0xBD
        // lacks 0x02 and refuses mode 2, 0xBB lacks 0x04 and refuses mode 3, and 0xB7 lacks 0x08
        // and refuses both modes tried with it.
        uint32_t flags;
        bool target;
        int32_t mode;
        int32_t expected;
        Camera camera;
    };
    const int32_t R = HolvarDriverInterface::kModeRoaming;
    const Camera CR = Camera::Roaming, CE = Camera::External;
    const Case cases[] = {
        {0xBF, true, 1, 1, Camera::Interior},
        {0xBF, true, 2, 2, CE},
        {0xBF, true, 3, 3, CE}, // tracking without a track camera shows the external view
        {0xBF, false, 1, R, CR},
        {0xBF, false, 2, R, CR},
        {0xBF, false, 3, R, CR}, // modes 1-3 need a target
        {0xBF, true, 7, 7, Camera::Car},
        {0x3F, true, 7, R, CR}, // free cameras need 0x80
        {0xB7, true, 2, R, CR},
        {0xB7, true, 1, R, CR},
        {0x00, true, 1, R, CR}, // no 0x08: nothing changes
        {0xBE, true, 1, R, CR},
        {0xBD, true, 2, R, CR},
        {0xBB, true, 3, R, CR}, // each view's own bit
        {0x0F, true, 4, 4, CR}, // static: the camera manager keeps its camera
        {0x0F, true, 5, 5, Camera::Above},
        {0xBF, true, 4, R, CR}, // scripts' static view gives way to free cameras
    };
    for (const Case& c : cases) {
        OneTrainWorld w;
        HolvarDriverInterface& m = *w.module;
        // Setting a target moves the camera to the external view, so the mode is put back to
        // roaming. Without this, the expected roaming mode of a refused case would not show that
        // nothing changed.
        if (c.target) {
            m.SetCameraTarget(&w.train);
            m.SwitchCameraMode(R);
        }
        ASSERT_EQ(m.GetCameraMode(), R);
        // The flags are set after the preparation, so they bear only on the request under test.
        m.SetScriptCameraFlags(c.flags);
        // Counted from here because the start-up and the preparation send statistics of their own.
        const size_t statsBefore = w.world.stats.size();
        m.SafeSetCameraMode(c.mode);
        EXPECT_EQ(m.GetCameraMode(), c.expected)
            << "flags 0x" << std::hex << c.flags << " target " << c.target << " mode " << std::dec << c.mode;
        EXPECT_EQ(w.cameras.active, c.camera) << "mode " << c.mode;
        // A refused request sends no statistic; an accepted one sends its name.
        const bool refused = c.expected == R && c.mode != 4;
        // A refused request adds nothing and a plain accepted one adds 1. Mode 4 with 0xBF is the
        // odd one: it ends in roaming like a refusal, yet adds 2, since the static view is
        // accepted first and then gives way. Mode 4 with 0x0F stays static and adds 1.
        EXPECT_EQ(w.world.stats.size(), statsBefore + (refused ? 0u : (c.mode == 4 && c.expected == R ? 2u : 1u)))
            << "mode " << c.mode << " flags " << c.flags;
    }
}

TEST(DriverModule, ScriptsSwitchTheCameraWithoutPermission)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(&w.train);
    m.SetScriptCameraFlags(0);
    // With flags 0, SafeSetCameraMode would refuse this mode for lack of 0x08. SwitchCameraMode
    // does not consult the flags, so callers that must respect them have to use the safe variant.
    m.SwitchCameraMode(HolvarDriverInterface::kModeInternal);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeInternal);
    EXPECT_EQ(w.cameras.active, Camera::Interior);
    EXPECT_EQ(w.cameras.interiorTarget, &w.Loco().interior);
}

TEST(DriverModule, InteriorMissingIsLoggedAndKeepsTheView)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(&w.train);
    // Set after the target, so the external view is already active when the interior turns out to
    // be missing.
    w.Loco().interiorMissing = true;
    // The capture begins just before the request, so the single line expected below cannot be
    // mixed with output from loading or from choosing the target.
    LogCapture log;
    m.SafeSetCameraMode(HolvarDriverInterface::kModeInternal);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeExternal);
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "HolvarDriverInterface::SafeSetCameraMode> Unable to switch to interior camera; "
                             "locomotive <kuid:1:2> Loco is missing an interior");
}

TEST(DriverModule, InternalViewWithoutAnyCabFallsBackToExternal)
{
    OneTrainWorld w(false);
    // The stock train is emptied and rebuilt before Load, so the module never meets its original
    // vehicles. Unlike the missing interior in the test before, which is logged, this test checks
    // only the resulting mode and camera.
    w.vehicles.clear();
    w.train.vehicles.clear();
    w.train.Build(w.vehicles, 1, false);
    w.Load();
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(&w.train);
    m.SafeSetCameraMode(HolvarDriverInterface::kModeInternal);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_EQ(w.cameras.active, Camera::External);
}

TEST(DriverModule, TunnelsTurnExternalViewsIntoTheAboveCamera)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(&w.train);
    w.Loco().tunnel = true;
    // The tunnel state is picked up by UpdateCamera; changing the vehicle's flag alone moves no
    // camera.
    m.UpdateCamera();
    EXPECT_EQ(w.cameras.active, Camera::Above);
    EXPECT_TRUE(w.world.enclosed);
    // The effective mode reports the tunnel override. The chosen external view is not lost,
    // because the next update outside the tunnel brings it back without a new request.
    EXPECT_EQ(m.GetEffectiveCameraMode(), HolvarDriverInterface::kModeTunnel);
    w.Loco().tunnel = false;
    m.UpdateCamera();
    EXPECT_EQ(w.cameras.active, Camera::External);
    EXPECT_FALSE(w.world.enclosed);
}

TEST(DriverModule, FieldOfViewResetsPerCameraAndStaysInItsRange)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(&w.train);
    m.SwitchCameraMode(HolvarDriverInterface::kModeInternal);
    m.ApplyFieldOfView();
    // 1.0471976 radians are 60 degrees, the starting angle of the cab view.
    EXPECT_FLOAT_EQ(m.GetFieldOfView(), 1.0471976f);
    EXPECT_FLOAT_EQ(w.cameras.fieldOfView, 1.0471976f);
    // A hundred wheel steps go far past the limit, so the result shows the clamp and not the size
    // of one step.
    for (int i = 0; i < 100; ++i)
        m.OnMouseWheel(1.0f);
    EXPECT_FLOAT_EQ(m.GetFieldOfView(), 0.1308997f) << "never below 7.5 degrees in the cab";
    m.SwitchCameraMode(HolvarDriverInterface::kModeExternal);
    m.ApplyFieldOfView();
    // The external view starts at its own 45 degrees instead of inheriting the 7.5 degrees zoomed
    // to in the cab.
    EXPECT_FLOAT_EQ(m.GetFieldOfView(), 0.7853982f);
}

TEST(DriverModule, ExternalKeyRatesClimbToTheLimitAndDecay)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(&w.train);
    // The keys turn the external camera, so the rates below mean nothing unless that view is
    // active.
    ASSERT_EQ(w.cameras.active, Camera::External);
    m.OnWindowKey(37, true, false); // left
    for (int i = 0; i < 10; ++i)
        m.UpdateModule(0.01f);
    // Ten updates of 0.01 s with the key held bring the rate to its limit of 10. The eleventh,
    // below, must not raise it further.
    EXPECT_FLOAT_EQ(m.GetExternalYawRate(), 10.0f);
    m.UpdateModule(0.01f);
    EXPECT_FLOAT_EQ(m.GetExternalYawRate(), 10.0f);
    m.OnWindowKey(37, false, false);
    // After the release each of these updates halves the rate: 10, 5, 2.5, 1.25, 0.625. The next
    // half would be 0.3125, which is cut to exactly 0 so that the camera comes to rest instead of
    // creeping on.
    const float expected[] = {5.0f, 2.5f, 1.25f, 0.625f, 0.0f};
    for (float e : expected) {
        m.UpdateModule(0.01f);
        EXPECT_FLOAT_EQ(m.GetExternalYawRate(), e);
    }
    EXPECT_GT(w.cameras.turnedYaw, 0.0f);
}

TEST(DriverModule, FocusTrainGoesWithItsTrain)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(&w.train);
    EXPECT_EQ(m.GetFocusTrain(), &w.train);
    EXPECT_TRUE(w.train.focused);
    // The module must drop the train both as pointer and as id, or later updates would use a train
    // that is gone. The fake train itself lives on here, which lets the test read the last message
    // sent to it.
    m.OnTrainDeleted(&w.train);
    EXPECT_EQ(m.GetFocusTrain(), nullptr);
    EXPECT_EQ(m.GetFocusTrainId(), HolvarDriverInterface::kNoTrain);
    EXPECT_EQ(w.train.messages.back(), std::make_pair(std::string("Train"), std::string("Deleted")));
}

TEST(DriverModule, DeletingTheFocusVehicleInTheExternalViewGoesRoaming)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(&w.train);
    ASSERT_EQ(m.GetFocusVehicle(), &w.Loco());
    // The external view has nothing left to look at once its vehicle goes, so the mode changes to
    // roaming and the change is reported as a statistic.
    m.OnVehicleDeleted(&w.Loco());
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    EXPECT_EQ(w.world.stats.back(), std::make_pair(std::string("driver-camera-mode"), std::string("Roaming Camera")));
}

TEST(DriverModule, CloseWithinThirtySecondsQuitsOnce)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    // 29.9 s lies just under the limit of 30 s, so closing needs no prompt. Three requests follow,
    // two through Close and one through RequestClose, and together they may post only one message,
    // or the module would be closed twice.
    w.Advance(29.9f);
    m.Close();
    m.Close();
    EXPECT_TRUE(m.RequestClose());
    ASSERT_EQ(w.world.mainThread.size(), 1u);
    // The second string is empty for a plain close. After a quit confirmed through the menu bar it
    // carries "close-window" instead.
    EXPECT_EQ(w.world.mainThread[0], std::make_pair(std::string("close-holvar-interface-module"), std::string()));
    EXPECT_TRUE(w.dialogs.wantSave.empty());
}

TEST(DriverModule, CloseAfterThirtySecondsAsksToSave)
{
    struct Case
    {
        bool restricted;
        const char* text;
        bool offerSave;
    };
    const Case cases[] = {{false, "$drvr_warn_quit_and_lose_changes", true}, {true, "$drvr_warn_quit_no_save", false}};
    for (const Case& c : cases) {
        OneTrainWorld w;
        w.world.restricted = c.restricted;
        HolvarDriverInterface& m = *w.module;
        // Exactly 30.0 s already counts as long enough to ask, so the limit belongs to the
        // prompting side.
        w.Advance(30.0f);
        EXPECT_FALSE(m.RequestClose());
        EXPECT_FALSE(m.RequestClose()); // a prompt is up: no second one
        ASSERT_EQ(w.dialogs.wantSave.size(), 1u);
        EXPECT_EQ(w.dialogs.wantSave[0].first, c.text);
        // In a restricted session the prompt does not offer to save, matching SaveGame, which
        // refuses there.
        EXPECT_EQ(w.dialogs.wantSave[0].second, c.offerSave);
        EXPECT_TRUE(m.quitPromptOpen);
        EXPECT_TRUE(w.world.mainThread.empty());
    }
}

TEST(DriverModule, QuitPromptResults)
{
    {
        OneTrainWorld w;
        w.Advance(40.0f);
        w.module->Close();
        // The fake keeps the prompt's callback, and calling it plays the user's answer: 0 saves
        // first, 1 cancels, 2 quits without saving.
        w.dialogs.wantSaveResult(1); // cancel
        EXPECT_FALSE(w.module->quitPromptOpen);
        EXPECT_EQ(w.dialogs.cancelCloses, 1);
        EXPECT_TRUE(w.world.mainThread.empty());
    }
    {
        OneTrainWorld w;
        w.Advance(40.0f);
        w.module->Close();
        w.dialogs.wantSaveResult(2); // don't save
        EXPECT_EQ(w.world.mainThread.size(), 1u);
    }
    {
        OneTrainWorld w;
        w.Advance(40.0f);
        w.module->Close();
        w.dialogs.wantSaveResult(0); // save first
        // Choosing to save does not quit yet. The prompt counts as open until the save dialog
        // reports back, which keeps a second close request from starting another prompt meanwhile.
        EXPECT_TRUE(w.module->quitPromptOpen);
        ASSERT_EQ(w.dialogs.saveDialogs.size(), 1u);
        w.dialogs.saveClosed(true, "Before quitting", "");
        EXPECT_EQ(w.world.mainThread.size(), 1u) << "the save asked for by the prompt quits";
    }
}

TEST(DriverModule, QuitReturnsToTheEditorOrWaitsForTheMenuBar)
{
    OneTrainWorld w;
    w.world.fromEditor = true;
    w.module->RequestQuit();
    // The order of the jobs matters: the driver interface is unloaded before the editor's is
    // loaded. No close message is posted, since the program goes on in the editor.
    EXPECT_EQ(w.world.jobs, (std::vector<std::string>{"unload-driver-interface", "load-surveyor-interface"}));
    EXPECT_TRUE(w.world.mainThread.empty());

    OneTrainWorld e;
    e.dialogs.exitPending = true;
    e.module->OnCloseRequest();
    EXPECT_EQ(e.dialogs.exitPrompts, 1);
    // While the menu bar's exit is pending, RequestQuit only records the confirmation.
    // RequestClose then answers true, and the next OnCloseRequest posts the actual close message.
    e.module->RequestQuit();
    EXPECT_TRUE(e.world.mainThread.empty());
    EXPECT_TRUE(e.module->RequestClose()) << "confirmed by the menu bar";
    e.module->OnCloseRequest();
    ASSERT_EQ(e.world.mainThread.size(), 1u);
    EXPECT_EQ(e.world.mainThread[0].second, "close-window");
}

TEST(DriverModule, SavingIsRefusedWhereItCannotWork)
{
    struct Case
    {
        bool restricted, multiplayer;
        const char* warning;
    };
    // The second case sets both obstacles and expects the multiplayer warning, so that check takes
    // precedence over the asset restriction. A null warning marks the case where the save dialog
    // opens.
    const Case cases[] = {{true, false, "$drvr_cant_save_asset_restriction"},
                          {true, true, "$drvr_cant_save_multiplayer"},
                          {false, true, "$drvr_cant_save_multiplayer"},
                          {false, false, nullptr}};
    for (const Case& c : cases) {
        OneTrainWorld w;
        w.world.restricted = c.restricted;
        w.world.multiplayer = c.multiplayer;
        w.module->SaveGame();
        if (c.warning != nullptr) {
            EXPECT_EQ(w.dialogs.warnings, std::vector<std::string>{c.warning});
            EXPECT_TRUE(w.dialogs.saveDialogs.empty());
        } else {
            EXPECT_TRUE(w.dialogs.warnings.empty());
            EXPECT_EQ(w.dialogs.saveDialogs.size(), 1u);
        }
    }
    OneTrainWorld w;
    w.module->LoadGame();
    EXPECT_TRUE(w.world.soundEvents.empty());
    w.world.fromEditor = true;
    w.module->LoadGame();
    // Only the session started from the editor answers LoadGame with the cancel sound; the
    // ordinary one above stays silent.
    EXPECT_EQ(w.world.soundEvents, std::vector<std::string>{"cancel"});
}

TEST(DriverModule, MessageLogKeepsTwentyLinesAndCutsOnACharacter)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    std::string log;
    // One line more than the log holds, so the oldest has to go.
    for (int i = 1; i <= 21; ++i)
        log = m.AddMessageLine("line " + std::to_string(i));
    EXPECT_EQ(log.find("line 1\n"), std::string::npos);
    EXPECT_EQ(log.rfind("line 2\n"), log.size() - 7);
    EXPECT_EQ(log.find("line 21\n"), 0u);

    OneTrainWorld u;
    // "é" is two bytes; 4095 of them put a sequence across the 8192nd byte.
    std::string text;
    // The single byte shifts the two-byte characters so that each starts on an even byte, counting
    // from 1. Byte 8192 is then a lead byte whose follower would be byte 8193.
    text += 'x';
    for (int i = 0; i < 4100; ++i)
        text += "\xC3\xA9";
    const std::string& cut = u.module->AddMessageLine(text);
    EXPECT_LE(cut.size(), 8192u);
    // The cut keeps 1 + 4095 * 2 = 8191 bytes, giving up one byte of room rather than leaving half
    // a character.
    EXPECT_EQ(cut.size(), 8191u);
    EXPECT_NE(static_cast<unsigned char>(cut.back()), 0xC3u) << "no lead byte without its follower";

    OneTrainWorld a;
    const std::string& plain = a.module->AddMessageLine(std::string(9000, 'a'));
    // With one-byte characters there is nothing to split, so the full 8192 bytes are used.
    EXPECT_EQ(plain.size(), 8192u);
}

TEST(DriverModule, TimeRunsFasterWithShiftInDebugSinglePlayerOnly)
{
    struct Case
    {
        bool debug, multiplayer;
        float multiplier;
        int32_t achievementCalls;
    };
    const Case cases[] = {{true, false, 10.0f, 1}, {true, true, 1.0f, 0}, {false, false, 1.0f, 0}};
    for (const Case& c : cases) {
        OneTrainWorld w;
        w.world.debug = c.debug;
        w.world.multiplayer = c.multiplayer;
        // Key 16 is Shift in the Windows virtual key codes. The speed-up lasts while it is held,
        // and the first update after the release puts the multiplier back to 1.
        w.module->OnWindowKey(16, true, true);
        w.module->UpdateModule(0.1f);
        // The second update, with the key still held, shows that the achievement call is not
        // repeated.
        w.module->UpdateModule(0.1f);
        EXPECT_FLOAT_EQ(w.world.timeMultiplier, c.multiplier);
        EXPECT_EQ(w.world.achievementCalls, c.achievementCalls) << "once per session";
        w.module->OnWindowKey(16, false, false);
        w.module->UpdateModule(0.1f);
        EXPECT_FLOAT_EQ(w.world.timeMultiplier, 1.0f);
    }
}

TEST(DriverModule, InputContextFollowsTheFocusTrain)
{
    struct Case
    {
        bool train, dcc, steam;
        uint32_t context;
    };
    // Bit 0x200 is present in every case, and a focus train adds exactly one more: 0x400 by
    // default, 0x800 for steam, 0x1000 for dcc. The last case sets both steam and dcc, and dcc
    // wins.
    const Case cases[] = {{false, false, false, 0x200},
                          {true, false, false, 0x200 | 0x400},
                          {true, false, true, 0x200 | 0x800},
                          {true, true, true, 0x200 | 0x1000}};
    for (const Case& c : cases) {
        OneTrainWorld w;
        w.world.dcc = c.dcc;
        w.Loco().steam = c.steam;
        if (c.train) {
            w.module->SetCameraTarget(&w.train);
            w.module->SwitchCameraMode(HolvarDriverInterface::kModeInternal);
        }
        w.module->UpdateInputContext();
        EXPECT_EQ(w.module->GetInputContext(), c.context);
    }
}

TEST(DriverModule, UnderwaterFadeRisesAndFalls)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    w.world.hasWater = true;
    w.world.waterLevel = 10.0f;
    // A height of 2 lies below the water level of 10, so the roaming camera is under water.
    w.cameras.roamingPosition.z = 2.0f;
    m.UpdateModule(0.25f);
    EXPECT_TRUE(m.IsUnderwater());
    // The fade rises by 2 per second: 0.25 s gives 0.5. Another full second would reach 2.5, so
    // the next check shows the clamp at 1.
    EXPECT_FLOAT_EQ(m.GetUnderwaterFade(), 0.5f);
    m.UpdateModule(1.0f);
    EXPECT_FLOAT_EQ(m.GetUnderwaterFade(), 1.0f);
    w.world.enclosed = true; // an enclosed view never counts as under water
    m.UpdateModule(0.125f);
    EXPECT_FALSE(m.IsUnderwater());
    // It falls twice as fast as it rises, by 4 per second: 1 - 0.125 * 4 = 0.5.
    EXPECT_FLOAT_EQ(m.GetUnderwaterFade(), 0.5f);
}

TEST(DriverModule, FindObjectOpensTheDialogOnlyWhereFreeCamerasAreAllowed)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    EXPECT_TRUE(m.RunWindowCommand("cmd_findobject"));
    EXPECT_EQ(w.dialogs.findObjects, 1);
    m.SetCameraTarget(&w.train);
    // 0x3F is 0xBF without 0x80, the bit for free cameras. The command then opens nothing, and the
    // count stays at 1.
    m.SetScriptCameraFlags(0x3F);
    m.RunWindowCommand("cmd_findobject");
    EXPECT_EQ(w.dialogs.findObjects, 1);
    // False tells the caller that the command was not recognised.
    EXPECT_FALSE(m.RunWindowCommand("no-such-command"));

    // A found map object moves the roaming camera's look-at point.
    m.SetScriptCameraFlags(0xBF);
    const WorldCoordinate at{3, 4, 5, 6, 7, true};
    m.FindObject(nullptr, nullptr, &at);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    ASSERT_EQ(w.cameras.roamingTargets.size(), 1u);
    EXPECT_TRUE(w.cameras.roamingTargets[0].Equals(at));
    // A found train is viewed from outside.
    m.SetCameraTarget(nullptr);
    // The target is cleared first, so the focus train and the external view checked below can only
    // come from FindObject.
    m.FindObject(&w.train, nullptr, nullptr);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_EQ(m.GetFocusTrain(), &w.train);
}

TEST(DriverModule, TheScreenshotButtonOpensAndClosesItsMenuWhoseItemsAct)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    ASSERT_EQ(w.dialogs.menuBarButtons.size(), 1u);
    EXPECT_EQ(w.dialogs.menuBarButtons[0], (std::vector<std::string>{"CPSC", "$grps_menu_screenshot_capture",
                                                                     "<kuid:401543:2076>", "Capture_Screenshot"}));
    EXPECT_TRUE(m.HandleMessage("CPSC", "", 300.0f, 40.0f));
    ASSERT_EQ(w.dialogs.contextMenus.size(), 1u);
    EXPECT_TRUE(m.IsScreenshotMenuOpen());
    const auto& menu = w.dialogs.contextMenus[0];
    EXPECT_FLOAT_EQ(menu.x, 300.0f);
    EXPECT_FLOAT_EQ(menu.y, 40.0f);
    const std::vector<std::pair<std::string, std::string>> items = {
        {"$grps_menu_screenshot_capture", "screenshot_capture"},
        {"$grps_menu_screenshot_review", "screenshot_review"},
        {"$grps_menu_screenshot_settings", "screenshot_settings"}};
    EXPECT_EQ(menu.items, items);
    // The button again closes the open menu.
    EXPECT_TRUE(m.HandleMessage("CPSC", ""));
    EXPECT_TRUE(w.dialogs.contextMenus[0].closed);
    EXPECT_FALSE(m.IsScreenshotMenuOpen());
    // Capture closes the menu and takes the picture.
    m.HandleMessage("CPSC", "");
    EXPECT_TRUE(m.HandleMessage("menu-item-selected", "screenshot_capture"));
    // Index 1 is the second menu opened; the fake keeps closed menus in its list, so indices
    // follow the order of opening.
    EXPECT_TRUE(w.dialogs.contextMenus[1].closed);
    EXPECT_EQ(w.world.screenshots, 1);
    // No menu is open any more, yet the item still acts: handling an item does not depend on the
    // menu's state.
    EXPECT_TRUE(m.HandleMessage("menu-item-selected", "screenshot_review"));
    EXPECT_EQ(w.dialogs.screenshotReviews, 1);
    EXPECT_TRUE(m.HandleMessage("menu-item-selected", "screenshot_settings"));
    EXPECT_EQ(w.dialogs.settingsPages, std::vector<std::string>{"<kuid:401543:1111>"});
    EXPECT_TRUE(m.HandleMessage("menu-item-selected", "screenshot_feed"));
    EXPECT_FALSE(m.HandleMessage("menu-item-selected", "other"));
    EXPECT_FALSE(m.HandleMessage("something", "else"));
    // A menu that closes itself is forgotten; one closing after the module is harmless.
    m.HandleMessage("CPSC", "");
    // Calling the stored callback plays a menu dismissed by the window system rather than by the
    // module.
    w.dialogs.contextMenus.back().onClosed();
    EXPECT_FALSE(m.IsScreenshotMenuOpen());
    m.HandleMessage("CPSC", "");
    // The callback is fetched while the module lives and called after it has been destroyed. It
    // must therefore not reach into the module or its menu without first knowing that they still
    // exist.
    auto late = w.dialogs.contextMenus.back().onClosed;
    w.module.reset();
    EXPECT_TRUE(w.dialogs.contextMenus.back().closed) << "the module's end closes its menu";
    late();
}

// The route editor shows the same menu over its own dialogs.
TEST(DrivingScreenshotMenu, KeyActionsActWithoutTheMenuAndTheCaptionsAreLocalised)
{
    FakeDialogs dialogs;
    int32_t captures = 0;
    // The menu takes the dialogs, a function that localises captions and a capture hook. Both the
    // dialogs and the counter are declared before it, so they outlive the menu that refers to
    // them.
    DrivingScreenshotMenu menu(
        dialogs, [](const std::string& key) { return "[" + key + "]"; }, [&captures] { ++captures; });
    EXPECT_TRUE(dialogs.menuBarButtons.empty()) << "the button waits for AddButton";
    menu.AddButton();
    ASSERT_EQ(dialogs.menuBarButtons.size(), 1u);
    EXPECT_EQ(dialogs.menuBarButtons[0], (std::vector<std::string>{"CPSC", "[$grps_menu_screenshot_capture]",
                                                                   "<kuid:401543:2076>", "Capture_Screenshot"}));

    struct Case
    {
        const char* command;
        bool taken;
        // These are running totals over the whole table, not the effect of one row, so the order
        // of the rows matters. Captures stay at 1 after the first row because no later row takes a
        // picture.
        int32_t captures, reviews;
        size_t settings;
    };
    const Case cases[] = {
        {"screenshot_capture", true, 1, 0, 0},
        {"screenshot_review", true, 1, 1, 0},
        {"screenshot_settings", true, 1, 1, 1},
        {"screenshot_feed", false, 1, 1, 1},
        {"menu-item-selected", false, 1, 1, 1},
        {"", false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // The result says whether the key action was taken. "screenshot_feed" is refused here,
        // although the module accepts it as a menu item.
        EXPECT_EQ(menu.OnKeyAction(c.command), c.taken) << c.command;
        EXPECT_EQ(captures, c.captures) << c.command;
        EXPECT_EQ(dialogs.screenshotReviews, c.reviews) << c.command;
        EXPECT_EQ(dialogs.settingsPages.size(), c.settings) << c.command;
        EXPECT_TRUE(dialogs.contextMenus.empty()) << c.command << ": a key opens no menu";
    }
    EXPECT_EQ(dialogs.settingsPages.back(), DrivingScreenshotMenu::kSettingsPage);

    EXPECT_TRUE(menu.HandleMessage("CPSC", "", 10.0f, 20.0f));
    ASSERT_EQ(dialogs.contextMenus.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> items = {
        {"[$grps_menu_screenshot_capture]", "screenshot_capture"},
        {"[$grps_menu_screenshot_review]", "screenshot_review"},
        {"[$grps_menu_screenshot_settings]", "screenshot_settings"}};
    EXPECT_EQ(dialogs.contextMenus[0].items, items);
    // A capture key while the menu is open leaves it open; the menu's own item closes it.
    menu.OnKeyAction("screenshot_capture");
    EXPECT_TRUE(menu.IsMenuOpen());
    EXPECT_FALSE(dialogs.contextMenus[0].closed);
    EXPECT_TRUE(menu.HandleMessage("menu-item-selected", "screenshot_capture"));
    EXPECT_TRUE(dialogs.contextMenus[0].closed);
    EXPECT_FALSE(menu.IsMenuOpen());
    // One capture from the table, one from the key while the menu was open and one from the menu's
    // own item.
    EXPECT_EQ(captures, 3);
}

// Dialogs that open no menu (no window system): the button keeps trying and closes nothing.
TEST(DrivingScreenshotMenu, AMenuThatDidNotOpenIsNotClosedAndTheButtonTriesAgain)
{
    struct NoMenus : FakeDialogs
    {
        int32_t opens = 0, closes = 0;
        int32_t OpenContextMenu(float, float, const std::vector<std::pair<std::string, std::string>>&,
                                std::function<void()>) override
        {
            ++opens;
            // An id of 0 means that no menu opened. The menu class must not take it for an open
            // one, or the second press would close instead of trying again.
            return 0;
        }
        void CloseContextMenu(int32_t) override { ++closes; }
    };
    NoMenus dialogs;
    {
        // Both hooks are null, so captions and captures have to work without them.
        DrivingScreenshotMenu menu(dialogs, nullptr, nullptr);
        EXPECT_TRUE(menu.HandleMessage("CPSC", ""));
        EXPECT_FALSE(menu.IsMenuOpen());
        EXPECT_TRUE(menu.HandleMessage("CPSC", ""));
        EXPECT_EQ(dialogs.opens, 2) << "pressed again, the button opens rather than closes";
        EXPECT_TRUE(menu.HandleMessage("menu-item-selected", "screenshot_capture")) << "no capture hook: harmless";
    }
    // Checked after the inner block so that the menu's destructor is covered too: it must not
    // close a menu that never opened.
    EXPECT_EQ(dialogs.closes, 0);
}

TEST(DriverModule, SelectTrainModeLetsItsPickTargetGo)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    FakePickTarget first, second;
    m.SetSelectTrainMode(true, &first);
    EXPECT_EQ(m.GetTrainPickTarget(), &first);
    EXPECT_EQ(w.world.library_messages.back().second, "Enter-Select-Train-Mode");
    // A request while the mode is on is ignored completely, so the first target stays and the
    // second is not taken over. Callers have to leave the mode before they can hand in another
    // target.
    m.SetSelectTrainMode(true, &second); // already on: nothing changes
    EXPECT_EQ(m.GetTrainPickTarget(), &first);
    m.OnCloseCommand();
    EXPECT_FALSE(m.IsSelectTrainMode());
    EXPECT_EQ(m.GetTrainPickTarget(), nullptr);
    // Leaving the mode closes the target exactly once and clears the pointer, so the second round
    // below does not touch it again.
    EXPECT_EQ(first.closes, 1);
    EXPECT_EQ(w.world.library_messages.back().second, "Leave-Select-Train-Mode");
    m.SetSelectTrainMode(true, &second);
    // The targets are declared after the world and would be destroyed before it. Resetting the
    // module here makes it let go of its target while that target still exists.
    w.module.reset();
    EXPECT_EQ(second.closes, 1) << "the module's end lets the target go";
}

} // namespace drivermoduletests
