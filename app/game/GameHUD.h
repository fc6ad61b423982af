#pragma once

#include "GameDrivers.h"
#include "GameWorldParts.h"
#include "driverbar/IDriverBar.h"
#include "hud/DrivingHUDPanels.h"
#include "world/DriverHUDWorld.h"
#include "world/MiniMapWorld.h"

#include "bus/NuMessageRecipient.h"
#include "window/VWindow.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IButton;
class IDriverOrderBar;
class IDriverOrderMenu;
class IMiniMap;
class IStatic;
class UIWindowSystem;

namespace game {

// Pictures of installed assets that the HUD draws: the texture file that a
// tag of an asset's configuration names (a file inside the asset; another
// name is refused), decoded once and kept. An asset whose picture cannot be
// read is remembered as having none, so a frame does not read it again.
//
// World thread only (the HUD's); no lock.
class GameHUDPictures
{
public:
    struct Picture
    {
        uint32_t width = 0;
        uint32_t height = 0;
        // Rows top down, each 0xAARRGGBB.
        std::vector<uint32_t> texels;
    };
    // Null when the asset is not installed, names no such file or the file is no texture.
    const Picture* Find(const KUID& asset, const char* tag);
    // The picture stretched over the rectangle; false (nothing drawn) without one.
    bool Draw(DisplayInterface& display, const KUID& asset, const char* tag, const IRect2& rect, float alpha);

private:
    std::map<std::string, std::optional<Picture>> m_pictures;
};

// The driving HUD's world as this program's drive has it: a driving module,
// the drive's drivers as the game window's copies of them (GameDrivers,
// refreshed once a tick), the interface's texts and the module's clock. A
// copy drives its own train while it sits in the player's train, runs a
// command while the drive runs one of its orders, and its order menu offers
// the drive's orders ("native-command" items of major GameDrivers::
// kOrderMessage) and "Drive to" each placed object on the track (major
// kDriveToMessage), which go to the drive when picked: queued, or at once
// in place of the player's "drive"; then the entries the drive's driver
// commands' scripts offer, whose picks go to the scripts' game objects in
// the drive's world (an order they give shows from the next refresh). Its
// "Move to Train" lets the player click the locomotive the driver moves
// into, in the player's train or a standing one. A driver's portrait is its asset's face
// texture ("face-texture"); each of the drive's orders shows the texture of
// its icon asset (OrderIconAsset). Without one installed, each is drawn as a
// square of its own colour with its caption or the driver's initials.
class GameDriverHUDWorld final : public DriverHUDWorld
{
public:
    // Order icon colours (RGB), and the portrait's.
    static constexpr float kDriveColour[3] = {0.18f, 0.55f, 0.25f};
    static constexpr float kDriveOnColour[3] = {0.15f, 0.35f, 0.75f};
    static constexpr float kStopColour[3] = {0.75f, 0.15f, 0.12f};
    static constexpr float kDriveToColour[3] = {0.80f, 0.55f, 0.10f};
    static constexpr float kPortraitColour[3] = {0.30f, 0.30f, 0.42f};

    GameDriverHUDWorld(GameDrive& drive, GameLocaliser localise, std::function<double()> clock);

    // Once a tick, after the drive's step; true when a driver came or went or its orders changed.
    bool Refresh() { return m_drivers.Refresh(); }
    GameDrivers& Drivers() { return m_drivers; }
    // The colour of an order's icon (grey for one not of the drive's).
    static const float* OrderColour(const std::string& order);
    // The installation's icon asset of one of the drive's orders, a
    // "texture" asset; the null KUID for another order.
    static KUID OrderIconAsset(const std::string& order);
    // "Sample Driver": "SD".
    static std::string Initials(const std::string& name);

