#pragma once

#include "GameCab.h"
#include "GameWorldParts.h"
#include "controls/TrainControlsBase.h"
#include "driver/DriverServices.h"
#include "hud/HUDCanvas.h"
#include "navpoints/NavPoints.h"
#include "session/DlgSession.h"
#include "state/WorldClock.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DialogRect;
class DlgExceptionNotify;
class DlgExceptionWindow;
class DlgSessionWindow;
class DlgWantSaveWindow;
class DlgWarningWindow;
class UIWindowSystem;
class WorldClock;

// The driving module's world, train, cameras and dialogs over a drive of the
// game window: what the module's commands set on the train's controls
// reaches the drive at the next step, the train's vehicles stand where the
// drive's last step put them, and the world's messages to the main thread go
// to the game window. All on the world's thread.
namespace game {

class GameDrivers;
class GameDrivingWindows;
struct GameHUDText;
class GameDrivingTrain;

class GameDrivingVehicle final : public DrivingVehicle
{
public:
    // cab: the vehicle's cab interior (null: none; missing: its asset names one that is not installed).
    GameDrivingVehicle(GameDrivingTrain& train, size_t index, std::unique_ptr<GameCab> cab = nullptr,
                       bool missing = false)
        : m_train(train), m_index(index), m_cab(std::move(cab)), m_cabMissing(missing)
    {
    }

    DrivingTrain* GetTrain() override;
    bool HasCabInterior() const override { return m_cab != nullptr; }
    bool IsInteriorMissing() const override { return m_cabMissing; }
    bool CannotBeViewed() const override { return false; }
    bool IsSteamLocomotive() const override;
    // The front vehicle is the train's engine.
    bool IsPoweredEngine() const override { return m_index == 0; }
    std::string GetDescription() const override;
    DrivingCabInterior* GetInterior() override { return m_cab.get(); }
    GameCab* GetCab() const { return m_cab.get(); }
    size_t GetIndex() const { return m_index; }
    bool IsInEnclosedTunnel() const override { return false; }
    WorldCoordinate GetPosition() const override;
    DrivingVehicle* GetNeighbour(int32_t link) override;
    bool IsReversed() const override { return false; }
    bool IsLinkReversed() const override { return false; }
    bool GetHighBeam() const override { return m_highBeam; }
    void SetHighBeam(bool on) override { m_highBeam = on; }
    bool GetDitchFlash() const override { return m_ditch; }
    void SetDitchFlash(bool on) override { m_ditch = on; }

private:
    GameDrivingTrain& m_train;
    const size_t m_index;
    const std::unique_ptr<GameCab> m_cab;
    const bool m_cabMissing;
    bool m_highBeam = false;
    bool m_ditch = false;
};

// The player's train: its controls are the module's; Apply hands the
// throttle, the reverser and the train brake (on from the application band,
// a handle of 1.5 or more) to the drive, and a steam locomotive's regulator
// and reverser, which its cab's keys step ("steam-regulator-up" and the
// rest, as the cab's script would take them).
// A standing train of the drive is one too (made with its place among the
// drive's standing trains and its id): the module may view it and look out
// of its cabs, but nobody drives it from here; its controls, horn and lights
// reach nothing, and it tells no speed (0).
class GameDrivingTrain final : public DrivingTrain
{
public:
    static constexpr int32_t kNotches = 10;
    static constexpr float kBrakeOnFrom = 1.5f;
    // One press of a steam cab's regulator or reverser key.
    static constexpr float kRegulatorStep = 0.1f;
    static constexpr float kSteamReverserStep = 0.1f;

    GameDrivingTrain(GameDrive& drive, std::string name);
    // The standing train at a place (1 onwards) of GameDrive::StandingTrains.
    GameDrivingTrain(GameDrive& drive, std::string name, size_t standing, uint32_t id);
    GameDrive& GetDrive() const { return m_drive; }
    bool IsStanding() const { return m_standing != 0; }
    // Its place among the drive's standing trains (1 onwards); 0 for the player's train.
    size_t GetStandingPlace() const { return m_standing; }

