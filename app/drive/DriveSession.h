#pragma once

#include "DriveInterfaceLink.h"
#include "DriveSessionDrivers.h"
#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"
#include "math/ZelMatrix4.h"
#include "memory/CXAutoReference.h"
#include "mesh/ClientMesh.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CarControls;
class CXStream;
class Ground;
class MapKindBase;
struct MeshObjectWorld;
class W2WindowSystem;
class TrainControls;
class TrainVehicle;
class W2WorldState;
class WorldCel;
class WorldList;

namespace drive {

class DriveLampCoronas;
class DriveMeshObjects;

// A train standing on the route besides the player's, without a driver:
// its vehicles front first (each forward, coupled one behind another), its
// front on a track stretch at a distance along it.
struct DriveStandingTrain
{
    std::vector<KUID> vehicles;
    uint32_t stretch = 0;
    float distance = 0.0f;
};

// What a drive is told to load: a route and a session asset (the session
// names its route when the route is null).
struct DriveRequest
{
    KUID route = KUID::Null();
    KUID session = KUID::Null();
    // The driver's first order in place of the session's (empty: the session's),
    // and for "drive-to" the asset of the placed object it goes to (the
    // session's "order-target" when null).
    std::string order;
    KUID orderTarget = KUID::Null();
    // The driver commands ("drivercommand" assets) the world offers its
    // drivers in place of the session's "driver-commands" (empty: the session's).
    std::vector<KUID> commands;
    // Makes, on the world's thread, the window system of the world's
    // interface module, where its scripts' browser windows open (none: the
    // world has no windows, and a script's browser is refused).
    std::function<std::unique_ptr<W2WindowSystem>(W2WorldState&)> windows;
    // The session rules ("behavior" assets) the world runs in place of the
    // session's "rules" (empty: the session's).
    std::vector<KUID> rules;
    // A driving module with a HUD will show the drive: its scripts find a HUD
    // from the load on (the session's rules start before the module does),
    // their calls kept for the module's first tick (InterfaceLink).
    bool hud = false;
    // The player's train's vehicles, front first, in place of the session's
    // "consist" (empty: the session's, or the saved game's below).
    std::vector<KUID> consist;
    // A saved game of a drive to resume (its "parent-asset" is the session
    // driven, which names the route; route and session above are not read):
    // the drive loads as the session starts with the train the saved game
    // keeps, then takes the saved game's state, its train standing where it
    // stood with its handles (a steam cab's too). A consist named with it
    // must be the saved game's train.
    KUID savedGame = KUID::Null();
    // Trains that stand on the route from the start, braked, in this order,
    // in place of the session's (its "drive" block's "standing" soups; a
    // saved game keeps none of them).
    std::vector<DriveStandingTrain> standing;
};

// A picture a saved game keeps as its thumbnail (rows top down, 0xAARRGGBB).
struct DriveSavePicture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// One vehicle of the player's train as a frame shows it: its asset, its
// ends on the ground plane and its height.
struct DriveVehicleView
{
    KUID kuid;
    WorldCoordinate front;
    WorldCoordinate rear;
    // A steam locomotive: its cab works its plant's regulator and reverser.
    bool steam = false;
    // The force its own traction last gave it (N, negative backward; the
    // realistic model's, which the player's train runs in: 0 for a car
    // without a traction motor).
    float tractiveForce = 0.0f;
    // The running number it carries ("" for none).
    std::string runningNumber{};
    // It stands turned in its train: its front end toward the train's rear.
    bool reversed = false;
};

// No placed object (DriveSceneryView::id, DriveMeshView::placedObject,
// DriveView::hiddenObject).
inline constexpr uint32_t kDriveNoObject = 0xFFFFFFFFu;

// The world-item classes of the objects on the track: signals ("sgOb"),
// junction levers ("jnOb") and plain trackside objects ("tsO2").
inline constexpr uint32_t kDriveSignalClass = 0x73674F62;
inline constexpr uint32_t kDriveLeverClass = 0x6A6E4F62;
inline constexpr uint32_t kDriveTracksideClass = 0x74734F32;
// Level crossings ("obCr").
inline constexpr uint32_t kDriveCrossingClass = 0x6F624372;

// A lit light's corona as a frame shows it (a signal's): where its
// attachment point stands (metres in cell (0, 0)'s frame), its brightness
// (above 0), the texture it shows (an asset's file), its reach (metres: none
// shows from farther, and from nearer than the near distance) and its three
// sizes (object size, maximum size multiplier, multiply distance).
struct DriveCoronaView
{
    float position[3] = {0, 0, 0};
    float brightness = 0.0f;
    KUID textureAsset;
    std::string textureFile;
    float farDistance = 0.0f;
    float nearDistance = 0.0f;
    float objectSize = 0.0f;
    float maximumSizeMultiplier = 1.0f;
    float multiplyDistance = 1.0f;
    // The light's colour over its texture's (a vehicle's headlight or ditch
    // light colour; white for a signal's lamp).
    float tint[3] = {1.0f, 1.0f, 1.0f};
    // The place in the player's train (front first) of the vehicle whose
    // light it is; -1 for other objects.
    int32_t vehicle = -1; // A standing train's vehicle's: that train (1 onwards, as
    // DriveSession::FindTrainVehicle counts them) and the vehicle's place
    // in it, front first; -1 for others.
    int32_t standingTrain = -1;
    int32_t standingPlace = -1;
};

// One live particle of the player's train's effects (its exhaust smoke):
// where it stands (metres in cell (0, 0)'s frame), its drawn size (metres
// across) and its colour (alpha: how faded it is), and the place in the
// train of the vehicle whose effect made it.
struct DriveParticleView
{
    float position[3] = {0, 0, 0};
    float size = 0.0f;
    float colour[4] = {1, 1, 1, 1};
    int32_t vehicle = -1; // A standing train's vehicle's: that train (1 onwards, as
    // DriveSession::FindTrainVehicle counts them) and the vehicle's place
    // in it, front first; -1 for others.
    int32_t standingTrain = -1;
    int32_t standingPlace = -1;
};

// The headlight beam of a vehicle of the player's train while it lights the
// world (its headlight burning at night): a spot light standing 2 m over its
// lit end's coupler point (metres in cell (0, 0)'s frame), shining along the
// body's length that way (a unit vector), in its colour, with its intensity
// and cone (radians from its axis); the place in the train of its vehicle.
struct DriveBeamView
{
    float position[3] = {0, 0, 0};
    float direction[3] = {1, 0, 0};
    float colour[3] = {1, 1, 1};
    float intensity = 0.0f;
    float coneAngle = 0.0f;
    int32_t vehicle = -1;
};

// The texture file of a texture group's entry (its "textures" container's
// tag of that number); empty when the group is not installed or lacks it.
std::string DriveTextureGroupFile(const KUID& group, int32_t entry);

// One placed object of the route: its asset, where it stands, its heading
// (radians; an object on the track faces along it), its world-item class
// and the entry of its asset's mesh table it shows.
struct DriveSceneryView
{
    // Its world-list id.
    uint32_t id = kDriveNoObject;
    KUID kuid;
    WorldCoordinate position;
    float yaw = 0.0f;
    uint32_t classId = 0;
    std::string mesh = "default";
    // A signal's state (0 red, 1 orange, 2 green; -1 for other objects) and
    // the reason its logic gave.
    int32_t signalState = -1;
    std::string reason;
    // A signal's lit lights' coronas (none where its meshes lack a light's
    // point or its texture is not installed).
    std::vector<DriveCoronaView> coronas;
    // A level crossing's state (0 open, 1 closing, 2 closed, 3 opening); -1 for other objects.
    int32_t crossingState = -1;
    // A junction lever's direction (0 left, 1 ahead, 2 right); -1 for other objects.
    int32_t junctionDirection = -1;
    // Its meshes are the world's: a mesh object of the world shows them
    // (DriveMeshView) while the camera's reach shows it.
    bool worldMeshes = false;
    // A plain object on the track that is a track mark or a trigger (its
    // asset's or its own), the name it goes by (its own, else its default
    // "Trackmark <id>" or "Trigger <id>", as scripts name it) and the
    // track's unit tangent there (x, y) in the way it faces; the map draws
    // marks along the track. Other objects: neither, no name.
    bool trackMark = false;
    bool trigger = false;
    std::string name;
    float tangent[2] = {1.0f, 0.0f};
};

// One car of the road traffic: its asset, where it stands on the road
// (metres in cell (0, 0)'s frame, its lane's offset and height included)
// and its heading (radians from the y axis towards -x, as objects turn).
struct DriveCarView
{
    KUID kuid;
    float position[3] = {0, 0, 0};
    float yaw = 0.0f;
    float speed = 0.0f;
    // Stopping for a level crossing that is not open (or behind a car that is).
    bool held = false;
};

// One mesh a mesh object of the drive's world shows: its asset, the entry of
// the asset's mesh table, where it stands (metres in cell (0, 0)'s frame)
// and how it is turned (a unit quaternion x, y, z, w).
struct DriveMeshView
{
    KUID kuid;
    std::string mesh;
    float position[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};
    // The client mesh a world's mesh object shows (made from its loaded
    // levels); null: the frame reads the asset's mesh file (a cab's interior).
    CXAutoReference<ClientMesh> geometry;
    // The texture file of each chunk of its nearest level (its material's
    // first, or the file a texture replacement put in its place), which gives
    // the chunk its colour in the frame; "" for none.
    std::vector<std::string> chunkTextures;
    // The asset whose file each chunk's texture is: null for the mesh's own
    // (kuid), another for a replacement from a texture group's asset.
    std::vector<KUID> chunkTextureAssets;
    // The place in the player's train (front first) of the vehicle whose
    // mesh this is; -1 for other objects.
    int32_t vehicle = -1;
    // A standing train's vehicle's: that train (1 onwards, as
    // DriveSession::FindTrainVehicle counts them) and the vehicle's place
    // in it, front first; -1 for others.
    int32_t standingTrain = -1;
    int32_t standingPlace = -1;
    // The placed object (its world-list id) whose meshes, or what hangs on
    // them, this is; kDriveNoObject for a vehicle's or another's.
    uint32_t placedObject = kDriveNoObject;
    // The skinning matrices its animation last posed it with (one per bone
    // of its first level, rows as Zel::Matrix4); empty: drawn as made.
    std::vector<Zel::Matrix4> skinning;
};

// A placed camera the driver views the train through: its object id, where
// it stands and the point it looks at (a static camera's own look-at point,
// a tracking one's the vehicle it follows).
struct DrivePlacedCameraView
{
    uint32_t id = 0;
    bool tracking = false;
    // Chosen because a script asked to view through it (World.SetCamera).
    bool scripted = false;
    WorldCoordinate eye;
    WorldCoordinate target;
    // Its scene camera in the drive's camera manager (0: none made) and the
    // unit direction that camera looks in.
    int32_t sceneCamera = 0;
    WorldCoordinate::Vector look{0, 0, 0};
};

// A placed object on the track a drive-to order can go to: its object id,
// asset and the name it goes by (its own, else its default name, as a track
// mark's "Trackmark 30", else its asset's with its id).
struct DriveDestinationView
{
    uint32_t id = 0;
    KUID kuid = KUID::Null();
    std::string name;
};

// The player's train's handles as they stand (throttle 0 .. 1, reverser 0
// backward, 1 neutral, 2 forward, the train brake applied) and who holds
// them: the name of the driver who drives the train or brakes it to a stand
// (the player's own controls refused meanwhile), empty while the player has them.
// When the train's first locomotive is a steam one, its plant's regulator
// (0 shut .. 1 wide open) and its valve gear's reverser (-1 full backward
// .. 1 full forward, as the plant reads it back in steps of its cut-off).
struct DriveHandlesView
{
    float throttle = 0.0f;
    int32_t reverser = 1;
    bool brake = false;
    std::string driver;
    bool steam = false;
    float regulator = 0.0f;
    float steamReverser = 0.0f;
};

// An object a navigation point of the drive's world aims at (a track mark,
// a trigger or a vehicle), as the last load or step left it: its name, where
// it stands, and its distance along the track from the player's train's
// front vehicle in the train's direction of travel (negative: behind),
// following the junctions as set, within kDriveNavSearch metres either way;
// beyond that, the straight line between the two. No train: no distance.
struct DriveNavTargetView
{
    uint32_t id = 0;
    std::string name;
    bool isVehicle = false;
    WorldCoordinate position;
    bool hasDistance = false;
    float trackDistance = 0.0f;
    // Found along the track (not the straight line).
    bool alongTrack = false;
};

inline constexpr float kDriveNavSearch = 2000.0f;

// The navigation points of the drive's world: their sets as their stream
// record (NavPoints::Save) and the objects their points aim at. Empty
// without navigation points in the world.
struct DriveNavView
{
    bool present = false;
    std::vector<uint8_t> record;
    std::vector<DriveNavTargetView> targets;
};

namespace session {
// Each placed object of a list as a frame shows it, in the list's order
// (world thread); the road's cars are the traffic's, not scenery. A
// signal's lit coronas are those of the mesh objects' lamps given (none
// without them).
void CollectScenery(const WorldList& list, const DriveMeshObjects* meshes, std::vector<DriveSceneryView>& views);
inline void CollectScenery(const WorldList& list, std::vector<DriveSceneryView>& views)
{
    CollectScenery(list, nullptr, views);
}
// The same with the lamps' coronas of another mesh-object world (the route
// editor's), whose render space stands at the origin's cell.
void CollectScenery(const WorldList& list, const DriveLampCoronas* lamps, int16_t originX, int16_t originY,
                    std::vector<DriveSceneryView>& views);
// The placed object CollectScenery makes a view of: a map object that is no road car.
bool IsScenery(const WorldListItem* item);
// The placed objects on the track of a list (world thread).
void CollectDestinations(const WorldList& list, std::vector<DriveDestinationView>& out);
// Where the object stands that a placed object asked the driver's camera to
// look at since the last call (MapKindWorld::FocusDriverCamera), and its id
// in the object list, taken once; false when none asked (world thread).
bool TakeCameraFocus(W2WorldState& world, WorldCoordinate& at, uint32_t& id);
} // namespace session

// A drive: a world (W2WorldState) of its own holding the route whole: the
// route's track network in the world's track cell, its ground in the world's
// ground, its objects file in the world's object list, and the vehicles'
// part of the world (the world's map-object kinds find their world through
// it) with the player's train, made of the session's consist by the train
// list at the session's start on the track; the session's driver character
// seated in it (DriveDrivers: the world's driver list) with the session's
// order as its first (the orders of DriveSessionDrivers.h; "drive" hands
// the controls to the player). The world runs no frames of its own: each
// step of the drive is a job on the world's thread that updates the world's
// replication manager (when the world has one), then steps the trains, the
// vehicles, the signals and the drivers at the fixed step given, so two
// drives with the same inputs go the same way. Its signals take their
// aspects from the track ahead (MOSignalBlockLogic).
//
// The track distance is measured from the train's front on the track, step
// by step along the track; the physics distance is the sum of the train's
// speed times each step, so the two can be held against each other.
//
// One thread calls it (the drive's); the world's contents are touched only
// on the world's thread, in jobs the calls wait for. What the readers answer
// was copied out of the world at the end of the last load or step.
class DriveSession
{
public:
    DriveSession();
    ~DriveSession();
    DriveSession(const DriveSession&) = delete;
    DriveSession& operator=(const DriveSession&) = delete;

