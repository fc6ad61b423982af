#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "resource/MeshResource.h"
#include "spec/SpecReference.h"
#include "text/ZelPString.h"
#include "ui/ResourceHandle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class HolvarBaseSpec;
class MarrowinSpec;

// One mesh of an asset's mesh table: its file, placement, attachment,
// animation, season and detail selectors, collision settings, flags and the
// resource that loads it.
struct MeshTableEntry
{
    // flags
    static constexpr uint8_t kPluginReady = 0x01;
    static constexpr uint8_t kAutoCreate = 0x02;
    static constexpr uint8_t kHasEffects = 0x04;
    static constexpr uint8_t kLight = 0x08;
    static constexpr uint8_t kUseParentBounds = 0x10;
    static constexpr uint8_t kCriticalAnimation = 0x20;
    static constexpr uint8_t kStitchable = 0x40;
    static constexpr uint8_t kAlphaBlends = 0x80;
    // moreFlags
    static constexpr uint8_t kHighPolyChunks = 0x01;
    static constexpr uint8_t kHiddenCollisionProxy = 0x02;
    static constexpr uint8_t kRespondsToClicks = 0x04;
    static constexpr uint8_t kAnimated = 0x08;
    // Collision generation modes.
    static constexpr int32_t kCollisionDefault = 0;
    static constexpr int32_t kCollisionDisabled = 1;
    static constexpr int32_t kCollisionCollated = 2;
    static constexpr int32_t kCollisionConvexHull = 3;
    static constexpr int32_t kCollisionTriangleMesh = 4;
    // The five effect kinds, in their array order.
    enum EffectKind
    {
        kEffectAttachment,
        kEffectCorona,
        kEffectName,
        kEffectAnimation,
        kEffectTextureReplacement,
        kEffectKinds
    };

    Zel::PString name;
    CXString meshFile;
    MeshResource resource;
    TagContainer config;
    Zel::PString attachmentPoint;
    float opacity = 1.0f;
    float position[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};
    float scaleRange[2] = {1.0f, 1.0f};
    Zel::PString animationFile;
    float animationLoopSpeed = 0.0f;
    int32_t animationFrameCount = 0;
    int32_t nightMeshBase = -1;
    int32_t attachmentParent = -1;
    uint8_t detailLevel = 255;
    uint8_t season = 255;
    KUID renderPlugin = KUID::Null();
    std::atomic<uint8_t> flags{kLight | kStitchable};
    std::atomic<uint8_t> moreFlags{kRespondsToClicks};
    int32_t collisionMode = kCollisionDefault;
    int32_t collisionMesh = -1;
    uint32_t effectFirst[kEffectKinds] = {};
    uint32_t effectEnd[kEffectKinds] = {};
    // The collate flag: the entry named "collate" of a spec with
    // "collate-meshes" draws in its object's collate colour. Set while the
    // spec is read, before the spec is shared (MarkCollated).
    bool collate = false;

    bool HasFlag(uint8_t bit) const { return (flags.load() & bit) != 0; }
    bool HasMoreFlag(uint8_t bit) const { return (moreFlags.load() & bit) != 0; }
};

