/*
 * Runs file operation tasks against a recording fake of the services they depend on, with a real
 * worker behind them. A task posts status, title and log lines through the fake, then progress and
 * one operation for each asset, and the tests compare what was recorded after Run() returns.
 * Assets are told apart by their first byte alone, which is how the fake decides which of them
 * fail. Stop requests, a full disk and failed asset creation are switched on through the fake's
 * public fields before a task runs.
 */
#include "threads/CXThread.h"
#include "workers/HolvarWorker.h"
#include "workers/KOBTaskFileOp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// The layers above the kernel, faked: texts come back as "<tag>" with the
// fields left in, and every call is recorded.
class FakeServices : public KOBTaskFileOpServices
{
public:
    void SetStatusText(const CXString& text) override { status = text.Text(); }
    void SetTitle(const CXString& text) override { title = text.Text(); }
    void SetProgress(float fraction) override
    {
        // Asset operations may run on worker threads, so the containers they and the task touch
        // share this lock, and the counters are atomic.
        std::lock_guard<std::mutex> hold(lock);
        progress.push_back(fraction);
        // The post that exceeds the limit raises the stop. With stopAfter at 3, posts one to three
        // leave it alone and the fourth, making the size 4, sets it. A negative stopAfter never
        // does.
        if (stopAfter >= 0 && static_cast<int>(progress.size()) > stopAfter)
            stopRequested = true;
    }
    bool IsStopRequested() override { return stopRequested.load(); }
    int64_t ResultsErrorCount() override { return errors.load(); }
    void AddResultEntry(int32_t severity, const CXString& text, const KOBTaskAssetKUID* subject) override
    {
        std::lock_guard<std::mutex> hold(lock);
        entries.push_back({severity, text.Text(), subject != nullptr});
    }
    uint64_t BeginLogEntry(const CXString& text) override
    {
        // Beginning and updating both append, so logLines[0] is the start line and logLines[1] the
        // end line. The fixed handle lets UpdateLogEntry check that the task updates the entry it
        // began.
        logLines.push_back(text.Text());
        return 77;
    }
    void UpdateLogEntry(uint64_t entry, const CXString& text) override
    {
        EXPECT_EQ(entry, 77u);
        logLines.push_back(text.Text());
    }
    CXString LocalisedText(const char* tag) override
    {
        // A std::string cannot be built from a null pointer, so a kind without a tag has to be
        // dealt with before this is called. Tags not listed below come back unchanged, which is
        // why some tests expect a raw tag as the log line.
        const std::string t(tag);
        if (t == "$kob_log_delete_start")
            return CXString("Deleting $(ASSET_COUNT) assets");
        if (t == "$kob_log_delete_end")
            return CXString("Deleted $(SUCCESS_COUNT), $(ERROR_COUNT) errors");
        if (t == "$kob_log_asset_created")
            return CXString("Created $(ASSET_KUID)");
        return CXString(tag);
    }
    CXString CacheFolder() override { return CXString("/cache"); }
    bool CreateAsset(KOBTaskAssetKUID& created) override
    {
        if (!canCreate)
            return false;
        // KUIDText prints this byte, so the created asset reads "<kuid:42>" in the result entry.
        created.bytes[0] = 42;
        return true;
    }
    CXString KUIDText(const KOBTaskAssetKUID& kuid) override { return CXString::Format("<kuid:%d>", kuid.bytes[0]); }
    void RunAssetOperation(KOBTaskFileOp& task, const KOBTaskAssetKUID& kuid) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            operated.insert(kuid.bytes[0]);
        }
        // A failure counts in the services and a success in the task; the end line is filled from
        // both. The error count belongs to the fake, so it carries over when one fake serves
        // several tasks.
        if (failing.count(kuid.bytes[0]))
            errors.fetch_add(1);
        else
            task.RaiseSuccessCount();
    }
    bool CheckFreeSpace(KOBTaskFileOp&, const CXString& folder) override
    {
        EXPECT_STREQ(folder.Text(), "/cache");
        spaceChecks.fetch_add(1);
        return !diskFull;
    }

    struct Entry
    {
        int32_t severity;
        std::string text;
        bool hasSubject;
    };

    std::mutex lock;
    std::string status, title;
    std::vector<float> progress;
    std::vector<std::string> logLines;
    std::vector<Entry> entries;
    std::set<int> operated;
    std::set<int> failing;
    std::atomic<int64_t> errors{0};
    std::atomic<int> spaceChecks{0};
    std::atomic<bool> stopRequested{false};
    int stopAfter = -1;
    bool diskFull = false;
    bool canCreate = true;
};

