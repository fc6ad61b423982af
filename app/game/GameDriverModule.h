#pragma once

#include "GameDriverPointer.h"
#include "GameDrivers.h"
#include "GameDriving.h"
#include "GameDrivingWindows.h"
#include "GameHUD.h"
#include "GameModule.h"
#include "GameNavOverlay.h"
#include "GameScreenshots.h"
#include "GameScriptWindows.h"
#include "window/VWindow.h"

#include <map>
#include <memory>

class HolvarDriverInterface;

namespace game {

// The driving interface of the game window: the driving module
// (HolvarDriverInterface, with its HUD) over the drive through the adapters
// of GameDriving.h. It is started as the driver-load job starts it
// (constructor, InitInterface, InitSession, BeginDriving) with the player's
// train as its camera target. Keys go to the module's window keys (camera
// bits) and its key map, whose bindings are the driver's key file; each tick
// advances the module's clock, updates the module, hands the train's controls
// to the drive and steps it by the clock's scaled step (while paused only the
// drive world's scripts run, their clock standing).
// The frame is the drive's picture with the HUD and a one-line read-out over
// it. With the world's window system, the HUD's texts (floating messages,
// the paused caption) are its text window's and the read-out its read-out
// window's; without one they are lines of the frame.
//
// Save Game (the menu bar's menu) opens the save dialog over the picture;
// its accept saves the drive as a saved game with the picture drawn just
// before as its thumbnail, which the main menu's saved game resumes.
//
// Escape (unless a window of the drive world's scripts with the focus takes
// it) is the module's close command: within 30 s of the start it leaves
// at once, later it asks first in a prompt window over the picture (its
// Save or S save and then leave; its Leave, Y or Enter leave; its Cancel, N
// or Escape stay). Leaving
// posts "close-holvar-interface-module" to the game window, which replaces
// the world with one showing the main menu. The window's close box ends the
// window (and the program) at once.
class GameDriverModule final : public GameModule
{
public:
    // Ticks between the drive's progress lines in the log.
    static constexpr int32_t kReportTicks = 30;

    GameDriverModule(GameSessionWorld& world, std::unique_ptr<GameDrive> drive,
                     const std::vector<KeyboardMap::KeyBinding>& keys);
    ~GameDriverModule() override;

    // A window of the drive world's scripts holding the focus sees the keys
    // and typed characters first; what it leaves is the module's.
    void OnKey(int32_t key, bool down, uint32_t modifiers) override;
    void OnChar(uint32_t codePoint) override;
    void Step(float seconds) override;
    // The module's camera zoom (or field of view in the cab).
    void OnWheel(float notches) override;
    // Over the picture: a right drag turns the camera (GameDriverPointer);
    // in the cab the left button hovers, presses and drags the cab's controls.
    void OnPointer(float x, float y, uint32_t buttons) override;
    // The cab's controls under the pixel hovered, and pressed when press.
    void PointCab(float x, float y, bool press);
    // A left click at the pixel for the object the picture shows there; true
    // when it took it. When the object names another for the driver's
    // camera, the roaming camera goes to look at that one (its pitch,
    // heading and distance kept).
    bool ClickAt(float x, float y);
    GameDriverPointer& GetPointer() { return *m_pointer; }
    // What the pixel shows from the driver's camera: the train's vehicle or
    // the placed object taking clicks its ray meets first (a vehicle as the
    // box of its ends, DriveVehicleAtRay); false when the drive cannot tell.
    bool PointAt(float x, float y, GameDriverPointer::Pointed& pointed);
    // A vehicle of the train (its place) clicked: its train becomes the
    // module's current one, the camera on the vehicle (UserSelectVehicle).
    void SelectVehicle(int32_t vehicle);
    // The driver sitting in the vehicle; unless inside, else the first
    // driver on the train (null: none).
    GameDriverCopy* VehicleDriver(int32_t vehicle, bool inside);
    // A right click on the vehicle: its train's driver's order menu opens at
    // the pixel (the driver in it first); false when none opened.
    bool OpenVehicleMenu(int32_t vehicle, float x, float y);
    // A right click on a placed object with a menu: its items (their "$"
    // keys localised) in a contextual menu at the pixel, whose choice goes
    // back to the object through the drive (GameDrive::ChooseObjectMenuItem);
    // false when it has none or no window system shows it.
    bool OpenObjectMenu(uint32_t id, float x, float y);
    // The object whose menu is open (0: none open).
    uint32_t GetMenuObject() const;
    // A hint at the pointer: the window system's tooltip, for no element.
    void ShowHint(const std::string& text);
    // Once a tick: when the pointer's hovered thing changed, the one it left
    // is sent ("Interface-Event", "Mouse-Leave") and the new one
    // ("Interface-Event", "Mouse-Enter"), through the drive.
    void FollowHover();
    // A pop-up menu (the order menu ...) stands open in the world's window system.
    bool MenuOpen();
    // The roaming camera's target goes to the ground under the pixel (the
    // look-target style of "compass_movement_style" 0); where the pixel shows
    // no loaded ground the target stays where it is.
    void LookAtGround(float x, float y);
    // The cab the interior camera looks through and its vehicle's place in the train (null: none).
    GameCab* ViewedCab(size_t& index) const;
    bool Draw(GameFrame& frame) override;
    void RequestClose() override;
    bool ShowAchievements() override { return m_drive->ShowAchievements(); }
    // The driving interface takes the change in (0x40: the driver statistics setting again).
    void ApplySettingsChange(uint32_t flags) override;
    bool WithWorldState(const std::function<void(W2WorldState&)>& body) override
    {
        return m_drive->WithWorldState(body);
    }
    void OnResize(int32_t width, int32_t height) override;

