#include "DriveSession.h"

#include "DriveTrainWorld.h"
#include "MapObjectItemServices.h"
#include "Objects.h"
#include "items/WorldList.h"
#include "persistence/W2ObjectFiles.h"
#include "state/W2WorldState.h"
#include "objects/MapKindBase.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "factories/WorldItemKinds.h"
#include "files/HolvarAssetAccessor.h"
#include "graph/TrackItemServices.h"
#include "persistence/W2WorldFileIO.h"
#include "spec/HolvarBaseSpec.h"
#include "streams/CXStreamHolvarAsset.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"
#include "world/VehicleWorld.h"

#include <chrono>
#include <cmath>
#include <future>

namespace drive {

namespace session {

// The built-in sample session, driven when none is named.
constexpr KUID kSampleSession{-1, 990012, 127};

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

std::string KuidText(const KUID& kuid)
{
    return kuid.ToString().TextOrEmpty();
}

// Track items and placed objects read from a route's files are made by the
// track's and the object list's item services; a drive installs them when
// nothing else has.
void EnsureTrackItemServices()
{
    static TrackItemServices track;
    static MapObjectItemServices services(&track);
    WorldLinkItemFactories();
    if (!WorldItemKindServices::Get())
        WorldItemKindServices::Install(&services);
}

// Each placed object of a list as a frame shows it.
void CollectScenery(const WorldList& list, std::vector<DriveSceneryView>& views)
{
    list.ForEach([&](WorldListItem* item) {
        if (const auto* object = dynamic_cast<const MapKindBase*>(item))
            views.push_back({object->GetAssetKUID(), object->GetPosition(), object->GetYaw()});
    });
}

// The route's objects file read into the world's object list on its thread,
// and the objects as placed; false when the world has no object list (or its
// thread did not answer).
bool LoadWorldObjects(W2WorldState& world, const CXAutoReference<HolvarAssetAccessor>& route,
                      std::vector<DriveSceneryView>& views)
{
    struct Result
    {
        bool listed = false;
        std::vector<DriveSceneryView> views;
    };
    auto answer = std::make_shared<std::promise<Result>>();
    std::future<Result> result = answer->get_future();
    W2WorldState* at = &world;
    if (!world.PostJob([at, route, answer] {
            Result r;
            W2ObjectFiles& files = W2ObjectFiles::Get();
            if (WorldList* list = files.GetObjectList(*at)) {
                r.listed = true;
                files.LoadFile(*at, *route, "mapfile", 8);
                CollectScenery(*list, r.views);
            }
            answer->set_value(std::move(r));
        }))
        return false;
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return false;
    Result r = result.get();
    views = std::move(r.views);
    return r.listed;
}

CXAutoReference<HolvarAssetAccessor> OpenAsset(const KUID& kuid)
{
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, kKOBOpenQuiet, nullptr))
        return {};
    return handle.GetAccessor();
}

} // namespace session

DriveSession::DriveSession() = default;

DriveSession::~DriveSession()
{
    // The vehicles leave their trains first, then the trains go.
    if (m_trainWorld)
        m_trainWorld->DeleteVehicles();
    if (m_trains)
        m_trains->RemoveAll();
    m_trains.reset();
    m_vehicles.reset();
}

