#pragma once

#include "DrivePick.h"
#include "DrivePng.h"
#include "DriveRenderer.h"
#include "DriveSession.h"
#include "exceptions/DlgException.h"
#include "keymap/KeyboardMap.h"
#include "spline/CubicSegment.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AppDriveWindowButtons;

namespace game {

class GameCabAssets;
class GameModule;
class GameSessionWorld;
struct GameTestTrackRequest;

// A line of text over a frame, in pixels of the window's client area.
struct GameTextLine
{
    std::string text; // UTF-8
    int32_t x = 0;
    int32_t y = 0;
    int32_t size = 16; // pixel height of the font
    uint32_t rgb = 0xFFFFFF;
    // Drawn into the picture already (by the window system, under its menus):
    // the window shows the picture as it is.
    bool drawn = false;
    bool operator==(const GameTextLine&) const = default;
};

// A filled rectangle under the text, in pixels of the client area.
struct GameBox
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t rgb = 0;
    bool operator==(const GameBox&) const = default;
};

// What a world shows in its window: a picture drawn through the render
// server (none: the background colour fills the window) and the interface's
// text over it.
struct GameFrame
{
    drive::DrivePicture picture;
    uint32_t background = 0x101820;
    std::vector<GameBox> boxes;
    std::vector<GameTextLine> lines;
    // The loading screen's frame, shown as it is while a module opens or a
    // world loads (no interface over it).
    bool loading = false;
};

// What a game world asks of the window that owns it. Both calls come from
// the world's thread.
class GameWorldOwner
{
public:
    virtual ~GameWorldOwner() = default;
    // A message for the window's main-thread handling
    // ("close-holvar-interface-module" with "close-window").
    virtual void PostToOwner(const std::string& message, const std::string& parameter) = 0;
    // The newest frame; the window shows it on its next paint.
    virtual void Present(GameFrame frame) = 0;
};

// One track stretch of a route: its curve, relative to the corner of its
// reference cell, and that cell.
struct GameTrackPiece
{
    CubicSegment curve;
    int16_t cellX = 0;
    int16_t cellY = 0;
};