    // False, with the reason in error, when the route, its track or ground,
    // the session or the train could not be loaded or made.
    bool Load(const DriveRequest& request, std::string& error);
    // The throttle (0 .. 1) the player holds from now on. The player's
    // controls are refused while the train does not take them (its autopilot
    // drives: the driver's "drive-on").
    void SetThrottle(float throttle);
    // The reverser (0 backward, 1 neutral, 2 forward) and the train brake.
    void SetReverser(int32_t reverser);
    void SetBrake(bool on);
    // A steam locomotive's cab: its regulator (0 .. 1) and its reverser (-1
    // .. 1, the cut-off of its valve gear), on the train's first locomotive
    // when that is a steam one; its plant takes them from the cab, not from
    // the throttle (DriveHandlesView). Refused as the throttle is, and
    // without a steam locomotive.
    void SetRegulator(float opening);
    void SetSteamReverser(float position);
    // The vehicle whose cab the picture is seen from: its place (front
    // first) in a train (0 the player's, 1 onwards the standing trains, as
    // MoveDriver counts them), -1 for none: its own sounds heard from its cab
    // (its horn) play at the listener, and its cab interior (the vehicle's
    // "interior") has its script object in the world (DriveCabScript, its
    // control set's keys its own) until another or no cab is viewed.
    void SetCabView(int32_t train, int32_t place);
    // The player's train's vehicle so.
    void SetCabView(int32_t vehicle) { SetCabView(0, vehicle); }
    // The placed object (world-list id) whose cab, of that interior asset,
    // the picture is seen from, kDriveNoObject for none: the interior has its
    // script object in the world as a vehicle's cab's has, until another cab
    // or none is viewed; no vehicle is heard from its cab meanwhile.
    void SetObjectCabView(uint32_t object, const KUID& interior);
    // The interior asset of the cab whose script object the world holds (null: none).
    KUID CabScriptInterior();
    // The train's horn, sounded by its locomotives with a horn of their own
    // (their horns play on the world's sound manager, from their bodies).
    void SoundHorn(bool on);
    // Driving begins: the road traffic starts afresh, every car gone and one
    // in the middle part of each road that ends in a spawn point (Cars).
    void RespawnTraffic();
    // An order for the session's driver (DriveSessionDrivers.h): queued behind
    // its orders, or with now in place of them (the running one ends); false
    // for an unknown order or without a driver. "reverse" is not queued: the
    // driver turns the train round (after braking it to a stand) and drives on.
    bool GiveOrder(const std::string& order, bool now);
    // The session's driver's queue repeats (an order that ends goes to the
    // back) or not; an empty queue stays without. False without a driver.
    bool SetRepeat(bool on);
    // The session's driver keeps the queued orders of these numbers
    // (DriveOrderView::number), in this order; the others leave its queue.
    // A change of the front order ends the running one and starts the new
    // front. Unknown and repeated numbers are passed over; false without a
    // driver.
    bool ArrangeOrders(const std::vector<uint32_t>& numbers);
    // A drive-to order to the placed object of the id (Destinations); false
    // without a driver or such an object on the track.
    bool GiveDriveToObject(uint32_t id, bool now);
    // The placed objects on the track, read at the load (the route's objects
    // do not change while driving).
    std::vector<DriveDestinationView> Destinations() const { return m_destinations; }
    // A drive-to order to the first placed object of the asset on the track;
    // false without a driver or such an object.
    bool GiveDriveTo(const KUID& object, bool now);
    // The driver commands the world offers (DriveRequest::commands, else the
    // session's "driver-commands"), by their assets, in the order the world's
    // command list holds them: one whose asset is not installed, is no driver
    // command or whose script class does not resolve is not among them.
    std::vector<KUID> Commands() const { return m_commands; }
    // The session rules the world runs (DriveRequest::rules, else the
    // session's "rules"), by their assets, in the order of the world's rule
    // list: each made at the load in the world's script context, its script's
    // Init run (a rule may make the world's navigation points then). One
    // whose asset is not installed, is no rule or whose script does not take
    // its properties is not among them.
    std::vector<KUID> Rules() const { return m_rules; }
    // The entries the world's driver commands' scripts put in the order menu
    // of the driver of the id (DriveDriverView::id); none without such a
    // driver, commands or a script context (the program's scripts installed).
    std::vector<DriveCommandItem> CommandMenu(uint32_t driver);
    // A pick of one of those entries: its message sent at once from the
    // driver's script object to the entry's node (the command's script takes
    // it, and may give the driver an order, which takes over from the
    // player's "drive" as the drive's own orders do). False, nothing sent, without
    // such a driver or its script object, or when no game object has the node.
    bool PostCommandMessage(uint32_t driver, uint32_t node, const std::string& major, const std::string& minor);
    // A script message posted from an object's own node to itself, so that
    // its script's handlers hear it at the world's next message pass: the
    // vehicle of the player's train at that place (front first) when vehicle
    // is 0 or more, else the placed object of the id. False, nothing posted,
    // without such an object or when it has no node in the world's router.
    bool PostObjectMessage(int32_t vehicle, uint32_t object, const std::string& major, const std::string& minor);
    // The drive world's scripts gave World a target observer
    // (World.SetTargetObserver): the driver's left clicks go to it.
    bool HasClickObserver();
    // A left click on an object for that observer: ("Interface-Event",
    // "Left-Click") posted from the vehicle of the player's train at that
    // place (vehicle 0 or more), else from the placed object of the id, to
    // the observer. False, nothing posted, without an observer, such an
    // object or its node.
    bool PostLeftClickToObserver(int32_t vehicle, uint32_t object);
    // A left click on the ground at a point: the track within
    // kTrackClickReach of it (TrackPicking::NearestTrackpos) is the world's
    // last clicked track, and rail track reports ("Track", "LeftClick") to
    // the observer (GSOWorld::OnTrackClicked). False when no track is that near.
    static constexpr float kTrackClickReach = 8.0f;
    bool ReportTrackClick(const WorldCoordinate& ground);
    // The pointer hovers the placed object of the id: its name label is
    // asked for now (MapKindBase::RequestNameLabel), so that it shows over
    // the picture while it is asked for within a quarter second and fades
    // after (each Step steps the world's labels). False without such an object.
    bool RequestNameLabel(uint32_t object);
    // The right-click menu of the placed object of the id, as (item id, "$"
    // text key) in order (MapKindBase::HasContextMenu and its items; the
    // drive's drivers sit only in vehicles, so none is inside); empty when
    // it has none or there is no such object. A chosen item goes to the
    // object (MapKindBase::OnContextMenuItem): false when it did not act.
    // The placed object of a world-list id: its asset, where it stands and
    // its heading as a frame shows it (an object on the track along the
    // track); false for none.
    bool PlacedObject(uint32_t object, KUID& asset, WorldCoordinate& at, float& yaw);
    std::vector<std::pair<std::string, std::string>> ObjectContextMenu(uint32_t object);
    bool ChooseObjectMenuItem(uint32_t object, const std::string& id);
    // The drivers of the drive's world after the last load, step or order
    // (the session's driver, on the player's train, with its orders).
    std::vector<DriveDriverView> Drivers() const { return m_view.drivers; }
    // The standing trains' vehicles (DriveRequest::standing), front first, as
    // the last load or step left them; one list a train, in their order.
    std::vector<std::vector<DriveVehicleView>> StandingTrains() const { return m_view.standing; }
    // Their ids in the drive world's train list, in the same order.
    std::vector<uint32_t> StandingTrainIds() const { return m_view.standingIds; }
    // The driver of the id moves into a vehicle: the one at a place (front
    // first) of a train (0 the player's, 1 onwards the standing trains), as
    // the order menu's "move-to-train" asks. It leaves its vehicle (its queue
    // emptied) and drives the vehicle's train from then on. Refused (false,
    // the driver where it was) for an unknown driver or vehicle and for a
    // vehicle without an engine of its own.
    bool MoveDriver(uint32_t driver, int32_t train, int32_t place);
    // The navigation points the world's scripts made, after the last load or
    // step. The world's interface module is a driving one (its role is the
    // driver's), so the navigation natives work in its scripts.
    DriveNavView NavigationPoints() const { return m_view.nav; }
    // One fixed step of the world's scripts (its script context), trains, vehicles and signals.
    void Step(float seconds);
    // The world's scripts alone, as a paused drive runs them: their messages
    // (a window's followed link) arrive, their clock moves by the seconds given.
    void StepScripts(float seconds);
    // The train's handles after the last load, step or order.
    DriveHandlesView Handles() const { return m_view.handles; }
    // Saves the drive as a saved-game asset ("savegame": "data.save",
    // "config.txt", "thumbnail.jpg" with a picture) named name: a new asset,
    // or over the saved game overwrite. Its KUID, or the null KUID with the
    // reason (nothing committed).
    KUID SaveGame(const std::string& name, const KUID& overwrite, const DriveSavePicture* picture,
                  std::string& error);
    // The installed saved games of the drive's session, by the names they
    // were saved under, which a save may go over.
    struct SavedGame
    {
        std::string name;
        KUID kuid;
    };
    std::vector<SavedGame> SavedGames() const;
    // The saved game the drive was resumed from (null: started afresh).
    const KUID& SavedGameKUID() const { return m_savedGame; }

