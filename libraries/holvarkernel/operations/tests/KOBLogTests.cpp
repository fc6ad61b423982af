/*
 * Exercises the operation log: grouping, the move from active to history, mirroring of linked
 * results logs, the stream format, trimming and shutdown. Most tests write entries and then walk
 * the log through an iterator to compare order, depth and level. The log trims itself on a thread
 * of its own, so tests that go over the cap of 10,000 entries either trim by hand or move a test
 * clock until the count settles.
 */
#include "oplog/KOBLog.h"
#include "results/ResultsLog.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects addresses of the log's own entries, not copies. They must not be used once the log has
// trimmed those entries or is gone.
std::vector<const KOBLogEntry*> Entries(KOBLog& log)
{
    std::vector<const KOBLogEntry*> rows;
    KOBLogIterator it(log);
    for (it.Begin(); it.IsValid(); it.Next())
        rows.push_back(&it.Get());
    return rows;
}

void AddText(ResultsLog& results, int32_t level, const char* text)
{
    CXTextBuilder builder = CXTextBuilder::InitFromText(text);
    results.AddEntry(level, nullptr, builder, nullptr);
}

std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& stream)
{
    // Takes the whole buffer from its start, wherever the stream position is.
    const uint64_t n = stream.GetSize();
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + n);
}

} // namespace

TEST(KOBLog, AGroupKeepsItsFirst9999MessagesAndAMarker)
{
    KOBLog log;
    KOBLogEntry* group = log.OpenGroup(nullptr, 0, "Big job", KUID::Null());
    ASSERT_NE(group, nullptr);
    for (int i = 0; i < 10005; ++i)
        log.Add(group, 1, "message", KUID::Null());
    // The group counts all 10,005 messages offered to it, although only 9,999 are kept and the
    // rest are stood for by one marker.
    EXPECT_EQ(group->childCount, 10005);
    // The header, 9,999 messages and the marker are one entry over the log's
    // cap, so the trimming thread may take the oldest message at any time:
    // trim here, so the count does not depend on whether it has run yet.
    log.Trim();
    const std::vector<const KOBLogEntry*> rows = Entries(log);
    // 1 header + 9,999 messages + 1 marker = 10,001, and one trim brings that to 10,000. The
    // header is still in front because a message was taken instead.
    ASSERT_EQ(rows.size(), 10000u);
    EXPECT_EQ(rows.front(), group);
    const KOBLogEntry* marker = rows.back();
    EXPECT_EQ(marker->text, "$kob_log_undisplayed");
    EXPECT_EQ(marker->level, 0);
    EXPECT_EQ(marker->open, 0);
    EXPECT_EQ(marker->depth, 1);
    log.Close(group);
    // Close takes the handle by reference and clears it, so it cannot be used again by mistake.
    EXPECT_EQ(group, nullptr);
}

TEST(KOBLog, GroupsMoveToHistoryWhenTheyAndTheirChildrenAreClosed)
{
    KOBLog log;
    log.Add(nullptr, 1, "alone", KUID::Null());
    // A message without a group has nothing to wait for and goes straight to the history.
    EXPECT_EQ(log.GetHistoryCount(), 1u);
    KOBLogEntry* group = log.OpenGroup(nullptr, 0, "group", KUID::Null());
    KOBLogEntry* child = log.OpenGroup(group, 0, "child", KUID::Null());
    log.Add(child, 2, "grandchild", KUID::Null());
    log.Add(group, 1, "second child", KUID::Null());
    // The group, the child, the grandchild and the second child. The walk below gives five because
    // it starts with "alone" from the history, which puts the group at index 1.
    EXPECT_EQ(log.GetActiveCount(), 4u);
    const std::vector<const KOBLogEntry*> order = Entries(log);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[2]->text, "child");
    EXPECT_EQ(order[3]->text, "grandchild");
    EXPECT_EQ(order[3]->depth, 2);
    EXPECT_EQ(order[4]->text, "second child");

    // Closes a copy, since Close clears the pointer it is given and the group has to be closed
    // once more below.
    KOBLogEntry* header = group;
    log.Close(header);
    EXPECT_EQ(log.GetActiveCount(), 4u) << "an open child keeps the group in progress";
    log.Close(child);
    EXPECT_EQ(log.GetActiveCount(), 4u) << "closing a child leaves the group in progress";
    KOBLogEntry* again = group;
    // The first close came while the child was open and moved nothing. This one finds the child
    // closed, so all four entries move together: 1 + 4 = 5 in the history.
    log.Close(again);
    EXPECT_EQ(log.GetActiveCount(), 0u);
    EXPECT_EQ(log.GetHistoryCount(), 5u);
}

