#include "DriveMeshObjects.h"

#include "MeshObjectParticles.h"

#include "manager/KOBSpecLookup.h"
#include "MeshObject.h"
#include "train/TrainControls.h"
#include "vehicle/MOVehicle.h"
#include "vehicle/VehicleMeshObjects.h"
#include "ground/GroundWorldMember.h"
#include "interface/RenderInterfaceValues.h"
#include "items/WorldList.h"
#include "objects/MapKindBase.h"
#include "spatial/SpatialManager.h"
#include "world/GSOWorldSoundMember.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "worldparts/EffectsWorldMembers.h"
#include "spec/MeshObjectSpecMixin.h"
#include "meshes/MeshLODTable.h"
#include "renderables/W2Renderable.h"
#include "state/W2WorldState.h"
#include "specs/MOVehicleAssetSpec.h"
#include "world/VehicleEffects.h"
#include "world/VehicleLights.h"
#include "PFXChunk.h"
#include "PFXManager.h"


#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <map>

namespace drive {

namespace {

// The painted disc of a vehicle's light at most this wide near the eye
// (metres): the headlights' corona size, 40.2, is no size in metres.
constexpr float kVehicleLampSize = 0.3f;

// The body's points of the numbered name (0, 1, ... up to the first missing)
// copied under the root, each with its name and place: the mesh object names
// its own after their mesh.
void CopyPoints(MeshObject& body, const char* format, W2AttachmentPoint& root)
{
    for (int n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, format, n);
        const W2AttachmentPoint* on = body.FindAttachmentPoint(Zel::PString(name));
        if (!on)
            return;
        auto* point = new W2AttachmentPoint();
        point->SetName(Zel::PString(name));
        point->SetLocalTransform(on->GetLocalPosition(), on->GetLocalOrientation());
        root.AddChild(point);
    }
}

// Each mesh object hung below a point, however deep (a vehicle's loads on
// its body's load points, what hangs on those).
void ForEachHung(const W2AttachmentPoint& point, const std::function<void(const MeshObject&)>& body)
{
    for (const W2AttachmentPoint* child : point.GetChildren()) {
        if (const auto* object = dynamic_cast<const MeshObject*>(child))
            body(*object);
        ForEachHung(*child, body);
    }
}

} // namespace

// A car's lights over points of their own under a root that follows the
// body: the lights stop (their coronas off the points) before the points go.
struct DriveMeshObjects::CarLights
{
    explicit CarLights(MOVehicle& vehicle) : lights(vehicle) {}
    W2AttachmentPoint root;
    VehicleLights lights;
};

// A car's effects over points of their own under a root that follows the
// body: the effects post their end before the points go.
struct DriveMeshObjects::CarEffects
{
    explicit CarEffects(MOVehicle& vehicle) : effects(vehicle) {}
    W2AttachmentPoint root;
    VehicleEffects effects;
};

DriveMeshObjects::DriveMeshObjects(W2WorldState& world, std::function<double()> clock) : m_state(world)
{
    MeshResourceServices::InstallIfNone(&m_meshes);
    m_world.cull = world.GetCull();
    m_world.renderer = &m_renderer;
    // The texts' server objects are the running server's: a world made
    // while none runs (one that may outlive the next) shows no texts.
    m_world.effects = E2::ServerInterface::Get() ? static_cast<MeshObjectEffects*>(&m_texts) : &m_lamps;
    m_world.isGroundLoaded = GroundWorldMember::GroundLoadedTest(world);
    m_world.clock = std::move(clock);
    m_world.animations = &m_animations;
    // Mesh objects of their own (an effect's attached asset) start their
    // scripts in the world's context, at its next delayed initialisation
    // (the drive's next step); a world without scripts runs none.
    m_world.scripts = GSOWorldScriptMembers::GetScriptContext(world);
    m_track = std::make_unique<DriveWorldTrack>(world);
    m_particles = std::make_unique<MeshObjectParticles>();
}

void DriveMeshObjects::FindParticles()
{
    m_world.particles = &m_particles->Manager();
    m_world.renderWorld = m_particles->SnapshotKey();
    // The world's sound manager once its sound part has started one (the
    // drive starts none itself): the objects' sound scripts play on it.
    GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(m_state);
    m_world.sounds = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr;
}

