/*
 * Checks how failed assertions, guarded calls and fatal errors behave, both when the program goes
 * on and when an abort is chosen. The fixture restarts the log for its tests and collects the
 * logged lines in g_lines through Sink, so the exact report can be compared. Choosing abort
 * changes state for the whole process, so those scenarios are plain functions run in a death-test
 * child, which hand back a numbered exit code where 0 means that all checks passed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log/ZelAssertEx.h"
#include "log/ZelLogChannel.h"
#include "system/ZelParamList.h"
#include "threads/ZelThread.h"

namespace {

// Shared by Sink and the tests. SetUp clears it, and a test that provokes a second failure must
// clear it again before counting lines.
std::vector<std::string> g_lines;

void Sink(const char* text, uint32_t length)
{
    // The length is passed on explicitly, so the text need not end in a zero byte; a null text
    // adds no line.
    if (text)
        g_lines.emplace_back(text, length);
}

class ZelAssert : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Shutting down first gives each test a newly started log, whatever ran before it.
        Zel::LogShutdown();
        g_lines.clear();
        Zel::ParamList settings;
        settings.Parse(Zel::ParamList::DefaultSettingsText());
        settings.Parse("-LogDisplayModuleName=off");
        Zel::LogInit(settings);
        Zel::LogChannel* c = Zel::ExceptionHandlerChannel();
        c->SetOutputs(Zel::LogChannel::OutputFile); // nothing on standard error
        // The sink is set after LogInit, so lines logged while the log starts do not land in front
        // of the expected ones.
        Zel::LogSetSink(&Sink);
    }
    void TearDown() override
    {
        // Removed before the shutdown, so that lines logged by LogShutdown no longer reach
        // g_lines.
        Zel::LogSetSink(nullptr);
        Zel::LogShutdown();
    }
};

TEST_F(ZelAssert, FailedAssertionLogsAndContinues)
{
    int x = 2;
    bool after = false;
    // clang-format off
    ZEL_ASSERT(x == 1, "new failed. %d", x); const int line = __LINE__;
    // clang-format on
    after = true;
    EXPECT_TRUE(after);
    // One failure gives four lines. The assertion and __LINE__ share a source line so that the
    // number matches, and x is 2, hence "new failed. 2". The third line ends in the report's own
    // line feed followed by the log's CR LF.
    const std::vector<std::string> expected = {
        "Critical Shutdown ...\r\n",
        "AssertInit " + std::string(__FILE__) + "(" + std::to_string(line) + "): reason: ASSERT( x == 1 )\r\n",
        "** EXCEPTION **\n   new failed. 2\n\r\n",
        "Critical Startup ...\r\n",
    };
    EXPECT_EQ(g_lines, expected);
    EXPECT_FALSE(Zel::AbortChosen());

    // A second failure is reported the same way.
    g_lines.clear();
    ZEL_ASSERT(x == 3, "again");
    EXPECT_EQ(g_lines.size(), 4u);
}

TEST_F(ZelAssert, ChannelsFailingTheFilterStaySilentAndTheSiteStillContinues)
{
    // With this level the shutdown and startup lines vanish too, not just the reason and the
    // message.
    Zel::ExceptionHandlerChannel()->SetLevel(Zel::LogNone);
    bool after = false;
    ZEL_ASSERT(after, "quiet");
    after = true;
    EXPECT_TRUE(after);
    EXPECT_TRUE(g_lines.empty());
}

TEST(ZelException, BuffersAreBounded)
{
    const std::string longReason(1000, 'r');
    Zel::AssertEx e("file.cpp", 12, longReason.c_str());
    EXPECT_STREQ(e.GetTypeName(), "Assertion");
    // This is the text an exception carries until FormatTextV replaces it.
    EXPECT_STREQ(e.GetText(), "No call stack available\r\n");
    // The 1000-character reason is cut to leave one byte of the buffer for the closing zero.
    EXPECT_EQ(std::strlen(e.GetReason()), Zel::Exception::kReasonSize - 1);
    EXPECT_FALSE(e.GetFlag());
    EXPECT_EQ(e.GetLine(), 12);

    const std::string longText(10000, 't');
    // Through the public path: a message longer than the buffer is cut.
    struct Formatter
    {
        // FormatTextV takes a va_list, which only a variadic function can make, so this small
        // wrapper stands in for the assertion macro.
        static void Run(Zel::Exception& ex, const char* format, ...)
        {
            va_list args;
            va_start(args, format);
            ex.FormatTextV(format, args);
            va_end(args);
        }
    };
    Formatter::Run(e, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(e.GetText()), Zel::Exception::kTextSize - 1);

    // A null file and reason are accepted; the reason then reads as an empty string, not as null.
    Zel::Exception plain(nullptr, 0, nullptr);
    EXPECT_STREQ(plain.GetTypeName(), "Unknown");
    EXPECT_STREQ(plain.GetReason(), "");
}

TEST(ZelRunGuarded, RunsTheFunction)
{
    int calls = 0;
    // State reaches the function through the void pointer, and its return value comes back
    // unchanged.
    const int64_t r = Zel::RunGuarded(
        [](void* p) -> int64_t {
            ++*static_cast<int*>(p);
            return 42;
        },
        &calls);
    EXPECT_EQ(r, 42);
    EXPECT_EQ(calls, 1);
}

// The abort path changes process-wide state for good, so it runs in a child
// process; the child's exit code names the first check that failed.
int AbortScenario()
{
    // Returning 1 from the window chooses abort, which turns a failed assertion from a logged
    // event into a thrown AssertEx.
    Zel::SetFatalErrorWindow([](const Zel::Exception&) -> int32_t { return 1; });
    // Set to its own source line just before the assertion. That value is never 0, so the
    // condition fails, and it is also the line the exception must report.
    int line = 0;
    try {
        // clang-format off
        line = __LINE__; ZEL_ASSERT(line == 0, "first %d", 7);
        // clang-format on
        return 10;
    } catch (const Zel::AssertEx& e) {
        if (std::strcmp(e.GetTypeName(), "Assertion") != 0)
            return 11;
        if (std::strcmp(e.GetText(), "first 7") != 0)
            return 12;
        if (std::strcmp(e.GetReason(), "ASSERT( line == 0 )") != 0)
            return 13;
        if (std::strcmp(e.GetFile(), __FILE__) != 0 || e.GetLine() != line)
            return 14;
    }
    if (!Zel::AbortChosen())
        return 20;
    try {
        ZEL_ASSERT(line == 0, "second");
        return 30;
    } catch (const Zel::AssertEx& e) {
        // Once abort is chosen, a later failure throws without formatting its message: the text is
        // still the default, not "second".
        if (std::strcmp(e.GetText(), "No call stack available\r\n") != 0)
            return 31;
    }
    // After an abort RunGuarded must skip the function and return 0. Had it run, ran would be true
    // and the result 5.
    bool ran = false;
    if (Zel::RunGuarded(
            [](void* p) -> int64_t {
                *static_cast<bool*>(p) = true;
                return 5;
            },
            &ran) != 0 ||
        ran)
        return 40;
    // Static because the entry must be a lambda without captures to serve as a plain function
    // pointer, and such a lambda can still reach a static variable.
    static bool entryRan = false;
    Zel::Thread thread(
        "AfterAbort",
        [](void*) -> int32_t {
            entryRan = true;
            return 9;
        },
        nullptr, true);
    // The thread's entry is skipped as well, so its exit code is 0 and not 9.
    if (thread.Stop(Zel::kInfinite) != 0 || entryRan)
        return 50;
    return 0;
}

TEST(ZelAssertDeathTest, AbortThrowsAndLaterFailuresThrowAtOnce)
{
    // The "threadsafe" style starts the test program anew for the child, so the scenario does not
    // inherit threads or state from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(AbortScenario()), ::testing::ExitedWithCode(0), "");
}

std::string g_boxText;
std::string g_boxCaption;

int WindowFailureScenario()
{
    // Replaces the real message box; the lambda has no captures, so it stores the text and caption
    // in globals.
    Zel::SetMessageBoxFunction([](const char* text, const char* caption) {
        g_boxText = text;
        g_boxCaption = caption;
    });
    // A window that throws must be caught, reported through the message box and treated as if
    // abort had been chosen. Exit code 10 means nothing was thrown, 20 a wrong box, 30 an abort
    // that was not recorded.
    Zel::SetFatalErrorWindow([](const Zel::Exception&) -> int32_t { throw 1; });
    try {
        ZEL_ASSERT(false, "window fails");
        return 10;
    } catch (const Zel::AssertEx&) {
    }
    if (g_boxText != "An error occurred trying to display the fatal error window! (0)" || g_boxCaption != "Fatal Error")
        return 20;
    return Zel::AbortChosen() ? 0 : 30;
}

TEST(ZelAssertDeathTest, AWindowThatCannotBeShownCountsAsAbort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(WindowFailureScenario()), ::testing::ExitedWithCode(0), "");
}

TEST(ZelAssertDeathTest, FatalErrorLogsShowsAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // FatalError ends the process itself with code 1, so no std::exit is needed. The pattern is
    // matched against the child's standard error.
    EXPECT_EXIT(Zel::FatalError("Could not create %d things.", 3), ::testing::ExitedWithCode(1),
                "Error: Could not create 3 things\\.");
    // The line it logs is an error line.
    EXPECT_EXIT(Zel::FatalError("Could not create %d things.", 4), ::testing::ExitedWithCode(1),
                "! [0-9A-F]+ Err .*: Could not create 4 things\\.");
}

} // namespace