// A drive as the driving module runs it: made, stepped, steered, drawn and
// dropped on the world's thread.
class GameDrive
{
public:
    virtual ~GameDrive() = default;
    virtual void Step(float seconds) = 0;
    // Driving begins: the drive's road traffic starts afresh.
    virtual void RespawnTraffic() {}
    // While paused, in place of Step: the drive world's scripts alone, their
    // clock moved by the seconds given (none), so their windows' messages arrive.
    virtual void StepScripts(float seconds) { (void)seconds; }
    virtual void SetThrottle(float throttle) = 0;
    // 0 backward, 1 neutral, 2 forward.
    virtual void SetReverser(int32_t reverser) = 0;
    virtual void SetBrake(bool on) = 0;
    // A steam locomotive's cab handles: its regulator (0 .. 1) and its
    // reverser (-1 .. 1); a train led by no steam locomotive takes neither.
    virtual void SetRegulator(float opening) { (void)opening; }
    virtual void SetSteamReverser(float position) { (void)position; }
    // The vehicle whose cab the picture is seen from: its place in a train
    // (0 the player's, 1 onwards the standing trains); -1 none.
    virtual void SetCabView(int32_t train, int32_t place) { (void)train, (void)place; }
    // The placed object (world-list id) whose cab of that interior the
    // picture is seen from; drive::kDriveNoObject none.
    virtual void SetObjectCabView(uint32_t object, const KUID& interior) { (void)object, (void)interior; }
    // The player train's horn, while on (the drive's own horn timing).
    virtual void SoundHorn(bool on) { (void)on; }
    // The player train's headlights switched (its vehicles' lights burn at its ends).
    virtual void SetHeadlights(bool on) { (void)on; }
    virtual double TrackDistance() const = 0;
    // Metres a second.
    virtual float Speed() const = 0;
    virtual bool Derailed() const = 0;
    // The player train's vehicles, front first, as the last step left them.
    virtual std::vector<drive::DriveVehicleView> Vehicles() const = 0;
    // False with the reason.
    virtual bool Draw(drive::DrivePicture& picture, std::string& error) = 0;
    // The camera later draws are seen from; null goes back to the drive's
    // own view over the route.
    virtual void SetView(const drive::DriveView* view) { (void)view; }
    // The route's track stretches (none when the drive has no track).
    virtual std::vector<GameTrackPiece> TrackPieces() { return {}; }
    // Where the vehicles' cab interiors are read from (null: the vehicles have no cabs).
    virtual GameCabAssets* CabAssets() { return nullptr; }
    // The drive's drivers as its last load, step or order left them (copies;
    // none when the drive has no driver).
    virtual std::vector<drive::DriveDriverView> Drivers() const { return {}; }
    // An order of the drive's (DriveSessionDrivers.h) for its driver: queued
    // behind its orders, or with now in place of them; false when refused.
    virtual bool GiveOrder(const std::string& order, bool now)
    {
        (void)order;
        (void)now;
        return false;
    }
    // The drive's standing trains' vehicles, front first, one list a train
    // (trains 1 onwards: the player's is 0); none by default.
    virtual std::vector<std::vector<drive::DriveVehicleView>> StandingTrains() const { return {}; }
    // Their ids in the drive world's train list, in the same order (none by default).
    virtual std::vector<uint32_t> StandingTrainIds() const { return {}; }
    // The driver of the id moves into the vehicle at a place of a train (0
    // the player's, 1 onwards the standing ones), as "move-to-train" asks;
    // false when the drive refuses it (no engine there, no such vehicle).
    virtual bool MoveDriver(uint32_t driver, int32_t train, int32_t place)
    {
        (void)driver, (void)train, (void)place;
        return false;
    }
    // The placed objects on the track a drive-to order can go to.
    virtual std::vector<drive::DriveDestinationView> Destinations() const { return {}; }
    // A drive-to order to one of them (by id); false when refused.
    virtual bool GiveDriveTo(uint32_t id, bool now)
    {
        (void)id;
        (void)now;
        return false;
    }
    // The driver keeps the queued orders of these numbers, in this order;
    // false when refused.
    virtual bool ArrangeOrders(const std::vector<uint32_t>& numbers)
    {
        (void)numbers;
        return false;
    }
    // The driver's tracking-camera view: the placed camera nearest the
    // player's train that sees it, the vehicle at the place given (front
    // first) followed (DriveSession::ChoosePlacedCamera); false when none
    // sees the train or the drive has no placed cameras.
    virtual bool ChoosePlacedCamera(size_t focus, drive::DrivePlacedCameraView& out)
    {
        (void)focus, (void)out;
        return false;
    }
    // The driver views through no placed camera any more.
    virtual void ReleasePlacedCamera() {}
    // The route's placed objects as the last load or step left them (signals' and levers' states).
    virtual std::vector<drive::DriveSceneryView> Scenery() const { return {}; }
    // The placed object of a world-list id: its asset, where it stands and
    // its heading (radians about the vertical); false for none.
    virtual bool PlacedObject(uint32_t id, KUID& asset, WorldCoordinate& at, float& yaw)
    {
        (void)id, (void)asset, (void)at, (void)yaw;
        return false;
    }
    // The driver's queue repeats its orders or not; false when refused.
    virtual bool SetRepeat(bool on)
    {
        (void)on;
        return false;
    }
    // The order menu entries the drive's driver commands offer the driver of
    // the id (DriveSession::CommandMenu); none without commands.
    virtual std::vector<drive::DriveCommandItem> CommandMenu(uint32_t driver)
    {
        (void)driver;
        return {};
    }
    // A pick of one of those entries, sent from the driver to the entry's
    // node (DriveSession::PostCommandMessage); false when nothing was sent.
    virtual bool PostCommandMessage(uint32_t driver, uint32_t node, const std::string& major, const std::string& minor)
    {
        (void)driver;
        (void)node;
        (void)major;
        (void)minor;
        return false;
    }
    // The menu bar's Achievements: the achievements library of the drive's
    // world shows its window (GameAchievements); false when it could not.
    virtual bool ShowAchievements() { return false; }
    // The driver's time shortcut: the drive world's achievements library
    // tracks nothing more (GameAchievements); false when it could not be told.
    virtual bool DisableAchievementTracking() { return false; }
    // Runs body on the drive world's thread with its world and waits; false
    // before a load made one.
    virtual bool WithWorldState(const std::function<void(W2WorldState&)>& body)
    {
        (void)body;
        return false;
    }
    // A copy of the drive world's script-exception log, newest first (none
    // when its world keeps no log).
    virtual std::vector<ScriptExceptionRecord> ScriptExceptions() { return {}; }
    // While the exception dialog is open the log takes nothing new.
    virtual void SetScriptExceptionDialogOpen(bool open) { (void)open; }
    // A click at a pixel of the picture seen from the view (null: the drive's
    // own) given to the placed object it shows (a junction lever throws its
    // junction); false when none was there or it took no click.
    virtual bool ClickAt(const drive::DriveView* view, int32_t width, int32_t height, float x, float y)
    {
        (void)view, (void)width, (void)height, (void)x, (void)y;
        return false;
    }
    // What a pixel of the picture seen from the view (null: the drive's own)
    // shows among the placed objects that take clicks, for the driver's
    // pointer to hover (its hint) and to weigh against the train's vehicles
    // (its distance); found false when none is there. False when the drive
    // cannot tell: a click then goes to ClickAt unweighed, and nothing hovers.
    virtual bool PointAt(const drive::DriveView* view, int32_t width, int32_t height, float x, float y, bool& found,
                         drive::DrivePicked& picked)
    {
        (void)view, (void)width, (void)height, (void)x, (void)y, (void)found, (void)picked;
        return false;
    }
    // The pointer hovers the placed object of the id (DrivePicked::id): its
    // name label is asked for; false when the drive has no such object.
    virtual bool RequestNameLabel(uint32_t id)
    {
        (void)id;
        return false;
    }
    // The right-click menu of the placed object of the id: (item id, "$"
    // text key) in order, none when it has no menu; a chosen item goes to
    // the object (false: it did not act).
    virtual std::vector<std::pair<std::string, std::string>> ObjectContextMenu(uint32_t id)
    {
        (void)id;
        return {};
    }
    virtual bool ChooseObjectMenuItem(uint32_t id, const std::string& item)
    {
        (void)id, (void)item;
        return false;
    }
    // The ground under a pixel of the picture seen from the view (null: the
    // drive's own); false when its ray meets no loaded ground, or the drive
    // has none.
    virtual bool GroundAt(const drive::DriveView* view, int32_t width, int32_t height, float x, float y,
                          WorldCoordinate& at)
    {
        (void)view, (void)width, (void)height, (void)x, (void)y, (void)at;
        return false;
    }
    // A script message ("Interface-Event" / "Mouse-Enter" ...) posted to
    // what the driver's pointer hovers: the vehicle of the player's train at
    // that place when vehicle is 0 or more, else the placed object of the id
    // (DrivePicked::id); false when it has no script node to take it.
    virtual bool PostObjectMessage(int32_t vehicle, uint32_t object, const std::string& major,
                                   const std::string& minor)
    {
        (void)vehicle, (void)object, (void)major, (void)minor;
        return false;
    }
    // The drive world's scripts take the driver's left clicks: World has a
    // target observer (DriveSession::HasClickObserver).
    virtual bool HasClickObserver() { return false; }
    // A left click on the vehicle of the player's train at that place
    // (vehicle 0 or more), else on the placed object of the id, posted to
    // that observer; false when nothing was posted.
    virtual bool PostLeftClick(int32_t vehicle, uint32_t object)
    {
        (void)vehicle, (void)object;
        return false;
    }
    // A left click at a pixel of the picture seen from the view (null: the
    // drive's own) searched on the track under it and reported to the drive
    // world's scripts (DriveSession::ReportTrackClick); false when no track
    // lies there.
    virtual bool ClickTrack(const drive::DriveView* view, int32_t width, int32_t height, float x, float y)
    {
        (void)view, (void)width, (void)height, (void)x, (void)y;
        return false;
    }
    // Where the object stands that the last click's object asked the
    // driver's camera to look at (a signal's hint object), taken once; false
    // when that click asked for none.
    virtual bool TakeClickFocus(WorldCoordinate& at)
    {
        (void)at;
        return false;
    }
    // The placed object (its id in the drive's object list) that the last
    // click's object asked the driver's camera to look from (a signal's hint
    // object's own camera target, a turntable's), where it stands, taken once;
    // false when that click asked for none or the drive has no link to target
    // it through (TakeClickFocus then tells where it stands).
    virtual bool TakeClickTarget(uint32_t& object, WorldCoordinate& at)
    {
        (void)object, (void)at;
        return false;
    }
    // The pointer (picture pixels, GameInterfaceLayer's buttons) for the
    // windows the drive world's scripts opened, which its frames show; true
    // when one of them took it (the module leaves it alone then).
    virtual bool OnWindowPointer(float x, float y, uint32_t buttons)
    {
        (void)x;
        (void)y;
        (void)buttons;
        return false;
    }
    // A key (virtual-key code, KeyboardMap's modifier bits) for the window of
    // the drive world's scripts that holds the focus; true when it took the
    // key (the module leaves it alone then).
    virtual bool OnWindowKey(int32_t key, bool down, uint32_t modifiers)
    {
        (void)key;
        (void)down;
        (void)modifiers;
        return false;
    }
    // A typed character for that window; true when it took it.
    virtual bool OnWindowChar(uint32_t codePoint)
    {
        (void)codePoint;
        return false;
    }
    // The wheel (notches) for the window of the drive world's scripts the
    // pointer is over; true when the pointer is over one (the camera does
    // not zoom then).
    virtual bool OnWindowWheel(float notches)
    {
        (void)notches;
        return false;
    }
    // From now on the drive world's windows minimise to the game window's
    // menu bar: their buttons' calls go through the post (run later on the
    // game window's world's thread). Nothing without such windows.
    using WindowButtonPost = std::function<void(std::function<void(AppDriveWindowButtons&)>)>;
    virtual void LinkWindowButtons(WindowButtonPost post) { (void)post; }
    // The button of the minimised window with that id was clicked: the
    // window shows again.
    virtual void OnWindowRestore(uintptr_t id) { (void)id; }
    // The units the driving module shows (metric or not): the drive world's
    // scripts read the same.
    virtual void SetMetricMode(bool metric) { (void)metric; }
    // The driving module's vehicle-name display: the drive's vehicles show
    // their name labels while it is on (DriveSession::SetVehicleLabels).
    virtual void SetVehicleLabels(bool on) { (void)on; }
    // The drive world's on-screen help option (its world settings': on when
    // the world is made; a saved game or a script's
    // Interface.ShowOnScreenHelp sets the same). False without a world.
    virtual bool GetOnScreenHelp() { return false; }
    virtual void SetOnScreenHelp(bool on) { (void)on; }
    // The driving module's interface took a new size: the drive world's
    // scripts hear ("Interface", "LayoutChanged").
    virtual void PostLayoutChanged() {}
    // A key of the driver module, with its input contexts, for the control
    // sets of the drive's world (its scripts' key bindings).
    virtual void DispatchControlSetKey(uint32_t contextMask, const KeyboardMap::KeyEvent& event)
    {
        (void)contextMask;
        (void)event;
    }
    // The navigation points the drive's world's scripts made and the objects
    // they aim at, with their distances along the track from the train;
    // false when the drive has none to tell (the module keeps its own).
    virtual bool NavigationPoints(drive::DriveNavView& view) const
    {
        (void)view;
        return false;
    }
    // The train's own handles and who holds them; false when the drive does not tell.
    virtual bool Handles(drive::DriveHandlesView& handles) const
    {
        (void)handles;
        return false;
    }
    // What the drive world's scripts ask of the driving module's HUD, which
    // the module serves each tick (null: the drive's world runs no scripts).
    virtual drive::DriveInterfaceLink* InterfaceLink() { return nullptr; }
    // The drive saved as a saved-game asset named name (over the saved game
    // overwrite when not null), with the picture as its thumbnail (null:
    // none); its KUID, or the null KUID with the reason. A drive that keeps
    // no saved games refuses (CanSaveGames).
    virtual bool CanSaveGames() const { return false; }
    // The installed saved games of the drive's session a save may go over.
    virtual std::vector<drive::DriveSession::SavedGame> SavedGames() const { return {}; }
    virtual KUID SaveGame(const std::string& name, const KUID& overwrite, const drive::DriveSavePicture* picture,
                          std::string& error)
    {
        (void)name, (void)overwrite, (void)picture;
        error = "this drive keeps no saved games";
        return KUID::Null();
    }
};

