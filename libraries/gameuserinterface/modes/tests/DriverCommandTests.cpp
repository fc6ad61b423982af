/*
 * Presses fake keys through the driving module's key map and checks what the fake train, world,
 * cameras and dialogs hold afterwards. Session gives the commands in kAll a key apiece, loads the
 * module with them, and offers Press, Release and Tap by command name. One test sweeps the whole
 * table by comparing text snapshots taken before a press, after it and after the release; the
 * tests below it pin exact values for single rules. The selected driver index is static, shared by
 * all sessions, so a test that sets it directly puts it back to 0 at its end.
 */
#include "DriverFakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

namespace drivercommandtests {
using namespace driverfakes;

// Every driving command as the control-set files name it, with the contexts it
// answers in.
struct Name
{
    // Also the key into Session::keys, so a name may stand in kAll just once.
    const char* name;
    // One shared bit with the mask of the key event is enough: a row with 0xC00 answers to 0x600,
    // as 0x400 is common to both.
    uint32_t contexts;
};
// B is C and S together (0x400 | 0x800 = 0xC00), for cab commands that answer in either of the
// two. D is the context that Session adds to whatever a test passes in.
constexpr uint32_t D = 0x200, C = 0x400, S = 0x800, B = 0xC00, X = 0x1000;
// The table has to match the module's registrations exactly. The first test compares the count and
// looks up the names, so a command added to or removed from the module needs the same change here.
// The contexts of a row are also the ones the sweep presses its key in.
const Name kAll[] = {
    {"dcc_down", X},
    {"dcc_up", X},
    {"dcc_stop", X},
    {"dcc_handbrake", X},
    {"camera_up", D},
    {"camera_down", D},
    {"camera_left", D},
    {"camera_right", D},
    {"camera_zoom_in", D},
    {"camera_zoom_out", D},
    {"train_camera_forward", D},
    {"train_camera_backward", D},
    {"cabin_brake_release", B},
    {"cabin_brake_lap", B},
    {"cabin_brake_application", B},
    {"cabin_indbrake_toggle", B},
    {"cabin_indbrake_bail", B},
    {"cabin_brake_emergency", B},
    {"cabin_throttle_up", B},
    {"cabin_throttle_0", B},
    {"cabin_throttle_down", B},
    {"cabin_rev_forward", C},
    {"cabin_rev_backward", C},
    {"cabin_dyn_toggle", B},
    {"cabin_brake_1", B},
    {"cabin_brake_2", B},
    {"cabin_brake_3", B},
    {"cabin_brake_4", B},
    {"cabin_brake_up", B},
    {"cabin_brake_down", B},
    {"cabin_throttle_1", B},
    {"cabin_throttle_2", B},
    {"cabin_throttle_3", B},
    {"cabin_throttle_4", B},
    {"cabin_throttle_5", B},
    {"cabin_throttle_6", B},
    {"cabin_throttle_7", B},
    {"cabin_throttle_8", B},
    {"cabin_rev_neutral", C},
    {"cabin_rev_toggle", C},
    {"cabin_dyn_traction", B},
    {"cabin_dyn_neutral", B},
    {"cabin_dyn_brake", B},
    {"cabin_coalman_wave", B},
    {"cabin_fans", C},
    {"cabin_shovel_coal", S},
    {"cabin_firebox_door_toggle", S},
    {"cabin_regulator_up", S},
    {"cabin_regulator_down", S},
    {"cabin_reverser_up", S},
    {"cabin_reverser_down", S},
    {"cabin_injector_up", S},
    {"cabin_injector_down", S},
    {"cabin_blower_up", S},
    {"cabin_blower_down", S},
    {"cabin_aws_reset", C},
    {"cabin_aws_isolate", C},
    {"cabin_aws_activate", C},
    {"cabin_tpws_reset", C},
    {"cabin_tpws_isolate", C},
    {"cabin_tpws_activate", C},
    {"cabin_tpws_override", C},
    {"cabin_dra_on", C},
    {"cabin_dra_off", C},
    {"cabin_emergency_stop", C},
    {"cabin_master_switch", C},
    {"cabin_engine_on", C},
    {"cabin_engine_off", C},
    {"cabin_panel_lamp_test", C},
    {"cabin_vigilance_foot_pedal", C},
    {"cabin_wipers_on", C},
    {"cabin_wipers_off", C},
    {"cabin_hardware_0", C},
    {"cabin_hardware_1", C},
    {"cabin_toggle_draincocks", S},
    {"cabin_injector2_up", S},
    {"cabin_injector2_down", S},
    {"headlight_toggle", D},
    {"pantograph_toggle", D},
    {"horn", D},
    {"sanding_toggle", D},
    {"bell_toggle", D},
    {"reverse_heading", D},
    {"highbeam_toggle", D},
    {"ditchflash_toggle", D},
    {"cmd_metric_toggle", D},
    {"camera_internal", D},
    {"camera_external", D},
    {"camera_tracking", D},
    {"camera_roaming", D},
    {"camera_car", D},
    {"cmd_decouple_toggle", D},
    {"camera_prev", D},
    {"camera_next", D},
    {"camera_prev_fast", D},
    {"camera_next_fast", D},
    {"cmd_script_objectives", D},
    {"cmd_map_toggle", D},
    {"cmd_pause", D},
    {"hud_interface_toggle", D},
    {"hud_help_toggle", D},
    {"cmd_save", D},
    {"cmd_load", D},
    {"cmd_driver_mode_reset", D},
    {"cmd_driver_mode_short_time", D},
    {"cmd_driver_mode_long_time", D},
    {"cmd_show_commodities_panel", D},
    {"cmd_show_waybills_panel", D},
    {"cmd_stop_schedule", D},
    {"cmd_continue_schedule", D},
    {"cmd_abandon_schedule", D},
    {"cmd_get_off_train", D},
    {"cmd_hide_waybills_panel", D},
    {"hud_driverbar_toggle", D},
    {"hud_buttonbar_toggle", D},
    {"hud_customhud_toggle", D},
    {"hud_controls_toggle", D},
    {"cmd_help", D},
    {"cmd_toggle_headtracker", D},
    {"cabin_reset_tripmeter", D},
    {"cmd_focus_multiplayer_chat", D},
    {"hud_vehicle_name_toggle", D},
    {"cam_dec_draw_dist", D},
    {"cam_inc_draw_dist", D},
    {"screenshot_capture", D},
    {"screenshot_review", D},
    {"screenshot_settings", D},
    {"toggle_prev_junction", D},
    {"toggle_next_junction", D},
    {"cam_driver_1", D},
    {"cam_driver_2", D},
    {"cam_driver_3", D},
    {"cam_driver_4", D},
    {"cam_driver_5", D},
    {"cam_driver_6", D},
    {"cam_driver_7", D},
    {"cam_driver_prev", D},
    {"cam_driver_next", D},
};
// Commands that are registered but must leave the snapshot unchanged. The sweep expects size(kAll)
// - size(kInert) commands to act, so an entry here must also be a row of kAll, and a command that
// gains an action has to leave this list.
const char* const kInert[] = {"cmd_driver_mode_reset",   "cmd_driver_mode_short_time", "cmd_driver_mode_long_time",
                              "cmd_show_waybills_panel", "cmd_hide_waybills_panel",    "cmd_toggle_headtracker"};

// A driving session in the cab of train 4, with three drivers, and every
// command bound to a key of its own.
struct Session : OneTrainWorld
{
    // Their ids are 5, 6 and 7 at the indexes 0, 1 and 2, which is what the driver camera test
    // counts on.
    FakeDriver drivers[3];
    std::map<std::string, int32_t> keys;

