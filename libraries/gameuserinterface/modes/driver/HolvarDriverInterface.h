#pragma once

#include "driver/DriverServices.h"
#include "driver/DrivingScreenshotMenu.h"
#include "keymap/KeyboardMap.h"
#include "module/WorldEditor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CXStream;
class HolvarDriverInterfaceHUD;

// The interface module that runs while the user drives a session: it owns the
// driver's camera state and key commands, the HUD, and the bookkeeping of
// which train the user controls. The world's driver-load job constructs it
// and runs InitInterface, InitSession and BeginDriving in that order; then it
// is updated once a frame on the world-state thread, where everything it does
// runs (it takes no locks). Closing crosses to the main thread only through
// CloseModule; returning to the editor only by posting world jobs.
//
// The world, cameras and dialogs are reached through the narrow interfaces of
// DriverServices.h, which the caller owns and which outlive the module.
class HolvarDriverInterface : public WorldEditor
{
public:
    // Camera modes.
    enum : int32_t
    {
        kModeNone = 0,
        kModeInternal = 1,
        kModeExternal = 2,
        kModeTracking = 3,
        kModeStatic = 4,
        kModeTunnel = 5,
        kModeRoaming = 6,
        kModeCar = 7,
    };
    // Script camera flags.
    static constexpr uint32_t kCamInternal = 0x01, kCamExternal = 0x02, kCamTracking = 0x04, kCamUserModes = 0x08,
                              kCamAlongTrain = 0x10, kCamOtherTrains = 0x20, kCamKeysBlocked = 0x40, kCamFree = 0x80,
                              kCamDefault = 0xBF;
    // Camera key bits.
    static constexpr uint32_t kKeyLeft = 1, kKeyRight = 2, kKeyUp = 4, kKeyDown = 8, kKeyZoomIn = 16, kKeyZoomOut = 32,
                              kKeyButton1 = 64, kKeyButton2 = 128, kKeyShift = 256, kKeyControl = 1024;
    // Key-binding contexts.
    static constexpr uint32_t kContextDriver = 0x200, kContextCab = 0x400, kContextCabSteam = 0x800,
                              kContextDCC = 0x1000;
    static constexpr uint32_t kNoTrain = 0xFFFFFFFFu;
    static constexpr double kQuietQuitSeconds = 30.0;
    static constexpr size_t kMessageLogLimit = 8192;
    static constexpr int32_t kMessageLogLines = 20;

    HolvarDriverInterface(DrivingWorld& world, DrivingCameraRig& cameras, DrivingDialogs& dialogs);
    ~HolvarDriverInterface() override;

    // Start-up, in the order the driver-load job runs them.
    virtual void InitInterface();
    void InitSession();
    void BeginDriving();

    void Update(float dt) override;
    virtual void UpdateModule(float dt);
    void OnCloseRequest() override;
    void OnChangeNotification(uint32_t flags) override;
    bool GetShowDriverStats() const override { return m_showDriverStats; }
    bool IsModeAllowed(int32_t mode) const override;
    Role GetRole() const override { return Role::Driver; }
    bool SetMode(int32_t mode, bool notify) override;
    void OnLayersChanged() override;

    // Window part.
    void Close();
    bool RequestClose();
    void OnCloseCommand();
    // The module window's key handling: camera key bits.
    bool OnWindowKey(int32_t key, bool pressed, bool shift);
    bool OnMouseWheel(float delta);
    void OnFocusLost();
    bool OnShortcut(const KeyboardMap::KeyEvent& event);

    void RequestQuit();
    void OnQuitPromptResult(int32_t result);
    virtual void SaveGame();
    virtual void LoadGame();
    const std::string& AddMessageLine(const std::string& text);
    void UpdateInterfaceVisibility();
    void UpdateInputContext();
    void ApplyMetricMode();
    // Select-train mode with the pipe to the element that handles the pick
    // (null: none); leaving it lets the element go.
    void SetSelectTrainMode(bool on, DrivingTrainPickTarget* pickTarget = nullptr);
    DrivingTrainPickTarget* GetTrainPickTarget() const { return m_pickTarget; }
    // Messages of the module's recipient part: the screenshot button "CPSC"
    // (sender's left and bottom edge) and the screenshot menu's items
    // (DrivingScreenshotMenu); false for messages it does not take.
    bool HandleMessage(const std::string& major, const std::string& minor, float senderLeft = 0.0f,
                       float senderBottom = 0.0f);
    bool IsScreenshotMenuOpen() const { return m_screenshotMenu.IsMenuOpen(); }
    void SetDecoupleMode(bool on) { m_decoupleMode = on; }
    bool GetDecoupleState() const { return m_decoupleMode || GetActiveToolID(-1) == 101; }
    bool IsHUDMapMode() const;

