#pragma once

#include "ClientMeshObjectRenderer.h"
#include "ClientMeshResourceServices.h"
#include "MeshObjectWorld.h"
#include "animation/Animation.h"
#include "coordinates/WorldCoordinate.h"

#include <cstddef>
#include <cstdint>

class MapKindBase;
class W2WorldState;

// The mesh objects of the route editor's world, for what their objects do
// while their meshes exist: each placed object whose asset has a sound
// script, and each scenery object that lays its own track, embeds its mesh
// object here (its meshes loaded at once). While an object lies within the
// camera's reach its meshes exist: its sound script plays on the world's
// sound manager (started by the first such object), heard from the camera;
// a scenery object's track is laid on its meshes' points as they come (a
// loaded one is kept as it was).
//
// Its render client paints nothing of its own (as the drive's, it has no
// render world; its client meshes keep their data on the client side): it
// makes the renderables that pose a skinned mesh, whose points hang from its
// bones, so a skinned scenery object's track finds its points; the world's
// animation players run on the steps' clock. The frame still draws every
// placed object from its own mesh files, and the other placed objects embed
// nothing.
//
// The leaves stand in the world's spatial hierarchy, as the drive's do: the
// world's frames cull it from its view target, the point the camera looks
// at (the editor's focus), with the reach in no direction, as the track's
// show passes do; its frames run the mesh objects' time updates (a sound
// script's repeats) and its sound pass, as for its other parts.
//
// The object list is walked for objects new to it only when one joined or
// left it since (its membership stamp), so a step of a large route costs
// little.
//
// World thread only. It goes before the world's object list, taking the
// mesh objects it embedded with it.
class EditorWorldMeshObjects final
{
public:
    explicit EditorWorldMeshObjects(W2WorldState& world);
    ~EditorWorldMeshObjects();
    EditorWorldMeshObjects(const EditorWorldMeshObjects&) = delete;
    EditorWorldMeshObjects& operator=(const EditorWorldMeshObjects&) = delete;

    // A step of the editor, the camera's eye at `eye`
    // (seconds: the time it moves on by; a negative or non-finite one counts
    // as none): the objects new to the list are embedded (the world's next
    // frame culls them at once) and the listener stands at the eye. True
    // when an object was embedded.
    bool Step(float seconds, const WorldCoordinate& eye);

    // Objects with a mesh object of this world in the list now, and those of
    // them whose meshes exist (shown).
    size_t CountEmbedded() const;
    size_t CountShown() const;
    const MeshObjectWorld& World() const { return m_world; }
    // Whether an object embeds its mesh object here: a full map object
    // whose asset's sound script has entries, or a scenery object with
    // track.
    static bool Wants(const MapKindBase& object);

private:
    bool Follow();

    W2WorldState& m_state;
    // Before the mesh-object world, whose renderables they make.
    ClientMeshResourceServices m_meshes{false};
    ClientMeshObjectRenderer m_renderer{m_meshes, nullptr};
    AnimationUpdater m_animations;
    MeshObjectWorld m_world;
    double m_time = 0.0;
    // The list's membership stamp at the last walk (none before the first).
    uint64_t m_stamp = 0;
    bool m_walked = false;
};
