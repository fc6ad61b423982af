/*
 * Binds a fixed table of driving commands to keyboard handlers and carries them out on the focused
 * train, its cab interior, the camera and the HUD. RegisterCommands walks the table once and gives
 * every row the handler of its family; from then on a key call reaches that handler with the row's
 * number, and a switch or a direct use of the number decides the action. Cab commands change the
 * train's control values, send a text event to the cab interior, or do both. The selected driver
 * index is shared across the process, while camera mode, focus vehicle and HUD are state of the
 * interface object.
 */
#include "driver/HolvarDriverInterface.h"

#include "hud/HolvarDriverInterfaceHUD.h"
#include "state/WorldClock.h"

#include "controls/TrainControlsBase.h"

#include <algorithm>
#include <cmath>

namespace drivercommands {
// Trigger bits are combined with | in the table. A command that must notice the key going up, such
// as the horn or a camera key, has to list kRelease as well.
constexpr uint32_t kRelease = KeyboardMap::kTriggerRelease, kPress = KeyboardMap::kTriggerPress,
                   kHeld = KeyboardMap::kTriggerHeld;
constexpr uint32_t kDriver = HolvarDriverInterface::kContextDriver;
constexpr uint32_t kCab = HolvarDriverInterface::kContextCab;
constexpr uint32_t kSteam = HolvarDriverInterface::kContextCabSteam;
// Used for cab commands that apply to steam and non-steam cabs alike. Rows with only kCab or only
// kSteam exist in one of the two contexts.
constexpr uint32_t kBoth = kCab | kSteam;
constexpr uint32_t kDCC = HolvarDriverInterface::kContextDCC;

// Selects the handler in RegisterCommands. A new family needs its own case there, or its rows
// would be registered with a default-constructed handler.
enum class Family
{
    DCC,
    // Here the parameter is a bit mask (1, 2, 4, 8, 16, 32) and not a running number, so several
    // camera keys can be down together.
    CameraKey,
    TrainCamera,
    Cab,
    TrainToggle,
    Interface,
    Junction,
    DriverCamera,
};

// One table row. The table is constexpr, so the name pointers refer to string literals and stay
// valid for the whole run.
struct Command
{
    // Used as the registration key only; the handlers ignore the name they are passed and decide
    // by the parameter.
    const char* name;
    Family family;
    // Has meaning only within its family: 5 is the emergency brake for Cab but the internal camera
    // for Interface. It must agree with the number the family's handler tests, so renumbering a
    // row means changing both places.
    uint64_t parameter;
    uint32_t contexts;
    uint32_t triggers;
};

// The driving commands: name, handler, parameter, contexts and triggers.
constexpr Command kCommands[] = {
    {"dcc_down", Family::DCC, 0, kDCC, kPress | kHeld},
    {"dcc_up", Family::DCC, 1, kDCC, kPress | kHeld},
    {"dcc_stop", Family::DCC, 2, kDCC, kPress},
    {"dcc_handbrake", Family::DCC, 3, kDCC, kPress},

    {"camera_up", Family::CameraKey, 4, kDriver, kPress | kRelease | kHeld},
    {"camera_down", Family::CameraKey, 8, kDriver, kPress | kRelease | kHeld},
    {"camera_left", Family::CameraKey, 1, kDriver, kPress | kRelease | kHeld},
    {"camera_right", Family::CameraKey, 2, kDriver, kPress | kRelease | kHeld},
    {"camera_zoom_in", Family::CameraKey, 16, kDriver, kPress | kRelease | kHeld},
    {"camera_zoom_out", Family::CameraKey, 32, kDriver, kPress | kRelease | kHeld},

    {"train_camera_forward", Family::TrainCamera, 0, kDriver, kPress | kHeld},
    {"train_camera_backward", Family::TrainCamera, 1, kDriver, kPress | kHeld},

    {"cabin_brake_release", Family::Cab, 0, kBoth, kPress},
    {"cabin_brake_lap", Family::Cab, 1, kBoth, kPress},
    {"cabin_brake_application", Family::Cab, 2, kBoth, kPress},
    {"cabin_indbrake_toggle", Family::Cab, 3, kBoth, kPress},
    {"cabin_indbrake_bail", Family::Cab, 4, kBoth, kPress},
    {"cabin_brake_emergency", Family::Cab, 5, kBoth, kPress},
    {"cabin_throttle_up", Family::Cab, 6, kBoth, kPress | kHeld},
    {"cabin_throttle_0", Family::Cab, 7, kBoth, kPress},
    {"cabin_throttle_down", Family::Cab, 8, kBoth, kPress | kHeld},
    {"cabin_rev_forward", Family::Cab, 9, kCab, kPress},
    {"cabin_rev_backward", Family::Cab, 10, kCab, kPress},
    {"cabin_dyn_toggle", Family::Cab, 11, kBoth, kPress},
    {"cabin_brake_1", Family::Cab, 12, kBoth, kPress},
    {"cabin_brake_2", Family::Cab, 13, kBoth, kPress},
    {"cabin_brake_3", Family::Cab, 14, kBoth, kPress},
    {"cabin_brake_4", Family::Cab, 15, kBoth, kPress},
    {"cabin_brake_up", Family::Cab, 16, kBoth, kPress | kHeld},
    {"cabin_brake_down", Family::Cab, 17, kBoth, kPress | kHeld},
    {"cabin_throttle_1", Family::Cab, 18, kBoth, kPress},
    {"cabin_throttle_2", Family::Cab, 19, kBoth, kPress},
    {"cabin_throttle_3", Family::Cab, 20, kBoth, kPress},
    {"cabin_throttle_4", Family::Cab, 21, kBoth, kPress},
    {"cabin_throttle_5", Family::Cab, 22, kBoth, kPress},
    {"cabin_throttle_6", Family::Cab, 23, kBoth, kPress},
    {"cabin_throttle_7", Family::Cab, 24, kBoth, kPress},
    {"cabin_throttle_8", Family::Cab, 25, kBoth, kPress},
    {"cabin_rev_neutral", Family::Cab, 26, kCab, kPress | kHeld},
    {"cabin_rev_toggle", Family::Cab, 27, kCab, kPress | kHeld},
    {"cabin_dyn_traction", Family::Cab, 28, kBoth, kPress | kHeld},
    {"cabin_dyn_neutral", Family::Cab, 29, kBoth, kPress | kHeld},
    {"cabin_dyn_brake", Family::Cab, 30, kBoth, kPress | kHeld},
    {"cabin_coalman_wave", Family::Cab, 32, kBoth, kPress | kHeld},
    {"cabin_fans", Family::Cab, 33, kCab, kPress | kHeld},
    {"cabin_shovel_coal", Family::Cab, 34, kSteam, kPress | kHeld},
    {"cabin_firebox_door_toggle", Family::Cab, 35, kSteam, kPress | kHeld},
    {"cabin_regulator_up", Family::Cab, 37, kSteam, kPress | kHeld},
    {"cabin_regulator_down", Family::Cab, 38, kSteam, kPress | kHeld},
    {"cabin_reverser_up", Family::Cab, 39, kSteam, kPress | kHeld},
    {"cabin_reverser_down", Family::Cab, 40, kSteam, kPress | kHeld},
    {"cabin_injector_up", Family::Cab, 41, kSteam, kPress | kHeld},
    {"cabin_injector_down", Family::Cab, 42, kSteam, kPress | kHeld},
    {"cabin_blower_up", Family::Cab, 43, kSteam, kPress | kHeld},
    {"cabin_blower_down", Family::Cab, 44, kSteam, kPress | kHeld},
    {"cabin_aws_reset", Family::Cab, 45, kCab, kPress | kHeld},
    {"cabin_aws_isolate", Family::Cab, 46, kCab, kPress | kHeld},
    {"cabin_aws_activate", Family::Cab, 47, kCab, kPress | kHeld},
    {"cabin_tpws_reset", Family::Cab, 48, kCab, kPress | kHeld},
    {"cabin_tpws_isolate", Family::Cab, 49, kCab, kPress | kHeld},
    {"cabin_tpws_activate", Family::Cab, 50, kCab, kPress | kHeld},
    {"cabin_tpws_override", Family::Cab, 51, kCab, kPress | kHeld},
    {"cabin_dra_on", Family::Cab, 52, kCab, kPress | kHeld},
    {"cabin_dra_off", Family::Cab, 53, kCab, kPress | kHeld},
    {"cabin_emergency_stop", Family::Cab, 54, kCab, kPress | kHeld},
    {"cabin_master_switch", Family::Cab, 55, kCab, kPress | kHeld},
    {"cabin_engine_on", Family::Cab, 57, kCab, kPress | kHeld},
    {"cabin_engine_off", Family::Cab, 58, kCab, kPress | kHeld},
    {"cabin_panel_lamp_test", Family::Cab, 59, kCab, kPress | kHeld},
    {"cabin_vigilance_foot_pedal", Family::Cab, 60, kCab, kPress | kHeld},
    {"cabin_wipers_on", Family::Cab, 61, kCab, kPress | kHeld},
    {"cabin_wipers_off", Family::Cab, 62, kCab, kPress | kHeld},
    {"cabin_hardware_0", Family::Cab, 63, kCab, kPress | kHeld},
    {"cabin_hardware_1", Family::Cab, 64, kCab, kPress | kHeld},
    {"cabin_toggle_draincocks", Family::Cab, 65, kSteam, kPress | kHeld},
    {"cabin_injector2_up", Family::Cab, 66, kSteam, kPress | kHeld},
    {"cabin_injector2_down", Family::Cab, 67, kSteam, kPress | kHeld},

    {"headlight_toggle", Family::TrainToggle, 0, kDriver, kPress},
    {"pantograph_toggle", Family::TrainToggle, 1, kDriver, kPress},
    {"horn", Family::TrainToggle, 2, kDriver, kPress | kRelease | kHeld},
    {"sanding_toggle", Family::TrainToggle, 3, kDriver, kPress},
    {"bell_toggle", Family::TrainToggle, 4, kDriver, kPress},
    {"reverse_heading", Family::TrainToggle, 6, kDriver, kPress | kHeld},
    {"highbeam_toggle", Family::TrainToggle, 8, kDriver, kPress},
    {"ditchflash_toggle", Family::TrainToggle, 9, kDriver, kPress},

    {"cmd_metric_toggle", Family::Interface, 0, kDriver, kPress},
    {"camera_internal", Family::Interface, 5, kDriver, kPress},
    {"camera_external", Family::Interface, 6, kDriver, kPress},
    {"camera_tracking", Family::Interface, 7, kDriver, kPress},
    {"camera_roaming", Family::Interface, 26, kDriver, kPress},
    {"camera_car", Family::Interface, 44, kDriver, kPress},
    {"cmd_decouple_toggle", Family::Interface, 9, kDriver, kPress},
    {"camera_prev", Family::Interface, 10, kDriver, kPress},
    {"camera_next", Family::Interface, 11, kDriver, kPress},
    {"camera_prev_fast", Family::Interface, 12, kDriver, kPress},
    {"camera_next_fast", Family::Interface, 13, kDriver, kPress},
    {"cmd_script_objectives", Family::Interface, 14, kDriver, kPress},
    {"cmd_map_toggle", Family::Interface, 15, kDriver, kPress},
    {"cmd_pause", Family::Interface, 16, kDriver, kPress},
    {"hud_interface_toggle", Family::Interface, 18, kDriver, kPress},
    {"hud_help_toggle", Family::Interface, 20, kDriver, kPress},
    {"cmd_save", Family::Interface, 21, kDriver, kPress},
    {"cmd_load", Family::Interface, 22, kDriver, kPress},
    {"cmd_driver_mode_reset", Family::Interface, 23, kDriver, kPress},
    {"cmd_driver_mode_short_time", Family::Interface, 24, kDriver, kPress},
    {"cmd_driver_mode_long_time", Family::Interface, 25, kDriver, kPress},
    {"cmd_show_commodities_panel", Family::Interface, 29, kDriver, kPress},
    {"cmd_show_waybills_panel", Family::Interface, 30, kDriver, kPress},
    {"cmd_stop_schedule", Family::Interface, 31, kDriver, kPress},
    {"cmd_continue_schedule", Family::Interface, 32, kDriver, kPress},
    {"cmd_abandon_schedule", Family::Interface, 33, kDriver, kPress},
    {"cmd_get_off_train", Family::Interface, 34, kDriver, kPress},
    {"cmd_hide_waybills_panel", Family::Interface, 35, kDriver, kPress},
    {"hud_driverbar_toggle", Family::Interface, 36, kDriver, kPress},
    {"hud_buttonbar_toggle", Family::Interface, 37, kDriver, kPress},
    {"hud_customhud_toggle", Family::Interface, 38, kDriver, kPress},
    {"hud_controls_toggle", Family::Interface, 39, kDriver, kPress},
    {"cmd_help", Family::Interface, 40, kDriver, kPress},
    {"cmd_toggle_headtracker", Family::Interface, 41, kDriver, kPress},
    {"cabin_reset_tripmeter", Family::Interface, 42, kDriver, kPress},
    {"cmd_focus_multiplayer_chat", Family::Interface, 43, kDriver, kPress},
    {"hud_vehicle_name_toggle", Family::Interface, 45, kDriver, kPress},
    {"cam_dec_draw_dist", Family::Interface, 46, kDriver, kPress},
    {"cam_inc_draw_dist", Family::Interface, 47, kDriver, kPress},
    {"screenshot_capture", Family::Interface, 48, kDriver, kRelease},
    {"screenshot_review", Family::Interface, 49, kDriver, kPress},
    {"screenshot_settings", Family::Interface, 50, kDriver, kPress},

    {"toggle_prev_junction", Family::Junction, 0, kDriver, kPress},
    {"toggle_next_junction", Family::Junction, 1, kDriver, kPress},

    {"cam_driver_1", Family::DriverCamera, 1, kDriver, kPress},
    {"cam_driver_2", Family::DriverCamera, 2, kDriver, kPress},
    {"cam_driver_3", Family::DriverCamera, 3, kDriver, kPress},
    {"cam_driver_4", Family::DriverCamera, 4, kDriver, kPress},
    {"cam_driver_5", Family::DriverCamera, 5, kDriver, kPress},
    {"cam_driver_6", Family::DriverCamera, 6, kDriver, kPress},
    {"cam_driver_7", Family::DriverCamera, 7, kDriver, kPress},
    {"cam_driver_prev", Family::DriverCamera, 10, kDriver, kPress},
    {"cam_driver_next", Family::DriverCamera, 11, kDriver, kPress},
};

// Shared by every driving module of the process.
int32_t g_selectedDriver = 0;

// Gives the interior event for cab commands that have no control change of their own, or nullptr
// if there is none. OnCabCommand asks only from its default branch, so an id with its own case
// there never gets this far. The results are literals, so the caller must not free them.
const char* CabEventOnly(uint64_t p)
{
    switch (p) {
    // Brake application is the one train brake command passed on as an event; release, lap and
    // emergency set the lap brake directly in OnCabCommand.
    case 2:
        return "train_cabin_brake_application";
    case 32:
        return "wave";
    case 33:
        return "cabin-fans";
    case 34:
        return "shovel-coal";
    case 35:
        return "firebox-door-toggle";
    case 37:
        return "steam-regulator-up";
    case 38:
        return "steam-regulator-down";
    case 39:
        return "steam-reverser-up";
    case 40:
        return "steam-reverser-down";
    case 41:
        return "steam-injector-up";
    case 42:
        return "steam-injector-down";
    case 43:
        return "steam-blower-up";
    case 44:
        return "steam-blower-down";
    case 45:
        return "train_cabin_aws_reset";
    case 46:
        return "train_cabin_aws_isolate";
    case 47:
        return "train_cabin_aws_activate";
    case 48:
        return "train_cabin_tpws_reset";
    case 49:
        return "train_cabin_tpws_isolate";
    case 50:
        return "train_cabin_tpws_activate";
    case 51:
        return "train_cabin_tpws_override";
    case 52:
        return "train_cabin_dra_on";
    case 53:
        return "train_cabin_dra_off";
    case 54:
        return "train_cabin_emergency_stop";
    case 55:
        return "train_cabin_master_switch_on";
    case 57:
        return "train_cabin_engine_on";
    case 58:
        return "train_cabin_engine_off";
    case 59:
        return "train_cabin_panel_lamp_test";
    case 60:
        return "train_cabin_vigilance_foot_pedal";
    case 61:
        return "train_cabin_wipers_on";
    case 62:
        return "train_cabin_wipers_off";
    case 63:
        return "train_cabin_hardware_0";
    case 64:
        return "train_cabin_hardware_1";
    case 65:
        return "train_cabin_toggle_draincocks";
    case 66:
        return "steam-injector2-up";
    case 67:
        return "steam-injector2-down";
    default:
        return nullptr;
    }
}
} // namespace drivercommands

