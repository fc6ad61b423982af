#pragma once

#include "commands/DriverCommandList.h"
#include "commands/DriverCommands.h"
#include "driver/DriverCharacterList.h"
#include "driver/DriverScheduleHost.h"
#include "driver/DriverScript.h"
#include "kuid/KUID.h"
#include "ReplicatedDriverWorld.h"

#include "state/TrainTarget.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class JunctionBase;
class MapKindBase;
class TrainList;
class W2WorldState;

namespace drive {

class DriveTrainWorld;

// The orders a drive's driver knows, by the names a session's "order" and
// DriveSession::GiveOrder use:
//   "drive"    the driver hands the controls to the player: the train in
//              manual (autopilot mode 1), reverser forward, brakes off; the
//              player's throttle drives it.
//   "drive-on" the driver drives: one schedule of drive-forever, which puts
//              the train's autopilot in control (mode 2): its speed follows
//              the signals, limits, trains and track end ahead, the player's
//              controls are refused meanwhile.
//   "stop"     an empty schedule: the autopilot lets go and the driver
//              brakes the train to a stand, refusing the player's controls
//              meanwhile; the order ends once the train stands (at once for
//              a standing train), so an order behind it waits till then.
//   "drive-to" a drive-to order to a placed object on the track
//              (DriverScript::ExecDriveTo plans the route): the autopilot
//              drives to the object, each junction on the route set in route
//              order as the train comes within kJunctionReach of it, and the
//              driver stops the train there; then the order ends. One the
//              planner finds no route for ends at once.
//   "reverse"  not queued: the order menu's "Change Direction". The driver
//              stops its running order, brakes a moving train to a stand,
//              turns it round and drives on (as "drive-on"); its queue stays.
inline constexpr const char* kDriveOrderManual = "drive";
inline constexpr const char* kDriveOrderDriveOn = "drive-on";
inline constexpr const char* kDriveOrderStop = "stop";
inline constexpr const char* kDriveOrderDriveTo = "drive-to";
inline constexpr const char* kDriveOrderReverse = "reverse";
bool IsDriveOrder(const std::string& name);

// One order of a driver as the order bar shows it: its name, the asset
// whose icon it shows (the built-in order icon for the drive's own orders)
// and the number its driver's queue gave it (one order's number stays while
// it is queued; no two queued orders share one).
struct DriveOrderView
{
    std::string name;
    KUID icon = KUID::Null();
    uint32_t number = 0;
    // An order a driver command's script made (name empty): its tooltip and
    // the driver command that made it (what a saved queue keeps of it).
    std::string tooltip;
    KUID command = KUID::Null();
};

// One entry the world's driver commands put in a driver's order menu (their
// scripts' Menu items): its label, the game object node a pick sends its
// message (major, minor) to and the asset whose icon it shows (null: none);
// a submenu has items and no node; a separator is the label "-".
struct DriveCommandItem
{
    std::string label;
    uint32_t node = 0;
    std::string major;
    std::string minor;
    KUID icon = KUID::Null();
    std::vector<DriveCommandItem> items;
};

// One driver character of the drive's world: its asset and name, the place
// in the player's train of the vehicle it sits in (-1: none), the train it
// sits in and its place there (train 0 the player's, 1 onwards the drive's
// standing trains in their order; -1 none), its orders front first, the one
// running now (an index into orders, -1 none) and whether it drives the
// train itself (its autopilot in control).
struct DriveDriverView
{
    uint32_t id = 0;
    KUID kuid = KUID::Null();
    std::string name;
    int32_t vehicle = -1;
    int32_t train = -1;
    int32_t place = -1;
    std::vector<DriveOrderView> orders;
    int32_t current = -1;
    bool executing = false;
    bool driving = false;
    // The queue's repeat flag: an order that ends goes to the back of the queue.
    bool repeat = false;
};

// The drivers of a drive's world: the world's driver list (DriverCharacterList,
// owned by the world so the world's replication takes its drivers, and
// registered with the world's "Drivers" part while it lives, so the world's
// scripts reach its drivers), the world's command list (its "DriverCommands"
// part's; a list of its own, always empty, when the world has none), and
// the world-side host over the drive's trains. The drive runs no driver
// script: the schedule host answers the driver's "DriverCharacter" calls as
// the installation's driver script does, and this one adds the drive's own
// orders and their drive-to routes (junctions set as the train nears them,
// turn-arounds past a junction, the arrival on the object's own track).
//
// World thread only (the drive's); no lock. Goes before the trains do.
class DriveDrivers final : public ReplicatedDriverWorld<DriverScheduleHost>
{
public:
    DriveDrivers(W2WorldState* world, DriveTrainWorld& trains, TrainList& list);
    ~DriveDrivers() override;
    DriveDrivers(const DriveDrivers&) = delete;
    DriveDrivers& operator=(const DriveDrivers&) = delete;