// The effects a mesh's "effects" container declares, one record per effect,
// kept by the table in one array per kind; each mesh owns a range of each
// (MeshTableEntry::effectFirst / effectEnd). The instance side makes the live
// effects from them.
struct MeshAttachmentEffect
{
    Zel::PString name;
    Zel::PString attachmentPoint;
    uint32_t meshIndex = 0;
    KUID defaultMesh = KUID::Null();
    SpecReference attachedSpec; // filled when the owning spec links
    bool plannerOnly = false;
    bool defaultLighting = false;
};
struct MeshCoronaEffect
{
    Zel::PString name;
    Zel::PString attachmentPoint;
    float objectSize = 0.15f;
    float maxSizeFactor = 2.0f;
    float sizeDistance = 60.0f;
    float minDistance = 1.0f;
    float maxDistance = 315.0f;
    float maxIntensity = 1.0f;
    float frequency = 0.0f;
    float waveShift = 0.0f;
    float gain = 1.0f;
    KUID texture = KUID(-1, 6349, 127);
    static constexpr uint8_t kDistanceFade = 0x01;
    static constexpr uint8_t kDirectional = 0x02;
    uint8_t flags = kDistanceFade | kDirectional;
};
struct MeshNameEffect
{
    Zel::PString name;
    Zel::PString attachmentPoint;
    Zel::PString text;
    Zel::PString font;
    float fontSize = 12.0f;
    float fontColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
struct MeshAnimationEffect
{
    Zel::PString name;
    uint32_t meshIndex = 0;
    CXString animationFile; // inside the mesh's asset; empty when it has no spec
    float speed = 1.0f;
    bool looped = false;
};
struct MeshTextureReplacementEffect
{
    Zel::PString name;
    uint32_t meshIndex = 0;
    Zel::PString texture; // lower case
};

// The mesh table of one asset: the named meshes its "mesh-table" container
// declares. It is parsed once when its spec initialises, then linked: the
// asset holding each mesh file is found, the meshes that may merge into the
// world's stitched static geometry are told apart from those that need
// buffers of their own, and a resource is opened for every mesh file.
//
// Owned by its spec (mesh object specs and spline specs). Linking runs under
// one process-wide mutex; the linked bit is tested before it and again
// inside. Index arguments out of range are answered with neutral values.
class MeshTableSpecMixin
{
public:
    static constexpr uint8_t kTableLinked = 0x01;
    static constexpr uint8_t kTableStitchingDisabled = 0x02;
    static constexpr uint32_t kNoMesh = 0xFFFFFFFFu;

    explicit MeshTableSpecMixin(HolvarBaseSpec* owner);
    virtual ~MeshTableSpecMixin();
    MeshTableSpecMixin(const MeshTableSpecMixin&) = delete;
    MeshTableSpecMixin& operator=(const MeshTableSpecMixin&) = delete;

    // The "mesh-table" container (null or empty: no meshes). Called once.
    void ParseMeshTable(const TagContainer& table);
    void LinkMeshes();
    bool IsLinked() const { return (m_tableFlags.load() & kTableLinked) != 0; }

    uint32_t GetMeshCount() const { return uint32_t(m_entries.size()); }
    // Null out of range.
    const MeshTableEntry* GetEntry(uint32_t index) const { return index < m_entries.size() ? m_entries[index].get() : nullptr; }
    MeshTableEntry* GetEntry(uint32_t index) { return index < m_entries.size() ? m_entries[index].get() : nullptr; }
    uint32_t FindMeshIndex(const Zel::PString& name) const;
    TagContainer GetMeshConfig(uint32_t index) const;
    KUID GetMeshAssetKUID(uint32_t index) const;
    SpecReference GetMeshAssetSpec(uint32_t index) const;
    CXString GetMeshFile(uint32_t index, KUID& asset) const;
    // A handle on the entry's resource holding the owner spec; links first.
    ResourceHandle GetMeshResourceHandle(uint32_t index);
    const float* GetMeshScaleRange(uint32_t index) const;
    KUID GetRenderPluginKUID(uint32_t index) const;
    bool IsMeshReady(uint32_t index);
    bool AreAllMeshesReady();
    void MarkRenderPluginMeshReady(uint32_t index);
    void ClearRenderPluginMeshReady();
    // The mesh of an entry drawn by a render plug-in asked for: `request`
    // (the mesh object's plug-in, given the entry's KUID) answers whether a
    // plug-in took it, whose loader marks the entry once it has the mesh;
    // otherwise the entry is marked ready at once. Out of range: nothing.
    void RequestRenderPluginMesh(uint32_t index, const std::function<bool(const KUID& plugin)>& request);
    void MarkMeshAnimated(uint32_t index);
    void DisableStitching();
    // The entry draws in its object's collate colour (MeshTableEntry::collate).
    // That colour is a renderable's own, which merged geometry has not, so the
    // entry (and whatever hangs from it) is no longer stitchable: it keeps
    // render buffers of its own. Out of range: nothing.
    void MarkCollated(uint32_t index);
    bool IsStitchingDisabled() const { return (m_tableFlags.load() & kTableStitchingDisabled) != 0; }
    // Meshes that carry numbered name points ("a.name0", "a.name1" ...) of
    // older assets: when the table has no name effects yet, mesh 0 gets count
    // records like the prototype, each at its own point. Nothing without a mesh.
    void SetNumberedNameEffects(uint32_t count, const MeshNameEffect& prototype);
    // Resets every resource and clears the linked bit; the next use links again.
    void ResetMeshResources();
    // The procedural rails keep no renderable meshes: every resource serves
    // stitching only.
    void DropRenderableMeshes();