    // The base class is told not to load, because the bindings and drivers must be in the world
    // before Load makes the module.
    Session() : OneTrainWorld(false)
    {
        // Keys are numbered upwards from 1000 in table order: dcc_down gets 1000, dcc_up 1001.
        // With a key of its own, no command can be set off by the binding of another row.
        int32_t key = 1000;
        for (const Name& n : kAll) {
            world.bindings.push_back({n.name, key, 0});
            keys[n.name] = key++;
        }
        for (int i = 0; i < 3; ++i) {
            drivers[i].id = 5 + i;
            drivers[i].train = &train;
            world.drivers.push_back(&drivers[i]);
        }
        Load();
        module->SetCameraTarget(&train);
        // The tests start in the cab view with the first driver selected. Tests of other cameras
        // switch the mode themselves.
        module->SwitchCameraMode(HolvarDriverInterface::kModeInternal);
        module->GetHUD()->SelectDriverById(5);
        // A brake setting from which the sweep can see the brake commands work. It does not suit
        // cabin_brake_up, which stops rising at 2.0 in the lever test, so the sweep's setup starts
        // that one from 1.4.
        train.controls.SetTrainBrakes(2.5f);
    }

    // The driver context is always added, so passing 0 means driver context alone. The lookup uses
    // at(), which throws for a misspelt name instead of quietly pressing an unbound key.
    void Press(const std::string& name, uint32_t contexts)
    {
        module->GetKeyMap().HandleKey(D | contexts, {keys.at(name), true, 0});
    }
    // Sends the same key and mask as the press, with just the pressed flag changed, so the key map
    // can pair the two events.
    void Release(const std::string& name, uint32_t contexts)
    {
        module->GetKeyMap().HandleKey(D | contexts, {keys.at(name), false, 0});
    }
    // The default mask suits both kinds of cab command and, as the driver context is added, the
    // plain driver commands too: Tap("screenshot_review") sends 0x200 | 0xC00 = 0xE00. The dcc
    // commands need X passed in.
    void Tap(const std::string& name, uint32_t contexts = B)
    {
        Press(name, contexts);
        Release(name, contexts);
    }

