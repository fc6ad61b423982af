#include "filters/KOBFilterElement.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDBlockList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A filter from two functions: the cheap answer and the full one. Counts
// the full evaluations, which run with the record's lock held.
class TestFilter : public KOBFilterElement
{
public:
    using Rule = std::function<KOBFilterMatch(AssetIndexRec&)>;
    TestFilter(Rule cheap, Rule full) : m_cheap(std::move(cheap)), m_full(std::move(full)) {}

    KOBFilterMatch Match(AssetIndexRec& record, bool full) const override
    {
        if (!full)
            return m_cheap(record);
        m_fullCalls.fetch_add(1);
        return m_full(record);
    }
    int FullCalls() const { return m_fullCalls.load(); }

private:
    Rule m_cheap;
    Rule m_full;
    mutable std::atomic<int> m_fullCalls{0};
};

KOBFilterMatch Answer(bool match)
{
    return match ? KOBFilterMatch::Match : KOBFilterMatch::NoMatch;
}

// Records named so that the display order differs from the load order.
void Fill(AssetIndex& index, int count)
{
    for (int i = 0; i < count; ++i) {
        AssetIndexRec record(KUID(100, i, 0));
        record.name = CXString::Format("Asset %05d", (i * 7919) % count);
        record.build = float(i % 10);
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }
}

std::vector<KUID> Kuids(const KUIDBlockList& list)
{
    std::vector<KUID> kuids;
    list.ForEach([&](const KUID& kuid) { kuids.push_back(kuid); });
    return kuids;
}

// What a plain walk over the display order accepts.
std::vector<KUID> Expected(AssetIndex& index, const std::function<bool(const AssetIndexRec&)>& accept)
{
    std::vector<KUID> kuids;
    for (AssetIndexRec* record : index.SnapshotDisplayOrder())
        if (accept(*record))
            kuids.push_back(record->kuid);
    return kuids;
}

TEST(FindAssets, TenThousandRecordsComeBackInDisplayOrderWhateverPassDecides)
{
    AssetIndex index;
    Fill(index, 10000);
    index.SortRecords(false);
    // Cheap pass: builds 0-2 match at once, 3-5 are undecided, the rest fail.
    // The full pass takes odd content ids among the undecided.
    TestFilter filter(
        [](AssetIndexRec& r) {
            return r.build < 3   ? KOBFilterMatch::Match
                   : r.build < 6 ? KOBFilterMatch::Unknown
                                 : KOBFilterMatch::NoMatch;
        },
        [](AssetIndexRec& r) { return Answer(r.kuid.contentId % 2 == 1); });
    KUIDBlockList results;
    results.Append(KUID(1, 1, 0)); // what the list held stays in front
    index.FindAssets(filter, results);
    std::vector<KUID> expected{KUID(1, 1, 0)};
    for (const KUID& kuid : Expected(
             index, [](const AssetIndexRec& r) { return r.build < 3 || (r.build < 6 && r.kuid.contentId % 2 == 1); }))
        expected.push_back(kuid);
    EXPECT_EQ(Kuids(results), expected);
    EXPECT_EQ(filter.FullCalls(), 3000);
    EXPECT_EQ(index.ActiveCount(), 0u);
}

TEST(FindAssets, AnEmptyIndexAndAFilterThatRejectsAllGiveNothing)
{
    AssetIndex index;
    TestFilter all([](AssetIndexRec&) { return KOBFilterMatch::Match; },
                   [](AssetIndexRec&) { return KOBFilterMatch::Match; });
    KUIDBlockList results;
    index.FindAssets(all, results);
    EXPECT_TRUE(results.IsEmpty());

    Fill(index, 50);
    TestFilter none([](AssetIndexRec&) { return KOBFilterMatch::Unknown; },
                    [](AssetIndexRec&) { return KOBFilterMatch::NoMatch; });
    index.FindAssets(none, results);
    EXPECT_TRUE(results.IsEmpty());
    EXPECT_EQ(none.FullCalls(), 50);
}