    // The vehicles follow the drive's (called after each step).
    void Refresh();
    // The controls to the drive.
    void Apply();
    // The vehicle at a place of the train (null past its end).
    const GameDrivingVehicle* VehicleAt(size_t index) const
    {
        return index < m_vehicles.size() ? m_adapters[index].get() : nullptr;
    }
    // Each viewed cab's controls follow the train's.
    void FollowCabs();
    const drive::DriveVehicleView* View(size_t index) const
    {
        return index < m_views.size() ? &m_views[index] : nullptr;
    }
    bool IsBraking() const { return m_controls.trainBrakeSetting >= kBrakeOnFrom; }
    // The steam handles the player holds (regulator 0 .. 1, reverser -1 .. 1).
    float GetRegulator() const { return m_regulator; }
    float GetSteamReverser() const { return m_steamReverser; }
    const std::vector<std::pair<std::string, std::string>>& GetPosted() const { return m_posted; }

    // The drive world's id of the player's train when the drive links its
    // world to the module (DriveInterfaceLink::GetShownTrain), else 1.
    uint32_t GetId() const override { return m_id; }
    std::string GetDisplayName() const override { return m_name; }
    bool IsHiddenFromConsistMenu() const override { return false; }
    const std::vector<DrivingVehicle*>& GetVehicles() override { return m_vehicles; }
    DrivingVehicle* GetActiveVehicle() override { return m_active; }
    void SetActiveVehicle(DrivingVehicle* vehicle, bool) override { m_active = vehicle; }
    bool IsDrivableByPlayer() const override { return m_standing == 0; }
    int32_t GetControlMode() const override { return 2; }
    TrainControlsBase& GetControls() override { return m_controls; }
    void StepThrottle(int32_t direction) override;
    float GetSpeed() const override { return m_standing == 0 ? m_drive.Speed() : 0.0f; }
    bool AnyHandbrakeOn() const override { return m_handbrakes; }
    void SetHandbrakes(bool applied) override { m_handbrakes = applied; }
    bool GetHeadlights() const override { return m_headlights; }
    void SetHeadlights(bool on) override
    {
        m_headlights = on;
        if (m_standing == 0)
            m_drive.SetHeadlights(on);
    }
    int32_t GetPantographState() const override { return 0; }
    void SetPantographState(int32_t) override {}
    void ToggleBell() override {}
    void SoundHorn(bool on) override
    {
        if (m_standing == 0)
            m_drive.SoundHorn(on);
    }
    void TurnAround() override {}
    bool ToggleNextJunction(bool) override { return false; }
    void SetFocusState(bool focused) override { m_focused = focused; }
    void SetCountdown(float) override {}
    void PostMessage(const std::string& major, const std::string& minor) override
    {
        m_posted.emplace_back(major, minor);
    }

private:
    GameDrive& m_drive;
    const std::string m_name;
    // 0: the player's train; else its place among the standing trains.
    const size_t m_standing = 0;
    const uint32_t m_id;
    TrainControlsBase m_controls;
    float m_regulator = 0.0f;
    float m_steamReverser = 0.0f;
    std::vector<drive::DriveVehicleView> m_views;
    std::vector<std::unique_ptr<GameDrivingVehicle>> m_adapters;
    std::vector<DrivingVehicle*> m_vehicles;
    DrivingVehicle* m_active = nullptr;
    bool m_handbrakes = false;
    bool m_headlights = false;
    bool m_focused = false;
    std::vector<std::pair<std::string, std::string>> m_posted;
};

// The drive's world as the module sees it: one train, the drive's drivers
// (GameDrivers.h; none until set), the driver's keys as its control set,
// its own clock, nothing to save (the session is not saved here), no water,
// no scripts.
// The navigation points' world in the game window's drive: the driving
// module runs with its display on; there is no driver character to post
// from and no interface sound. The targets are the objects the drive's own
// world's points aim at once the drive tells them (FollowDrive), each by its
// id there with its distance along the track from the train; until then,
// the player's train's vehicles, each by its place in the train and named
// by its asset.
class GameNavPointsHost final : public NavPointsHost
{
public:
    GameNavPointsHost(GameDrivingTrain& train, GameLocaliser localise) : m_train(train), m_localise(std::move(localise))
    {
    }
    void FollowDrive(std::vector<drive::DriveNavTargetView> targets)
    {
        m_driveTargets = std::move(targets);
        m_followsDrive = true;
    }
    bool FollowsDrive() const { return m_followsDrive; }
    // The drive's distance along the track to the target of the id; false
    // when the drive did not tell one.
    bool TrackDistance(uint32_t id, float& metres) const;
    bool IsDriverModuleRunning() const override { return true; }
    bool IsInterfaceDisplayOn() const override { return true; }
    void TriggerSoundEvent(const char*) override {}
    void PostDriverMessage(const char*, const char*) override {}
    void CollectTargets(std::vector<NavTarget>& out) override;
    bool FindTarget(uint32_t id, NavTarget& out) override;
    std::string GetInterfaceText(const char* key) override { return m_localise(key ? key : ""); }

private:
    GameDrivingTrain& m_train;
    const GameLocaliser m_localise;
    bool m_followsDrive = false;
    std::vector<drive::DriveNavTargetView> m_driveTargets;
};

// The drive's world's script-exception log is followed each step
// (FollowScriptExceptions): the HUD's observer hears when it changed, and the
// exception dialog reads the drive's copy of it.
class GameDrivingWorld final : public QuietDrivingWorld, public ScriptExceptionSource
{
public:
    using Poster = std::function<void(const std::string& message, const std::string& argument)>;

