#pragma once

#include "state/W2WorldMembers.h"
#include "traffic/Carz.h"
#include "traffic/RoadTrafficHorns.h"
#include "traffic/TrackRoadNetwork.h"
#include "world/VehicleWorldEditor.h"

#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class W2WorldState;

// The route's "holdcarz" choice, kept in the loaded route's details record
// (its configuration), so that saving the route keeps it.
class AppRouteTrafficHold final : public RoadTrafficWorld
{
public:
    explicit AppRouteTrafficHold(W2WorldState& world) : m_world(world) {}
    bool GetHoldCars() const override;
    void SetHoldCars(bool hold) override;

private:
    W2WorldState& m_world;
};

// The world's RoadTraffic part: road traffic over the world's track cell,
// made once the world has a cell. Every frame it takes the roads the cell
// holds now (new roads get their spawn points and cars, removed ones lose
// theirs), the crossings of the object list and, when the route changes,
// the route's drive side and road vehicles (respawning the cars), and after
// each read of the object list it respawns them too; then it drives the cars with
// the frame's step (none while the world's clock is paused). The cars are
// trackside objects of the world's object list (never saved with it); the
// road vehicles without a trackside spec are skipped. A car's horn plays
// through the world's sound part (RoadTrafficHorns).
// Emptied when the world clears.
//
// World thread only.
class AppRoadTrafficMember : public W2WorldMember, public RoadCarWorld
{
public:
    // The trackside spec of a road vehicle (empty: it makes no car).
    using CarSpecLookup = std::function<SpecReference(const KUID& car)>;
    // The road vehicle's trackside spec through the spec manager.
    static SpecReference LookUpCarSpec(const KUID& car);

    // specs: what the roads' assets say of their traffic.
    AppRoadTrafficMember(W2WorldState& world, TrackRoadNetwork::SpecLookup specs,
                         CarSpecLookup cars = &AppRoadTrafficMember::LookUpCarSpec);
    ~AppRoadTrafficMember() override;

    MapKindWorld* GetKindWorld() const override;
    bool AddCar(CarObject& car) override;

    void Call(W2MemberCall call, float step, int32_t frame) override;
    // Null until the world has a track cell.
    RoadTrafficManager* GetTraffic() { return m_traffic.get(); }
    TrackRoadNetwork* GetNetwork() { return m_network.get(); }
    // The traffic of the world's part, or null.
    static RoadTrafficManager* Find(const W2WorldState& world);

private:
    void Step(float step);
    // The route's drive side and road vehicles as its details record gives them now.
    struct RouteChoice
    {
        KUID route = KUID::Null();
        bool onTheRight = false;
        std::vector<KUID> cars;
        bool operator==(const RouteChoice&) const = default;
    };
    RouteChoice CurrentRoute() const;
    void ReadRoute(const RouteChoice& choice);
    void SyncRoads();

    W2WorldState& m_world;
    TrackRoadNetwork::SpecLookup m_specs;
    CarSpecLookup m_cars;
    AppRouteTrafficHold m_hold;
    RoadTrafficHorns m_horns;
    std::unique_ptr<TrackRoadNetwork> m_network;
    std::unique_ptr<RoadTrafficManager> m_traffic;
    std::set<int32_t> m_roads;
    uint64_t m_generation = 0;
    bool m_synced = false;
    RouteChoice m_route;
    // The object list's reads the traffic has started afresh after.
    uint64_t m_objectReads = 0;
};

// Member services that make the RoadTraffic part and leave every other part
// to the services they wrap.
class AppRoadTrafficMemberServices : public W2ChainedMemberServices
{
public:
    explicit AppRoadTrafficMemberServices(
        W2WorldMemberServices* inner = nullptr, TrackRoadNetwork::SpecLookup specs = &TrackRoadNetwork::LookUpSplineSpec,
        AppRoadTrafficMember::CarSpecLookup cars = &AppRoadTrafficMember::LookUpCarSpec)
        : W2ChainedMemberServices(inner), m_specs(std::move(specs)), m_cars(std::move(cars))
    {
    }

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) override;

private:
    TrackRoadNetwork::SpecLookup m_specs;
    AppRoadTrafficMember::CarSpecLookup m_cars;
};

// Gives every world made after it its road traffic, once, wrapping the
// member services installed before.
void InstallRoadTrafficServices();
