#include "downloads/DownloadTaskSource.h"

#include <atomic>
#include <cstdio>

namespace downloadtasksource {

// The task of a program without a download service: it fails when started.
class UnavailableTask : public DownloadListTask
{
public:
    int32_t GetState() const override { return m_state; }
    void SetState(int32_t state) override
    {
        m_state = state == kResolving || state == kDownloading || state == kInstalling ? kFailedLast : state;
    }
    bool IsRunning() const override { return false; }
    float GetProgress() const override { return 0.0f; }
    double GetDownloadedBytes() const override { return 0.0; }
    std::string GetStatusText(bool) const override
    {
        return m_state == kFailedLast ? "Downloads are not available" : std::string();
    }
    void Retry() override {}
    void Update(float) override {}
    bool Release(bool) override { return true; }

private:
    int32_t m_state = kIdle;
};

class UnavailableSource : public DownloadTaskSource
{
public:
    std::unique_ptr<DownloadListTask> MakeTask(const KUID&, const CXURL&) override
    {
        return std::make_unique<UnavailableTask>();
    }
    bool IsInstalled(const KUID&) override { return false; }
    std::string FormatAmount(double bytes) override
    {
        char text[32];
        if (bytes >= 1024.0 * 1024.0)
            std::snprintf(text, sizeof(text), "%.1f MB", bytes / (1024.0 * 1024.0));
        else
            std::snprintf(text, sizeof(text), "%.1f KB", bytes / 1024.0);
        return text;
    }
};

UnavailableSource g_unavailable;
std::atomic<DownloadTaskSource*> g_source{nullptr};

} // namespace downloadtasksource

DownloadTaskSource& DownloadTaskSource::Get()
{
    DownloadTaskSource* source = downloadtasksource::g_source.load();
    return source ? *source : downloadtasksource::g_unavailable;
}

void DownloadTaskSource::Set(DownloadTaskSource* source) { downloadtasksource::g_source.store(source); }
