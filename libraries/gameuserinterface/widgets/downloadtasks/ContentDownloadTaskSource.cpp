#include "ContentDownloadTaskSource.h"

#include "assetapi/KOBAssetInfo.h"
#include "tessary/AssetDownloadInstallTask.h"

namespace contentdownloadtasksource {

// One asset's download and installation.
class AssetTask : public DownloadListTask
{
public:
    AssetTask(DownloadManager& manager, const KUID& kuid)
        : m_task(std::make_unique<AssetDownloadInstallTask>(manager, kuid))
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
    bool IsRunning() const override
    {
        const int32_t state = m_task->GetState();
        return (state >= kResolving && state <= AssetDownloadInstallTask::kChecking) ||
               (state == kStopped && m_task->IsBusy());
    }
    float GetProgress() const override { return m_task->GetProgress(); }
    // The task gives its byte counts only inside its status text.
    double GetDownloadedBytes() const override { return 0.0; }
    std::string GetStatusText(bool withDetail) const override { return m_task->GetStatusText(!withDetail); }
    void Retry() override { m_task->Retry(); }
    void Update(float seconds) override { m_task->Update(seconds); }
    bool Release(bool abort) override { return m_task->Cancel(abort); }

private:
    std::unique_ptr<AssetDownloadInstallTask> m_task;
};

// A download named by an address: the service cannot fetch it.
class AddressTask : public DownloadListTask
{
public:
    int32_t GetState() const override { return m_state; }
    void SetState(int32_t state) override { m_state = state >= kResolving && state <= kInstalling ? kFailedLast : state; }
    bool IsRunning() const override { return false; }
    float GetProgress() const override { return 0.0f; }
    double GetDownloadedBytes() const override { return 0.0; }
    std::string GetStatusText(bool) const override
    {
        return m_state == kFailedLast ? "Downloads by address are not available" : std::string();
    }
    void Retry() override { m_state = kIdle; }
    void Update(float) override {}
    bool Release(bool) override { return true; }

private:
    int32_t m_state = kIdle;
};

} // namespace contentdownloadtasksource

std::unique_ptr<DownloadListTask> ContentDownloadTaskSource::MakeTask(const KUID& kuid, const CXURL&)
{
    if (kuid.IsNull())
        return std::make_unique<contentdownloadtasksource::AddressTask>();
    return std::make_unique<contentdownloadtasksource::AssetTask>(m_manager, kuid);
}

bool ContentDownloadTaskSource::IsInstalled(const KUID& kuid) { return !KOBIsAssetUnavailable(kuid, true); }

std::string ContentDownloadTaskSource::FormatAmount(double bytes)
{
    return KOBFormatDownloadSize(float(bytes), false);
}
