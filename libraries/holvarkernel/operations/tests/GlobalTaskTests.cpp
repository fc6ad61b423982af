/*
 * Drives a repair through the global task slot and checks progress, restart and stop. The
 * installed services block the repair at a gate, so the test can look at it while it is surely
 * running and then let it go. The fixture puts in its own services and text lookup, and takes them
 * out again only after the gate is open and the task is stopped.
 */
#include "dbtasks/KOBGlobalTask.h"

#include "ThreeAssetFixture.h"

#include "maintenance/KOBMaintenanceServices.h"
#include "maintenance/KOBRepairDatabase.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXTextBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

// Holds the repair at its first step until the test lets it go (bounded).
class GateServices : public KOBMaintenanceServices
{
public:
    bool WaitForRendererInit() override
    {
        std::unique_lock<std::mutex> hold(lock);
        // Counted before the wait, so WaitEntered can see a repair that is still held here. The
        // wait gives up the mutex, and its result is ignored: after ten seconds without Open the
        // repair simply goes on.
        ++entered;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return open; });
        return true;
    }
    bool WaitEntered(int count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return entered >= count; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    // Stays true once set, so a second repair passes the gate without stopping.
    bool open = false;
};

int32_t CountText(ResultsLog& log, const std::string& start)
{
    // The lock spans the whole loop, so the entry count and the entries read belong to the same
    // state of the log.
    log.Lock();
    int32_t count = 0;
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
        count += std::string(log.GetEntry(i).text.View()).rfind(start, 0) == 0 ? 1 : 0;
    log.Unlock();
    return count;
}

class GlobalTask : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
        InterfaceTextDB::Invalidate();
        m_lookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
        m_previous = KOBMaintenanceServices::Install(&m_services);
        ASSERT_TRUE(m_database.Ready());
    }
    void TearDown() override
    {
        // Must come before the stop, which waits for the task: a repair still held at the gate
        // would delay it by up to ten seconds.
        m_services.Open();
        KOBStopGlobalTask();
        KOBMaintenanceServices::Install(m_previous);
        CXTextBuilder::SetTextTagLookup(m_lookup);
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
    }

    GateServices m_services;
    KOBMaintenanceServices* m_previous = nullptr;
    CXTextBuilder::TextTagLookup m_lookup = nullptr;
    vosktest::ThreeAssetDatabase m_database;
};

TEST_F(GlobalTask, ARepairRunsInTheSlotAndAnotherStartStopsItFirst)
{
    // Starts with leftover values to show that a false return still resets both outputs.
    float progress = 0.5f;
    CXString status("stale");
    EXPECT_FALSE(KOBGetRepairProgress(progress, status));
    EXPECT_EQ(progress, 0.0f);
    EXPECT_TRUE(status.IsEmpty());
    KOBStopGlobalTask(); // an empty slot

    ResultsLog first;
    ASSERT_TRUE(KOBStartGlobalRepair(kKOBRepairNormal, true, &first));
    ASSERT_TRUE(m_services.WaitEntered(1));
    EXPECT_TRUE(KOBGetRepairProgress(progress, status));
    EXPECT_GE(progress, 0.0f);
    EXPECT_LE(progress, 1.0f);

    // The second start cancels and waits for the first: never two repairs at once.
    ResultsLog second;
    // Opened before the second start, because that call waits for the first repair to leave the
    // gate.
    m_services.Open();
    ASSERT_TRUE(KOBStartGlobalRepair(kKOBRepairNormal, true, &second));
    KOBStopGlobalTask();
    EXPECT_EQ(m_services.entered, 2);
    const std::string duplicate(CXTextBuilder::InitFromTextTag("$kobtask_repair_err_duplicate").ToCXString().View());
    EXPECT_EQ(CountText(first, duplicate), 0);
    EXPECT_EQ(CountText(second, duplicate), 0);
    EXPECT_GT(second.GetEntryCount(), 0u) << "the second repair ran to its end";

    EXPECT_FALSE(KOBGetRepairProgress(progress, status));
    EXPECT_EQ(progress, 0.0f);
    EXPECT_TRUE(status.IsEmpty());
}

} // namespace