std::vector<KOBTaskAssetKUID> Assets(int n)
{
    std::vector<KOBTaskAssetKUID> assets(static_cast<size_t>(n));
    // Assets are numbered from 1, so Assets(10) holds first bytes 1 to 10. The number must fit in
    // one byte, which keeps n at 255 or below.
    for (int i = 0; i < n; ++i)
        assets[static_cast<size_t>(i)].bytes[0] = static_cast<uint8_t>(i + 1);
    return assets;
}

class KOBTaskFileOpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        HolvarWorker::CreateSingleton();
    }
    void TearDown() override { HolvarWorker::DestroySingleton(); }
    FakeServices m_services;
};

TEST_F(KOBTaskFileOpTest, TenAssetsLogTheCountsAndTheProgress)
{
    // Two of the ten assets fail, which leaves 10 - 2 = 8 successes and gives the end line
    // "Deleted 8, 2 errors".
    m_services.failing = {4, 9};
    KOBTaskFileOp task(KOBTaskFileOp::kDelete, Assets(10), false, m_services);
    task.Run();
    EXPECT_EQ(m_services.status, "$kobtask_fileop_delete");
    EXPECT_EQ(m_services.title, "$kobtask_fileop_delete_ttl");
    EXPECT_EQ(m_services.logLines, (std::vector<std::string>{"Deleting 10 assets", "Deleted 8, 2 errors"}));
    ASSERT_EQ(m_services.progress.size(), 10u);
    // Progress is posted before each asset as index over count: 0.0, 0.1 and so on up to 0.9. The
    // task never posts 1.0.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(m_services.progress[i], static_cast<float>(i) / 10.0f);
    EXPECT_EQ(m_services.operated.size(), 10u);
    EXPECT_EQ(task.SuccessCount(), 8);
    // Once an error was seen, every later post and the end run the check.
    EXPECT_GE(m_services.spaceChecks.load(), 1);
}

TEST_F(KOBTaskFileOpTest, AStopEndsTheLoopAndTheEndLineReportsTheCountsReached)
{
    m_services.stopAfter = 3; // the stop request is seen before the fourth asset
    KOBTaskFileOp task(KOBTaskFileOp::kDelete, Assets(10), false, m_services);
    task.Run();
    EXPECT_EQ(m_services.operated.size(), 3u);
    EXPECT_LE(task.SuccessCount(), 3);
    // A stopped task still completes its log entry, so a start line and an end line are both
    // there.
    ASSERT_EQ(m_services.logLines.size(), 2u);
    EXPECT_EQ(m_services.logLines[1], "Deleted 3, 0 errors");
}

TEST_F(KOBTaskFileOpTest, AFullDiskEndsTheLoopAfterTheFirstError)
{
    m_services.failing = {1};
    // The first asset fails and every space check reports a full disk. If the loop ignored that,
    // all ten assets would be operated on.
    m_services.diskFull = true;
    KOBTaskFileOp task(KOBTaskFileOp::kCommit, Assets(10), false, m_services);
    task.Run();
    // The first asset's error may land before or after the check that
    // follows its post; either way the loop ends within a lane's reach.
    EXPECT_LT(m_services.operated.size(), 10u);
    EXPECT_GE(m_services.spaceChecks.load(), 2); // in the loop and at the end
    ASSERT_EQ(m_services.logLines.size(), 2u);
    EXPECT_EQ(m_services.logLines[0], "$kob_log_commit_start");
}

