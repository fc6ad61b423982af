#pragma once

#include "MeshObjectWorld.h"
#include "animation/Animation.h"
#include "memory/CXAutoReference.h"
#include "memory/CXSafePointer.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderables/W2Renderable.h"
#include "spec/SpecReference.h"
#include "ui/ResourceHandle.h"
#include "state/W2WorldStateCull.h"

#include <cstdint>
#include <memory>
#include <vector>

class HolvarScriptLibrary;
class MeshObjectScript;
class MeshObjectSpecMixin;
struct MeshTableEntry;

// The live side of one mesh-table entry of a mesh object: whether it is
// wanted and shown, its opacity and fade, its own renderable or its stitched
// copy (by handle) or its render plug-in mesh, its transform relative to its
// parent mesh, and its animation.
struct MeshInstance
{
    static constexpr uint8_t kShown = 0x01;
    static constexpr uint8_t kAutoCreate = 0x02;
    static constexpr uint8_t kHasEffects = 0x04;
    static constexpr uint8_t kWanted = 0x08;
    static constexpr uint8_t kCreated = 0x10;
    static constexpr uint8_t kDestroyPending = 0x20;
    static constexpr uint8_t kCriticalAnimation = 0x01;

    // The animation of a mesh whose entry names an animation file: the player
    // and a timed move of its frame (pendingFrame -1: follow the player).
    struct MeshAnimation
    {
        Animation player;
        float loopSpeed = 0.0f;
        float moveTime = 0.0f;
        float moveRate = 0.0f;
        float pendingFrame = -1.0f;
        // The player is open on the renderable's node.
        bool bound = false;
    };

    float opacity = 0.0f;
    float opacityRate = 0.0f;
    float defaultOpacity = 1.0f;
    std::unique_ptr<W2Renderable> renderable;
    uint64_t stitchedHandle = 0;
    std::unique_ptr<MeshAnimation> animation;
    Zel::Vector3 position;
    Zel::Quaternion orientation;
    float appliedAlpha = 1.0f;
    uint8_t flags = 0;
    uint8_t animationFlags = 0;

    bool Has(uint8_t bit) const { return (flags & bit) != 0; }
    void Set(uint8_t bit, bool on) { flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit); }
};