    GameDrivingWorld(GameDrivingTrain& train, std::vector<KeyboardMap::KeyBinding> keys, GameLocaliser localise,
                     Poster toMainThread);

    WorldClock& GetClock() override { return m_clock; }
    bool IsLoadedAndReady() const override { return m_loaded; }
    void MarkLoaded() override { m_loaded = true; }
    // Saving is refused unless the drive keeps saved games.
    bool IsAssetRestricted() const override;
    // The drive saved as a saved game (the thumbnail kept, if any, goes with
    // it); its KUID text, or empty when it failed (the log says why).
    std::string SaveGame(const std::string& name, const std::string& overwriteKuid) override;
    void SetSaveThumbnail(drive::DriveSavePicture picture) { m_saveThumbnail = std::move(picture); }
    // The saved game the last save wrote (null: none yet, or it failed).
    const KUID& GetLastSavedGame() const { return m_lastSaved; }
    bool IsMultiplayer() const override { return false; }
    bool WasStartedFromEditor() const override { return false; }
    bool IsDCCMode() const override { return false; }
    // The player's train, or a standing one (SetStandingTrains) by its id:
    // a script may aim the camera at it. Only the player's is listed.
    DrivingTrain* FindTrain(uint32_t id) override;
    // The module's standing trains (null: none); they outlive this world's use of them.
    void SetStandingTrains(const std::vector<std::unique_ptr<GameDrivingTrain>>* trains) { m_standing = trains; }
    // A targeted placed object's cab, as the module finds it (none without a finder).
    using ObjectInteriors = std::function<DrivingCabInterior*(const void* object)>;
    void SetObjectInteriors(ObjectInteriors find) { m_objectInteriors = std::move(find); }
    DrivingCabInterior* GetObjectInterior(const void* object) override
    {
        return m_objectInteriors ? m_objectInteriors(object) : nullptr;
    }
    size_t GetTrainCount() const override { return 1; }
    DrivingTrain* GetTrainAt(size_t index) override { return index == 0 ? &m_train : nullptr; }
    void OnDrivingBegins() override { m_train.GetDrive().RespawnTraffic(); }
    // The drive's drivers as the HUD's copies list them (none until set).
    void SetDrivers(GameDrivers* drivers) { m_drivers = drivers; }
    size_t GetDriverCount() const override;
    DrivingDriver* GetDriverAt(size_t index) override;
    DrivingDriver* FindDriver(int32_t id) override;
    bool GetOriginMarker(WorldCoordinate&) const override { return false; }
    bool GetFirstStretchMidpoint(WorldCoordinate& position) override;
    std::vector<KeyboardMap::KeyBinding> GetControlSetBindings() const override { return m_keys; }
    // The user's toggle: the drive world's scripts read the new units.
    void ToggleMetricMode() override
    {
        QuietDrivingWorld::ToggleMetricMode();
        m_train.GetDrive().SetMetricMode(GetMetricMode());
    }
    // The vehicle-name display ("vehicle-names", off at the start) reaches
    // the drive's vehicles; the on-screen help display ("on-screen-help")
    // is the drive world's option, turned to the other of its current value
    // (scripts may have set it). The other run options have nothing to switch.
    void ToggleRunOption(const std::string& option) override
    {
        if (option == "on-screen-help") {
            GameDrive& drive = m_train.GetDrive();
            drive.SetOnScreenHelp(!drive.GetOnScreenHelp());
            return;
        }
        if (option != "vehicle-names")
            return;
        m_vehicleNames = !m_vehicleNames;
        m_train.GetDrive().SetVehicleLabels(m_vehicleNames);
    }
    bool GetVehicleNames() const { return m_vehicleNames; }
    bool GetOnScreenHelp() { return m_train.GetDrive().GetOnScreenHelp(); }
    void DispatchControlSetKey(uint32_t contextMask, const KeyboardMap::KeyEvent& event) override
    {
        m_train.GetDrive().DispatchControlSetKey(contextMask, event);
    }
    void PostToMainThread(const std::string& message, const std::string& argument) override;
    void PostWorldJob(const std::string& job) override;
    std::string GetSessionDescription() const override { return m_train.GetDisplayName(); }
    std::string GetSessionName() const override { return m_train.GetDisplayName(); }
    std::string Localise(const std::string& key) const override { return m_localise(key); }
    void SetTimeMultiplier(float multiplier) override { m_clock.SetSpeedFactor(multiplier); }
    // The user's "debug_mode" setting, false until the settings are loaded
    // (the world's thread never waits for them).
    bool GetDebugMode() const override;
    // The user's "compass_movement_style" (0 before the settings are loaded, as unset).
    int32_t GetCompassMovementStyle() const;
    // The drive world's achievements library tracks nothing more.
    bool DisableAchievementTracking() override { return m_train.GetDrive().DisableAchievementTracking(); }
    // The navigation-point sets: their record ends the module's view block.
    bool WriteNavPointState(CXStream& stream) override;
    void ReadNavPointState(CXStream& stream) override { m_navPoints.Load(stream); }
    void ClearNavPoints() override { m_navPoints.Clear(); }
    NavPoints& GetNavPoints() { return m_navPoints; }
    // The points become the drive's: its sets (read again only when their
    // record changed) over its targets.
    void FollowDriveNavPoints(const drive::DriveNavView& view);
    bool NavTrackDistance(uint32_t id, float& metres) const { return m_navHost.TrackDistance(id, metres); }
    // The capture key and the screenshot menu's Capture ask the taker (none: nothing happens).
    void SetScreenshotTaker(std::function<void()> take) { m_takeScreenshot = std::move(take); }
    void TakeScreenshot() override
    {
        if (m_takeScreenshot)
            m_takeScreenshot();
    }
    bool IsScriptExceptionLogEmpty() const override { return m_exceptions.empty(); }
    void SetScriptExceptionObserver(std::function<void()> observer) override
    {
        m_exceptionObserver = std::move(observer);
    }
    // The drive's log read again; the observer is told when it changed.
    void FollowScriptExceptions();
    std::vector<ScriptExceptionRecord> GetExceptionRecords() override { return m_train.GetDrive().ScriptExceptions(); }
    void SetExceptionDialogOpen(bool open) override { m_train.GetDrive().SetScriptExceptionDialogOpen(open); }

private:
    bool m_vehicleNames = false;
    const std::vector<std::unique_ptr<GameDrivingTrain>>* m_standing = nullptr;
    ObjectInteriors m_objectInteriors;
    GameDrivingTrain& m_train;
    const std::vector<KeyboardMap::KeyBinding> m_keys;
    const GameLocaliser m_localise;
    GameNavPointsHost m_navHost;
    NavPoints m_navPoints{m_navHost};
    std::vector<uint8_t> m_navRecord;
    const Poster m_toMainThread;
    WorldClock m_clock{nullptr};
    bool m_loaded = false;
    GameDrivers* m_drivers = nullptr;
    std::function<void()> m_takeScreenshot;
    drive::DriveSavePicture m_saveThumbnail;
    KUID m_lastSaved = KUID::Null();
    std::vector<ScriptExceptionRecord> m_exceptions;
    std::function<void()> m_exceptionObserver;
};

// The cameras as positions: an orbit round the target (the train's front or
// a vehicle), the roaming camera's focus and view, an interior camera
// nobody has, and the placed camera the tracking mode views through. The
// picture stays the drive's own view.
class GameCameraRig final : public DrivingCameraRig
{
public:
    // The position of a target the module names (a train, a vehicle or the
    // placed object a drive world's script targeted).
    using Locate = std::function<bool(const void* target, WorldCoordinate& at)>;
    // The placed camera nearest the train that sees it, the focus vehicle
    // followed: where it stands and the point it looks at; false for none.
    using ChooseTrack = std::function<bool(DrivingVehicle* focus, WorldCoordinate& eye, WorldCoordinate& target)>;
    explicit GameCameraRig(Locate locate, ChooseTrack choose = nullptr, std::function<void()> release = nullptr)
        : m_locate(std::move(locate)), m_chooseTrack(std::move(choose)), m_releaseTrack(std::move(release))
    {
    }