    float GetThrottle() { return m_train.GetControls().throttle; }
    int32_t GetReverser() { return m_train.GetControls().reverser; }
    bool GetBrake() const { return m_train.IsBraking(); }
    HolvarDriverInterface& GetInterface() { return *m_interface; }
    GameDrivingWorld& GetDrivingWorld() { return m_drivingWorld; }
    GameDrivingDialogs& GetDialogs() { return m_dialogs; }
    // The module's menu-bar button, menus and windows (null: none).
    GameDrivingWindows* GetWindows() const { return m_windows.get(); }
    // The name of the key the bindings give the screenshot capture (empty: none).
    static std::string CaptureKeyName(const std::vector<KeyboardMap::KeyBinding>& keys);
    GameDrive& GetDrive() { return *m_drive; }
    // The picture's camera from the module's active one: the orbit cameras
    // round their target, the roaming camera, the cab camera from the eye of
    // the cab it looks through (without a cab, over the front vehicle);
    // false (the drive's own view) without a camera or a target.
    bool CameraView(drive::DriveView& view) const;
    // The cab the interior camera looks through is viewed; the others are not.
    void ViewCabs();
    // The cab of the placed object a target key names (the drive's object
    // target, its asset naming an installed "interior"); null for none. Made
    // once an object and kept while the module lives, as the camera rig may
    // hold it.
    GameCab* ObjectCab(const void* object);
    // The vehicle whose cab the drive was last told is viewed (-1 none),
    // and its train (0 the player's, 1 onwards the standing trains).
    int32_t GetCabView() const { return m_cabView; }
    int32_t GetCabViewTrain() const { return m_cabViewTrain; }
    // The placed object whose cab the drive was last told is viewed (drive::kDriveNoObject none).
    uint32_t GetCabObject() const { return m_cabObject; }
    GameDrivingTrain& GetTrain() { return m_train; }
    // The drive's standing train of the drive world's id (null: none).
    GameDrivingTrain* GetStandingTrain(uint32_t id) const;
    GameCameraRig& GetCameras() { return m_cameras; }
    GameMiniMapWorld& GetMapWorld() { return m_mapWorld; }
    GameDriverHUDWorld& GetHUDWorld() { return m_hudWorld; }
    // The HUD's widget panels in the world's window system (null: none).
    GameHUDPanels* GetPanels() const { return m_panels; }
    // The module's find-object window and menu items (null: none).
    GameDriverFindObject* GetFindObject() const { return m_find.get(); }
    // The module's window list script windows join (ScriptDriverWindows while the module lives).
    VWindowList& GetScriptWindows() { return m_scriptWindows; }
    // The colour scripts lay over the world's picture (ScriptColourOverlay while the module lives).
    GameColourOverlay& GetColourOverlay() { return m_overlay; }
    // The navigation-point overlay in the world's window system (null: none) and its world.
    DlgNavPointOverlay* GetNavOverlay() const { return m_navOverlay; }
    // The window the read-out is drawn in, under the menus (null without a window system).
    GameReadOutWindow* GetReadOut() const { return m_readOut; }
    // The window the HUD's texts are drawn in (null without a window system).
    GameHUDTextWindow* GetHUDTexts() const { return m_hudTexts; }
    GameNavOverlayWorld& GetNavOverlayWorld() { return m_navWorld; }
    // The overlay's frame: the picture's camera (its x axis towards the
    // picture's left, as the overlay mirrors x), the screen and the HUD's
    // state; in map view the map's projection and zoom.
    bool NavFrame(NavOverlayFrame& frame);
    // The drive's navigation points become the module's (after each step).
    void FollowNavPoints();
    // What the drive world's scripts asked of the HUD (a floating message,
    // the map view, the order bar ...) is done, and they read how the HUD
    // and module stand (after each step, paused or not).
    void ServeDriveInterface();
    // What the overlay showed at its last pass, as the log says it when it
    // changes: each marker's caption, its target's name and distance line
    // ("nothing" without markers).
    const std::string& ShownMarkers() const { return m_shownMarkers; }
    // The drive's screenshot capture.
    GameScreenshots& GetScreenshots() { return m_screenshots; }

