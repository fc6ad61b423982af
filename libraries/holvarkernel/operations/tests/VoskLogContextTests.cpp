/*
 * Checks how messages sent to the current log context end up in the operation log and in results
 * lists. Contexts are scope objects that nest: a message goes to the innermost one, takes its
 * subject if it has none, and is also recorded by the enclosing results contexts. The operation
 * log keeps one heading row per outermost context with the messages one level below. KOBLog::Get
 * is shared by the tests, so each clears the history first, and the closing brace of a scope is
 * part of what is tested.
 */
#include "LogCapture.h"
#include "oplog/KOBLog.h"
#include "results/ResultsLog.h"
#include "results/VoskLogToResultsLog.h"
#include "results/VoskResultsLog.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row
{
    int32_t level;
    KUID kuid;
    std::string text;
    uint8_t depth;
};

// Copies the rows out between Begin and End, so they can be compared after the iteration, or with
// those of another log.
std::vector<Row> Rows(KOBLog& log)
{
    std::vector<Row> rows;
    KOBLogIterator it(log);
    for (it.Begin(); it.IsValid(); it.Next())
        rows.push_back(Row{it.Get().level, it.Get().kuid, it.Get().text, it.Get().depth});
    it.End();
    return rows;
}

const KUID S1(1, 1, 0), S2(2, 2, 0), S3(3, 3, 0);

} // namespace

TEST(VoskLogContext, WithoutAContextAMessageStandsAlone)
{
    KOBLog& log = KOBLog::Get();
    log.ResetHistory();
    VoskLogContext::LogToCurrent(3, "alone", KUID::Null());
    ASSERT_EQ(log.GetHistoryCount(), 1u);
    // Without a surrounding context the message goes straight to the history and leaves nothing
    // active.
    EXPECT_EQ(log.GetActiveCount(), 0u);
    EXPECT_EQ(Rows(log)[0].text, "alone");
}

TEST(VoskLogContext, NestedContextsGiveTheInnermostSubjectAndOneGroup)
{
    KOBLog& log = KOBLog::Get();
    log.ResetHistory();
    {
        VoskLogContext outer(CXString("Outer job"), S1);
        {
            VoskLogContext inner(CXString("Inner"), S2);
            VoskLogContext::LogToCurrent(2, "one", KUID::Null());
            VoskLogContext::LogToCurrent(3, "two", S3);
        }
        // Three rows are active while the outer context is open: its heading and the two messages.
        // The inner context adds no heading of its own.
        EXPECT_EQ(log.GetActiveCount(), 3u);
    }
    const std::vector<Row> rows = Rows(log);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Outer job");
    EXPECT_EQ(rows[0].depth, 0);
    EXPECT_EQ(rows[0].kuid, S1);
    // The message was sent with a null KUID and takes the inner subject; the next one named S3 and
    // keeps it.
    EXPECT_EQ(rows[1].kuid, S2);
    EXPECT_EQ(rows[1].depth, 1);
    EXPECT_EQ(rows[2].kuid, S3);
    EXPECT_EQ(log.GetActiveCount(), 0u);
}

// The heading is only written once a message arrives, so an idle context adds no row.
TEST(VoskLogContext, AContextWithoutMessagesLeavesNoTrace)
{
    KOBLog& log = KOBLog::Get();
    log.ResetHistory();
    {
        VoskLogContext quiet(CXString("Quiet"), S1);
    }
    EXPECT_EQ(log.GetHistoryCount(), 0u);
}

TEST(VoskLogContext, TheKernelLogReachesTheThreadsContext)
{
    KOBLog& log = KOBLog::Get();
    log.ResetHistory();
    ResultsLog results;
    {
        VoskLogToResultsLog scope(CXString("Kernel lines"), S1, &results);
        // This entry point takes no subject, so the message gets the S1 of the surrounding scope.
        VoskLog::LogToCurrent(3, "CXSomething::Do> failed");
    }
    ASSERT_EQ(results.GetEntryCount(), 1u);
    EXPECT_EQ(std::string(results.GetEntry(0).text.View()), "CXSomething::Do> failed");
    EXPECT_EQ(results.GetEntry(0).subject->GetKUID(), S1);
    // The list holds the message alone, while the operation log also counts the heading.
    EXPECT_EQ(log.GetHistoryCount(), 2u);
}