    Camera GetActive() const override { return m_active; }
    // Leaving the placed camera lets go of it.
    void Activate(Camera camera) override;
    // Chosen again on every camera update, so the view follows the train
    // from camera to camera; the placed camera is then the active one.
    bool SelectTrackingCamera(DrivingVehicle* focus) override;
    bool GetTrackView(WorldCoordinate& eye, WorldCoordinate& target) const override
    {
        eye = m_trackEye;
        target = m_trackTarget;
        return true;
    }
    const WorldCoordinate& GetTrackEye() const { return m_trackEye; }
    const WorldCoordinate& GetTrackTarget() const { return m_trackTarget; }
    void SetExternalTarget(const void* target) override { m_target = target; }
    const void* GetActiveTarget() const override { return m_target; }
    WorldCoordinate GetExternalPosition() const override;
    WorldCoordinate GetExternalTargetPosition() const override;
    float GetExternalDistance() const override { return m_distance; }
    void SetExternalDistance(float distance) override;
    float GetExternalYaw() const override { return m_yaw; }
    float GetExternalPitch() const override { return m_pitch; }
    float GetExternalWorldYaw() const override { return m_yaw; }
    void SetExternalView(float yaw, float pitch, float distance) override;
    void TurnExternal(float yaw, float pitch) override;
    void ZoomExternal(float delta) override { SetExternalDistance(m_distance + delta); }
    void LookExternalFrom(const WorldCoordinate& from, const WorldCoordinate& to) override;
    // A new cab is looked through straight from its camera.
    void SetInteriorTarget(DrivingCabInterior* interior) override
    {
        if (interior != m_interior)
            m_interiorYaw = m_interiorPitch = 0.0f;
        m_interior = interior;
    }
    DrivingCabInterior* GetInteriorTarget() const override { return m_interior; }
    // The eye of the cab looked through (where the roaming camera starts on
    // leaving it); the external target's place without one.
    WorldCoordinate GetInteriorPosition() const override;
    using LocateEye = std::function<bool(WorldCoordinate& eye)>;
    void SetInteriorEye(LocateEye locate) { m_interiorEye = std::move(locate); }
    // The look from the cab's camera turned (left positive) and pitched (up
    // positive), radians; the pitch stays within kInteriorPitchLimit.
    void TurnInterior(float yaw, float pitch) override;
    float GetInteriorYaw() const { return m_interiorYaw; }
    float GetInteriorPitch() const { return m_interiorPitch; }
    static constexpr float kInteriorPitchLimit = 1.3f;
    void StepInteriorViewPoint(int32_t, bool) override {}
    void RoamingJumpTo(const WorldCoordinate& at, float pitch, float yaw, float distance) override;
    void RoamingSetTarget(const WorldCoordinate& at) override { m_roamingFocus = at; }
    void RoamingGetView(WorldCoordinate& focus, float& pitch, float& yaw, float& distance) const override;
    void RoamingSetDistance(float distance) override { m_roamingDistance = distance; }
    WorldCoordinate GetRoamingCameraPosition() const override;
    void RoamingWriteState(CXStream&) const override {}
    void RoamingReadState(CXStream&) override {}
    bool RoamingHasTarget() const override { return false; }
    void ShowCompass(bool) override {}
    void ClearCarChoice() override {}
    void SetFieldOfView(float radians) override { m_fieldOfView = radians; }