using namespace drivercommands;

int32_t HolvarDriverInterface::GetSelectedDriverIndex()
{
    return g_selectedDriver;
}

// Stores the index unchecked. OnDriverCameraCommand tests it against the current driver count
// before using it to select a HUD entry.
void HolvarDriverInterface::SetSelectedDriverIndex(int32_t index)
{
    g_selectedDriver = index;
}

// Loads the bindings for all four contexts, then registers each table row with its contexts,
// triggers and parameter.
void HolvarDriverInterface::RegisterCommands()
{
    m_keyMap.LoadBinding(kDriver | kCab | kSteam | kDCC, m_world.GetControlSetBindings());
    for (const Command& c : kCommands) {
        // Declared inside the loop because it is moved away at the end of each pass; every row
        // starts with a fresh one.
        KeyboardMap::Handler handler;
        switch (c.family) {
        case Family::DCC:
            // The lambdas capture this, so they stay tied to this very object. A copied or moved
            // interface would need to register its own handlers.
            handler = [this](const std::string& n, uint64_t p) { OnDCCCommand(n, p); };
            break;
        case Family::CameraKey:
            handler = [this](const std::string& n, uint64_t p) { OnCameraKeyCommand(n, p); };
            break;
        case Family::TrainCamera:
            handler = [this](const std::string& n, uint64_t p) { OnTrainCameraCommand(n, p); };
            break;
        case Family::Cab:
            handler = [this](const std::string& n, uint64_t p) { OnCabCommand(n, p); };
            break;
        case Family::TrainToggle:
            handler = [this](const std::string& n, uint64_t p) { OnTrainToggleCommand(n, p); };
            break;
        case Family::Interface:
            handler = [this](const std::string& n, uint64_t p) { OnInterfaceCommand(n, p); };
            break;
        case Family::Junction:
            handler = [this](const std::string& n, uint64_t p) { OnJunctionCommand(n, p); };
            break;
        case Family::DriverCamera:
            handler = [this](const std::string& n, uint64_t p) { OnDriverCameraCommand(n, p); };
            break;
        }
        m_keyMap.RegisterCommand(c.name, c.contexts, std::move(handler), c.parameter, c.triggers);
    }
}