// The object that owns the visible meshes of one asset instance in a world:
// one instance per entry of its spec's mesh table, hung from its own
// attachment point or from named attachment points of its other meshes.
// Meshes exist only while a lock bit is held (LockMeshes / UnlockMeshes);
// what survives a release is each instance's wanted bit, so that locking
// again rebuilds the same set. Once a frame the cull step's LOD update keeps
// the detail level, night meshes and variant current and sends the stitched
// copies of a stitched object's static meshes; the time update runs fades
// and timed animation moves.
//
// A stitched object's stitchable meshes get no renderable: each becomes one
// indexed-mesh request to the stitched-mesh world. Its other meshes get
// renderables that stay hidden until a completion of the stitched-mesh world
// shows them, and go through a completion too, so that a stitched copy and a
// renderable never show together. Completions reach the object through a
// safe pointer and do nothing once it is gone.
//
// An object that no placed object embeds or lends (an FX attachment's child)
// is a script object of its own: it joins its world's script context
// (JoinScripts), whose delayed initialisation makes its script part
// (MeshObjectScript) an instance of its spec's class, one that derives from
// "MeshObject", and runs its Init; the natives of "MeshObject" then run on
// it. Embedded and lent objects never join: their placed object is the
// script object.
//
// World thread only; no lock. Work for other threads (physics actors,
// stitched requests) is posted through the world's seams.
class MeshObject : public W2AttachmentPoint,
                   public CXSafePointerTarget,
                   public AnimationObserver,
                   public W2WorldStateCull::LODUpdater,
                   public W2WorldStateCull::TimeUpdater,
                   public W2WorldStateCull::VisibleMeshObject
{
public:
    // State bits.
    static constexpr uint8_t kNight = 0x01;
    static constexpr uint8_t kDatumNameText = 0x02;
    static constexpr uint8_t kCreated = 0x04;
    static constexpr uint8_t kAnimationsEnabled = 0x08;
    static constexpr uint8_t kAnimationsFrozen = 0x10;
    static constexpr uint8_t kStitched = 0x40;
    static constexpr uint8_t kInterior = 0x80;
    // Owner bits.
    static constexpr uint8_t kKeepLocked = 0x01;
    static constexpr uint8_t kLockPending = 0x02;
    static constexpr uint8_t kEmbedded = 0x04;
    static constexpr uint8_t kNoDistanceLOD = 0x08;
    // Selections.
    static constexpr uint8_t kAllLevels = 255;
    static constexpr uint8_t kNoClamp = 254;
    static constexpr uint8_t kAllSeasons = 255;
    static constexpr float kVisibleOpacity = 0.01f;

    // spec may be empty (an inert object); world may be null (a temporary
    // object that only reads its meshes).
    MeshObject(SpecReference spec, MeshObjectWorld* world, bool stitched);
    ~MeshObject() override;
    MeshObject(const MeshObject&) = delete;
    MeshObject& operator=(const MeshObject&) = delete;

    const SpecReference& GetSpec() const { return m_specRef; }
    MeshObjectSpecMixin* GetMeshSpec() const { return m_spec; }
    MeshObjectWorld* GetWorld() const { return m_world; }
    void SetOwner(MeshObjectOwner* owner) { m_owner = owner; }
    MeshObjectOwner* GetOwner() const { return m_owner; }
    // The placed object this is lent to (a vehicle's body; MapObjectMeshes::Lend
    // sets it and clears it before that object goes): its script object.
    void SetLender(MeshObjectOwner* lender) { m_lender = lender; }
    MeshObjectOwner* GetLender() const { return m_lender; }

    // Script. JoinScripts makes the script part and queues it in the world's
    // script context (MeshObjectWorld::scripts): false, nothing made, without
    // a context or a spec, for an embedded object (owner bit 4), or when it
    // has joined already. scriptSpec, when given, is the asset whose script
    // class and Asset the part runs (a bogey's, whose mesh object is made from
    // a copy of its mesh table); else the object's own spec. CompleteScriptInit
    // runs the part's remaining stages now, out of the queue (a child a script
    // attaches or asks for).
    bool JoinScripts(SpecReference scriptSpec = SpecReference());
    void CompleteScriptInit();
    MeshObjectScript* GetScript() const { return m_script.get(); }

    // Mesh lifetime.
    void LockMeshes(uint32_t bits);
    void UnlockMeshes(uint32_t bits);
    uint32_t GetLockMask() const { return m_lockMask; }
    // Takes lock 1 once every mesh the object can show has loaded (the LOD
    // update takes it when they were not yet).
    void RequestMeshes();
    bool AreMeshesLoaded();
    // The mesh table's request for a plug-in-drawn mesh, through the
    // world's render client (no world: the entry is marked ready at once).
    void RequestRenderPluginMesh(uint32_t index);
    // The render plug-in library that serves the mesh (its entry's plug-in in
    // the object's world, through the world's render client), or null.
    HolvarScriptLibrary* GetRenderPlugin(uint32_t index);
    virtual void CreateMeshes();
    virtual void DestroyMeshes();
    // Everything built from the spec goes (the destructor, owners changing spec).
    virtual void DestroyMeshInstances();
    virtual void ShowAutoCreateMeshes();
    virtual void OnMeshesChanging() {}
    virtual void OnMeshesChanged() {}
    virtual void OnPlacementUpdated() {}
    // Whether the object moves (vehicles); asked of the first mesh object up
    // the attachment chain.
    virtual bool IsDynamic() const;

    // Placement and mode.
    void UpdatePlacement();
    void SetStitched(bool stitched);
    bool IsStitched() const { return (m_state & kStitched) != 0; }
    bool IsFullyStitched() const;
    bool AreStitchedRequestsDone() const;
    void SetAnimationsEnabled(bool on);
    void SetAnimationsFrozen(bool on);
    void SetInteriorMode(bool on);
    void SetLODLevel(uint8_t level);
    void SetSeason(uint8_t season);
    uint8_t GetLODLevel() const { return m_lodLevel; }
    uint8_t GetSeason() const { return m_season; }
    int32_t GetLODCount() const;
    bool HasSeasonSelector() const;
    uint32_t GetLODForDistance(float distance) const;
    // The distance the LOD choice uses: vertical offsets count half.
    float GetCameraDistance() const;
    void RemoveFromCull();
    uint8_t GetStateFlags() const { return m_state; }
    uint8_t GetOwnerFlags() const { return m_ownerFlags; }
    void SetOwnerFlag(uint8_t bit, bool on)
    {
        m_ownerFlags = on ? uint8_t(m_ownerFlags | bit) : uint8_t(m_ownerFlags & ~bit);
    }
    bool IsNight() const { return (m_state & kNight) != 0; }
    // The refresh of season, variant and night state (every 10 to 11 s).
    void RefreshEnvironment();
    void UpdateNightMeshes();
    uint32_t RandomMeshIndex() const;
    // The ray (world space) against the spec's box and the collision data of
    // the mesh (-1: every mesh): true, with distance lowered, for a hit nearer
    // than distance; false for the excluded object or one without a spec.
    bool IntersectRay(const Zel::Ray& ray, float& distance, const MeshObject* excluded, int32_t meshIndex);
    // The same against the triangles of the loaded levels its renderables
    // show (the first level of each), in their world transforms: for a spec
    // whose box and collision data were never measured (its precache did not
    // run), so that what is shown can still be picked.
    bool IntersectShownMeshes(const Zel::Ray& ray, float& distance, int32_t meshIndex);
    // While the meshes do not exist: the weight of every mesh resource.
    void SetMeshResourceWeight(float weight);
    bool HasActor() const { return m_actorId != 0; }
    uint64_t GetActorId() const { return m_actorId; }

    // Instances; an index out of range does nothing (or answers neutrally).
    uint32_t GetMeshCount() const { return uint32_t(m_instances.size()); }
    const MeshInstance* GetInstance(uint32_t index) const
    {
        return index < m_instances.size() ? &m_instances[index] : nullptr;
    }
    void CreateMeshInstance(uint32_t index);
    void ReleaseMeshInstance(uint32_t index, bool keepWanted, bool force);
    void DestroyMeshInstance(uint32_t index, bool force);
    bool IsMeshWanted(uint32_t index) const;
    void SetMeshVisible(uint32_t index, bool show, float fadeTime);
    void SetMesh(uint32_t index, float fadeTime);
    // A product's variant on a queue visual: that mesh shown and every other
    // mesh that hangs from no other mesh hidden, each blended over fadeTime;
    // an index out of range changes nothing.
    void SelectMesh(uint32_t index, float fadeTime);
    void SetMeshOpacity(uint32_t index, float value);
    // Every made mesh of a collated entry (MeshTableEntry::collate) takes
    // its owner's collate colour again (after the owner drew a new one);
    // a mesh made later takes it as it is made.
    void RefreshCollateColour();
    void FadeObject(bool show, float fadeTime);
    float GetObjectFade() const { return m_objectFade; }
    void SetMeshOrientation(uint32_t index, const Zel::Quaternion& orientation);
    void SetMeshTransform(uint32_t index, const Zel::Vector3& position, const Zel::Quaternion& orientation);
    Zel::Vector3 GetMeshPosition(uint32_t index) const;
    Zel::Quaternion GetMeshOrientation(uint32_t index) const;
    // The point the mesh hangs from: its parent's named point, else the object.
    W2AttachmentPoint* GetMeshParentParticle(uint32_t index);
    W2AttachmentPoint* FindAttachmentPointOnMesh(const Zel::PString& name, uint32_t index);
    W2AttachmentPoint* FindAttachmentPoint(const Zel::PString& name);
    void RefreshAttachmentPoints(uint32_t index);
    // Points on animated meshes follow their bone as the mesh is posed: the
    // object's players are first brought up to date (an advance of 0 s, so a
    // frame the step moved to is posed now, not at the world's next
    // animation pass), each point is read again from that pose, and every
    // plug-in mesh that hangs (up its chain) from an animated mesh is placed
    // again when one moved, as the object's placement does when it moves.
    // The time update runs it after its timed frame moves while such points
    // exist; true while there are any.
    bool FollowAnimatedPoints();
    // Whether the mesh, or a mesh it hangs from, is skinned (its points
    // then follow a pose).
    bool IsOnAnimatedMesh(uint32_t index);
    // The mesh's transform relative to the object: its parent point chain up
    // to the object composed with the instance's own.
    void GetMeshTransformInObject(uint32_t index, Zel::Vector3& position, Zel::Quaternion& orientation);
    float GetMeshScale(uint32_t index);
    // The same for an object of the spec placed at `at` (null: not placed,
    // the range's low end), for a world that makes no mesh objects.
    static float MeshScaleAt(const MeshObjectSpecMixin& spec, uint32_t index, const WorldCoordinate* at);
    void SendStitchedRequest(uint32_t index);
    void RefreshStitched(uint32_t index);
    void RegisterTimeUpdater();

    // Effects, by the effect's index of its kind or by its name (every entry
    // of that name). What is set survives a release of the mesh and is
    // applied again when the mesh is built.
    struct CoronaRecord
    {
        uint64_t corona = 0;
        KUID texture = KUID::Null();
    };
    struct NameTextRecord
    {
        uint64_t text = 0;
        Zel::PString value;
    };
    struct EffectAnimationRecord
    {
        Animation player;
        bool on = false;
        bool bound = false;
    };
    struct TextureReplacementRecord
    {
        // The renderable the record is bound to; null while unbound.
        W2Renderable* bound = nullptr;
        // One source at a time: a texture of the object's own asset by name,
        // or a texture-group entry's resource.
        Zel::PString texture;
        ResourceHandle resource;
    };
    // An owner's override of one effect: kind 1 to 5 as the effects
    // container numbers them, the index of its kind and the value.
    struct EffectOverride
    {
        int32_t kind = 0;
        uint32_t index = 0;
        KUID asset = KUID::Null();
        Zel::PString text;
    };
    void SetFXAttachmentAt(uint32_t index, const SpecReference& spec);
    void SetFXAttachment(const Zel::PString& name, const SpecReference& spec);
    MeshObject* GetFXAttachment(const Zel::PString& name) const;
    MeshObject* GetFXAttachmentAt(uint32_t index) const
    {
        return index < m_fxAttachments.size() ? m_fxAttachments[index].get() : nullptr;
    }
    // The FX attachment slots, one an attachment entry (a slot is empty
    // while its entry has nothing attached).
    uint32_t GetFXAttachmentCount() const { return uint32_t(m_fxAttachments.size()); }
    void SetCoronaTextureAt(uint32_t index, const KUID& texture);
    void SetFXCoronaTexture(const Zel::PString& name, const KUID& texture);
    void SetNameTextAt(uint32_t index, const Zel::PString& text);
    void SetFXNameText(const Zel::PString& name, const Zel::PString& text);
    void SetEffectAnimationStateAt(uint32_t index, bool on);
    void SetFXAnimationState(const Zel::PString& name, bool on);
    void SetReplacementTextureAt(uint32_t index, const Zel::PString& texture);
    void SetFXTextureReplacementTexture(const Zel::PString& name, const Zel::PString& texture);
    // The first texture replacement of the name takes the texture of the
    // handle (a texture-group entry); a handle without a resource changes nothing.
    void SetTextureReplacementByName(const Zel::PString& name, const ResourceHandle& texture);
    // The texture slot of the name on one mesh (kAllMeshes: every mesh) takes
    // the texture, now where the mesh is drawn and again whenever it is made;
    // a later texture for the same slot and mesh takes over, and a handle
    // without a resource changes nothing.
    static constexpr int32_t kAllMeshes = -1;
    void ReplaceTexture(const Zel::PString& name, const ResourceHandle& texture, int32_t meshIndex);
    void ApplyEffectOverride(const EffectOverride& effect, bool on);
    void UpdateEditorOnlyAttachments();
    void DestroyEffects();
    const CoronaRecord* GetCorona(uint32_t index) const { return index < m_coronas.size() ? &m_coronas[index] : nullptr; }
    const NameTextRecord* GetNameText(uint32_t index) const
    {
        return index < m_nameTexts.size() ? &m_nameTexts[index] : nullptr;
    }
    const EffectAnimationRecord* GetEffectAnimation(uint32_t index) const
    {
        return index < m_effectAnimations.size() ? m_effectAnimations[index].get() : nullptr;
    }
    const TextureReplacementRecord* GetTextureReplacement(uint32_t index) const
    {
        return index < m_textureReplacements.size() ? &m_textureReplacements[index] : nullptr;
    }

    // Animation.
    void SetMeshAnimationFrame(uint32_t index, float frame, float time);
    void SetMeshAnimationState(uint32_t index, bool on);
    void StartMeshAnimationLoop(uint32_t index);
    void StopMeshAnimation(uint32_t index);
    // The loop speed (and a running move's remaining time, rescaled) of the
    // mesh's animation; the playback speed too unless a frame is held.
    void SetMeshAnimationSpeed(uint32_t index, float speed);
    // Interior specs with their interior flag keep their nodes' flags in
    // interior mode; owners that are such interiors answer true.
    virtual bool KeepsInteriorNodeFlags() const { return false; }
    // Called as every mesh object goes (the script bindings let go of it).
    using DestroyHook = void (*)(const MeshObject*);
    static void SetDestroyHook(DestroyHook hook);
    // The pending frame when set, else the player's (0 without an animation).
    float GetMeshAnimationFrame(uint32_t index) const;
    // Animation events become the script message "Animation-Event" (minor
    // the event's name) to the object itself: to its script part by default;
    // an embedded object's to its owner and a lent one's to the object it is
    // lent to, the placed object that is its script object, with the event's
    // kind (MeshObjectOwner::OnOwnerAnimationEvent); else nothing.
    void OnAnimationEvent(uint32_t value, const Zel::PString& name) override;
    virtual void PostAnimationEvent(uint32_t kind, const Zel::PString& name);

    // The cull step's entry points.
    void UpdateLOD() override { RunLODUpdate(); }
    // False when nothing was to do, for the owner either (the world lets
    // the updater go).
    bool UpdateTime(float step) override;
    void VisitVisible() override {}
    bool RunLODUpdate();

    // What a stitched completion does when it runs: show (or destroy) the
    // instance's own mesh.
    enum class CompletionAction : uint8_t
    {
        Show,
        Destroy
    };
    void RunCompletion(uint32_t index, CompletionAction action);

protected:
    const MeshTableEntry* Entry(uint32_t index) const;
    void ApplyCollateColour(uint32_t index);
    // The effects of one mesh as it is built (its renderable's part, then the
    // points' part) and as it goes.
    void SetUpRenderableEffects(uint32_t index);
    void SetUpPointEffects(uint32_t index);
    void TearDownEffects(uint32_t index);
    // The corona record's corona made on its point of mesh `index` (one it
    // had goes first); none without a texture or the point.
    void MakeCorona(uint32_t corona, uint32_t index);
    std::unique_ptr<MeshObject> MakeFXChild(const SpecReference& spec);
    void AttachFXChild(uint32_t effect);
    void DetachFXChild(MeshObject& child);
    void ApplyReplacement(uint32_t index);
    void DistanceLODSelection();
    void ReevaluateInstances(bool onlySeason, uint8_t season);
    void EndChange();
    void BeginChange();
    void ReleaseStitchedHandle(MeshInstance& instance);
    void ApplyOpacities();
    void AnimationStart(uint32_t index, float& start) const;

    SpecReference m_specRef;
    MeshObjectSpecMixin* m_spec = nullptr;
    std::unique_ptr<MeshObjectScript> m_script;
    MeshObjectWorld* m_world = nullptr;
    MeshObjectOwner* m_owner = nullptr;
    MeshObjectOwner* m_lender = nullptr;
    std::vector<MeshInstance> m_instances;
    std::vector<std::unique_ptr<MeshObject>> m_fxAttachments;
    std::vector<CoronaRecord> m_coronas;
    std::vector<NameTextRecord> m_nameTexts;
    std::vector<std::unique_ptr<EffectAnimationRecord>> m_effectAnimations;
    std::vector<TextureReplacementRecord> m_textureReplacements;
    struct ReplacedTexture
    {
        Zel::PString name;
        ResourceHandle texture;
        int32_t mesh = kAllMeshes;
    };
    std::vector<ReplacedTexture> m_replacedTextures;
    void ApplyReplacedTexture(const ReplacedTexture& replaced, uint32_t index);
    float m_objectFade = 1.0f;
    float m_objectFadeRate = 0.0f;
    double m_nextRefreshTime = 0.0;
    uint8_t m_changing = 0;
    uint64_t m_actorId = 0;
    Zel::Quaternion m_actorOrientation;
    Zel::Vector3 m_actorPosition;
    uint32_t m_lockMask = 0;
    uint8_t m_lodLevel = 0;
    uint8_t m_season = 0;
    uint8_t m_state = 0;
    uint8_t m_ownerFlags = 0;
    bool m_pendingPlacement = false;
};
