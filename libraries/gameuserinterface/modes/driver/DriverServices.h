#pragma once

#include "coordinates/WorldCoordinate.h"
#include "hud/DrivingHUDPanels.h"
#include "keymap/KeyboardMap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TrainControlsBase;
class WorldClock;
class CXStream;
class DrivingTrain;

// What the driving module needs of the world's parts, each reached through
// one narrow interface so the module runs on any world that provides them
// (the game's world state, the test track's, or a test's). The composition
// root installs adapters over the real trains, vehicles, cameras and
// dialogs; every operation is called on the world-state thread.

// A cab interior object (a locomotive's cab or a building interior).
class DrivingCabInterior
{
public:
    virtual ~DrivingCabInterior() = default;
    // Hands a cab event to the interior's script ("Cabin::UserPressKey").
    virtual void UserPressKey(const std::string& event) = 0;
    virtual bool HasAttachment(const std::string& name) const = 0;
    virtual void SetViewed(bool viewed) = 0;
};

// A rail vehicle as the driver's cameras and commands see it.
class DrivingVehicle
{
public:
    virtual ~DrivingVehicle() = default;
    virtual DrivingTrain* GetTrain() = 0;
    virtual bool HasCabInterior() const = 0;
    // The spec names an interior asset that is not installed.
    virtual bool IsInteriorMissing() const = 0;
    virtual bool CannotBeViewed() const = 0;
    virtual bool IsSteamLocomotive() const = 0;
    virtual bool IsPoweredEngine() const = 0;
    virtual std::string GetDescription() const = 0;
    virtual DrivingCabInterior* GetInterior() = 0;
    virtual bool IsInEnclosedTunnel() const = 0;
    virtual WorldCoordinate GetPosition() const = 0;
    // Neighbour links: 0 first, 1 second; null at the end of the train.
    virtual DrivingVehicle* GetNeighbour(int32_t link) = 0;
    virtual bool IsReversed() const = 0;
    virtual bool IsLinkReversed() const = 0;
    virtual bool GetHighBeam() const = 0;
    virtual void SetHighBeam(bool on) = 0;
    virtual bool GetDitchFlash() const = 0;
    virtual void SetDitchFlash(bool on) = 0;
};

// A train (consist) with its cab controls.
class DrivingTrain
{
public:
    virtual ~DrivingTrain() = default;
    virtual uint32_t GetId() const = 0;
    virtual std::string GetDisplayName() const = 0;
    virtual bool IsHiddenFromConsistMenu() const = 0;
    virtual const std::vector<DrivingVehicle*>& GetVehicles() = 0;
    virtual DrivingVehicle* GetActiveVehicle() = 0;
    virtual void SetActiveVehicle(DrivingVehicle* vehicle, bool copySummary) = 0;
    virtual bool IsDrivableByPlayer() const = 0;
    // 1 DCC, 2 cab.
    virtual int32_t GetControlMode() const = 0;
    virtual TrainControlsBase& GetControls() = 0;
    // One notch of the first engine, +1 or -1; the throttle stays within 0..1.
    virtual void StepThrottle(int32_t direction) = 0;
    virtual float GetSpeed() const = 0;
    virtual bool AnyHandbrakeOn() const = 0;
    virtual void SetHandbrakes(bool applied) = 0;
    virtual bool GetHeadlights() const = 0;
    virtual void SetHeadlights(bool on) = 0;
    virtual int32_t GetPantographState() const = 0;
    virtual void SetPantographState(int32_t state) = 0;
    virtual void ToggleBell() = 0;
    virtual void SoundHorn(bool on) = 0;
    virtual void TurnAround() = 0;
    // Switches the nearest junction ahead (or behind) to its next setting;
    // false without one.
    virtual bool ToggleNextJunction(bool forward) = 0;
    virtual void SetFocusState(bool focused) = 0;
    virtual void SetCountdown(float seconds) = 0;
    // Posts (major, minor) through the train's script node.
    virtual void PostMessage(const std::string& major, const std::string& minor) = 0;
};

