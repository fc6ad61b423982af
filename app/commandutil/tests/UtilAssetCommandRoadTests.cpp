/*
 * Drives the asset commands from outside, either as lines sent over a loopback socket to a command
 * endpoint or as arguments of the real program started as a child process. Both ways run the same
 * listing commands and must match the same file, listings.txt. Ask sends one line and collects its
 * reply up to the end marker; the program tests read the report that the run writes to its
 * outfile. The program tests share a temporary home between runs, so what a later run finds must
 * have been stored there by an earlier one.
 */
#include "HolvarComandLineUtil_Endpoint.h"
#include "NetTestSupport.h"
#include "UtilCommandServices.h"
#include "database/KOBAssetValidator.h"
#include "entry/NIMAssetValidator.h"
#include "entry/NIMValidateAsset.h"
#include "assetapi/KOBAssetInfo.h"
#include "index/AssetIndex.h"
#include "net/CXStreamTCP.h"
#include "net/CXTCPServerDaemon.h"
#include "tests/AppTestSupport.h"

#include "ThreeAssetFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The asset commands end to end: another process's lines over the local TCP
// endpoint, and the program's own command line.

namespace {

std::string Golden(const char* name)
{
    return apptest::ReadFile(std::string(VOSK_SOURCE_DIR) + "/app/commandutil/tests/golden/" + name);
}

// One reply, up to and with "= DONE =" (bounded in time).
std::string Ask(int fd, const std::string& line)
{
    const std::string sent = line + "\r\n";
    // MSG_NOSIGNAL turns a connection closed by the other side into an error return; without it
    // the signal SIGPIPE would end the test program.
    if (::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) != ssize_t(sent.size()))
        return "(not sent)";
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The whole reply is searched each time, because the end marker may arrive split over two
    // reads.
    while (reply.find("= DONE =\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        // The wait lasts 100 ms at most, so the deadline is checked again even if no data comes.
        if (::poll(&wait, 1, 100) != 1)
            continue;
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means that the other side closed the connection and a negative value an error. The
        // part received so far is returned, and the caller sees that the end marker is missing.
        if (n <= 0)
            break;
        reply.append(buffer, size_t(n));
    }
    return reply;
}

class UserFolder : public UtilCommandServices
{
public:
    // The services stand registered while this object lives, so it is made after the database
    // whose folder it names and goes before it.
    explicit UserFolder(std::string user) : m_user(std::move(user)) { Install(this); }
    ~UserFolder() override { Install(nullptr); }
    CXString GetUserDataFolder() override { return CXString(m_user.c_str()); }

private:
    std::string m_user;
};

// The endpoint closes each reply with the marker and the program's outfile has none; cutting it
// off lets both be compared with the same golden file. A reply without the marker is returned
// whole.
std::string WithoutDone(const std::string& reply)
{
    const size_t done = reply.rfind("= DONE =\r\n");
    return done == std::string::npos ? reply : reply.substr(0, done);
}

} // namespace

