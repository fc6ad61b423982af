/*
 * Finds, makes and links the spec of an asset from its KUID, and offers small queries on asset
 * records and configurations. A lookup passes the renderer wait, the resolution cache, the
 * obsoletion table and the session list, then takes the manager's cached spec or chooses the
 * asset's files, compiles its scripts and makes a new spec. Linking comes last. Separate locks
 * guard the resolution cache, the load step and the renderer state; the load mutex is released
 * before scripts are compiled or a spec is linked, because both may load other assets.
 */
#include "manager/KOBSpecLookup.h"

#include "files/HolvarAssetAccessor.h"
#include "database/KOBDatabase.h"
#include "index/AssetIndex.h"
#include "index/AssetRecordLock.h"
#include "kuid/KUIDSet.h"
#include "filters/KOBMatchListFilter.h"
#include "restrictions/AssetRestrictionList.h"
#include "results/ResultsLog.h"
#include "results/VoskLogContext.h"
#include "spec/HolvarBaseSpec.h"
#include "log/ZelLogChannel.h"
#include "manager/SpecsManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// KUIDs in the order of their fields read as unsigned numbers.
struct KUIDOrder
{
    // The version takes part in the order, so two versions of one asset are separate keys. Read as
    // unsigned, a field of -1 sorts after every other value.
    bool operator()(const KUID& a, const KUID& b) const
    {
        if (a.userId != b.userId)
            return uint32_t(a.userId) < uint32_t(b.userId);
        if (a.contentId != b.contentId)
            return uint32_t(a.contentId) < uint32_t(b.contentId);
        return uint32_t(a.version) < uint32_t(b.version);
    }
};

// The resolution cache: for each requested KUID the KUID whose spec answered
// it, or the null KUID when it cannot be loaded. Held only around a lookup or
// an update, never across other work.
std::mutex g_resolutionLock;
std::map<KUID, KUID, KUIDOrder> g_resolutions;
// Set without taking the lock; the next holder of g_resolutionLock sees it and empties the map.
std::atomic<uint8_t> g_resolutionsStale{0};

// Held while an asset's files are chosen and its spec made, so two threads
// never make one spec twice. Recursive: making a spec may ask for others.
std::recursive_mutex g_loadMutex;

// The caller must hold g_resolutionLock. The exchange reads and resets the flag in one step, so an
// invalidation that arrives afterwards is kept for the next call.
void DropStaleResolutionsLocked()
{
    if (g_resolutionsStale.exchange(0))
        g_resolutions.clear();
}

void RecordResolution(const KUID& requested, const KUID& resolved)
{
    std::lock_guard<std::mutex> hold(g_resolutionLock);
    // Old entries go before the new one is written, or the next lookup would throw the new one
    // away with them.
    DropStaleResolutionsLocked();
    g_resolutions[requested] = resolved;
}

void Log(int32_t level, const char* format, const KUID& kuid)
{
    VoskLogContext::LogToCurrent(level, CXString::Format(format, kuid.ToString().TextOrEmpty()).Text(), kuid);
}

// The renderer's start-up state.
enum class RendererState : uint8_t
{
    // Does not hold up a lookup: unless a start was announced, WaitForRendererInit returns true at
    // once.
    NotStarted,
    Starting,
    Ready,
    Failed
};
std::mutex g_rendererLock;
std::condition_variable g_rendererChanged;
RendererState g_rendererState = RendererState::NotStarted;

// Both hooks are atomic so that they can be exchanged while lookups run. A null hook means its
// step is left out.
std::atomic<KOBCompileAssetScriptsHook> g_compileHook{nullptr};
std::atomic<KOBSessionRestrictionHook> g_sessionHook{nullptr};

// Linked by this call or another thread's; false for a re-entrant request
// from the thread that links it, or when its link failed.
bool EnsureLinked(MarrowinSpec* spec, bool& reentered)
{
    reentered = !MarrowinSpec::EnsureInitialised(spec);
    return !reentered && spec->IsValid();
}

