/*
 * Compiles or checks an asset's scripts through a spec that is either already cached or built from
 * the asset's files. KOBCompileAsset waits for the script system, settles the KUID, has
 * LoadTemporarySpec supply the spec and then compiles it; KOBCheckAssetScripts takes a similar
 * path without a log. The specs and the script system are reached through the installed
 * KOBScriptCompileServices, or through a default that can compile nothing.
 */
#include "maintenance/KOBCompileAsset.h"

#include "containers/TagContainer.h"
#include "copying/KOBInternalCopyAsset.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "results/ResultsLog.h"
#include "results/VoskLogContext.h"
#include "text/CXString.h"

#include <atomic>

namespace {

// Null stands for the defaults. Install only swaps the pointer and deletes nothing, so whoever
// installs services keeps them alive while they can still be used.
std::atomic<KOBScriptCompileServices*> s_installed{nullptr};

KOBScriptCompileServices& Defaults()
{
    static KOBScriptCompileServices defaults;
    return defaults;
}

void Error(ResultsLog& log, const char* text)
{
    log.AddMessage(3, text);
}

} // namespace

bool KOBScriptCompileServices::WaitForScriptSystem()
{
    return false;
}

KOBScriptCompileServices::Cached KOBScriptCompileServices::FindCachedSpec(const KUID&,
                                                                          std::unique_ptr<KOBCompileSpec>& out)
{
    out.reset();
    return Cached::None;
}

std::unique_ptr<KOBCompileSpec> KOBScriptCompileServices::CreateSpecForFiles(const KUID&, HolvarAssetAccessor*)
{
    return nullptr;
}

CXAutoReference<HolvarAssetAccessor> KOBScriptCompileServices::GetAccessorForLoading(const KUID& kuid)
{
    // The record stays locked while its storage is opened; without a record an empty reference is
    // returned.
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    if (!record)
        return {};
    CXAutoReference<HolvarAssetAccessor> storage = record->OpenLocalStorage();
    return storage ? storage : record->OpenOriginalStorage();
}

KOBScriptCompileServices& KOBScriptCompileServices::Get()
{
    KOBScriptCompileServices* installed = s_installed.load(std::memory_order_acquire);
    return installed ? *installed : Defaults();
}

KOBScriptCompileServices* KOBScriptCompileServices::Install(KOBScriptCompileServices* services)
{
    return s_installed.exchange(services, std::memory_order_acq_rel);
}

bool LoadTemporarySpec(const KUID& kuid, HolvarAssetAccessor* accessor, std::unique_ptr<KOBCompileSpec>& spec,
                       ResultsLog* log)
{
    spec.reset();
    if (!accessor)
        return false;
    KOBScriptCompileServices& services = KOBScriptCompileServices::Get();
    switch (services.FindCachedSpec(kuid, spec)) {
    // A Base answer without a spec is treated like None, and the spec is built from the files.
    case KOBScriptCompileServices::Cached::Base:
        if (spec)
            return true;
        break;
    // The files are not tried here: a wrong type in the cache ends the attempt.
    case KOBScriptCompileServices::Cached::WrongType:
        spec.reset();
        if (log)
            Error(*log, "Asset of wrong spec type for compilation");
        return false;
    case KOBScriptCompileServices::Cached::None:
        break;
    }
    {
        VoskLogContext scope(CXString::Format("LoadTemporarySpec> %s", kuid.ToString().TextOrEmpty()), kuid);
        spec = services.CreateSpecForFiles(kuid, accessor);
    }
    if (spec)
        return true;
    if (log)
        Error(*log, "Failed to load asset for compilation");
    return false;
}

bool KOBCompileAsset(const KUID& kuid, HolvarAssetAccessor* accessor, ResultsLog& log)
{
    KOBScriptCompileServices& services = KOBScriptCompileServices::Get();
    if (!services.WaitForScriptSystem()) {
        Error(log, "KOBCompileAsset unable to initialise script system");
        return false;
    }
    KUID asset = kuid;
    // Only a null KUID needs the configuration read; a given one is used as it is, without
    // comparing it with the "kuid" tag.
    if (asset.IsNull()) {
        TagContainer config;
        if (!accessor || !KOBReadAssetConfig(KUID::Null(), accessor, config, true) || config.IsNull()) {
            Error(log, "KOBCompileAsset unable to load asset config");
            return false;
        }
        asset = config.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null());
        if (asset.IsNull()) {
            Error(log, "KOBCompileAsset unable to determine asset KUID");
            return false;
        }
    }
    std::unique_ptr<KOBCompileSpec> spec;
    if (!LoadTemporarySpec(asset, accessor, spec, &log))
        return false;
    // Taken after the spec is loaded, so the general message is added only when the compile itself
    // logged no error: 4 before and 4 after adds it, 4 and 5 does not.
    const int32_t errors = log.GetErrorCount();
    if (!spec->CompileScripts(log)) {
        if (log.GetErrorCount() == errors)
            Error(log, "Failed to compile asset");
        return false;
    }
    return true;
}

bool KOBCheckAssetScripts(const KUID& kuid, HolvarAssetAccessor* accessor)
{
    // Every failure gives a plain false, as no log is passed on, and a null KUID is not looked up
    // in the configuration.
    if (!KOBScriptCompileServices::Get().WaitForScriptSystem())
        return false;
    std::unique_ptr<KOBCompileSpec> spec;
    if (!LoadTemporarySpec(kuid, accessor, spec, nullptr))
        return false;
    return spec->CheckScripts();
}
