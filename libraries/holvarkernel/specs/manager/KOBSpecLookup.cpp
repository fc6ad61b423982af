#include "manager/KOBSpecLookup.h"

#include "files/HolvarAssetAccessor.h"
#include "database/KOBDatabase.h"
#include "index/AssetIndex.h"
#include "index/AssetRecordLock.h"
#include "kuid/KUIDSet.h"
#include "log/ZelLogChannel.h"
#include "manager/SpecsManager.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

struct KUIDHash
{
    size_t operator()(const KUID& kuid) const { return kuid.Hash(); }
};

// The resolution cache: what each requested KUID resolved to.
std::mutex g_resolutionLock;
std::unordered_map<KUID, KUID, KUIDHash> g_resolutions;
std::atomic<bool> g_resolutionsStale{false};

void DropStaleResolutions()
{
    if (g_resolutionsStale.exchange(false))
        g_resolutions.clear();
}

void RecordResolution(const KUID& requested, const KUID& resolved)
{
    std::lock_guard<std::mutex> hold(g_resolutionLock);
    DropStaleResolutions();
    g_resolutions[requested] = resolved;
}

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

CXString TagText(const TagContainer& config, const char* name)
{
    const Zel::PString text = config.GetString(Tag(name));
    return CXString(text.TextOrEmpty());
}

// A name's extension replaced by (or, without one, extended by) ext.
CXString WithExtension(const CXString& name, const char* ext)
{
    std::string text(name.View());
    const size_t slash = text.find_last_of("/\\");
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.resize(dot);
    text += '.';
    text += ext;
    return CXString(text.c_str());
}

// The asset cannot be provided: later non-waiting requests hear so at once.
bool Fail(SpecReference& out, const KUID& kuid, const char* why)
{
    Zel::LogWarning("KOBGetSpecFromAsset> %s %s", why, kuid.ToString().TextOrEmpty());
    out.Release();
    RecordResolution(kuid, KUID::Null());
    return false;
}

// Refused for this caller only (its type test or session list): the asset
// itself stays available to others.
bool Refuse(SpecReference& out, const KUID& kuid, const char* why)
{
    Zel::LogWarning("KOBGetSpecFromAsset> %s %s", why, kuid.ToString().TextOrEmpty());
    out.Release();
    return false;
}

} // namespace

KUID KOBResolveSpecKUID(const KUID& kuid)
{
    if (kuid.IsNull())
        return kuid;
    std::lock_guard<std::mutex> hold(g_resolutionLock);
    DropStaleResolutions();
    const auto found = g_resolutions.find(kuid);
    return found == g_resolutions.end() ? kuid : found->second;
}

void KOBMarkAssetLookupCacheStale()
{
    g_resolutionsStale.store(true);
}

bool KOBLoadAssetConfig(HolvarAssetAccessor* storage, TagContainer& out)
{
    out.Reset();
    if (!storage)
        return false;
    for (const char* name : {"config.chump", "config.txt"}) {
        const CXString path(name);
        if (!storage->FileExists(path))
            continue;
        TagContainer config;
        if (config.LoadFromFile(storage, path)) {
            out = config;
            return true;
        }
    }
    return false;
}

bool KOBGetSpecFromAsset(SpecReference& out, const KUIDSet* sessionAssets, const KUID& kuid, SpecTypeTest test,
                         uint32_t, uint32_t)
{
    out.Release();
    SpecsManager* manager = SpecsManager::Get();
    if (!manager || kuid.IsNull() || kuid == KUID::Temporary())
        return false;
    // Lookups need the loaded index.
    KOBWaitForDatabaseLoad();
    if (sessionAssets && !sessionAssets->Contains(kuid))
        return Refuse(out, kuid, "not in the Session Asset List");

    SpecReference spec = manager->GetCachedSpec(kuid);
    if (!spec) {
        CXAutoReference<HolvarAssetAccessor> storage;
        TagContainer config;
        {
            AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
            if (!record)
                return Fail(out, kuid, "unknown asset");
            if (!record->IsLocallyAvailable())
                return Fail(out, kuid, "asset not available");
            if (record->IsFaulty())
                return Fail(out, kuid, "faulty asset");
            storage = record->OpenLocalStorage();
            if (!storage)
                storage = record->OpenOriginalStorage();
        }
        // The files are read without the asset's lock: creating the spec
        // asks the index again (its name).
        if (!storage || !KOBLoadAssetConfig(storage.Get(), config))
            return Fail(out, kuid, "unable to read the configuration of");
        spec = manager->CreateSpec(kuid, storage.Get(), config);
        if (!spec)
            return Fail(out, kuid, "no spec made for");
    }
    if (test && !test(spec.Get()))
        return Refuse(out, kuid, "wrong kind of asset");
    MarrowinSpec::EnsureInitialised(spec.Get());
    if (spec->IsReady() && !spec->IsValid())
        return Fail(out, kuid, "failed to link");
    RecordResolution(kuid, kuid);
    out = std::move(spec);
    return true;
}

CXString KOBGetAssetName(const KUID& kuid)
{
    if (kuid.IsNull())
        return CXString();
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    if (!record)
        return CXString();
    return record->DisplayName();
}

bool KOBGetSpecAssetInfo(const KUID& kuid, KOBSpecAssetInfo& out)
{
    out = KOBSpecAssetInfo();
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
    if (!record)
        return false;
    out.locallyModified = record->IsLocallyModified();
    out.baseContent = record->IsInBaseContentSet();
    out.kindCodes = record->kindCodes;
    out.builtInClosure = record->IsBuiltInClosure();
    return true;
}

float KOBGetConfigBuild(const TagContainer& config)
{
    const float build = config.GetFloat(Tag("holvar-build"), 0.0f);
    if (build >= 1.0f && build < 100.0f)
        return build + 0.005f;
    if (config.HasTag(Tag("mesh-table")) || config.HasTag(Tag("class")) || config.HasTag(Tag("scriptclass")))
        return 2.0f;
    return 1.3f;
}

bool KOBReadScriptTags(const TagContainer& config, CXString& script, CXString& className)
{
    script = CXString();
    className = CXString();
    if (config.IsNull())
        return false;
    CXString file = TagText(config, "script");
    if (file.IsEmpty())
        file = TagText(config, "scriptlibrary");
    if (!file.IsEmpty())
        file = WithExtension(file, "gs");
    className = TagText(config, "class");
    if (className.IsEmpty())
        className = TagText(config, "scriptclass");
    if (className.IsEmpty() && !file.IsEmpty()) {
        std::string base(file.View());
        const size_t slash = base.find_last_of("/\\");
        if (slash != std::string::npos)
            base.erase(0, slash + 1);
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos)
            base.resize(dot);
        className = CXString(base.c_str());
    }
    std::string lower(file.View());
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    script = CXString(lower.c_str());
    return !script.IsEmpty() && !className.IsEmpty();
}
