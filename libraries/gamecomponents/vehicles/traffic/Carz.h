#pragma once

#include "trackside/MOTrackside.h"

#include <cstdint>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

class RoadTrafficWorld;
class MapKindWorld;
namespace Zel {
class Ray;
}

// A road stretch as road traffic reads it: its length and its spline spec's
// traffic values ("carrate" with 1 read as 3, "traffic-speed", "isfreeway",
// "numlanes") and its track spec's "grounded".
struct RoadStretchInfo
{
    float length = 0.0f;
    bool hasSpec = true;
    float carRate = 0.0f;
    float speed = 10.0f;
    bool freeway = false;
    int32_t lanes = 1;
    float grounded = 0.0f;
};

// A level crossing on a road stretch: where, which object, its state
// (0 open; closing, closed and opening are not).
struct RoadCrossing
{
    float distance = 0.0f; // from the stretch's start
    int32_t objectId = -1;
    int32_t state = 0;
};

// A point on the road graph: the stretch, the distance from its start, and
// the way cars there travel (+1 toward its end, -1 toward its start).
struct RoadPos
{
    int32_t stretch = -1;
    float along = 0.0f;
    int32_t travel = -1;
};

// What road traffic needs of the world's track graph and route; the world
// implements it over its stretches, vertices, crossings and route details.
class RoadNetwork
{
public:
    virtual ~RoadNetwork() = default;
    virtual bool GetStretch(int32_t id, RoadStretchInfo& out) const = 0;
    // The stretch is shown or queued for showing.
    virtual bool IsShown(int32_t id) const = 0;
    // The crossing blocking mark (a closed crossing's road).
    virtual bool IsBlocked(int32_t id) const = 0;
    // Bit 0 of the stretch's flag word: no traffic.
    virtual bool IsExcluded(int32_t id) const = 0;
    // The stretch that goes on from the stretch's end (atEnd) or start as the
    // junctions are set; false at an open end. enterAtStart: it is entered at its start.
    virtual bool Next(int32_t id, bool atEnd, int32_t& next, bool& enterAtStart) const = 0;
    virtual void GetCrossings(int32_t id, std::vector<RoadCrossing>& out) const = 0;
    // World position (metres) of a point; cars more than 25 m apart may spawn.
    virtual void GetPosition(const RoadPos& pos, float offset, float out[3]) const = 0;
    // The point as a track position of the world's cell, facing against the
    // travel; false for a network that is no world's track.
    virtual bool GetTrackpos(const RoadPos& pos, Trackpos& out) const
    {
        (void)pos;
        (void)out;
        return false;
    }
    // The route editor has an edit in progress.
    virtual bool IsEditInProgress() const { return false; }
};

// The route's choices: the region's drive side and the road vehicles that
// may be spawned (route first, then region; duplicates weigh double).
struct RoadCarSpec
{
    std::string name;
    float radius = 2.5f; // the mesh radius the car keeps its gaps by
    // The trackside object's spec the car is made of (none: a car with no mesh).
    SpecReference spec;
};

class CarObject;

// Where a manager's cars live: the map-object kinds' part of the world they
// are made for and the world's object list, which they join as placed
// objects do (OnCreated, then OnAddToList) and never leave in a saved file.
class RoadCarWorld
{
public:
    virtual ~RoadCarWorld() = default;
    virtual MapKindWorld* GetKindWorld() const = 0;
    // False when the world has no object list to take the car (it then
    // drives outside any list).
    virtual bool AddCar(CarObject& car) = 0;
};

class CarObject;

// What the cars' horns sound through.
class RoadTrafficSounds
{
public:
    virtual ~RoadTrafficSounds() = default;
    // Plays the file of the built-in sound asset once at the car's place
    // (where it stands as it honks), distances 20 and 80.
    virtual void Honk(const CarObject& car, const WorldCoordinate& at, const char* file) = 0;
};

class RoadTrafficManager;

// One road car: a trackside object on the road, placed by its track
// position, which faces against its travel, with its driving state. It
// stands grounded + 0.22 m above the road, is never saved (category mask 0),
// carries flag bits 0 and 34 (track searches of road traffic know cars by
// bit 34), and the world's ray picking of objects passes it over (pick
// class 3). Its mesh stands 1 m along its track position's facing (behind
// it in its travel) and looks along that facing. Deleting it tells the
// manager, which forgets it and ends the overtakes aimed at it.
//
// World thread only; no lock.
class CarObject final : public MOTrackside
{
public:
    static constexpr int kBitRoadCar = 34;
    static constexpr uint8_t kPickClass = 3;
    static constexpr float kAboveRoad = 0.22f;

    CarObject(RoadTrafficManager& manager, const RoadCarSpec& spec, bool onFreeway, float roadSpeed, float grounded);
    ~CarObject() override;
    CarObject(const CarObject&) = delete;
    CarObject& operator=(const CarObject&) = delete;

    uint32_t GetCategoryMask() const override { return 0; }
    bool IsRoadCar() const override { return true; }
    // Road cars run no script.
    bool RunsKindScript() const override { return false; }
    // Keeps to its side of a two-way road (-1.7 m when traffic drives on the right).
    void OnAddToList() override;
    void OnCreated() override;
    void UpdatePlacement() override;
    float GetMeshHeading() const override { return m_meshHeading; }
    WorldCoordinate GetMeshPosition() const override { return m_meshPosition; }

