/*
 * Tests the asset index: its records and their display order, the index lock and the per-record
 * locks, deferred operations, the configuration cache, the settings, patch notices and cached
 * asset data. Most tests use an index of their own; the one for the installed services needs the
 * global index, because those services work on it. Tests that could deadlock run under a watchdog,
 * and threads are lined up with promises or short sleeps. Settings timeouts run on a test clock,
 * so a long bound costs no real time.
 */
#include "index/AssetIndex.h"

#include "fileops/KOBFileOperations.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDGenerator.h"
#include "kuid/KUIDSet.h"
#include "time/CXTestClock.h"

#include "AssetDBTestSupport.h"
#include "EngineLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A record with only a KUID and a name; all else keeps its default, so two of them with the same
// values merge without a change.
AssetIndexRec Record(const KUID& kuid, const char* name)
{
    AssetIndexRec record(kuid);
    record.name = CXString(name);
    return record;
}

// Fails the program rather than letting a hung test wait for ever.
template <typename F>
void WithWatchdog(std::chrono::seconds limit, F f)
{
    // The work runs on its own thread and fulfils the promise at its end, which lets this thread
    // wait with a limit. A failed ASSERT inside the work leaves only the work, and the promise is
    // still fulfilled.
    std::promise<void> done;
    std::thread runner([&] {
        f();
        done.set_value();
    });
    if (done.get_future().wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "asset index test hung: failing instead of waiting\n");
        // A hung thread can be neither joined nor stopped from outside, so the whole program has
        // to end.
        std::abort();
    }
    runner.join();
}

// Starts with empty but loaded settings; otherwise a settings read in a test would wait for a
// load. Each test gets a new fixture and so a new index.
class IndexTest : public ::testing::Test
{
protected:
    void SetUp() override { index.StartEmptySettings(); }
    AssetIndex index;
};

// A record made without a KUID carries the null one, which AddOrMergeRecord refuses.
TEST(AssetIndexRecord, DefaultsOfANewRecord)
{
    const AssetIndexRec record;
    EXPECT_TRUE(record.kuid.IsNull());
    EXPECT_TRUE(record.relatedKUID.IsNull());
    EXPECT_EQ(record.totalSize, -1);
    EXPECT_EQ(record.status0, 0x11);
    EXPECT_EQ(record.status1, 0);
    EXPECT_EQ(record.cacheFlags, 0x08);
    EXPECT_EQ(record.status2, 0x1C);
    EXPECT_EQ(record.localRating, 255);
    EXPECT_FALSE(record.HasStorage());
}

TEST_F(IndexTest, RecordsAreFoundAtOnceButSortIntoDisplayOrderLater)
{
    EXPECT_TRUE(index.AddOrMergeRecord(Record(KUID(1, 10, 0), "Track 10"), nullptr));
    EXPECT_TRUE(index.AddOrMergeRecord(Record(KUID(1, 9, 0), "Track 9"), nullptr));
    // Sorts the two tracks now, so that the record added next is the only one outside the sorted
    // part.
    index.SortRecords(false);
    assetdbtest::RecordingResults results;
    EXPECT_TRUE(index.AddOrMergeRecord(Record(KUID(1, 2, 0), "Alpha"), &results));
    EXPECT_EQ(results.Entries().at(0).text, "$kobtask_repair_added");
    // The same asset found again merges without a change; two different
    // local copies of one KUID are a conflict.
    AssetIndexRec again = Record(KUID(1, 2, 0), "Alpha");
    EXPECT_TRUE(index.AddOrMergeRecord(again, &results));
    EXPECT_EQ(results.Entries().size(), 1u);
    // The stored record has no local path yet, so this one fills it in and is reported as merged.
    // The other path below then clashes with "local/a", and the add fails with an entry of
    // severity 3.
    again.localPath = Zel::String("local/a");
    EXPECT_TRUE(index.AddOrMergeRecord(again, &results));
    EXPECT_EQ(results.Entries().at(1).text, "$kobtask_repair_merged");
    again.localPath = Zel::String("local/b");
    EXPECT_FALSE(index.AddOrMergeRecord(again, &results));
    EXPECT_EQ(results.Entries().at(2).severity, 3);
    EXPECT_EQ(results.Entries().at(2).text, "$kobtask_repair_conflict_duplicate");
    EXPECT_FALSE(index.AddOrMergeRecord(Record(KUID::Null(), "none"), nullptr));

    EXPECT_TRUE(index.IsKnown(KUID(1, 2, 0)));
    EXPECT_FALSE(index.IsKnown(KUID(1, 2, 1)));
    auto names = [&] {
        std::vector<std::string> out;
        for (const AssetIndexRec* record : index.SnapshotDisplayOrder())
            out.push_back(std::string(record->name.View()));
        return out;
    };
    // The sorted part comes first, with numbers compared as numbers (9 before 10); Alpha waits at
    // the end until the next sort. So the sorted count is 2 while three records are listed.
    EXPECT_EQ(names(), (std::vector<std::string>{"Track 9", "Track 10", "Alpha"}));
    EXPECT_EQ(index.GetSortedCount(), 2u);
    // With true the sort is only noted as pending; the call with false carries it out at once.
    index.SortRecords(true);
    EXPECT_TRUE(index.IsSortPending());
    index.SortRecords(false);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Track 9", "Track 10"}));
    EXPECT_EQ(index.GetRecordCount(), 3u);
    EXPECT_TRUE(index.GetDirtyFlags() & AssetIndex::kDirtyRecords);

    index.Reset();
    EXPECT_FALSE(index.IsKnown(KUID(1, 2, 0)));
    EXPECT_TRUE(index.SnapshotRecords().empty());
    EXPECT_TRUE(index.SnapshotDisplayOrder().empty());
}

