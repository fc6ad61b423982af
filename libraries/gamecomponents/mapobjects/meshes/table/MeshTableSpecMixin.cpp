/*
 * Turns an asset's mesh table into entries, effect records and mesh resources, and answers
 * questions by entry index. ParseMeshTable comes first: it makes one entry per tag and sorts
 * effects into one array per kind. LinkMeshes then works out each mesh's asset and opens its
 * resource on first need, though nothing is read until a readiness poll or another request.
 * Parsing sets a stitchable flag that later steps only clear, for instance for an animation, a
 * render plugin or an unstitchable parent; linking holds back the buffers of meshes that keep it.
 */
#include "table/MeshTableSpecMixin.h"

#include "assetapi/KOBAssetData.h"
#include "helpers/KOBTextHelpers.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "math/ZelQuaternion.h"
#include "spec/HolvarBaseSpec.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace MeshTableTags {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

std::mutex& LinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex& AllowListMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<KUID>& AllowList()
{
    static std::vector<KUID> list;
    return list;
}

// The extension is given in lower case and without its dot, which is added so that "film" does not
// pass for "lm".
bool HasExtension(const CXString& path, const char* extension)
{
    std::string p(path.View());
    const std::string e = std::string(".") + extension;
    if (p.size() < e.size())
        return false;
    for (size_t i = 0; i < e.size(); ++i) {
        char c = p[p.size() - e.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != e[i])
            return false;
    }
    return true;
}

} // namespace MeshTableTags

MeshTableSpecMixin::MeshTableSpecMixin(HolvarBaseSpec* owner)
{
    // The identity is copied beside the watched owner, so GetMeshAssetKUID still has an answer
    // when the owner can no longer be acquired.
    if (owner) {
        m_owner.Set(owner);
        m_ownerKUID = owner->GetKUID();
    }
}

MeshTableSpecMixin::~MeshTableSpecMixin()
{
    ResetMeshResources();
}

SpecReference MeshTableSpecMixin::GetOwner() const
{
    return SpecReference::AcquireWatched(m_owner);
}

void MeshTableSpecMixin::SetRenderPluginAllowList(const std::vector<KUID>& allowed)
{
    std::lock_guard<std::mutex> guard(MeshTableTags::AllowListMutex());
    MeshTableTags::AllowList() = allowed;
}

bool MeshTableSpecMixin::IsRenderPluginAllowed(const KUID& plugin)
{
    {
        // The list lock covers only the search and is released before the asset lookup. A plugin
        // that is not listed still passes when its asset is marked as base content.
        std::lock_guard<std::mutex> guard(MeshTableTags::AllowListMutex());
        const std::vector<KUID>& list = MeshTableTags::AllowList();
        if (std::find(list.begin(), list.end(), plugin) != list.end())
            return true;
    }
    KOBSpecAssetInfo info;
    return KOBGetSpecAssetInfo(plugin, info) && info.baseContent;
}