TEST(VoskLogContext, NestedResultsContextsBothRecord)
{
    KOBLog::Get().ResetHistory();
    ResultsLog outerResults;
    {
        VoskLogToResultsLog outer(CXString("Outer"), S1, &outerResults);
        VoskResultsLog inner(CXString("Inner"), S2);
        VoskLogContext::LogToCurrent(2, "shared", KUID::Null());
        // The inner context owns its list, so it has to be checked before the scope closes.
        ASSERT_EQ(inner.GetResults().GetEntryCount(), 1u);
        EXPECT_EQ(inner.GetResults().GetEntry(0).subject->GetKUID(), S2);
    }
    ASSERT_EQ(outerResults.GetEntryCount(), 1u);
    // The outer list also shows the inner subject, not the S1 of its own context.
    EXPECT_EQ(outerResults.GetEntry(0).subject->GetKUID(), S2);
    EXPECT_EQ(outerResults.GetWarningCount(), 1);
}

// The whole path of a job: its scope fills its list, the operation log holds
// one group for it, and the saved history reads back the same.
TEST(VoskLogContext, AJobScopeFillsItsListAndOneGroupThatSurvivesWriteAndRead)
{
    KOBLog& log = KOBLog::Get();
    log.ResetHistory();
    ResultsLog results;
    {
        VoskLogToResultsLog scope(CXString("KOBTaskInstall"), KUID::Null(), &results);
        VoskLogContext::LogToCurrent(1, "starting", KUID::Null());
        VoskLogContext::LogToCurrent(3, "failed to open", S3);
        VoskLogContext::LogToCurrent(4, "done", KUID::Null());
    }
    EXPECT_EQ(results.GetEntryCount(), 3u);
    // The levels sent are 1, 3 and 4, and only 3 counts as an error, although 4 is higher.
    EXPECT_EQ(results.GetErrorCount(), 1);
    const std::vector<Row> before = Rows(log);
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[0].text, "KOBTaskInstall");
    // Starts at 1 because row 0 is the heading; three messages and the heading make the four rows.
    for (size_t i = 1; i < before.size(); ++i)
        EXPECT_EQ(before[i].depth, 1);

    CXStreamDynamicBuffer stream;
    log.Write(stream);
    // Writing leaves the position at the end, so without this Read would find no data.
    stream.Seek(0, 0);
    KOBLog copy;
    ASSERT_TRUE(copy.Read(stream));
    EXPECT_EQ(copy.GetSerial(), log.GetSerial());
    const std::vector<Row> after = Rows(copy);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].text, before[i].text);
        EXPECT_EQ(after[i].level, before[i].level);
        EXPECT_EQ(after[i].kuid, before[i].kuid);
        EXPECT_EQ(after[i].depth, before[i].depth);
    }
}

TEST(VoskLogContext, ReplayGoesToTheCurrentContextWithoutSubjects)
{
    KOBLog::Get().ResetHistory();
    ResultsLog source;
    CXTextBuilder text = CXTextBuilder::InitFromText("replayed");
    HolvarPropertyAssetID* subject = new HolvarPropertyAssetID(Zel::PString(""), S3);
    source.AddEntry(2, subject, text, nullptr);
    // Gives up the test's own reference, and only after AddEntry has used the object.
    subject->Release();
    ResultsLog target;
    {
        VoskLogToResultsLog scope(CXString("Replay"), S1, &target);
        source.ReplayToCurrent();
    }
    ASSERT_EQ(target.GetEntryCount(), 1u);
    // The entry was stored with S3, but the replay passes no subject on, so it takes that of the
    // current context.
    EXPECT_EQ(target.GetEntry(0).subject->GetKUID(), S1);
    // Replaying also marks the source list as read.
    EXPECT_TRUE(source.IsRead());
}
