#pragma once

#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "kuid/KUID.h"

#include <memory>
#include <string>
#include <vector>

class Objects;
class W2WorldState;
class TrainControls;
class TrainList;
class VehicleWorld;

namespace drive {

class DriveTrainWorld;

// What a drive is told to load: a route and a session asset (the session
// names its route when the route is null).
struct DriveRequest
{
    KUID route = KUID::Null();
    KUID session = KUID::Null();
};

// One vehicle of the player's train as a frame shows it: its asset, its
// ends on the ground plane and its height.
struct DriveVehicleView
{
    KUID kuid;
    WorldCoordinate front;
    WorldCoordinate rear;
};

// One placed object of the route's scenery: its asset, where it stands and
// its heading (radians).
struct DriveSceneryView
{
    KUID kuid;
    WorldCoordinate position;
    float yaw = 0.0f;
};

// A drive: the route's track network and ground loaded through their own
// loaders from the installed route asset, the player's train made of the
// session's consist by the train list at the session's start on the track,
// its driver's order taken (the one order the drive knows, "drive": throttle
// open in forward), and the train's physics stepped at fixed steps.
//
// The track distance is measured from the train's front on the track, step
// by step along the track; the physics distance is the sum of the train's
// speed times each step, so the two can be held against each other.
//
// One thread: load, step and read on the thread that made it.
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
    // The throttle (0 .. 1) the driver holds from now on.
    void SetThrottle(float throttle);
    // The reverser (0 backward, 1 neutral, 2 forward) and the train brake.
    void SetReverser(int32_t reverser);
    void SetBrake(bool on);
    // One fixed step of the world's trains and vehicles.
    void Step(float seconds);

    double TrackDistance() const { return m_trackDistance; }
    double PhysicsDistance() const { return m_physicsDistance; }
    float Speed() const;
    // Whether any vehicle of the train has left the track.
    bool Derailed() const;
    const KUID& RouteKUID() const { return m_route; }
    const KUID& SessionKUID() const { return m_session; }
    const std::string& Order() const { return m_order; }
    const KUID& DriverKUID() const { return m_driver; }

    WorldCel& Track() { return m_cel; }
    Ground& GroundOfRoute() { return *m_ground; }
    std::vector<DriveVehicleView> TrainVehicles() const;
    // The route's placed objects, read from its objects file into the object
    // list of the drive's world (none when the route has no objects file).
    std::vector<DriveSceneryView> Scenery() const;
    // Whether they are in the world's object list (not a list of the drive's own).
    bool SceneryInWorld() const { return m_objects == nullptr; }
    // The train's front on the track; false without a train.
    bool FrontPosition(Trackpos& out) const;

private:
    WorldCel m_cel;
    GroundWorkerHost m_groundHost;
    std::unique_ptr<Ground> m_ground;
    // A world without an object list (no map-object services installed)
    // leaves the route's objects to a list of the drive's own.
    std::unique_ptr<Objects> m_objects;
    std::unique_ptr<W2WorldState> m_world;
    std::vector<DriveSceneryView> m_scenery;
    std::unique_ptr<DriveTrainWorld> m_trainWorld;
    std::unique_ptr<VehicleWorld> m_vehicles;
    std::unique_ptr<TrainList> m_trains;
    TrainControls* m_player = nullptr;
    KUID m_route = KUID::Null();
    KUID m_session = KUID::Null();
    KUID m_driver = KUID::Null();
    std::string m_order;
    Trackpos m_lastFront;
    double m_trackDistance = 0.0;
    double m_physicsDistance = 0.0;
};

} // namespace drive