TEST_F(KOBTaskFileOpTest, EmptyListsAndTheNewKind)
{
    {
        KOBTaskFileOp task(KOBTaskFileOp::kRevertToOriginal, {}, false, m_services);
        task.Run();
        EXPECT_EQ(m_services.status, "$kobtask_fileop_revert_orig");
        EXPECT_EQ(m_services.title, "$kobtask_fileop_revert_orig_ttl");
        // An empty list still sets status and title, but opens no log entry and adds no result.
        EXPECT_TRUE(m_services.logLines.empty());
        EXPECT_TRUE(m_services.entries.empty());
    }
    {
        // This kind needs no assets: the task asks the services to create one and reports it as a
        // single result entry.
        KOBTaskFileOp task(KOBTaskFileOp::kNew, {}, false, m_services);
        task.Run();
        ASSERT_EQ(m_services.entries.size(), 1u);
        EXPECT_EQ(m_services.entries[0].severity, 4);
        EXPECT_EQ(m_services.entries[0].text, "Created <kuid:42>");
        EXPECT_TRUE(m_services.entries[0].hasSubject);
    }
    {
        m_services.canCreate = false;
        // The entry from the block above is removed, so the count of 1 below belongs to this task
        // alone.
        m_services.entries.clear();
        KOBTaskFileOp task(KOBTaskFileOp::kNew, {}, false, m_services);
        task.Run();
        ASSERT_EQ(m_services.entries.size(), 1u);
        EXPECT_EQ(m_services.entries[0].severity, 3);
        EXPECT_EQ(m_services.entries[0].text, "$kob_log_asset_creation_failed");
        // No asset came into being, so the entry has nothing to refer to.
        EXPECT_FALSE(m_services.entries[0].hasSubject);
    }
}

TEST_F(KOBTaskFileOpTest, AnUnknownKindWritesEmptyLinesAndStillOperates)
{
    KOBTaskFileOp task(99, Assets(3), false, m_services);
    task.Run();
    EXPECT_EQ(m_services.status, "$kobtask_fileop_unknown");
    // Both lines are still written, only without text, and the missing tags do not keep the three
    // assets from being handled.
    EXPECT_EQ(m_services.logLines, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(m_services.operated.size(), 3u);
}

TEST(KOBTaskFileOpWithoutWorker, NothingRunsAndNoLogLineIsLeftOpen)
{
    CXThreadInitMain();
    // This test stands outside the fixture because it needs the worker to be absent. It relies on
    // each fixture having destroyed its singleton in TearDown.
    ASSERT_EQ(HolvarWorker::Singleton(), nullptr);
    FakeServices services;
    KOBTaskFileOp task(KOBTaskFileOp::kDelete, Assets(2), false, services);
    task.Run();
    // A start line without a later end line would leave the entry open, so the task must not even
    // begin one.
    EXPECT_TRUE(services.logLines.empty());
    EXPECT_TRUE(services.operated.empty());
    EXPECT_EQ(task.SuccessCount(), 0);
}

TEST(KOBTaskFileOpKinds, EditingKindsShareTheOpenTexts)
{
    for (int32_t kind : {1, 2, 10, 11}) {
        const KOBTaskFileOp::Tags tags = KOBTaskFileOp::TagsForKind(kind);
        EXPECT_STREQ(tags.status, "$kobtask_fileop_open");
        EXPECT_STREQ(tags.end, "$kob_log_openforedit_end");
    }
    EXPECT_STREQ(KOBTaskFileOp::TagsForKind(5).start, "$kob_log_revert_start");
    EXPECT_STREQ(KOBTaskFileOp::TagsForKind(5).title, "$kobtask_fileop_revert_unchanged_ttl");
    EXPECT_EQ(KOBTaskFileOp::TagsForKind(0).start, nullptr);
}

} // namespace
