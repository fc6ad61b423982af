#include "AppScreenshotUploads.h"

#include "screenshot/IScreenshotList.h"
#include "upload/ScreenshotUploadThread.h"

#include <memory>
#include <mutex>

namespace AppScreenshotUploadsLocal {

// The list reads the thread's progress, under the thread's own lock.
class ThreadProgress final : public ScreenshotUploads
{
public:
    float GetProgress(const std::string& path) override { return ScreenshotUploadThread::GetProgress(path); }
};

std::mutex g_lock;
std::unique_ptr<ScreenshotUploadThread::DownloadService> g_service;

} // namespace AppScreenshotUploadsLocal

void InstallScreenshotUploads(DownloadManager* manager)
{
    using namespace AppScreenshotUploadsLocal;
    static ThreadProgress progress;
    std::lock_guard<std::mutex> hold(g_lock);
    // A thread of the old service ends before the service goes.
    ScreenshotUploads::Set(nullptr);
    ScreenshotUploadThread::SetService(nullptr);
    ScreenshotUploadThread::Shutdown();
    g_service.reset();
    if (!manager)
        return;
    g_service = std::make_unique<ScreenshotUploadThread::DownloadService>(*manager);
    ScreenshotUploadThread::SetService(g_service.get());
    ScreenshotUploads::Set(&progress);
}
