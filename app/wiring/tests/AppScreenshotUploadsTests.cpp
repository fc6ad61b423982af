// The screenshot upload thread as the program wires it to its download manager.

#include "AppScreenshotUploads.h"

#include "TestSupport.h"
#include "download/DownloadManager.h"
#include "screenshot/IScreenshotList.h"
#include "upload/ScreenshotUploadThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace {

class Results final : public ScreenshotUploadThread::Listener
{
public:
    void OnUploadResult(const std::string& fileName, int32_t result) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_results[fileName] = result;
        m_changed.notify_all();
    }
    // The file's result, or kNoResult when none came within 20 s.
    int32_t WaitFor(const std::string& fileName)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return m_results.count(fileName) != 0; });
        const auto it = m_results.find(fileName);
        return it == m_results.end() ? ScreenshotUploadThread::kNoResult : it->second;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, int32_t> m_results;
};

TEST(AppScreenshotUploads, TheProgramsServiceTakesRequestsUntilItIsRemoved)
{
    vosktest::TempFolder folder("vosk-shots");
    DownloadManager manager(folder.Path() + "/internet");
    Results results;
    ScreenshotUploadThread::AddListener(&results);

    EXPECT_FALSE(ScreenshotUploadThread::QueueUpload("before.png", "t", "")) << "no service before start-up";
    InstallScreenshotUploads(&manager);
    EXPECT_NE(ScreenshotUploads::Get(), nullptr) << "the screenshot list sees the uploads";
    ASSERT_TRUE(ScreenshotUploadThread::QueueUpload("missing.png", "A view", "route"));
    // The thread runs on the real service: a file the screenshots folder
    // does not hold cannot be read, and nothing is posted.
    EXPECT_EQ(results.WaitFor("missing.png"), ScreenshotUploadThread::kLocalFailure);

    InstallScreenshotUploads(nullptr);
    EXPECT_FALSE(ScreenshotUploadThread::HasThread());
    EXPECT_EQ(ScreenshotUploads::Get(), nullptr);
    EXPECT_FALSE(ScreenshotUploadThread::QueueUpload("after.png", "t", ""));
    ScreenshotUploadThread::RemoveListener(&results);
    manager.BeginShutdown();
    manager.Shutdown();
}

} // namespace