    float GetRadius() const { return m_radius; }
    void SetRadius(float radius) { m_radius = radius; }
    const KUID& GetAlias() const { return m_alias; }
    void SetAlias(const KUID& alias) { m_alias = alias; }
    uint32_t GetEffectCount(MeshTableEntry::EffectKind kind) const { return m_effectCount[kind]; }
    // The record at an index of its kind's array; null out of range.
    const MeshAttachmentEffect* GetAttachmentEffect(uint32_t i) const { return i < m_attachments.size() ? &m_attachments[i] : nullptr; }
    MeshAttachmentEffect* GetAttachmentEffect(uint32_t i) { return i < m_attachments.size() ? &m_attachments[i] : nullptr; }
    const MeshCoronaEffect* GetCoronaEffect(uint32_t i) const { return i < m_coronas.size() ? &m_coronas[i] : nullptr; }
    const MeshNameEffect* GetNameEffect(uint32_t i) const { return i < m_names.size() ? &m_names[i] : nullptr; }
    const MeshAnimationEffect* GetAnimationEffect(uint32_t i) const { return i < m_animations.size() ? &m_animations[i] : nullptr; }
    const MeshTextureReplacementEffect* GetTextureReplacementEffect(uint32_t i) const
    {
        return i < m_textureReplacements.size() ? &m_textureReplacements[i] : nullptr;
    }
    // The effect of a name (ASCII case ignored; of several, the last in
    // kind order attachment, corona, name, animation, texture replacement,
    // then array order): kind 1 to 5 (0 none) and its index (kNoMesh none).
    struct EffectRef
    {
        int32_t kind = 0;
        uint32_t index = kNoMesh;
    };
    EffectRef FindEffect(const Zel::PString& name) const;

    // "custom-render-plugin" names native code: only KUIDs on this list (set
    // by the program; empty by default) or built-in assets are taken.
    static void SetRenderPluginAllowList(const std::vector<KUID>& allowed);
    static bool IsRenderPluginAllowed(const KUID& plugin);
    // The plug-in that draws a table entry of an owner's (its configuration
    // container): its "custom-render-plugin" when the owner's build is 3.2 or
    // later and the plug-in is allowed, else null. Linking takes the same.
    static KUID RenderPluginOf(const TagContainer& entry, const HolvarBaseSpec& owner);

protected:
    // The owning spec with one use; empty once it has gone.
    SpecReference GetOwner() const;

private:
    // Reads a mesh's "effects" into the kinds' arrays and its ranges.
    void ParseEffects(MeshTableEntry& entry, uint32_t meshIndex, const TagContainer& effects);

    CXSafePointer<MarrowinSpec> m_owner;
    KUID m_ownerKUID;
    std::vector<std::unique_ptr<MeshTableEntry>> m_entries;
    float m_radius = 0.0f;
    KUID m_alias = KUID::Null();
    uint32_t m_effectCount[MeshTableEntry::kEffectKinds] = {};
    std::vector<MeshAttachmentEffect> m_attachments;
    std::vector<MeshCoronaEffect> m_coronas;
    std::vector<MeshNameEffect> m_names;
    std::vector<MeshAnimationEffect> m_animations;
    std::vector<MeshTextureReplacementEffect> m_textureReplacements;
    std::atomic<uint8_t> m_tableFlags{0};
};