// Acts only on a train the player may drive and whose control mode is 1; the cab commands demand
// mode 2, so the two sets never both drive the same train.
void HolvarDriverInterface::OnDCCCommand(const std::string&, uint64_t parameter)
{
    DrivingTrain* train = GetFocusTrain();
    if (!train || !train->IsDrivableByPlayer() || train->GetControlMode() != 1)
        return;
    TrainControlsBase& controls = train->GetControls();
    switch (parameter) {
    case 0:
        // The row also lists the held trigger, so keeping the key down can repeat the step of
        // 0.05.
        controls.AdjustDCCThrottle(-0.05f);
        break;
    case 1:
        controls.AdjustDCCThrottle(0.05f);
        break;
    case 2:
        // Stopping uses the same relative call as the steps: with the throttle at 0.35 it passes
        // -0.35, and with -0.2 it passes 0.2, so both directions are covered.
        controls.AdjustDCCThrottle(-controls.GetDCCThrottle());
        break;
    case 3:
        ToggleHandbrakes(*train);
        break;
    default:
        break;
    }
}

// One handbrake that is on counts as applied, so a partly braked train is released first and needs
// a second call to be braked throughout. Applying requires a nearly standing train with almost no
// throttle. If that is refused, the brakes are set to off and the release message is still posted.
void HolvarDriverInterface::ToggleHandbrakes(DrivingTrain& train)
{
    bool applied = false;
    if (train.AnyHandbrakeOn())
        train.SetHandbrakes(false);
    else if (std::fabs(train.GetSpeed()) <= 0.1f && train.GetControls().throttle < 0.1875f) {
        train.SetHandbrakes(true);
        applied = true;
    } else
        train.SetHandbrakes(false);
    train.PostMessage("Train", applied ? "Handbrake-Apply" : "Handbrake-Release");
}