TEST_F(IndexTest, ManyRecordsInOneBucketAreAllFound)
{
    // Content ids that are multiples of 7919 * 32 all land in bucket 0
    // (the content id goes in shifted by 5).
    std::vector<KUID> kuids;
    // The largest content id is 1199 * 7919 * 32 = 303836192, which still fits an int32_t.
    for (int32_t i = 0; i < 1200; ++i)
        kuids.push_back(KUID(0, i * 7919 * 32, 0));
    for (const KUID& kuid : kuids)
        ASSERT_TRUE(index.AddOrMergeRecord(Record(kuid, "x"), nullptr));
    for (const KUID& kuid : kuids)
        EXPECT_TRUE(index.IsKnown(kuid));
    EXPECT_FALSE(index.IsKnown(KUID(0, 1, 0)));
}

TEST_F(IndexTest, RemovedRecordsLeaveEveryOtherFoundAcrossGrowth)
{
    // Keys close together and far apart, enough to grow the table twice;
    // removals from the front, the back and every third in between.
    std::vector<KUID> kuids;
    // Odd numbers give neighbouring content ids under one user; even ones are spread over seven
    // users with wide gaps. No KUID comes twice.
    for (int32_t i = 0; i < 1500; ++i)
        kuids.push_back(i % 2 ? KUID(20, i, 0) : KUID(21 + i % 7, i * 131071, i % 4));
    for (const KUID& kuid : kuids)
        ASSERT_TRUE(index.AddOrMergeRecord(Record(kuid, "x"), nullptr));
    std::vector<bool> removed(kuids.size(), false);
    // The assertion stops only this lambda, so a failed removal leaves its mark unset and the
    // loops go on.
    auto remove = [&](size_t i) {
        ASSERT_TRUE(index.RemoveRecordByKUID(kuids[i])) << i;
        removed[i] = true;
    };
    for (size_t i = 0; i < 50; ++i)
        remove(i);
    for (size_t i = kuids.size() - 50; i < kuids.size(); ++i)
        remove(i);
    // Starts at 51 and ends before the last 50, so nothing is removed twice. It takes 467 records;
    // with the 100 from both ends 567 are gone and 933 stay.
    for (size_t i = 51; i < kuids.size() - 50; i += 3)
        remove(i);
    uint64_t left = 0;
    for (size_t i = 0; i < kuids.size(); ++i) {
        // Every key is asked for, removed or not: a removal that broke the search for another key
        // shows up here as a kept record that is not found.
        EXPECT_EQ(index.IsKnown(kuids[i]), !removed[i]) << i;
        left += removed[i] ? 0 : 1;
    }
    EXPECT_EQ(index.GetRecordCount(), left);
    EXPECT_FALSE(index.RemoveRecordByKUID(kuids[0]));
    // Removed keys come back, and are found again with the rest.
    for (size_t i = 0; i < kuids.size(); ++i) {
        if (removed[i]) {
            ASSERT_TRUE(index.AddOrMergeRecord(Record(kuids[i], "again"), nullptr));
        }
    }
    for (const KUID& kuid : kuids) {
        AssetRecordLock lock = index.LockRecord(kuid, false);
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->kuid, kuid);
    }
    // Back at 1500: the keys added again took their places without doubling any.
    EXPECT_EQ(index.GetRecordCount(), kuids.size());
}

TEST_F(IndexTest, TheIndexLockKnowsItsHolder)
{
    ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(3, 1, 0), "r"), nullptr));
    EXPECT_FALSE(index.IsIndexLockHeldByCaller());
    // The record exists, but without the index lock the look-up gives null, as the pointer would
    // have nothing to protect it.
    EXPECT_EQ(index.FindRecordIfIndexLockHeld(KUID(3, 1, 0)), nullptr);
    index.LockIndex();
    EXPECT_TRUE(index.IsIndexLockHeldByCaller());
    EXPECT_NE(index.FindRecordIfIndexLockHeld(KUID(3, 1, 0)), nullptr);
    // The async policy forces another thread. With the default one the call could run on this
    // thread, which holds the lock, and answer true.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return index.IsIndexLockHeldByCaller(); }).get());
    index.UnlockIndex();
}