    bool HasDrivingModule() const override { return true; }
    std::string GetText(const char* key) const override { return m_localise(key ? key : ""); }
    double Now() const override { return m_clock(); }
    std::vector<DriverScript*> GetDrivers() const override { return m_drivers.List(); }
    DriverScript* FindDriverOfCommands(const DriverCommands& commands) const override;
    bool DrivesOwnTrain(const DriverScript& driver) const override;
    bool IsRunningCommand(DriverScript& driver) const override;
    void AddDriverCommandItems(DriverScript* driver, TagContainer& items) override;
    // The drive's drivers do not leave their vehicles for none: "get-out" is left out.
    bool OffersMenuItem(const std::string& id) const override;
    // The order menu's "move-to-train" enters the driving module's
    // train-selection mode for the driver (enter), and showing a menu leaves
    // it (leave); nothing without them.
    void SetTrainSelection(std::function<void(DriverScript&)> enter, std::function<void()> leave)
    {
        m_enterSelection = std::move(enter);
        m_leaveSelection = std::move(leave);
    }
    void EnterTrainSelectionMode(DriverScript& driver) override
    {
        if (m_enterSelection)
            m_enterSelection(driver);
    }
    void LeaveTrainSelectionMode() override
    {
        if (m_leaveSelection)
            m_leaveSelection();
    }
    void PostScriptMessage(DriverScript* from, DriverCommands* list, uint32_t target, const std::string& major,
                           const std::string& minor) override;
    bool DrawCommandIcon(DisplayInterface& display, DriverScheduleCommand& command, const IRect2& rect,
                         float alpha) override;
    bool DrawPortrait(DisplayInterface& display, DriverScript& driver, const IRect2& rect) override;

private:
    void AddDriveToItems(const std::vector<drive::DriveDestinationView>& places, TagContainer& items);
    // The drive's command entries as "native-command" items naming their nodes (submenus kept).
    static void AddCommandItems(const std::vector<drive::DriveCommandItem>& entries, TagContainer& items);

    GameLocaliser m_localise;
    std::function<double()> m_clock;
    GameDrivers m_drivers;
    GameHUDPictures m_pictures;
    std::function<void(DriverScript&)> m_enterSelection;
    std::function<void()> m_leaveSelection;
};

class GameMiniMapWorld;

// One vehicle of the drive's train on the mini map: its middle and facing
// from the ends the drive's last step left. It is one of the map's placed
// objects too, a vehicle that takes clicks: a right click on it opens its
// context menu (its world's OpenVehicleMenu), and the map's
// "MiniMap-Mouse-Enter"/"MiniMap-Mouse-Leave" go to it in the drive.
class GameMiniMapVehicle final : public MiniMapVehicle, public MiniMapObject
{
public:
    // The vehicle at a place of the train (front first) of the world's drive.
    GameMiniMapVehicle(GameMiniMapWorld& world, int32_t place) : m_world(world), m_place(place) {}
    void Set(const drive::DriveVehicleView& view, bool engine, const void* train);
    int32_t GetPlace() const { return m_place; }
    // Both as the train's vehicle and as a placed object.
    MiniMapPoint GetPosition() const override { return m_middle; }
    MiniMapPoint GetFacing() const override { return m_facing; }
    float GetFrontExtent() const override { return m_half; }
    float GetBackExtent() const override { return m_half; }
    bool IsEngine() const override { return m_engine; }
    const void* GetTrain() const override { return m_train; }
    Kind GetKind() const override { return Kind::Vehicle; }
    MiniMapPoint GetTangent() const override { return m_facing; }
    uint64_t GetFlags() const override { return kClickable; }
    void PostMessage(const char* major, const char* minor) override;
    // (nx, ny): the pointer's place in the driver's view, 0 to 1 across it.
    void OpenContextMenu(float nx, float ny) override;

