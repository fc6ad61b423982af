#pragma once

#include "ClientMeshObjectRenderer.h"
#include "ClientMeshResourceServices.h"
#include "DriveLampCoronas.h"
#include "DriveSession.h"
#include "DriveWorldTrack.h"
#include "FXTextMeshEffects.h"
#include "FXTextWorldState.h"
#include "MeshObjectParticles.h"
#include "MeshObjectWorld.h"
#include "animation/Animation.h"
#include "environment/EnvironmentWorld.h"
#include "ui/ResourceHandle.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class MapKindBase;
class MeshObject;
class MOVehicle;
class SpatialManager;
class TrainControls;
class VehicleMeshObjects;
class W2Renderable;
class W2WorldState;
class WorldList;

namespace drive {

// The mesh objects of a drive's world: the MeshObjectWorld its placed
// objects' mesh objects live in, and the render client they make their
// renderables through. The drive paints its picture whole each frame, so
// its render client has no render world: each renderable is a geometry node
// showing the client mesh made from its entry's loaded levels, and a frame
// paints each visible one's mesh where it stands (Collect), from what the
// mesh object loaded; no mesh file is read again to draw it. The client
// meshes keep their data on the client side, and the loaded levels stay
// whole for the precache and the ray tests.
//
// The stubs and full map objects of the world's object list embed their mesh objects (Embed),
// their meshes loaded at once, so that the leaves show at the first update
// of the camera's reach (ShowFrom) rather than after a background load.
// While it lives its mesh services are the process's (unless others are
// installed), so meshes loaded meanwhile are uploaded as they load.
//
// The world's render origin is the cell the camera looks into (ShowFrom):
// when it moves, every object of the list re-places its meshes in the new
// render space; the views a frame collects stand in cell (0, 0)'s frame
// whatever the origin, so floats stay near the camera in render space
// while the picture's frame stays fixed.
//
// The vehicles of the train it follows are mesh objects of the same world
// (VehicleMeshObjects: the body and its bogeys), made as they join the train
// and dropped as they leave it, placed where they stand and their wheels
// posed before each collection; their views name the vehicle's place in the
// train. The world's animation players run on the world's clock.
//
// The route's track meshes are the world's too (DriveWorldTrack), built as
// the same show passes reach the stretches.
//
// The world's mesh effects are its texts (FXTextMeshEffects): each shown
// mesh's name effect is a text on its point, its quad and picture made on
// the render server that runs while the world is made (a world made while
// none runs shows no texts), which must outlive it; a frame draws the texts'
// own quads. Its lamps' coronas (a signal's lights) are the world's too
// (DriveLampCoronas), with or without a server: a frame paints the lit ones,
// as the drive's steps' corona pass (FadeLamps) leaves them.
//
// World thread only, like the mesh objects.
class DriveMeshObjects final
{
public:
    // clock: the world's simulation time in seconds.
    DriveMeshObjects(W2WorldState& world, std::function<double()> clock);
    ~DriveMeshObjects();
    DriveMeshObjects(const DriveMeshObjects&) = delete;
    DriveMeshObjects& operator=(const DriveMeshObjects&) = delete;