    double TrackDistance() const { return m_trackDistance; }
    double PhysicsDistance() const { return m_physicsDistance; }
    float Speed() const { return m_view.speed; }
    // Whether any vehicle of the train has left the track.
    bool Derailed() const { return m_view.derailed; }
    const KUID& RouteKUID() const { return m_route; }
    const KUID& SessionKUID() const { return m_session; }
    const std::string& Order() const { return m_order; }
    const KUID& DriverKUID() const { return m_driver; }

    // Runs body on the world's thread with the world's track cell and ground
    // and waits for it; false (body not run) before a load has made them.
    bool WithTrackAndGround(const std::function<void(WorldCel&, Ground&)>& body);
    std::vector<DriveVehicleView> TrainVehicles() const { return m_view.vehicles; }
    // The route's placed objects, read from its objects file into the object
    // list of the drive's world (none when the route has no objects file).
    std::vector<DriveSceneryView> Scenery() const { return m_view.scenery; }
    // The driver's tracking-camera view: the placed camera nearest the
    // player's train that sees it (MOCamera::ChooseForTrain: tracking cameras
    // asked about the vehicle at the place given, front first, static ones
    // about every vehicle, within MOCamera::kChoiceReach), made the active
    // one and the one before let go of (MOCamera::SwitchActive). A placed
    // camera a script asked for (DriveInterfaceLink::SetScriptedPlacedCamera)
    // is chosen before any, seen or not. The active one has a scene camera
    // in the drive's camera manager, which gives the view's eye and look.
    // False, with none active, when none is chosen.
    bool ChoosePlacedCamera(size_t focus, DrivePlacedCameraView& out);
    // The driver views through no placed camera any more (a script's one
    // included).
    void ReleasePlacedCamera();
    // Whether they are in the world's object list (not a list of the drive's own).
    bool SceneryInWorld() const { return m_sceneryInWorld; }
    // The world's spatial hierarchy shows what is in the camera's reach from
    // `at` (the point a frame looks at) and hides the rest; then the meshes
    // its mesh objects show are read (WorldMeshes), and the placed objects
    // again (Scenery: a signal's coronas hang on its shown meshes).
    void ShowFrom(const WorldCoordinate& at);
    // The camera the drive's pictures look from (a frame tells it before it
    // shows the camera's reach): each later step's corona pass sees the
    // signals' lamps from it, so a lamp fades in as that camera sees it lit.
    // Until a picture has told one, the pass looks from the frame's own
    // camera (DriveOwnView).
    void LookFrom(const WorldCoordinate& eye, const WorldCoordinate& target);
    // The road traffic's cars after the last load or step: the route's road
    // vehicles ("car0", "car1", ...) driven along its roads that have a car
    // rate, spawned at their open ends.
    std::vector<DriveCarView> Cars() const { return m_view.cars; }
    // The meshes the world's mesh objects showed at the last load, step or ShowFrom.
    std::vector<DriveMeshView> WorldMeshes() const { return m_view.meshes; }
    // The lit coronas of the player's train's lights then (headlights and
    // ditch lights, DriveMeshObjects::VehicleCoronas).
    std::vector<DriveCoronaView> VehicleCoronas() const { return m_view.vehicleCoronas; }
    // The live particles of its vehicles' effects then (DriveMeshObjects::VehicleParticles).
    std::vector<DriveParticleView> VehicleParticles() const { return m_view.vehicleParticles; }
    // The live particles of the placed objects' effects then (DriveMeshObjects::SceneryParticles).
    std::vector<DriveParticleView> SceneryParticles() const { return m_view.sceneryParticles; }
    // The headlight beams lighting the world then (DriveMeshObjects::VehicleBeams).
    std::vector<DriveBeamView> VehicleBeams() const { return m_view.vehicleBeams; }
    // How dark it is, 0 (day, the default) to 1 (full night): the picture's
    // sun, ambient light and sky dim with it, and the vehicles light
    // themselves by it (their beams from above 0.1). The level is the darker
    // of the one set here and the night of the world environment's time of
    // day (the route's, or a script's), taken at every step. Values outside
    // are clamped; seen by the vehicles from the next step.
    void SetNightLevel(float level);
    // The driving module's label switch: the vehicles' name labels, and in a
    // multiplayer game their drivers' while the user's "multiplayer-names"
    // is on (VehicleWorld::SetVehicleLabels). Off until set; kept for the
    // next load.
    void SetVehicleLabels(bool on);
    bool GetVehicleLabels() const { return m_vehicleLabels.load(); }
    // The world's on-screen help option (its world settings'): on as a world
    // is made; a saved game or a script's Interface.ShowOnScreenHelp sets it
    // too. False, and nothing set, before a load.
    bool GetOnScreenHelp();
    void SetOnScreenHelp(bool on);
    float NightLevel() const { return std::max(m_nightLevel.load(), m_worldNight.load()); }
    // Runs body on the world's thread with the world and its object list (null
    // without one) and waits; false before a load has made them.
    bool WithWorld(const std::function<void(W2WorldState&, WorldList*)>& body);
    // Runs body on the world's thread with vehicle `place` (front first) of a
    // train (0 the player's, 1 onwards the standing trains, as MoveDriver
    // counts them) and waits; false when there is no such vehicle.
    bool WithTrainVehicle(int32_t train, int32_t place, const std::function<void(TrainVehicle&)>& body);
    // Runs body on the world's thread with what the world's mesh objects
    // use of it (its render client may be put in front of, and put back
    // before the session goes) and waits; false before a load has made them.
    bool WithMeshWorld(const std::function<void(MeshObjectWorld&)>& body);
    // The same with the lamps' coronas of the world's mesh objects (a
    // signal's lights, DriveLampCoronas).
    bool WithLampCoronas(const std::function<void(const DriveLampCoronas&)>& body);
    // Runs body on the world's thread with the player's train and waits;
    // false (body not run) without one.
    bool WithPlayerTrain(const std::function<void(TrainControls&)>& body);
    // The player's train's headlights switched, as its cab's switch does.
    void SetHeadlights(bool on);
    // Whether the world holds the route's track and ground in its own parts.
    bool TrackAndGroundInWorld() const { return m_trackInWorld; }
    // The train's front on the track (its stretch, distance and direction); false without a train.
    bool FrontPosition(uint32_t& stretch, float& distance) const;
    // What the world's scripts ask of the driving module showing the drive
    // (its HUD) and what it last answered; the world's interface module
    // carries it. Any thread.
    DriveInterfaceLink& InterfaceLink() const { return *m_link; }

private:
    struct Inside;
    // On the world's thread after a step: a script's camera target (a placed
    // object or a vehicle, DriveInterfaceLink) stands where its object now does.
    void FollowCameraTarget();
    // On the world's thread: the world environment's night, and the
    // vehicles' level from it and the session's.
    void FollowWorldNight();
    struct View
    {
        float speed = 0.0f;
        bool derailed = false;
        bool hasFront = false;
        uint32_t frontStretch = 0;
        float frontDistance = 0.0f;
        std::vector<DriveVehicleView> vehicles;
        std::vector<std::vector<DriveVehicleView>> standing;
        std::vector<uint32_t> standingIds;
        std::vector<DriveSceneryView> scenery;
        std::vector<DriveMeshView> meshes;
        std::vector<DriveCoronaView> vehicleCoronas;
        std::vector<DriveParticleView> vehicleParticles;
        std::vector<DriveBeamView> vehicleBeams;
        std::vector<DriveParticleView> sceneryParticles;
        std::vector<DriveCarView> cars;
        std::vector<DriveDriverView> drivers;
        DriveHandlesView handles;
        DriveNavView nav;
    };
    // Runs body on the world's thread and waits; false when it could not be posted.
    bool OnWorld(const std::function<void()>& body);
    // On the world's thread: the readers' copy.
    void TakeView(bool withScenery);
    // On the world's thread: the world's object list, or the drive's own.
    WorldList* ObjectList() const;
    // The vehicle of the player's train at that place (vehicle 0 or more),
    // else the placed object of the id; null when there is none (world thread).
    MapKindBase* PointedObject(int32_t vehicle, uint32_t object) const;
    // On the world's thread: the train takes the player's controls (its
    // autopilot does not drive it and no driver is braking it to a stand).
    bool PlayerHasControls() const;
    // On the world's thread: the controls of the player's train's first
    // locomotive when it is a steam one (null: none).
    CarControls* SteamPlant() const;
    // On the world's thread: the first placed object of the asset (null: none).
    MapKindBase* FindPlaced(const KUID& kuid) const;
    // On the world's thread: the road network learns the crossings' states.
    void RefreshCrossings();
    // On the world's thread: the commands join the world's command list.
    void OfferCommands(const std::vector<KUID>& commands);
    // On the world's thread: the rules join the world's rule list and start.
    void StartRules(const std::vector<KUID>& rules);
    // On the world's thread: the navigation points' copy.
    void TakeNavPoints();
    // On the world's thread: the driver of the id (null: none).
    DriverScript* FindDriver(uint32_t id) const;
    // On the world's thread: vehicle `place` of a train (WithTrainVehicle; null: none).
    TrainVehicle* FindTrainVehicle(int32_t train, int32_t place) const;
    // On the world's thread: the drive's part of a saved game, and taking it
    // back (false with the reason).
    void WriteSavedState(CXStream& stream) const;
    bool Resume(const KUID& savedGame, std::string& failure);
    // The train a saved game keeps, front first (empty when it keeps none:
    // a first block, or no drive at its file's end, which is logged), and
    // when asked which of its vehicles stood turned.
    static std::vector<KUID> SavedConsist(const KUID& savedGame, std::vector<bool>* turned = nullptr);

