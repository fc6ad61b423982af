/*
 * Reads a mesh object's settings and cached measurements, links it to other specs, and measures
 * its meshes again when the cache is missing or unusable. InitMeshObject reads the cache, then
 * parses the mesh table, then copies the cached facts into the entries; poor cached values request
 * a precache. Precache works on the precache thread and picks a subject that supplies the meshes.
 * PrecacheOn turns these into collision data, radius, extents and flags, stores them in the
 * ".meshobject" cache and links the meshes again. ReadMeshCache and PrecacheOn must agree on the
 * tags and their layout.
 */
#include "spec/MeshObjectSpecMixin.h"

#include "HolvarMeshCollisionData.h"
#include "PrecacheManager.h"
#include "assetapi/KOBAssetData.h"
#include "kinds/SpecKinds.h"
#include "lists/HolvarAssetFileList.h"
#include "manager/KOBSpecLookup.h"
#include "interface/VertexDecl.h"
#include "mesh/ClientChunk.h"
#include "mesh/ClientLOD.h"
#include "meshes/MeshChunkData.h"
#include "meshes/MeshLODTable.h"
#include "spec/HolvarBaseSpec.h"
#include "results/VoskLogContext.h"
#include "textures/HolvarTextureResource.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace MeshObjectSpecLocal
{
Zel::PString Tag(const char* text) { return TagContainer::MakeTagName(text); }

// Guards the two callbacks below, which are shared by the specs. Precache copies them under the
// lock and calls the copies after letting it go, so a slow callback does not block a thread that
// sets a new one.
std::mutex g_makerLock;
MeshObjectSpecMixin::SubjectMaker g_maker;
MeshObjectSpecMixin::PluginMeshSource g_pluginMeshes; // under g_makerLock

// A subject whose plug-in meshes come from the world's plug-in libraries.
class PluginSubject : public MeshPrecacheSubject
{
public:
    // Keeps references to the inner subject and the spec, so it must not outlive either; Precache
    // holds it on its stack for one run.
    PluginSubject(MeshPrecacheSubject& inner, MeshObjectSpecMixin::PluginMeshSource source, W2WorldState* world,
                  MeshObjectSpecMixin& spec)
        : m_inner(inner), m_source(std::move(source)), m_world(world), m_spec(spec)
    {
    }
    bool GetMesh(uint32_t index, Mesh& out) override { return m_inner.GetMesh(index, out); }
    // An index past the table or an entry without a plug-in gives an empty reference, and the
    // source is not asked.
    CXAutoReference<ClientLOD> GetPluginMesh(uint32_t index) override
    {
        const MeshTableEntry* entry = m_spec.GetEntry(index);
        if (!entry || entry->renderPlugin.IsNull())
            return CXAutoReference<ClientLOD>();
        return m_source(m_world, SpecReference(&m_spec.GetOwnerSpec()), entry->renderPlugin, index);
    }

private:
    MeshPrecacheSubject& m_inner;
    MeshObjectSpecMixin::PluginMeshSource m_source;
    W2WorldState* m_world;
    MeshObjectSpecMixin& m_spec;
};

// The box of a level's client-side positions; false when a chunk has none.
bool ClientBounds(const ClientLOD& lod, float (&lo)[3], float (&hi)[3])
{
    // False until the first vertex, which sets both corners, so the caller's starting values do
    // not matter. A later chunk that fails can leave lo and hi partly filled; use them only when
    // the result is true.
    bool any = false;
    for (uint32_t c = 0; c < lod.GetChunkCount(); ++c) {
        const ClientChunk* chunk = lod.GetChunk(c).Get();
        E2::VertexDecl* decl = chunk ? chunk->GetPendingDecl() : nullptr;
        const uint8_t* vertices = chunk ? chunk->GetPendingVertices() : nullptr;
        if (!decl || !vertices || decl->GetStreamCount() == 0)
            return false;
        const int32_t offset = decl->FindElementOffset(VIT_Position);
        const int32_t stride = decl->GetStream(0).stride;
        // Three floats take 12 bytes and must fit in the stride: an offset of 24 with a stride of
        // 32 is refused, since 36 bytes would be needed.
        if (offset < 0 || stride < offset + 12)
            return false;
        for (uint64_t i = 0; i < chunk->GetPendingVertexCount(); ++i) {
            float p[3];
            // Copied rather than read through a float pointer, because the bytes need not be
            // aligned for floats.
            std::memcpy(p, vertices + i * uint64_t(stride) + uint64_t(offset), sizeof p);
            for (int a = 0; a < 3; ++a) {
                lo[a] = any ? std::min(lo[a], p[a]) : p[a];
                hi[a] = any ? std::max(hi[a], p[a]) : p[a];
            }
            any = true;
        }
    }
    return any;
}

// The limit is exclusive: 3000 passes and 3001 counts as high. Keep it equal to the one in the
// overload for loaded meshes below.
bool HasHighPolyChunks(const ClientLOD& lod)
{
    for (uint32_t c = 0; c < lod.GetChunkCount(); ++c) {
        const ClientChunk* chunk = lod.GetChunk(c).Get();
        if (chunk && (chunk->GetPendingVertexCount() > 3000 || chunk->GetPendingIndexCount() > 3000))
            return true;
    }
    return false;
}

// The filter given to the spec lookup. The cast goes across to the mixin and gives null, hence
// false, for a null spec or one of another kind.
bool IsMeshObjectSpec(const MarrowinSpec* spec) { return dynamic_cast<const MeshObjectSpecMixin*>(spec) != nullptr; }

// The mixin of the spec of an asset, or an empty reference.
SpecReference MeshSpecOf(const KUID& kuid)
{
    SpecReference found;
    if (kuid.IsNull())
        return found;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(found, nullptr, wanted, &IsMeshObjectSpec, true, false);
    // Checked again after the lookup, so a reference that is returned filled can be passed to Of
    // without getting null.
    if (!MeshObjectSpecMixin::Of(found))
        found = SpecReference();
    return found;
}

// Only the text is lowered, and only its ASCII letters, so the suffix must be given in lower case:
// "Wood.Texture.TXT" ends with "texture.txt".
bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

// Accepts both kinds of slash: "art/wood.texture" gives "wood.texture". A path that ends in a
// slash gives an empty name.
std::string LastComponent(const CXString& path)
{
    std::string text(path.View());
    const size_t at = text.find_last_of("/\\");
    return at == std::string::npos ? text : text.substr(at + 1);
}

// The format must take exactly two strings, and neither may be null. Text beyond 511 characters is
// cut off.
void Log(int32_t level, const char* format, const char* a, const char* b, const KUID& kuid)
{
    char line[512];
    std::snprintf(line, sizeof line, format, a, b);
    VoskLogContext::LogToCurrent(level, line, kuid);
}

// The meshes where their entries place them, loaded from their resources;
// what a precache measures when no mesh object is there to build a
// temporary object.
class TableSubject final : public MeshPrecacheSubject
{
public:
    explicit TableSubject(MeshObjectSpecMixin& spec) : m_spec(spec) {}
    // False when the index is past the table or the mesh does not load. The placement and
    // hasResource are filled in before the load, so they are set even when a load fails.
    bool GetMesh(uint32_t index, Mesh& out) override
    {
        MeshTableEntry* entry = m_spec.GetEntry(index);
        if (!entry)
            return false;
        out.position = Zel::Vector3{entry->position[0], entry->position[1], entry->position[2]};
        out.orientation = Zel::Quaternion{entry->orientation[0], entry->orientation[1], entry->orientation[2],
                                          entry->orientation[3]};
        out.hasResource = entry->resource.IsOpened();
        out.mesh = out.hasResource ? entry->resource.GetMesh() : nullptr;
        if (out.mesh)
            out.bounds = entry->resource.GetBounds();
        // Without a client level, PrecacheOn falls back to a box about the mesh's own vertices.
        out.collisionLevel = nullptr;
        out.animationFrames = 0;
        return out.mesh != nullptr;
    }

private:
    MeshObjectSpecMixin& m_spec;
};

// Grows one box, in the object's frame, around the placed boxes of the meshes. While nothing has
// been added both corners are zero, which PrecacheOn later takes as a box without size.
struct Corners
{
    bool any = false;
    float minimum[3] = {0, 0, 0};
    float maximum[3] = {0, 0, 0};

    void AddBox(const float lo[3], const float hi[3], const Zel::Vector3& position, const Zel::Quaternion& orientation)
    {
        // The three low bits of i choose the low or high side per axis: i = 5 takes high x, low y
        // and high z. The eight corners are turned one by one because after a rotation another
        // corner can be the outermost.
        for (int i = 0; i < 8; ++i) {
            const Zel::Vector3 corner{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
            Zel::Vector3 turned;
            orientation.Rotate(turned, corner);
            const float p[3] = {turned.x + position.x, turned.y + position.y, turned.z + position.z};
            for (int a = 0; a < 3; ++a) {
                minimum[a] = any ? std::min(minimum[a], p[a]) : p[a];
                maximum[a] = any ? std::max(maximum[a], p[a]) : p[a];
            }
            any = true;
        }
    }
};

// The positions of the mesh's first level, as the loader left them: the box
// about them in the mesh's frame and the largest squared distance of one
// placed in the object's frame. False when the level holds no position.
struct VertexExtent
{
    // Starts inside out, so the first vertex replaces both corners.
    Zel::Vector3 minimum{FLT_MAX, FLT_MAX, FLT_MAX};
    Zel::Vector3 maximum{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    float radiusSquared = 0.0f;
};

// The box stays in the mesh's frame because AddBox is given the placement separately, while the
// radius is measured from the object's origin. A vertex at (0, -4, 0) in an unturned mesh placed
// at (3, 0, 0) gives a minimum y of -4 and a squared radius of 9 + 16 = 25.
bool MeasureVertices(const MeshLODTable& mesh, const Zel::Vector3& position, const Zel::Quaternion& orientation,
                     VertexExtent& out)
{
    const HolvarIndexedMeshDefinition* level = mesh.GetLOD(0).lod.Get();
    bool any = false;
    for (uint32_t c = 0; level && c < level->GetChunkCount(); ++c) {
        const MeshChunkData* chunk = level->GetChunk(c);
        // A chunk without a usable position is passed over and the rest still count, unlike
        // ClientBounds, which gives up on the whole level.
        if (!chunk || chunk->GetElementComponents(VIT_Position) < 3)
            continue;
        const E2::ElementCursor at = chunk->GetVertexElement(VIT_Position);
        if (!at.pointer || at.stride < 12)
            continue;
        for (uint32_t i = 0; i < chunk->GetVertexCount(); ++i) {
            float p[3];
            std::memcpy(p, at.pointer + uint64_t(i) * uint64_t(at.stride), sizeof p);
            // A single infinite coordinate would stretch the box and the radius without limit.
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                continue;
            const Zel::Vector3 v{p[0], p[1], p[2]};
            out.minimum = Zel::Vector3{std::min(out.minimum.x, v.x), std::min(out.minimum.y, v.y),
                                       std::min(out.minimum.z, v.z)};
            out.maximum = Zel::Vector3{std::max(out.maximum.x, v.x), std::max(out.maximum.y, v.y),
                                       std::max(out.maximum.z, v.z)};
            const Zel::Vector3 r = orientation.RotateVector(v);
            const Zel::Vector3 placed{r.x + position.x, r.y + position.y, r.z + position.z};
            out.radiusSquared =
                std::max(out.radiusSquared, placed.x * placed.x + placed.y * placed.y + placed.z * placed.z);
            any = true;
        }
    }
    return any;
}

// A chunk whose blend flags are set, or whose material blends.
bool HasAlphaBlends(const MeshLODTable& mesh)
{
    for (uint32_t l = 0; l < mesh.GetLODCount(); ++l) {
        const HolvarIndexedMeshDefinition* level = mesh.GetLOD(l).lod.Get();
        if (!level)
            continue;
        for (uint32_t c = 0; c < level->GetChunkCount(); ++c) {
            const MeshChunkData* chunk = level->GetChunk(c);
            if (chunk && (chunk->GetFlags() & MeshChunkData::kBlendedFlags))
                return true;
            // Materials are matched to chunks by index.
            const MeshRenderMaterial* material = level->GetMaterial(c);
            if (material && material->GetBlendMode() == MeshRenderMaterial::kBlended)
                return true;
        }
    }
    return false;
}

// A chunk with more than 3000 vertices or indices.
bool HasHighPolyChunks(const MeshLODTable& mesh)
{
    for (uint32_t l = 0; l < mesh.GetLODCount(); ++l) {
        const HolvarIndexedMeshDefinition* level = mesh.GetLOD(l).lod.Get();
        if (!level)
            continue;
        for (uint32_t c = 0; c < level->GetChunkCount(); ++c) {
            const MeshChunkData* chunk = level->GetChunk(c);
            if (chunk && (chunk->GetVertexCount() > 3000 || chunk->GetIndexCount() > 3000))
                return true;
        }
    }
    return false;
}

// Changes one bit in a single atomic step, so a change another thread makes to a neighbouring bit
// at the same time is not lost.
void SetFlag(std::atomic<uint8_t>& flags, uint8_t bit, bool on)
{
    if (on)
        flags.fetch_or(bit);
    else
        flags.fetch_and(uint8_t(~bit));
}
} // namespace MeshObjectSpecLocal

// The base name supplies the file name of the default mesh; InitMeshObject may replace it with
// that of an alias.
MeshObjectSpecMixin::MeshObjectSpecMixin(HolvarBaseSpec& owner)
    : MeshTableSpecMixin(&owner), m_spec(owner), m_meshBaseName(owner.GetFileNameBase())
{
}

MeshObjectSpecMixin::~MeshObjectSpecMixin() = default;

// Null for an empty reference as well as for a spec without the mixin, so callers need one check
// for both.
MeshObjectSpecMixin* MeshObjectSpecMixin::Of(const SpecReference& spec)
{
    return dynamic_cast<MeshObjectSpecMixin*>(spec.Get());
}

KUID MeshObjectSpecMixin::GetKUID() const { return m_spec.GetKUID(); }

bool MeshObjectSpecMixin::IsBuildBelow(float build) const { return m_spec.IsBuildBelow(build); }

// The comparison is exact, including case. An asset without the tags gets kNightNone; one that has
// them with an unknown text, such as "Home", gets 0. A "night" tag alone counts as present with an
// empty text, and so also gives 0.
uint8_t MeshObjectSpecMixin::ParseNightMode(const Zel::PString& text, bool present)
{
    if (!present)
        return kNightNone;
    const std::string_view value = text.TextOrEmpty();
    if (value == "home")
        return kNightHome;
    if (value == "constant")
        return kNightConstant;
    if (value == "car")
        return kNightCar;
    if (value == "none")
        return kNightNone;
    return 0;
}

void MeshObjectSpecMixin::InitMeshObject(TagContainer& config)
{
    using MeshObjectSpecLocal::Tag;
    // A count below 1 (negative ones included) is one level; the byte-sized
    // detail selectors of the meshes cannot name more than 255.
    m_meshDetailLevelCount = std::clamp(config.GetInt(Tag("mesh-detail-level-count"), 1), 1, 255);
    m_previewScale = config.GetFloat(Tag("previewscale"), 1.0f);
    m_previewMesh = config.GetAsKUID(Tag("preview-mesh-kuid"), KUID::Null());
    if (config.HasTag(Tag("season-selector")))
        m_seasonSelector.Load(config.GetSoup(Tag("season-selector")));

    // Aliases are read for builds below 3.0. This must come before the table is parsed, because
    // the alias can supply both the base name and the table.
    if (IsBuildBelow(3.0f)) {
        SetAlias(config.GetAsKUID(Tag("alias"), KUID::Null()));
        if (!GetAlias().IsNull()) {
            const SpecReference alias = MeshObjectSpecLocal::MeshSpecOf(GetAlias());
            if (const MeshObjectSpecMixin* other = Of(alias)) {
                m_meshBaseName = other->m_meshBaseName;
                const TagContainer aliasTable = other->m_spec.GetConfig().GetSoup(Tag("mesh-table"));
                // The asset's own table wins. Otherwise the alias's table is put under the same
                // tag, where the parse below finds it.
                if (!config.HasTag(Tag("mesh-table")) && aliasTable.IsAssigned() && !aliasTable.IsNull()) {
                    // A copy: the precache writes into the entries' containers,
                    // which must not change the other asset's configuration.
                    TagContainer copy = TagContainer::MakeNew();
                    copy.CopyFrom(aliasTable);
                    config.SetSoup(Tag("mesh-table"), copy);
                }
            }
        }
    }

    const bool nightPresent = config.HasTag(Tag("night")) || config.HasTag(Tag("nightmode"));
    m_nightMode = ParseNightMode(config.GetString(Tag("nightmode")), nightPresent);

    // Created before the cache is read, since ReadMeshCache fills this object.
    m_collision = CXAutoReference<HolvarMeshCollisionData>::Adopt(new HolvarMeshCollisionData);
    const TagContainer cache = KOBGetCachedAssetSoup(m_spec.GetKUID(), ".meshobject", false);
    const bool haveCache = cache.IsAssigned() && !cache.IsNull();
    // Without a cache nothing has been measured yet, so a precache is requested and the count of
    // name texts starts at zero.
    if (!haveCache) {
        RequestPrecache();
        m_oldStyleNameAttachments = 0;
    } else {
        ReadMeshCache(cache);
    }

    if (IsBuildBelow(2.9f)) {
        static const char* const kIcons[4] = {"icon0", "icon1", "icon2", "icon3"};
        for (int i = 0; i < 4; ++i)
            m_icons[i] = config.GetAsKUID(Tag(kIcons[i]), KUID::Null());
    }

    // Runs after the cache is read because the default meshes also create name texts, whose number
    // comes from there. From build 3.0 on, an asset without a table gets no default mesh.
    if (config.HasTag(Tag("mesh-table")))
        ParseMeshTable(config.GetSoup(Tag("mesh-table")));
    else if (IsBuildBelow(3.0f))
        LoadDefaultMeshes();

    // Needs the parsed table, as the facts are stored by mesh index: entry 0 reads "mesh0". A
    // missing container means no frames and both flags off, which matches PrecacheOn, which stores
    // none for a mesh without facts.
    if (haveCache) {
        for (uint32_t i = 0; i < GetMeshCount(); ++i) {
            // The longest name is "mesh" with ten digits and the ending zero, 15 bytes.
            char name[24];
            std::snprintf(name, sizeof name, "mesh%u", i);
            const TagContainer facts = cache.GetSoup(Tag(name));
            MeshTableEntry* entry = GetEntry(i);
            const bool have = facts.IsAssigned() && !facts.IsNull();
            entry->animationFrameCount = have ? facts.GetInt(Tag("anim-frame-count"), 0) : 0;
            MeshObjectSpecLocal::SetFlag(entry->flags, MeshTableEntry::kAlphaBlends,
                                         have && facts.GetBool(Tag("has-alpha-blends"), false));
            MeshObjectSpecLocal::SetFlag(entry->moreFlags, MeshTableEntry::kHighPolyChunks,
                                         have && facts.GetBool(Tag("has-high-poly-chunks"), false));
        }
    }
    // An aliased asset never joins the stitched geometry.
    if (!GetAlias().IsNull()) {
        for (uint32_t i = 0; i < GetMeshCount(); ++i)
            GetEntry(i)->flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
    }
    m_randomMesh = config.GetBool(Tag("set-random-mesh"), false);
    // Linking waits until the entries carry their cached facts and an aliased asset has lost its
    // stitchable flags.
    if (!IsLinked())
        LinkMeshes();
    m_particleCollisions = config.GetBool(Tag("enable-pfx-collisions"), true);
}

// Takes over each part of the cache that can be read and leaves the others as they were. Missing
// extents, an empty box or bad collision data request a precache, so the object keeps usable
// values until then.
void MeshObjectSpecMixin::ReadMeshCache(const TagContainer& cache)
{
    using MeshObjectSpecLocal::Tag;
    SetRadius(cache.GetFloat(Tag("radius"), 0.0f));
    std::vector<float> minimum, maximum, box;
    // Both arrays must be present with three numbers, so a minimum is not paired with the maximum
    // of another measurement.
    if (cache.GetFloatArray(Tag("minextent"), minimum) && cache.GetFloatArray(Tag("maxextent"), maximum) &&
        minimum.size() == 3 && maximum.size() == 3) {
        std::copy(minimum.begin(), minimum.end(), m_minExtent);
        std::copy(maximum.begin(), maximum.end(), m_maxExtent);
    }
    // Six zeros mean the extents were not measured. PrecacheOn cannot store such a result: it
    // replaces a box without size by one of plus and minus the radius, which is at least 0.05.
    bool allZero = true;
    for (int a = 0; a < 3; ++a)
        allZero = allZero && m_minExtent[a] == 0.0f && m_maxExtent[a] == 0.0f;
    if (allZero)
        RequestPrecache();
    // Fifteen numbers: the centre, the half extents, then the rotation row by row from index 6.
    // Row 1, column 2 is at 6 + 3 + 2 = 11. PrecacheOn writes the same order.
    if (cache.GetFloatArray(Tag("obb"), box) && box.size() == 15) {
        for (int a = 0; a < 3; ++a) {
            m_box.centre[a] = box[size_t(a)];
            m_box.halfExtents[a] = box[size_t(3 + a)];
            for (int b = 0; b < 3; ++b)
                m_box.rotation[a][b] = box[size_t(6 + a * 3 + b)];
        }
    }
    if (m_box.halfExtents[0] == 0.0f && m_box.halfExtents[1] == 0.0f && m_box.halfExtents[2] == 0.0f)
        RequestPrecache();
    m_oldStyleNameAttachments = cache.GetInt(Tag("old-style-name-att"), 0);
    // Data that cannot be used is logged and measured again; it does not stop the spec from
    // loading.
    if (!m_collision->InitFromRawData(cache.GetDataBlock(Tag("collision-data")))) {
        MeshObjectSpecLocal::Log(3, "MeshObjectSpec::Init> Failed to initialise collision data for %s - %s",
                                 m_spec.GetDisplayName().Text(), m_spec.GetKUID().ToString().TextOrEmpty(), m_spec.GetKUID());
        RequestPrecache();
    }
}

void MeshObjectSpecMixin::LoadDefaultMeshes()
{
    LoadDefaultMeshTable({});
}

void MeshObjectSpecMixin::LoadDefaultMeshTable(std::vector<std::pair<Zel::PString, TagContainer>> more)
{
    using MeshObjectSpecLocal::Tag;
    // Builds the configuration that a table with one "default" mesh would have, and parses it like
    // a written one, so default meshes need no path of their own. An asset that already has meshes
    // keeps them and goes straight to the name texts.
    if (GetMeshCount() == 0) {
        TagContainer entry = TagContainer::MakeNew();
        const std::string file = std::string(m_meshBaseName.View()) + ".im";
        entry.SetString(Tag("mesh"), Zel::PString(file.c_str()));
        entry.SetInt(Tag("auto-create"), 1);
        const bool animated = m_spec.GetConfig().GetBool(Tag("autoanimation"), false);
        if (animated) {
            entry.SetString(Tag("anim"), Zel::PString("anim.kin"));
            entry.SetFloat(Tag("animation-loop-speed"), 1.0f);
        }
        // "default" is put in ahead of the extra entries because the code below treats entry 0 as
        // the default mesh.
        TagContainer table = TagContainer::MakeNew();
        table.SetSoup(Tag("default"), entry);
        for (auto& [name, extra] : more)
            table.SetSoup(name, extra);
        ParseMeshTable(table);
        if (MeshTableEntry* first = GetEntry(0)) {
            first->animationFrameCount = 0;
            if (animated)
                first->animationLoopSpeed = 1.0f;
        }
    }
    CreateDefaultNameTexts();
}

void MeshObjectSpecMixin::CreateDefaultNameTexts()
{
    using MeshObjectSpecLocal::Tag;
    // Also keeps a negative count from turning into a huge one in the unsigned cast below.
    if (m_oldStyleNameAttachments <= 0)
        return;
    const TagContainer& config = m_spec.GetConfig();
    MeshNameEffect prototype;
    prototype.name = Zel::PString("name");
    prototype.font = config.GetString(Tag("font"));
    // Opaque black unless the asset names a colour.
    const TagContainer::RGBA colour = config.GetColor(Tag("fontcolor"), TagContainer::RGBA{0.0f, 0.0f, 0.0f, 1.0f});
    prototype.fontColour[0] = colour.red;
    prototype.fontColour[1] = colour.green;
    prototype.fontColour[2] = colour.blue;
    prototype.fontColour[3] = colour.alpha;
    prototype.fontSize = config.GetFloat(Tag("fontsize"), 0.12f);
    SetNumberedNameEffects(uint32_t(m_oldStyleNameAttachments), prototype);
}

void MeshObjectSpecMixin::ClampRadius()
{
    // Written as a negated comparison so that a radius that is not a number, which fails every
    // comparison, also becomes 0.05.
    if (!(GetRadius() >= 0.05f))
        SetRadius(0.05f);
}

// Resolves the alias, the preview mesh and the attached objects. It goes on after a failure, so
// one missing asset does not keep the others from being linked; the result is false if one of them
// was missing.
bool MeshObjectSpecMixin::LinkMeshObjectSpecs()
{
    using MeshObjectSpecLocal::Tag;
    bool linked = true;
    if (!GetAlias().IsNull()) {
        const SpecReference alias = MeshObjectSpecLocal::MeshSpecOf(GetAlias());
        const MeshObjectSpecMixin* other = Of(alias);
        // An alias must exist and have as many meshes as this asset, otherwise linking reports a
        // failure. The textures are collected either way.
        if (!other || other->GetMeshCount() != GetMeshCount())
            linked = false;
        // Emptied first so that linking a second time does not list the textures twice. The two
        // lists grow together, so one index fits both.
        m_textureNames.clear();
        m_textures.clear();
        CXAutoReference<HolvarAssetFileList> list;
        HolvarAssetAccessor* files = m_spec.GetAccessor();
        if (files && files->GetFileList(list, CXString("")) && list) {
            for (; list->HasCurrent(); list->Next()) {
                CXString path;
                list->GetCurrentPath(path);
                if (files->IsFolder(path))
                    continue;
                // Names ending in "texture.txt" lose the last four characters, so
                // "wood.texture.txt" is listed as "wood.texture"; names ending in "texture" stay,
                // and other files are skipped. The resource still gets the full path.
                std::string last = MeshObjectSpecLocal::LastComponent(path);
                if (MeshObjectSpecLocal::EndsWithNoCase(last, "texture.txt"))
                    last.resize(last.size() - 4);
                else if (!MeshObjectSpecLocal::EndsWithNoCase(last, "texture"))
                    continue;
                m_textureNames.emplace_back(last.c_str());
                auto* texture = new HolvarTextureResource;
                texture->SetSource(files, path, false);
                m_textures.emplace_back(SpecReference(), texture, true);
            }
        }
    }
    if (!m_previewMesh.IsNull()) {
        m_previewMeshSpec = MeshObjectSpecLocal::MeshSpecOf(m_previewMesh);
        if (!m_previewMeshSpec)
            linked = false;
    }
    for (uint32_t i = 0; i < GetEffectCount(MeshTableEntry::kEffectAttachment); ++i) {
        MeshAttachmentEffect* effect = GetAttachmentEffect(i);
        if (!effect || effect->defaultMesh.IsNull())
            continue;
        effect->attachedSpec = MeshObjectSpecLocal::MeshSpecOf(effect->defaultMesh);
        MeshObjectSpecMixin* attached = Of(effect->attachedSpec);
        // An attached object follows this one: if stitching is off here, it is turned off there
        // too.
        if (!attached)
            linked = false;
        else if (IsStitchingDisabled())
            attached->DisableStitching();
    }
    return linked;
}

// Replaces the maker for later precaches of whichever spec. An empty function is allowed and makes
// Precache use the table's own meshes.
void MeshObjectSpecMixin::SetPrecacheSubjectMaker(SubjectMaker maker)
{
    std::lock_guard<std::mutex> hold(MeshObjectSpecLocal::g_makerLock);
    MeshObjectSpecLocal::g_maker = std::move(maker);
}

void MeshObjectSpecMixin::Precache(W2WorldState* world)
{
    // On another thread the call returns without measuring anything.
    if (!PrecacheManager::IsPrecacheThread())
        return;
    // Holds a reference to the spec for the whole run, while the meshes are loaded and measured.
    SpecReference hold(&m_spec);
    if (!IsLinked())
        LinkMeshes();
    MeshObjectSpecMixin::SubjectMaker maker;
    {
        std::lock_guard<std::mutex> lock(MeshObjectSpecLocal::g_makerLock);
        maker = MeshObjectSpecLocal::g_maker;
    }
    std::unique_ptr<MeshPrecacheSubject> subject = maker ? maker(*this, world) : nullptr;
    // Used when no maker is set and also when the maker returns null, so there is a subject in
    // both cases.
    if (!subject)
        subject = std::make_unique<MeshObjectSpecLocal::TableSubject>(*this);
    MeshObjectSpecMixin::PluginMeshSource plugins;
    {
        std::lock_guard<std::mutex> lock(MeshObjectSpecLocal::g_makerLock);
        plugins = MeshObjectSpecLocal::g_pluginMeshes;
    }
    if (!plugins) {
        PrecacheOn(*subject);
        return;
    }
    // Wraps the chosen subject: table meshes still come from it, and plug-in meshes from the
    // source. Both objects live until PrecacheOn returns.
    MeshObjectSpecLocal::PluginSubject withPlugins(*subject, std::move(plugins), world, *this);
    PrecacheOn(withPlugins);
}

void MeshObjectSpecMixin::SetPluginMeshSource(PluginMeshSource source)
{
    std::lock_guard<std::mutex> hold(MeshObjectSpecLocal::g_makerLock);
    MeshObjectSpecLocal::g_pluginMeshes = std::move(source);
}

MeshObjectSpecMixin::PluginMeshSource MeshObjectSpecMixin::GetPluginMeshSource()
{
    std::lock_guard<std::mutex> hold(MeshObjectSpecLocal::g_makerLock);
    return MeshObjectSpecLocal::g_pluginMeshes;
}

CXAutoReference<ClientLOD> MeshPrecacheSubject::GetPluginMesh(uint32_t index)
{
    (void)index;
    // A subject that does not override this has no plug-in geometry, and PrecacheOn uses the
    // placeholder box.
    return CXAutoReference<ClientLOD>();
}

void MeshObjectSpecMixin::PrecacheOn(MeshPrecacheSubject& subject)
{
    using MeshObjectSpecLocal::Tag;
    // Handles the entries with a render plug-in first, then those with mesh files. Both passes
    // feed the same collision data and corners, from which the radius, extents and box are derived
    // once at the end.
    const std::string description(m_spec.GetDescription().View());
    const TagContainer& config = m_spec.GetConfig();
    m_oldStyleNameAttachments = 0;
    const bool interior = dynamic_cast<const TrainInteriorSpec*>(&m_spec) != nullptr;
    // Used for entries that leave the mode at its default: a convex hull for train interiors,
    // collated for other specs.
    const int32_t defaultMode = interior ? MeshTableEntry::kCollisionConvexHull : MeshTableEntry::kCollisionCollated;
    // Modes other than the two named here become merged points, the disabled mode included, so
    // callers must test for that before asking for a shape.
    auto shapeOf = [](int32_t mode) {
        if (mode == MeshTableEntry::kCollisionConvexHull)
            return int32_t(HolvarMeshCollisionData::kConvexHull);
        if (mode == MeshTableEntry::kCollisionTriangleMesh)
            return int32_t(HolvarMeshCollisionData::kTriangleMesh);
        return int32_t(HolvarMeshCollisionData::kMergePoints);
    };
    // Built on the side and put in place near the end, so m_collision keeps the earlier data while
    // the meshes are measured.
    CXAutoReference<HolvarMeshCollisionData> collision = CXAutoReference<HolvarMeshCollisionData>::Adopt(new HolvarMeshCollisionData);
    MeshObjectSpecLocal::Corners corners;
    uint32_t placeholders = 0;
    bool allLoaded = true;
    float vertexRadiusSquared = 0.0f;

    // Render plug-in meshes: the plug-in's geometry where the subject has
    // it; without, the placeholder box, and the cache is not stored.
    for (uint32_t i = 0; i < GetMeshCount(); ++i) {
        MeshTableEntry& entry = *GetEntry(i);
        if (entry.renderPlugin.IsNull())
            continue;
        const CXAutoReference<ClientLOD> definition = subject.GetPluginMesh(i);
        if (entry.HasMoreFlag(MeshTableEntry::kRespondsToClicks)) {
            // The placeholder: 20 units along each axis, centred in x and y, with its base at z =
            // 0.
            float lo[3] = {-10.0f, -10.0f, 0.0f};
            float hi[3] = {10.0f, 10.0f, 20.0f};
            const Zel::Vector3 position{entry.position[0], entry.position[1], entry.position[2]};
            const Zel::Quaternion orientation{entry.orientation[0], entry.orientation[1], entry.orientation[2],
                                              entry.orientation[3]};
            // Separate from lo and hi because ClientBounds can fail after filling part of it, and
            // the placeholder must then still be whole.
            float box[2][3];
            if (definition && MeshObjectSpecLocal::ClientBounds(*definition, box[0], box[1])) {
                std::memcpy(lo, box[0], sizeof lo);
                std::memcpy(hi, box[1], sizeof hi);
                const int32_t mode =
                    entry.collisionMode != MeshTableEntry::kCollisionDefault ? entry.collisionMode : defaultMode;
                if (mode != MeshTableEntry::kCollisionDisabled) {
                    CXAutoReference<ClientLOD> shape = definition;
                    float scale = entry.scaleRange[1];
                    // An entry may take its shape from another one: the other's geometry and upper
                    // scale are used, at this entry's place. If the other has no geometry, no
                    // shape is added. Naming itself or -1 means its own geometry.
                    if (entry.collisionMesh != -1 && uint32_t(entry.collisionMesh) != i) {
                        const MeshTableEntry* other = GetEntry(uint32_t(entry.collisionMesh));
                        shape = other ? subject.GetPluginMesh(uint32_t(entry.collisionMesh)) : CXAutoReference<ClientLOD>();
                        scale = other ? other->scaleRange[1] : 1.0f;
                    }
                    if (shape)
                        collision->AddMesh(position, orientation, shape.Get(), Zel::Vector3{scale, scale, scale},
                                           shapeOf(mode), int32_t(i));
                }
            } else {
                collision->AddBox(position, orientation, Zel::Vector3{lo[0], lo[1], lo[2]},
                                  Zel::Vector3{hi[0], hi[1], hi[2]});
                ++placeholders;
                allLoaded = false;
            }
            corners.AddBox(lo, hi, position, orientation);
        }
        // Plug-in meshes are marked as blending without a look at their materials. Geometry that
        // could not be obtained is taken to be high in polygons.
        entry.flags.fetch_or(MeshTableEntry::kAlphaBlends);
        if (!definition || MeshObjectSpecLocal::HasHighPolyChunks(*definition))
            entry.moreFlags.fetch_or(MeshTableEntry::kHighPolyChunks);
    }

    for (uint32_t i = 0; i < GetMeshCount(); ++i) {
        MeshTableEntry& entry = *GetEntry(i);
        if (!entry.renderPlugin.IsNull())
            continue;
        MeshPrecacheSubject::Mesh mesh;
        // The failure is logged and the loop goes on. The entry keeps the flags and frame count it
        // had, and its place does not enter the extents.
        if (!subject.GetMesh(i, mesh)) {
            char line[512];
            std::snprintf(line, sizeof line, "MeshObjectSpec::Precache> unable to load meshIndex=%u of '%s'", i,
                          description.c_str());
            VoskLogContext::LogToCurrent(3, line, m_spec.GetKUID());
            allLoaded = false;
            continue;
        }
        const int32_t mode = entry.collisionMode != MeshTableEntry::kCollisionDefault ? entry.collisionMode : defaultMode;
        // Starts from the flags already set, so measuring can turn them on but does not turn them
        // off again.
        bool alpha = entry.HasFlag(MeshTableEntry::kAlphaBlends);
        bool highPoly = entry.HasMoreFlag(MeshTableEntry::kHighPolyChunks);
        if (entry.HasMoreFlag(MeshTableEntry::kRespondsToClicks) && mesh.hasResource) {
            // The extents include clickable meshes even when the conditions below keep them out of
            // the collision data.
            corners.AddBox(mesh.bounds.minimum, mesh.bounds.maximum, mesh.position, mesh.orientation);
            if (entry.nightMeshBase == -1 && mode != MeshTableEntry::kCollisionDisabled) {
                const ClientLOD* level = mesh.collisionLevel;
                // Another entry's collision level is used at this mesh's place. If that entry has
                // none, the box about this mesh's own vertices is used instead.
                if (entry.collisionMesh != -1 && uint32_t(entry.collisionMesh) != i) {
                    MeshPrecacheSubject::Mesh other;
                    level = subject.GetMesh(uint32_t(entry.collisionMesh), other) ? other.collisionLevel : nullptr;
                }
                MeshObjectSpecLocal::VertexExtent extent;
                if (level)
                    collision->AddMesh(mesh.position, mesh.orientation, level, Zel::Vector3{1.0f, 1.0f, 1.0f},
                                       shapeOf(mode), int32_t(i));
                else if (mesh.mesh &&
                         MeshObjectSpecLocal::MeasureVertices(*mesh.mesh, mesh.position, mesh.orientation, extent)) {
                    // A loaded mesh without a client level: the box of its own
                    // vertices, read where the loader left them.
                    collision->AddBox(mesh.position, mesh.orientation, extent.minimum, extent.maximum);
                    // Kept beside the collision data's own radius; the larger of the two decides
                    // the object's radius.
                    vertexRadiusSquared = std::max(vertexRadiusSquared, extent.radiusSquared);
                }
            }
        }
        // The subject can report success without a loaded mesh. Nothing can be examined then, so
        // the mesh is taken to blend and to be high in polygons.
        if (!mesh.mesh) {
            alpha = true;
            highPoly = true;
        } else {
            alpha = alpha || MeshObjectSpecLocal::HasAlphaBlends(*mesh.mesh);
            highPoly = highPoly || MeshObjectSpecLocal::HasHighPolyChunks(*mesh.mesh);
        }
        MeshObjectSpecLocal::SetFlag(entry.flags, MeshTableEntry::kAlphaBlends, alpha);
        MeshObjectSpecLocal::SetFlag(entry.moreFlags, MeshTableEntry::kHighPolyChunks, highPoly);
        // A mesh with too many vertices or indices leaves the stitched geometry and has to keep
        // its own render buffers again.
        if (highPoly && entry.HasFlag(MeshTableEntry::kStitchable)) {
            entry.flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
            entry.resource.SetUploadBuffers(true);
        }
        entry.animationFrameCount = mesh.animationFrames;
        // This writes into the entry's own container, which is why InitMeshObject gives an aliased
        // asset a copy of the table.
        if (mesh.animationFrames != 0 && entry.config.IsAssigned())
            entry.config.SetInt(Tag("anim-frame-count"), mesh.animationFrames);
        // For assets below build 3.0 without a table, the number of name texts comes from the
        // points of the first mesh. Counting stops at the first gap: a.name0, a.name1 and a.name3
        // give 2.
        if (i == 0 && IsBuildBelow(3.0f) && !config.HasTag(Tag("mesh-table")) && mesh.mesh) {
            const HolvarIndexedMeshDefinition* first = mesh.mesh->GetLOD(0).lod.Get();
            int32_t count = 0;
            while (first) {
                char point[24];
                std::snprintf(point, sizeof point, "a.name%d", count);
                if (first->attachmentPoints.find(Zel::PString(point)) == first->attachmentPoints.end())
                    break;
                ++count;
            }
            m_oldStyleNameAttachments = count;
        }
    }

    // The radii are compared as squares and the root is taken once: 25 gives 5. The zero keeps a
    // negative value from reaching the root.
    SetRadius(std::sqrt(std::max({0.0f, collision->GetBoundingRadiusSquared(), vertexRadiusSquared})));
    if (config.HasTag(Tag("visibility-radius")))
        SetRadius(config.GetFloat(Tag("visibility-radius"), GetRadius()));
    // Comes after the asset's own "visibility-radius", so a configured value is held to the
    // minimum as well.
    ClampRadius();
    const float radius = GetRadius();

    // Corners from -2 to 6 on an axis give a centre of 2 and a half extent of 4. The rotation
    // keeps the value a new box starts with.
    MeshObjectBox box;
    for (int a = 0; a < 3; ++a) {
        m_minExtent[a] = corners.minimum[a];
        m_maxExtent[a] = corners.maximum[a];
        box.centre[a] = (corners.minimum[a] + corners.maximum[a]) / 2.0f;
        box.halfExtents[a] = (corners.maximum[a] - corners.minimum[a]) / 2.0f;
    }
    // No size on any axis, as when no mesh was added: the extents become a cube of plus and minus
    // the radius. This needs the clamped radius and has to come before the box is checked below,
    // which takes its size from these extents.
    if (m_minExtent[0] == m_maxExtent[0] && m_minExtent[1] == m_maxExtent[1] && m_minExtent[2] == m_maxExtent[2]) {
        for (int a = 0; a < 3; ++a) {
            m_minExtent[a] = -radius;
            m_maxExtent[a] = radius;
        }
    }
    if (box.halfExtents[0] == 0.0f && box.halfExtents[1] == 0.0f && box.halfExtents[2] == 0.0f) {
        for (int a = 0; a < 3; ++a) {
            box.centre[a] = (m_minExtent[a] + m_maxExtent[a]) / 2.0f;
            box.halfExtents[a] = (m_maxExtent[a] - m_minExtent[a]) / 2.0f;
        }
    }
    m_box = box;

    // Starts from the stored cache, so tags that are not written here are kept.
    TagContainer cache = KOBGetCachedAssetSoup(m_spec.GetKUID(), ".meshobject", false);
    if (!cache.IsAssigned() || cache.IsNull())
        cache = TagContainer::MakeNew();
    cache.SetFloat(Tag("radius"), radius);
    cache.SetInt(Tag("old-style-name-att"), m_oldStyleNameAttachments);
    cache.SetFloatArray(Tag("minextent"), m_minExtent, 3);
    cache.SetFloatArray(Tag("maxextent"), m_maxExtent, 3);
    float obb[15];
    // The order must match ReadMeshCache: the centre at 0, the half extents at 3, the rotation
    // from 6.
    for (int a = 0; a < 3; ++a) {
        obb[a] = m_box.centre[a];
        obb[3 + a] = m_box.halfExtents[a];
        for (int b = 0; b < 3; ++b)
            obb[6 + a * 3 + b] = m_box.rotation[a][b];
    }
    cache.SetFloatArray(Tag("obb"), obb, 15);
    const bool kindData = PrecacheKindData(subject);
    for (uint32_t i = 0; i < GetMeshCount(); ++i) {
        const MeshTableEntry& entry = *GetEntry(i);
        TagContainer facts = TagContainer::MakeNew();
        if (entry.animationFrameCount != 0)
            facts.SetInt(Tag("anim-frame-count"), entry.animationFrameCount);
        if (entry.HasFlag(MeshTableEntry::kAlphaBlends))
            facts.SetInt(Tag("has-alpha-blends"), 1);
        if (entry.HasMoreFlag(MeshTableEntry::kHighPolyChunks))
            facts.SetInt(Tag("has-high-poly-chunks"), 1);
        char name[24];
        std::snprintf(name, sizeof name, "mesh%u", i);
        // A mesh without facts loses its container; otherwise facts from an earlier precache would
        // remain beside the new ones.
        if (facts.GetTagCount() != 0)
            cache.SetSoup(Tag(name), facts);
        else
            cache.RemoveTag(Tag(name));
    }

    BCSRawDataPtr raw = collision->GetRawData();
    // Without shapes the object's box serves as collision data. The first message is logged only
    // if there are meshes, they loaded and the kind's own data succeeded, as the lack is otherwise
    // explained. A failure of the box itself is logged in each case.
    if (!raw) {
        if (GetMeshCount() != 0 && kindData && allLoaded)
            MeshObjectSpecLocal::Log(1, "MeshObjectSpec::Precache> Failed to get collision data for %s - %s",
                                     m_spec.GetDisplayName().Text(), m_spec.GetKUID().ToString().TextOrEmpty(), m_spec.GetKUID());
        collision->SetFromBounds(m_box.centre, m_box.rotation, m_box.halfExtents);
        raw = collision->GetRawData();
        if (!raw)
            MeshObjectSpecLocal::Log(3, "MeshObjectSpec::Precache> Failed to get OBB collision data for %s - %s",
                                     m_spec.GetDisplayName().Text(), m_spec.GetKUID().ToString().TextOrEmpty(), m_spec.GetKUID());
    }
    cache.SetRawData(Tag("collision-data"), raw);
    m_collision = collision;
    // One placeholder keeps the whole result out of the stored cache, though this spec still uses
    // it in memory.
    if (placeholders == 0)
        KOBMergeCachedAssetSoup(m_spec.GetKUID(), ".meshobject", cache);

    // The flags may have changed above, so the resources are reset and the meshes linked anew. The
    // name texts follow because their number may have changed too.
    ResetMeshResources();
    LinkMeshes();
    CreateDefaultNameTexts();
}

void MeshObjectSpecMixin::StripLoopingAnimations()
{
    for (uint32_t i = 0; i < GetMeshCount(); ++i) {
        MeshTableEntry& e = *GetEntry(i);
        // Entries with a loop speed of zero do not loop and keep their animation.
        if (e.animationLoopSpeed == 0.0f)
            continue;
        e.animationFile = Zel::PString();
        e.animationLoopSpeed = 0.0f;
        e.animationFrameCount = 0;
        // The tag goes as well, so that the entry's container agrees with its fields.
        if (e.config.IsAssigned())
            e.config.RemoveTag(TagContainer::MakeTagName("anim"));
    }
}

void MeshObjectSpecMixin::ClearAutoCreate()
{
    for (uint32_t i = 0; i < GetMeshCount(); ++i)
        GetEntry(i)->flags.fetch_and(uint8_t(~MeshTableEntry::kAutoCreate));
}

// Adds the point names of each mesh's first level to the set, which is not emptied first. False
// means that some mesh did not load or has no levels; names from the others are still added.
// Plug-in entries are skipped and do not affect the result.
bool MeshObjectSpecMixin::CollectAttachmentPointNames(MeshPrecacheSubject& subject, std::set<std::string>& names)
{
    bool all = true;
    for (uint32_t i = 0; i < GetMeshCount(); ++i) {
        if (!GetEntry(i)->renderPlugin.IsNull())
            continue;
        MeshPrecacheSubject::Mesh mesh;
        if (!subject.GetMesh(i, mesh) || !mesh.mesh || mesh.mesh->GetLODCount() == 0) {
            all = false;
            continue;
        }
        const HolvarIndexedMeshDefinition* first = mesh.mesh->GetLOD(0).lod.Get();
        if (!first)
            continue;
        for (const auto& point : first->attachmentPoints)
            names.insert(point.first.TextOrEmpty());
    }
    return all;
}

void MeshObjectSpecMixin::PrecacheNowLogged()
{
    // Leaves before the log scope is opened, so a spec without a request adds no empty scope to
    // the log.
    if (!IsPrecacheRequested())
        return;
    const std::string title = "MeshObjectSpec::PrecacheNow> asset " + std::string(m_spec.GetDescription().View());
    // A named object, so the scope lasts until the function returns and covers what the precache
    // logs.
    VoskLogContext scope(CXString(title.c_str()), m_spec.GetKUID());
    PrecacheInstance::PrecacheNow();
}