// A driver of the world's driver list.
class DrivingDriver
{
public:
    virtual ~DrivingDriver() = default;
    virtual int32_t GetId() const = 0;
    virtual DrivingTrain* GetTrain() = 0;
    virtual void StopSchedule() = 0;
    virtual void ContinueSchedule() = 0;
    virtual void AbandonSchedule() = 0;
    virtual void LeaveVehicle() = 0;
    virtual void ResumeSchedule() = 0;
};

// The world state's part for the driving module.
class DrivingWorld
{
public:
    virtual ~DrivingWorld() = default;
    // The pause registry and world clock.
    virtual WorldClock& GetClock() = 0;
    virtual bool IsLoadedAndReady() const = 0;
    virtual void MarkLoaded() = 0;
    virtual bool IsSingleStepping() const { return false; }
    // Saving is not possible (asset restriction or a multiplayer game).
    virtual bool IsAssetRestricted() const = 0;
    virtual bool IsMultiplayer() const = 0;
    virtual bool WasStartedFromEditor() const = 0;
    virtual bool IsDCCMode() const = 0;
    virtual bool GetDebugMode() const { return false; }
    // Switches achievement tracking off through the achievements library;
    // false when the library has no script instance.
    virtual bool DisableAchievementTracking() { return false; }

    // The train list: null for an id that does not resolve.
    virtual DrivingTrain* FindTrain(uint32_t id) = 0;
    // The cab interior of a placed object the camera targets (by its target
    // key: a building's interior); null for an object without one.
    virtual DrivingCabInterior* GetObjectInterior(const void* object)
    {
        (void)object;
        return nullptr;
    }
    virtual size_t GetTrainCount() const = 0;
    virtual DrivingTrain* GetTrainAt(size_t index) = 0;
    virtual void OnDrivingStarts() {}
    // Driving begins (the module's BeginDriving): the world's road traffic
    // starts afresh.
    virtual void OnDrivingBegins() {}
    virtual size_t GetDriverCount() const = 0;
    virtual DrivingDriver* GetDriverAt(size_t index) = 0;
    virtual DrivingDriver* FindDriver(int32_t id) = 0;
    // The route's world-origin marker, when it has one.
    virtual bool GetOriginMarker(WorldCoordinate& position) const = 0;
    // Half-way along the first track stretch (built first when needed).
    virtual bool GetFirstStretchMidpoint(WorldCoordinate& position) = 0;
    // The key bindings of the control-set asset; empty when it is missing.
    virtual std::vector<KeyboardMap::KeyBinding> GetControlSetBindings() const = 0;
    // A key the module's own bindings had, with its input contexts: the
    // world's control sets (its scripts' key bindings) hear it too.
    virtual void DispatchControlSetKey(uint32_t /*contextMask*/, const KeyboardMap::KeyEvent& /*event*/) {}
    virtual bool StartSessionRules() { return true; }
    virtual void ResetSessionRules() {}