    // Cameras.
    void SetScriptCameraFlags(uint32_t flags) { m_scriptCameraFlags = flags; }
    uint32_t GetScriptCameraFlags() const { return m_scriptCameraFlags; }
    void SafeSetCameraMode(int32_t mode);
    void SwitchCameraMode(int32_t mode);
    void UpdateCamera();
    int32_t GetCameraMode() const { return m_cameraMode; }
    int32_t GetEffectiveCameraMode();
    // The camera target: a train or a vehicle (or null).
    void SetCameraTarget(DrivingTrain* train);
    void SetCameraTargetVehicle(DrivingVehicle* vehicle);
    // A placed object's own camera target (a junction, a signal ...: what
    // the camera rig knows it by); the external view looks at it and no
    // train is the target. Null is SetCameraTarget(nullptr).
    void SetCameraTargetObject(const void* object);
    // The object targeted so (null while a train or vehicle is the target).
    const void* GetCameraTargetObject() const { return m_targetObject; }
    // The train or vehicle targeted (null while the other, an object or nothing is).
    DrivingTrain* GetCameraTargetTrain() const { return m_targetTrain; }
    DrivingVehicle* GetCameraTargetVehicle() const { return m_targetVehicle; }
    bool CanTarget(DrivingTrain* train) const;
    void TrySetCameraTarget(DrivingTrain* train);
    bool UserSelectVehicle(DrivingVehicle* vehicle);
    void MoveAlongTrain(int32_t direction);
    void FindObject(DrivingTrain* train, DrivingVehicle* vehicle, const WorldCoordinate* objectPosition);
    void MoveRoamingCameraTo(const WorldCoordinate& position);
    void ChangeFieldOfView(float delta);
    void ApplyFieldOfView();
    float GetFieldOfView() const { return m_fieldOfView; }
    static void ComputeViewAngles(const WorldCoordinate& from, const WorldCoordinate& to, float& pitch, float& yaw,
                                  float& distance);
    DrivingCabInterior* GetInteriorObject() const;
    void MoveCameraByKeys(float dt);
    float GetExternalYawRate() const { return m_externalYawRate; }
    float GetExternalPitchRate() const { return m_externalPitchRate; }
    float GetExternalZoomRate() const { return m_externalZoomRate; }

    DrivingTrain* GetFocusTrain() const;
    uint32_t GetFocusTrainId() const { return m_focusTrainId; }
    DrivingVehicle* GetFocusVehicle() const { return m_focusVehicle; }
    DrivingVehicle* GetInteriorVehicle() const { return m_interiorVehicle; }
    void OnTrainDeleted(DrivingTrain* train);
    void OnVehicleDeleted(DrivingVehicle* vehicle);

    // The view-state block of saved games.
    bool WriteView(CXStream& stream);
    // The restored camera target (a train), or null.
    DrivingTrain* ReadView(CXStream& stream);

    // Commands.
    void RegisterCommands();
    void RegisterWindowCommands();
    // Runs a command of the module window's element table; false when unbound.
    bool RunWindowCommand(const std::string& name);
    KeyboardMap& GetKeyMap() { return m_keyMap; }
    uint32_t GetInputContext() const { return m_inputContext; }
    uint32_t GetCameraKeys() const { return m_cameraKeys; }
    static int32_t GetSelectedDriverIndex();
    static void SetSelectedDriverIndex(int32_t index);

    HolvarDriverInterfaceHUD* GetHUD() const { return m_hud.get(); }
    DrivingWorld& GetWorld() const { return m_world; }
    DrivingCameraRig& GetCameras() const { return m_cameras; }
    DrivingDialogs& GetDialogs() const { return m_dialogs; }

