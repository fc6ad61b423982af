#pragma once

#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "spec/SpecReference.h"
#include "values/GSObject.h"

#include <cstdint>

class HolvarScriptContext;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native half of a script Asset. There is at most one per script
// context and KUID, so scripts compare Asset references for identity. It
// keeps the asset's information snapshot, filled by option groups as natives
// need them, and the asset's spec once one is needed.
//
// Locks: the asset-object mutex (recursive) guards the object cache and the
// KUID resolution cache of all contexts. The spec lock may be taken while it
// is held (objects it deletes return their spec uses), never the reverse.
// Natives run on the script thread of their context and touch only their
// own object.
class GSOAsset : public GSRuntime::GSObject
{
public:
    ~GSOAsset() override;

    // The context's object for the KUID, one count added for the caller; null
    // for the null KUID, an asset the context's session list refuses, one
    // whose installed replacement is the null KUID, or while the class is
    // unknown. An obsolete KUID gives its installed replacement's object,
    // and the redirection is remembered until the next context release.
    static GSOAsset* GetOrCreate(GSRuntime::GSContext* context, const KUID& kuid);
    // As GetOrCreate for the spec's KUID without resolution or restriction;
    // the spec use is consumed.
    static GSOAsset* GetOrCreateForSpec(GSRuntime::GSContext* context, SpecReference spec);
    // Instances (one count for the caller) or 0.
    static uint64_t ScriptAsset(GSRuntime::GSContext* context, const KUID& kuid);
    static uint64_t ScriptAssetFromInfo(GSRuntime::GSContext* context, const KOBAssetInfo& info);
    static uint64_t ScriptAssetFromSpec(GSRuntime::GSContext* context, const SpecReference& spec);
    // Context teardown: every object of the context is deleted (scripts keep
    // valid, owner-less references) and the resolution cache is emptied.
    static void ReleaseContextAssets(GSRuntime::GSContext* context);
    static uint64_t CountCached(GSRuntime::GSContext* context);

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();
    // Installs ScriptAsset as the game context's asset maker.
    static void InstallMakers();

    // Fills the option groups of mask that info lacks.
    const KOBAssetInfo& EnsureInfo(int32_t mask);
    const SpecReference& GetSpec();
    // The spec's configuration, or an empty container.
    TagContainer GetConfigSoup();
    // name in "kuid-table", else in "optional-kuid-table"; else the null KUID.
    KUID LookupKUIDTable(const char* name);

    const KUID& GetKUID() const { return kuid; }

    SpecReference spec;
    KUID kuid;
    int32_t infoFlags = 0;
    KOBAssetInfo info;
    uint64_t stringTable = 0; // instance of the StringTable object, one count

private:
    GSOAsset(GSRuntime::GSContext* context, const KUID& kuid);

    void NativeGetKUID(GSRuntime::GSStack* stack);
    void NativeGetLocalisedName(GSRuntime::GSStack* stack);
    void NativeGetLocalisedDescription(GSRuntime::GSStack* stack);
    void NativeGetCreatorName(GSRuntime::GSStack* stack);
    void NativeIsCreatedByLocalUser(GSRuntime::GSStack* stack);
    void NativeLookupKUIDTable(GSRuntime::GSStack* stack);
    void NativeFindAsset(GSRuntime::GSStack* stack);
    void NativeGetStringTable(GSRuntime::GSStack* stack);
    void NativeGetConfigSoup(GSRuntime::GSStack* stack);
    void NativeGetDependencyList(GSRuntime::GSStack* stack);
    void NativeSupportsHolvarBuildVersion(GSRuntime::GSStack* stack);
    void NativeLoadImage(GSRuntime::GSStack* stack);
    void NativeIsLocallyModified(GSRuntime::GSStack* stack);
    void NativeGetInfoURL(GSRuntime::GSStack* stack);
    void NativeGetIsFavorite(GSRuntime::GSStack* stack);
    void NativeSetIsFavorite(GSRuntime::GSStack* stack);
    void NativeGetParent(GSRuntime::GSStack* stack);
    void NativeGetCategoryEra(GSRuntime::GSStack* stack);
    void NativeGetCategoryRegion(GSRuntime::GSStack* stack);
    void NativeGetHumanReadableCategoryRegion(GSRuntime::GSStack* stack);
    void NativeGetCategoryClass(GSRuntime::GSStack* stack);
    void NativeGetDateInstalled(GSRuntime::GSStack* stack);
    void NativeIsNewlyInstalled(GSRuntime::GSStack* stack);
    void NativeGetIsFaulty(GSRuntime::GSStack* stack);
    void NativeGetIsMissingDependencies(GSRuntime::GSStack* stack);
    void NativeGetHasIncompletePrerequisites(GSRuntime::GSStack* stack);
    void NativeGetSessionRuleData(GSRuntime::GSStack* stack);
    void NativeIsMemberOfAssetGroup(GSRuntime::GSStack* stack);
    void NativeHasMatchingAssetGroupsWithinParentGroup(GSRuntime::GSStack* stack);
    void NativeIsLocal(GSRuntime::GSStack* stack);
    void NativeIsBuiltIn(GSRuntime::GSStack* stack);
    void NativeIsOnTheTessary(GSRuntime::GSStack* stack);

    // Reads a non-empty name argument, lower-cased, and its KUID-table
    // entry; raises the table exception when there is none.
    bool ReadTableKUID(GSRuntime::GSStack* stack, KUID& out);

    GSRuntime::GSContext* m_cacheContext;
    bool m_cached = false;
};
