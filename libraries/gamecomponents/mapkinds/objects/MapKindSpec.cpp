/*
 * Turns an asset's config into the state a map-object spec holds: flag bits, effects, sound
 * script, icon and the cached answer on profile data. ReadMapObjectTags drives most of it, effects
 * first, then icon and flags, then the cache, with PrecacheMapObjectData as the fallback when the
 * cache has no answer. ReadPluginDrawn and LoadMapObjectDefaultMeshes are separate entry points
 * that work on a mesh table passed in. The flag changes go through SetFlagBit into the single word
 * in m_params, which the cache step reads back before writing.
 */
#include "objects/MapKindSpec.h"

#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "spec/HolvarBaseSpec.h"
#include "kinds/SpecKinds.h"
#include "results/VoskLogContext.h"
#include "spec/MeshObjectSpecMixin.h"

#include <string>
#include <utility>
#include <vector>

namespace MapKindSpecLocal {
Zel::PString Tag(const char* text)
{
    return TagContainer::MakeTagName(text);
}
} // namespace MapKindSpecLocal

// The one is widened to 64 bits before the shift because bits such as 39 lie beyond a 32-bit int;
// bit must be 0 to 63. Bit 10 switched on ORs in 0x400, and switched off clears that bit and
// leaves the others.
void MapKindSpec::SetFlagBit(int bit, bool on)
{
    if (on)
        m_params.flags |= uint64_t(1) << bit;
    else
        m_params.flags &= ~(uint64_t(1) << bit);
}

bool MapKindSpec::SetPluginDrawn(const std::vector<KUID>& plugins)
{
    // Starting from "not empty" keeps a table without meshes from counting as drawn. One differing
    // plug-in makes the result false, and later matches cannot bring it back.
    bool drawn = !plugins.empty();
    for (const KUID& plugin : plugins)
        drawn = drawn && plugin == MapKindBase::kThinningPlugin;
    // Written for both answers, so a second call with other plug-ins clears a bit the first one
    // set.
    SetFlagBit(MapKindBase::kBitPluginDrawn, drawn);
    return drawn;
}

void MapKindSpec::ReadPluginDrawn(MeshObjectSpecMixin& meshes, const TagContainer& config)
{
    std::vector<KUID> plugins;
    for (uint32_t i = 0; i < meshes.GetMeshCount(); ++i)
        plugins.push_back(meshes.GetRenderPluginKUID(i));
    // The collision flag is touched only when the plug-in draws the whole table; otherwise the tag
    // is not read and the meshes keep their flag.
    if (SetPluginDrawn(plugins))
        meshes.SetParticleCollisions(config.GetBool(MapKindSpecLocal::Tag("enable-pfx-collisions"), false));
}

void MapKindSpec::LoadMapObjectDefaultMeshes(MeshObjectSpecMixin& meshes)
{
    using MapKindSpecLocal::Tag;
    std::vector<std::pair<Zel::PString, TagContainer>> more;
    if (meshes.GetNightMode() != MeshObjectSpecMixin::kNightNone) {
        HolvarBaseSpec& spec = GetBaseSpec();
        const Zel::PString night = spec.GetConfig().GetString(Tag("night"));
        // A "night" value of "lamp" becomes the mesh path "lamp/lamp.im". An empty value adds no
        // entry, and the table is still loaded below.
        if (night.Length() != 0) {
            const std::string text = std::string(night.Text()) + "/" + night.Text() + ".im";
            TagContainer entry = TagContainer::MakeNew();
            entry.SetString(Tag("mesh"), Zel::PString(text.c_str()));
            entry.SetInt(Tag("lod-level"), 0);
            more.emplace_back(Tag("night"), entry);
        } else {
            const CXString description = spec.GetDescription();
            // The description's text may be null, and building a std::string from a null pointer
            // is undefined, hence the fallback to an empty one.
            const std::string line = std::string("MapObjectSpec::LoadDefaultMeshes> missing 'night' tag in ") +
                                     (description.Text() ? description.Text() : "");
            VoskLogContext::LogToCurrent(2, line.c_str(), spec.GetKUID());
        }
    }
    meshes.LoadDefaultMeshTable(std::move(more));
}

void MapKindSpec::ReadMapObjectEffects(const TagContainer& config)
{
    HolvarBaseSpec& spec = GetBaseSpec();
    if (dynamic_cast<const MOVehicleSpec*>(&spec))
        return;
    // The spec's files are read while the effects initialise; they keep no hold on it.
    m_effectSpecs.Register(config, SpecReference(&spec), false);
    m_soundScript.Init(SpecReference(&spec), spec.GetAccessor(), "");
    m_soundScript.ReadScript(config.GetSoup(MapKindSpecLocal::Tag("soundscript")), spec.GetBuild());
}

