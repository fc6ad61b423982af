#pragma once

#include "MeshObjectWorld.h"
#include "coordinates/WorldCoordinate.h"
#include "spatial/SpatialManager.h"

#include <cstddef>
#include <cstdint>

class MapKindBase;
class W2WorldState;

// The mesh objects of the route editor's world, for what their objects do
// while their meshes exist: each placed object whose asset has a sound
// script embeds its mesh object here (its meshes loaded at once), so that
// while it lies within the camera's reach its meshes exist and its sound
// script plays on the world's sound manager (started by the first such
// object), heard from the camera. The frame still draws every placed object
// from its own mesh files: this mesh-object world has no render client, and
// the other placed objects embed nothing.
//
// The leaves stand in a spatial hierarchy of their own, culled from the
// point the camera looks at on each step. The world's hierarchy is culled
// from two places, the track's show passes from that point and the world's
// own frames from its focus (which the editor leaves to the world), so a
// leaf there would come and go between them; these hold. The world's frames
// run the mesh objects' time updates (a sound script's repeats) and its
// sound pass, as for its other parts.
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

    // A step of the editor, the camera looking at `target` from `eye`
    // (seconds: the time it moves on by; a negative or non-finite one counts
    // as none): the objects new to the list are embedded, the leaves within
    // the reach from the target are shown and the others hidden, and the
    // listener stands at the eye. True when an object was embedded.
    bool Step(float seconds, const WorldCoordinate& eye, const WorldCoordinate& target);

    // Objects with a mesh object of this world in the list now, and those of
    // them whose meshes exist (shown).
    size_t CountEmbedded() const;
    size_t CountShown() const;
    const MeshObjectWorld& World() const { return m_world; }
    // Whether an object embeds its mesh object here: a full map object
    // whose asset's sound script has entries.
    static bool Wants(const MapKindBase& object);

private:
    class Host final : public SpatialManagerHost
    {
    public:
        explicit Host(W2WorldState& world) : m_world(world) {}
        float GetDrawDistance() override;

    private:
        W2WorldState& m_world;
    };
    bool Follow();

    W2WorldState& m_state;
    MeshObjectWorld m_world;
    Host m_host;
    SpatialManager m_spatial;
    double m_time = 0.0;
    // The list's membership stamp at the last walk (none before the first).
    uint64_t m_stamp = 0;
    bool m_walked = false;
};
