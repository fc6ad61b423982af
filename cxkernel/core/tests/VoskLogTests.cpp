/*
 * Checks the log's replaceable sink: lines reach the current sink with level and text, null text
 * arrives as an empty string, and overlong text is cut before delivery. LogCapture takes the lines
 * in for as long as it lives.
 */
#include "system/VoskLog.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VoskLog, SinkReceivesLinesAndIsRestored)
{
    {
        LogCapture log;
        VoskLog::LogToCurrent(3, "first");
        VoskLog::LogToCurrent(2, nullptr);
        const auto lines = log.Take();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, 3);
        EXPECT_EQ(lines[0].text, "first");
        EXPECT_EQ(lines[1].level, 2);
        EXPECT_EQ(lines[1].text, "");
    }
    // Setting a null sink puts the standard-error sink back.
    VoskLog::Sink previous = VoskLog::SetSink(nullptr);
    // SetSink returns the sink it replaces, so this call both restores the earlier sink and shows
    // what the null had installed.
    EXPECT_EQ(VoskLog::SetSink(previous), &VoskLog::StandardErrorSink);
}

TEST(VoskLog, LongTextIsCut)
{
    LogCapture log;
    // Text of exactly the maximum length passes whole; three characters more and just those three
    // are lost.
    const std::string exact(VoskLog::kMaxTextLength, 'a');
    const std::string longer = exact + "bcd";
    VoskLog::LogToCurrent(3, exact.c_str());
    VoskLog::LogToCurrent(3, longer.c_str());
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, exact);
    EXPECT_EQ(lines[1].text, exact);
}

TEST(VoskLog, StandardErrorSinkWritesTheLine)
{
    testing::internal::CaptureStderr();
    VoskLog::StandardErrorSink(3, "to the terminal");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the terminal\n");
}

} // namespace