    static constexpr float kNearest = 5.0f, kFarthest = 2000.0f;

private:
    Locate m_locate;
    ChooseTrack m_chooseTrack;
    std::function<void()> m_releaseTrack;
    WorldCoordinate m_trackEye, m_trackTarget;
    Camera m_active = Camera::None;
    const void* m_target = nullptr;
    float m_yaw = 0.0f, m_pitch = 0.3f, m_distance = 40.0f;
    DrivingCabInterior* m_interior = nullptr;
    float m_interiorYaw = 0.0f, m_interiorPitch = 0.0f;
    LocateEye m_interiorEye;
    WorldCoordinate m_roamingFocus;
    float m_roamingPitch = 0.5f, m_roamingYaw = 0.0f, m_roamingDistance = 50.0f;
    float m_fieldOfView = 0.785f;
};

// The one prompt the module asks in this window, the want-save prompt on
// leaving. With a window system it is a want-save window over the picture
// (save, leave or cancel when the drive keeps saved games; leave or cancel
// otherwise), standing over the HUD's texts and the read-out, its world
// paused while it is open; its buttons answer it, and so do the driver's
// module's keys (through the window, which closes with the answer). Without
// one the module shows its text in the frame and only the keys answer.
//
// The save dialog is the session save window over the picture: hidden
// until the module hands it the next picture drawn (its thumbnail), then
// asking for the name; its accept gives the name and the thumbnail (at
// 240 x 180) to the save. Without a window system it ends unaccepted.
class GameDrivingDialogs final : public DrivingDialogs
{
public:
    static constexpr int32_t kPromptZLevel = 1200;