TEST(FindAssets, ACheapMatchForEveryRecordTakesNoAssetLock)
{
    AssetIndex index;
    Fill(index, 300);
    index.SortRecords(false);
    // Every asset locked exclusively elsewhere: a search that asked for any
    // asset's lock would wait for ever.
    std::vector<AssetRecordLock> held;
    for (AssetIndexRec* record : index.SnapshotRecords())
        held.push_back(index.LockRecord(record->kuid, true));
    std::atomic<bool> done{false};
    KUIDBlockList results;
    TestFilter all([](AssetIndexRec&) { return KOBFilterMatch::Match; },
                   [](AssetIndexRec&) { return KOBFilterMatch::NoMatch; });
    std::thread search([&] {
        index.FindAssets(all, results);
        done = true;
    });
    search.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(all.FullCalls(), 0);
    EXPECT_EQ(Kuids(results), Expected(index, [](const AssetIndexRec&) { return true; }));
}

TEST(FindAssets, ASearchStartedWhileASortIsPendingUsesTheSortedOrder)
{
    AssetIndex index;
    for (const char* name : {"Cherry", "apple", "Banana", "date 10", "date 9"}) {
        AssetIndexRec record(KUID(7, int32_t(std::string(name).size()) * 100 + name[0], 0));
        record.name = CXString(name);
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }
    index.SortRecords(true);
    ASSERT_TRUE(index.IsSortPending());
    TestFilter all([](AssetIndexRec&) { return KOBFilterMatch::Match; },
                   [](AssetIndexRec&) { return KOBFilterMatch::Match; });
    KUIDBlockList results;
    index.FindAssets(all, results);
    EXPECT_FALSE(index.IsSortPending());
    std::vector<std::string> names;
    for (const KUID& kuid : Kuids(results)) {
        AssetRecordLock record = index.LockRecord(kuid, false);
        names.push_back(std::string(record->name.View()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "Cherry", "date 9", "date 10"}));
}

TEST(FindAssets, ARecordGoneBeforeItsFullPassIsLeftOut)
{
    AssetIndex index;
    Fill(index, 20);
    index.SortRecords(false);
    const KUID target(100, 5, 0);
    // The target is locked here, so the search's full pass waits for it; the
    // index is emptied before the lock goes.
    AssetRecordLock holder = index.LockRecord(target, true);
    ASSERT_TRUE(holder);
    std::mutex lock;
    std::condition_variable changed;
    bool cheapSeen = false;
    TestFilter filter(
        [&](AssetIndexRec& r) {
            if (r.kuid != target)
                return Answer(r.kuid.contentId < 3);
            std::lock_guard<std::mutex> hold(lock);
            cheapSeen = true;
            changed.notify_all();
            return KOBFilterMatch::Unknown;
        },
        [](AssetIndexRec&) { return KOBFilterMatch::Match; });
    KUIDBlockList results;
    std::thread search([&] { index.FindAssets(filter, results); });
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return cheapSeen; }));
    }
    index.Reset();
    holder.Release();
    search.join();
    EXPECT_EQ(filter.FullCalls(), 0);
    for (const KUID& kuid : Kuids(results))
        EXPECT_NE(kuid, target);

    // With the record still there the same filter finds it.
    Fill(index, 20);
    cheapSeen = false;
    KUIDBlockList again;
    index.FindAssets(filter, again);
    EXPECT_TRUE(again.Contains(target));
    EXPECT_EQ(filter.FullCalls(), 1);
}

std::atomic<bool> g_shuttingDown{false};

TEST(FindAssets, ShutdownEndsTheJobsEarlyAndKeepsWhatWasFoundInOrder)
{
    AssetIndex index;
    Fill(index, 2000);
    index.SortRecords(false);
    g_shuttingDown = true;
    AssetIndex::SetShutdownQuery([] { return g_shuttingDown.load(); });
    TestFilter all([](AssetIndexRec&) { return KOBFilterMatch::Match; },
                   [](AssetIndexRec&) { return KOBFilterMatch::Match; });
    KUIDBlockList results;
    index.FindAssets(all, results);
    AssetIndex::SetShutdownQuery(nullptr);
    g_shuttingDown = false;
    // Each job ends after its first match: at most four, a prefix of the
    // display order since the jobs claim positions one after another.
    const std::vector<KUID> found = Kuids(results);
    ASSERT_GE(found.size(), 1u);
    ASSERT_LE(found.size(), 4u);
    const std::vector<KUID> all_ = Expected(index, [](const AssetIndexRec&) { return true; });
    EXPECT_EQ(found, std::vector<KUID>(all_.begin(), all_.begin() + long(found.size())));
}

} // namespace