bool DriveSession::Load(const DriveRequest& request, std::string& error)
{
    using session::Tag;
    // Vehicle specs come only once the core scripts have compiled.
    if (!WaitForScriptSystem()) {
        error = "the core scripts are not usable";
        return false;
    }
    m_session = request.session.IsNull() ? session::kSampleSession : request.session;
    const TagContainer sessionConfig = KOBGetAssetConfig(m_session);
    if (!sessionConfig.IsAssigned() || sessionConfig.IsNull()) {
        error = "the session " + session::KuidText(m_session) + " is not installed";
        return false;
    }
    m_route = request.route.IsNull() ? sessionConfig.GetAsKUID(Tag("map-kuid"), KUID::Null()) : request.route;
    const CXAutoReference<HolvarAssetAccessor> route = session::OpenAsset(m_route);
    if (!route) {
        error = "the route " + session::KuidText(m_route) + " is not installed";
        return false;
    }

    session::EnsureTrackItemServices();
    CXAutoReference<CXStreamHolvarAsset> trackFile = W2WorldFileIO::OpenForReading(*route, "mapfile.trk");
    if (!trackFile || !m_cel.Load(*trackFile, WorldCel::kMaskRoute)) {
        error = "the route's track (mapfile.trk) does not load";
        return false;
    }
    m_ground = std::make_unique<Ground>(m_groundHost);
    if (m_ground->OpenForLoad(*route, CXString("mapfile.gnd")) != GroundLoadStatus::Loaded) {
        error = "the route's ground (mapfile.gnd) does not load";
        return false;
    }
    // The route's objects (its scenery; a route may have none) go into the
    // object list of the drive's world, on the world's thread.
    m_world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("Drive"));
    if (!session::LoadWorldObjects(*m_world, route, m_scenery)) {
        m_objects = std::make_unique<Objects>(nullptr);
        m_objects->LoadFile(*route, CXString("mapfile.obs"), 8);
    }

    const TagContainer plan = sessionConfig.GetSoup(Tag("drive"));
    const TagContainer consist = plan.GetSoup(Tag("consist"));
    std::vector<TrainConsistEntry> entries;
    for (uint64_t i = 0; i < consist.GetTagCount(); ++i) {
        TrainConsistEntry entry;
        entry.kuid = consist.GetAsKUID(consist.GetTagName(i), KUID::Null());
        if (!entry.kuid.IsNull())
            entries.push_back(entry);
    }
    if (entries.empty()) {
        error = "the session " + session::KuidText(m_session) + " names no train to drive";
        return false;
    }
    m_driver = plan.GetAsKUID(Tag("driver"), KUID::Null());
    m_order = plan.GetString(Tag("order")).TextOrEmpty();
    const int32_t stretch = plan.GetInt(Tag("start-stretch"), -1);
    const float distance = plan.GetFloat(Tag("start-distance"), 0.0f);
    if (stretch < 0 || !m_cel.GetTrackStretch(uint32_t(stretch))) {
        error = "the session's start is not on the route's track";
        return false;
    }

    m_trainWorld = std::make_unique<DriveTrainWorld>(m_cel);
    m_vehicles = std::make_unique<VehicleWorld>(nullptr, &m_cel, nullptr, m_trainWorld.get());
    m_trains = std::make_unique<TrainList>(*m_trainWorld);
    m_trainWorld->Attach(m_vehicles.get(), m_trains.get());
    // The train list makes the train of its front vehicle; each further
    // vehicle stands coupler to coupler behind the one before and couples
    // to it (a vehicle places itself against another only once they are
    // neighbours, so the list cannot place them all at once).
    const std::vector<TrainConsistEntry> front(entries.begin(), entries.begin() + 1);
    m_player = m_trains->CreateTrain(front, Trackpos(&m_cel, uint32_t(stretch), distance, 1), 0, false);
    TrainVehicle* previous = m_player && !m_player->GetVehicles().empty() ? m_player->GetVehicles().front() : nullptr;
    for (size_t i = 1; previous && i < entries.size(); ++i) {
        TrainVehicle* vehicle = m_trainWorld->CreateVehicle(entries[i].kuid, 9);
        Trackpos at;
        if (!vehicle || !previous->GetTrackpos(at) ||
            !at.Advance(-(previous->GetRearLength() + vehicle->GetFrontLength())) || !vehicle->SetTrackpos(at)) {
            previous = nullptr;
            break;
        }
        const bool coupled = vehicle->Couple(*previous, 1, 2);
        if (!coupled || !vehicle->GetTrain())
            vehicle->SetTrain(previous->GetTrain());
        vehicle->SetVehicleLayer(m_player->GetLayer());
        previous = vehicle;
    }
    // Coupling may have merged the vehicles into a train of their own.
    if (m_player && previous && previous->GetTrain())
        m_player = previous->GetTrain();
    if (!m_player || !previous || m_player->GetVehicles().size() != entries.size()) {
        error = "the session's train could not be made (" +
                (m_trainWorld->LastFailure().empty() ? std::string("a vehicle could not be placed on the track")
                                                     : m_trainWorld->LastFailure()) +
                ")";
        return false;
    }
    // The driver's order: drive on, forward, brakes off.
    m_player->SetTrainBrakes(0.0f);
    m_player->SetReverser(2);
    FrontPosition(m_lastFront);
    return true;
}

void DriveSession::SetThrottle(float throttle)
{
    if (m_player)
        m_player->throttle = std::fmax(0.0f, std::fmin(1.0f, throttle));
}

void DriveSession::SetReverser(int32_t reverser)
{
    if (m_player)
        m_player->SetReverser(reverser);
}

void DriveSession::SetBrake(bool on)
{
    if (m_player)
        m_player->SetTrainBrakes(on ? 5.0f : 0.0f);
}

void DriveSession::Step(float seconds)
{
    if (!m_player)
        return;
    m_trainWorld->Advance(seconds);
    m_vehicles->simulationTime += seconds;
    m_trains->Update(seconds);
    m_vehicles->StepVehicles(seconds);
    m_physicsDistance += std::fabs(double(m_player->GetVelocityOfTrain())) * double(seconds);
    Trackpos now;
    if (!FrontPosition(now))
        return;
    // Along the track from the last front, whichever way it went.
    float moved = m_lastFront.DistanceTo(now, 1, 1000.0f);
    if (moved < 0.0f)
        moved = m_lastFront.DistanceTo(now, 0, 1000.0f);
    if (moved > 0.0f)
        m_trackDistance += moved;
    m_lastFront = now;
}

float DriveSession::Speed() const
{
    return m_player ? std::fabs(m_player->GetVelocityOfTrain()) : 0.0f;
}

bool DriveSession::Derailed() const
{
    if (m_player)
        for (TrainVehicle* v : m_player->GetVehicles())
            if (v->IsDerailed())
                return true;
    return false;
}

bool DriveSession::FrontPosition(Trackpos& out) const
{
    return m_player && m_player->GetFrontEndPosition(out);
}

std::vector<DriveVehicleView> DriveSession::TrainVehicles() const
{
    std::vector<DriveVehicleView> views;
    if (!m_player)
        return views;
    for (TrainVehicle* v : m_player->GetVehicles())
        views.push_back({v->GetVehicleKUID(), v->GetFrontEndPosition(), v->GetRearEndPosition()});
    return views;
}

std::vector<DriveSceneryView> DriveSession::Scenery() const
{
    if (!m_objects)
        return m_scenery;
    std::vector<DriveSceneryView> views;
    session::CollectScenery(m_objects->GetList(), views);
    return views;
}

} // namespace drive