    // A driver of the asset seated in the train's front locomotive (its front
    // vehicle without one); null when the asset is no driver character or
    // the train has no vehicle. The error says why.
    DriverScript* Seat(const KUID& kuid, TrainControls& train, std::string& error);
    // Queues an order of the drive's own (IsDriveOrder) for the driver;
    // false for an unknown order or a driver without a vehicle.
    bool GiveOrder(DriverScript& driver, const std::string& order);
    // A drive-to order to a placed object on the track.
    bool GiveDriveTo(DriverScript& driver, MapKindBase& destination);
    // The driver's queue keeps the orders of these numbers, in this order
    // (unknown and repeated numbers passed over); the queue's own calls end
    // and start the front order where it changes.
    void Arrange(DriverScript& driver, const std::vector<uint32_t>& numbers);
    // An order queued behind the player's "drive" (which runs until
    // replaced) takes over: the "drive" at the front leaves the queue.
    // False when the front is no such order or nothing is queued behind it.
    bool GiveWayToQueued(DriverScript& driver);
    // trains: the player's first, then the standing ones (null entries passed over).
    void Collect(const std::vector<const TrainControls*>& trains, std::vector<DriveDriverView>& views) const;
    DriverCharacterList& List() { return *m_list; }

    // DriverWorld.
    TrainVehicle* FindVehicle(uint32_t id) const override;
    std::string GetVehicleName(const TrainVehicle& vehicle) const override;
    void SetVehicleDriver(TrainVehicle& vehicle, DriverScript* driver) override;
    DriverCommandList* GetCommandList() override;
    // The route's calls of a drive-to order, then the plain steps.
    bool CallScript(DriverScript& driver, const DriverScriptCall& call, bool* result) override;
    double Now() const override;

    // The drive's orders hand the train to the player or issue a schedule.
    void HandToPlayer(DriverScript& driver);
    // A drive-to order: the next schedule goes to the object; false (the
    // order ends) when no route was issued.
    bool DriveTo(DriverScript& driver, MapKindBase& destination);

    // Drive-to planning: the kind bits of a placed object (on the track, a
    // track mark, scenery with track) and the stretch it stands on.
    uint32_t GetKindFlags(const TrackObject& object) const override;
    TrackStretch* GetObjectStretch(const TrackObject& object) const override;
    std::string GetObjectName(TrackObject& object) const override;

    // Where an autopilot aims for an object: its place on the track.
    class TrackTarget final : public WorldTargetObject
    {
    public:
        explicit TrackTarget(const MapKindBase& object) : m_object(object) {}
        WorldCoordinate GetTargetPosition() const override;
        bool GetNamedPoint(const CXString&, WorldCoordinate&) const override { return false; }

    private:
        const MapKindBase& m_object;
    };

protected:
    // DriverScheduleHost: a drive-to order's schedule and its steps.
    bool IssueOwn(DriverScript& driver, TrainControls& train, DriverSchedule& schedule) override;
    void StepBeforeBrakes(DriverScript& driver, TrainControls* train, DriverSchedule& schedule) override;
    void StepAfterBrakes(DriverScript& driver, TrainControls* train, DriverSchedule& schedule) override;
    bool CallOther(DriverScript& driver, const DriverScriptCall& call, DriverSchedule& schedule) override;

private:
    // What a drive-to order's schedule holds beyond the plain steps.
    struct Route
    {
        // The order's object, the junctions on its route (in route order,
        // with the direction to set) and the autopilot's aim.
        MapKindBase* destination = nullptr;
        std::vector<std::pair<JunctionBase*, int32_t>> junctions;
        // The first junction not set yet, and whether the train has been out
        // of reach of the one set last (a junction met again waits for that).
        size_t nextJunction = 0;
        bool leftLastJunction = true;
        // The route's turn-arounds at a junction (it goes through one and back
        // through it the other way): the index of the junction entry each comes
        // before. The train turns once its whole length is past the junction.
        std::vector<size_t> turns;
        size_t nextTurn = 0;
        // A turn-around asked for after a junction, until the next call tells
        // whether it goes back through that junction.
        bool pendingTurn = false;
        // The due turn: 0 the front not at the junction yet, 1 it was there,
        // 2 the train is braked for the turn.
        int32_t turnStage = 0;
        std::unique_ptr<TrackTarget> target;
    };
    // A drive-to schedule's next junction, set once the train's front is within reach of it.
    void SetDueJunction(TrainControls& train, Route& route, DriverSchedule& schedule);
    // The train stands on the drive-to object's own track (the autopilot's
    // arrival is by distance, which a train on a parallel track also meets).
    bool OnDestinationTrack(const TrainControls& train, const Route& route) const;
    // A drive-to schedule's due turn-around; true while it holds the next junction back.
    bool TurnAtJunction(TrainControls& train, Route& route, DriverSchedule& schedule);
    // A new route: the old one's aim leaves the train first.
    void ResetRoute(DriverScript& driver, Route& route);
    // A new schedule and route.
    void Reset(DriverScript& driver);

    W2WorldState* const m_world;
    DriveTrainWorld& m_trains;
    DriverCommandList m_commands;
    std::map<const DriverScript*, Route> m_routes;
    std::map<const TrainVehicle*, DriverScript*> m_seated;
    // The drive-to order being planned: its driver and object.
    std::pair<const DriverScript*, MapKindBase*> m_pending{nullptr, nullptr};
    // Last: its drivers call the members above as they go.
    std::unique_ptr<DriverCharacterList> m_list;
};

} // namespace drive
