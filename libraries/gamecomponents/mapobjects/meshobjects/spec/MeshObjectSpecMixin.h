#pragma once

#include "PrecacheInstance.h"
#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "memory/CXAutoReference.h"
#include "spec/SpecReference.h"
#include "specs/SeasonSelector.h"
#include "table/MeshTableSpecMixin.h"
#include "text/CXString.h"
#include "ui/ResourceHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ClientLOD;
class HolvarBaseSpec;
class HolvarMeshCollisionData;
class MeshLODTable;

// An oriented box: centre, the three rows of its rotation, half extents.
struct MeshObjectBox
{
    float centre[3] = {0, 0, 0};
    float rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float halfExtents[3] = {0, 0, 0};
};

// What a precache measures the meshes of a spec on: the spec's meshes as an
// object of the spec places them. The mesh object installs its own maker
// (a temporary object of the spec); without one the meshes stand where their
// table entries put them, loaded from their resources.
class MeshPrecacheSubject
{
public:
    struct Mesh
    {
        Zel::Vector3 position;
        Zel::Quaternion orientation;
        // The loaded mesh; null when it did not load.
        std::shared_ptr<const MeshLODTable> mesh;
        // The mesh has a resource, and the box of its first level.
        bool hasResource = false;
        MeshBox bounds;
        // The render client's first level, for collision shapes; may be null.
        const ClientLOD* collisionLevel = nullptr;
        // Frames of the mesh's animation (0 without one).
        int32_t animationFrames = 0;
    };
    virtual ~MeshPrecacheSubject() = default;
    // False when the object has no renderable for the mesh.
    virtual bool GetMesh(uint32_t index, Mesh& out) = 0;
    // The geometry the render plug-in of a plug-in mesh builds for it, with
    // client-side vertices; null (the default) when there is none.
    virtual CXAutoReference<ClientLOD> GetPluginMesh(uint32_t index);
};

// The mesh-object side of every spec whose asset is shown as meshes (mesh
// objects, map objects of every kind, bogeys, interiors): the asset-level mesh
// settings of its configuration, its mesh table, the results of its precache
// (radius, extents, oriented box, collision data, per-mesh facts) kept in the
// asset's ".meshobject" cached data, and the old "alias" scheme, in which an
// asset borrows another asset's meshes and brings only its own textures.
//
// The owning spec calls InitMeshObject from its Init (after the base spec's),
// LinkMeshObjectSpecs from LinkSpecs; Precache runs on the precache world's
// thread. Read-only after Init and LinkSpecs, except what a precache rewrites
// (bounds, radius, collision data, per-mesh facts), which only the precache
// thread writes.
class MeshObjectSpecMixin : public MeshTableSpecMixin, public PrecacheInstance
{
public:
    static constexpr uint8_t kNightHome = 1;
    static constexpr uint8_t kNightConstant = 2;
    static constexpr uint8_t kNightCar = 3;
    static constexpr uint8_t kNightNone = 255;

    explicit MeshObjectSpecMixin(HolvarBaseSpec& owner);
    ~MeshObjectSpecMixin() override;

    // Init after the base spec's: config is the spec's own configuration (an
    // aliased asset may gain a copy of its alias's "mesh-table").
    void InitMeshObject(TagContainer& config);
    // The assets this spec refers to (alias, preview mesh, attached default
    // meshes); false when any is missing.
    bool LinkMeshObjectSpecs();
    // For assets older than 3.0 without "mesh-table": one mesh "default".
    // Kinds with legacy mesh layouts of their own replace it.
    virtual void LoadDefaultMeshes();
    // The same table with more entries after "default" (name, container),
    // when the table is still empty; then the default name texts.
    void LoadDefaultMeshTable(std::vector<std::pair<Zel::PString, TagContainer>> more);
    // Numbered name points of old meshes become name effects of mesh 0.
    void CreateDefaultNameTexts();
    // A table radius below 0.05 becomes 0.05.
    void ClampRadius();
    // Bogeys: every mesh with an "animation-loop-speed" loses its animation
    // (file, loop speed, frame count and the entry's "anim" tag).
    void StripLoopingAnimations();
    // Products: no mesh is made of itself.
    void ClearAutoCreate();
    // The precache's turn of the spec's kind to add its own cache entries
    // (map objects do), measured on the same subject as the meshes; false
    // keeps the collision warning quiet.
    virtual bool PrecacheKindData(MeshPrecacheSubject& subject)
    {
        (void)subject;
        return true;
    }
    // The names of the attachment points of the subject's meshes (plug-in
    // meshes have none); false when a mesh of the table did not load, so
    // what the names say of the asset is incomplete.
    bool CollectAttachmentPointNames(MeshPrecacheSubject& subject, std::set<std::string>& names);
    // The specs' PrecacheNow: a requested precache, run now under the log
    // title "MeshObjectSpec::PrecacheNow> asset <description>".
    void PrecacheNowLogged();