// Effects of all meshes share one array per kind, and an entry owns the half-open range from
// effectFirst to effectEnd in each. If the first mesh has 2 coronas and the second 3, their ranges
// are 0 to 2 and 2 to 5. This holds only while meshes are parsed in turn and each push goes with
// its own count.
void MeshTableSpecMixin::ParseEffects(MeshTableEntry& entry, uint32_t meshIndex, const TagContainer& effects)
{
    using MeshTableTags::Tag;
    for (int k = 0; k < MeshTableEntry::kEffectKinds; ++k)
        entry.effectFirst[k] = m_effectCount[k];
    const uint64_t n = effects.GetTagCount();
    for (uint64_t i = 0; i < n; ++i) {
        const TagContainer f = effects.GetSoupAt(i);
        const Zel::PString kind = f.GetString(Tag("kind"));
        Zel::PString name = f.GetString(Tag("name"));
        // A missing or empty name falls back to the effect's own tag, so that FindEffect can still
        // reach it.
        if (!name.Text() || !*name.Text())
            name = effects.GetTagName(i);
        if (kind == Zel::PString("corona")) {
            MeshCoronaEffect e;
            e.name = name;
            e.attachmentPoint = f.GetString(Tag("att"));
            e.objectSize = f.GetFloat(Tag("object-size"), e.objectSize);
            e.maxSizeFactor = f.GetFloat(Tag("max-size-mul"), e.maxSizeFactor);
            e.sizeDistance = f.GetFloat(Tag("mul-distance"), e.sizeDistance);
            e.minDistance = f.GetFloat(Tag("min-distance"), e.minDistance);
            e.maxDistance = f.GetFloat(Tag("max-distance"), e.maxDistance);
            e.maxIntensity = f.GetFloat(Tag("max-intensity"), e.maxIntensity);
            e.frequency = f.GetFloat(Tag("frequency"), e.frequency);
            e.waveShift = f.GetFloat(Tag("wave-shift"), e.waveShift);
            e.gain = f.GetFloat(Tag("gain"), e.gain);
            e.texture = KOBResolveLocalObsoletion(f.GetAsKUID(Tag("texture-kuid"), e.texture));
            e.flags = uint8_t((f.GetBool(Tag("distance-fade"), true) ? MeshCoronaEffect::kDistanceFade : 0) |
                              (f.GetBool(Tag("directional"), true) ? MeshCoronaEffect::kDirectional : 0));
            m_coronas.push_back(e);
            ++m_effectCount[MeshTableEntry::kEffectCorona];
        } else if (kind == Zel::PString("name")) {
            MeshNameEffect e;
            e.name = name;
            e.attachmentPoint = f.GetString(Tag("att"));
            // Only an absent value falls back to the name; one that is present but empty stays
            // empty.
            e.text = f.HasTag(Tag("value")) ? f.GetString(Tag("value")) : name;
            e.font = f.GetString(Tag("font"));
            if (!e.font.Text() || !*e.font.Text())
                e.font = Zel::PString("swiss");
            e.fontSize = f.GetFloat(Tag("fontsize"), e.fontSize);
            const TagContainer::RGBA c = f.GetColor(Tag("fontcolor"), TagContainer::RGBA{1.0f, 1.0f, 1.0f, 1.0f});
            e.fontColour[0] = c.red;
            e.fontColour[1] = c.green;
            e.fontColour[2] = c.blue;
            e.fontColour[3] = c.alpha;
            m_names.push_back(e);
            ++m_effectCount[MeshTableEntry::kEffectName];
        } else if (kind == Zel::PString("attachment")) {
            MeshAttachmentEffect e;
            e.name = name;
            e.attachmentPoint = f.GetString(Tag("att"));
            e.meshIndex = meshIndex;
            e.defaultMesh = KOBResolveLocalObsoletion(f.GetAsKUID(Tag("default-mesh"), KUID::Null()));
            e.plannerOnly = f.GetBool(Tag("planner-only"), false);
            e.defaultLighting = f.GetBool(Tag("use-default-lighting"), false);
            m_attachments.push_back(e);
            ++m_effectCount[MeshTableEntry::kEffectAttachment];
        } else if (kind == Zel::PString("animation")) {
            MeshAnimationEffect e;
            e.name = name;
            e.meshIndex = meshIndex;
            // A path inside the mesh's own asset ("." and ".." refused).
            const Zel::PString anim = f.GetString(Tag("anim"));
            if (anim.Text() && *anim.Text() && GetOwner())
                e.animationFile = HolvarBaseSpec::MakeFilePath(KOBCanonicalPath(anim.Text(), false).Text());
            e.speed = f.GetFloat(Tag("speed"), e.speed);
            e.looped = f.GetBool(Tag("looped"), false);
            m_animations.push_back(e);
            ++m_effectCount[MeshTableEntry::kEffectAnimation];
            entry.flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
        } else if (kind == Zel::PString("texture-replacement")) {
            MeshTextureReplacementEffect e;
            e.name = name;
            e.meshIndex = meshIndex;
            e.texture = f.GetString(Tag("texture"));
            e.texture.ToLower();
            m_textureReplacements.push_back(e);
            ++m_effectCount[MeshTableEntry::kEffectTextureReplacement];
            entry.flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
        } else {
            // An unknown kind is logged and skipped without touching a count, so the ranges stay
            // in step with the arrays.
            SpecReference owner = GetOwner();
            const auto* spec = owner.As<HolvarBaseSpec>();
            char line[512];
            std::snprintf(line, sizeof line, "MeshObjectSpec::ParseEffectsContainer> Unknown effect '%s' on asset %s",
                          kind.Text() ? kind.Text() : "", spec ? spec->GetDescription().Text() : "");
            VoskLog::LogToCurrent(3, line);
        }
    }
    for (int k = 0; k < MeshTableEntry::kEffectKinds; ++k)
        entry.effectEnd[k] = m_effectCount[k];
    // A non-empty range means this mesh has an animation effect; LinkMeshes then opens it with
    // animation data even when the entry names no animation of its own.
    if (entry.effectEnd[MeshTableEntry::kEffectAnimation] > entry.effectFirst[MeshTableEntry::kEffectAnimation])
        entry.moreFlags.fetch_or(MeshTableEntry::kAnimated);
}