    // Posts a message to the world's message target on the main thread.
    virtual void PostToMainThread(const std::string& message, const std::string& argument) = 0;
    // Posts a named job to the world's command queue.
    virtual void PostWorldJob(const std::string& job) = 0;
    // The interface script library; messages go nowhere without one.
    virtual bool HasInterfaceLibrary() const = 0;
    virtual void PostInterfaceMessage(const std::string& major, const std::string& minor) = 0;
    virtual void PostWorldInterfaceMessage(const std::string& major, const std::string& minor) = 0;
    virtual void SendUsageStatisticsHit(const std::string& name, const std::string& value) = 0;
    // "kuid - name" of the session, or of the route without one.
    virtual std::string GetSessionDescription() const = 0;
    // The localised name of the session, else the route's; may be empty.
    virtual std::string GetSessionName() const = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void SetTimeMultiplier(float multiplier) = 0;
    virtual void SetAmbientTarget(float target, float rate) = 0;
    virtual void SetCabinMuffle(float level) = 0;
    virtual void SetEnclosedView(bool enclosed) = 0;
    virtual bool GetEnclosedView() const = 0;
    // The water level above the ground vertex under a position; false
    // without water there.
    virtual bool GetWaterLevel(const WorldCoordinate& at, float& level) const = 0;
    virtual void SetUnderwater(bool underwater) = 0;
    virtual void ToggleMetricMode() = 0;
    virtual bool GetMetricMode() const = 0;
    virtual void ToggleRunOption(const std::string& option) = 0;
    virtual int32_t GetDrawDistance() const = 0;
    virtual void SetDrawDistance(int32_t distance) = 0;
    virtual void TakeScreenshot() = 0;
    virtual void PlaySoundEvent(const std::string& event) = 0;
    // Saves the game; the saved game's KUID text. Empty, "<NULL>" or any
    // text that is no KUID means the save failed.
    virtual std::string SaveGame(const std::string& name, const std::string& overwriteKuid) = 0;
    // The saved-game stream while a saved game is loading, else null.
    virtual CXStream* GetLoadingSaveStream() = 0;
    // The world's navigation-point sets: their state record ends the view
    // block of a saved game; the driving module clears them when it ends. A
    // world without navigation points writes and reads nothing.
    virtual bool WriteNavPointState(CXStream& stream)
    {
        (void)stream;
        return true;
    }
    virtual void ReadNavPointState(CXStream& stream) { (void)stream; }
    virtual void ClearNavPoints() {}
    // The multiplayer manager has the local peer waiting to join (states 1 to
    // 5); always false outside a multiplayer game.
    virtual bool IsLocalPeerPending() const { return false; }
    // The world's script-exception log: whether it is empty, and the one
    // observer told when it changes (an empty function stops the telling).
    virtual bool IsScriptExceptionLogEmpty() const { return true; }
    virtual void SetScriptExceptionObserver(std::function<void()> observer) { (void)observer; }
    // The user settings the module reads.
    virtual bool GetSetting(const std::string& group, const std::string& name, bool fallback) const = 0;
};

// A world with no interface library, no sound, screenshot or water service
// and no saving: the view state the module sets (enclosed view, metric
// units, draw distance) is kept here and the rest is inert. The program's
// drive and the test track stand on it.
class QuietDrivingWorld : public DrivingWorld
{
public:
    bool HasInterfaceLibrary() const override { return false; }
    void PostInterfaceMessage(const std::string&, const std::string&) override {}
    void PostWorldInterfaceMessage(const std::string&, const std::string&) override {}
    void SendUsageStatisticsHit(const std::string&, const std::string&) override {}
    void SetAmbientTarget(float, float) override {}
    void SetCabinMuffle(float) override {}
    void SetEnclosedView(bool enclosed) override { m_enclosed = enclosed; }
    bool GetEnclosedView() const override { return m_enclosed; }
    bool GetWaterLevel(const WorldCoordinate&, float&) const override { return false; }
    void SetUnderwater(bool) override {}
    void ToggleMetricMode() override { m_metric = !m_metric; }
    bool GetMetricMode() const override { return m_metric; }
    void ToggleRunOption(const std::string&) override {}
    int32_t GetDrawDistance() const override { return m_drawDistance; }
    void SetDrawDistance(int32_t distance) override { m_drawDistance = distance; }
    void TakeScreenshot() override {}
    void PlaySoundEvent(const std::string&) override {}
    // Nothing is saved: an empty answer is the failed save.
    std::string SaveGame(const std::string&, const std::string&) override { return std::string(); }
    CXStream* GetLoadingSaveStream() override { return nullptr; }
    bool GetSetting(const std::string&, const std::string&, bool fallback) const override { return fallback; }

private:
    bool m_enclosed = false;
    bool m_metric = true;
    int32_t m_drawDistance = 3000;
};