    // PrecacheInstance: the mesh cache, measured on the installed subject.
    void Precache(W2WorldState* world) override;
    KUID GetKUID() const override;
    // The precache on a given subject (on the precache thread).
    void PrecacheOn(MeshPrecacheSubject& subject);

    using SubjectMaker = std::function<std::unique_ptr<MeshPrecacheSubject>(MeshObjectSpecMixin&, W2WorldState*)>;
    // The mesh object's maker of temporary objects; null puts the table's back.
    static void SetPrecacheSubjectMaker(SubjectMaker maker);
    // Where a precache in a world finds the geometry of a plug-in mesh (the
    // world's plug-in library of the entry's KUID); null: nowhere, so every
    // plug-in mesh takes the placeholder box.
    using PluginMeshSource = std::function<CXAutoReference<ClientLOD>(W2WorldState* world, const SpecReference& spec,
                                                                      const KUID& plugin, uint32_t index)>;
    static void SetPluginMeshSource(PluginMeshSource source);
    static PluginMeshSource GetPluginMeshSource();

    // The mixin of a spec, or null when it has none.
    static MeshObjectSpecMixin* Of(const SpecReference& spec);

    HolvarBaseSpec& GetOwnerSpec() const { return m_spec; }
    const KUID& GetIcon(uint32_t i) const { return m_icons[i < 4 ? i : 0]; }
    const float* GetMinExtent() const { return m_minExtent; }
    const float* GetMaxExtent() const { return m_maxExtent; }
    // The "season-selector" tree (empty without one).
    bool HasSeasonSelector() const { return !m_seasonSelector.IsEmpty(); }
    const SeasonSelector& GetSeasonSelector() const { return m_seasonSelector; }
    const float (&GetMinExtent3() const)[3] { return m_minExtent; }
    const float (&GetMaxExtent3() const)[3] { return m_maxExtent; }
    const MeshObjectBox& GetOrientedBox() const { return m_box; }
    float GetPreviewScale() const { return m_previewScale; }
    const KUID& GetPreviewMesh() const { return m_previewMesh; }
    const SpecReference& GetPreviewMeshSpec() const { return m_previewMeshSpec; }
    int32_t GetOldStyleNameAttachmentCount() const { return m_oldStyleNameAttachments; }
    int32_t GetMeshDetailLevelCount() const { return m_meshDetailLevelCount; }
    uint8_t GetNightMode() const { return m_nightMode; }
    bool IsRandomMesh() const { return m_randomMesh; }
    bool HasParticleCollisions() const { return m_particleCollisions; }
    // A kind's spec may decide it otherwise after InitMeshObject.
    void SetParticleCollisions(bool on) { m_particleCollisions = on; }
    const std::vector<CXString>& GetTextureNames() const { return m_textureNames; }
    const std::vector<ResourceHandle>& GetTextures() const { return m_textures; }
    const CXString& GetMeshBaseName() const { return m_meshBaseName; }
    // The collision data of the table (null before Init).
    HolvarMeshCollisionData* GetCollisionData() const { return m_collision.Get(); }

    // "none" or no tag 255, "home" 1, "constant" 2, "car" 3, any other 0.
    static uint8_t ParseNightMode(const Zel::PString& text, bool present);

private:
    void ReadMeshCache(const TagContainer& cache);
    bool IsBuildBelow(float build) const;

    HolvarBaseSpec& m_spec;
    KUID m_icons[4] = {KUID::Null(), KUID::Null(), KUID::Null(), KUID::Null()};
    float m_minExtent[3] = {0, 0, 0};
    float m_maxExtent[3] = {0, 0, 0};
    MeshObjectBox m_box;
    float m_previewScale = 1.0f;
    KUID m_previewMesh = KUID::Null();
    SpecReference m_previewMeshSpec;
    int32_t m_oldStyleNameAttachments = 0;
    int32_t m_meshDetailLevelCount = 1;
    uint8_t m_nightMode = kNightNone;
    bool m_randomMesh = false;
    bool m_particleCollisions = true;
    std::vector<CXString> m_textureNames;
    std::vector<ResourceHandle> m_textures;
    CXString m_meshBaseName;
    CXAutoReference<HolvarMeshCollisionData> m_collision;
    SeasonSelector m_seasonSelector;
};
