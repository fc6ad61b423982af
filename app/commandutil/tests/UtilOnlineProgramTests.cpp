// The program's online services against a content service of the test's own
// on 127.0.0.1 (TLS with the tests' CA), named in the user data folder's
// "online.txt".

#include "../../../libraries/holvarkernel/net/tests/LocalServers.h"
#include "tests/AppTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <csignal>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The servers' TLS layer writes to its socket directly.
const bool kBrokenPipesIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

constexpr const char* kListingPath = "/games/gamefiles/holvar/scripts/RecordManager/client.php";
constexpr const char* kProfileQuery =
    "/games/gamefiles/holvar/scripts/profile_details.php?SearchCriteria=12345&SearchType=1";

std::string Gzip(const std::string& text)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The record-manager page and one listing file.
class FakeContentService
{
public:
    bool Start()
    {
        const localserver::TestCertificates& tls = localserver::TestCertificates::Get();
        return tls.ok && m_server.Start(
                             [this](const localserver::HTTPRequest& request) {
                                 if (request.target.rfind(kListingPath, 0) == 0)
                                     return localserver::MakeReply(200, "timestamp \"T100\"\nfiles\n{\n  0 \"" +
                                                                            Base() + "/l/a.gz\"\n}\n");
                                 if (request.target == "/l/a.gz")
                                     return localserver::MakeReply(
                                         200, Gzip("a\n{\n  kuid <kuid:40:2>\n  name \"Listed wagon\"\n  catg \"TV\"\n"
                                                   "  size 12345\n  time 1700000000\n}\n"));
                                 return localserver::MakeReply(404, "");
                             },
                             tls.cert, tls.key);
    }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(m_server.Port()); }
    std::vector<std::string> Targets()
    {
        std::vector<std::string> targets;
        for (const localserver::HTTPRequest& request : m_server.Log())
            targets.push_back(request.target);
        return targets;
    }

private:
    localserver::HTTPServer m_server;
};

// The account service and its web site: the account login, the web login
// (which sets the session cookie the profile page needs) and the profile
// page naming user 12345. Only alice with her password logs in.
class FakeAccountSite
{
public:
    static constexpr const char* kUser = "alice";
    static constexpr const char* kPassword = "pw 4 alice";
    bool Start()
    {
        const localserver::TestCertificates& tls = localserver::TestCertificates::Get();
        return tls.ok &&
               m_server.Start(
                   [](const localserver::HTTPRequest& request) {
                       const std::string& t = request.target;
                       const bool known = t.find("username=alice&password=pw%204%20alice&") != std::string::npos;
                       if (t.rfind("/zorvia-login?", 0) == 0)
                           return localserver::MakeReply(200, known ? "cookie \"c00kie\"\n" : "error \"no\"\n");
                       if (t.rfind("/zorvia/iholvar/remote_login.php?", 0) == 0)
                           return known ? localserver::MakeReply(200, "cookie \"c00kie\"\n",
                                                                 "Set-Cookie: session=abc; path=/\r\n")
                                        : localserver::MakeReply(200, "error \"refused\"\n");
                       if (t == kProfileQuery && request.Header("Cookie").find("session=abc") != std::string::npos)
                           return localserver::MakeReply(200, "0\n{\n  result \"\"\n  profileid 77\n  userid 12345\n"
                                                              "  username \"Jane Roe\"\n}\n");
                       return localserver::MakeReply(200, "error \"not here\"\n");
                   },
                   tls.cert, tls.key);
    }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(m_server.Port()); }
    int Count(const std::string& target)
    {
        int n = 0;
        for (const localserver::HTTPRequest& request : m_server.Log())
            n += request.target == target ? 1 : 0;
        return n;
    }

private:
    localserver::HTTPServer m_server;
};

apptest::ProgramRun Vosk(const std::string& command, const std::string& out, const std::string& home)
{
    return apptest::RunProgram(VOSK_PROGRAM_PATH, {"--holvarutil", command, "--outfile", out, "--quit"}, home);
}

// A first run makes the user data folder; the services of the next runs
// are named there.
std::string PrepareUserData(const std::string& home, const std::string& online)
{
    const apptest::ProgramRun first = Vosk("version", home + "/first.txt", home);
    EXPECT_EQ(first.status, 0) << first.err;
    const std::string folder = apptest::OnlyUserDataFolder(home);
    if (!folder.empty())
        apptest::WriteFile(folder + "/online.txt", online);
    return folder;
}