    MeshObjectWorld& World() { return m_world; }
    const FXTextMeshEffects& Texts() const { return m_texts; }
    const DriveLampCoronas& Lamps() const { return m_lamps; }
    ClientMeshObjectRenderer& Renderer() { return m_renderer; }
    // Every stub of the list whose asset has a mesh spec embeds its mesh
    // object in the world's spatial hierarchy; the number that did.
    size_t Embed(WorldList& list);
    // One object that joined the list since (a road car): its meshes loaded
    // and embedded as Embed does; false when it has none to show.
    bool EmbedObject(MapKindBase& object);
    // The object's mesh object embedded in a mesh-object world and the
    // spatial hierarchy, its meshes loaded at once (a stub's spec looked up
    // from its asset); false when it has none to show.
    static bool EmbedLoaded(MapKindBase& object, MeshObjectWorld& world, SpatialManager& spatial);
    // Every stub of the list lets its mesh object go (before the list or the
    // world goes).
    static void Release(WorldList& list);
    // The render origin becomes the cell (a change re-places the embedded
    // list's objects; the train's vehicles are placed at each collection).
    void MoveRenderOrigin(int16_t cellX, int16_t cellY);
    int16_t RenderOriginX() const { return m_world.renderOriginX; }
    int16_t RenderOriginY() const { return m_world.renderOriginY; }
    // The camera's reach from a viewer standing at `at` (looking nowhere in
    // particular, so nothing is behind it): the world's spatial hierarchy
    // shows what is in reach and hides the rest; the render origin moves to
    // the point's cell first.
    void ShowFrom(const WorldCoordinate& at);
    // The lamps' corona pass (DriveLampCoronas::Update) moved on by `seconds`
    // for a camera at `eye` looking at `target`, the lamps standing in the
    // render space of the world's origin: from then on the lamps show as the
    // pass leaves them, fading in as they light or come into reach. The
    // followed trains' lights take the same pass at the next Collect.
    void FadeLamps(float seconds, const WorldCoordinate& eye, const WorldCoordinate& target);
    // The train whose vehicles' meshes are the world's too (null: none);
    // it must outlive the following, or be followed no more.
    void FollowTrain(TrainControls* train) { m_train = train; }
    // The trains standing besides it, whose vehicles' meshes are the world's
    // too, as the followed train's, but at no place of it (a view of theirs
    // names vehicle -1, and its standing train and place there); each must
    // outlive its following, as that train (a train gone is null).
    void FollowStanding(std::vector<TrainControls*> trains) { m_standing = std::move(trains); }
    // The body mesh object of a vehicle of the followed train (its sounds
    // hang on it); null for another vehicle, or before the first Collect.
    MeshObject* BodyOf(const MOVehicle& vehicle) const;
    // The world's animation players advanced to its clock. A step of the
    // drive runs it before the mesh objects' timed updates, as the world's
    // frame runs its animation pass before its time updaters, so points on
    // posed meshes read this step's pose; a collection runs it again (the
    // clock unchanged: only the poses set since, the wheels', are applied).
    void Animate();
    // The visible renderables of the world's mesh objects, each with its
    // client mesh, after the followed and the standing trains' vehicles' meshes are placed.
    void Collect(std::vector<DriveMeshView>& out);
    // The visible renderables a mesh-object world's render client made, each
    // with its client mesh, appended in cell (0, 0)'s frame from the world's
    // render origin: a world that is no drive's paints its mesh objects so.
    // keep names the vehicle of a renderable on its view (its place, or its
    // standing train's and place there; -1: none), or leaves it out with false.
    static void CollectShown(ClientMeshObjectRenderer& renderer, const MeshObjectWorld& world,
                             const std::function<bool(const W2Renderable&, DriveMeshView& view)>& keep,
                             std::vector<DriveMeshView>& out);
    // The lit coronas of the followed train's lights as of the last Collect:
    // each vehicle whose body mesh has the points "a.light0", "a.light1", ...
    // or "a.ditch0", ... has its lights (VehicleLights, over points of their
    // own that follow the body), switched by its headlight mode (none while
    // its train's headlights are off), each aiming at its beam value's
    // brightness, ditch lights flashing while the vehicle flashes them; its
    // body's "corona" effects that show (tail lights, classification
    // signals) come first. All go through the lamps' pass (FadeLamps): the
    // lights take it at the collection after the steps that ran it, over the
    // time those steps moved on and from the last step's camera, so a light
    // switched on fades in, one behind that camera or past its reach is not
    // shown; before any pass each lit light shows at its target. Each names
    // its vehicle's place in the train.
    const std::vector<DriveCoronaView>& VehicleCoronas() const { return m_coronas; }
    // The live particles of the followed train's effects as of the last
    // Collect: each vehicle whose body mesh has the points "a.exhaust0",
    // "a.exhaust1", ... or whose spec has effects has its VehicleEffects
    // (over points of their own that follow the body) in a particle manager
    // of the drive's own, with no physics and no thread; each collection runs
    // the manager's commands and then its passes on the world's thread over
    // the clock's time since the last (at most kParticleCatchUp seconds, in
    // steps of kParticleStep), so what a picture shows does not hang on a
    // thread's timing.
    const std::vector<DriveParticleView>& VehicleParticles() const { return m_particleViews; }
    // The live particles of the other emitters of the world's mesh objects
    // (the placed objects' "smoke%d" effects) as of the last Collect: they
    // run in the same particle manager, so the world's own particle part
    // makes none of the drive's. Their points stand in render space, so
    // their particles move with the render origin (MoveRenderOrigin).
    const std::vector<DriveParticleView>& SceneryParticles() const { return m_sceneryParticles; }
    // The followed train's headlight beams lighting the world as of the last
    // Collect: each vehicle's beam (MOVehicle::HeadlightBeam) while it is in
    // the light scene, 2 m over its body's "a.limfront" point (lit towards
    // the front; "a.limback" towards the back; the body's origin when the
    // point is missing), shining along the body's length that way.
    const std::vector<DriveBeamView>& VehicleBeams() const { return m_beams; }
    // The beams stand so far over their coupler points.
    static constexpr float kBeamHeight = 2.0f;