// Names are compared without regard to case, and each match overwrites the one before, so the last
// match in scan order wins: a name held by attachment 0 and corona 2 gives kind 2, index 2. The
// index counts within that kind's array, over all meshes. Without a match the default EffectRef
// comes back.
MeshTableSpecMixin::EffectRef MeshTableSpecMixin::FindEffect(const Zel::PString& name) const
{
    EffectRef found;
    const auto scan = [&](int32_t kind, const auto& records) {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].name.CompareNoCase(name) == 0) {
                found.kind = kind;
                found.index = uint32_t(i);
            }
    };
    scan(1, m_attachments);
    scan(2, m_coronas);
    scan(3, m_names);
    scan(4, m_animations);
    scan(5, m_textureReplacements);
    return found;
}

// Works in two passes. The first fills one entry per tag from its own settings; the second turns
// names of other meshes into indices, which must wait until all entries exist because a mesh may
// name one further down.
void MeshTableSpecMixin::ParseMeshTable(const TagContainer& table)
{
    using MeshTableTags::Tag;
    SpecReference owner = GetOwner();
    const bool interior = owner.As<TrainInteriorSpec>() != nullptr;
    const uint64_t n = table.GetTagCount();
    m_entries.clear();
    for (uint64_t i = 0; i < n; ++i) {
        auto entry = std::make_unique<MeshTableEntry>();
        entry->name = table.GetTagName(i);
        TagContainer c = table.GetSoupAt(i);
        // A tag that is no container still gets a bare entry, so entry indices stay equal to tag
        // positions; the collision-mesh lookup below relies on that.
        if (!c.IsAssigned()) {
            m_entries.push_back(std::move(entry));
            continue;
        }
        entry->config = c;
        const Zel::PString mesh = c.GetString(Tag("mesh"));
        if (mesh.Length())
            entry->meshFile = KOBCanonicalPath(mesh.TextOrEmpty(), false);
        entry->detailLevel = uint8_t(c.GetInt(Tag("lod-level"), 255));
        entry->season = uint8_t(c.GetInt(Tag("mesh-season"), 255));
        entry->attachmentPoint = c.GetString(Tag("att"));
        entry->opacity = c.GetFloat(Tag("opacity"), 1.0f);
        std::vector<float> values;
        // One value serves as both ends: a single 0.5 gives 0.5 to 0.5, while 0.8 and 1.2 give
        // that range.
        if (c.GetFloatArray(Tag("mesh-scale"), values) && !values.empty()) {
            entry->scaleRange[0] = values[0];
            entry->scaleRange[1] = values.size() >= 2 ? values[1] : values[0];
        }
        values.clear();
        // Anything but exactly three numbers leaves the entry's default in place, here and for the
        // orientation.
        if (c.GetFloatArray(Tag("position"), values) && values.size() == 3)
            std::copy(values.begin(), values.end(), entry->position);
        values.clear();
        if (c.GetFloatArray(Tag("orientation"), values) && values.size() == 3) {
            Zel::Quaternion q;
            q.FromEuler(values[0], values[1], values[2]);
            entry->orientation[0] = q.x;
            entry->orientation[1] = q.y;
            entry->orientation[2] = q.z;
            entry->orientation[3] = q.w;
        }
        uint8_t flags = MeshTableEntry::kStitchable;
        if (c.GetBool(Tag("auto-create"), false))
            flags |= MeshTableEntry::kAutoCreate;
        if (c.GetBool(Tag("use-parent-bounds"), false))
            flags |= MeshTableEntry::kUseParentBounds;
        if (c.HasTag(Tag("effects")))
            flags |= MeshTableEntry::kHasEffects;
        if (c.GetBool(Tag("light"), true))
            flags |= MeshTableEntry::kLight;
        if (c.GetBool(Tag("critical-animation"), true))
            flags |= MeshTableEntry::kCriticalAnimation;
        // Stored before the effects are parsed, because ParseEffects clears and sets bits in these
        // stored flags and a later store would undo that.
        entry->flags.store(flags);
        entry->moreFlags.store(c.GetBool(Tag("should-respond-to-clicks"), true) ? MeshTableEntry::kRespondsToClicks : 0);
        entry->animationLoopSpeed = c.GetFloat(Tag("animation-loop-speed"), 0.0f);
        if (entry->attachmentPoint == Zel::PString("none"))
            entry->attachmentPoint = Zel::PString();
        // The entry is not in the list yet, so the current size is the index it is about to get.
        if (flags & MeshTableEntry::kHasEffects)
            ParseEffects(*entry, uint32_t(m_entries.size()), c.GetSoup(Tag("effects")));
        // In a train interior, a collision proxy with practically no opacity is made opaque again
        // and flagged, so that its being hidden is carried by the flag and no longer by the
        // opacity.
        if (entry->opacity <= 0.001f && interior && c.GetString(Tag("kind")) == Zel::PString("collision-proxy")) {
            entry->opacity = 1.0f;
            entry->moreFlags.fetch_or(MeshTableEntry::kHiddenCollisionProxy);
        }
        const Zel::PString mode = c.GetString(Tag("collision-data-generation-mode"));
        if (mode == Zel::PString("disabled"))
            entry->collisionMode = MeshTableEntry::kCollisionDisabled;
        else if (mode == Zel::PString("separate-shape-convex-hull"))
            entry->collisionMode = MeshTableEntry::kCollisionConvexHull;
        else if (mode == Zel::PString("separate-shape-triangle-mesh"))
            entry->collisionMode = MeshTableEntry::kCollisionTriangleMesh;
        else if (mode == Zel::PString("collated"))
            entry->collisionMode = MeshTableEntry::kCollisionCollated;
        if (c.HasTag(Tag("collision-mesh"))) {
            // Tag position and entry index are the same number, so this name needs no second pass;
            // an unknown one becomes -1.
            const int64_t at = table.GetTagIndex(TagContainer::MakeTagName(c.GetString(Tag("collision-mesh")).TextOrEmpty()));
            entry->collisionMesh = at >= 0 ? int32_t(at) : -1;
        }
        m_entries.push_back(std::move(entry));
    }
    const auto indexOf = [this](const Zel::PString& name) -> int32_t {
        for (size_t j = 0; j < m_entries.size(); ++j)
            if (m_entries[j]->name == name)
                return int32_t(j);
        return -1;
    };
    for (size_t i = 0; i < m_entries.size(); ++i) {
        MeshTableEntry& e = *m_entries[i];
        if (!e.config.IsAssigned())
            continue;
        const Zel::PString night = e.config.GetString(Tag("night-mesh-base"));
        e.nightMeshBase = night.Length() ? indexOf(TagContainer::MakeTagName(night.TextOrEmpty())) : -1;
        if (e.attachmentPoint.Length() == 0) {
            e.attachmentParent = -1;
        } else {
            const Zel::PString parent = e.config.GetString(Tag("att-parent"));
            // Without att-parent the mesh hangs from entry 0. For entry 0 itself that would be its
            // own parent, so the next test turns it into -1, no parent.
            e.attachmentParent = parent.Length() ? indexOf(TagContainer::MakeTagName(parent.TextOrEmpty())) : 0;
            if (e.attachmentParent == int32_t(i))
                e.attachmentParent = -1;
        }
    }
}