void HolvarDriverInterface::OnCameraKeyCommand(const std::string&, uint64_t parameter)
{
    // Press and held calls pass true for the bit and a release call passes false. This is why the
    // camera rows register all three triggers; without the release the bit would never be cleared
    // from here.
    SetCameraKeyBits(uint32_t(parameter), !m_keyMap.IsReleaseCall());
}

void HolvarDriverInterface::OnTrainCameraCommand(const std::string&, uint64_t parameter)
{
    MoveAlongTrain(int32_t(parameter));
}

void HolvarDriverInterface::SendCabEvent(const std::string& event)
{
    // Without an interior the event is simply dropped.
    if (DrivingCabInterior* interior = GetInteriorObject())
        interior->UserPressKey(event);
}

// Finds the vehicle whose engine rules let the throttle be set directly. The active vehicle wins
// if it is powered, otherwise the first powered one in train order. Returns nullptr if there is
// none or if the chosen one is a steam locomotive.
DrivingVehicle* HolvarDriverInterface::EngineRuleVehicle(DrivingTrain& train)
{
    DrivingVehicle* vehicle = train.GetActiveVehicle();
    if (!vehicle || !vehicle->IsPoweredEngine()) {
        vehicle = nullptr;
        for (DrivingVehicle* v : train.GetVehicles())
            if (v->IsPoweredEngine()) {
                vehicle = v;
                break;
            }
    }
    // Tested after the choice, not during the search: if the first powered vehicle found is a
    // steam locomotive, the result is nullptr even when a non-steam engine follows it.
    if (vehicle && vehicle->IsSteamLocomotive())
        return nullptr;
    return vehicle;
}