TEST_F(IndexTest, LookUpsPassTheCallersOwnIndexHoldAndWaitForAnotherThreads)
{
    ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(12, 1, 0), "r"), nullptr));
    WithWatchdog(20s, [&] {
        index.LockIndex();
        // The holder's own look-ups go through its hold.
        EXPECT_TRUE(index.IsKnown(KUID(12, 1, 0)));
        {
            AssetRecordLock held = index.LockRecord(KUID(12, 1, 0), false);
            EXPECT_TRUE(held);
        }
        // Another thread's look-up waits until the holder lets go, and then
        // sees what the holder added.
        std::atomic<bool> answered{false};
        std::atomic<bool> known{false};
        std::thread reader([&] {
            known = index.IsKnown(KUID(12, 2, 0));
            answered = true;
        });
        // Added by the holder while the reader waits; the reader can find this KUID only if it
        // really waited for the release.
        ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(12, 2, 0), "s"), nullptr));
        // Gives the reader time to reach its wait. On a slow machine it may not have started yet,
        // but then the check below still passes, so the sleep cannot cause a false failure.
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(answered.load());
        index.UnlockIndex();
        reader.join();
        EXPECT_TRUE(known.load());
        // With nobody holding the index lock, readers do not wait.
        EXPECT_TRUE(std::async(std::launch::async, [&] { return index.IsKnown(KUID(12, 1, 0)); }).get());
    });
    EXPECT_EQ(index.ActiveCount(), 0u);
}

TEST_F(IndexTest, LockObjectsOfManyKeysAreFoundAgainAndPooled)
{
    // Keys spread over every stripe of the host lock.
    std::vector<KUID> kuids;
    // The content ids i * 37 differ for every i, so all 300 KUIDs differ although users and
    // versions repeat.
    for (int32_t i = 0; i < 300; ++i)
        kuids.push_back(KUID(13 + i % 5, i * 37, i % 3));
    for (const KUID& kuid : kuids)
        ASSERT_TRUE(index.AddOrMergeRecord(Record(kuid, "k"), nullptr));
    std::vector<AssetRecordLock> held;
    for (const KUID& kuid : kuids)
        held.push_back(index.LockRecord(kuid, false));
    EXPECT_EQ(index.ActiveCount(), kuids.size());
    for (size_t i = 0; i < kuids.size(); ++i) {
        // A second holder of a key shares its lock object; no other key does.
        AssetRecordLock again = index.LockRecord(kuids[i], false);
        ASSERT_TRUE(again);
        EXPECT_EQ(again.Lock(), held[i].Lock());
        EXPECT_EQ(again->kuid, kuids[i]);
        if (i > 0) {
            EXPECT_NE(held[i].Lock(), held[i - 1].Lock());
        }
    }
    EXPECT_EQ(index.ActiveCount(), kuids.size());
    held.clear();
    EXPECT_EQ(index.ActiveCount(), 0u);
    // 300 lock objects were let go and 8 were kept for reuse: that is the pool's limit.
    EXPECT_EQ(index.PooledCount(), 8u);
    index.ClearFreeLocks();
    EXPECT_EQ(index.PooledCount(), 0u);
}

TEST_F(IndexTest, HoldersNestAndPoolTheirLockObjects)
{
    for (int32_t i = 0; i < 9; ++i)
        ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(5, i, 0), "r"), nullptr));
    {
        AssetRecordLock first = index.LockRecord(KUID(5, 0, 0), true);
        ASSERT_TRUE(first);
        {
            // The same thread may take a record exclusively twice. Both holders share one lock
            // object, which therefore counts once as active, also after the inner one has gone.
            AssetRecordLock second = index.LockRecord(KUID(5, 0, 0), true);
            ASSERT_TRUE(second);
            EXPECT_EQ(first.Lock(), second.Lock());
        }
        EXPECT_EQ(index.ActiveCount(), 1u);
        // Another thread waits until both holds are gone.
        std::atomic<bool> got{false};
        // The holder is a temporary: it is let go as soon as its answer is stored, so nothing is
        // left active after the join.
        std::thread other([&] { got = static_cast<bool>(index.LockRecord(KUID(5, 0, 0), true)); });
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(got.load());
        first.Release();
        other.join();
        EXPECT_TRUE(got.load());
    }
    EXPECT_EQ(index.ActiveCount(), 0u);
    // Only two locks are held at a time, so two objects serve all nine records and the pool never
    // grows beyond 2.
    for (int32_t i = 0; i < 9; ++i) {
        AssetRecordLock a = index.LockRecord(KUID(5, i, 0), false);
        AssetRecordLock b = index.LockRecord(KUID(5, (i + 1) % 9, 0), false);
    }
    EXPECT_EQ(index.PooledCount(), 2u);
    {
        // Nine locks held at once need nine objects. When the vector goes, 8 return to the pool
        // and the ninth is over its limit.
        std::vector<AssetRecordLock> all;
        for (int32_t i = 0; i < 9; ++i)
            all.push_back(index.LockRecord(KUID(5, i, 0), false));
    }
    EXPECT_EQ(index.PooledCount(), 8u);
    // No record has this KUID, so the holder comes back empty.
    EXPECT_FALSE(index.LockRecord(KUID(5, 99, 0), true));
}

TEST_F(IndexTest, UpgradingOwnSharedHoldIsRefusedAndAssignmentKeepsTheSameLock)
{
    ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(6, 1, 0), "r"), nullptr));
    AssetRecordLock shared = index.LockRecord(KUID(6, 1, 0), false);
    ASSERT_TRUE(shared);
    // An exclusive lock has to wait for the shared holders to go, and this thread is one of them:
    // it would wait for itself. The request is refused and the shared hold stays as it was.
    const AssetRecordLock upgraded = index.LockRecord(KUID(6, 1, 0), true);
    EXPECT_FALSE(upgraded);

    // A copy is a further hold on the same lock object, to be released on its own.
    AssetRecordLock copy(shared);
    EXPECT_TRUE(copy.HoldsLock());
    EXPECT_EQ(copy.Lock(), shared.Lock());
    copy = shared;
    EXPECT_EQ(copy.Lock(), shared.Lock());
    // Assigning a holder to itself through the reference must not let go of its hold on the way.
    AssetRecordLock& self = copy;
    copy = self;
    EXPECT_TRUE(copy.HoldsLock());
    copy.Release();
    shared.Release();
    // Both holds have been released; one hold miscounted by the copy or the assignments would
    // leave the lock active here.
    EXPECT_EQ(index.ActiveCount(), 0u);
}

