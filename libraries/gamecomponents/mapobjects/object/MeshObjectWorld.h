#pragma once

#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "spatial/SpatialRect.h"

#include <cstdint>
#include <functional>
#include <string>

class ResourceHandle;
class AnimationTarget;
class HolvarScriptContext;
class AnimationUpdater;
class HolvarMeshCollisionData;
class HolvarScriptLibrary;
class MeshObject;
class MeshObjectSpecMixin;
class PFXManager;
class SoundManager;
class StitchedMeshSink;
class W2AttachmentPoint;
class W2Renderable;
class W2RenderWorld;
class W2WorldStateCull;
struct MeshCoronaEffect;
struct MeshNameEffect;
namespace Zel {
class PString;
}

// The render client as mesh objects use it: the renderable of one mesh-table
// entry (the spec's mesh made drawable in the world), the alpha of its
// materials, the node an animation plays on, and the render plug-ins that
// draw some meshes themselves. The world puts the render client behind it;
// tests record.
class MeshObjectRenderer
{
public:
    virtual ~MeshObjectRenderer() = default;
    // A new renderable (the caller owns it), or null when the spec cannot
    // make one for the entry.
    virtual W2Renderable* CreateRenderable(MeshObjectSpecMixin& spec, uint32_t index) = 0;
    // Every material of the renderable's private mesh copy gets the alpha.
    virtual void SetAlpha(W2Renderable& renderable, float alpha) = 0;
    // The renderable's geometry node as an animation target (null: none).
    virtual AnimationTarget* GetAnimationTarget(W2Renderable& renderable) = 0;
    // A render plug-in draws the mesh: false when the world has no library
    // of that KUID or it refuses.
    virtual bool CreatePluginMesh(const KUID& plugin, MeshObject& object, uint32_t index) = 0;
    virtual void DestroyPluginMesh(const KUID& plugin, MeshObject& object, uint32_t index) = 0;
    virtual void PluginMeshChanged(const KUID& plugin, MeshObject& object, uint32_t index) = 0;
    // The plug-in of that KUID is asked to load the object's mesh (its loader
    // marks the mesh-table entry once loaded): false when there is none.
    virtual bool PreloadPluginMesh(const KUID& plugin, MeshObject& object, uint32_t index)
    {
        (void)plugin;
        (void)object;
        (void)index;
        return false;
    }
    // The render plug-in library of that KUID drawing meshes here (null: none).
    virtual HolvarScriptLibrary* FindPluginLibrary(const KUID& plugin)
    {
        (void)plugin;
        return nullptr;
    }
    // Every material slot of the renderable's private mesh copy that shows
    // the texture named slotTexture takes the spec's texture named replacement
    // (loaded on the world's asynchronous thread); the number of slots found.
    // The renderable draws in interior mode: without keepNodeFlags its node's
    // flags 0x90 are cleared; every chunk of alpha kind 3 gets chunk flags 21.
    virtual void SetInteriorDrawing(W2Renderable& renderable, bool keepNodeFlags) = 0;
    // The renderable's node gets a private copy of its mesh whose bounds are
    // the given box (the spec's whole bounds, "use-parent-bounds").
    virtual void SetMeshBounds(W2Renderable& renderable, const float (&minimum)[3], const float (&maximum)[3]) = 0;
    virtual uint32_t ReplaceTexture(W2Renderable& renderable, const Zel::PString& slotTexture, MeshObjectSpecMixin& spec,
                                    const Zel::PString& replacement) = 0;
    // As ReplaceTexture, the slots taking the texture of a texture-group entry.
    virtual uint32_t ReplaceTextureFromResource(W2Renderable& renderable, const Zel::PString& slotTexture,
                                                const ResourceHandle& texture) = 0;
    // The renderable's materials draw in this colour (r, g, b, a in 0..1):
    // a collated mesh's object colour. Nothing by default.
    virtual void SetColour(W2Renderable& renderable, const float (&rgba)[4])
    {
        (void)renderable;
        (void)rgba;
    }
};

// A lamp's corona as its owner asks for it (a signal's light): its texture
// is entry `groupEntry` of the texture-group asset, or with an entry below 0
// the file of the asset, read the old way when the asset's build (times 100)
// is below 390; then the corona's set-up record in its order: brightness,
// far and near distance (metres; below 0 none), the three sizes (object
// size, maximum size multiplier, multiply distance), the corona's own flash
// (frequency, duty, amplitude), four colour factors, a vector and its flag
// bits (1 two-sided, 2 directional, 4 distance fade).
struct MeshLightCorona
{
    KUID asset;
    int32_t groupEntry = -1;
    std::string file;
    int32_t build = 0;
    float brightness = 1.0f;
    float farDistance = -1.0f;
    float nearDistance = -1.0f;
    float sizes[3] = {0.1f, 2.0f, 60.0f};
    float flash[3] = {0.0f, 0.0f, 1.0f};
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float vector[3] = {0.0f, 0.0f, 0.0f};
    uint8_t flags = 0;
};