// Applies a cab command to the focused train. The brake, reverser and numbered throttle commands
// write the controls themselves; the relative throttle commands also notify the interior;
// everything else goes through CabEventOnly.
void HolvarDriverInterface::OnCabCommand(const std::string&, uint64_t p)
{
    DrivingTrain* train = GetFocusTrain();
    if (!train || train->GetVehicles().empty())
        return;
    TrainControlsBase& controls = train->GetControls();
    // Cleared before the mode and drivable checks, so any cab command resets it even when the
    // command itself is then rejected.
    controls.stopGently = 0;
    if (train->GetControlMode() != 2 || !train->IsDrivableByPlayer())
        return;
    const float v = controls.trainBrakeSetting;
    switch (p) {
    case 0:
        controls.SetTrainLapBrake(0);
        break;
    case 1:
        controls.SetTrainLapBrake(1);
        break;
    case 3:
        // Toggles between the two end values with 16 as the dividing line: 0 or 10 becomes 32,
        // while 16 or 32 becomes 0.
        controls.locoBrakeSetting = controls.locoBrakeSetting < 16.0f ? 32.0f : 0.0f;
        break;
    case 4:
        // Stores the moment of the bail, in game time, and not an on/off state.
        controls.bailTime = m_world.GetClock().GetGameTime();
        break;
    case 5:
        controls.SetTrainLapBrake(3);
        break;
    case 6:
        // The throttle is stepped directly only for a non-steam engine. The interior gets the
        // event in either case, which is all that happens for a steam locomotive.
        if (EngineRuleVehicle(*train))
            train->StepThrottle(+1);
        SendCabEvent("train_cabin_throttle_up");
        break;
    case 7:
        if (EngineRuleVehicle(*train))
            controls.throttle = 0.0f;
        SendCabEvent("train_cabin_throttle_0");
        break;
    case 8:
        if (EngineRuleVehicle(*train))
            train->StepThrottle(-1);
        SendCabEvent("train_cabin_throttle_down");
        break;
    case 9:
        // Reverser positions are 2 for forward, 1 for neutral and 0 for backward.
        controls.SetReverser(2);
        break;
    case 10:
        controls.SetReverser(0);
        break;
    case 11:
        // Any active mode goes to 0, and 0 goes to 2. Neutral (1) therefore also returns to
        // traction, not on to braking.
        controls.SetDynamicBrakeMode(controls.dynamicBrakeMode != 0 ? 0 : 2);
        break;
    case 12:
    case 13:
    case 14:
    case 15:
        // Four fixed steps inside the range 1 to 2: id 12 gives 1.2, 13 gives 1.4, 14 gives 1.6
        // and 15 gives 1.8.
        controls.SetTrainBrakes(1.0f + 0.2f * float(p - 11));
        break;
    case 16:
        // The first call jumps to 1.0, and later ones add 0.2 while the setting is below 2. From
        // 1.9 one more step gives 2.1; from 2.0 upward the command changes nothing.
        if (v < 1.0f)
            controls.SetTrainBrakes(1.0f);
        else if (v < 2.0f)
            controls.SetTrainBrakes(v + 0.2f);
        break;
    case 17:
        // Works by bands: 1.4 drops straight to 0, 2.1 steps to 1.9, and 3.5 falls back to 2.0.
        // Settings below 1 or from 5 upward are left alone.
        if (v >= 1.0f && v < 2.0f)
            controls.SetTrainBrakes(0.0f);
        else if (v >= 2.0f && v < 3.0f)
            controls.SetTrainBrakes(v - 0.2f);
        else if (v >= 3.0f && v < 5.0f)
            controls.SetTrainBrakes(2.0f);
        break;
    case 26:
        controls.SetReverser(1);
        break;
    case 27:
        // Anything other than forward becomes forward, so from neutral the first toggle selects 2
        // and the next one 0.
        controls.SetReverser(controls.reverser == 2 ? 0 : 2);
        break;
    case 28:
        controls.SetDynamicBrakeMode(0);
        break;
    case 29:
        controls.SetDynamicBrakeMode(1);
        break;
    case 30:
        controls.SetDynamicBrakeMode(2);
        break;
    default:
        // Ids 18 to 25 are throttle notches 1 to 8 in eighths: 18 gives 0.125, 21 gives 0.5 and 25
        // gives 1.0. They are handled before the event lookup, which has no entry for them. An id
        // with neither meaning is ignored.
        if (p >= 18 && p <= 25)
            controls.throttle = float(p - 17) * 0.125f;
        else if (const char* event = CabEventOnly(p))
            SendCabEvent(event);
        break;
    }
}

