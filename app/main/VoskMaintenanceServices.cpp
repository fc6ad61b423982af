#include "VoskMaintenanceServices.h"

#include "AppState.h"
#include "VoskOnlineService.h"
#include "Win32Calls.h"

#include "dbtasks/KOBSaveTasks.h"
#include "maintenance/KOBCompileAsset.h"
#include "files/HolvarAssetAccessor.h"
#include "maintenance/KOBMaintenanceServices.h"
#include "manager/KOBSpecLookup.h"
#include "manager/SpecsManager.h"
#include "results/ResultsLog.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/SpecReference.h"
#include "upload/TSYUploadTask.h"

#include <memory>

namespace {

class VoskMaintenanceServices final : public KOBMaintenanceServices
{
public:
    bool WaitForRendererInit() override { return ::WaitForRendererInit(); }
    bool IsShuttingDown() override { return AppState::Get().IsShuttingDown(); }
    void ShowErrorBox(const char* text) override { MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONERROR); }
    void PauseTessaryListing() override { VoskPauseContentListings(); }
    void ResumeTessaryListing() override { VoskResumeContentListings(); }
    void ResetTessaryListing() override { VoskResetContentListings(); }
    void PurgeDownloadCache() override { VoskPurgeDownloadCache(); }
    void SendUsageStatisticsHit(const char* event, const char* text) override
    {
        VoskSendUsageStatisticsHit(event, text);
    }
};

// One use of a base spec, given back when the compile drops it.
class VoskCompileSpec final : public KOBCompileSpec
{
public:
    explicit VoskCompileSpec(SpecReference spec) : m_spec(std::move(spec)) {}
    bool CompileScripts(ResultsLog& log) override
    {
        HolvarBaseSpec* spec = m_spec.As<HolvarBaseSpec>();
        return spec && spec->CompileScripts(log);
    }
    bool CheckScripts() override
    {
        HolvarBaseSpec* spec = m_spec.As<HolvarBaseSpec>();
        return spec && spec->CacheScriptsQuietly();
    }

private:
    SpecReference m_spec;
};

class VoskScriptCompileServices final : public KOBScriptCompileServices
{
public:
    bool WaitForScriptSystem() override { return ::WaitForScriptSystem(); }
    Cached FindCachedSpec(const KUID& kuid, std::unique_ptr<KOBCompileSpec>& out) override
    {
        out.reset();
        SpecsManager* manager = SpecsManager::Get();
        SpecReference spec = manager ? manager->GetCachedSpec(kuid) : SpecReference();
        if (!spec)
            return Cached::None;
        if (!spec.As<HolvarBaseSpec>())
            return Cached::WrongType;
        out = std::make_unique<VoskCompileSpec>(std::move(spec));
        return Cached::Base;
    }
    std::unique_ptr<KOBCompileSpec> CreateSpecForFiles(const KUID& kuid, HolvarAssetAccessor* accessor) override
    {
        SpecReference spec;
        ::CreateSpecForFiles(spec, kuid, accessor, &SpecTypeTestFor<HolvarBaseSpec>, false);
        if (!spec)
            return nullptr;
        return std::make_unique<VoskCompileSpec>(std::move(spec));
    }
    CXAutoReference<HolvarAssetAccessor> GetAccessorForLoading(const KUID& kuid) override
    {
        SpecReference spec;
        CXAutoReference<HolvarAssetAccessor> accessor;
        DetermineFilepathForLoadingAsset(spec, kuid, accessor, false);
        // Only the storage is wanted; the hold on the spec goes at once.
        spec.Release();
        return accessor;
    }
};

// An upload of the online layer as the upload task sees it; handed back to
// the uploads' registry, which finishes or stops it, when the task drops it.
class VoskUploadWorker final : public KOBUploadWorker
{
public:
    explicit VoskUploadWorker(TSYUploadTask* upload) : m_upload(upload) {}
    ~VoskUploadWorker() override { TSYUploadTask::Abandon(m_upload); }
    bool IsDone() override { return m_upload->IsFinished(); }
    float GetProgress() override { return m_upload->GetProgress(); }
    ResultsLog& GetLog() override { return m_upload->GetLog(); }

private:
    TSYUploadTask* const m_upload;
};

std::unique_ptr<KOBUploadWorker> MakeUploadWorker(const KOBUploadDescription& description)
{
    TSYUploadTask* upload = TSYUploadTask::Create(description.assets, description.preview);
    if (!upload)
        return nullptr;
    return std::make_unique<VoskUploadWorker>(upload);
}

} // namespace

void InstallVoskMaintenanceServices()
{
    KOBSetUploadWorkerFactory(&MakeUploadWorker);
    static VoskMaintenanceServices maintenance;
    KOBMaintenanceServices::Install(&maintenance);
    static VoskScriptCompileServices compile;
    KOBScriptCompileServices::Install(&compile);
}