DriveMeshObjects::~DriveMeshObjects()
{
    // The vehicles' mesh objects go first; their vehicles may be gone already.
    for (Car& car : m_cars)
        if (car.lights)
            car.lights->lights.ForgetVehicle();
    m_cars.clear();
    m_particles.reset();
    m_coronaTexture = ResourceHandle();
    m_track.reset();
    MeshResourceServices::Uninstall(&m_meshes);
}

void DriveMeshObjects::PlaceTrain(std::vector<MOVehicle*>& order)
{
    order.clear();
    const auto vehiclesOf = [](const TrainControls* train, std::vector<MOVehicle*>& out) {
        if (train)
            for (TrainVehicle* vehicle : train->GetVehicles())
                if (auto* v = dynamic_cast<MOVehicle*>(vehicle))
                    out.push_back(v);
    };
    vehiclesOf(m_train, order);
    std::vector<MOVehicle*> all = order;
    for (const TrainControls* standing : m_standing)
        vehiclesOf(standing, all);
    // A car whose vehicle left the trains is dropped without its vehicle
    // being touched: it may be gone.
    for (Car& car : m_cars)
        if (car.lights && std::find(all.begin(), all.end(), car.vehicle) == all.end())
            car.lights->lights.ForgetVehicle();
    m_cars.erase(std::remove_if(m_cars.begin(), m_cars.end(),
                                [&](const Car& car) {
                                    return std::find(all.begin(), all.end(), car.vehicle) == all.end();
                                }),
                 m_cars.end());
    for (MOVehicle* v : all)
        if (std::none_of(m_cars.begin(), m_cars.end(), [v](const Car& car) { return car.vehicle == v; }))
            m_cars.push_back({v, std::make_unique<VehicleMeshObjects>(*v, m_world), nullptr, nullptr});
    for (Car& car : m_cars)
        car.meshes->Place();
    Animate();
}

int32_t DriveMeshObjects::PlaceIn(const std::vector<MOVehicle*>& order, const MOVehicle* vehicle)
{
    const auto found = std::find(order.begin(), order.end(), vehicle);
    return found == order.end() ? -1 : int32_t(found - order.begin());
}

void DriveMeshObjects::StandingPlaceOf(const MOVehicle* vehicle, int32_t& train, int32_t& place) const
{
    train = place = -1;
    for (size_t t = 0; t < m_standing.size(); ++t) {
        if (!m_standing[t])
            continue;
        const std::vector<TrainVehicle*>& vehicles = m_standing[t]->GetVehicles();
        for (size_t i = 0; i < vehicles.size(); ++i)
            if (vehicles[i] == vehicle) {
                train = int32_t(t) + 1;
                place = int32_t(i);
                return;
            }
    }
}

void DriveMeshObjects::Animate()
{
    const double now = m_world.clock ? m_world.clock() : 0.0;
    m_animations.Update(float(std::max(0.0, now - m_animated)));
    m_animated = now;
}

size_t DriveMeshObjects::Embed(WorldList& list)
{
    if (!m_state.GetSpatialManager())
        return 0;
    FindParticles();
    m_list = &list;
    size_t embedded = 0;
    list.ForEach([&](WorldListItem* item) {
        if (auto* object = dynamic_cast<MapKindBase*>(item))
            embedded += EmbedObject(*object) ? 1 : 0;
    });
    return embedded;
}

bool DriveMeshObjects::EmbedObject(MapKindBase& object)
{
    SpatialManager* spatial = m_state.GetSpatialManager();
    return spatial && EmbedLoaded(object, m_world, *spatial);
}

bool DriveMeshObjects::EmbedLoaded(MapKindBase& object, MeshObjectWorld& world, SpatialManager& spatial)
{
    // Every kind holds its spec but a stub, which holds only its asset.
    SpecReference spec = object.GetSpecReference();
    KUID asset = object.GetAssetKUID();
    if (!spec.Get() && !asset.IsNull())
        KOBGetSpecFromAsset(spec, nullptr, asset, nullptr, false, false);
    // Loaded now: the route loads whole before its first frame.
    if (auto* meshes = dynamic_cast<MeshObjectSpecMixin*>(spec.Get())) {
        meshes->LinkMeshes();
        for (uint32_t i = 0; i < meshes->GetMeshCount(); ++i)
            if (MeshTableEntry* entry = meshes->GetEntry(i))
                entry->resource.LoadResource();
    }
    return object.EmbedMeshObject(spec, world, spatial);
}