void MapKindSpec::ReadMapObjectTags(const TagContainer& config)
{
    using MapKindSpecLocal::Tag;
    ReadMapObjectEffects(config);
    const Zel::PString icon = config.GetString(Tag("icon-texture"));
    if (icon.Length() != 0) {
        HolvarBaseSpec& spec = GetBaseSpec();
        const CXString path = HolvarBaseSpec::MakeFilePath(icon.Text());
        if (!path.IsEmpty())
            m_iconTexture.SetSource(spec.GetAccessor(), path, HolvarTextureResource::IsPlainPictureName(path.Text()));
    }
    SetFlagBit(MapKindBase::kBitTrigger, config.GetInt(Tag("trigger"), 0) != 0);
    SetFlagBit(kBitPlannerOnly, config.GetInt(Tag("planner-only"), 0) != 0);
    // A kind's constructor may have set it already.
    SetFlagBit(MapKindBase::kBitNameLabel,
               config.GetBool(Tag("planner-name-label"), HasFlagBit(MapKindBase::kBitNameLabel)));
    const TagContainer cache = KOBGetCachedAssetSoup(GetBaseSpec().GetKUID(), kCacheKey, false);
    // Falls through to the precache when the soup is absent or lacks the tag. A cached false also
    // ends here, but does not clear bit 25, so a kind that set the bit itself keeps it.
    if (cache.IsAssigned() && !cache.IsNull() && cache.HasTag(Tag("has-profile-data"))) {
        if (cache.GetBool(Tag("has-profile-data"), false))
            SetFlagBit(MapKindBase::kBitProfileData, true);
        return;
    }
    PrecacheMapObjectData();
}

// True with a null cls means the spec has no script class, while false means the answer is not
// known yet; callers must keep the two apart.
bool MapKindSpec::FindScriptClassWithoutCompiling(HolvarBaseSpec& spec, GSRuntime::GSClass*& cls)
{
    cls = nullptr;
    if (!(spec.GetScriptFlags() & HolvarBaseSpec::kScriptClassResolved)) {
        spec.ReadScriptSettings();
        const Zel::PString library = spec.GetScriptLibraryName();
        if (library.Length() != 0) {
            // Before the script system is up a library would link against
            // classes and natives not all there yet, and resolving now would
            // keep "no class" for good.
            if (!IsScriptSystemReady())
                return false;
            if (spec.GetScriptFlags() & HolvarBaseSpec::kScriptCoreLibrary) {
                if (!GSMachine::Get().GetLibraryByName(library.Text()))
                    return false;
            } else if (!spec.FindCompiledPrimaryLibrary()) {
                return false;
            }
        }
    }
    // Resolved, no library, or one already at hand: this compiles nothing.
    cls = spec.GetGSClass();
    return true;
}

bool MapKindSpec::PrecacheMapObjectData()
{
    using MapKindSpecLocal::Tag;
    HolvarBaseSpec& spec = GetBaseSpec();
    GSRuntime::GSClass* cls = nullptr;
    if (!FindScriptClassWithoutCompiling(spec, cls))
        return true;
    if (cls && cls->IsA("PropertyObject"))
        SetFlagBit(MapKindBase::kBitProfileData, true);
    TagContainer cache = KOBGetCachedAssetSoup(spec.GetKUID(), kCacheKey, false);
    if (!cache.IsAssigned() || cache.IsNull())
        cache = TagContainer::MakeNew();
    // Stores the flag bit and not the class test, so a kind that set bit 25 earlier is cached as
    // true even when its class is no PropertyObject.
    cache.SetBool(Tag("has-profile-data"), HasFlagBit(MapKindBase::kBitProfileData));
    KOBMergeCachedAssetSoup(spec.GetKUID(), kCacheKey, cache);
    return true;
}

MapKindSpec* MapKindSpec::Of(const SpecReference& spec)
{
    return dynamic_cast<MapKindSpec*>(spec.Get());
}

MapKindBase* MapKindSpec::CreateObject(MapKindWorld* world)
{
    MapKindBase* object = ConstructObject(world);
    // OnCreated runs once the object is fully constructed; a null from ConstructObject is passed
    // on to the caller.
    if (object)
        object->OnCreated();
    return object;
}
