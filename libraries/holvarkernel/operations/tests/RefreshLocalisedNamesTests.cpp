#include "dbtasks/KOBNameRefresh.h"
#include "dbtasks/KOBRefreshLocalisedNames.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "paths/ZelDataPaths.h"
#include "storage/HolvarAccessorServices.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Config(const KUID& kuid, const char* name)
{
    return "kuid " + std::string(kuid.ToString().TextOrEmpty()) + "\nkind \"scenery\"\nusername \"" + name + "\"\n";
}

// A task whose progress hook runs what the test gives it (on the job's thread).
class HookedTask : public KOBTask
{
public:
    void SetProgress(float fraction) override
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            progress.push_back(fraction);
        }
        if (onProgress)
            onProgress(*this);
    }
    void SetComplete() override { ++completions; }
    std::vector<float> Progress()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return progress;
    }

    std::function<void(HookedTask&)> onProgress;
    std::atomic<int32_t> completions{0};

private:
    std::mutex m_lock;
    std::vector<float> progress;
};

class RefreshNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_temp / "install/Resources/builtin");
        fs::create_directories(m_temp / "user");
        WriteFile(m_temp / "install/override-data-path.txt", m_temp / "user");
        ASSERT_TRUE(Zel::SetupDataPaths(CXString((m_temp / "install").c_str())));
        KOBSetupDatabaseFolders();
        HolvarAccessorServices::Install();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
    }
    void TearDown() override { AssetIndex::Global().Reset(); }

    // An asset whose original files lie in a plain folder.
    KUID Add(int32_t id, const char* name)
    {
        const KUID kuid(400, id, 0);
        const std::string folder = m_temp / ("user/loose/" + std::to_string(id));
        WriteFile(fs::path(folder) / "config.txt", Config(kuid, name));
        const CXAutoReference<HolvarAssetAccessor> storage =
            CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString()));
        EXPECT_TRUE(AssetIndex::Global().AddAssetFromAccessor(storage.Get(), 0, nullptr));
        return kuid;
    }
    void Rename(const KUID& kuid, const char* name)
    {
        WriteFile(fs::path(m_temp / ("user/loose/" + std::to_string(kuid.contentId))) / "config.txt",
                  Config(kuid, name));
    }
    std::string NameOf(const KUID& kuid)
    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        return record ? std::string(record->name.View()) : "(unknown)";
    }
    std::vector<std::string> DisplayOrder()
    {
        std::vector<std::string> names;
        for (AssetIndexRec* record : AssetIndex::Global().SnapshotDisplayOrder())
            names.push_back(NameOf(record->kuid));
        return names;
    }

    vosktest::TempFolder m_temp{"vosk-refresh-names"};
};

} // namespace

TEST_F(RefreshNames, NamesOfAssetsWithFilesAreReadAgainAndSorted)
{
    const KUID alpha = Add(11, "Alpha");
    const KUID beta = Add(12, "Beta");
    // A record without files keeps its name.
    {
        AssetRecordLock bare = AssetIndex::Global().CreateRecord(KUID(400, 13, 0), "Mid");
        ASSERT_TRUE(bare);
    }
    AssetIndex::Global().SortRecords(false);
    ASSERT_EQ(DisplayOrder(), (std::vector<std::string>{"Alpha", "Beta", "Mid"}));
    Rename(alpha, "Zulu");
    Rename(beta, "Beta two");
    AssetIndex::Global().SetLocalisedNamesStale(true);

    HookedTask task;
    ASSERT_TRUE(KOBStartTask(new KOBTaskRefreshLocalisedAssetNames, &task));
    KOBWaitForTask(&task);

    EXPECT_EQ(NameOf(alpha), "Zulu");
    EXPECT_EQ(NameOf(beta), "Beta two");
    EXPECT_EQ(DisplayOrder(), (std::vector<std::string>{"Beta two", "Mid", "Zulu"}));
    EXPECT_FALSE(AssetIndex::Global().AreLocalisedNamesStale());
    // One report per asset with files, at its position among all records.
    const std::vector<float> progress = task.Progress();
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_FLOAT_EQ(progress[0], 0.0f);
    EXPECT_FLOAT_EQ(progress[1], 1.0f / 3.0f);
    EXPECT_FALSE(KOBTaskRefreshLocalisedAssetNames::IsRunning());
}