void DriveMeshObjects::Release(WorldList& list)
{
    list.ForEach([](WorldListItem* item) {
        if (auto* object = dynamic_cast<MapKindBase*>(item))
            object->RemoveMeshObject();
    });
}

void DriveMeshObjects::MoveRenderOrigin(int16_t cellX, int16_t cellY)
{
    if (cellX == m_world.renderOriginX && cellY == m_world.renderOriginY)
        return;
    // The other emitters and their particles stand in render space: moved
    // into the new one, as the objects' points are.
    const float dx = float(m_world.renderOriginX - cellX) * WorldCoordinate::kCellSize;
    const float dy = float(m_world.renderOriginY - cellY) * WorldCoordinate::kCellSize;
    {
        PFXManager& manager = m_particles->Manager();
        manager.Execute(0);
        std::lock_guard<std::recursive_mutex> hold(manager.Lock());
        const std::set<uint64_t> cars = CarEmitterKeys();
        for (const uint64_t key : manager.GetEmitterKeys()) {
            const CXAutoReference<PFXEmitter> emitter = manager.FindEmitter(key);
            if (cars.count(key) || !emitter.Get())
                continue;
            for (WorldCoordinate* at : {&emitter->position, &emitter->previousPosition}) {
                at->x += dx;
                at->y += dy;
            }
            for (PFXChunk* chunk : manager.ChunksOf(emitter.Get())) {
                chunk->origin.x += dx;
                chunk->origin.y += dy;
            }
        }
    }
    m_world.renderOriginX = cellX;
    m_world.renderOriginY = cellY;
    if (m_list)
        m_list->ForEach([](WorldListItem* item) {
            if (auto* object = dynamic_cast<MapKindBase*>(item))
                object->OnRenderOriginMoved();
        });
    m_state.OnRenderOriginMoved();
    // An emitter reads the snapshot before the last flipped: both are taken
    // again in the new space, so none emits from where its point stood.
    m_particles->Recapture();
}

void DriveMeshObjects::FadeLamps(float seconds, const WorldCoordinate& eye, const WorldCoordinate& target)
{
    m_lamps.Update(seconds, eye, target, m_world.renderOriginX, m_world.renderOriginY);
    // The cars' lights take the pass at the next collection, once their
    // vehicles have set where they stand and how bright they burn.
    m_lightsPass.runs = true;
    if (std::isfinite(seconds) && seconds > 0.0f)
        m_lightsPass.seconds += seconds;
    m_lightsPass.eye = eye;
    m_lightsPass.target = target;
}

void DriveMeshObjects::ShowFrom(const WorldCoordinate& at)
{
    SpatialManager* spatial = m_state.GetSpatialManager();
    if (!spatial)
        return;
    MoveRenderOrigin(at.cellX, at.cellY);
    m_world.camera = at;
    FindParticles();
    DriveWorldTrack::ShowPasses(m_state, at);
    m_track->Update(at, m_world.renderOriginX, m_world.renderOriginY);
    // The client meshes of levels nothing shows or holds any longer go.
    m_meshes.Purge();
}

MeshObject* DriveMeshObjects::BodyOf(const MOVehicle& vehicle) const
{
    for (const Car& car : m_cars)
        if (car.vehicle == &vehicle)
            return car.meshes->GetBody();
    return nullptr;
}