    // Everything a command can change, as text.
    std::string Snapshot()
    {
        const TrainControlsBase& c = train.controls;
        // Logs go in by their length and toggles mostly by a counter, so a command shows up even
        // when its effect is just one more entry. Pointers print as addresses, which makes the
        // text comparable within one session only. A command whose effect lies outside these
        // fields would be reported as doing nothing until its field is added here.
        std::ostringstream s;
        s << c.trainBrakeSetting << ' ' << c.trainBrakeState << ' ' << c.reverser << ' ' << c.dynamicBrakeMode << ' '
          << c.locoBrakeSetting << ' ' << c.throttle << ' ' << int(c.sanding) << ' ' << c.bailTime << ' '
          << train.handbrakes << train.headlights << train.horn << ' ' << train.pantograph << ' ' << train.bellToggles
          << ' ' << train.turnArounds << ' ' << train.junctionsAhead << train.junctionsBehind << ' '
          << train.messages.size() << ' ' << train.active << ' ' << Loco().highBeam << Loco().ditch << ' '
          << Loco().interior.keys.size() << ' ' << world.library_messages.size() << ' ' << world.worldInterface.size()
          << ' ' << world.stats.size() << ' ' << world.runOptions.size() << ' ' << world.drawDistance << ' '
          << world.screenshots << ' ' << world.metricToggles << ' ' << world.soundEvents.size() << ' '
          << dialogs.saveDialogs.size() << ' ' << dialogs.screenshotReviews << ' ' << dialogs.settingsPages.size() << ' ' << module->GetCameraMode() << ' ' << module->GetCameraKeys() << ' '
          << module->IsInterfaceVisible() << module->GetDecoupleState() << ' '
          << HolvarDriverInterface::GetSelectedDriverIndex() << ' ' << module->GetHUD()->GetMapViewFlag()
          << module->GetHUD()->GetDriverBarsVisible() << world.clock.IsPaused() << ' ' << cameras.viewPointSteps << ' '
          << drivers[0].calls.size();
        return s.str();
    }
};

TEST(DriverCommands, EveryCommandIsRegisteredInItsContexts)
{
    Session s;
    KeyboardMap& map = s.module->GetKeyMap();
    // The equal count together with the lookup of each name shows that the module registers these
    // commands and no others.
    EXPECT_EQ(map.GetCommandCount(), std::size(kAll));
    for (const Name& n : kAll) {
        // Stops the test at a missing command, since asking for its bindings next would have no
        // meaning.
        ASSERT_TRUE(map.HasCommand(n.name)) << n.name;
        EXPECT_EQ(map.GetBindings(n.name).size(), 1u) << "the control set's key is kept: " << n.name;
    }
    // Outside its contexts a cab command does nothing.
    const float throttle = s.train.controls.throttle;
    // The mask is 0x200 | 0x1000 = 0x1200, which has no bit in common with the command's 0xC00.
    // The second tap sends 0x600, which shares 0x400, and the throttle goes to full.
    s.Tap("cabin_throttle_8", X);
    EXPECT_EQ(s.train.controls.throttle, throttle);
    s.Tap("cabin_throttle_8", C);
    EXPECT_EQ(s.train.controls.throttle, 1.0f);
}

TEST(DriverCommands, EveryCommandActsThroughTheKeyMap)
{
    // What a command needs set up before it can show an effect.
    const std::map<std::string, std::function<void(Session&)>> setup = {
        {"dcc_down", [](Session& s) { s.train.controlMode = 1; }},
        {"dcc_up", [](Session& s) { s.train.controlMode = 1; }},
        {"dcc_stop", [](Session& s) { s.train.controlMode = 1; }},
        {"dcc_handbrake", [](Session& s) { s.train.controlMode = 1; }},
        {"train_camera_backward", [](Session& s) { s.module->SwitchCameraMode(2); }},
        {"train_camera_forward",
         [](Session& s) {
             s.module->SwitchCameraMode(2);
             // The session starts with the locomotive at the front active, from where there is
             // nothing further forward, so the second vehicle is made active first.
             s.train.active = s.train.vehicles[1];
         }},
        {"cabin_brake_up", [](Session& s) { s.train.controls.SetTrainBrakes(1.4f); }},
        {"cabin_dyn_traction", [](Session& s) { s.train.controls.dynamicBrakeMode = 2; }},
        {"cabin_rev_neutral", [](Session& s) { s.train.controls.reverser = 2; }},
        {"reverse_heading", [](Session& s) { s.Loco().interior.attachments = {"a.cabback"}; }},
        {"camera_tracking", [](Session& s) { s.cameras.trackCamera = true; }},
        {"cmd_load", [](Session& s) { s.world.fromEditor = true; }},
        {"cmd_focus_multiplayer_chat", [](Session& s) { s.world.multiplayer = true; }},
    };
    // These are checked twice: they must change the snapshot at the press and bring back the very
    // same text at the release.
    const std::set<std::string> kWhileDown = {"camera_up",      "camera_down",     "camera_left", "camera_right",
                                              "camera_zoom_in", "camera_zoom_out", "horn"};
    size_t acted = 0;
    for (const Name& n : kAll) {
        // A new session for each command keeps the effects of one from hiding or causing those of
        // the next.
        Session s;
        // An index beyond the three drivers, so that picking a driver shows even if it picks index
        // 0. It is set after the session is built, because the constructor selects a driver as
        // well.
        HolvarDriverInterface::SetSelectedDriverIndex(9);
        if (auto found = setup.find(n.name); found != setup.end())
            found->second(s);
        // Taken after the setup, so that what the setup changed does not count as the command's
        // effect.
        const std::string before = s.Snapshot();
        s.Press(n.name, n.contexts);
        // The names are compared as strings; comparing the char pointers would compare addresses,
        // not text.
        const bool inert = std::find_if(std::begin(kInert), std::end(kInert),
                                        [&](const char* x) { return std::string(x) == n.name; }) != std::end(kInert);
        const std::string afterPress = s.Snapshot();
        s.Release(n.name, n.contexts);
        const std::string after = s.Snapshot();
        if (inert) {
            EXPECT_EQ(after, before) << n.name << " is registered without an action";
        } else if (kWhileDown.count(n.name) != 0) {
            // Camera keys hold their bit, and the horn sounds, only while down.
            EXPECT_NE(afterPress, before) << n.name << " did nothing";
            EXPECT_EQ(after, before) << n.name << " outlasts its key";
            ++acted;
        } else {
            // Compares against the state after the release, so an effect that vanishes with the
            // key would fail here. Such a command belongs in kWhileDown.
            EXPECT_NE(after, before) << n.name << " did nothing";
            ++acted;
        }
        // Only the screenshot waits for the key to come up.
        if (std::string(n.name) == "screenshot_capture") {
            // The check above has already shown a change after the release; this one shows that
            // the press alone caused none of it.
            EXPECT_EQ(afterPress, before);
        }
    }
    // Guards the sweep itself: a kInert name that matches no row of kAll would make the two counts
    // differ.
    EXPECT_EQ(acted, std::size(kAll) - std::size(kInert));
    HolvarDriverInterface::SetSelectedDriverIndex(0);
}

TEST(DriverCommands, TheScreenshotKeysOpenTheReviewAndTheScreenshotSettingsPage)
{
    Session s;
    s.Tap("screenshot_review");
    EXPECT_EQ(s.dialogs.screenshotReviews, 1);
    EXPECT_TRUE(s.dialogs.settingsPages.empty());
    s.Tap("screenshot_settings");
    // Checked again after the second key, so that a settings key which also opened the review
    // would be caught.
    EXPECT_EQ(s.dialogs.screenshotReviews, 1);
    EXPECT_EQ(s.dialogs.settingsPages, std::vector<std::string>{"<kuid:401543:1111>"});
}

TEST(DriverCommands, BrakeLeverSteps)
{
    Session s;
    // Replaces the 2.5 of the session, so that the climb starts from 0.
    s.train.controls.SetTrainLapBrake(0);
    std::vector<float> seen;
    for (int i = 0; i < 8; ++i) {
        s.Tap("cabin_brake_up");
        seen.push_back(s.train.controls.trainBrakeSetting);
    }
    // The first step jumps from 0 to 1.0, the next five add 0.2 each, and at 2.0 further taps
    // change nothing. The comparison allows a small error because 0.2 has no exact float value.
    const float expected[] = {1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f, 2.0f, 2.0f};
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], expected[i], 1e-5f) << i;

    struct Down
    {
        float from, to;
    };
    // The five cases differ by where the lever stands: 1.4 drops straight to 0, 2.6 goes down one
    // step of 0.2, 4.0 falls to 2.0, and 0.5 and 5.0 stay as they are.
    const Down downs[] = {{1.4f, 0.0f}, {2.6f, 2.4f}, {4.0f, 2.0f}, {0.5f, 0.5f}, {5.0f, 5.0f}};
    for (const Down& d : downs) {
        s.train.controls.SetTrainBrakes(d.from);
        s.Tap("cabin_brake_down");
        EXPECT_NEAR(s.train.controls.trainBrakeSetting, d.to, 1e-5f) << d.from;
    }
}