    static constexpr uint64_t kClickable = 0x800;

private:
    GameMiniMapWorld& m_world;
    const int32_t m_place;
    MiniMapPoint m_middle;
    MiniMapPoint m_facing{1.0, 0.0, 0.0};
    float m_half = 0.0f;
    bool m_engine = false;
    const void* m_train = nullptr;
};

// A signal, junction lever, track mark or trigger of the drive on the mini
// map: where it stands, its state (a signal's 0 danger, 1 caution, 2 clear;
// a lever's direction) as the drive's last step left it; a mark's or
// trigger's name and the track's tangent there.
class GameMiniMapObject final : public MiniMapObject
{
public:
    // False (the object left as it was) for an object that is none of them.
    bool Set(const drive::DriveSceneryView& view);
    // Not one of the map's any more: nothing to draw.
    void Hide() { m_kind = Kind::Other; }
    Kind GetKind() const override { return m_kind; }
    MiniMapPoint GetPosition() const override { return m_at; }
    int32_t GetSignalState() const override { return m_state; }
    int32_t GetJunctionDirection() const override { return m_state; }
    float GetYaw() const override { return m_yaw; }
    // The drive's levers are thrown by its drivers, not from the map.
    bool IsUserSwitchable() const override { return false; }
    std::string GetDisplayName() const override { return m_name; }
    MiniMapPoint GetTangent() const override { return m_tangent; }

private:
    Kind m_kind = Kind::Other;
    MiniMapPoint m_at;
    int32_t m_state = 0;
    float m_yaw = 0.0f;
    std::string m_name;
    MiniMapPoint m_tangent{1.0, 0.0, 0.0};
};

// The mini map's world over the drive: the route's track stretches (read
// once), the ground as the box round them, the train's vehicles and the
// signals, junction levers, track marks and triggers as the last step left them, the camera over the train's middle, the module's clock
// and the height of the window system's menu bar. Points are metres from
// the corner of cell (0, 0).
class GameMiniMapWorld final : public MiniMapWorld
{
public:
    // Metres of ground round the track.
    static constexpr double kGroundMargin = 200.0;

    GameMiniMapWorld(GameDrive& drive, GameLocaliser localise, std::function<double()> clock,
                     std::function<float()> menuBarHeight);

    // Once a tick: the vehicles where the drive's last step left them.
    void Refresh();

    double GetClock() const override { return m_clock(); }
    MiniMapBox GetGroundBounds() const override;
    MiniMapPoint GetStartPosition() const override { return m_trainMiddle; }
    std::vector<MiniMapStretch> GetStretches() const override { return m_stretches; }
    // The drive's signals, junction levers, track marks and triggers.
    bool HasObjects() const override { return true; }
    std::vector<MiniMapObject*> QueryObjects(const MiniMapBox& area) override;
    std::vector<MiniMapVehicle*> GetVehicles() override;
    std::vector<MiniMapTrain> GetTrains() override;
    MiniMapPoint GetCameraPosition() const override { return m_trainMiddle; }
    bool HasDriverInterface() const override { return true; }
    std::string GetText(const char* key) const override { return m_localise(key ? key : ""); }
    int32_t GetMenuBarHeight() const override { return int32_t(m_menuBarHeight()); }

    // The front vehicle (null without a train).
    MiniMapVehicle* GetFrontVehicle() { return m_shownVehicles == 0 ? nullptr : m_vehicles.front().get(); }
    static MiniMapPoint ToMap(const WorldCoordinate& at);

    // What the driving module does for the map's vehicles: the size of its
    // view in pixels (the screen the map's pointer is on), and the order
    // menu of the driver in the train for a vehicle at a pixel of it (false
    // when none opened).
    struct Driver
    {
        std::function<void(float& width, float& height)> viewSize;
        std::function<bool(int32_t place, float x, float y)> openVehicleMenu;
    };
    void SetDriver(Driver driver) { m_driver = std::move(driver); }
    // The module's view, (0, 0) to its size; (0, 0) to (1, 1) without one.
    void GetDriverViewRect(float& x0, float& y0, float& x1, float& y1) const override;
    // A vehicle's context menu at a pixel of the driver's view; true when one opened.
    bool OpenVehicleMenu(int32_t place, float nx, float ny);
    // The click that the map asks about opened a vehicle's menu (at this
    // time of the interface's clock, AppClock): the click is the menu's, so
    // the map does not also centre on it. Asking clears it.
    bool WasClickConsumed() const override;
    void PostVehicleMessage(int32_t place, const char* major, const char* minor);

private:
    GameDrive& m_drive;
    GameLocaliser m_localise;
    std::function<double()> m_clock;
    std::function<float()> m_menuBarHeight;
    std::vector<MiniMapStretch> m_stretches;
    MiniMapBox m_trackBounds;
    // Never fewer than the most the train had: the map may hold one it hovers.
    std::vector<std::unique_ptr<GameMiniMapVehicle>> m_vehicles;
    size_t m_shownVehicles = 0;
    std::vector<std::unique_ptr<GameMiniMapObject>> m_objects;
    size_t m_shownObjects = 0;
    Driver m_driver;
    mutable bool m_menuOpened = false;
    double m_menuOpenedAt = -1.0;
    MiniMapPoint m_trainMiddle;
};

// A window over the whole screen at its z level that takes no focus and lets
// every mouse move and click through; it covers the screen as the window
// system stands each time it fits itself.
class GameScreenWindow : public VWindow
{
public:
    bool OnMouseButton(uint64_t, UIPoint, uint32_t) override { return false; }
    bool OnMouseMove(UIPoint, uint32_t) override { return false; }

protected:
    GameScreenWindow(UIWindowSystem& system, int32_t zLevel);
    void FitScreen();

