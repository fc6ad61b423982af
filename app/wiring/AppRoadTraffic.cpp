/*
 * Runs a world's road traffic from its frame updates: Call passes each one to Step, which builds
 * the road network and the traffic once the world has a track cell. From then on Step compares
 * remembered marks (the route choice, the cell's graph generation and the object list's read
 * count) with their present values, so cars respawn and roads are matched only after a change.
 * Crossings are handed over afresh on each such step, before the cars are moved. The cars reach
 * the world's object list through AddCar, and the hold choice is read from and written to the
 * route's own configuration.
 */
#include "AppRoadTraffic.h"

#include "Objects.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "objects/MapKindWorld.h"
#include "persistence/RouteInfo.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "scenery/MOCrossing.h"
#include "specs/MapAssetSpec.h"
#include "specs/MapBaseSpec.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"
#include "world/GSOWorldSoundMember.h"

#include <mutex>
#include <vector>

namespace AppRoadTrafficLocal {

const Zel::PString& HoldTag()
{
    static const Zel::PString tag = TagContainer::MakeTagName("holdcarz");
    return tag;
}

// The gap every car keeps by its mesh radius.
constexpr float kCarRadius = 2.5f;

} // namespace AppRoadTrafficLocal

bool AppRouteTrafficHold::GetHoldCars() const
{
    W2WorldStateLoadSave* files = m_world.GetLoadSave();
    const RouteInfo* info = files ? files->GetRouteInfo(false) : nullptr;
    // With no route loaded, or no tag in its configuration, the cars are not held.
    return info && info->config.GetBool(AppRoadTrafficLocal::HoldTag(), false);
}

void AppRouteTrafficHold::SetHoldCars(bool hold)
{
    W2WorldStateLoadSave* files = m_world.GetLoadSave();
    RouteInfo* info = files ? files->GetRouteInfo(true) : nullptr;
    if (!info)
        return;
    if (hold)
        info->config.SetFloat(AppRoadTrafficLocal::HoldTag(), 1.0f);
    else
        info->config.RemoveTag(AppRoadTrafficLocal::HoldTag());
}

AppRoadTrafficMember::AppRoadTrafficMember(W2WorldState& world, TrackRoadNetwork::SpecLookup specs,
                                           CarSpecLookup cars)
    : m_world(world), m_specs(std::move(specs)), m_cars(std::move(cars)), m_hold(world),
      m_horns([&world]() -> SoundManager* {
          GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
          return sounds ? sounds->GetStartedManager() : nullptr;
      })
{
}

// The result is empty both when the asset has no spec and when its spec is of another kind, since
// the cast fails on null too.
SpecReference AppRoadTrafficMember::LookUpCarSpec(const KUID& car)
{
    SpecReference spec;
    KUID asset = car;
    KOBGetSpecFromAsset(spec, nullptr, asset, nullptr, false, false);
    if (!dynamic_cast<MOTracksideSpec*>(spec.Get()))
        return SpecReference();
    return spec;
}

MapKindWorld* AppRoadTrafficMember::GetKindWorld() const
{
    return MapKindWorld::Find(&m_world);
}

// False when the world has no object list or the list gives the car no id.
bool AppRoadTrafficMember::AddCar(CarObject& car)
{
    Objects* objects = Objects::Find(&m_world);
    return objects && objects->AddObject(&car) != kWorldNoId;
}

AppRoadTrafficMember::~AppRoadTrafficMember()
{
    // The cars go before the network they stand on.
    m_traffic.reset();
}

RoadTrafficManager* AppRoadTrafficMember::Find(const W2WorldState& world)
{
    auto* member = dynamic_cast<AppRoadTrafficMember*>(world.GetMember(W2WorldMemberKind::RoadTraffic));
    return member ? member->GetTraffic() : nullptr;
}

// Clearing removes the cars but keeps the network, the known roads and the remembered marks.
// Before the first successful step there is no traffic, and clearing does nothing.
void AppRoadTrafficMember::Call(W2MemberCall call, float step, int32_t)
{
    if (call == W2MemberCall::Update)
        Step(step);
    else if (call == W2MemberCall::Clear && m_traffic)
        m_traffic->RemoveAllCars();
}

