/*
 * Tests the log channels from the outside: text goes in through Write or the helper functions, and
 * the finished lines are read back through a sink that stores them. The fixture's sink, line list
 * and flush counter are static, so they outlast a single test and are reset before the next. A
 * typical test calls Init with settings text, fetches a channel through Quiet, writes, and then
 * compares Lines(). Whatever must be seen before initialisation, such as an installed test clock,
 * has to come ahead of Init.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "time/CXTestClock.h"
#include "log/ZelLogChannel.h"
#include "system/ZelParamList.h"
#include "system/ZelThreadId.h"

namespace {

// Collects what the log hands its sink, and starts and ends each test with a
// log that was never configured.
class ZelLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Shutdown runs before the counters are cleared and the sink is set, so nothing it might
        // emit can show up in the new test's lines.
        Zel::LogShutdown();
        Lines().clear();
        Flushes() = 0;
        Zel::LogSetSink(&Sink);
    }
    void TearDown() override
    {
        // The sink goes first, so the shutdown that follows cannot add to the collected lines.
        Zel::LogSetSink(nullptr);
        Zel::LogShutdown();
    }

    static void Init(const char* settingsText)
    {
        Zel::ParamList settings;
        // Defaults are parsed first so that the test's own text, parsed into the same list, can
        // override them.
        settings.Parse(Zel::ParamList::DefaultSettingsText());
        settings.Parse(settingsText);
        Zel::LogInit(settings);
    }
    // Debugger output is standard error here; channels under test keep quiet there.
    static Zel::LogChannel* Quiet(const char* name)
    {
        Zel::LogChannel* c = Zel::GetLogChannel(name);
        // Clears one bit and keeps the rest, so level, format and the other outputs stay as
        // configured and the sink still gets the line. The change sticks to the named channel,
        // which is why some callers ignore the returned pointer.
        c->SetOutputs(c->GetOutputs() & ~Zel::LogChannel::OutputMono);
        return c;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static int& Flushes()
    {
        static int flushes;
        return flushes;
    }
    static void Sink(const char* text, uint32_t length)
    {
        // A null text is the flush signal, not a line; it is counted apart so that Lines() holds
        // written text alone.
        if (!text) {
            ++Flushes();
            return;
        }
        Lines().emplace_back(text, length);
    }
    static std::string ThreadHex()
    {
        char id[16];
        std::snprintf(id, sizeof id, "%08X", Zel::GetCurrentThreadId());
        return id;
    }
};

TEST_F(ZelLog, WarnLineHasThePrefixWhenTheModuleNameIsShown)
{
    CXTestClock clock;
    clock.Install();
    Init("-LogDisplayModuleName=on");
    Zel::LogChannel* holvar = Quiet("Holvar");
    // The line must show this advance in full: 75500 ms is 1 minute, 15 seconds and 500 ms,
    // printed as 1:15.500.
    clock.AdvanceMillis(75500);
    holvar->Write(Zel::LogWarn, "signal %d at red", 12);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "? " + ThreadHex() + " Warn   1:15.500 Holvar          : signal 12 at red\r\n");
    // Checks the id columns without relying on ThreadHex: two characters of mark, then eight
    // uppercase hex digits.
    EXPECT_EQ(Lines()[0].substr(2, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);

    holvar->Write(Zel::LogErr, "%s", "bad");
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[1].substr(0, 16), "! " + ThreadHex() + " Err  "); // the name's own space and the separator

    Zel::LogChannel* longName = Quiet("AVeryLongModuleNameIndeed");
    longName->Write(Zel::LogProg, "x");
    EXPECT_EQ(Lines()[2].substr(0, 2), "- ");
    EXPECT_NE(Lines()[2].find(" Prog "), std::string::npos);
    EXPECT_NE(Lines()[2].find("AVeryLongModule : x\r\n"), std::string::npos); // cut to 15
}

TEST_F(ZelLog, WithoutTheModuleNameOnlyTheMessageIsWritten)
{
    Init("-LogDisplayModuleName=off");
    Zel::LogChannel* c = Quiet("Holvar");
    // Clearing this one flag drops the whole prefix, with mark, thread id, level and time, and not
    // just the name.
    EXPECT_FALSE(c->GetFormat() & Zel::LogChannel::FormatDisplayModuleName);
    c->Write(Zel::LogWarn, "plain %s", "text");
    // A channel first requested after Init must pick up the same format.
    Zel::LogChannel* later = Quiet("MadeAfterInit");
    later->Write(Zel::LogDiag, "later");
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0], "plain text\r\n");
    EXPECT_EQ(Lines()[1], "later\r\n");
}

TEST_F(ZelLog, BeforeInitLinesShowZeroTime)
{
    Zel::LogChannel* c = Quiet("Early");
    EXPECT_FALSE(Zel::LogIsInitialised());
    // Writing works without initialisation and carries the full prefix, even though the error
    // filter refuses the channel in that state.
    c->Write(Zel::LogWarn, "early");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "? " + ThreadHex() + " Warn   0:0.000 Early           : early\r\n");
    EXPECT_FALSE(c->PassesErrorFilter()); // not initialised
}

// The Holvar channel's helpers write at their own levels, marked as such.
TEST_F(ZelLog, HelpersWriteAtTheirOwnLevels)
{
    Init("-LogDisplayModuleName=on");
    Quiet("Holvar");
    Zel::LogWarning("w %d", 1);
    Zel::LogProgress("p %d", 2);
    Zel::LogError("e %d", 3);
    ASSERT_EQ(Lines().size(), 3u);
    const struct
    {
        const char* mark;
        const char* level;
        const char* text;
    } expected[] = {{"? ", " Warn ", ": w 1\r\n"}, {"- ", " Prog ", ": p 2\r\n"}, {"! ", " Err  ", ": e 3\r\n"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Lines()[i].substr(0, 2), expected[i].mark) << Lines()[i];
        // The mark takes columns 0 and 1 and the thread id 2 to 9, so the level field starts at
        // 10. "Err" is padded to four letters to keep it six wide.
        EXPECT_EQ(Lines()[i].substr(10, 6), expected[i].level) << Lines()[i];
        EXPECT_NE(Lines()[i].find(expected[i].text), std::string::npos) << Lines()[i];
    }
}

TEST_F(ZelLog, LogSettingConfiguresChannels)
{
    // Commas separate channels and colons separate the parts of one entry. Sw gives no level and
    // ends up at Warn, while a bare "window" switches that output on. The entry with an empty name
    // and the unknown words must not stop Off from being read.
    Init("+Log=Render:Diag:mono=off,Net:Prog,Sw:newlines=off:mono=yes:displaymodulename=off:window,:Lost,"
         "Off:None:file=off:mono=OFF:Bogus:unknown=1");
    Zel::LogChannel* file = Zel::GetLogChannel("file");
    // The text above never mentions this channel, yet it exists at level Err. Lookup ignores case,
    // and the name keeps its stored spelling.
    EXPECT_EQ(file->GetLevel(), Zel::LogErr);
    EXPECT_STREQ(file->GetModuleName().Text(), "File");

    Zel::LogChannel* render = Zel::GetLogChannel("RENDER");
    EXPECT_EQ(render->GetLevel(), Zel::LogDiag);
    EXPECT_EQ(render->GetOutputs(), Zel::LogChannel::OutputFile);

    Zel::LogChannel* net = Zel::GetLogChannel("Net");
    EXPECT_EQ(net->GetLevel(), Zel::LogProg);
    EXPECT_EQ(net->GetOutputs(), Zel::LogChannel::OutputFile | Zel::LogChannel::OutputMono);
    EXPECT_EQ(net->GetFormat(), Zel::LogChannel::FormatNewlines | Zel::LogChannel::FormatDisplayModuleName);

    Zel::LogChannel* sw = Zel::GetLogChannel("Sw");
    EXPECT_EQ(sw->GetLevel(), Zel::LogWarn);
    EXPECT_EQ(sw->GetOutputs(),
              Zel::LogChannel::OutputFile | Zel::LogChannel::OutputMono | Zel::LogChannel::OutputWindow);
    EXPECT_EQ(sw->GetFormat(), 0);

    Zel::LogChannel* off = Zel::GetLogChannel("Off");
    EXPECT_EQ(off->GetLevel(), Zel::LogNone);
    EXPECT_EQ(off->GetOutputs(), 0);
    EXPECT_FALSE(off->PassesErrorFilter());
    // Passes while Off fails, so the refusal comes from that channel's level and not from the log
    // as a whole.
    EXPECT_TRUE(Zel::ExceptionHandlerChannel()->PassesErrorFilter());

    Quiet("Sw")->Write(Zel::LogWarn, "bare");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "bare");

    // A second initialisation changes nothing.
    Zel::ParamList other;
    other.Parse("-Log=Render:Err");
    Zel::LogInit(other);
    // Settings are read again only after LogShutdown, which is why the loop in
    // StandardStreamChoice calls it before each Init.
    EXPECT_EQ(render->GetLevel(), Zel::LogDiag);
}

TEST_F(ZelLog, StandardStreamChoice)
{
    struct Case
    {
        const char* settings;
        int32_t stream;
    };
    // Naming LogStdErr is enough to select 2, even with "=off", and it wins over LogStdOut when
    // both are given.
    const Case cases[] = {{"", 0}, {"-LogStdOut", 1}, {"-LogStdErr=off", 2}, {"-LogStdOut -LogStdErr", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Zel::LogShutdown();
        Init(c.settings);
        EXPECT_EQ(Zel::LogGetStandardStream(), c.stream);
    }

    Zel::LogShutdown();
    Init("-LogStdOut -LogStdErr -LogDisplayModuleName=off");
    Zel::LogChannel* c = Quiet("Streams");
    ::testing::internal::CaptureStderr();
    c->Write(Zel::LogWarn, "to standard error");
    std::fflush(stderr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to standard error\r\n");

    // Mono is the debugger output, which is standard error too.
    c->SetOutputs(Zel::LogChannel::OutputMono);
    ::testing::internal::CaptureStderr();
    // One copy comes from the chosen standard stream and one from the debugger output, so the same
    // text is captured twice.
    c->Write(Zel::LogWarn, "twice");
    std::fflush(stderr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "twice\r\ntwice\r\n");
}

TEST_F(ZelLog, SinkFlushAndLongLines)
{
    Init("-LogDisplayModuleName=off");
    Zel::LogFlushSink();
    EXPECT_EQ(Flushes(), 1);
    const std::string big(10000, 'x');
    // The message is 10000 + 1 + 10000 characters plus the line ending, 20003 in all, and must
    // reach the sink uncut in a single call.
    Quiet("Big")->Write(Zel::LogWarn, "%s|%s", big.c_str(), big.c_str());
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], big + "|" + big + "\r\n");

    Zel::LogSetSink(nullptr);
    // With no sink set, a flush has nobody to notify and the count stays at 1.
    Zel::LogFlushSink();
    EXPECT_EQ(Flushes(), 1);
}

TEST_F(ZelLog, LogWarningGoesToHolvar)
{
    Init("-LogDisplayModuleName=on");
    Quiet("Holvar");
    EXPECT_EQ(Zel::HolvarChannel(), Zel::GetLogChannel("HOLVAR"));
    // The argument itself contains "%s". It must come out unchanged, which shows that the finished
    // message is not used as a format string again.
    Zel::LogWarning("Track::Load> missing '%s'", "a%sb");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_NE(Lines()[0].find(" Warn "), std::string::npos);
    EXPECT_NE(Lines()[0].find("Holvar          : Track::Load> missing 'a%sb'\r\n"), std::string::npos);
}

} // namespace