void DriveMeshObjects::LightCars(const std::vector<MOVehicle*>& order)
{
    m_coronas.clear();
    ViewBodyEffects(order);
    if (!m_coronaTexture.GetResource())
        m_coronaTexture = VehicleLights::FindCoronaTexture();
    const ResourceHandle& texture = m_coronaTexture;
    if (!texture.GetResource())
        return;
    const std::string file = DriveTextureGroupFile(VehicleLights::kCoronaTextureGroup, VehicleLights::kCoronaTextureEntry);
    const double now = m_world.clock ? m_world.clock() : 0.0;
    // The time the steps' passes moved on since the last collection, taken once.
    const bool passes = m_lightsPass.runs;
    const float seconds = m_lightsPass.seconds;
    m_lightsPass.seconds = 0.0f;
    const DriveLampCoronas::PassCamera camera = DriveLampCoronas::MakePassCamera(
        m_lightsPass.eye, m_lightsPass.target, m_world.renderOriginX, m_world.renderOriginY);
    for (Car& car : m_cars) {
        MeshObject* body = car.meshes->GetBody();
        if (!body)
            continue;
        if (!car.lights) {
            // The body mesh's light points, copied under a root of the car's own.
            auto made = std::make_shared<CarLights>(*car.vehicle);
            for (const char* format : {"a.light%d", "a.ditch%d"})
                CopyPoints(*body, format, made->root);
            if (made->root.GetChildren().empty() || made->lights.Start(m_environment, made->root, texture) == 0)
                continue; // its mesh may not be loaded yet: looked for again
            car.lights = std::move(made);
        }
        car.lights->root.SetLocalTransform(body->GetWorldPosition(), body->GetWorldOrientation());
        car.lights->lights.Update(now, car.vehicle->GetNightLevel(), false);
        const int32_t place = PlaceIn(order, car.vehicle);
        int32_t standingTrain = -1, standingPlace = -1;
        StandingPlaceOf(car.vehicle, standingTrain, standingPlace);
        for (const VehicleLights::Light& light : car.lights->lights.GetLights()) {
            FXCorona& corona = *light.corona;
            if (passes)
                DriveLampCoronas::PassCorona(corona, seconds, camera);
            if (!corona.IsEnabled() || !(corona.maximumIntensity > 0.0f))
                continue;
            // After a pass, as it left the light: hidden, or at its fade.
            if (passes && (!corona.IsVisible() || !(corona.currentColour[3] > 0.0f)))
                continue;
            DriveCoronaView view;
            const Zel::Vector3& p = corona.GetWorldPosition();
            view.position[0] = p.x + float(m_world.renderOriginX) * WorldCoordinate::kCellSize;
            view.position[1] = p.y + float(m_world.renderOriginY) * WorldCoordinate::kCellSize;
            view.position[2] = p.z;
            view.brightness = std::min(passes ? corona.currentColour[3] : corona.maximumIntensity, 1.0f);
            view.textureAsset = VehicleLights::kCoronaTextureGroup;
            view.textureFile = file;
            view.farDistance = corona.maximumDistanceSquared > 0.0f ? std::sqrt(corona.maximumDistanceSquared) : 1e6f;
            view.nearDistance = 0.1f;
            view.objectSize = std::min(corona.objectSize, kVehicleLampSize);
            view.maximumSizeMultiplier = corona.maximumSizeMultiplier;
            view.multiplyDistance = corona.multiplyDistance;
            for (int i = 0; i < 3; ++i)
                view.tint[i] = std::clamp(corona.colour[i], 0.0f, 1.0f);
            view.vehicle = place;
            view.standingTrain = standingTrain;
            view.standingPlace = standingPlace;
            m_coronas.push_back(std::move(view));
        }
    }
}

void DriveMeshObjects::ViewBodyEffects(const std::vector<MOVehicle*>& order)
{
    for (const Car& car : m_cars) {
        const MeshObject* body = car.meshes->GetBody();
        if (!body)
            continue;
        const size_t first = m_coronas.size();
        m_lamps.ViewEffects(*body, m_world.renderOriginX, m_world.renderOriginY, m_coronas);
        const int32_t place = PlaceIn(order, car.vehicle);
        int32_t standingTrain = -1, standingPlace = -1;
        StandingPlaceOf(car.vehicle, standingTrain, standingPlace);
        for (size_t i = first; i < m_coronas.size(); ++i) {
            m_coronas[i].vehicle = place;
            m_coronas[i].standingTrain = standingTrain;
            m_coronas[i].standingPlace = standingPlace;
        }
    }
}

void DriveMeshObjects::AimBeams(const std::vector<MOVehicle*>& order)
{
    m_beams.clear();
    for (const Car& car : m_cars) {
        const MOVehicle::HeadlightBeam* beam = car.vehicle->GetHeadlightBeam();
        MeshObject* body = car.meshes->GetBody();
        const int32_t mode = car.vehicle->GetHeadlightMode();
        if (!beam || !beam->inLightScene || !body || (mode != 1 && mode != 2))
            continue;
        // A vehicle's mesh faces its front along its -y.
        const bool forward = mode == 1;
        const W2AttachmentPoint* point = body->FindAttachmentPoint(Zel::PString(forward ? "a.limfront" : "a.limback"));
        const Zel::Quaternion& turn = body->GetWorldOrientation();
        const Zel::Vector3 local = point ? point->GetLocalPosition() : Zel::Vector3{0, 0, 0};
        const Zel::Vector3 along = turn.RotateVector({0, forward ? -1.0f : 1.0f, 0});
        const Zel::Vector3 off = turn.RotateVector(local);
        const Zel::Vector3& centre = body->GetWorldPosition();
        DriveBeamView view;
        view.position[0] = centre.x + off.x + float(m_world.renderOriginX) * WorldCoordinate::kCellSize;
        view.position[1] = centre.y + off.y + float(m_world.renderOriginY) * WorldCoordinate::kCellSize;
        view.position[2] = centre.z + off.z + kBeamHeight;
        const float n = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
        view.direction[0] = along.x / n;
        view.direction[1] = along.y / n;
        view.direction[2] = along.z / n;
        for (int i = 0; i < 3; ++i)
            view.colour[i] = std::clamp(beam->colour[i], 0.0f, 1.0f);
        view.intensity = beam->intensity;
        view.coneAngle = MOVehicle::HeadlightBeam::kConeAngle;
        view.vehicle = PlaceIn(order, car.vehicle);
        m_beams.push_back(view);
    }
}