    static constexpr float kParticleStep = MeshObjectParticles::kStep;
    static constexpr float kParticleCatchUp = MeshObjectParticles::kCatchUp;

private:
    // The drive's particle manager: the objects' emitters go there while
    // their meshes exist; and the world's sound manager, once its sound
    // part has started one.
    void FindParticles();
    // The keys of the followed train's cars' emitters.
    std::set<uint64_t> CarEmitterKeys() const;
    // The followed train's vehicles in its order: those new to it or to a
    // standing train get their mesh objects, those gone from them lose
    // theirs; each is placed.
    void PlaceTrain(std::vector<MOVehicle*>& order);
    // A vehicle's place in the followed train's order; -1 for one not in it.
    static int32_t PlaceIn(const std::vector<MOVehicle*>& order, const MOVehicle* vehicle);
    // A standing train's vehicle's train (1 onwards) and place in it; -1 and
    // -1 for another vehicle.
    void StandingPlaceOf(const MOVehicle* vehicle, int32_t& train, int32_t& place) const;

    struct CarLights;
    struct CarEffects;
    struct Car
    {
        MOVehicle* vehicle = nullptr;
        std::unique_ptr<VehicleMeshObjects> meshes;
        // Made once its body mesh shows a light's point.
        std::shared_ptr<CarLights> lights;
        // Made once its body mesh shows an exhaust point (or its spec has effects).
        std::shared_ptr<CarEffects> effects;
    };
    // The lights of each car in the order given, and their lit coronas.
    void LightCars(const std::vector<MOVehicle*>& order);
    // The coronas of each car's body's "corona" effects that show (its tail
    // lights and classification signals, as its vehicle switches them).
    void ViewBodyEffects(const std::vector<MOVehicle*>& order);
    // The beams of the cars lighting the world.
    void AimBeams(const std::vector<MOVehicle*>& order);
    // The effects of each car, the particles' passes, and their live particles.
    void SmokeCars(const std::vector<MOVehicle*>& order);

    W2WorldState& m_state;
    // The world the vehicles' and the lamps' coronas belong to: one that
    // draws nothing of its own (the frame paints the coronas it collects).
    EnvironmentWorld m_environment;
    // Before the mesh objects, which delete their texts and let go of their
    // lamps' coronas as they go.
    DriveLampCoronas m_lamps{m_environment};
    FXTextWorldState m_textWorld{m_state};
    FXTextMeshEffects m_texts{m_textWorld, &m_lamps};
    ClientMeshResourceServices m_meshes{false};
    ClientMeshObjectRenderer m_renderer{m_meshes, nullptr};
    MeshObjectWorld m_world;
    AnimationUpdater m_animations;
    double m_animated = 0.0;
    TrainControls* m_train = nullptr;
    std::vector<TrainControls*> m_standing;
    // The vehicles' corona texture, looked up at the first collection that
    // finds it and given back with the mesh objects.
    ResourceHandle m_coronaTexture;
    // What the steps' lamp passes leave the cars' lights to take: the time
    // they moved on since the last collection and the last one's camera.
    struct LightsPass
    {
        bool runs = false;
        float seconds = 0.0f;
        WorldCoordinate eye, target;
    } m_lightsPass;
    // Before the cars, whose effects post their end to its manager.
    std::unique_ptr<MeshObjectParticles> m_particles;
    std::vector<Car> m_cars;
    std::vector<DriveCoronaView> m_coronas;
    std::vector<DriveParticleView> m_particleViews;
    std::vector<DriveParticleView> m_sceneryParticles;
    std::vector<DriveBeamView> m_beams;
    // The list Embed filled (it outlives the mesh objects).
    WorldList* m_list = nullptr;
    std::unique_ptr<DriveWorldTrack> m_track;
};

} // namespace drive