// Turns the player around in the cab. It needs the internal camera, a loaded interior and a
// drivable train, since the decision depends on the interior itself.
void HolvarDriverInterface::ReverseHeading()
{
    DrivingTrain* train = GetFocusTrain();
    DrivingCabInterior* interior = GetInteriorObject();
    if (m_cameraMode != kModeInternal || !interior || !train || !train->IsDrivableByPlayer())
        return;
    // Only interiors that carry this attachment allow the turn; for others the command has no
    // effect.
    if (interior->HasAttachment("a.cabback"))
        train->TurnAround();
}

// Toggles equipment on the focused train or vehicle. The checks differ by case: headlights,
// pantograph, sanding and heading require a drivable train, while horn and bell only need a train
// in focus.
void HolvarDriverInterface::OnTrainToggleCommand(const std::string&, uint64_t parameter)
{
    DrivingTrain* train = GetFocusTrain();
    if (!train)
        return;
    const bool drivable = train->IsDrivableByPlayer();
    switch (parameter) {
    case 0:
        if (drivable)
            train->SetHeadlights(!train->GetHeadlights());
        break;
    case 1:
        if (drivable) {
            const int32_t s = train->GetPantographState();
            // Cycles 0, 1, 3, 2 and back to 0, which is not numeric order. Any unexpected state
            // also ends at 0.
            train->SetPantographState(s == 0 ? 1 : s == 1 ? 3 : s == 3 ? 2 : 0);
        }
        break;
    case 2:
        // Sounds on press and held calls and stops on release, so the release trigger in the table
        // is needed to end it.
        train->SoundHorn(!m_keyMap.IsReleaseCall());
        break;
    case 3:
        if (drivable)
            train->GetControls().SetSanding(train->GetControls().sanding == 0);
        break;
    case 4:
        train->ToggleBell();
        train->PostMessage("Train", "NotifyBell");
        break;
    case 6:
        ReverseHeading();
        break;
    case 8:
        // High beam and ditch flash act on the focused vehicle alone, unlike the headlights, which
        // are set on the whole train.
        if (m_focusVehicle)
            m_focusVehicle->SetHighBeam(!m_focusVehicle->GetHighBeam());
        break;
    case 9:
        if (m_focusVehicle)
            m_focusVehicle->SetDitchFlash(!m_focusVehicle->GetDitchFlash());
        break;
    default:
        break;
    }
}