void DriveMeshObjects::SmokeCars(const std::vector<MOVehicle*>& order)
{
    m_particleViews.clear();
    m_sceneryParticles.clear();
    MeshObjectParticles& particles = *m_particles;
    const float originX = float(m_world.renderOriginX) * WorldCoordinate::kCellSize;
    const float originY = float(m_world.renderOriginY) * WorldCoordinate::kCellSize;
    for (Car& car : m_cars) {
        MeshObject* body = car.meshes->GetBody();
        if (!body)
            continue;
        if (!car.effects) {
            // The body mesh's exhaust points, copied under a root of the car's own.
            auto made = std::make_shared<CarEffects>(*car.vehicle);
            CopyPoints(*body, "a.exhaust%d", made->root);
            if (made->root.GetChildren().empty() && car.vehicle->Spec().GetEffectSpecIds().empty())
                continue; // its mesh may not be loaded yet: looked for again
            if (made->effects.Start(particles.Manager(), particles.SnapshotKey(), made->root) == 0)
                continue;
            car.effects = std::move(made);
        }
        // In cell (0, 0)'s frame, so the smoke stays put when the render origin moves.
        Zel::Vector3 at = body->GetWorldPosition();
        at.x += originX;
        at.y += originY;
        car.effects->root.SetLocalTransform(at, body->GetWorldOrientation());
        car.effects->effects.Update();
    }
    particles.Run(m_world.clock ? m_world.clock() : 0.0);
    // Each emitter's live particles: a car's in cell (0, 0)'s frame, another's
    // in render space.
    for (const Car& car : m_cars) {
        if (!car.effects)
            continue;
        const int32_t place = PlaceIn(order, car.vehicle);
        const size_t first = m_particleViews.size();
        for (const PFXObjectEmitters* emitters : {&car.effects->effects.GetEmitters(), &car.effects->effects.GetExhaust()})
            for (const uint64_t key : emitters->GetKeys())
                particles.CollectEmitter(key, place, 0.0f, 0.0f, m_particleViews);
        int32_t standingTrain = -1, standingPlace = -1;
        StandingPlaceOf(car.vehicle, standingTrain, standingPlace);
        for (size_t i = first; i < m_particleViews.size(); ++i) {
            m_particleViews[i].standingTrain = standingTrain;
            m_particleViews[i].standingPlace = standingPlace;
        }
    }
    const std::set<uint64_t> cars = CarEmitterKeys();
    for (const uint64_t key : particles.Manager().GetEmitterKeys())
        if (!cars.count(key))
            particles.CollectEmitter(key, -1, originX, originY, m_sceneryParticles);
}

std::set<uint64_t> DriveMeshObjects::CarEmitterKeys() const
{
    std::set<uint64_t> keys;
    for (const Car& car : m_cars)
        if (car.effects)
            for (const PFXObjectEmitters* emitters :
                 {&car.effects->effects.GetEmitters(), &car.effects->effects.GetExhaust()})
                for (const uint64_t key : emitters->GetKeys())
                    keys.insert(key);
    return keys;
}