TEST(DriverCommands, ReverserAndThrottleRules)
{
    Session s;
    s.train.controls.throttle = 0.5f;
    s.Tap("cabin_rev_forward", C);
    EXPECT_EQ(s.train.controls.reverser, 1) << "refused with the throttle open";
    s.train.controls.reverser = 2;
    // The throttle is still at 0.5 here. Unlike forward, neutral must work with it open, taking
    // the reverser from 2 to 1.
    s.Tap("cabin_rev_neutral", C);
    EXPECT_EQ(s.train.controls.reverser, 1) << "neutral always";

    // A steam locomotive's throttle is its regulator: only the cab event.
    Session steam;
    steam.Loco().steam = true;
    steam.Tap("cabin_throttle_up", S);
    EXPECT_EQ(steam.train.controls.throttle, 0.0f);
    // The cab event is the command's name with train_ in front. The list must hold exactly one
    // entry, so the release may not send a second.
    EXPECT_EQ(steam.Loco().interior.keys, std::vector<std::string>{"train_cabin_throttle_up"});

    // Held keys step the throttle once a frame once the repeat delay is past.
    Session held;
    // Three steps of 1/8 are expected, as the fake train has 8 notches: one at the press and one
    // for each of the two updates. The release adds none.
    held.Press("cabin_throttle_up", C);
    held.module->GetKeyMap().Update(KeyboardMap::kHeldRepeatDelaySeconds);
    held.module->GetKeyMap().Update(1.0f / 30.0f);
    held.Release("cabin_throttle_up", C);
    EXPECT_FLOAT_EQ(held.train.controls.throttle, 3.0f / 8.0f);

    // A cab command in DCC control mode only clears the gentle stop.
    Session dcc;
    dcc.train.controlMode = 1;
    dcc.train.controls.stopGently = 1;
    // The same command sets the throttle to 1.0 in the fake train's default control mode, so a
    // throttle still at 0 shows that mode 1 held it back.
    dcc.Tap("cabin_throttle_8");
    EXPECT_EQ(dcc.train.controls.throttle, 0.0f);
    EXPECT_EQ(dcc.train.controls.stopGently, 0);
}