// Handles camera modes, HUD panels, saving and the other commands that do not drive the train.
// OnDriverCameraCommand also calls it directly to switch to the external view.
void HolvarDriverInterface::OnInterfaceCommand(const std::string&, uint64_t p)
{
    // Drops every interface command, including save and load, until the world is ready.
    if (!m_world.IsLoadedAndReady())
        return;
    // True only when a HUD exists, so the branches guarded by it may use m_hud without a further
    // null test.
    const bool mapFlag = m_hud && m_hud->GetMapViewFlag();
    switch (p) {
    case 0:
        m_world.ToggleMetricMode();
        ApplyMetricMode();
        break;
    case 5:
        // Asking for the mode already in use closes the map instead. This case has its own HUD
        // test and does not look at the map flag.
        if (m_cameraMode != kModeInternal)
            SafeSetCameraMode(kModeInternal);
        else if (m_hud)
            m_hud->ShowMap(false, false);
        break;
    case 6:
        if (m_cameraMode != kModeExternal) {
            SafeSetCameraMode(kModeExternal);
            // The target is set after the mode change so that the external view follows the
            // focused train.
            TrySetCameraTarget(GetFocusTrain());
        } else if (mapFlag)
            m_hud->ShowMap(false, false);
        break;
    case 7:
        if (m_cameraMode != kModeTracking) {
            const uint32_t need = kCamUserModes | kCamTracking;
            // Comparing with need demands both bits; a plain nonzero test would accept one of
            // them. Tracking also needs a current target, and if anything is missing the camera
            // stays as it is.
            if ((m_scriptCameraFlags & need) == need && CurrentTargetKey()) {
                SwitchCameraMode(kModeTracking);
                SendCameraStatistic(kModeTracking);
            }
        } else if (mapFlag)
            m_hud->ShowMap(false, false);
        break;
    case 26:
        if (m_cameraMode != kModeRoaming) {
            const uint32_t need = kCamUserModes | kCamFree;
            // Needs the user-modes and free-camera bits together, but no target, unlike tracking.
            if ((m_scriptCameraFlags & need) == need) {
                SwitchCameraMode(kModeRoaming);
                SendCameraStatistic(kModeRoaming);
            }
        } else if (mapFlag)
            m_hud->ShowMap(false, false);
        break;
    case 44: {
        const uint32_t need = kCamUserModes | kCamFree;
        // Uses the same permission as roaming. Repeating the command in car mode does nothing, as
        // there is no map to close in this case.
        if (m_cameraMode != kModeCar && (m_scriptCameraFlags & need) == need) {
            SwitchCameraMode(kModeCar);
            SendCameraStatistic(kModeCar);
        }
        break;
    }
    case 9:
        m_decoupleMode = !GetDecoupleState();
        break;
    case 10:
    case 11:
    case 12:
    case 13:
        if (m_cameraMode == kModeInternal)
            m_cameras.StepInteriorViewPoint((p == 10 || p == 12) ? -1 : 1, p >= 12);
        break;
    case 14:
        m_world.PostWorldInterfaceMessage("Browser-Key", "ScriptObjectives");
        break;
    case 15:
        if (m_hud)
            m_hud->ShowMap(!m_hud->IsMapView(), false);
        break;
    case 16:
        if (m_hud)
            m_hud->TogglePause();
        break;
    case 18:
        // The flag has to flip first, because the update that follows takes no argument and works
        // from stored state.
        m_interfaceVisible = !m_interfaceVisible;
        UpdateInterfaceVisibility();
        break;
    case 20:
        m_world.ToggleRunOption("on-screen-help");
        break;
    case 21:
        SaveGame();
        break;
    case 22:
        LoadGame();
        break;
    case 29:
        PostToLibrary("Browser-URL", "live://button/commodities");
        break;
    case 31:
    case 32:
    case 33:
    case 34:
        // These commands go to the driver selected in the HUD, not to the process-wide selected
        // index. Without a HUD or a matching driver nothing happens.
        if (m_hud)
            if (DrivingDriver* driver = m_world.FindDriver(m_hud->GetSelectedDriverId())) {
                if (p == 31)
                    driver->StopSchedule();
                else if (p == 32)
                    driver->ContinueSchedule();
                else if (p == 33)
                    driver->AbandonSchedule();
                else
                    driver->LeaveVehicle();
            }
        break;
    case 36:
        if (m_hud)
            m_hud->ToggleDriverBar();
        break;
    case 37:
        PostToLibrary("Interface-Event", "Toggle-ButtonBar");
        break;
    case 38:
        PostToLibrary("Interface-Event", "Toggle-CustomHUD");
        break;
    case 39:
        PostToLibrary("Interface-Event", "Toggle-VehicleControls");
        break;
    case 40:
        PostToLibrary("Browser-URL", "live://button/help");
        break;
    case 42:
        PostToLibrary("DriverDisplay", "ResetTripMeter");
        break;
    case 43:
        if (m_world.IsMultiplayer())
            PostToLibrary("Interface-Event", "Focus-MultiplayerChat");
        break;
    case 45:
        m_world.ToggleRunOption("vehicle-names");
        break;
    case 46:
    case 47: {
        // The settings keep the draw distance within 1500..15000.
        const int32_t distance = m_world.GetDrawDistance() + (p == 46 ? -500 : 500);
        m_world.SetDrawDistance(std::clamp(distance, 1500, 15000));
        break;
    }
    case 48:
        m_screenshotMenu.OnKeyAction("screenshot_capture");
        break;
    case 49:
        m_screenshotMenu.OnKeyAction("screenshot_review");
        break;
    case 50:
        m_screenshotMenu.OnKeyAction("screenshot_settings");
        break;
    default:
        break; // 23, 24, 25, 30, 35, 41: registered, no action
    }
}