    GameDrivingDialogs() = default;
    // A prompt window still open closes unanswered.
    ~GameDrivingDialogs() override;
    GameDrivingDialogs(const GameDrivingDialogs&) = delete;
    GameDrivingDialogs& operator=(const GameDrivingDialogs&) = delete;

    void OpenWantSave(const std::string& text, bool offerSave, std::function<void(int32_t)> onResult) override;
    // A notice window over the picture (its OK closes it); without a window
    // system the text is only kept.
    void OpenWarning(const std::string& text) override;
    bool IsExitRequestPending() const override { return false; }
    void PostCancelClose() override {}
    void ShowExitPrompt() override {}
    // The module's find-object window and its menu bar items (GameDrivers.h; none until set).
    void OpenFindObject() override
    {
        if (m_openFind)
            m_openFind();
    }
    void AddMenuItem(const std::string& id, const std::string& caption) override
    {
        if (m_addMenuItem)
            m_addMenuItem(id, caption);
    }
    void AddMenuSeparator() override { AddMenuItem("-", ""); }
    void SetFindObjectHooks(std::function<void()> open,
                            std::function<void(const std::string&, const std::string&)> addMenuItem)
    {
        m_openFind = std::move(open);
        m_addMenuItem = std::move(addMenuItem);
    }
    // The module's menu-bar buttons, contextual menus, screenshot review and
    // settings window (GameDrivingWindows; nothing until set).
    void SetWindows(GameDrivingWindows* windows) { m_windows = windows; }
    void AddMenuBarButton(const std::string& id, const std::string& caption, const std::string& iconKuid,
                          const std::string& helpName) override;
    int32_t OpenContextMenu(float x, float y, const std::vector<std::pair<std::string, std::string>>& items,
                            std::function<void()> onClosed) override;
    void CloseContextMenu(int32_t handle) override;
    void OpenScreenshotReview() override;
    void OpenSettingsPage(const std::string& pageKuid) override;
    // The exception dialog over the picture, reading the source set (false
    // without a window system or a source, with an empty log, or while one
    // is open).
    bool OpenScriptExceptions(std::function<void()> onClosed) override;
    void SetScriptExceptionsVisible(bool visible) override;
    void SetScriptExceptionSource(ScriptExceptionSource* source) { m_exceptionSource = source; }
    // The open exception dialog's window (null: none open).
    DlgExceptionWindow* GetExceptionWindow() const { return m_exceptionWindow; }
    // The HUD's exception notice: its icon window over the picture, at
    // kNoticeZLevel, hidden until the HUD shows it (nothing without a window system).
    static constexpr int32_t kNoticeZLevel = 2000;
    void OpenExceptionNotice(std::function<void(const std::string&, int32_t)> onEvent) override;
    void ShowExceptionNotice(bool visible, bool flash) override;
    void PlaceExceptionNotice(const DrivingHUDPanels::Rect& rect) override;
    void CloseExceptionNotice() override;
    // The notice's window while it is open (null: none).
    DlgExceptionNotify* GetExceptionNotice() const;
    // The world's menu bar's strip (nothing without the windows).
    void ShowButtonMenu(bool show, double seconds) override;
    // The world's menu bar (nothing without the windows).
    void SetMenuBarVisible(bool visible) override;
    // Told to the module's own windows (nothing until set).
    void SetModuleWindowVisible(bool visible) override
    {
        if (m_showModuleWindow)
            m_showModuleWindow(visible);
    }
    void SetModuleWindowShower(std::function<void(bool)> show) { m_showModuleWindow = std::move(show); }
    void OpenSessionRulesEditor() override {}
    void OpenSaveDialog(const std::string&,
                        std::function<void(bool, const std::string&, const std::string&)> onClosed) override;
    // The HUD's panels from the maker set (the stub panels without one).
    std::unique_ptr<DrivingHUDPanels> MakeHUDPanels(DrivingWorld&) override
    {
        return m_makePanels ? m_makePanels() : nullptr;
    }
    void SetPanelMaker(std::function<std::unique_ptr<DrivingHUDPanels>()> maker) { m_makePanels = std::move(maker); }