uint32_t MeshTableSpecMixin::FindMeshIndex(const Zel::PString& name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->name == name)
            return uint32_t(i);
    return kNoMesh;
}

TagContainer MeshTableSpecMixin::GetMeshConfig(uint32_t index) const
{
    const MeshTableEntry* e = GetEntry(index);
    return e ? e->config : TagContainer();
}

KUID MeshTableSpecMixin::GetMeshAssetKUID(uint32_t index) const
{
    const MeshTableEntry* e = GetEntry(index);
    if (!e)
        return KUID::Null();
    const KUID asset = e->config.GetAsKUID(MeshTableTags::Tag("mesh-asset"), KUID::Null());
    if (!asset.IsNull())
        return asset;
    return m_alias.IsNull() ? m_ownerKUID : m_alias;
}

SpecReference MeshTableSpecMixin::GetMeshAssetSpec(uint32_t index) const
{
    const MeshTableEntry* e = GetEntry(index);
    if (!e)
        return SpecReference();
    KUID asset = e->config.GetAsKUID(MeshTableTags::Tag("mesh-asset"), KUID::Null());
    if (asset.IsNull())
        asset = m_alias;
    SpecReference owner = GetOwner();
    // Only the user and content ids are compared, so a KUID that differs from the owner's
    // elsewhere still gives the owner itself, without a lookup.
    if (asset.IsNull() || (owner && asset.userId == m_ownerKUID.userId && asset.contentId == m_ownerKUID.contentId))
        return owner;
    SpecReference found;
    KOBGetSpecFromAsset(found, nullptr, asset, nullptr, false, false);
    return found;
}