TEST(AssetCommandRoads, OverTheEndpointTheFixtureInstallsAndListsAsTheGoldenRepliesSay)
{
    vosktest::ThreeAssetDatabase database(false);
    ASSERT_TRUE(database.Ready());
    UserFolder services(database.User());
    ASSERT_TRUE(NIMLib::Initialise(CXString(VOSK_RESOURCES_DIR)));
    NIMLib::AssetValidator validator;
    KOBAssetValidator* previous = KOBAssetValidator::Install(&validator);
    // Port 0 asks the system for a free port, so tests running side by side do not collide; Port()
    // then tells the one to connect to.
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    ASSERT_NE(daemon.Port(), 0);
    const int fd = nettest::ConnectLoopback(daemon.Port());
    ASSERT_GE(fd, 0);

    const std::string installed = Ask(fd, "installfrompath \"" + database.Source() + "\"");
    EXPECT_NE(installed.find("+ <kuid2:400:102:1> : $kob_installed\r\n"), std::string::npos) << installed;
    EXPECT_NE(installed.find("OK (0 Errors, 0 Warnings)\r\n= DONE =\r\n"), std::string::npos) << installed;
    std::string replies;
    // The replies are joined in this order and compared as one text, so the order of the lines
    // must stay that of listings.txt.
    for (const std::string& line :
         {std::string("list <kuid:400:101> <kuid2:400:102:1> <kuid:400:103>"), std::string("status <kuid:400:101>"),
          std::string("status <kuid2:400:102:1>"), std::string("status <kuid:400:103>"),
          std::string("filterbystatus IL <kuid:400:101> <kuid2:400:102:1> <kuid:400:103>"),
          std::string("filterbystatus il <kuid:400:101> <kuid2:400:102:1>")}) {
        const std::string reply = Ask(fd, line);
        // The marker with its line break is ten characters long, so the reply must end with it
        // exactly.
        EXPECT_EQ(reply.substr(reply.size() - 10), "= DONE =\r\n") << line;
        replies += WithoutDone(reply);
    }
    EXPECT_EQ(replies, Golden("listings.txt"));

    // A session's named logs feed the next commands: edit, status, commit.
    EXPECT_NE(Ask(fd, "set mine list <kuid:400:101>").find("OK (0 Errors"), std::string::npos);
    EXPECT_NE(Ask(fd, "edit $(mine)").find("+ <kuid:400:101> : $kob_log_openforedit_success\r\n"), std::string::npos);
    EXPECT_NE(Ask(fd, "status <kuid:400:101>").find("+ <kuid:400:101> : EIabdpLmfou : "), std::string::npos);
    EXPECT_NE(Ask(fd, "commit $(mine)").find("+ <kuid:400:101> : $kob_log_commit_success\r\n"), std::string::npos);
    // The first letter shows the edit state: E while the asset is open, as two lines above, and e
    // once it is committed.
    EXPECT_NE(Ask(fd, "status <kuid:400:101>").find("+ <kuid:400:101> : eIabdpLmfou : "), std::string::npos);
    ::close(fd);
    KOBAssetValidator::Install(previous);
}