TEST(UtilOnlineProgram, DownloadContentListingsFetchesTheListingAndItsFileAndTheNextRunGoesOnFromItsToken)
{
    FakeContentService service;
    ASSERT_TRUE(service.Start());
    vosktest::TempFolder home("vosk-online-home");
    const std::string folder =
        PrepareUserData(home.Path(), "content-host \"" + service.Base() + "\"\ntrust-file \"" +
                                         localserver::TestCertificates::Get().ca + "\"\nlisting-wait-seconds 30\n");
    ASSERT_FALSE(folder.empty());
    const std::string out = home.Path() + "/out.txt";

    apptest::ProgramRun run = Vosk("downloadcontentlistings", out, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(apptest::ReadFile(out), "; <NULL> : downloadcontentlistings\r\nOK (0 Errors, 0 Warnings)\r\n") << run.err;
    std::vector<std::string> targets = service.Targets();
    ASSERT_EQ(targets.size(), 2u) << run.err;
    EXPECT_EQ(targets[0], std::string(kListingPath) + "?LASTRECEIVEDFILE=0&FORMAT=4");
    EXPECT_EQ(targets[1], "/l/a.gz");

    // The listed asset is known to the database as one on the service.
    run = Vosk("status <kuid:40:2>", out, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string status = apptest::ReadFile(out);
    EXPECT_EQ(status, "; <NULL> : status \"<kuid:40:2>\"\r\n+ <kuid:40:2> : eiabDplmfou : TV : Listed wagon\r\n"
                      "OK (0 Errors, 0 Warnings)\r\n");

    // The token came back from the database file.
    run = Vosk("downloadcontentlistings", out, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    targets = service.Targets();
    ASSERT_GE(targets.size(), 3u) << run.err;
    EXPECT_EQ(targets[2], std::string(kListingPath) + "?LASTRECEIVEDFILE=T100&FORMAT=4");
}

TEST(UtilOnlineProgram, AnExtendedRepairStartsTheListingsOverFromTheBeginning)
{
    FakeContentService service;
    ASSERT_TRUE(service.Start());
    vosktest::TempFolder home("vosk-online-home");
    ASSERT_FALSE(PrepareUserData(home.Path(), "content-host \"" + service.Base() + "\"\ntrust-file \"" +
                                                  localserver::TestCertificates::Get().ca +
                                                  "\"\nlisting-wait-seconds 30\n")
                     .empty());
    const std::string out = home.Path() + "/out.txt";
    apptest::ProgramRun run = Vosk("downloadcontentlistings", out, home.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string first = std::string(kListingPath) + "?LASTRECEIVEDFILE=0&FORMAT=4";
    ASSERT_EQ(service.Targets().front(), first);

    // The repair drops the listing state the database file keeps: the
    // listings are asked for from the beginning again, by the listing thread
    // the repair resumes or by the next forced update.
    run = Vosk("repairdatabase extended", out, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    run = Vosk("downloadcontentlistings", out, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> targets = service.Targets();
    EXPECT_GE(std::count(targets.begin(), targets.end(), first), 2) << run.err;
}

TEST(UtilOnlineProgram, DownloadContentListingsReportsAnUnreachableServiceWithinItsBound)
{
    uint16_t port = 0;
    const int closed = localserver::ListenLoopback(port);
    ASSERT_GE(closed, 0);
    ::close(closed);
    vosktest::TempFolder home("vosk-online-home");
    ASSERT_FALSE(PrepareUserData(home.Path(), "content-host \"https://127.0.0.1:" + std::to_string(port) +
                                                  "\"\nlisting-wait-seconds 2\n")
                     .empty());
    const std::string out = home.Path() + "/out.txt";
    const auto started = std::chrono::steady_clock::now();
    const apptest::ProgramRun run = Vosk("downloadcontentlistings", out, home.Path());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(apptest::ReadFile(out),
              "; <NULL> : downloadcontentlistings\r\n"
              "! <NULL> : KOBTessary::UpdateListingsNow> the content service did not answer in time\r\n"
              "- <NULL> : Failed to update/validate Tessary content listings.\r\n"
              "OK (1 Errors, 1 Warnings)\r\n")
        << run.err;
}

// "authors" names the authors of the local content through the author name
// cache: "#<id>" at first, the account service's name once its profile page
// (behind the web login) has answered. The installation's base content (the
// built-in "base" package) is the maker's, "Belko", from the start.
TEST(UtilOnlineProgram, AuthorsShowsTheIdUntilTheServiceHasNamedTheAuthor)
{
    FakeContentService listings;
    ASSERT_TRUE(listings.Start());
    FakeAccountSite account;
    ASSERT_TRUE(account.Start());
    vosktest::TempFolder home("vosk-online-home");
    const std::string folder =
        PrepareUserData(home.Path(), "content-host \"" + listings.Base() + "\"\naccount-host \"" + account.Base() +
                                         "\"\nweb-host \"" + account.Base() + "\"\ntrust-file \"" +
                                         localserver::TestCertificates::Get().ca + "\"\nlisting-wait-seconds 30\n");
    ASSERT_FALSE(folder.empty());
    const std::string out = home.Path() + "/out.txt";
    const apptest::ProgramRun registered =
        Vosk(std::string("registeraccount ") + FakeAccountSite::kUser + " \"" + FakeAccountSite::kPassword + "\"", out,
             home.Path());
    ASSERT_EQ(registered.status, 0) << registered.err;
    std::filesystem::create_directories(folder + "/local/hash-00/by-jane");
    apptest::WriteFile(folder + "/local/hash-00/by-jane/config.txt",
                       "kuid <kuid:12345:104>\nkind \"scenery\"\nusername \"Jane's shed\"\nholvar-build 3.5\n");

    const apptest::ProgramRun first = apptest::RunProgram(
        VOSK_PROGRAM_PATH, {"--repairdatabase", "--holvarutil", "authors", "--outfile", out, "--quit"}, home.Path());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(apptest::ReadFile(out),
              "; <NULL> : authors\r\n+ <NULL> : #12345\r\n+ <NULL> : Belko\r\nOK (0 Errors, 0 Warnings)\r\n")
        << first.err;

    apptest::RunningProgram vosk(VOSK_PROGRAM_PATH, {}, home.Path());
    ASSERT_TRUE(vosk.Started());
    const uint32_t port = apptest::WaitForCommandPort(vosk, home.Path(), 30000);
    ASSERT_NE(port, 0u) << vosk.Err();
    apptest::EndpointClient client(port);
    ASSERT_TRUE(client.Connected());
    const std::string named =
        "; <NULL> : authors\r\n+ <NULL> : Belko\r\n+ <NULL> : jane roe\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n";
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((reply = client.Ask("authors\n")) != named && std::chrono::steady_clock::now() < deadline) {
        // Until the answer is in, the id stands for the author.
        ASSERT_EQ(reply, "; <NULL> : authors\r\n+ <NULL> : #12345\r\n+ <NULL> : Belko\r\nOK (0 Errors, 0 Warnings)\r\n= DONE "
                         "=\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(reply, named) << vosk.Err();
    EXPECT_GE(account.Count(kProfileQuery), 1) << vosk.Err();
    vosk.Signal(SIGTERM);
    EXPECT_EQ(vosk.Wait(30000), 0) << vosk.Err();
    // The password never went into the log.
    EXPECT_EQ(vosk.Err().find(FakeAccountSite::kPassword), std::string::npos);
}

TEST(UtilOnlineProgram, RegisterAccountKeepsThePasswordOutOfTheDatabaseFile)
{
    vosktest::TempFolder home("vosk-online-home");
    const std::string folder = PrepareUserData(home.Path(), "");
    ASSERT_FALSE(folder.empty());
    const std::string out = home.Path() + "/out.txt";
    const apptest::ProgramRun run = Vosk("registeraccount alice \"s3cret pw\"", out, home.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(apptest::ReadFile(out),
              "; <NULL> : registeraccount \"alice\" \"********\"\r\nOK (0 Errors, 0 Warnings)\r\n");
    EXPECT_EQ(run.err.find("s3cret"), std::string::npos);
    const std::string database = apptest::ReadFile(folder + "/assets.hdx");
    EXPECT_NE(database.find("alice"), std::string::npos);
    EXPECT_EQ(database.find("s3cret"), std::string::npos);
    const std::string login = folder + "/account-login.dat";
    struct stat info
    {};
    ASSERT_EQ(::stat(login.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(apptest::ReadFile(login).find("s3cret"), std::string::npos);
}

} // namespace
