#include "AppStopSignals.h"
#include "UtilBatchLines.h"
#include "UtilCommandContext.h"
#include "UtilCommandTestSupport.h"
#include "UtilCommandReply.h"
#include "UtilCommandServices.h"
#include "results/HolvarPropertyAssetID.h"
#include "TestSupport.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(UtilCommands, VersionHelpAndUnknownCommandsReplyAsTheClientExpects)
{
    Session session;
    EXPECT_EQ(session.Run("version"), "; <NULL> : version\r\n+ <NULL> : Build 76401\r\nOK (0 Errors, 0 Warnings)\r\n");
    EXPECT_EQ(session.Run("helpme"), "; <NULL> : helpme\r\n- <NULL> : Invalid argument specified: helpme\r\n"
                                     "OK (1 Errors, 0 Warnings)\r\n");
    EXPECT_EQ(session.Run("   \t "), "OK (0 Errors, 0 Warnings)\r\n");
    const std::string help = session.Run("HELP");
    EXPECT_NE(help.find("+ <NULL> : Welcome to the Holvar Util Tool!\r\n"), std::string::npos);
    EXPECT_NE(help.find("+ <NULL> : \tEe - The asset is open for edit.\r\n"), std::string::npos);
    // Argument counts are part of the name: these do not match.
    EXPECT_NE(session.Run("cd").find("Invalid argument specified: cd"), std::string::npos);
    EXPECT_NE(session.Run("quit now").find("Invalid argument specified: quit"), std::string::npos);
    EXPECT_NE(session.Run("sync 1").find("Invalid argument specified: sync"), std::string::npos);
}

TEST(UtilCommands, ParametersQuotesAndReferences)
{
    vosktest::EnvironmentGuard environment{"VOSK_UTIL_NAME", "NO_SUCH_VARIABLE"};
    environment.Set("VOSK_UTIL_NAME", "Ann Lee");
    environment.Unset("NO_SUCH_VARIABLE");
    Session session;
    ResultsLog& found = session.Context().NamedLog(CXString("found"));
    AddAsset(found, 5, 2);
    AddAsset(found, 1, 9);
    ResultsLog& other = session.Context().NamedLog(CXString("other"));
    AddAsset(other, 5, 2);
    struct Case
    {
        const char* line;
        const char* echo;
    };
    const Case cases[] = {
        {"echo a  b", "; <NULL> : echo \"a\" \"b\"\r\n+ <NULL> : a b \r\n"},
        {"echo $(env:NO_SUCH_VARIABLE)", "; <NULL> : echo \"\"\r\n+ <NULL> :  \r\n"},
        {"echo \"a$(env:VOSK_UTIL_NAME)b\"", "; <NULL> : echo \"aAnn Leeb\"\r\n+ <NULL> : aAnn Leeb \r\n"},
        {"echo $(env:VOSK_UTIL_NAME)", "; <NULL> : echo \"Ann\" \"Lee\"\r\n+ <NULL> : Ann Lee \r\n"},
        {"echo $(found)", "; <NULL> : echo \"<kuid:1:9>\" \"<kuid:5:2>\"\r\n"},
        {"echo \"$(found)\"", "; <NULL> : echo \"<kuid:1:9> <kuid:5:2>\"\r\n"},
        {"echo $(ed:found - other)", "; <NULL> : echo \"<kuid:1:9>\"\r\n"},
        {"echo $(ed:found & other)", "; <NULL> : echo \"<kuid:5:2>\"\r\n"},
        {"echo $(ed:found ^ other)", "; <NULL> : echo \"<kuid:1:9>\"\r\n"},
        {"echo $(ed:found & )", "; <NULL> : echo \"$(ed:found\" \"&\" \")\"\r\n"}, // malformed: left as written
        {"echo $(ed:found % other)", "; <NULL> : echo \"$(ed:found\" \"%\" \"other)\"\r\n"},
        {"echo $(ed: found)", "; <NULL> : echo \"$(ed:\" \"found)\"\r\n"},
        {"echo \"\" x", "; <NULL> : echo \"\" \"x\"\r\n"},
        {"echo $(unclosed", "; <NULL> : echo \"$(unclosed\"\r\n"},
    };
    for (const Case& c : cases) {
        const std::string reply = session.Run(c.line);
        EXPECT_EQ(reply.rfind(c.echo, 0), 0u) << c.line << "\n" << reply;
    }
    // An expansion is not expanded again.
    environment.Set("VOSK_UTIL_NAME", "$(env:HOME)");
    EXPECT_EQ(session.Run("echo $(env:VOSK_UTIL_NAME)").rfind("; <NULL> : echo \"$(env:HOME)\"", 0), 0u);
    const std::string unterminated = session.Run("echo \"open");
    EXPECT_NE(unterminated.find("- <NULL> : Unterminated quoted parameter.\r\n"), std::string::npos);
    EXPECT_NE(unterminated.find("+ <NULL> : open \r\n"), std::string::npos); // still runs
}