TEST_F(RefreshNames, ACancelledRefreshKeepsWhatItDidAndTheStaleMark)
{
    const KUID first = Add(21, "One");
    const KUID second = Add(22, "Two");
    Rename(first, "Zed");
    Rename(second, "Alef");
    AssetIndex::Global().SetLocalisedNamesStale(true);

    HookedTask task;
    task.onProgress = [](HookedTask& self) { self.RequestCancel(); };
    KOBTaskRefreshLocalisedAssetNames thread;
    KOBRunTaskInCurrentThread(&thread, &task);

    EXPECT_EQ(NameOf(first), "Zed");
    EXPECT_EQ(NameOf(second), "Two");
    EXPECT_TRUE(AssetIndex::Global().AreLocalisedNamesStale());
    // Sorted after all: the refreshed name moved behind the other.
    EXPECT_EQ(DisplayOrder(), (std::vector<std::string>{"Two", "Zed"}));
    EXPECT_EQ(task.Progress().size(), 1u);
}

TEST_F(RefreshNames, ASecondRefreshWhileOneRunsCompletesAtOnce)
{
    const KUID first = Add(31, "One");
    Add(32, "Two");
    Rename(first, "Uno");
    HookedTask second;
    int32_t inner = 0;
    HookedTask task;
    task.onProgress = [&](HookedTask&) {
        if (inner++ > 0)
            return;
        EXPECT_TRUE(KOBTaskRefreshLocalisedAssetNames::IsRunning());
        KOBTaskRefreshLocalisedAssetNames again;
        KOBRunTaskInCurrentThread(&again, &second);
    };
    KOBTaskRefreshLocalisedAssetNames thread;
    KOBRunTaskInCurrentThread(&thread, &task);
    EXPECT_TRUE(second.Progress().empty());
    EXPECT_GE(second.completions.load(), 1);
    EXPECT_EQ(task.Progress().size(), 2u);
    EXPECT_EQ(NameOf(first), "Uno");
    EXPECT_FALSE(KOBTaskRefreshLocalisedAssetNames::IsRunning());
}

TEST_F(RefreshNames, RefreshesOnManyThreadsNeverRunTogether)
{
    for (int32_t i = 0; i < 6; ++i)
        Add(40 + i, "Name");
    std::atomic<int32_t> inside{0};
    std::atomic<int32_t> most{0};
    std::vector<std::unique_ptr<HookedTask>> tasks;
    for (int32_t i = 0; i < 4; ++i) {
        auto task = std::make_unique<HookedTask>();
        task->onProgress = [&](HookedTask&) {
            const int32_t now = ++inside;
            int32_t seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            --inside;
        };
        tasks.push_back(std::move(task));
    }
    for (auto& task : tasks)
        ASSERT_TRUE(KOBStartTask(new KOBTaskRefreshLocalisedAssetNames, task.get()));
    for (auto& task : tasks)
        KOBWaitForTask(task.get());
    EXPECT_EQ(most.load(), 1);
    EXPECT_FALSE(KOBTaskRefreshLocalisedAssetNames::IsRunning());
}

TEST_F(RefreshNames, TheBackgroundRefreshRunsOnceAtATimeAndStopsOnRequest)
{
    const KUID first = Add(51, "One");
    Rename(first, "Uno");
    AssetIndex::Global().SetLocalisedNamesStale(true);
    // Nothing to stop yet.
    KOBStopLocalisedNameRefresh();
    EXPECT_FALSE(KOBIsLocalisedNameRefreshRunning());

    ASSERT_TRUE(KOBStartLocalisedNameRefresh());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (KOBIsLocalisedNameRefreshRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(KOBIsLocalisedNameRefreshRunning());
    EXPECT_EQ(NameOf(first), "Uno");
    EXPECT_FALSE(AssetIndex::Global().AreLocalisedNamesStale());

    // A finished refresh is put away and a new one starts.
    Rename(first, "Eins");
    ASSERT_TRUE(KOBStartLocalisedNameRefresh());
    KOBStopLocalisedNameRefresh();
    EXPECT_FALSE(KOBIsLocalisedNameRefreshRunning());
    EXPECT_FALSE(KOBTaskRefreshLocalisedAssetNames::IsRunning());
}