std::atomic<int> g_deferredRuns{0};
std::atomic<uint64_t> g_deferredThread{0};

// Counts the run, keeps a hash of the thread it ran on for the test to compare, and lets go of the
// holder it was given.
void CountDeferred(AssetRecordLock* holder)
{
    ++g_deferredRuns;
    g_deferredThread = std::hash<std::thread::id>()(std::this_thread::get_id());
    holder->Release();
}

TEST_F(IndexTest, DeferredOperationsRunWhenTheLastUserLetsGo)
{
    ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(7, 1, 0), "r"), nullptr));
    g_deferredRuns = 0;
    // Nobody holds the record, so the operation runs inside this call.
    index.QueueDeferredOperation(KUID(7, 1, 0), &CountDeferred);
    EXPECT_EQ(g_deferredRuns.load(), 1);
    index.QueueDeferredOperation(KUID(7, 2, 0), &CountDeferred);
    EXPECT_EQ(g_deferredRuns.load(), 1); // no record: dropped

    std::promise<void> held, queued;
    // Holds the record until the test has queued its operation: the first promise says the lock is
    // taken, the second lets the thread end and its lock go.
    std::thread holder([&] {
        AssetRecordLock lock = index.LockRecord(KUID(7, 1, 0), false);
        held.set_value();
        queued.get_future().wait();
    });
    held.get_future().wait();
    index.QueueDeferredOperation(KUID(7, 1, 0), &CountDeferred);
    EXPECT_EQ(g_deferredRuns.load(), 1);
    // Read before the join, since a joined std::thread no longer has an id.
    const uint64_t holderId = std::hash<std::thread::id>()(holder.get_id());
    queued.set_value();
    holder.join();
    EXPECT_EQ(g_deferredRuns.load(), 2);
    // The operation ran on the thread that let go last, not on the one that queued it. Such an
    // operation must therefore not count on its queuer's thread.
    EXPECT_EQ(g_deferredThread.load(), holderId);
}

TEST_F(IndexTest, OppositeOrderLockingIsRefusedNotHung)
{
    ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(8, 1, 0), "a"), nullptr));
    ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(8, 2, 0), "b"), nullptr));
    EngineLogCapture log;
    std::atomic<int> refused{0};
    WithWatchdog(20s, [&] {
        std::promise<void> aHeld, bHeld;
        std::shared_future<void> aReady = aHeld.get_future().share(), bReady = bHeld.get_future().share();
        // Each thread takes its first record, says so, and waits for the other before it asks for
        // the second. So both first locks are held when the crossing requests are made, and the
        // deadlock comes up on every run.
        auto cross = [&](const KUID& first, const KUID& second, std::promise<void>& mine,
                         std::shared_future<void> theirs) {
            AssetRecordLock one = index.LockRecord(first, true);
            mine.set_value();
            theirs.wait();
            AssetRecordLock two = index.LockRecord(second, true);
            if (!two)
                ++refused;
        };
        // A promise cannot be copied and std::thread copies its arguments, hence the reference
        // wrappers. The shared futures are passed as copies.
        std::thread t1(cross, KUID(8, 1, 0), KUID(8, 2, 0), std::ref(aHeld), bReady);
        std::thread t2(cross, KUID(8, 2, 0), KUID(8, 1, 0), std::ref(bHeld), aReady);
        t1.join();
        t2.join();
    });
    // At least one request has to be refused. That thread then returns and frees its first record,
    // so the other may get its second or be refused as well; the test accepts both.
    EXPECT_GE(refused.load(), 1);
    EXPECT_GE(log.Count("HolvarTaskLock::LockNoDeadlock> deadlock detected, abandoning lock attempt!"), 1u);
    EXPECT_EQ(index.ActiveCount(), 0u);
}