TEST(UtilCommands, BatchFilesTakeArgumentsAndStopAtDepthTwenty)
{
    vosktest::TempFolder folder("vosk-util");
    std::ofstream(folder / "t.txt", std::ios::binary) << "echo $(txt:arg0)\r\nset arg0 echo inner\nprint arg0";
    std::ofstream(folder / "self.txt", std::ios::binary) << "@" << (folder / "self.txt") << "\n";
    Session session;
    session.Context().SetCurrentFolder(CXString(folder.Path().c_str()));
    const std::string reply = session.Run("@t.txt a b");
    EXPECT_NE(reply.find("+ <NULL> : a \r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("+ <NULL> : inner \r\n"), std::string::npos) << reply;
    EXPECT_FALSE(session.Context().HasNamedLog(CXString("arg0"))); // the batch file's own logs are gone
    const std::string deep = session.Run("@self.txt");
    size_t refusals = 0;
    for (size_t at = deep.find("Batch recursion too deep."); at != std::string::npos;
         at = deep.find("Batch recursion too deep.", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 1u);
    EXPECT_NE(deep.find("OK (1 Errors"), std::string::npos);
    EXPECT_NE(session.Run("@missing.txt").find("Specified batch file does not exist: \""), std::string::npos);
}

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The batch line reader on its own, with a bound of 4: line ends of every
// kind end a line once, and each line comes with its kind.
TEST(UtilCommands, TheBatchLineReaderSplitsBoundsAndMarksLines)
{
    using Kind = UtilBatchLineReader::Kind;
    const struct
    {
        std::string input;
        std::vector<std::pair<Kind, std::string>> lines;
    } cases[] = {
        {"", {}},
        {"a", {{Kind::Command, "a"}}},
        {"a\r\nb\n\rc\rd\ne", {{Kind::Command, "a"}, {Kind::Command, "b"}, {Kind::Command, "c"}, {Kind::Command, "d"},
                               {Kind::Command, "e"}}},
        // LF, LF CR, CR.
        {"\n\n\r\r", {{Kind::Command, ""}, {Kind::Command, ""}, {Kind::Command, ""}}},
        {"\r\r\n\n", {{Kind::Command, ""}, {Kind::Command, ""}, {Kind::Command, ""}}},
        {"abcd\nabcde\nx", {{Kind::Command, "abcd"}, {Kind::TooLong, ""}, {Kind::Command, "x"}}},
        {std::string("a\0b\n\0", 5), {{Kind::HasNul, std::string("a\0b", 3)}, {Kind::HasNul, std::string(1, '\0')}}},
        {std::string(200000, 'z'), {{Kind::TooLong, ""}}},
    };
    for (const auto& c : cases) {
        CXStreamStaticBuffer stream;
        stream.Attach(const_cast<char*>(c.input.data()), c.input.size(), c.input.size());
        UtilBatchLineReader reader(&stream, 4);
        std::vector<std::pair<Kind, std::string>> lines;
        std::string line;
        Kind kind = Kind::Command;
        while (reader.Next(line, kind, [] { return false; }))
            lines.emplace_back(kind, line);
        EXPECT_EQ(lines, c.lines) << c.input.substr(0, 20);
    }
    // A stop asked for inside a long line ends the reading.
    const std::string endless(300000, 'z');
    CXStreamStaticBuffer stream;
    stream.Attach(const_cast<char*>(endless.data()), endless.size(), endless.size());
    UtilBatchLineReader reader(&stream, 4);
    std::string line;
    Kind kind = Kind::Command;
    int asked = 0;
    EXPECT_FALSE(reader.Next(line, kind, [&] { return ++asked == 2; }));
    EXPECT_EQ(asked, 2);
}

// Batch lines are bounded and checked as the endpoint's lines are: a line
// over the bound or holding a NUL is reported once and not run, and the
// lines after it still run.
TEST(UtilCommands, BatchLinesOverTheBoundOrHoldingANulAreRefusedAndTheRestRuns)
{
    const size_t bound = UtilCommandContext::kMaxBatchLine;
    const std::string atBound = "echo " + std::string(bound - 5, 'x');
    const struct
    {
        const char* name;
        std::string body;
        size_t tooLong;
        size_t nul;
        bool ranLong; // the long line at the bound was run
        const char* never; // what the refused line would have printed
    } cases[] = {
        {"one over the bound", "echo " + std::string(bound - 4, 'y') + "\necho after\n", 1, 0, false, "yyyy"},
        {"many MiB of NULs", std::string(3 * bound, '\0') + "\r\necho after", 1, 0, false, "holds a NUL"},
        {"at the bound", atBound + "\r\necho after\n", 0, 0, true, "Command line"},
        {"a NUL inside", std::string("echo a\0b\n", 9) + "echo after\n", 0, 1, false, "+ <NULL> : a \r\n"},
        {"a NUL at the end", std::string("echo ab\0\recho after", 19), 0, 1, false, "+ <NULL> : ab \r\n"},
    };
    vosktest::TempFolder folder("vosk-util");
    for (const auto& c : cases) {
        std::ofstream(folder / "lines.txt", std::ios::binary | std::ios::trunc) << c.body;
        Session session;
        session.Context().SetCurrentFolder(CXString(folder.Path().c_str()));
        const std::string reply = session.Run("@lines.txt");
        EXPECT_EQ(CountOf(reply, "- <NULL> : Command line too long.\r\n"), c.tooLong) << c.name;
        EXPECT_EQ(CountOf(reply, "- <NULL> : Command line holds a NUL character and is not run.\r\n"), c.nul)
            << c.name;
        EXPECT_EQ(CountOf(reply, "+ <NULL> : after \r\n"), 1u) << c.name;
        EXPECT_EQ(reply.find(c.never), std::string::npos) << c.name;
        EXPECT_EQ(reply.find(std::string(bound - 5, 'x')) != std::string::npos, c.ranLong) << c.name;
        const bool refused = c.tooLong + c.nul > 0;
        EXPECT_EQ(reply.find(refused ? "OK (1 Errors" : "OK (0 Errors") != std::string::npos, true)
            << c.name << ": " << reply.substr(reply.size() > 200 ? reply.size() - 200 : 0);
    }
}

// An endless line (a device that never ends a line) neither grows without
// bound nor holds off a stop signal: SIGTERM ends the batch.
TEST(UtilCommands, AStopSignalEndsABatchReadingAnEndlessLine)
{
    AppInstallStopSignals();
    Session session;
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(::getpid(), SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = session.Run("@/dev/zero");
    const auto took = std::chrono::steady_clock::now() - start;
    done.store(true);
    signaller.join();
    const bool pending = AppTakeStopSignal() == SIGTERM;
    AppRemoveStopSignals();
    EXPECT_TRUE(pending);
    EXPECT_LT(took, std::chrono::seconds(20));
    // The first bound's worth was reported, the rest cut short by the stop.
    EXPECT_LE(CountOf(reply, "Command line too long."), 1u);
    EXPECT_LT(reply.size(), 4096u);
}

TEST(UtilCommands, FlowControlByNamedLogs)
{
    Session session;
    session.Run("set found echo x");
    ResultsLog& found = session.Context().NamedLog(CXString("found"));
    AddAsset(found, 1, 2);
    EXPECT_NE(session.Run("ifhas found echo yes").find("+ <NULL> : yes \r\n"), std::string::npos);
    EXPECT_EQ(session.Run("ifnone found echo no").find("no \r\n"), std::string::npos);
    EXPECT_EQ(session.Run("iferr x echo bad"),
              "; <NULL> : iferr \"x\" \"echo\" \"bad\"\r\nOK (0 Errors, 0 Warnings)\r\n");
    session.Run("set broken nosuchcommand");
    EXPECT_NE(session.Run("iferr broken echo seen").find("+ <NULL> : seen \r\n"), std::string::npos);
    EXPECT_NE(session.Run("printerrors broken").find("- <NULL> : Invalid argument specified: nosuchcommand"),
              std::string::npos);
    EXPECT_EQ(session.Run("wait -1").find("OK (0"), session.Run("wait -1").find("OK (0"));
    EXPECT_NE(session.Run("abort stopping").find("- <NULL> : stopping \r\n"), std::string::npos);
    EXPECT_TRUE(session.Context().IsStopped());
}

TEST(UtilCommands, ReplyLinesFollowTheEntryText)
{
    ResultsLog log;
    CXTextBuilder two;
    two.AppendText("first\r\nsecond");
    log.AddEntry(ResultsLevelWarning, nullptr, two, nullptr);
    CXTextBuilder empty;
    log.AddEntry(ResultsLevelInformation, nullptr, empty, nullptr);
    AddAsset(log, 7, 8);
    const CXString reply = FormatResultsLogReply(log);
    EXPECT_EQ(std::string(reply.Text(), reply.Length()),
              "! <NULL> : first\r\n! <NULL> : second\r\n; <NULL> : \r\n+ <kuid:7:8> : asset\r\n"
              "OK (0 Errors, 1 Warnings)\r\n");
    EXPECT_TRUE(log.IsRead());
}

TEST(UtilCommands, AsyncJobsReportIntoTheirOwnLogAndSyncWaits)
{
    Session session;
    EXPECT_EQ(session.Run("async echo later").rfind("; <NULL> : async \"echo\" \"later\"\r\nOK (0", 0), 0u);
    // What the job reported comes with the reply to "sync".
    EXPECT_EQ(session.Run("sync"), "; <NULL> : sync\r\n+ <NULL> : later \r\n"
                                   "OK (0 Errors, 0 Warnings)\r\n");
    EXPECT_EQ(session.Run("sync"), "; <NULL> : sync\r\nOK (0 Errors, 0 Warnings)\r\n");
}

} // namespace