// Makes the drive the main menu's Drive entry starts.
class GameDriveSource
{
public:
    virtual ~GameDriveSource() = default;
    // Null with the reason when the route, the session or the renderer
    // could not be loaded.
    virtual std::unique_ptr<GameDrive> Open(int32_t width, int32_t height, std::string& error) = 0;
    // The drive of a saved game, resumed where it was saved; null with the
    // reason (the saved game's own message when it cannot be read). A source
    // without saved games has none.
    virtual std::unique_ptr<GameDrive> Resume(const KUID& savedGame, int32_t width, int32_t height,
                                              std::string& error);
    // The driver's key bindings (command name and key).
    virtual std::vector<KeyboardMap::KeyBinding> DriverKeys() = 0;
    // Later drives, edits and test tracks are over this route and session
    // (a null route: the session's own; a null session: the route's drive
    // of the sample session). A source of one fixed drive keeps it.
    virtual void LoadContent(const KUID& route, const KUID& session) { (void)route, (void)session; }
    // The route editor module of the world over the source's route (with
    // session editing when sessionMode); null with the reason when the route
    // does not load. A source without an editor has none.
    virtual std::unique_ptr<GameModule> OpenPlanner(GameSessionWorld& world, bool sessionMode, int32_t width,
                                                    int32_t height, std::string& error);
    // The route editor module of the world on a new route (named first,
    // saved as a new asset); null with the reason. None without an editor.
    virtual std::unique_ptr<GameModule> OpenNewRoute(GameSessionWorld& world, int32_t width, int32_t height,
                                                     std::string& error);
    // The test track (GameTestTrack.h) over the source's route with the
    // request's course and vehicle; null with the reason. A source without
    // a test track has none.
    virtual std::unique_ptr<GameModule> OpenTestTrack(GameSessionWorld& world, const GameTestTrackRequest& request,
                                                      std::string& error);
};

// Reads a key-binding file: a command name and its key text (KeyboardMap's
// ParseKeyText, in double quotes) on each line; blank lines and lines
// starting with ';' are skipped. A line whose key names nothing is skipped
// and counted in rejected.
std::vector<KeyboardMap::KeyBinding> ParseKeyBindings(const std::string& text, int32_t* rejected = nullptr);

// The interface text of a "$" key.
using GameLocaliser = std::function<std::string(const std::string& key)>;

} // namespace game