    bool HasPrompt() const { return static_cast<bool>(m_onResult); }
    const std::string& GetPromptText() const { return m_prompt; }
    const std::string& GetWarning() const { return m_warning; }
    // 0 save (only when the prompt offers it), 1 cancel, 2 leave without saving.
    void Answer(int32_t result);
    bool PromptOffersSave() const { return HasPrompt() && m_promptOffersSave; }
    // Where the prompt's window opens and the clock it pauses (null: no window).
    void SetPromptWindows(UIWindowSystem* system, WorldClock* clock)
    {
        m_system = system;
        m_clock = clock;
    }
    // The open prompt's window (null: none open).
    DlgWantSaveWindow* GetPromptWindow() const;
    // The last warning's notice window while it is open (null: none).
    DlgWarningWindow* GetWarningWindow() const;
    // The prompt ends unanswered, its window closed (the window system
    // deletes it at its next update, which must come before the clock goes).
    void ClosePrompt();
    // The prompt, the warning's notice and the save dialog close (the module goes).
    void CloseWindows();
    // The open save dialog's window (null: none open).
    DlgSessionWindow* GetSaveWindow() const;
    // The save dialog waits for a picture: the module's next drawn one.
    bool WantsPicture() const;
    void OfferPicture(const drive::DrivePicture& picture);
    // The saved games the save dialog lists (a name chosen again asks before going over one).
    void SetSavedGamesLister(std::function<std::vector<drive::DriveSession::SavedGame>()> list)
    {
        m_listSavedGames = std::move(list);
    }
    // Told the accepted save dialog's thumbnail (240 x 180; empty without one) before the save.
    void SetThumbnailKeeper(std::function<void(drive::DriveSavePicture)> keep) { m_keepThumbnail = std::move(keep); }
    static constexpr int32_t kThumbnailWidth = 240, kThumbnailHeight = 180;

private:
    void Finish(int32_t result);
    std::vector<DlgSession::Session> SavedGames() const;

