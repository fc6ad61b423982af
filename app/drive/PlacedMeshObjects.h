#pragma once

#include "ClientMeshObjectRenderer.h"
#include "ClientMeshResourceServices.h"
#include "MeshObjectParticles.h"
#include "DriveLampCoronas.h"
#include "MeshObjectWorld.h"
#include "animation/Animation.h"
#include "coordinates/WorldCoordinate.h"
#include "environment/EnvironmentWorld.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class MapKindBase;
class W2WorldState;

namespace drive {

struct DriveMeshView;
struct DriveParticleView;

// The mesh objects of the placed objects of a world whose picture is drawn
// whole each frame and whose camera roams (the route editor's, the test
// track's): each placed object (all but the road traffic's cars) embeds its
// mesh object here, its meshes loaded at once. While an object lies within
// the camera's reach its meshes exist: the picture draws them (Collect)
// where they stand and as their animations pose them; its sound script
// plays on the world's sound manager (started by the first object
// embedded), heard from the camera; its particle effects (a chimney's
// "smoke0") emit in the world's own particle manager, run at each step, and
// the picture paints their live particles (CollectParticles); a scenery
// object's track is laid on its meshes' points as they come (a loaded one
// is kept as it was). An object beyond the reach, or one whose asset has no
// meshes, is drawn from its mesh files.
//
// Its render client paints nothing of its own (as the drive's, it has no
// render world; its client meshes keep their data on the client side): each
// renderable is a geometry node showing the client mesh made from its
// entry's loaded levels, posed by the world's animation players on the
// steps' clock, so points on a skinned mesh follow its bones.
//
// The leaves stand in the world's spatial hierarchy, as the drive's do: the
// world's frames cull it from its view target, the point the camera looks
// at, with the reach in no direction, as the track's show passes do; its
// frames run the mesh objects' time updates (a sound script's repeats) and
// its sound pass, as for its other parts. An object moved re-places its
// mesh object; one deleted takes it with it. Its render origin stays cell
// (0, 0).
//
// Its mesh effects are its lamps (DriveLampCoronas): a signal shown
// hangs its lights' coronas on its meshes' points, and each step runs the
// corona pass from the picture's camera, so the picture draws the lit lamps
// as they fade in and out.
//
// The object list is walked for objects new to it only when one joined or
// left it since (its membership stamp), so a step of a large route costs
// little.
//
// World thread only. It goes before the world's object list, taking the
// mesh objects it embedded with it.
class PlacedMeshObjects final
{
public:
    // editing: the world is being edited (its objects' mesh objects know it).
    PlacedMeshObjects(W2WorldState& world, bool editing);
    ~PlacedMeshObjects();
    PlacedMeshObjects(const PlacedMeshObjects&) = delete;
    PlacedMeshObjects& operator=(const PlacedMeshObjects&) = delete;

    // A step of the world's picture, the camera's eye at `eye` looking at
    // `target` (seconds: the time it moves on by; a negative or non-finite
    // one counts as none): the objects new to the list are embedded (the
    // world's next frame culls them at once), the animations move on, the
    // listener stands at the eye and the lamps' coronas fade as the camera
    // sees them. True when what the picture shows of the mesh objects
    // changed: an object was embedded, a shown mesh's pose moved, live
    // particles move, or a lamp is fading.
    bool Step(float seconds, const WorldCoordinate& eye, const WorldCoordinate& target);
    // The visible meshes of the objects `drawn` keeps (all: null), each with
    // its client mesh and pose, in cell (0, 0)'s frame.
    void Collect(const std::function<bool(const MapKindBase&)>& drawn, std::vector<DriveMeshView>& out);
    // The live particles of the effects of the objects `drawn` keeps (all:
    // null), in cell (0, 0)'s frame, none of a vehicle.
    void CollectParticles(const std::function<bool(const MapKindBase&)>& drawn,
                          std::vector<DriveParticleView>& out);
    // Whether the picture draws the object from its mesh object here: it has
    // one of this world and its meshes exist.
    bool Draws(const MapKindBase& object) const;

    // Objects with a mesh object of this world in the list now, and those of
    // them whose meshes exist (shown).
    size_t CountEmbedded() const;
    size_t CountShown() const;
    const MeshObjectWorld& World() const { return m_world; }
    // The signals' lamps, as the last step's pass left them.
    const DriveLampCoronas& Lamps() const { return m_lamps; }
    // Whether an object embeds its mesh object here: every placed object
    // but a road car.
    static bool Wants(const MapKindBase& object);

private:
    bool Follow();
    // A digest of the shown meshes' poses (their skinning matrices).
    uint64_t PoseDigest();

    W2WorldState& m_state;
    // The objects' emitters post their end to it as their meshes go.
    MeshObjectParticles m_particles;
    // Before the mesh-object world, whose renderables they make.
    ClientMeshResourceServices m_meshes{false};
    ClientMeshObjectRenderer m_renderer{m_meshes, nullptr};
    AnimationUpdater m_animations;
    // The world the lamps' coronas belong to (it draws nothing of its own:
    // the picture paints the coronas it collects); before the mesh objects,
    // which let go of their lamps as they go.
    EnvironmentWorld m_environment;
    DriveLampCoronas m_lamps{m_environment};
    MeshObjectWorld m_world;
    // Alphas of the lamps the last pass showed, to tell a fade from a still frame.
    uint64_t m_lampDigest = 0;
    double m_time = 0.0;
    // The list's membership stamp at the last walk (none before the first).
    uint64_t m_stamp = 0;
    bool m_walked = false;
    uint64_t m_poses = 0;
};

} // namespace drive