// The module's camera objects as the camera manager runs them.
class DrivingCameraRig
{
public:
    enum class Camera
    {
        None,
        Interior,
        External,
        Above,
        Roaming,
        Car,
        Track,
    };
    virtual ~DrivingCameraRig() = default;
    virtual Camera GetActive() const = 0;
    virtual void Activate(Camera camera) = 0;
    // The track camera nearest the vehicles within 200 m; false without one.
    virtual bool SelectTrackingCamera(DrivingVehicle* focus) = 0;
    // Where the track camera last selected stands and the point it looks
    // at; false when the rig keeps no such view.
    virtual bool GetTrackView(WorldCoordinate& eye, WorldCoordinate& target) const
    {
        (void)eye, (void)target;
        return false;
    }

    virtual void SetExternalTarget(const void* target) = 0;
    virtual const void* GetActiveTarget() const = 0;
    virtual WorldCoordinate GetExternalPosition() const = 0;
    virtual WorldCoordinate GetExternalTargetPosition() const = 0;
    virtual float GetExternalDistance() const = 0;
    virtual void SetExternalDistance(float distance) = 0;
    virtual float GetExternalYaw() const = 0;
    virtual float GetExternalPitch() const = 0;
    virtual float GetExternalWorldYaw() const = 0;
    virtual void SetExternalView(float yaw, float pitch, float distance) = 0;
    virtual void TurnExternal(float yaw, float pitch) = 0;
    virtual void ZoomExternal(float delta) = 0;
    virtual void LookExternalFrom(const WorldCoordinate& from, const WorldCoordinate& to) = 0;

    virtual void SetInteriorTarget(DrivingCabInterior* interior) = 0;
    virtual DrivingCabInterior* GetInteriorTarget() const = 0;
    virtual WorldCoordinate GetInteriorPosition() const = 0;
    virtual void TurnInterior(float yaw, float pitch) = 0;
    virtual void StepInteriorViewPoint(int32_t step, bool fast) = 0;

    // The roaming camera's controller (the editor's camera control).
    virtual void RoamingJumpTo(const WorldCoordinate& at, float pitch, float yaw, float distance) = 0;
    virtual void RoamingSetTarget(const WorldCoordinate& at) = 0;
    virtual void RoamingGetView(WorldCoordinate& focus, float& pitch, float& yaw, float& distance) const = 0;
    virtual void RoamingSetDistance(float distance) = 0;
    virtual WorldCoordinate GetRoamingCameraPosition() const = 0;
    virtual void RoamingWriteState(CXStream& stream) const = 0;
    virtual void RoamingReadState(CXStream& stream) = 0;
    // Whether the roaming camera follows a target (the map may then turn with it).
    virtual bool RoamingHasTarget() const { return true; }
    virtual void ShowCompass(bool on) = 0;
    virtual void ClearCarChoice() = 0;
    virtual void SetFieldOfView(float radians) = 0;
};

// The element that handles the train pick in select-train mode, as the
// module's pipe reaches it: told when the module lets go of it.
class DrivingTrainPickTarget
{
public:
    virtual ~DrivingTrainPickTarget() = default;
    virtual void OnPickPipeClosed() = 0;
};