    UIWindowSystem* m_system = nullptr;
    WorldClock* m_clock = nullptr;
    DlgWantSaveWindow* m_promptWindow = nullptr;
    DlgWarningWindow* m_warningWindow = nullptr;
    DlgSessionWindow* m_saveWindow = nullptr;
    DlgExceptionWindow* m_exceptionWindow = nullptr;
    DialogRect* m_notice = nullptr; // a DlgExceptionNotify; its close clears this
    ScriptExceptionSource* m_exceptionSource = nullptr;
    std::function<void(drive::DriveSavePicture)> m_keepThumbnail;
    std::function<std::vector<drive::DriveSession::SavedGame>()> m_listSavedGames;
    std::string m_prompt;
    bool m_promptOffersSave = false;
    std::string m_warning;
    std::function<void(int32_t)> m_onResult;
    std::function<std::unique_ptr<DrivingHUDPanels>()> m_makePanels;
    std::function<void()> m_openFind;
    std::function<void(bool)> m_showModuleWindow;
    std::function<void(const std::string&, const std::string&)> m_addMenuItem;
    GameDrivingWindows* m_windows = nullptr;
};

// The HUD's drawing: its screen fills blended into the picture; its texts
// as lines of text over the frame, or, given a list, kept there for the
// HUD's text window (GameHUDTextWindow), measured as its fonts draw them.
class GameHUDCanvas final : public HUDCanvas
{
public:
    explicit GameHUDCanvas(GameFrame& frame, float width, float height, std::vector<GameHUDText>* texts = nullptr)
        : m_frame(frame), m_width(width), m_height(height), m_texts(texts)
    {
    }
    float GetWidth() const override { return m_width; }
    float GetHeight() const override { return m_height; }
    void FillScreen(const Colour& colour) override;
    void FillScreenTextured(const std::string&) override {}
    void DrawText(const std::string& font, const std::string& text, float x, float y, float scale, const Colour& colour,
                  float alpha) override;
    float MeasureText(const std::string& font, const std::string& text) override;

    // "font21" is 21 units high; a unit is three pixels at scale 1.
    static float FontUnits(const std::string& font);

private:
    GameFrame& m_frame;
    const float m_width, m_height;
    std::vector<GameHUDText>* m_texts;
};

} // namespace game