CXString MeshTableSpecMixin::GetMeshFile(uint32_t index, KUID& asset) const
{
    const MeshTableEntry* e = GetEntry(index);
    asset = GetMeshAssetKUID(index);
    return e ? e->meshFile : CXString();
}

void MeshTableSpecMixin::LinkMeshes()
{
    using MeshTableTags::Tag;
    if (IsLinked())
        return;
    // The assets are looked up before the process-wide lock is taken, so these lookups do not run
    // under it. The references also keep each spec alive while its accessor is handed to the
    // resource below.
    std::vector<SpecReference> assets;
    assets.reserve(m_entries.size());
    for (uint32_t i = 0; i < m_entries.size(); ++i)
        assets.push_back(GetMeshAssetSpec(i));
    std::lock_guard<std::mutex> guard(MeshTableTags::LinkMutex());
    // Another thread may have linked the table while this one was looking up assets; its work
    // stands and these references are let go.
    if (IsLinked())
        return;
    SpecReference owner = GetOwner();
    auto* base = owner.As<HolvarBaseSpec>();
    if (!base)
        return;
    uint8_t tableFlags = m_tableFlags.load();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        MeshTableEntry& e = *m_entries[i];
        const Zel::PString anim = e.config.GetString(Tag("anim"));
        const CXString animation = anim.Length() ? KOBCanonicalPath(anim.TextOrEmpty(), false) : CXString();
        const KUID plugin = RenderPluginOf(e.config, *base);
        if (!plugin.IsNull()) {
            e.renderPlugin = plugin;
            e.flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
        }
        auto* meshSpec = assets[i].As<HolvarBaseSpec>();
        // An entry without a file or a spec keeps a closed resource, which IsReady reports as
        // ready, so it holds nobody up.
        if (e.meshFile.IsEmpty() || !meshSpec)
            continue;
        const bool animated = !animation.IsEmpty() || e.HasMoreFlag(MeshTableEntry::kAnimated);
        // This looks at the parent's flag as it is now; a parent further down may still lose its
        // bit, which the loop after this one settles.
        if (animated || e.HasMoreFlag(MeshTableEntry::kHighPolyChunks) ||
            (e.attachmentParent >= 0 && size_t(e.attachmentParent) < m_entries.size() &&
             !m_entries[size_t(e.attachmentParent)]->HasFlag(MeshTableEntry::kStitchable)))
            e.flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
        const CXString file = HolvarBaseSpec::MakeFilePath(e.meshFile.Text());
        const CXString animationPath = HolvarBaseSpec::MakeFilePath(animation.Text());
        if (MeshTableTags::HasExtension(file, "lm") || MeshTableTags::HasExtension(file, "pm"))
            e.flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
        // A single hit turns stitching off for the whole table, not just for this entry.
        if (owner.As<TrainInteriorSpec>() ||
            (base->IsBuildBelow(2.9f) && (owner.As<MOVehicleSpec>() || owner.As<PantographSpec>() || owner.As<BogeySpec>())))
            tableFlags |= kTableStitchingDisabled;
        e.resource.SetAssetKUID(meshSpec->GetKUID());
        e.resource.Open(meshSpec->GetAccessor(), file, animated);
        e.animationFile = animation.IsEmpty() ? Zel::PString() : Zel::PString(animationPath.Text());
    }
    // Carries the loss of the bit down the attachment chains. If 0 hangs from 1 and 1 from an
    // unstitchable 2, the first pass clears 1 and the second clears 0. Each pass that changes
    // something clears one bit that is not set again, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& e : m_entries) {
            if (e->HasFlag(MeshTableEntry::kStitchable) && e->attachmentParent >= 0 &&
                size_t(e->attachmentParent) < m_entries.size() &&
                !m_entries[size_t(e->attachmentParent)]->HasFlag(MeshTableEntry::kStitchable)) {
                e->flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
                changed = true;
                break;
            }
        }
    }
    // Uploading is switched off before the meshes are read, so LoadResource skips the upload for
    // those that stay stitchable.
    for (auto& e : m_entries) {
        if (tableFlags & kTableStitchingDisabled)
            e->flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
        else if (e->HasFlag(MeshTableEntry::kStitchable))
            e->resource.SetUploadBuffers(false);
    }
    // Set last, since the linked flag is also tested without the lock and must not be seen before
    // the entries are complete.
    m_tableFlags.store(uint8_t(tableFlags | kTableLinked));
}