// The application dialogs the module opens (question prompts, warnings, the
// menu bar's close handshake).
class DrivingDialogs
{
public:
    virtual ~DrivingDialogs() = default;
    // The want-save prompt; the callback gets 0 save, 1 cancel, 2 don't save.
    virtual void OpenWantSave(const std::string& text, bool offerSave, std::function<void(int32_t)> onResult) = 0;
    virtual void OpenWarning(const std::string& text) = 0;
    virtual bool IsExitRequestPending() const = 0;
    virtual void PostCancelClose() = 0;
    virtual void ShowExitPrompt() = 0;
    virtual void OpenFindObject() = 0;
    virtual void OpenSessionRulesEditor() = 0;
    // The save dialog; the callback gets whether it was accepted, the name
    // and the KUID text of a saved game to overwrite (empty for a new one).
    virtual void OpenSaveDialog(const std::string& initialName,
                                std::function<void(bool, const std::string&, const std::string&)> onClosed) = 0;
    // The menu bar's button (id, localised caption, icon asset, help name)
    // reporting to the module's message handling.
    virtual void AddMenuBarButton(const std::string& id, const std::string& caption, const std::string& iconKuid,
                                  const std::string& helpName)
    {
        (void)id, (void)caption, (void)iconKuid, (void)helpName;
    }
    // The menu bar's main menu: an item (id, localised caption) reporting to
    // the HUD's message handling, or a separator; a toolbar toggle button.
    virtual void AddMenuItem(const std::string& id, const std::string& caption) { (void)id, (void)caption; }
    virtual void AddMenuSeparator() {}
    virtual void AddToolbarButton(const std::string& id, const std::string& caption, const std::string& iconKuid,
                                  const std::string& helpName)
    {
        (void)id, (void)caption, (void)iconKuid, (void)helpName;
    }
    // The menu bar follows the user's "lock-menubar" setting.
    virtual void FollowMenuBarLockSetting() {}
    // The menu bar shown or hidden with the interface the user asked for.
    virtual void SetMenuBarVisible(bool visible) { (void)visible; }
    // The module's window shown or hidden: what it holds over the world (the
    // HUD's texts, the navigation markers, the read-out) goes with it.
    virtual void SetModuleWindowVisible(bool visible) { (void)visible; }
    // The menu bar's button menu shown or hidden: with seconds > 0 for that
    // long, with seconds < 0 until asked again.
    virtual void ShowButtonMenu(bool show, double seconds) { (void)show, (void)seconds; }
    // A contextual menu at (x, y) of (caption, item id) rows; its picks come
    // back as "menu-item-selected" messages, onClosed runs when it closes
    // itself. A handle above 0, or 0 when none opened.
    virtual int32_t OpenContextMenu(float x, float y, const std::vector<std::pair<std::string, std::string>>& items,
                                    std::function<void()> onClosed)
    {
        (void)x, (void)y, (void)items, (void)onClosed;
        return 0;
    }
    // Sends "close" to an open contextual menu.
    virtual void CloseContextMenu(int32_t handle) { (void)handle; }
    virtual void OpenScreenshotReview() {}
    // The settings dialog showing the page of a settings asset.
    virtual void OpenSettingsPage(const std::string& pageKuid) { (void)pageKuid; }
    // The script-exception dialog; onClosed runs when it closes. False when
    // it cannot be opened.
    virtual bool OpenScriptExceptions(std::function<void()> onClosed)
    {
        (void)onClosed;
        return false;
    }
    // The open script-exception dialog shown or hidden (it stays open).
    virtual void SetScriptExceptionsVisible(bool visible) { (void)visible; }
    // The script-exception notice, the HUD's icon: opened hidden with the
    // HUD, every event of its button going to onEvent (id, code); shown or
    // hidden, flashing for the next second, placed at (x0, y0) with the size
    // request (x1, y1), and closed, as the HUD says.
    virtual void OpenExceptionNotice(std::function<void(const std::string&, int32_t)> onEvent) { (void)onEvent; }
    virtual void ShowExceptionNotice(bool visible, bool flash) { (void)visible, (void)flash; }
    virtual void PlaceExceptionNotice(const DrivingHUDPanels::Rect& rect) { (void)rect; }
    virtual void CloseExceptionNotice() {}
    // The HUD's driver bar, order bar and mini map over the world; null when
    // the game UI has no such widgets (the HUD then keeps their state itself).
    virtual std::unique_ptr<DrivingHUDPanels> MakeHUDPanels(DrivingWorld& world)
    {
        (void)world;
        return nullptr;
    }
};