    // The cab's eye over the front vehicle's driving end and how far on it looks.
    static constexpr float kCabEyeHeight = 3.5f, kCabLookAhead = 60.0f;

    // The pick of the train-selection mode: the driver it was entered for
    // moves into the vehicle (train 0 the player's, 1 on the standing ones),
    // or the window system plays "cancel" where the drive refuses it.
    void MoveSelectingDriver(int32_t train, int32_t place);

private:
    // The train-selection mode's pick target: the driver it moves (the
    // drive's id), while the mode holds it.
    struct PickTarget final : DrivingTrainPickTarget
    {
        uint32_t driver = 0;
        bool selecting = false;
        void OnPickPipeClosed() override { selecting = false; }
    };

    std::unique_ptr<GameDrive> m_drive;
    int32_t m_cabView = -1;
    int32_t m_cabViewTrain = 0;
    uint32_t m_cabObject = drive::kDriveNoObject;
    // The placed objects' cabs by world-list id (null: the object has none).
    std::map<uint32_t, std::unique_ptr<GameCab>> m_objectCabs;
    // The drive world's minimised windows' buttons on the bar; the posted
    // calls hold it weakly, as they may run after the module has gone.
    std::shared_ptr<AppDriveWindowButtons> m_windowButtons;
    GameDrivingTrain m_train;
    // The drive's standing trains, which a drive world's script may view
    // (their cabs too); never freed before the module, which holds them.
    std::vector<std::unique_ptr<GameDrivingTrain>> m_standing;
    GameDrivingWorld m_drivingWorld;
    GameCameraRig m_cameras;
    GameDrivingDialogs m_dialogs;
    // What the HUD's widgets read of the drive.
    GameDriverHUDWorld m_hudWorld;
    GameMiniMapWorld m_mapWorld;
    // The panels the HUD made (owned by the HUD), null with the stub panels.
    GameHUDPanels* m_panels = nullptr;
    VWindowList m_scriptWindows;
    GameColourOverlay m_overlay;
    GameNavOverlayWorld m_navWorld;
    GameScreenshots m_screenshots;
    // Owned by the window system; cleared when it goes.
    DlgNavPointOverlay* m_navOverlay = nullptr;
    GameReadOutWindow* m_readOut = nullptr;
    GameHUDTextWindow* m_hudTexts = nullptr;
    // The module's bar button, menus and windows (null without a window system); goes after the module.
    std::unique_ptr<GameDrivingWindows> m_windows;
    PickTarget m_pickTarget;
    // Goes first: it holds the parts above.
    std::unique_ptr<HolvarDriverInterface> m_interface;
    // The module's find-object window and menu items (null without a window system); goes before the module.
    std::unique_ptr<GameDriverFindObject> m_find;
    std::unique_ptr<GameDriverPointer> m_pointer;
    // The open menu of a placed object and the object; goes before the drive.
    class ObjectMenu;
    std::unique_ptr<ObjectMenu> m_objectMenu;
    // What the pointer hovered at the last tick.
    GameDriverPointer::Hovered m_hovered;
    int32_t m_ticks = 0;
    int32_t m_width = 1024, m_height = 768;
    bool m_sized = false;
    std::string m_drawFailure;
    std::string m_shownMarkers = "nothing";
    // The markers' targets and captions the log last told (their distances change every frame).
    std::string m_toldMarkers;
    void ReportMarkers();
    // The train (the player's or a standing one) and the place in it of the
    // vehicle whose cab the interior camera looks through; null: none.
    const GameDrivingTrain* InteriorCabTrain(size_t& index) const;
    // The player's train, then the standing ones.
    std::vector<GameDrivingTrain*> Trains() const;
};

} // namespace game