    UIWindowSystem& m_system;
};

// The driving read-out's lines drawn in the world's window system: a window
// over the whole screen that takes no focus and lets every mouse move and
// click through, at a z level above the HUD's panels (the read-out stays
// readable over the map view) and below the dialogs and menus, so an open
// menu stands over the read-out instead of the read-out over the menu. Each
// line is drawn where its top left is, its size the font's pixel height,
// with a dark shadow one pixel down and right.
//
// The window system owns it; the owner slot is cleared when it goes.
// World thread.
class GameReadOutWindow final : public GameScreenWindow
{
public:
    static constexpr int32_t kZLevel = 1100;
    static constexpr const char* kFont = "font21";

    GameReadOutWindow(UIWindowSystem& system, GameReadOutWindow** ownerSlot);
    ~GameReadOutWindow() override;

    // The lines of the frames from now on.
    void SetLines(std::vector<GameTextLine> lines) { m_lines = std::move(lines); }
    const std::vector<GameTextLine>& GetLines() const { return m_lines; }

    void Draw(DisplayInterface& display) override;

private:
    GameReadOutWindow** m_ownerSlot;
    std::vector<GameTextLine> m_lines;
};

// A text the driving HUD drew: the font's text with its left end and
// baseline at (x, y) on screen, at the scale, in its colour (RGBA) with its
// alpha multiplied by alpha.
struct GameHUDText
{
    std::string font;
    std::string text;
    float x = 0.0f, y = 0.0f;
    float scale = 1.0f;
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
};

// The HUD's own texts in the world's window system: what the driving HUD
// draws each frame in text (its floating messages, rising, shrinking and
// fading as they age; the paused caption; the location read-out) and the
// open prompt's keys, in a window over the whole screen that takes no focus
// and lets every mouse move and click through. It stands over the
// navigation markers and the HUD's panels and under the read-out, the
// dialogs and the menus. Each text is drawn in its font with its left end
// and baseline where the HUD put it, at its scale (the fonts are laid out at
// three times their drawn size), with a dark shadow one pixel down and right
// faded as the text is.
//
// The window system owns it; the owner slot is cleared when it goes.
// World thread.
class GameHUDTextWindow final : public GameScreenWindow
{
public:
    static constexpr int32_t kZLevel = 1050;

    GameHUDTextWindow(UIWindowSystem& system, GameHUDTextWindow** ownerSlot);
    ~GameHUDTextWindow() override;

    // The texts of the frames from now on.
    void SetTexts(std::vector<GameHUDText> texts) { m_texts = std::move(texts); }
    const std::vector<GameHUDText>& GetTexts() const { return m_texts; }
    // The width the font draws the text at scale 1 (in its thirds of a
    // pixel); an estimate when the font is not installed.
    static float MeasureText(const std::string& font, const std::string& text);

    void Draw(DisplayInterface& display) override;

private:
    GameHUDTextWindow** m_ownerSlot;
    std::vector<GameHUDText> m_texts;
};

// The HUD's panels as real widgets in the world's window system: the
// driver bar with its scroll buttons, the driver order bar, the mini map
// in its driving form (hidden until map view, then over the whole view and
// following the train) and the score element (the session's scripts' text,
// right-aligned on a dark band at the top right below the menu bar's strip;
// hidden while the text is empty or the interface is hidden). They leave the window system when the
// panels go.
class GameHUDPanels final : public DrivingHUDPanels, public DriverBarHUD
{
public:
    static constexpr float kScaleFactor = 4.8694687f;
    // The score element: its font, its band's width and height, and its
    // distance from the screen's right edge and top.
    static constexpr const char* kScoreFont = "font21";
    static constexpr float kScoreWidth = 320.0f, kScoreHeight = 32.0f, kScoreMargin = 12.0f, kScoreTop = 44.0f;
    static constexpr float kScoreBand[4] = {0.0f, 0.0f, 0.0f, 0.45f};
    // The driver bar's scroll buttons' skin (data/skins "driver-bar-scroll").
    static constexpr KUID kScrollButtonSkin{-1, 990104, 127};