    bool IsStarted() const { return m_started; }
    bool IsSessionInitialised() const { return m_sessionInitialised; }
    bool IsInterfaceVisible() const { return m_interfaceVisible; }
    bool IsInterfaceShown() const { return m_interfaceShown; }
    bool IsSelectTrainMode() const { return m_selectTrainMode; }
    bool IsUnderwater() const { return m_underwater; }
    float GetUnderwaterFade() const { return m_underwaterFade; }
    bool AreAchievementsDisabled() const { return m_achievementsDisabled; }

    // State the HUD reads and sets.
    bool quitPromptOpen = false;
    double lastSaveTime = 0.0;
    float ambientTarget = -1.0f;

protected:
    // The HUD InitInterface makes: the driver HUD; a derived module's own.
    virtual std::unique_ptr<HolvarDriverInterfaceHUD> MakeHUD();
    void OnDCCCommand(const std::string& name, uint64_t parameter);
    void OnCameraKeyCommand(const std::string& name, uint64_t parameter);
    void OnTrainCameraCommand(const std::string& name, uint64_t parameter);
    void OnCabCommand(const std::string& name, uint64_t parameter);
    void OnTrainToggleCommand(const std::string& name, uint64_t parameter);
    void OnInterfaceCommand(const std::string& name, uint64_t parameter);
    void OnJunctionCommand(const std::string& name, uint64_t parameter);
    void OnDriverCameraCommand(const std::string& name, uint64_t parameter);

private:
    void PostToLibrary(const std::string& major, const std::string& minor);
    void SendCameraStatistic(int32_t mode);
    bool UpdateInteriorTarget();
    void ResolveAndActivate();
    void SetCameraKeyBits(uint32_t bits, bool on);
    void SendCabEvent(const std::string& event);
    DrivingVehicle* EngineRuleVehicle(DrivingTrain& train);
    void ToggleHandbrakes(DrivingTrain& train);
    void ReverseHeading();
    void UpdateDriverBar();
    void StepRate(float& rate, bool down, bool up);
    const void* CurrentTargetKey() const;

    DrivingWorld& m_world;
    DrivingCameraRig& m_cameras;
    DrivingDialogs& m_dialogs;
    std::unique_ptr<HolvarDriverInterfaceHUD> m_hud;
    KeyboardMap m_keyMap;
    std::map<std::string, std::function<void()>> m_windowCommands;
    uint32_t m_inputContext = 0;

    uint32_t m_cameraKeys = 0;
    uint32_t m_previousCameraKeys = 0;
    bool m_underwater = false;
    float m_underwaterFade = 0.0f;
    float m_interiorLevelDefault = 1.0f;
    bool m_closeConfirmed = false;
    std::string m_messageLog;
    int32_t m_messageLineCount = 0;
    float m_externalPitchRate = 0.0f;
    float m_externalYawRate = 0.0f;
    float m_externalZoomRate = 0.0f;
    DrivingCameraRig::Camera m_lastActiveCamera = DrivingCameraRig::Camera::None;
    const void* m_lastActiveTarget = nullptr;
    float m_fieldOfView = 0.7853982f;
    bool m_fieldOfViewDirty = false;
    int32_t m_cameraMode = kModeNone;
    bool m_sessionBegun = false;
    DrivingVehicle* m_highlightedVehicle = nullptr;
    uint32_t m_focusTrainId = kNoTrain;
    DrivingTrainPickTarget* m_pickTarget = nullptr;
    DrivingScreenshotMenu m_screenshotMenu;
    // The camera target: a train, or a vehicle or other object kept by its
    // vehicle pointer; both null without a target.
    DrivingTrain* m_targetTrain = nullptr;
    DrivingVehicle* m_targetVehicle = nullptr;
    const void* m_targetObject = nullptr;
    bool m_started = false;
    bool m_interfaceVisible = true;
    bool m_interfaceShown = true;
    bool m_showDriverStats = false;
    bool m_decoupleMode = false;
    bool m_achievementsDisabled = false;
    bool m_keepCameraMode = false;
    bool m_selectTrainMode = false;
    uint32_t m_scriptCameraFlags = kCamDefault;
    DrivingVehicle* m_focusVehicle = nullptr;
    DrivingVehicle* m_interiorVehicle = nullptr;
    const void* m_lastTargetNode = nullptr;
    int32_t m_lastNotifiedMode = -1;
    DrivingCabInterior* m_lastAnnouncedInterior = nullptr;
    bool m_sessionInitialised = false;
};