// Route, scenario, session and saved game handle their own missing content.
bool LoadsInSpiteOfFaults(const AssetIndexRec& record)
{
    return KOBMatchListFilter(record.kindCodes.View(), "RT|SC|SS|SG");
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
    // A dot counts only after the last slash: "horn.gsl" becomes "horn.gs", while "pack.v2/horn"
    // has no extension and becomes "pack.v2/horn.gs".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.resize(dot);
    text += '.';
    text += ext;
    return CXString(text.c_str());
}

} // namespace

void KOBRendererInitStarting()
{
    std::lock_guard<std::mutex> hold(g_rendererLock);
    g_rendererState = RendererState::Starting;
}

// The state changes under the lock, so a waiting thread cannot miss it between its test and its
// sleep. The wake-up follows once the lock is free.
void KOBSignalRendererInit(bool ok)
{
    {
        std::lock_guard<std::mutex> hold(g_rendererLock);
        g_rendererState = ok ? RendererState::Ready : RendererState::Failed;
    }
    g_rendererChanged.notify_all();
}

void KOBResetRendererInit()
{
    std::lock_guard<std::mutex> hold(g_rendererLock);
    g_rendererState = RendererState::NotStarted;
}

// Blocks only while a start is under way, for two minutes at most. A timeout leaves the state at
// Starting, so the next lookup waits again; a failed start refuses lookups until the state is
// changed.
bool WaitForRendererInit()
{
    std::unique_lock<std::mutex> hold(g_rendererLock);
    if (g_rendererState == RendererState::Starting && !g_rendererChanged.wait_for(hold, std::chrono::minutes(2), [] {
            return g_rendererState != RendererState::Starting;
        })) {
        Zel::LogWarning("WaitForRendererInit> the renderer did not report its start-up");
        return false;
    }
    return g_rendererState != RendererState::Failed;
}

// The former hook is returned so that the caller can put it back.
KOBCompileAssetScriptsHook KOBSetCompileAssetScriptsHook(KOBCompileAssetScriptsHook hook)
{
    return g_compileHook.exchange(hook);
}

KOBSessionRestrictionHook KOBSetSessionRestrictionHook(KOBSessionRestrictionHook hook)
{
    return g_sessionHook.exchange(hook);
}

bool KOBCompileAssetScripts(const KUID& kuid, HolvarAssetAccessor* accessor)
{
    if (!WaitForScriptSystem()) {
        Log(3, "KOBCompileAssetScripts> the script system is not available to compile %s", kuid);
        return false;
    }
    SpecsManager* manager = SpecsManager::Get();
    if (!manager)
        return false;
    // A cached spec is reused; otherwise one is made from the configuration and is not linked
    // here.
    SpecReference spec = manager->GetCachedSpec(kuid);
    if (!spec) {
        TagContainer config;
        if (!KOBLoadAssetConfig(accessor, config))
            return false;
        spec = manager->CreateSpec(kuid, accessor, config);
    }
    HolvarBaseSpec* base = spec.As<HolvarBaseSpec>();
    // A spec of another base class has no scripts to compile here, which counts as success.
    if (!base)
        return true;
    ResultsLog results;
    const bool compiled = base->CompileScripts(results);
    // Messages are passed on whether or not the compile succeeded.
    results.ReplayToCurrent();
    return compiled;
}

// Reads the cache only and loads nothing. Both out and kuid receive the answer: the null KUID for
// an asset recorded as not loadable, and the KUID unchanged when nothing is recorded for it.
KUID KOBResolveSpecKUID(KUID& out, KUID& kuid)
{
    if (kuid.IsNull()) {
        out = kuid;
        return out;
    }
    {
        std::lock_guard<std::mutex> hold(g_resolutionLock);
        DropStaleResolutionsLocked();
        const auto found = g_resolutions.find(kuid);
        if (found != g_resolutions.end())
            kuid = found->second;
    }
    out = kuid;
    return out;
}