    GameHUDPanels(UIWindowSystem& system, GameDriverHUDWorld& hudWorld, GameMiniMapWorld& mapWorld);
    ~GameHUDPanels() override;
    GameHUDPanels(const GameHUDPanels&) = delete;
    GameHUDPanels& operator=(const GameHUDPanels&) = delete;

    // DrivingHUDPanels.
    void SetBarsVisible(bool on) override;
    bool GetBarsVisible() const override { return m_barsVisible; }
    void SelectDriverId(int32_t id) override;
    int32_t GetSelectedDriverId() const override { return m_selectedDriver; }
    void ScrollDriverBar(float delta) override;
    float GetDriverBarScroll() const override;
    void Layout(float width, float height) override;
    bool HasMiniMap() const override { return true; }
    float GetMapScale() const override;
    void SetMapScale(float scale) override;
    float ConvertScale(float value) const override;
    void SetMapHeading(float radians) override;
    bool MapTurnsWithView() const override;
    void SetMapVisible(bool on) override;
    bool IsMapVisible() const override;
    // The bottom of the map's options button while the map shows it (0
    // otherwise): the read-out at the view's top left stands below it.
    float MapControlsBottom() const;
    float GetMapOpacity() const override { return IsMapVisible() ? 1.0f : 0.0f; }
    void FocusMap() override;
    void SetMapFollowTarget(DrivingTrain* train) override;
    void SetScore(const std::string& text) override;
    std::string GetScore() const override;
    void SetInterfaceVisible(bool on) override;
    bool GetInterfaceVisible() const override { return m_interfaceVisible; }

    // DriverBarHUD.
    IDriverOrderBar* GetOrderBar() override { return m_orderBar; }
    IElement* GetScrollUpButton() override;
    IElement* GetScrollDownButton() override;
    bool IsShown() const override { return m_barsVisible; }

    // A driver's own order menu (its portrait's right click) in the window
    // system; null when it had nothing to offer. Menus still open when the
    // panels go are ended first.
    const void* OpenDriverMenu(DriverScript& driver, int32_t x, int32_t y);
    void CancelDriverMenu(const void* menu);
    std::vector<IDriverOrderMenu*> OpenDriverMenus() const
    {
        std::vector<IDriverOrderMenu*> open;
        for (const auto& entry : m_menus)
            open.push_back(entry.first);
        return open;
    }

    // Once a tick, after the HUD world's refresh: with no driver selected
    // (or the selected one gone), the first listed one is, and the order bar
    // shows its queue.
    void Refresh();

    IDriverBar* GetDriverBar() const { return m_driverBar; }
    IMiniMap* GetMiniMap() const { return m_map; }
    IStatic* GetScoreElement() const { return m_score; }

private:
    UIWindowSystem& m_system;
    GameDriverHUDWorld& m_hudWorld;
    GameMiniMapWorld& m_mapWorld;
    IMiniMap* m_map = nullptr;
    IDriverOrderBar* m_orderBar = nullptr;
    IDriverBar* m_driverBar = nullptr;
    IButton* m_scrollUp = nullptr;
    IButton* m_scrollDown = nullptr;
    IStatic* m_score = nullptr;
    bool m_barsVisible = true;
    bool m_interfaceVisible = true;
    int32_t m_selectedDriver = -1;
    // Hears a driver's menu end: the panels forget it, the driver is told.
    class MenuListener final : public NuMessageRecipient
    {
    public:
        MenuListener(GameHUDPanels& panels, DriverScript& driver) : m_panels(panels), m_driver(driver) {}
        int HandleMessage(NuMessageData& message) override;

    private:
        GameHUDPanels& m_panels;
        DriverScript& m_driver;
    };
    // The drivers' open menus and their listeners (a listener outlives its menu).
    std::map<IDriverOrderMenu*, std::unique_ptr<MenuListener>> m_menus;
    std::vector<std::unique_ptr<MenuListener>> m_spentListeners;
};

} // namespace game