TEST_F(IndexTest, EightThreadStress)
{
    std::atomic<int> found{0};
    std::atomic<int> removed{0};
    WithWatchdog(30s, [&] {
        std::vector<std::thread> threads;
        const auto until = std::chrono::steady_clock::now() + 1500ms;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // Fixed seeds from 11 to 18 give each thread the same choices on every run; how
                // the threads interleave still varies.
                std::mt19937 random(uint32_t(t) + 11u);
                int32_t next = 0;
                while (std::chrono::steady_clock::now() < until) {
                    // Some actions belong to certain threads only. A draw of 0, 3 or 6 by another
                    // thread falls through to the last branch, as every 5 does.
                    const int action = int(random() % 7);
                    // Content ids run to 399 but only 0 to 199 are added under user 9, so about
                    // half of the draws miss.
                    const KUID kuid(9, int32_t(random() % 400), 0);
                    // Threads 0 to 3 each add under a user id of their own, 10 to 13, with a
                    // rising content id, so their adds never clash.
                    if (action == 0 && t < 4) {
                        index.AddOrMergeRecord(Record(KUID(10 + t, next++, 0), "n"), nullptr);
                    } else if (action == 1) {
                        // Writers hold the asset exclusively, readers shared.
                        const bool exclusive = random() % 2 == 0;
                        AssetRecordLock lock = index.LockRecord(kuid, exclusive);
                        // Writers store 0 to 5 and a new record has 255, so the comparison with
                        // 200 below adds nothing to the count; it is there to read the field while
                        // other threads write it.
                        if (lock && exclusive)
                            lock->localRating = uint8_t(random() % 6);
                        else if (lock)
                            found += lock->localRating == 200 ? 1 : 0;
                    } else if (action == 2) {
                        if (index.IsKnown(kuid))
                            ++found;
                    } else if (action == 3 && t == 7) {
                        index.SortRecords(random() % 2 == 0);
                    } else if (action == 4) {
                        // Snapshot pointers stay readable while records go.
                        for (AssetIndexRec* record : index.SnapshotRecords())
                            found += record->kuid.userId == 0 ? 1 : 0;
                    } else if (action == 6 && t >= 4) {
                        // Only one of several threads removing the same record gets true, and that
                        // one adds it again. Until then the others see the record as missing.
                        if (index.RemoveRecordByKUID(kuid)) {
                            ++removed;
                            index.AddOrMergeRecord(Record(kuid, "again"), nullptr);
                        }
                    } else {
                        // The first record of one of the adding threads. It may not exist yet, so
                        // the holder is tested before use.
                        AssetRecordLock lock = index.LockRecord(KUID(10 + int32_t(random() % 4), 0, 0), false);
                        if (lock)
                            (void)lock->name.Length();
                    }
                }
            });
        // Added while the threads already run, so that look-ups and removals meet a growing index.
        for (int32_t i = 0; i < 200; ++i)
            index.AddOrMergeRecord(Record(KUID(9, i, 0), "s"), nullptr);
        for (std::thread& thread : threads)
            thread.join();
    });
    EXPECT_EQ(index.ActiveCount(), 0u);
    EXPECT_GT(found.load(), 0);
    EXPECT_GT(removed.load(), 0);
    // Every record is in the hash, the load order and the display list once.
    const std::vector<AssetIndexRec*> records = index.SnapshotRecords();
    // Compared after all threads have ended, when the lists can no longer change between the
    // calls. A record lost from one list or entered twice makes the sizes differ.
    EXPECT_EQ(records.size(), index.GetRecordCount());
    EXPECT_EQ(index.SnapshotDisplayOrder().size(), records.size());
    for (AssetIndexRec* record : records)
        EXPECT_TRUE(index.IsKnown(record->kuid));
}

TEST_F(IndexTest, RemovedRecordsLeaveTheIndexButStayReadable)
{
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(4, i, 0), i == 1 ? "b" : i == 0 ? "a" : "c"), nullptr));
    index.SortRecords(false);
    ASSERT_EQ(index.GetSortedCount(), 3u);
    KUIDSet needs;
    needs.Insert(KUID(4, 1, 0));
    // Asset 0 needs asset 1, and below asset 1 needs asset 2, so the removed record stands on both
    // sides of a relation.
    AssetRelationTable::Dependencies().SetRelations(KUID(4, 0, 0), needs);
    KUIDSet own;
    own.Insert(KUID(4, 2, 0));
    AssetRelationTable::Dependencies().SetRelations(KUID(4, 1, 0), own);

    AssetIndexRec* middle = nullptr;
    {
        AssetRecordLock shared = index.LockRecord(KUID(4, 1, 0), false);
        ASSERT_TRUE(shared);
        // Kept beyond the lock on purpose, to read the record's name after its removal.
        middle = shared.Record();
        EXPECT_FALSE(index.RemoveRecord(shared)) << "a shared hold may not remove";
    }
    AssetRecordLock holder = index.LockRecord(KUID(4, 1, 0), true);
    // Removal needs the exclusive hold and uses it up: the holder is empty afterwards and must not
    // be read through.
    ASSERT_TRUE(index.RemoveRecord(holder));
    EXPECT_FALSE(holder);
    EXPECT_FALSE(index.IsKnown(KUID(4, 1, 0)));
    EXPECT_FALSE(index.LockRecord(KUID(4, 1, 0), false));
    EXPECT_FALSE(index.RemoveRecordByKUID(KUID(4, 1, 0)));
    EXPECT_EQ(index.GetRecordCount(), 2u);
    // The sorted count drops with the record and the other two keep their order, without another
    // sort.
    EXPECT_EQ(index.GetSortedCount(), 2u);
    const std::vector<AssetIndexRec*> shown = index.SnapshotDisplayOrder();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_STREQ(shown[0]->name.Text(), "a");
    EXPECT_STREQ(shown[1]->name.Text(), "c");
    // Its own relations are gone; what named it still does (it may come back).
    KUIDSet left;
    AssetRelationTable::Dependencies().GetForward(KUID(4, 1, 0), left);
    EXPECT_TRUE(left.IsEmpty());
    left.Clear();
    // Asset 1 was the only one that needed asset 2, so the reverse side is empty as well.
    AssetRelationTable::Dependencies().GetReverse(KUID(4, 2, 0), left);
    EXPECT_TRUE(left.IsEmpty());
    // The memory stays valid until the index is reset.
    EXPECT_STREQ(middle->name.Text(), "b");
    // The same KUID can be added again.
    EXPECT_TRUE(index.AddOrMergeRecord(Record(KUID(4, 1, 0), "b2"), nullptr));
    EXPECT_TRUE(index.IsKnown(KUID(4, 1, 0)));
    // The relation table is shared by the whole process; left filled, it would carry these
    // relations into other tests.
    AssetRelationTable::Dependencies().Clear();
}