    // Shared with the world's interface module, which may outlive the session's own fields.
    std::shared_ptr<DriveInterfaceLink> m_link = std::make_shared<DriveInterfaceLink>();
    std::unique_ptr<W2WorldState> m_world;
    // World thread only: what the drive made in its world.
    std::unique_ptr<Inside> m_inside;
    View m_view;
    std::vector<DriveDestinationView> m_destinations;
    std::vector<KUID> m_commands;
    std::vector<KUID> m_rules;
    bool m_sceneryInWorld = false;
    bool m_trackInWorld = false;
    std::atomic<float> m_nightLevel{0.0f};
    std::atomic<bool> m_vehicleLabels{false};
    // The world environment's night at the last step.
    std::atomic<float> m_worldNight{0.0f};
    // World thread only: the camera the corona pass looks from, once told.
    bool m_looked = false;
    WorldCoordinate m_lookEye, m_lookTarget;
    KUID m_route = KUID::Null();
    KUID m_session = KUID::Null();
    KUID m_driver = KUID::Null();
    KUID m_savedGame = KUID::Null();
    std::string m_order;
    KUID m_orderTarget = KUID::Null();
    double m_trackDistance = 0.0;
    double m_physicsDistance = 0.0;
    int32_t m_frame = 0;
};

} // namespace drive