TEST(AssetCommandRoads, TheProgramsListOnAFreshUserFolderEndsWithoutErrors)
{
    vosktest::TempFolder home("vosk-util-home");
    const std::string out = home.Path() + "/out.txt";
    // Each run starts a separate process with the temporary home, and "--quit" makes it end after
    // the command so that its status and report can be read.
    const apptest::ProgramRun run =
        apptest::RunProgram(VOSK_PROGRAM_PATH, {"--holvarutil", "list", "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(apptest::ReadFile(out), "; <NULL> : list\r\nOK (0 Errors, 0 Warnings)\r\n") << run.err;
}

TEST(AssetCommandRoads, TheProgramInstallsFromAPathAndLaterRunsListAsTheGoldenRepliesSay)
{
    vosktest::TempFolder home("vosk-util-home");
    const std::string source = vosktest::ThreeAssetSourceFolder();
    const std::string out = home.Path() + "/out.txt";
    apptest::ProgramRun run = apptest::RunProgram(
        VOSK_PROGRAM_PATH, {"--holvarutil", "installfrompath \"" + source + "\"", "--outfile", out, "--quit"},
        home.Path());
    std::string report = apptest::ReadFile(out);
    EXPECT_EQ(run.status, 0) << report << run.err;
    EXPECT_NE(report.find("OK (0 Errors, 0 Warnings)\r\n"), std::string::npos) << report << run.err;

    // Each later run finds the assets; its report is the line's reply.
    std::string replies;
    // One process runs per line, and all of them write to the same outfile. Each run must replace
    // the report before it, or the joined text would hold earlier replies twice.
    for (const char* line : {"list <kuid:400:101> <kuid2:400:102:1> <kuid:400:103>", "status <kuid:400:101>",
                             "status <kuid2:400:102:1>", "status <kuid:400:103>",
                             "filterbystatus IL <kuid:400:101> <kuid2:400:102:1> <kuid:400:103>",
                             "filterbystatus il <kuid:400:101> <kuid2:400:102:1>"}) {
        run = apptest::RunProgram(VOSK_PROGRAM_PATH, {"--holvarutil", line, "--outfile", out, "--quit"}, home.Path());
        EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
        replies += apptest::ReadFile(out);
    }
    EXPECT_EQ(replies, Golden("listings.txt"));
}

// The generator's base lives in the user settings the database keeps: a
// later run goes on from the KUID the earlier one handed out.
TEST(AssetCommandRoads, GenerateKUIDInALaterRunGoesOnFromTheEarlierOne)
{
    vosktest::TempFolder home("vosk-util-home");
    const std::string out = home.Path() + "/out.txt";
    std::vector<KUID> handedOut;
    for (int run = 0; run < 2; ++run) {
        const apptest::ProgramRun program = apptest::RunProgram(
            VOSK_PROGRAM_PATH, {"--holvarutil", "generatekuid", "--outfile", out, "--quit"}, home.Path());
        EXPECT_EQ(program.status, 0) << program.err;
        const std::string report = apptest::ReadFile(out);
        const std::string head = "; <NULL> : generatekuid\r\n+ <NULL> : ";
        // The ASSERTs in this loop leave the test on a bad report; that keeps the reads of
        // handedOut[0] and handedOut[1] below from running with fewer than two entries.
        ASSERT_EQ(report.rfind(head, 0), 0u) << report;
        const size_t end = report.find("\r\n", head.size());
        ASSERT_NE(end, std::string::npos) << report;
        // The KUID is the text between the fixed head and the next line break.
        const KUID kuid = KUID::Parse(report.substr(head.size(), end - head.size()).c_str(), true);
        ASSERT_FALSE(kuid.IsNull()) << report;
        handedOut.push_back(kuid);
    }
    EXPECT_EQ(handedOut[1].userId, handedOut[0].userId);
    // Two runs must give neighbouring numbers: if the first hands out content number n, the second
    // gives n + 1 under the same user number. A base kept only in memory would start again at the
    // same value.
    EXPECT_EQ(handedOut[1].contentId, handedOut[0].contentId + 1);
}

// Two other processes at once: each session's commands run on its own
// thread against the one database.
TEST(AssetCommandRoads, TwoSessionsEditAndCommitDifferentAssetsAtTheSameTime)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    UserFolder services(database.User());
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    ASSERT_NE(daemon.Port(), 0);
    // Two connections give two sessions, so neither one's commands wait for the other's replies.
    const int a = nettest::ConnectLoopback(daemon.Port());
    const int b = nettest::ConnectLoopback(daemon.Port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::string repliesA;
    std::string repliesB;
    // Each thread uses its own socket and its own string and no lock is needed; the strings are
    // read only after both joins.
    std::thread first([&] {
        for (const char* line : {"edit <kuid:400:101>", "commit <kuid:400:101>", "status <kuid:400:101>"})
            repliesA += Ask(a, line);
    });
    std::thread second([&] {
        for (const char* line : {"edit <kuid2:400:102:1>", "commit <kuid2:400:102:1>", "status <kuid2:400:102:1>"})
            repliesB += Ask(b, line);
    });
    first.join();
    second.join();
    for (const std::string* replies : {&repliesA, &repliesB}) {
        // A "- " anywhere would be an error line. None of the commands sent contains that text, so
        // the echo lines cannot set it off.
        EXPECT_EQ(replies->find("- "), std::string::npos) << *replies;
        EXPECT_NE(replies->find("$kob_log_commit_success"), std::string::npos) << *replies;
        // The small e says that the asset was closed again when its own session asked, after the
        // commit.
        EXPECT_NE(replies->find(" : eIabdpLm"), std::string::npos) << *replies;
    }
    EXPECT_FALSE(KOBIsAssetOpenForEdit(KUID(400, 101, 0)));
    EXPECT_FALSE(KOBIsAssetOpenForEdit(KUID(400, 102, 1)));
    ::close(a);
    ::close(b);
}