TEST(KOBLog, LinkedResultsLogIsMirroredAndRaisesItsHeader)
{
    const struct
    {
        int errors;
        int warnings;
        int32_t header;
    } cases[] = {{1, 2, 3}, {0, 2, 2}, {0, 0, 0}};
    // The header ends at the highest level of warning or error mirrored: one error and two
    // warnings give 3, two warnings alone give 2. The plain level 1 entry does not raise it from
    // 0.
    for (const auto& c : cases) {
        KOBLog log;
        auto results = std::make_unique<ResultsLog>();
        // Written before the link, yet still expected in the log. It accounts for the 2 in the
        // counts, together with the header, and its level 1 arrives as 0.
        AddText(*results, 1, "before the link");
        log.LinkResultsLog("Task", *results);
        for (int i = 0; i < c.errors; ++i)
            AddText(*results, 3, "error");
        for (int i = 0; i < c.warnings; ++i)
            AddText(*results, 2, "warning");
        EXPECT_EQ(log.GetActiveCount(), size_t(2 + c.errors + c.warnings));
        // Destroying the results log ends the link and closes its group, which is why it lives in
        // a unique_ptr: the history can be checked while the main log is still there.
        results.reset();
        const std::vector<const KOBLogEntry*> rows = Entries(log);
        ASSERT_EQ(rows.size(), size_t(2 + c.errors + c.warnings));
        EXPECT_EQ(rows[0]->level, c.header);
        EXPECT_EQ(rows[1]->level, 0);
        if (c.errors) {
            EXPECT_EQ(rows[2]->level, 3) << "mirrored errors stay errors";
        }
        EXPECT_EQ(log.GetActiveCount(), 0u);
    }
}

TEST(KOBLog, AClearedLinkedLogIsMirroredAgainFromItsFirstEntry)
{
    KOBLog log;
    ResultsLog results;
    log.LinkResultsLog("Task", results);
    AddText(results, 1, "a");
    AddText(results, 1, "b");
    results.Clear();
    AddText(results, 1, "c");
    const std::vector<const KOBLogEntry*> rows = Entries(log);
    // Header, "a", "b" and "c". Clearing the source does not take back what was mirrored, and "c"
    // is picked up although it sits at index 0 again, a place already mirrored once.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3]->text, "c");
}

TEST(KOBLog, WriteAndReadReproduceTheHistory)
{
    KOBLog log;
    // Longer than the 16,384 characters that are stored, so this entry shows the cut. Its level
    // 0x1203 likewise shows that only the low byte survives, as 0x03.
    const std::string longText(20000, 'z');
    log.Add(nullptr, 0x1203, longText.c_str(), KUID(-3, 77, 5));
    log.Add(nullptr, 2, "no kuid", KUID::Null());
    KOBLogEntry* group = log.OpenGroup(nullptr, 0, "group", KUID(12, 34, 0));
    log.Add(group, 3, "child", KUID(1, 2, 127));
    log.Close(group);

    CXStreamDynamicBuffer stream;
    log.Write(stream);
    const std::vector<uint8_t> bytes = Bytes(stream);
    // The entry without a KUID has no KUID words: level, 0, length.
    const size_t second = 10 + (1 + 1 + 8 + 4 + 16385 + 1 + 4 + 4);
    ASSERT_GT(bytes.size(), second + 6);
    EXPECT_EQ(bytes[second], 2);
    EXPECT_EQ(bytes[second + 1], 0);
    EXPECT_EQ(bytes[second + 2], 8); // "no kuid" + 1

    // Writing left the position at the end, so reading has to go back to the start first.
    stream.Seek(0, 0);
    KOBLog copy;
    ASSERT_TRUE(copy.Read(stream));
    EXPECT_EQ(copy.GetSerial(), log.GetSerial());
    const std::vector<const KOBLogEntry*> a = Entries(log);
    const std::vector<const KOBLogEntry*> b = Entries(copy);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(b[0]->level, 0x03);
    EXPECT_EQ(b[0]->text.size(), 16384u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i]->kuid, a[i]->kuid);
        // The original still holds all 20,000 characters, so it is cut here the same way before
        // comparing. Shorter texts pass through substr unchanged.
        EXPECT_EQ(b[i]->text, a[i]->text.substr(0, 16384));
        EXPECT_EQ(b[i]->depth, a[i]->depth);
        EXPECT_EQ(b[i]->serial, a[i]->serial);
        EXPECT_EQ(b[i]->childCount, a[i]->childCount);
    }
}