TEST(DriverCommands, DCCThrottleAndHandbrakes)
{
    Session s;
    s.train.controlMode = 1;
    TrainControlsBase& c = s.train.controls;
    s.Tap("dcc_up", X);
    s.Tap("dcc_up", X);
    // Each tap moves the DCC throttle by 0.05, so two taps give 0.1.
    EXPECT_NEAR(c.GetDCCThrottle(), 0.1f, 1e-6f);
    s.Tap("dcc_stop", X);
    EXPECT_NEAR(c.GetDCCThrottle(), 0.0f, 1e-6f);
    s.Tap("dcc_down", X);
    EXPECT_NEAR(c.GetDCCThrottle(), -0.05f, 1e-6f);
    EXPECT_EQ(c.reverser, 0);
    // From -0.05 the first tap reaches 0 and the second 0.05. The reverser carries the direction,
    // 0 below zero and 2 above it.
    s.Tap("dcc_up", X);
    s.Tap("dcc_up", X);
    EXPECT_NEAR(c.GetDCCThrottle(), 0.05f, 1e-6f) << "the direction flips as it passes 0";
    EXPECT_EQ(c.reverser, 2);
    // Puts the throttle back to 0, the value that the last check of this test expects to find
    // untouched.
    s.Tap("dcc_stop", X);

    // Handbrakes go on only at a stand; on a moving train they come off.
    s.Tap("dcc_handbrake", X);
    EXPECT_TRUE(s.train.handbrakes);
    EXPECT_EQ(s.train.messages.back().second, "Handbrake-Apply");
    s.Tap("dcc_handbrake", X);
    EXPECT_FALSE(s.train.handbrakes);
    s.train.speed = 0.5f;
    s.Tap("dcc_handbrake", X);
    EXPECT_FALSE(s.train.handbrakes);
    // The brakes were already off, so the flag alone would prove nothing; the message shows that
    // the key did act.
    EXPECT_EQ(s.train.messages.back().second, "Handbrake-Release");

    // A train the player may not drive ignores DCC keys.
    s.train.drivable = false;
    s.Tap("dcc_up", X);
    EXPECT_NEAR(c.GetDCCThrottle(), 0.0f, 1e-6f);
}