// The corona manager and the 3-D texts of the world as mesh effects use them:
// a corona or a text hangs from an attachment point and is named by the id
// the call returns (0: none made); changes and removals are posted. Lamps'
// coronas (CreateLightCorona) take their target brightness from their owner;
// a world that draws none makes none.
class MeshObjectEffects
{
public:
    virtual ~MeshObjectEffects() = default;
    virtual uint64_t CreateCorona(W2AttachmentPoint& point, const MeshCoronaEffect& entry, const KUID& texture) = 0;
    virtual uint64_t CreateLightCorona(W2AttachmentPoint& point, const MeshLightCorona& corona)
    {
        (void)point;
        (void)corona;
        return 0;
    }
    virtual void SetCoronaBrightness(uint64_t corona, float brightness)
    {
        (void)corona;
        (void)brightness;
    }
    virtual void SetCoronaTexture(uint64_t corona, const KUID& texture) = 0;
    virtual void RemoveCorona(uint64_t corona) = 0;
    virtual uint64_t CreateNameText(W2AttachmentPoint& point, const MeshNameEffect& entry, const Zel::PString& text) = 0;
    virtual void SetNameText(uint64_t text, const Zel::PString& value) = 0;
    virtual void DeleteNameText(uint64_t text) = 0;
};

// The physics manager's queue as mesh objects use it for their particle
// collision actors: each call is posted, never run here.
class MeshObjectPhysics
{
public:
    virtual ~MeshObjectPhysics() = default;
    virtual void CreateActor(uint64_t id, HolvarMeshCollisionData* collision, const Zel::Vector3& position,
                             const Zel::Quaternion& orientation, const Zel::Vector3& scale, bool dynamic,
                             const char* description, int32_t group) = 0;
    virtual void MoveActor(uint64_t id, const Zel::Vector3& position, const Zel::Quaternion& orientation) = 0;
    virtual void ReleaseActor(uint64_t id) = 0;
};

// The map object a mesh object belongs to, as the mesh object asks it:
// where it stands (its cell and its position inside the cell, normalised),
// which seeds its random variant and its mesh scales; and what follows the
// object's meshes: told right after they are made and right before they go
// (or the object goes with them made).
class MeshObjectOwner
{
public:
    virtual ~MeshObjectOwner() = default;
    virtual WorldCoordinate GetOwnerPlacement() = 0;
    virtual void OnMeshesCreated(MeshObject& object) { (void)object; }
    virtual void OnMeshesDestroyed(MeshObject& object) { (void)object; }
    // The object's leaf came into view (the spatial hierarchy showed it,
    // after its own showing) and is about to leave it (before its hiding):
    // owners join and leave what only objects in view take part in.
    virtual void OnEnterView(MeshObject& object) { (void)object; }
    virtual void OnLeaveView(MeshObject& object) { (void)object; }
    // The owner's share of each time update of its mesh object, run before
    // the object's own: true keeps the updater registered although the
    // object itself may have nothing left to do (an object afloat).
    virtual bool UpdateOwnerTime(MeshObject& object, float step)
    {
        (void)object;
        (void)step;
        return false;
    }
    // An animation of the object it embeds passed a frame with an event of
    // that kind: the owner is that object's script object, whose script (or
    // sound script, for kind 0) hears it.
    virtual void OnOwnerAnimationEvent(MeshObject& object, uint32_t kind, const Zel::PString& name)
    {
        (void)object;
        (void)kind;
        (void)name;
    }
    // The packed colour (red in the low byte, alpha in the high) its
    // collated meshes draw in; false for none.
    virtual bool GetOwnerCollateColour(uint32_t& packed)
    {
        (void)packed;
        return false;
    }
};

// What mesh objects need of their world: the cull step's updater lists,
// the stitched-mesh world (with its answer whether a request's changes are
// visible), the render client, the physics queue, the animation players'
// updater, the camera and the render origin, the time of day, the user's
// scenery detail, whether the world is being edited, and a clock and a
// random source, and the script context its own scripts run in. The world
// fills it; tests make their own. Members left null are absent: a world
// without a physics queue makes no actors, one without a stitched-mesh world
// gives every mesh a renderable of its own, one without a script context
// runs no mesh object's script.
//
// World thread only, like the objects that read it.
struct MeshObjectWorld
{
    W2WorldStateCull* cull = nullptr;
    StitchedMeshSink* stitched = nullptr;
    // True when the request's changes are visible; null: always.
    std::function<bool(uint64_t)> isStitchedRequestDone;
    MeshObjectRenderer* renderer = nullptr;
    MeshObjectPhysics* physics = nullptr;
    MeshObjectEffects* effects = nullptr;
    // The world's particle manager and the render world its emitters read
    // their points in (objects make no emitters without a manager).
    PFXManager* particles = nullptr;
    W2RenderWorld* renderWorld = nullptr;
    // The world's sound manager (objects play no sound scripts without one).
    SoundManager* sounds = nullptr;
    // The world's script context: mesh objects that are script objects of
    // their own (MeshObject::JoinScripts) join its delayed initialisation.
    HolvarScriptContext* scripts = nullptr;
    AnimationUpdater* animations = nullptr;
    // The camera's cell and position in it; the render origin's cell.
    WorldCoordinate camera;
    int16_t renderOriginX = 0;
    int16_t renderOriginY = 0;
    // The world's time of day as a fraction, 0 up to 1.
    float timeOfDay = 0.5f;
    // The environment's season (a fraction of the year), its snow line and
    // the world's base altitude, for seasonal meshes; with none set, no place
    // lies above the snow line.
    float season = 0.0f;
    float snowLine = 3.4e38f;
    float baseAltitude = 0.0f;
    int32_t sceneryDetail = 1;
    bool editor = false;
    // Whether the ground under a grid rectangle is loaded (objects wait for
    // it before they show, so none stands in the air); null: a world without
    // ground, always true.
    std::function<bool(const SpatialRect&)> isGroundLoaded;
    // Seconds; null reads 0.
    std::function<double()> clock;
    // Uniform in [0, 1); null reads 0.5.
    std::function<double()> random;

    double Now() const { return clock ? clock() : 0.0; }
    double Random() const { return random ? random() : 0.5; }
};
