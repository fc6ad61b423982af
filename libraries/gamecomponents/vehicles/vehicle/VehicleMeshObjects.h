#pragma once

#include "memory/CXSafePointer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MapKindWorld;
class MOVehicle;
class MeshObject;
class MeshObjectAssetSpec;
class MarrowinSpec;
struct MeshObjectWorld;

// A vehicle's meshes as mesh objects of a world: the mesh object of the
// vehicle's mesh table (MOVehicleAssetSpec::MeshConfig: its own, its
// alias's, or its default body mesh) and, hung from it at its mesh's "a.bog<i>" points, a
// mesh object of each of its bogeys' mesh tables, so the world's render
// client draws them as it draws every other object's meshes. Place follows
// the vehicle after each step: the body at its place and orientation in
// render space (off the world's render origin), each bogey at its point
// plus its sideplay, turned under the body as the bogey turns on the track,
// and every wheel animation of the bogey's meshes ("anim") at the bogey's
// wheel frame: the world's animation players pose the meshes at their next
// update, so a bogey's wheels turn as the vehicle rolls. The body's "bell"
// mesh swings (its animation looping) while the vehicle's bell rings and
// stops where it is when it falls silent. The vehicle learns its body's
// steam effect points (MOVehicle::EffectPoints) as the body is made.
//
// The vehicle is lent its body mesh object while this lives, so the
// vehicle's scripts' mesh calls drive the body (MapKindBase::LendMeshObject;
// the vehicle watches the body, which it may outlive); the calls they made
// before it was made are made on it then.
//
// The vehicle's product queues show their loads on the body while this
// lives (the world's LinkProductQueue); they leave it before it goes.
//
// The body shows what the vehicle's lights and number ask for (at once, and
// at each Place when it changed): the running number's digit textures on its
// "default" mesh (MOVehicle::GetTextureReplacements; a blank slot takes the
// shared blank texture), the night meshes "default-night",
// "default-night-forward" and "default-night-backward" faded in or out over
// kNightFade (MOVehicle::GetNightMeshes), and the mesh-table effects its
// spec's tail lights and classification signals name, shown or hidden by
// their states (a corona loses its texture, an attachment its object, an
// animation stops; a name that is no effect is skipped).
//
// Each bogey made starts its rolling sound afresh on its meshes and stops it
// as they go (oBogey::OnMeshesCreated, OnMeshesDestroyed). Its mesh object
// is a script object of its own in a world with a script context: it joins
// the context with its bogey asset's class (MeshObject::JoinScripts), started
// at the context's next delayed initialisation. The body joins none: the
// vehicle is its script object.
//
// The meshes load at once (each vehicle reads its own copy of its specs'
// mesh tables). A bogey without a mesh table, or one beyond its vehicle's
// points, makes nothing. The vehicle must outlive this.
//
// World thread only, like the vehicle and the mesh objects.
class VehicleMeshObjects
{
public:
    VehicleMeshObjects(MOVehicle& vehicle, MeshObjectWorld& world);
    ~VehicleMeshObjects();
    VehicleMeshObjects(const VehicleMeshObjects&) = delete;
    VehicleMeshObjects& operator=(const VehicleMeshObjects&) = delete;

    MOVehicle& GetVehicle() const { return m_vehicle; }
    // Null when the vehicle's spec has no mesh table.
    MeshObject* GetBody() const { return m_body.get(); }
    size_t GetBogeyCount() const { return m_bogeys.size(); }
    MeshObject* GetBogey(size_t index) const;
    // The spec's pantographs hung from the body's "a.pant0" and "a.pant1"
    // (one without its point is not made); each animated mesh of one runs its
    // animation to its last frame while the vehicle holds it up and back to
    // its first while it is down.
    size_t GetPantographCount() const { return m_pantographs.size(); }
    MeshObject* GetPantograph(size_t index) const;

    void Place();

    static constexpr float kNightFade = 0.2f;
    // Shows or hides the mesh-table effect of the name on a mesh object;
    // false when it has no effect of that name or of a kind that switches.
    static bool ShowEffect(MeshObject& object, const MeshObjectAssetSpec& spec, const std::string& name, bool shown);

private:
    // What Place last gave the body of the vehicle's lights and number.
    void ShowLights();

    struct Bogey;
    // The mesh object of a configuration's mesh table (the one a vehicle or
    // bogey spec gives its meshes), its meshes made; null without one.
    std::unique_ptr<MeshObject> Make(const MarrowinSpec& spec, std::unique_ptr<MeshObjectAssetSpec>& meshes,
                                     const TagContainer& config);

    MOVehicle& m_vehicle;
    MeshObjectWorld& m_world;
    // The vehicle's world, which shows its queues' loads on the body.
    MapKindWorld* m_kinds = nullptr;
    std::unique_ptr<MeshObjectAssetSpec> m_bodySpec;
    std::unique_ptr<MeshObject> m_body;
    std::vector<std::unique_ptr<Bogey>> m_bogeys;
    struct Pantograph;
    std::vector<std::unique_ptr<Pantograph>> m_pantographs;
    // The body's "bell" mesh (none: no such mesh) and whether it swings.
    uint32_t m_bell;
    bool m_bellSwinging = false;
    // The "default" mesh (the digits') and the three night meshes; kNoMesh: none.
    uint32_t m_default;
    uint32_t m_night[3];
    // -1 until first shown.
    int8_t m_nightShown[3] = {-1, -1, -1};
    bool m_numberDrawn = false;
    uint32_t m_numberGeneration = 0;
    std::vector<int8_t> m_tailShown;
    std::vector<int8_t> m_classificationShown;
};
