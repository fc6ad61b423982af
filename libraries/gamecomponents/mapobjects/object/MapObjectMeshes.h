#pragma once

#include "MeshObjectWorld.h"
#include "coordinates/WorldCoordinate.h"
#include "memory/CXSafePointer.h"
#include "spec/SpecReference.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

class MeshObject;
class MeshObjectSpatialNode;
class SpatialManager;

// A placed object's meshes in a world that shows them: a mesh object of the
// asset's mesh spec (the placed object its owner), placed in render space at
// the object and turned by its heading, and that object's leaf in the
// world's spatial hierarchy, so the meshes exist while the camera's reach
// shows the leaf. Every placed object (MapKindBase) embeds one.
//
// An object whose meshes another part of the program makes (a vehicle's
// body, hung from its train) is lent that mesh object instead (Lend): its
// scripts drive it, but this does not place or own it.
//
// A change a script makes to the object's meshes before there are any (the
// object not embedded yet, nothing lent) is kept (Defer) and made, in the
// order made, on the mesh object embedded or lent next, after its own
// start-up (its auto-created meshes shown), so the script's word stands. An
// object that never shows its meshes keeps only the last kDeferredLimit.
//
// World thread only; no lock.
class MapObjectMeshes
{
public:
    explicit MapObjectMeshes(MeshObjectOwner& owner);
    // The leaf leaves the hierarchy before the object goes.
    ~MapObjectMeshes();
    MapObjectMeshes(const MapObjectMeshes&) = delete;
    MapObjectMeshes& operator=(const MapObjectMeshes&) = delete;

    // Makes the mesh object of spec in the world, placed at (at, yaw), and
    // registers its leaf in spatial, which must outlive this or Remove.
    // False, with nothing made, for a spec without a mesh table or when one
    // is embedded already.
    bool Embed(const SpecReference& spec, MeshObjectWorld& world, SpatialManager& spatial, const WorldCoordinate& at,
               float yaw);
    // The leaf leaves the hierarchy (the meshes go) and the object goes.
    void Remove();
    // The object stands at `at` turned by yaw (radians about the vertical);
    // its leaf is inserted again where it now stands.
    void Place(const WorldCoordinate& at, float yaw);
    // The same place in render space after the render origin moved: the
    // meshes move, the leaf (which stands in world coordinates) stays.
    void PlaceInRenderSpace(const WorldCoordinate& at, float yaw);

    // The leaf joins the hierarchy again, or leaves it (its meshes go) while
    // the object keeps its mesh object: a hidden object shows nothing.
    void SetRegistered(bool registered);

    MeshObject* GetMeshObject() const { return m_mesh.get(); }
    MeshObjectSpatialNode* GetSpatialNode() const { return m_node.get(); }

    using MeshChange = std::function<void(MeshObject&)>;
    static constexpr size_t kDeferredLimit = 256;
    // The mesh object made elsewhere for the object (null: none lent now);
    // watched, so one that goes is lent no more. The changes kept meanwhile
    // are made on it at once.
    void Lend(MeshObject* shown);
    MeshObject* GetLent() const;
    // The mesh object the object's scripts drive: the embedded one, else the lent one.
    MeshObject* GetScriptTarget() const;
    // Made at once on the script target, else kept until there is one.
    void Change(MeshChange change);
    size_t GetDeferredCount() const { return m_deferred.size(); }

private:
    void RunDeferred(MeshObject& target);

    MeshObjectOwner& m_owner;
    std::unique_ptr<MeshObject> m_mesh;
    std::unique_ptr<MeshObjectSpatialNode> m_node;
    SpatialManager* m_spatial = nullptr;
    CXSafePointer<MeshObject> m_lent;
    std::deque<MeshChange> m_deferred;
    bool m_droppedLogged = false;
};
