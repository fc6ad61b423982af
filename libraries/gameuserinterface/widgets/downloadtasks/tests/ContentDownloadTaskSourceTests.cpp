/*
 * Checks the task source alone, without the list or its worker: a task by KUID is created, stopped
 * and released, and a task by address is refused as soon as it is started.
 */
#include "ContentDownloadTaskSource.h"

#include "download/DownloadManager.h"
#include "tessary/AssetDownloadInstallTask.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace contentdownloadtasktest {

TEST(ContentDownloadTaskSourceTest, AssetTasksFollowTheServiceTaskAndAddressesOffTheServiceFail)
{
    // The process number in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vosk-downloadtasks-" + std::to_string(::getpid()));
    {
        // The inner block destroys the tasks, the source and the manager before the folder is
        // removed.
        DownloadManager manager((folder / "cache").string());
        ContentDownloadTaskSource source(manager);
        // The KUID is set and the address empty, so the source takes the KUID branch.
        std::unique_ptr<DownloadListTask> task = source.MakeTask(KUID(500, 11, 0), CXURL());
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->GetState(), DownloadListTask::kIdle);
        EXPECT_FALSE(task->IsRunning());
        task->SetState(DownloadListTask::kStopped);
        EXPECT_EQ(task->GetState(), AssetDownloadInstallTask::kStopped);
        EXPECT_FALSE(task->IsRunning()); // nothing is installing
        EXPECT_TRUE(task->Release(false));

        CXURL url;
        url.Parse("https://files.example/a.cdp");
        std::unique_ptr<DownloadListTask> address = source.MakeTask(KUID::Null(), url);
        address->SetState(DownloadListTask::kDownloading);
        // No service host is installed: the address is not the service's.
        EXPECT_EQ(address->GetState(), AssetDownloadInstallTask::kDownloadFailed);
        EXPECT_FALSE(address->IsRunning());
        EXPECT_FALSE(address->GetStatusText(true).empty());
        EXPECT_EQ(source.FormatAmount(2048.0), KOBFormatDownloadSize(2048.0f, false));
    }
    std::error_code ignored;
    // With an error code given, a folder that cannot be removed does not throw and fail the test.
    std::filesystem::remove_all(folder, ignored);
}

} // namespace contentdownloadtasktest