TEST(KOBLog, ReadHandlesOtherVersionsAndDamage)
{
    // Version 0: no child counts.
    std::vector<uint8_t> v0 = {0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 'h', 0, 0, 5, 0, 0, 0};
    CXStreamStaticBuffer s0;
    s0.Attach(v0.data(), v0.size(), v0.size());
    KOBLog log0;
    ASSERT_TRUE(log0.Read(s0));
    // From the four bytes after the version. The one entry that follows has level 1, no KUID and
    // length 2, which is "h" with its terminator.
    EXPECT_EQ(log0.GetSerial(), 9);
    ASSERT_EQ(log0.GetHistoryCount(), 1u);
    EXPECT_EQ(Entries(log0)[0]->childCount, 0);
    EXPECT_EQ(Entries(log0)[0]->text, "h");

    // Version 2 fails after its serial was taken.
    std::vector<uint8_t> v2 = {2, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    CXStreamStaticBuffer s2;
    s2.Attach(v2.data(), v2.size(), v2.size());
    KOBLog log2;
    EXPECT_FALSE(log2.Read(s2));
    EXPECT_EQ(log2.GetSerial(), 7);

    // A huge count over a short block stops at the first failed read.
    std::vector<uint8_t> cut = {1, 0, 1,   0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 2, 0,
                                0, 0, 'h', 0, 0, 5, 0,    0,    0,    0,    0, 0, 0, 3};
    CXStreamStaticBuffer s3;
    s3.Attach(cut.data(), cut.size(), cut.size());
    KOBLog log3;
    EXPECT_FALSE(log3.Read(s3));
    // The count claims 2,147,483,647 entries, but the block holds one whole entry and a single
    // byte of the next. What was read before the failure stays in the log, so a false return does
    // not mean an empty log.
    EXPECT_EQ(log3.GetHistoryCount(), 1u);
}

TEST(KOBLog, TrimRemovesTheOldestLeafOfTheHistory)
{
    KOBLog log;
    KOBLogEntry* group = log.OpenGroup(nullptr, 0, "old group", KUID::Null());
    log.Add(group, 1, "old child", KUID::Null());
    log.Close(group);
    for (int i = 0; i < 9998; ++i)
        log.Add(nullptr, 1, "filler", KUID::Null());
    log.Add(nullptr, 1, "one more", KUID::Null());
    // The trimming thread may already have taken the same leaf; either way
    // one trim leaves the same log.
    ASSERT_GE(log.GetHistoryCount(), 10000u);
    log.Trim();
    EXPECT_EQ(log.GetHistoryCount(), 10000u);
    const std::vector<const KOBLogEntry*> rows = Entries(log);
    EXPECT_EQ(rows[0]->text, "old group") << "the child goes first, its header stays";
    EXPECT_EQ(rows[1]->text, "filler");
}

namespace {

// A test clock that outlives its test: the process's operation log trims on a
// thread of its own that reads the kernel clock, and that thread may still run
// after the test that wrote to the log has ended.
CXTestClock& KeptTestClock()
{
    // A deque keeps references to its elements valid when it grows at the end, whereas a vector
    // could move the clocks while a thread reads one. Being static, it holds them until the
    // process exits.
    static std::deque<CXTestClock> clocks;
    return clocks.emplace_back();
}

} // namespace

TEST(KOBLog, TheTrimmingThreadRunsAfterTheDelayOfTheKernelClock)
{
    CXTestClock& clock = KeptTestClock();
    // Installed before the log exists, so the deadlines of its thread are taken from this clock
    // from the start.
    clock.Install();
    KOBLog log;
    for (int i = 0; i < 10002; ++i)
        log.Add(nullptr, 1, "x", KUID::Null());
    // A burst trims as it goes; what came after the last trim of the burst
    // waits out the delay, read on the kernel clock.
    // The thread may still be setting its deadline: time moves on until it trims.
    for (int i = 0; i < 500 && log.GetHistoryCount() > 10000u; ++i) {
        clock.AdvanceMillis(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(log.GetHistoryCount(), 10000u);
    log.Add(nullptr, 1, "y", KUID::Null());
    // Real time passes here but the test clock stands still, so the thread gets a chance to run
    // while its deadline cannot arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(log.GetHistoryCount(), 10001u) << "a single change waits out the delay";
    // The thread may still be setting its deadline: time moves on until it trims.
    for (int i = 0; i < 500 && log.GetHistoryCount() > 10000u; ++i) {
        clock.AdvanceMillis(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(log.GetHistoryCount(), 10000u);
    EXPECT_TRUE(log.IsTrimThreadRunning());
    // The log is still alive here, and its thread may be reading the clock. Uninstalling does not
    // destroy the clock, which the deque keeps.
    clock.Uninstall();
}

TEST(KOBLog, AfterShutdownNothingChanges)
{
    KOBLog log;
    KOBLogEntry* group = log.OpenGroup(nullptr, 0, "open", KUID::Null());
    log.Shutdown();
    // Shutdown itself moves the open group to the history, without a Close.
    EXPECT_EQ(log.GetHistoryCount(), 1u);
    EXPECT_EQ(log.GetActiveCount(), 0u);
    const int32_t serial = log.GetSerial();
    log.Add(nullptr, 1, "late", KUID::Null());
    EXPECT_EQ(log.OpenGroup(nullptr, 0, "late group", KUID::Null()), nullptr);
    KOBLogEntry* handle = group;
    log.Close(handle);
    // A Close after shutdown does nothing at all: unlike a normal one, it does not even clear the
    // handle. The copy lets the two pointers be compared.
    EXPECT_EQ(handle, group);
    log.Update(group, 1, "renamed", KUID::Null());
    EXPECT_EQ(log.GetSerial(), serial);
    EXPECT_EQ(log.GetHistoryCount(), 1u);
    EXPECT_EQ(Entries(log)[0]->text, "open");
}

TEST(KOBLog, UpdateKeepsWhatItIsNotGiven)
{
    KOBLog log;
    KOBLogEntry* group = log.OpenGroup(nullptr, 1, "title", KUID(1, 2, 0));
    log.Update(group, 3, nullptr, KUID::Null());
    // With neither a text nor a KUID given, the level 3 passed along is dropped too.
    EXPECT_EQ(group->level, 1);
    EXPECT_EQ(group->text, "title");
    log.Update(group, 2, "summary", KUID(4, 5, 0));
    EXPECT_EQ(group->level, 2);
    EXPECT_EQ(group->text, "summary");
    EXPECT_EQ(group->kuid, KUID(4, 5, 0));
}

TEST(KOBLog, ManyThreadsWriteIntoLinkedLogsAndGroups)
{
    KOBLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            // Local to the thread, so it is destroyed when the lambda ends, and that closes the
            // linked group. The log outlives this because the threads are joined before it goes
            // out of scope.
            ResultsLog results;
            log.LinkResultsLog("worker", results);
            KOBLogEntry* group = log.OpenGroup(nullptr, 0, "own group", KUID::Null());
            for (int i = 0; i < 200; ++i) {
                AddText(results, i % 4, "linked");
                log.Add(group, 1, "grouped", KUID(t, i, 0));
            }
            log.Close(group);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(log.GetActiveCount(), 0u);
    // Each of the four threads leaves 2 headers, 200 linked and 200 grouped entries: 4 * 402 =
    // 1,608. That is far below the cap, so trimming cannot disturb the count.
    EXPECT_EQ(log.GetHistoryCount(), 4u * (2 + 400));
}
