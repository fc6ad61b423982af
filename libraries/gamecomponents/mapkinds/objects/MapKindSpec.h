#pragma once

#include "PFXObjectEffects.h"
#include "kinds/SoundSpecs.h"
#include "objects/MapKindBase.h"
#include "textures/HolvarTextureResource.h"

class HolvarBaseSpec;
class MapKindWorld;
class MeshObjectSpecMixin;
class TagContainer;
namespace GSRuntime {
class GSClass;
}

// The map-object side of the specs whose assets place objects: the flag word
// (and dig-hole bytes) that every object copies at construction, the tags of
// every map object that set its bits, and the making of an object in a world
// (the editor's placing tools and scripts call it; world loads go through
// the world-item factories).
class MapKindSpec
{
public:
    static constexpr int kBitPlannerOnly = 10;

    virtual ~MapKindSpec() = default;

    const MapKindSpecParams& GetParams() const { return m_params; }
    MapKindSpecParams& Params() { return m_params; }
    // The spec this part belongs to.
    virtual HolvarBaseSpec& GetBaseSpec() = 0;
    // A new object of the spec in the world, not yet initialised (the world
    // loads it first); null when it cannot be made.
    virtual MapKindBase* ConstructObject(MapKindWorld* world) = 0;
    // A new object, made and initialised (the editor's tools, scripts).
    MapKindBase* CreateObject(MapKindWorld* world);

    // The asset's cached data the precache keeps for map objects.
    static constexpr const char* kCacheKey = ".mapobject";

    // Init: the effects (ReadMapObjectEffects), then "trigger" (bit 14) and
    // "planner-only" (bit 10), each read as an
    // integer, non-zero true, and "planner-name-label" (bit 8, a bool whose
    // default is the bit as the kind set it). Bit 25 (per-session profile data) stays when
    // set, and is otherwise "has-profile-data" of the asset's ".mapobject"
    // cached data; where the cache has no such entry yet (a database cached
    // before it was kept) and the script class is known without a compile,
    // the entry is made now.
    void ReadMapObjectTags(const TagContainer& config);
    // What every kind's objects make while their meshes exist: the particle
    // effects of "smoke0", "smoke1", ... (registered, their collision tags
    // false) and the "soundscript", read with the asset's build. A vehicle's
    // spec reads neither here: its effects are the vehicle's own.
    void ReadMapObjectEffects(const TagContainer& config);
    // Every kind's Init once its mesh table is read (after InitMeshObject):
    // bit 39 when the table has meshes and the vegetation plug-in
    // (MapKindBase::kThinningPlugin) draws every one, and then the meshes'
    // particle-collision flag is "enable-pfx-collisions" (default false).
    void ReadPluginDrawn(MeshObjectSpecMixin& meshes, const TagContainer& config);
    // Bit 39 from the plug-ins that draw a table's meshes, one KUID (null for
    // none) per entry: set when there is one at least and every one is the
    // vegetation plug-in. True when set.
    bool SetPluginDrawn(const std::vector<KUID>& plugins);
    // Every kind's legacy mesh table (an asset below build 3.0 without
    // "mesh-table"), unless the kind has a legacy layout of its own: the
    // entry "default" and then, with a night mode, "night" from the tag
    // "night" (mesh "n/n.im", "lod-level" 0); a missing or empty "night"
    // logs (level 2) "MapObjectSpec::LoadDefaultMeshes> missing 'night' tag
    // in <description>".
    void LoadMapObjectDefaultMeshes(MeshObjectSpecMixin& meshes);
    const std::vector<uint64_t>& GetEmitterSpecIds() const { return m_effectSpecs.GetIds(); }
    const SoundScript& GetSoundScript() const { return m_soundScript; }
    // "icon-texture" (read with the tags), a file of the asset; no source
    // without the tag.
    const HolvarTextureResource& GetIconTexture() const { return m_iconTexture; }
    // The precache's part for map objects, measured on nothing but the
    // spec: bit 25 is set when the script class derives from
    // "PropertyObject", and "has-profile-data" is written as bit 25 into the
    // asset's ".mapobject" cached data. A class that would take a compile is
    // not known here, and then nothing is written: the thread that asked for
    // the precache may be compiling that very script, under the compile lock
    // it waits with, so a compile here would wait on it for ever (and take
    // its compile away from it). A later precache or Init, once the class is
    // known, fills the entry. Always true.
    bool PrecacheMapObjectData();
    // The script class of the spec when it is known without compiling: the
    // class already resolved, none when the spec names no library, or found
    // in a library already compiled or loaded (a core library the machine
    // holds once the script system is up, an asset library whose compiled
    // file matches its source, from this run or an earlier one). False when
    // only a compile would tell; cls is then null.
    static bool FindScriptClassWithoutCompiling(HolvarBaseSpec& spec, GSRuntime::GSClass*& cls);
    void SetFlagBit(int bit, bool on);
    bool HasFlagBit(int bit) const { return (m_params.flags >> bit) & 1u; }

    // The map-object part of a spec, or null when it is not one of the kinds'.
    static MapKindSpec* Of(const SpecReference& spec);

private:
    MapKindSpecParams m_params;
    PFXObjectEffectSpecs m_effectSpecs;
    SoundScript m_soundScript;
    HolvarTextureResource m_iconTexture;
};