KUID KOBResolveSpecKUID(const KUID& kuid)
{
    KUID in = kuid;
    KUID out;
    return KOBResolveSpecKUID(out, in);
}

// Only raises the flag, so it never waits for a lookup in progress. The map itself is emptied at
// its next use.
void KOBInvalidateSpecResolution()
{
    g_resolutionsStale.store(1);
}

void KOBMarkAssetLookupCacheStale()
{
    KOBInvalidateSpecResolution();
}

bool KOBLoadAssetConfig(HolvarAssetAccessor* storage, TagContainer& out)
{
    out.Reset();
    if (!storage)
        return false;
    // The first file that loads wins. "config.txt" is also tried when "config.chump" exists but
    // cannot be read. Each attempt fills a container of its own, so a failed one leaves nothing in
    // out.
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

// out stays empty unless every step succeeds. A null test accepts any class. With skipLink the
// caller has to link the spec itself, as KOBGetSpecFromAsset does after leaving the load mutex.
SpecReference& CreateSpecForFiles(SpecReference& out, const KUID& kuid, HolvarAssetAccessor* accessor,
                                  SpecTypeTest test, bool skipLink)
{
    out.Release();
    SpecsManager* manager = SpecsManager::Get();
    TagContainer config;
    if (!KOBLoadAssetConfig(accessor, config) || config.IsNull() || config.GetTagCount() == 0) {
        Log(3, "CreateSpecForFiles> unable to read config for asset %s", kuid);
        // A missing, unreadable or empty configuration is also noted on the asset's record, if
        // there is one.
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
        if (record) {
            record->status1 |= AssetIndexRec::kFaulty;
            record->cacheFlags |= AssetIndexRec::kValidated;
        }
        return out;
    }
    SpecReference spec;
    if (manager)
        spec = manager->CreateSpec(kuid, accessor, config);
    if (!spec) {
        Log(3, "CreateSpecForFiles> XCreateSpec failed for asset %s", kuid);
        return out;
    }
    if (test && !test(spec.Get())) {
        Log(3, "CreateSpecForFiles> incorrect spec type for asset %s", kuid);
        return out;
    }
    bool reentered = false;
    if (!skipLink && !EnsureLinked(spec.Get(), reentered)) {
        Log(3, "CreateSpecForFiles> unable to link spec for asset %s", kuid);
        return out;
    }
    out = std::move(spec);
    return out;
}

namespace {

// The record's checks and the choice of the files, then the spec (cached, or
// made unlinked without a type test).
SpecReference& ChooseFilesForLoadingAsset(SpecReference& out, const KUID& kuid,
                                          CXAutoReference<HolvarAssetAccessor>& accessor, bool skipChecks)
{
    out.Release();
    accessor = CXAutoReference<HolvarAssetAccessor>();
    if (!KOBWaitForDatabaseLoad())
        Log(3, "DetermineFilepathForLoadingAsset> database not open", kuid);
    {
        // This block ends the hold on the record before a spec is made, since CreateSpecForFiles
        // locks the same record when the configuration cannot be read.
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        if (!record) {
            Log(3, "KOBGetSpecFromAsset> Unknown asset %s", kuid);
            return out;
        }
        // Build 4.20 gives 420 and is accepted; 4.30 gives 430 and is refused. This check and the
        // one for local availability apply even with skipChecks.
        const bool supportedBuild = HolvarBaseSpec::BuildHundredths(record->build) <= 420;
        if (!supportedBuild || !record->IsLocallyAvailable()) {
            Log(3, "KOBGetSpecFromAsset> asset %s is not compatible with this version of Holvar", kuid);
            return out;
        }
        if (!skipChecks && !LoadsInSpiteOfFaults(*record.Record())) {
            if (record->IsFaulty()) {
                Log(3, "KOBGetSpecFromAsset> %s is faulty and will not be loaded", kuid);
                return out;
            }
            if (record->HasAssetGotFaultyDependencies()) {
                Log(3, "KOBGetSpecFromAsset> %s has faulty dependencies and will not be loaded", kuid);
                return out;
            }
            if (record->HasMissingDependencies()) {
                Log(3, "KOBGetSpecFromAsset> %s has missing dependencies and will not be loaded", kuid);
                return out;
            }
        }
        // Without the commit privilege the original files come first; with it the local ones do.
        // If the preferred path is empty the other is used, so an asset with only one path opens
        // that one either way.
        const bool commitsPermitted = (record->status2 & AssetIndexRec::kCommitPrivilege) != 0;
        const bool hasOriginal = !record->originalPath.IsEmpty();
        const bool hasLocal = !record->localPath.IsEmpty();
        if (!commitsPermitted && hasOriginal)
            accessor = record->OpenOriginalStorage();
        else if (hasLocal)
            accessor = record->OpenLocalStorage();
        else if (hasOriginal)
            accessor = record->OpenOriginalStorage();
        if (!accessor) {
            Log(3, "KOBGetSpecFromAsset> Asset %s is not installed", kuid);
            return out;
        }
    }
    // The cache is asked again here because another thread may have made the spec while this one
    // waited for the load mutex.
    if (SpecsManager* manager = SpecsManager::Get())
        out = manager->GetCachedSpec(kuid);
    if (!out)
        CreateSpecForFiles(out, kuid, accessor.Get(), nullptr, true);
    return out;
}

// The asset's scripts compiled; on failure no accessor and no spec. The spec
// made before stays in the manager's cache.
void CompileAssetScripts(SpecReference& out, const KUID& kuid, CXAutoReference<HolvarAssetAccessor>& accessor)
{
    // The hook is read once, so an exchange between the test and the call cannot turn it into
    // null. With no hook set, the accessor and spec are kept as they are.
    const KOBCompileAssetScriptsHook compile = g_compileHook.load();
    if (compile && accessor && !compile(kuid, accessor.Get())) {
        accessor = CXAutoReference<HolvarAssetAccessor>();
        Log(3, "KOBGetSpecFromAsset> unable to compile asset %s", kuid);
        out.Release();
    }
}

} // namespace

// Works on exactly the KUID given, without the resolution cache or the obsoletion table, and does
// not link the spec. The accessor may be set while out is empty, when files were found but no spec
// could be made from them.
SpecReference& DetermineFilepathForLoadingAsset(SpecReference& out, const KUID& kuid,
                                                CXAutoReference<HolvarAssetAccessor>& accessor, bool skipChecks)
{
    ChooseFilesForLoadingAsset(out, kuid, accessor, skipChecks);
    if (!skipChecks)
        CompileAssetScripts(out, kuid, accessor);
    return out;
}

// kuid is changed to the KUID that was looked up, even when no spec results. If asset A has the
// newest replacement B, a request for A sets kuid to B and records A to B, so the next request
// skips the obsoletion table.
SpecReference& KOBGetSpecFromAsset(SpecReference& out, const AssetRestrictionList* session, KUID& kuid,
                                   SpecTypeTest test, bool skipLink, bool skipChecks)
{
    out.Release();
    // The temporary KUID names no asset of the database.
    if (kuid.IsNull() || kuid == KUID::Temporary())
        return out;
    if (!WaitForRendererInit())
        return out;
    const KUID requested = kuid;
    bool resolved = false;
    {
        std::lock_guard<std::mutex> hold(g_resolutionLock);
        DropStaleResolutionsLocked();
        const auto found = g_resolutions.find(requested);
        if (found != g_resolutions.end()) {
            // An earlier lasting failure is answered at once, without a log line, until the cache
            // is invalidated.
            if (found->second.IsNull())
                return out;
            kuid = found->second;
            resolved = true;
        }
    }
    VoskLogContext scope(CXString::Format("KOBGetSpecFromAsset> %s", kuid.ToStringWithPrefix("").Text()), kuid);
    if (!resolved) {
        const KUID latest = AssetIndex::Global().InstalledObsoletions().GetLatest(kuid);
        if (!latest.IsNull())
            kuid = latest;
    }
    // A list passed by the caller goes before the hook's. The check also runs for cached
    // resolutions, and a refusal records nothing, because another call may bring another list.
    if (!session)
        if (const KOBSessionRestrictionHook hook = g_sessionHook.load())
            session = hook();
    if (session && !session->IsAllowed(kuid)) {
        VoskLogContext::LogToCurrent(3, "KOBGetSpecFromAsset> not in the Session Asset List", kuid);
        return out;
    }
    SpecsManager* manager = SpecsManager::Get();
    if (!manager)
        return out;

    // Linked outside the load mutex, so linking one spec may load others. A
    // re-entrant request (the linking thread asking for the spec it links) is
    // refused without a lasting entry: the spec links a moment later.
    const auto finish = [&](SpecReference spec) -> SpecReference& {
        // A wrong type still records the KUID as loadable, since a caller asking for another class
        // can use the same spec.
        if (test && !test(spec.Get())) {
            RecordResolution(requested, kuid);
            return out;
        }
        bool reentered = false;
        if (!skipLink && !EnsureLinked(spec.Get(), reentered)) {
            if (!reentered)
                RecordResolution(requested, KUID::Null());
            VoskLogContext::LogToCurrent(1, "KOBGetSpecFromAsset> unlinked asset", kuid);
            return out;
        }
        RecordResolution(requested, kuid);
        out = std::move(spec);
        return out;
    };

    // A spec already in the manager needs no file choice, fault check or compile, only the type
    // test and the link.
    if (SpecReference cached = manager->GetCachedSpec(kuid))
        return finish(std::move(cached));

    SpecReference spec;
    CXAutoReference<HolvarAssetAccessor> accessor;
    {
        std::lock_guard<std::recursive_mutex> load(g_loadMutex);
        ChooseFilesForLoadingAsset(spec, kuid, accessor, skipChecks);
    }
    // Compiled outside the load mutex: a compile holds the compile lock and
    // loads the specs of included assets, while another thread may hold the
    // compile lock and wait for the load mutex.
    if (!skipChecks)
        CompileAssetScripts(spec, kuid, accessor);
    // Every refusal while choosing files or compiling ends here with an empty accessor. It is
    // recorded, so later requests fail early until the cache is invalidated.
    if (!accessor) {
        Log(3, "KOBGetSpecFromAsset> no local file available for %s", kuid);
        RecordResolution(requested, KUID::Null());
        return out;
    }
    // Files were found but no spec came of them, so one more attempt is made, this time with the
    // type test. A failure here records nothing, and the next request tries again.
    if (!spec) {
        std::lock_guard<std::recursive_mutex> load(g_loadMutex);
        CreateSpecForFiles(spec, kuid, accessor.Get(), test, true);
        if (!spec)
            return out;
    }
    return finish(std::move(spec));
}

KUID KOBGetSpecKUID(const SpecReference& spec)
{
    return spec ? spec->GetKUID() : KUID::Null();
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

// out is reset first, so an unknown asset leaves the default values along with the false result.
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

// Half a hundredth is added because 2.8 is stored as a float slightly below 2.8 and could be cut
// to 279 hundredths; 2.805 gives 280. A missing or out-of-range build is taken as 2.0 when one of
// the three tags is present, and as 1.3 otherwise.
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
    // The class name is taken from the file name before lower-casing, so it keeps its capitals:
    // "Code/Horn.gsl" without a class tag gives the class "Horn" and the script "code/horn.gs".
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
    // Both parts are needed for true. On false one of them may still be filled, for instance a
    // class tag without a script.
    return !script.IsEmpty() && !className.IsEmpty();
}