TEST(DriverCommands, HornSoundsWhileTheKeyIsDown)
{
    Session s;
    s.Press("horn", 0);
    EXPECT_TRUE(s.train.horn);
    // Lets a second pass with the key held, to show that key repeat neither ends the horn nor
    // toggles it.
    s.module->GetKeyMap().Update(1.0f);
    EXPECT_TRUE(s.train.horn);
    s.Release("horn", 0);
    EXPECT_FALSE(s.train.horn);
}

TEST(DriverCommands, PantographCyclesAndDriverCamerasStep)
{
    Session s;
    std::vector<int32_t> states;
    for (int i = 0; i < 5; ++i) {
        s.Tap("pantograph_toggle", 0);
        states.push_back(s.train.pantograph);
    }
    // The states run 0, 1, 3, 2 and back to 0, not in numeric order. The fifth tap shows that the
    // cycle starts over.
    EXPECT_EQ(states, (std::vector<int32_t>{1, 3, 2, 0, 1}));

    HolvarDriverInterface::SetSelectedDriverIndex(0);
    std::vector<int32_t> index;
    for (int i = 0; i < 4; ++i) {
        s.Tap("cam_driver_prev", 0);
        index.push_back(HolvarDriverInterface::GetSelectedDriverIndex());
    }
    // The prev command counts the index up and wraps after the third driver, while next goes from
    // 0 down to 2, whose driver has id 5 + 2 = 7.
    EXPECT_EQ(index, (std::vector<int32_t>{1, 2, 0, 1}));
    HolvarDriverInterface::SetSelectedDriverIndex(0);
    s.Tap("cam_driver_next", 0);
    EXPECT_EQ(HolvarDriverInterface::GetSelectedDriverIndex(), 2);
    EXPECT_EQ(s.module->GetHUD()->GetSelectedDriverId(), 7);
    s.Tap("cam_driver_3", 0);
    EXPECT_EQ(HolvarDriverInterface::GetSelectedDriverIndex(), 2);

    // Without flag 0x20 the driver cameras are locked.
    s.module->SetScriptCameraFlags(0x9F);
    s.Tap("cam_driver_1", 0);
    EXPECT_EQ(HolvarDriverInterface::GetSelectedDriverIndex(), 2);
    HolvarDriverInterface::SetSelectedDriverIndex(0);
}