ResourceHandle MeshTableSpecMixin::GetMeshResourceHandle(uint32_t index)
{
    MeshTableEntry* e = GetEntry(index);
    if (!e)
        return ResourceHandle();
    LinkMeshes();
    return ResourceHandle(GetOwner(), &e->resource, false);
}

const float* MeshTableSpecMixin::GetMeshScaleRange(uint32_t index) const
{
    static const float none[2] = {0.0f, 0.0f};
    const MeshTableEntry* e = GetEntry(index);
    return e ? e->scaleRange : none;
}

KUID MeshTableSpecMixin::RenderPluginOf(const TagContainer& entry, const HolvarBaseSpec& owner)
{
    using MeshTableTags::Tag;
    const KUID plugin = entry.IsAssigned() ? entry.GetAsKUID(Tag("custom-render-plugin"), KUID::Null()) : KUID::Null();
    // Native code chosen by content runs only when the program allows it.
    if (plugin.IsNull() || !owner.IsBuildAtLeast(3.2f) || !IsRenderPluginAllowed(plugin))
        return KUID::Null();
    return plugin;
}

KUID MeshTableSpecMixin::GetRenderPluginKUID(uint32_t index) const
{
    const MeshTableEntry* e = GetEntry(index);
    return e ? e->renderPlugin : KUID::Null();
}

// An index without an entry counts as ready so that nobody waits for it. A plugin's mesh is ready
// once its flag is set; any other is asked of its resource, which may queue the load.
bool MeshTableSpecMixin::IsMeshReady(uint32_t index)
{
    MeshTableEntry* e = GetEntry(index);
    if (!e)
        return true;
    LinkMeshes();
    if (!e->renderPlugin.IsNull())
        return e->HasFlag(MeshTableEntry::kPluginReady);
    return e->resource.IsReady();
}

bool MeshTableSpecMixin::AreAllMeshesReady()
{
    bool ready = true;
    // IsMeshReady has to be the left operand; on the right, && would skip it after the first mesh
    // that is not ready.
    for (uint32_t i = 0; i < m_entries.size(); ++i)
        ready = IsMeshReady(i) && ready; // every pending load is requested
    return ready;
}

void MeshTableSpecMixin::MarkRenderPluginMeshReady(uint32_t index)
{
    if (MeshTableEntry* e = GetEntry(index))
        e->flags.fetch_or(MeshTableEntry::kPluginReady);
}