TEST_F(IndexTest, TheConfigurationCacheKeepsEightSlotsRoundRobin)
{
    // The loader below captures nothing, so its counter has to be static. It is set to 0 by hand
    // because a repeated run in one process would go on from the old count.
    static std::atomic<int> loads{0};
    loads = 0;
    AssetIndex::SetConfigLoader([](AssetIndexRec& record) {
        ++loads;
        TagContainer config = TagContainer::MakeNew();
        config.SetInt(TagContainer::MakeTagName("content"), record.kuid.contentId);
        return config;
    });
    // All records are added before any address is taken, since a growing vector may move them and
    // the cache is asked by pointer.
    std::vector<AssetIndexRec> records;
    for (int32_t i = 0; i < 9; ++i)
        records.push_back(AssetIndexRec(KUID(4, i, 0)));
    // Eight records fill the eight slots, one load each; asking for record 3 again loads nothing.
    for (int32_t i = 0; i < 8; ++i)
        index.GetCachedConfig(&records[size_t(i)]);
    EXPECT_EQ(loads.load(), 8);
    EXPECT_EQ(index.GetCachedConfig(&records[3]).GetInt(TagContainer::MakeTagName("content"), -1), 3);
    EXPECT_EQ(loads.load(), 8);
    index.GetCachedConfig(&records[8]); // replaces slot 0
    // Record 1 is still in its slot, so the count stays at 9. Record 0 lost its slot to record 8
    // and has to be loaded again, the tenth load.
    index.GetCachedConfig(&records[1]);
    EXPECT_EQ(loads.load(), 9);
    index.GetCachedConfig(&records[0]);
    EXPECT_EQ(loads.load(), 10);
    // Dropping one entry makes just that record load again, the eleventh time.
    index.DropConfigCacheEntry(&records[5]);
    index.GetCachedConfig(&records[5]);
    EXPECT_EQ(loads.load(), 11);
    EXPECT_FALSE(index.GetCachedConfig(nullptr).IsAssigned());
    // The loader is static, so it is taken out for the tests that follow.
    AssetIndex::SetConfigLoader(nullptr);
}

// Settings that never load (another program keeps the database) give every
// read its default after the bound, with a line naming the read.
TEST(AssetIndexSettings, AReadGivesItsDefaultWhenTheSettingsDoNotLoadInTime)
{
    // Sleeps on this clock move its time forward by themselves, so each read runs through the full
    // bound without real waiting.
    CXTestClock clock;
    clock.Install();
    AssetIndex index;
    EngineLogCapture log;
    const struct
    {
        const char* name;
        std::function<bool()> readGivesDefault;
    } reads[] = {
        {"GetSettingString", [&] { return index.GetSettingString("interface", "language").IsNull(); }},
        {"GetSettingInt", [&] { return index.GetSettingInt("developer", "max_backup_folders", 7) == 7; }},
        {"GetSettingKUID", [&] { return index.GetSettingKUID("kuid-generator", "base-kuid").IsNull(); }},
        {"GetSettingsSection", [&] { return !index.GetSettingsSection("interface").IsAssigned(); }},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.name);
        // Taken anew for each read: every one has to wait the whole bound itself, not only the
        // first. Up to a second more is allowed, as the wait goes in steps.
        const int64_t before = CXClock::MonotonicMillis();
        EXPECT_TRUE(read.readGivesDefault());
        const int64_t waited = CXClock::MonotonicMillis() - before;
        EXPECT_GE(waited, AssetIndex::kSettingsWaitMillis);
        EXPECT_LT(waited, AssetIndex::kSettingsWaitMillis + 1000);
        EXPECT_EQ(log.Count(std::string("AssetIndex::") + read.name +
                            "> the settings were not loaded within 60 s; the default is used"),
                  1u);
    }
    EXPECT_FALSE(index.AreSettingsLoaded());

    // Once loaded, reads answer at once with the stored values.
    TagContainer stored = TagContainer::MakeNew();
    stored.GetOrAddSoup(TagContainer::MakeTagName("interface"))
        .SetString(TagContainer::MakeTagName("language"), Zel::PString("de"));
    index.LoadSettings(stored);
    const uint64_t sleeps = clock.SleepCount();
    EXPECT_EQ(std::string(index.GetSettingString("interface", "language").TextOrEmpty()), "de");
    // An unchanged sleep count shows that the read did not wait even one step.
    EXPECT_EQ(clock.SleepCount(), sleeps);
}

