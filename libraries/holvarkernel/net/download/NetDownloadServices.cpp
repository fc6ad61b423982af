/*
 * Adapts the download manager's raw task pointers to shared handles. A request parses the URL and
 * wraps the task it gets in a Handle, whose calls go straight to that task; the task goes back to
 * the manager on an explicit release or when the last owner drops the handle.
 */
#include "download/NetDownloadServices.h"

#include <atomic>

namespace {

class Handle : public KOBDownloadTask
{
public:
    Handle(DownloadManager& manager, DownloadTask* task) : m_manager(manager), m_task(task) {}
    ~Handle() override { Release(false); }

    float GetProgress() override { return m_task->GetProgress(); }
    bool IsDone() override { return m_task->IsDone(); }
    int32_t GetError() override { return m_task->GetError(); }
    bool GetResult(CXString& localFile) override
    {
        std::string path;
        if (!m_task->GetResult(path))
            return false;
        localFile = CXString(path.c_str());
        return true;
    }

    void Release(bool keep)
    {
        // The exchange lets one caller through, so an explicit release followed by the
        // destructor's Release(false) returns the task once, and the first call's keep wins.
        if (!m_released.exchange(true))
            m_manager.ReleaseDownload(m_task, keep);
    }

private:
    DownloadManager& m_manager;
    DownloadTask* m_task;
    std::atomic<bool> m_released{false};
};

} // namespace

std::shared_ptr<KOBDownloadTask> NetDownloadServices::RequestDownload(const CXString& url, uint32_t flags,
                                                                      int32_t value)
{
    CXURL parsed;
    parsed.Parse(url.Text());
    if (!parsed.IsValid())
        return nullptr;
    DownloadTask* task = m_manager.RequestDownload(parsed, flags, value);
    if (!task)
        return nullptr;
    return std::make_shared<Handle>(m_manager, task);
}

void NetDownloadServices::ReleaseDownload(const std::shared_ptr<KOBDownloadTask>& task, bool keep)
{
    // A null pointer or another implementation's task fails the cast and is ignored.
    if (auto* handle = dynamic_cast<Handle*>(task.get()))
        handle->Release(keep);
}