AppRoadTrafficMember::RouteChoice AppRoadTrafficMember::CurrentRoute() const
{
    RouteChoice choice;
    W2WorldStateLoadSave* files = m_world.GetLoadSave();
    choice.route = files ? files->GetRouteKUID() : KUID::Null();
    const RouteInfo* info = files ? files->GetRouteInfo(false) : nullptr;
    if (!info)
        return choice;
    choice.cars = MapBaseSpec::ReadRoadVehicles(info->config);
    if (auto* region = info->regionSpec.As<RegionAssetSpec>()) {
        choice.onTheRight = region->DrivesOnTheRight();
        // The region's vehicles follow the route's own and duplicates stay: two from the route and
        // three from the region make five entries.
        choice.cars.insert(choice.cars.end(), region->GetRoadVehicles().begin(), region->GetRoadVehicles().end());
    }
    return choice;
}

void AppRoadTrafficMember::ReadRoute(const RouteChoice& choice)
{
    // The choice is kept as read, before vehicles without a spec are dropped. If one of three has
    // none, two specs are used, yet the next frame still compares equal and does not respawn the
    // cars again.
    m_route = choice;
    std::vector<RoadCarSpec> specs;
    for (const KUID& kuid : choice.cars) {
        SpecReference spec = m_cars ? m_cars(kuid) : SpecReference();
        if (spec.Get())
            specs.push_back({kuid.ToString().TextOrEmpty(), AppRoadTrafficLocal::kCarRadius, spec});
    }
    m_traffic->RemoveAllCars();
    m_traffic->ReadRouteSettings(choice.onTheRight, std::move(specs));
    m_traffic->Respawn();
}

void AppRoadTrafficMember::SyncRoads()
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world);
    // m_synced forces the first pass, when m_generation is still its initial 0 and could match the
    // cell's by chance.
    if (!cel || (m_synced && cel->GetGraphGeneration() == m_generation))
        return;
    m_synced = true;
    m_generation = cel->GetGraphGeneration();
    const std::vector<int32_t> now = m_network->CollectRoads();
    const std::set<int32_t> roads(now.begin(), now.end());
    // Only differences reach the traffic: with roads 1, 2, 3 known and 2, 3, 4 found now, road 1
    // is removed, road 4 is added, and the cars on 2 and 3 are left alone.
    for (int32_t gone : m_roads)
        if (!roads.count(gone))
            m_traffic->RemoveStretch(gone);
    for (int32_t road : now)
        if (!m_roads.count(road))
            m_traffic->AddRoad(road);
    m_roads = roads;
}

void AppRoadTrafficMember::Step(float step)
{
    if (!m_traffic) {
        WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world);
        if (!cel)
            return;
        m_network = std::make_unique<TrackRoadNetwork>(*cel, m_specs);
        m_traffic = std::make_unique<RoadTrafficManager>(*m_network, &m_hold, &m_horns);
        m_traffic->SetCarWorld(this);
        // No road is known yet at this point; SyncRoads below adds them all in this same step,
        // with the drive side and cars already set.
        ReadRoute(CurrentRoute());
        // Reads before the traffic was made are covered by its first spawn.
        if (Objects* objects = Objects::Find(&m_world))
            m_objectReads = objects->GetReadCount();
    }
    // The route's id is part of the comparison, so a new route respawns the cars even if its
    // vehicles and drive side are the same.
    if (RouteChoice now = CurrentRoute(); !(now == m_route))
        ReadRoute(now);
    SyncRoads();
    Objects* objects = Objects::Find(&m_world);
    // Objects read into the list (which deleted the cars): the traffic starts
    // afresh on the roads it knows.
    if (objects && objects->GetReadCount() != m_objectReads) {
        m_objectReads = objects->GetReadCount();
        m_traffic->Respawn();
    }
    std::vector<const MOCrossing*> crossings;
    // The walk over the object list is skipped while there are no cars; the network then gets an
    // empty list of crossings.
    if (objects && !m_traffic->Cars().empty())
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (const auto* crossing = dynamic_cast<const MOCrossing*>(item))
                crossings.push_back(crossing);
        });
    m_network->RefreshCrossings(crossings);
    const WorldClock* clock = m_world.GetWorldClock();
    // A world without a clock counts as running, at game time 0; only a clock that stands still
    // pauses the cars.
    m_traffic->Update(step, clock ? clock->GetGameTime() : 0.0, clock && !clock->IsRunning());
}

W2WorldMember* AppRoadTrafficMemberServices::CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world)
{
    if (kind == W2WorldMemberKind::RoadTraffic)
        return new AppRoadTrafficMember(world, m_specs, m_cars);
    return nullptr;
}


void InstallRoadTrafficServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Static, because the installed pointer must stay valid for worlds made later.
        static AppRoadTrafficMemberServices members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);
    });
}