TEST(DriverCommands, HandbrakesReleaseOnAMovingTrainFromTheCab)
{
    Session s;
    s.train.handbrakes = true;
    s.train.controlMode = 1;
    s.train.speed = 3.0f;
    s.Tap("dcc_handbrake", X);
    EXPECT_FALSE(s.train.handbrakes);
}

TEST(DriverCommands, TrackingNeedsItsFlagAndATarget)
{
    Session s;
    s.module->SwitchCameraMode(HolvarDriverInterface::kModeExternal);
    s.cameras.trackCamera = true;
    // 0xBB lacks the bit 0x04 and 0xBF has it; they differ in nothing else. The fake offers a
    // track camera from the start, so the first refusal comes from the flag alone.
    s.module->SetScriptCameraFlags(0xBB);
    s.Tap("camera_tracking", 0);
    EXPECT_EQ(s.module->GetCameraMode(), HolvarDriverInterface::kModeExternal);
    s.module->SetScriptCameraFlags(0xBF);
    s.Tap("camera_tracking", 0);
    EXPECT_EQ(s.module->GetCameraMode(), HolvarDriverInterface::kModeTracking);
    EXPECT_EQ(s.world.stats.back().second, "Auto Tracking Camera");
}

TEST(DriverCommands, MovingAlongTheTrainInTheCabSkipsWagons)
{
    Session s;
    // loco - wagon - wagon - loco with a cab at the far end.
    auto far = std::make_unique<FakeVehicle>();
    far->cab = true;
    far->engine = true;
    far->train = &s.train;
    // Both links are set before the vehicle joins the list, because vehicles.back() must still be
    // the last wagon here. After the push it would be the new locomotive itself.
    static_cast<FakeVehicle*>(s.train.vehicles.back())->links[1] = far.get();
    far->links[0] = s.train.vehicles.back();
    s.train.vehicles.push_back(far.get());
    s.Tap("train_camera_backward", 0);
    // One tap goes from the first vehicle to the fourth, past the two wagons, which have no cab.
    EXPECT_EQ(s.train.active, far.get());
    s.Tap("train_camera_forward", 0);
    EXPECT_EQ(s.train.active, &s.Loco());
    // The train keeps a raw pointer to this vehicle, so ownership passes to the session and the
    // vehicle lives as long as the train's other ones. Moving the unique_ptr leaves the object
    // where it is, and the pointers stay valid.
    s.vehicles.push_back(std::move(far));
}

} // namespace drivercommandtests