// A load within the bound: the waiting read answers with the stored value.
TEST(AssetIndexSettings, AReadWaitingWithinTheBoundGetsTheLoadedValue)
{
    CXTestClock clock;
    // Time stands still unless the test moves it, so the reader goes on polling and cannot run
    // into the bound by itself.
    clock.SetSleepsAdvance(false);
    clock.Install();
    AssetIndex index;
    std::atomic<bool> answered{false};
    // A plain string written by the reader; it may be read only after the join.
    std::string language;
    std::thread reader([&] {
        language = index.GetSettingString("interface", "language").TextOrEmpty();
        answered = true;
    });
    // Time runs up to just before the bound; the read still waits.
    while (clock.SleepCount() < 3)
        std::this_thread::yield();
    // The sleeps counted above show that the read has begun its wait. Now it is one millisecond
    // short of giving up.
    clock.AdvanceMillis(AssetIndex::kSettingsWaitMillis - 1);
    EXPECT_FALSE(answered.load());
    TagContainer stored = TagContainer::MakeNew();
    stored.GetOrAddSoup(TagContainer::MakeTagName("interface"))
        .SetString(TagContainer::MakeTagName("language"), Zel::PString("fr"));
    index.LoadSettings(stored);
    reader.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(language, "fr");
}

// Uses the real clock. The stored 3 differs from the default 7, so the answer shows that the read
// waited for the load instead of giving up.
TEST(AssetIndexSettings, ReadsWaitUntilTheSettingsAreLoaded)
{
    AssetIndex index;
    std::atomic<bool> answered{false};
    std::atomic<int32_t> value{0};
    std::thread reader([&] {
        value = index.GetSettingInt("developer", "max_backup_folders", 7);
        answered = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(answered.load());
    TagContainer stored = TagContainer::MakeNew();
    stored.GetOrAddSoup(TagContainer::MakeTagName("developer"))
        .SetInt(TagContainer::MakeTagName("max_backup_folders"), 3);
    index.LoadSettings(stored);
    reader.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(value.load(), 3);
    EXPECT_TRUE(index.AreSettingsLoaded());

    // After a reset readers wait for the next load again.
    index.Reset();
    EXPECT_FALSE(index.AreSettingsLoaded());
    std::atomic<bool> second{false};
    std::thread again([&] {
        index.GetSettingInt("developer", "x", 0);
        second = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(second.load());
    // Starting with empty settings counts as a load and lets the waiting reader go.
    index.StartEmptySettings();
    again.join();
    EXPECT_TRUE(second.load());
}

// Unloading the settings drops them and holds readers until the next load,
// as a reset does, but the records stay.
TEST_F(IndexTest, UnloadedSettingsWaitForTheNextLoadAndTheRecordsStay)
{
    ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(1, 2, 0), "Alpha"), nullptr));
    index.SetSettingInt("developer", "x", 4);
    index.UnloadSettings();
    EXPECT_FALSE(index.AreSettingsLoaded());
    EXPECT_TRUE(index.IsKnown(KUID(1, 2, 0)));
    EXPECT_EQ(index.GetRecordCount(), 1u);
    std::atomic<bool> answered{false};
    // Starts at -1, which is neither the earlier value 4 nor the default 9, so each outcome can be
    // told from the others.
    std::atomic<int32_t> value{-1};
    std::thread reader([&] {
        value = index.GetSettingInt("developer", "x", 9);
        answered = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(answered.load());
    index.StartEmptySettings();
    reader.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(value.load(), 9) << "the earlier value went with the settings";
    // Twice in a row is as once.
    index.UnloadSettings();
    index.UnloadSettings();
    EXPECT_FALSE(index.AreSettingsLoaded());
    index.StartEmptySettings();
    EXPECT_EQ(index.GetSettingInt("developer", "x", 5), 5);
}

TEST_F(IndexTest, SettersWriteOnlyChanges)
{
    // Clears the marks of the fixture's start, so the flags below come from the setters alone.
    index.TakeDirtyFlags();
    // A stored 0 is not the same as a missing value: it marks the settings, and the read gives 0
    // rather than its default 5.
    index.SetSettingInt("interface", "flag", 0);
    EXPECT_EQ(index.GetSettingInt("interface", "flag", 5), 0);
    EXPECT_TRUE(index.TakeDirtyFlags() & AssetIndex::kDirtySettings);
    index.SetSettingInt("interface", "flag", 0);
    EXPECT_EQ(index.TakeDirtyFlags(), 0u);

    index.SetSettingString("interface", "language", Zel::PString("US"));
    index.TakeDirtyFlags();
    index.SetSettingString("interface", "language", Zel::PString("US"));
    EXPECT_EQ(index.TakeDirtyFlags(), 0u);
    EXPECT_STREQ(index.GetSettingString("interface", "language").Text(), "US");

    index.SetSettingKUID("kuid-generator", "base-kuid", KUID(-2, 5, 127));
    EXPECT_EQ(index.GetSettingKUID("kuid-generator", "base-kuid"), KUID(-2, 5, 127));

    TagContainer section = index.GetSettingsSection("interface");
    TagContainer same = TagContainer::MakeNew();
    // A separate container with equal content: a section too is compared by content before it is
    // taken as a change.
    same.CopyFrom(section);
    index.TakeDirtyFlags();
    index.SetSettingsSection("interface", same);
    EXPECT_EQ(index.TakeDirtyFlags(), 0u);
    EXPECT_TRUE(index.DeleteSettingsSection("interface"));
    EXPECT_FALSE(index.DeleteSettingsSection("interface"));
    // The flag went with its section, so the default is back.
    EXPECT_EQ(index.GetSettingInt("interface", "flag", 5), 5);
}

// Installs the hooks that connect the KUID generator and the settings functions to the global
// index. The base setting holds the KUID given out last, from which the next one is counted.
TEST(AssetIndexServices, TheGeneratorStoresItsBaseInTheSettings)
{
    AssetIndex& index = AssetIndex::Global();
    index.Reset();
    index.StartEmptySettings();
    KOBInstallIndexServices();
    const KUID first = KUIDGenerator::NewKUID();
    EXPECT_EQ(first.userId, -2);
    EXPECT_EQ(KOBGetSettingKUID("kuid-generator", "base-kuid"), first);
    // An installed asset with the next KUID is skipped.
    ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(-2, first.contentId + 1, 127), "taken"), nullptr));
    EXPECT_EQ(KUIDGenerator::NewKUID(), KUID(-2, first.contentId + 2, 127));
    KOBSetSettingInt("developer", "max_backup_folders", 4);
    EXPECT_EQ(KOBGetSettingInt("developer", "max_backup_folders", 7), 4);
    // The hooks are process-wide; both are taken out so that later tests do not reach the global
    // index through them.
    KUIDGenerator::SetServices(nullptr);
    KOBSetBackupCountReader(nullptr);
}

} // namespace