void DriveMeshObjects::Collect(std::vector<DriveMeshView>& out)
{
    out.clear();
    std::vector<MOVehicle*> order;
    PlaceTrain(order);
    LightCars(order);
    AimBeams(order);
    SmokeCars(order);
    // Each vehicle's renderables, by its place in the train (or in its standing train).
    struct Place
    {
        int32_t vehicle = -1, standingTrain = -1, standingPlace = -1;
    };
    std::map<const W2Renderable*, Place> vehicles;
    for (const Car& car : m_cars) {
        Place place{PlaceIn(order, car.vehicle)};
        StandingPlaceOf(car.vehicle, place.standingTrain, place.standingPlace);
        auto note = [&](const MeshObject* object) {
            for (uint32_t i = 0; object && i < object->GetMeshCount(); ++i)
                if (const W2Renderable* r = object->GetInstance(i)->renderable.get())
                    vehicles[r] = place;
        };
        // Its body, its bogeys and what hangs on them (its loads) are the vehicle's.
        std::vector<const MeshObject*> own{car.meshes->GetBody()};
        for (size_t b = 0; b < car.meshes->GetBogeyCount(); ++b)
            own.push_back(car.meshes->GetBogey(b));
        for (const MeshObject* object : own) {
            note(object);
            if (object)
                ForEachHung(*object, [&](const MeshObject& hung) { note(&hung); });
        }
    }
    // Each placed object's renderables (and what hangs on its meshes), by its id.
    std::map<const W2Renderable*, uint32_t> objects;
    if (m_list)
        m_list->ForEach([&](WorldListItem* item) {
            const auto* object = dynamic_cast<const MapKindBase*>(item);
            const MeshObject* meshes = object ? object->GetMeshObject() : nullptr;
            if (!meshes)
                return;
            const auto note = [&](const MeshObject& shown) {
                for (uint32_t i = 0; i < shown.GetMeshCount(); ++i)
                    if (const W2Renderable* r = shown.GetInstance(i)->renderable.get())
                        objects[r] = object->GetId();
            };
            note(*meshes);
            ForEachHung(*meshes, note);
        });
    CollectShown(m_renderer, m_world,
                 [&](const W2Renderable& r, DriveMeshView& view) {
                     const auto found = vehicles.find(&r);
                     const Place place = found == vehicles.end() ? Place{} : found->second;
                     view.vehicle = place.vehicle;
                     view.standingTrain = place.standingTrain;
                     view.standingPlace = place.standingPlace;
                     const auto placed = objects.find(&r);
                     view.placedObject = placed == objects.end() ? kDriveNoObject : placed->second;
                     return true;
                 },
                 out);
}

void DriveMeshObjects::CollectShown(ClientMeshObjectRenderer& renderer, const MeshObjectWorld& world,
                                    const std::function<bool(const W2Renderable&, DriveMeshView& view)>& keep,
                                    std::vector<DriveMeshView>& out)
{
    renderer.ForEachRenderable([&](const ClientMeshObjectRenderer::Shown& shown) {
        const W2Renderable& r = shown.renderable;
        DriveMeshView view;
        if (!r.IsVisible() || !keep(r, view))
            return;
        view.kuid = shown.kuid;
        view.mesh = shown.mesh.TextOrEmpty();
        view.geometry = CXAutoReference<ClientMesh>::Share(shown.node.GetMesh());
        view.skinning = shown.skinning;
        // Chunk for chunk as the client level was made: pairs without data
        // or material were left out.
        const HolvarIndexedMeshDefinition* level = nullptr;
        for (uint32_t i = 0; i < shown.levels.GetLODCount() && !level; ++i)
            level = shown.levels.GetLOD(i).lod.Get();
        for (uint32_t c = 0; level && c < level->GetChunkCount(); ++c) {
            const MeshRenderMaterial* material = level->GetMaterial(c);
            if (!level->GetChunk(c) || !material)
                continue;
            const std::vector<CXString>& files = material->GetTextureFiles();
            KUID asset = KUID::Null();
            std::string file;
            if (!files.empty())
                ClientMeshObjectRenderer::ShownTextureFile(shown, files.front(), asset, file);
            view.chunkTextures.push_back(file);
            view.chunkTextureAssets.push_back(asset);
        }
        const Zel::Vector3& p = r.GetWorldPosition();
        const Zel::Quaternion& q = r.GetWorldOrientation();
        // From render space (the origin's cell) to cell (0, 0)'s frame.
        view.position[0] = p.x + float(world.renderOriginX) * WorldCoordinate::kCellSize;
        view.position[1] = p.y + float(world.renderOriginY) * WorldCoordinate::kCellSize;
        view.position[2] = p.z;
        view.orientation[0] = q.x;
        view.orientation[1] = q.y;
        view.orientation[2] = q.z;
        view.orientation[3] = q.w;
        out.push_back(std::move(view));
    });
}

} // namespace drive
