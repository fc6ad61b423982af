/*
 * Adapts the download list's task interface to the content service's install task, so the list can
 * run it without knowing its type. MakeTask wraps a new install task in an adapter, whose calls
 * forward state, progress and stepping to it. The adapter owns the install task for its whole
 * life, while the download manager is held by reference and has to outlive both.
 */
#include "ContentDownloadTaskSource.h"

#include "assetapi/KOBAssetInfo.h"
#include "tessary/AssetDownloadInstallTask.h"

namespace contentdownloadtasksource {

// One asset's download and installation, or one package's named by URL.
class AssetTask : public DownloadListTask
{
public:
    AssetTask(DownloadManager& manager, const KUID& kuid)
        : m_task(std::make_unique<AssetDownloadInstallTask>(manager, kuid))
    {
    }
    AssetTask(DownloadManager& manager, const CXURL& url)
        : m_task(std::make_unique<AssetDownloadInstallTask>(manager, url))
    {
    }
    ~AssetTask() override
    {
        // The install thread has ended once Release agreed (or aborted).
        if (m_task)
            AssetDownloadInstallTask::Destroy(m_task.release(), true);
    }
    int32_t GetState() const override { return m_task->GetState(); }
    void SetState(int32_t state) override { m_task->SetState(state); }
    // Both ends of the range count as running. A stopped task still counts while its install task
    // is busy, so a stop request alone does not end it.
    bool IsRunning() const override
    {
        const int32_t state = m_task->GetState();
        return (state >= kResolving && state <= AssetDownloadInstallTask::kChecking) ||
               (state == kStopped && m_task->IsBusy());
    }
    float GetProgress() const override { return m_task->GetProgress(); }
    double GetDownloadedBytes() const override { return m_task->GetDownloadedBytes(); }
    // The flag is turned round here: the install task takes true for the text without detail.
    std::string GetStatusText(bool withDetail) const override { return m_task->GetStatusText(!withDetail); }
    void Retry() override { m_task->Retry(); }
    void Update(float seconds) override { m_task->Update(seconds); }
    bool Release(bool abort) override { return m_task->Cancel(abort); }

private:
    std::unique_ptr<AssetDownloadInstallTask> m_task;
};

} // namespace contentdownloadtasksource

std::unique_ptr<DownloadListTask> ContentDownloadTaskSource::MakeTask(const KUID& kuid, const CXURL& url)
{
    // The null KUID picks the address; otherwise the KUID decides and the address is ignored.
    if (kuid.IsNull())
        return std::make_unique<contentdownloadtasksource::AssetTask>(m_manager, url);
    return std::make_unique<contentdownloadtasksource::AssetTask>(m_manager, kuid);
}

bool ContentDownloadTaskSource::IsInstalled(const KUID& kuid) { return !KOBIsAssetUnavailable(kuid, true); }

std::string ContentDownloadTaskSource::FormatAmount(double bytes)
{
    return KOBFormatDownloadSize(float(bytes), false);
}