namespace {

// A null reminder leaves the tag out, which is not the same as a reminder in the past.
TagContainer Notice(int prompted, const char* reminder)
{
    TagContainer notice = TagContainer::MakeNew();
    notice.SetInt(TagContainer::MakeTagName("prompted"), prompted);
    if (reminder)
        notice.SetString(TagContainer::MakeTagName("reminder"), Zel::PString(reminder));
    return notice;
}

TEST(AssetIndexState, PatchNoticesArePendingUntilPromptedAndReminded)
{
    AssetIndex index;
    TagContainer list = TagContainer::MakeNew();
    list.SetSoup(TagContainer::MakeTagName("patch-0"), Notice(1, "1000"));
    list.SetSoup(TagContainer::MakeTagName("patch-1"), Notice(1, nullptr));
    index.ReadPatchNotices(list);
    // Notice 0 was prompted, but its reminder lies in the past.
    EXPECT_TRUE(index.IsPatchPending());
    TagContainer quiet = TagContainer::MakeNew();
    quiet.SetSoup(TagContainer::MakeTagName("patch-0"), Notice(1, nullptr));
    // The new list replaces the old one whole; its single notice was prompted and has no reminder,
    // so nothing is pending.
    index.ReadPatchNotices(quiet);
    EXPECT_FALSE(index.IsPatchPending());
    // A list with a version other than 0 is not taken, but the stored one ends at 0.
    TagContainer newer = TagContainer::MakeNew();
    newer.SetInt(TagContainer::MakeTagName("version"), 3);
    newer.SetSoup(TagContainer::MakeTagName("patch-0"), Notice(0, nullptr));
    // The notice in this list was not prompted and would be pending had the list been taken. The
    // default 9 below shows that the 0 is really stored.
    index.ReadPatchNotices(newer);
    EXPECT_FALSE(index.IsPatchPending());
    EXPECT_EQ(index.CopyPatchNotices().GetInt(TagContainer::MakeTagName("version"), 9), 0);
    index.ReadPatchNotices(list);
    // Moves the reminder of the prompted notice into the future, so it is no longer due. The value
    // is above the int32_t range and needs the unsigned type.
    index.SetPatchReminder(4102444800u); // 2100-01-01
    EXPECT_FALSE(index.IsPatchPending());
    index.ClearPatchList();
    EXPECT_FALSE(index.IsPatchPending());
}

TEST(AssetIndexState, CachedAssetDataByAuthorAssetAndKey)
{
    AssetIndex index;
    const KUID a(42, 1, 0), b(42, 2, 0);
    EXPECT_FALSE(index.HasCachedAssetData(a, "thumb"));
    // With false a missing entry gives an empty container and is not created.
    EXPECT_EQ(index.GetCachedAssetData(a, "thumb", false).GetTagCount(), 0u);
    index.TakeDirtyFlags();
    TagContainer leaf = index.GetCachedAssetData(a, "thumb", true);
    // Written through the returned container and found by the later look-up: the caller gets the
    // stored container itself, not a copy.
    leaf.SetInt(TagContainer::MakeTagName("w"), 64);
    EXPECT_TRUE(index.TakeDirtyFlags() & AssetIndex::kDirtyCachedData);
    EXPECT_TRUE(index.HasCachedAssetData(a, "thumb"));
    EXPECT_EQ(index.GetCachedAssetData(a, "thumb", false).GetInt(TagContainer::MakeTagName("w"), 0), 64);
    index.GetCachedAssetData(b, "thumb", true);
    // Both assets have the same author, 42; forgetting one must leave the other's data in place.
    index.ForgetCachedAssetData(a);
    EXPECT_FALSE(index.HasCachedAssetData(a, "thumb"));
    EXPECT_TRUE(index.HasCachedAssetData(b, "thumb"));
    // Forgetting the author's last asset removes the author's level too.
    index.ForgetCachedAssetData(b);
    EXPECT_FALSE(index.HasCachedAssetData(b, ""));
    index.GetCachedAssetData(b, "x", true);
    index.ClearCachedAssetData();
    EXPECT_FALSE(index.HasCachedAssetData(b, "x"));
}

} // namespace