    // The drive side's offset, as joining a list gives it (for a car in none).
    void TakeDriveSide();
    // Moves the car on the road; in a world's track its track position follows.
    void SetRoadPos(const RoadPos& at);
    // Its height above the road (forced: the car places itself again).
    void SetRoadHeight(float offset);
    // The traffic that drives it.
    RoadTrafficManager& GetManager() const { return m_manager; }

    // Its place on the road graph (the same point as its track position).
    RoadPos pos;
    CarObject* overtakeTarget = nullptr;
    CarObject* overtakenBy = nullptr;
    float overtakeProgress = 0.0f;
    int32_t targetLane = -1;
    int32_t currentLane = -1;
    float targetSpeed = 0.0f;
    float speed = 0.0f;
    double hornTime = 0.0;
    bool onFreeway = false;
    float groundedHeight = 0.0f;
    int32_t blockingObjectId = -1;
    // The object id others are held by: its list id, or the manager's
    // number for a car in no list.
    int32_t objectId = 0;
    float radius = 2.5f;
    // The name of the spec the car was made of (what it shows).
    std::string specName;

private:
    RoadTrafficManager& m_manager;
    WorldCoordinate m_meshPosition;
    float m_meshHeading = 0.0f;
    float m_meshPitch = 0.0f;
};

// The world's road traffic: the car specs, the live cars (at most 51), the
// spawn points at open road ends, and the per-frame drive of every car in
// spawn order: keeping its distance, stopping before crossings that are not
// open, overtaking slower cars (swinging out on two-way roads, changing
// lanes on freeways), honking while held and vanishing off the road.
// A deleted car ends every overtake aimed at it and no longer counts as
// overtaking anyone. Cars are never saved.
//
// World thread only; no lock.
class RoadTrafficManager
{
public:
    static constexpr size_t kMaxCars = 50; // no spawn above this many live cars
    static constexpr float kLane = 1.7f;

    RoadTrafficManager(RoadNetwork& network, RoadTrafficWorld* route, RoadTrafficSounds* sounds, uint32_t seed = 1);
    ~RoadTrafficManager();

    // The world the cars are made for and join (none: bare cars, as tests drive them).
    void SetCarWorld(RoadCarWorld* world) { m_carWorld = world; }
    RoadCarWorld* GetCarWorld() const { return m_carWorld; }
    // Drive side, car specs and "holdcarz".
    void ReadRouteSettings(bool onTheRight, std::vector<RoadCarSpec> specs);
    void AddRoad(int32_t stretch);
    void AddSpawnPoint(int32_t stretch, uint8_t direction);
    CarObject* SpawnCar(int32_t stretch, uint8_t direction, bool atEnd);
    void RemoveStretch(int32_t stretch);
    void RemoveAllCars();
    void Respawn();
    void Enable();
    void Disable();
    void Update(float step, double now, bool paused);
    void OnCarDestroyed(CarObject* car);
    // The first car in list order whose meshes the ray (render space) hits,
    // not the nearest; null when none is.
    CarObject* PickCar(const Zel::Ray& ray) const;
    // Deletes a car (as when it leaves the road).
    void DeleteCar(CarObject* car);

    bool IsEnabled() const { return m_enabled; }
    bool OnTheRight() const { return m_onTheRight; }
    const std::list<CarObject*>& Cars() const { return m_cars; }
    size_t SpawnPointCount() const { return m_spawnPoints.size(); }
    RoadNetwork& Network() const { return m_network; }

    // The driving helpers (public for the tests of their rules).
    void DriveCar(CarObject& car, float step, double now);
    void FollowCar(CarObject& car, float gap, float step);
    void ApproachStop(CarObject& car, float gap, float step);
    void StartOvertake(CarObject& car, CarObject& other);
    void EndOvertake(CarObject& car);

private:
    struct SpawnPoint
    {
        int32_t stretch;
        uint8_t direction;
        float timer;
    };
    struct Ahead
    {
        CarObject* leader = nullptr;
        float leaderGap = 0.0f;
        CarObject* oncoming = nullptr;
        const RoadCrossing* crossing = nullptr;
        RoadCrossing crossingCopy;
        float crossingGap = 0.0f;
    };
    float Random(float a, float b);
    int32_t RandomInt(int32_t a, int32_t b);
    float RateTimer(int32_t stretch);
    void LookAhead(CarObject& car, float limit, bool laneCheck, int32_t lane, Ahead& out);
    void SetLaneOffset(CarObject& car, int32_t lanes);

    RoadNetwork& m_network;
    RoadTrafficWorld* m_route;
    RoadTrafficSounds* m_sounds;
    RoadCarWorld* m_carWorld = nullptr;
    bool m_onTheRight = false;
    std::vector<RoadCarSpec> m_carSpecs;
    std::list<CarObject*> m_cars;
    std::vector<SpawnPoint> m_spawnPoints;
    bool m_enabled = true;
    std::mt19937 m_random;
    int32_t m_nextId = 1;
};