// Only an accepted request leaves the flag as it is, to be raised by MarkRenderPluginMeshReady
// later. With no callback, no plugin or a refusal, the mesh is marked at once and IsMeshReady does
// not keep its caller waiting.
void MeshTableSpecMixin::RequestRenderPluginMesh(uint32_t index, const std::function<bool(const KUID& plugin)>& request)
{
    MeshTableEntry* e = GetEntry(index);
    if (!e)
        return;
    if (!(request && !e->renderPlugin.IsNull() && request(e->renderPlugin)))
        e->flags.fetch_or(MeshTableEntry::kPluginReady);
}

void MeshTableSpecMixin::ClearRenderPluginMeshReady()
{
    for (auto& e : m_entries)
        e->flags.fetch_and(uint8_t(~MeshTableEntry::kPluginReady));
}

// The flag makes later linking open the resource with animation data. The call on the resource
// covers one already open, but only from its next load, since a loaded mesh is not dropped here.
void MeshTableSpecMixin::MarkMeshAnimated(uint32_t index)
{
    if (MeshTableEntry* e = GetEntry(index)) {
        e->moreFlags.fetch_or(MeshTableEntry::kAnimated);
        e->resource.SetLoadAnimationData(true);
    }
}

// Works only on a table that has entries and no name effects yet, so the new records can fill the
// range 0 to count of the first entry. A count of 3 gives the points a.name0, a.name1 and a.name2;
// the 24 bytes have room for the prefix and the ten digits of the largest value.
void MeshTableSpecMixin::SetNumberedNameEffects(uint32_t count, const MeshNameEffect& prototype)
{
    if (count == 0 || m_entries.empty() || !m_names.empty())
        return;
    MeshTableEntry& first = *m_entries.front();
    m_names.reserve(count);
    for (uint32_t n = 0; n < count; ++n) {
        MeshNameEffect e = prototype;
        char point[24];
        std::snprintf(point, sizeof point, "a.name%u", n);
        e.attachmentPoint = Zel::PString(point);
        e.text = Zel::PString("");
        m_names.push_back(e);
    }
    first.effectFirst[MeshTableEntry::kEffectName] = 0;
    first.effectEnd[MeshTableEntry::kEffectName] = count;
    first.flags.fetch_or(MeshTableEntry::kHasEffects);
    m_effectCount[MeshTableEntry::kEffectName] = count;
}

void MeshTableSpecMixin::DisableStitching()
{
    // The old flags come back from fetch_or, so only the first call goes on to the entries.
    if (m_tableFlags.fetch_or(kTableStitchingDisabled) & kTableStitchingDisabled)
        return;
    for (auto& e : m_entries) {
        e->resource.SetUploadBuffers(true);
        e->flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable));
    }
}

void MeshTableSpecMixin::MarkCollated(uint32_t index)
{
    MeshTableEntry* collated = GetEntry(index);
    if (!collated)
        return;
    collated->collate = true;
    // Linking kept a stitchable mesh's buffers back for the stitched world.
    const auto unstitch = [](MeshTableEntry& e) {
        // The old flags come back from fetch_and, so uploading is turned on again only for a mesh
        // that loses the bit right here.
        if (e.flags.fetch_and(uint8_t(~MeshTableEntry::kStitchable)) & MeshTableEntry::kStitchable)
            e.resource.SetUploadBuffers(true);
    };
    unstitch(*collated);
    // A stitchable mesh never hangs from one that is not.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& e : m_entries)
            if (e->HasFlag(MeshTableEntry::kStitchable) && e->attachmentParent >= 0 &&
                size_t(e->attachmentParent) < m_entries.size() &&
                !m_entries[size_t(e->attachmentParent)]->HasFlag(MeshTableEntry::kStitchable)) {
                unstitch(*e);
                changed = true;
            }
    }
}

// Resetting a resource waits for its load in progress. Clearing the linked flag lets the next
// request open the resources again; parsed settings and lost stitchable bits remain as they are.
void MeshTableSpecMixin::ResetMeshResources()
{
    if (!IsLinked())
        return;
    for (auto& e : m_entries) {
        e->resource.Reset();
        e->animationFile = Zel::PString();
    }
    m_tableFlags.fetch_and(uint8_t(~kTableLinked));
}

// Turning uploads off drops each loaded mesh that had them on, and the next request loads it
// without buffers. The table stays linked.
void MeshTableSpecMixin::DropRenderableMeshes()
{
    for (auto& e : m_entries)
        e->resource.SetUploadBuffers(false);
}