void HolvarDriverInterface::OnJunctionCommand(const std::string&, uint64_t parameter)
{
    if (m_hud)
        m_hud->ToggleNextJunction(parameter == 1);
}

// Selects a driver by number or by stepping with wrap-around, then updates the HUD entry and the
// camera. The script must allow viewing other trains, otherwise the selection is left untouched.
void HolvarDriverInterface::OnDriverCameraCommand(const std::string&, uint64_t p)
{
    if ((m_scriptCameraFlags & kCamOtherTrains) == 0)
        return;
    const int32_t count = int32_t(m_world.GetDriverCount());
    // Ids 1 to 7 become indices 0 to 6 without a look at the driver count, so with three drivers
    // id 6 stores index 5.
    if (p >= 1 && p <= 7)
        g_selectedDriver = int32_t(p) - 1;
    else if (p == 10 && count > 0)
        g_selectedDriver = (g_selectedDriver + 1) % count;
    else if (p == 11 && count > 0)
        g_selectedDriver = g_selectedDriver == 0 ? count - 1 : (g_selectedDriver - 1) % count;
    // Guards the HUD against an index that direct selection or SetSelectedDriverIndex left outside
    // the list.
    if (m_hud && g_selectedDriver >= 0 && g_selectedDriver < count)
        m_hud->SelectDriverEntry(size_t(g_selectedDriver));
    UpdateCamera();
    // Checked after the camera update. A vehicle without an interior cannot offer the internal
    // view, so the external camera command is run as if its key had been pressed, with all the
    // conditions of that command.
    if (m_focusVehicle && m_focusVehicle->IsInteriorMissing())
        OnInterfaceCommand("camera_external", 6);
}
