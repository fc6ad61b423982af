#include "NetTestFixture.h"
#include "ScriptedStream.h"
#include "ftp/FTPConnection.h"
#include "time/CXTestClock.h"

#include <atomic>
#include <sys/stat.h>

using namespace nettestfixture;
using localserver::HTTPReply;
using localserver::HTTPRequest;
using localserver::MakeReply;

namespace {

TEST(FTPConnection, PassivePortAndRepliesTable)
{
    const struct
    {
        const char* reply;
        bool ok;
        uint16_t port;
    } cases[] = {
        {"227 Entering Passive Mode (10,0,0,1,19,137)\r\n", true, 5001},
        {"227 Entering Passive Mode (127,0,0,1,0,0)\r\n", false, 0},
        {"227 Entering Passive Mode (1,2,3)\r\n", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        FTPConnection connection("h", 21);
        connection.AttachStream(std::make_unique<ScriptedStream>(c.reply));
        ASSERT_TRUE(connection.ReadReply(227));
        uint16_t port = 0;
        EXPECT_EQ(connection.ParsePassivePort(port), c.ok);
        if (c.ok) {
            EXPECT_EQ(port, c.port);
        }
    }
    FTPConnection multi("h", 21);
    multi.AttachStream(std::make_unique<ScriptedStream>("230-Hello\r\n230-again\r\n230 in\r\n"));
    EXPECT_TRUE(multi.ReadReply(230));
    FTPConnection wrong("h", 21);
    wrong.AttachStream(std::make_unique<ScriptedStream>("230-Hello\r\n530 no\r\n"));
    EXPECT_FALSE(wrong.ReadReply(230));
}

class FTPTest : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(server.Start({{"/pub/file.bin", Pattern(0, 50000)}}, "vosk", "p4ss"));
    }
    std::string Base() const { return "ftp://vosk:p4ss@127.0.0.1:" + std::to_string(server.Port()); }
    localserver::FTPServer server;
};

TEST_F(FTPTest, RetrievesOverPassiveMode)
{
    DownloadTask* task = manager->RequestDownload(URL(Base() + "/pub/file.bin"), 0, 0);
    EXPECT_EQ(ReadFile(Finish(task)), Pattern(0, 50000));
    EXPECT_EQ(task->GetBytesExpected(), 50000u);
    manager->ReleaseDownload(task, false);
    const auto commands = server.Commands();
    const std::vector<std::string> expected = {"user vosk", "pass p4ss", "type i", "pasv", "size /pub/file.bin",
                                               "retr /pub/file.bin"};
    ASSERT_GE(commands.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + long(expected.size())), expected);
    manager->Update();
    // The index keeps no password.
    EXPECT_EQ(ReadFile(Folder() + "/cachefile.txt").find("p4ss"), std::string::npos);
}

TEST_F(FTPTest, BytesAreCountedAsTheyArrive)
{
    std::atomic<bool> go{false};
    server.SetPause(100, [&] { WaitFor([&] { return go.load(); }, 5000); });
    DownloadTask* task = manager->RequestDownload(URL(Base() + "/pub/file.bin"), 0, 0);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(WaitFor([&] { return task->GetBytesReceived() == 100; }, 3000));
    EXPECT_EQ(task->GetBytesExpected(), 50000u);
    go = true;
    EXPECT_EQ(ReadFile(Finish(task)), Pattern(0, 50000));
    manager->ReleaseDownload(task, false);
}

TEST_F(FTPTest, APartialFileResumesWithRest)
{
    const CXURL url = URL(Base() + "/pub/file.bin");
    const std::string partial = manager->MakeCachePath(url);
    std::ofstream(partial, std::ios::binary) << Pattern(0, 12345);
    manager->RecordCacheEntry(url, partial, false, 12345);
    DownloadTask* task = manager->RequestDownload(url, 0, 0);
    EXPECT_EQ(Finish(task), partial);
    EXPECT_EQ(ReadFile(partial), Pattern(0, 50000));
    manager->ReleaseDownload(task, false);
    const auto commands = server.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "rest 12345"), commands.end());
}

TEST_F(FTPTest, AnIdleConnectionIsCheckedAndUsedAgain)
{
    for (int i = 0; i < 2; ++i) {
        DownloadTask* task = manager->RequestDownload(URL(Base() + "/pub/file.bin"), DownloadTask::kBypassCache, 0);
        EXPECT_EQ(ReadFile(Finish(task)), Pattern(0, 50000));
        manager->ReleaseDownload(task, false);
        manager->Update();
    }
    EXPECT_EQ(server.Connections(), 1);
    const auto commands = server.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "PWD"), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "retr /pub/file.bin"), 2);
}

TEST_F(FTPTest, AWrongPasswordFailsWithThree)
{
    DownloadTask* task = manager->RequestDownload(
        URL("ftp://vosk:wrong@127.0.0.1:" + std::to_string(server.Port()) + "/pub/file.bin"), 0, 0);
    EXPECT_EQ(Finish(task), "");
    EXPECT_EQ(task->GetError(), 3);
    manager->ReleaseDownload(task, false);
    DownloadTask* missing = manager->RequestDownload(URL(Base() + "/pub/none.bin"), 0, 0);
    EXPECT_EQ(Finish(missing), "");
    EXPECT_EQ(missing->GetError(), 4);
    manager->ReleaseDownload(missing, false);
}

class HTTPSTest : public DownloadFixture
{
protected:
    void SetUp() override
    {
        if (!localserver::TestCertificates::Get().ok)
            GTEST_SKIP() << "the openssl tool could not make the test certificates";
        DownloadFixture::SetUp();
        ASSERT_TRUE(manager->SetTrustFile(certs.ca));
    }
    bool StartServer(const std::string& cert, const std::string& key)
    {
        return server.Start(
            [this](const HTTPRequest& request) {
                if (request.target == "/missing")
                    return MakeReply(404, "no");
                if (request.target == "/down")
                    return MakeReply(302, "", "Location: http://127.0.0.1:" + std::to_string(plain.Port()) + "/x\r\n");
                // Two redirects on the same server, each with a body.
                if (request.target == "/hop1")
                    return MakeReply(302, "Moved", "Location: /hop2\r\n");
                if (request.target == "/hop2") {
                    HTTPReply reply;
                    reply.bytes = "HTTP/1.1 302 Found\r\nLocation: /hop3\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  "5\r\nMoved\r\n0\r\n\r\n";
                    return reply;
                }
                // A body that runs to the end of the connection, closed
                // with the TLS close notice or cut under the session.
                if (request.target == "/toclose" || request.target == "/cut") {
                    HTTPReply reply;
                    reply.bytes = "HTTP/1.1 200 OK\r\n\r\nall of it";
                    reply.close = true;
                    reply.cutTLS = request.target == "/cut";
                    return reply;
                }
                return MakeReply(200, "secure" + request.target + "|" + request.Header("Cookie"));
            },
            cert, key);
    }
    std::string Base(const char* host = "localhost") const
    {
        return std::string("https://") + host + ":" + std::to_string(server.Port());
    }
    const localserver::TestCertificates& certs = localserver::TestCertificates::Get();
    localserver::HTTPServer server;
    localserver::HTTPServer plain;
};

TEST_F(HTTPSTest, AVerifiedServerServesTheFile)
{
    ASSERT_TRUE(StartServer(certs.cert, certs.key));
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        DownloadTask* task = manager->RequestDownload(URL(Base(host) + "/a.bin"), 0, 0);
        EXPECT_EQ(ReadFile(Finish(task)), "secure/a.bin|");
        manager->ReleaseDownload(task, false);
    }
}

TEST_F(HTTPSTest, ACertificateForAnotherHostIsRefused)
{
    ASSERT_TRUE(StartServer(certs.otherCert, certs.otherKey));
    DownloadTask* task = manager->RequestDownload(URL(Base() + "/a.bin"), 0, 0);
    EXPECT_EQ(Finish(task), "");
    // Refused by the TLS check: said so, and not asked again.
    EXPECT_EQ(task->GetError(), 1);
    EXPECT_EQ(server.Requests(), 0);
    EXPECT_EQ(server.Connections(), 1);
    manager->ReleaseDownload(task, false);
}

TEST_F(HTTPSTest, SameServerRedirectsWithBodiesAreFollowed)
{
    ASSERT_TRUE(StartServer(certs.cert, certs.key));
    DownloadTask* task = manager->RequestDownload(URL(Base() + "/hop1"), 0, 0);
    EXPECT_EQ(ReadFile(Finish(task)), "secure/hop3|");
    EXPECT_EQ(task->GetError(), 0);
    EXPECT_EQ(task->RedirectCount(), 2);
    const auto log = server.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].target, "/hop3");
    manager->ReleaseDownload(task, false);
}

TEST_F(HTTPSTest, ABodyToTheEndIsWholeOnlyWithTheCloseNotice)
{
    ASSERT_TRUE(StartServer(certs.cert, certs.key));
    const struct
    {
        const char* path;
        bool whole;
    } cases[] = {{"/toclose", true}, {"/cut", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DownloadTask* task = manager->RequestDownload(URL(Base() + c.path), 0, 0);
        const std::string result = Finish(task);
        if (c.whole) {
            EXPECT_EQ(ReadFile(result), "all of it");
            EXPECT_EQ(task->GetError(), 0);
        } else {
            EXPECT_EQ(result, "");
            EXPECT_NE(task->GetError(), 0);
        }
        manager->ReleaseDownload(task, false);
    }
}

TEST_F(HTTPSTest, TheLoginReplyIsTheUsersAloneFromItsFirstByte)
{
    struct Source : DownloadLoginSource
    {
        void GetLoginCredentials(std::string& user, std::string& password) override
        {
            user = "driver";
            password = "pw";
        }
    } source;
    std::atomic<bool> go{false};
    ASSERT_TRUE(server.Start(
        [&](const HTTPRequest&) {
            HTTPReply reply;
            reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\ncookie";
            reply.pause = [&] { WaitFor([&] { return go.load(); }, 5000); };
            reply.fill = 14;
            return reply;
        },
        certs.cert, certs.key));
    manager->SetWebHosts(URL(Base()), URL(Base()));
    manager->SetLoginSource(&source);
    DownloadTask* task = manager->RequestDownload(URL("vylogin://"), DownloadTask::kBypassCache, -1);
    ASSERT_NE(task, nullptr);
    const std::string path = task->GetLocalPath();
    // The body is still on its way once the file is there.
    EXPECT_TRUE(WaitFor([&] { return server.Requests() == 1 && std::filesystem::exists(path); }));
    struct stat info
    {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    go = true;
    Finish(task);
    manager->ReleaseDownload(task, false);
    manager->SetLoginSource(nullptr);
}

TEST_F(HTTPSTest, ARefusalIsNotAskedAgain)
{
    ASSERT_TRUE(StartServer(certs.cert, certs.key));
    DownloadTask* task = manager->RequestDownload(URL(Base() + "/missing"), 0, 0);
    EXPECT_EQ(Finish(task), "");
    EXPECT_EQ(task->GetError(), 4);
    EXPECT_EQ(server.Requests(), 1);
    manager->ReleaseDownload(task, false);
}

TEST_F(HTTPSTest, NeverRedirectedToPlainHTTP)
{
    ASSERT_TRUE(plain.Start([](const HTTPRequest&) { return MakeReply(200, "plain"); }));
    ASSERT_TRUE(StartServer(certs.cert, certs.key));
    DownloadTask* task = manager->RequestDownload(URL(Base() + "/down"), 0, 0);
    EXPECT_EQ(Finish(task), "");
    EXPECT_EQ(task->GetError(), 4);
    EXPECT_EQ(plain.Requests(), 0);
    manager->ReleaseDownload(task, false);
}

TEST_F(HTTPSTest, StoredCookiesGoOverHTTPSOnly)
{
    ASSERT_TRUE(StartServer(certs.cert, certs.key));
    ASSERT_TRUE(plain.Start([](const HTTPRequest& request) { return MakeReply(200, request.Header("Cookie")); }));
    HTTPCookieJar jar;
    jar.url = URL("https://localhost");
    jar.Store("session=s3cret; Path=/");
    manager->SetCookieJar(jar);
    DownloadTask* secure = manager->RequestDownload(URL(Base() + "/c.bin"), 0, 0);
    EXPECT_EQ(ReadFile(Finish(secure)), "secure/c.bin|session=s3cret");
    manager->ReleaseDownload(secure, false);
    DownloadTask* open = manager->RequestDownload(URL("http://localhost:" + std::to_string(plain.Port()) + "/c.bin"), 0, 0);
    EXPECT_EQ(ReadFile(Finish(open)), "");
    EXPECT_EQ(plain.Requests(), 1);
    manager->ReleaseDownload(open, false);
}

TEST_F(HTTPSTest, TheTunnelCarriesTLS)
{
    ASSERT_TRUE(StartServer(certs.cert, certs.key));
    localserver::ConnectProxy proxy;
    ASSERT_TRUE(proxy.Start());
    manager->SetHTTPProxy("127.0.0.1", proxy.Port());
    DownloadTask* task = manager->RequestDownload(URL(Base() + "/t.bin"), 0, 0);
    EXPECT_EQ(ReadFile(Finish(task)), "secure/t.bin|");
    EXPECT_EQ(proxy.LastTarget(), "localhost:" + std::to_string(server.Port()));
    manager->ReleaseDownload(task, false);
}

class DNSResolverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DNSResolver::Enable();
        DNSResolver::ClearCache();
        DNSResolver::SetLookUp([this](const std::string& host, CXSocketAddress& address) {
            ++lookUps;
            if (host == "good.example") {
                address.FromText("10.1.2.3", 0);
                return true;
            }
            return DNSResolver::SystemLookUp(host == "dead.example" ? "" : host, address);
        });
    }
    void TearDown() override
    {
        DNSResolver::SetLookUp(nullptr);
        DNSResolver::ClearCache();
    }
    std::atomic<int> lookUps{0};
};

TEST_F(DNSResolverTest, AnswersAreKeptAndTakeTheNewPort)
{
    CXSocketAddress address;
    ASSERT_TRUE(DNSResolver::Resolve("good.example", 80, address));
    EXPECT_EQ(std::string(address.ToText().Text()), "10.1.2.3");
    EXPECT_EQ(address.Port(), 80);
    ASSERT_TRUE(DNSResolver::Resolve("good.example", 8443, address));
    EXPECT_EQ(address.Port(), 8443);
    EXPECT_EQ(lookUps.load(), 1);
    for (const char* name : {"localhost", "LocalHost"}) {
        ASSERT_TRUE(DNSResolver::Resolve(name, 21, address));
        EXPECT_EQ(std::string(address.ToText().Text()), "127.0.0.1");
        EXPECT_EQ(address.Port(), 21);
    }
    EXPECT_EQ(lookUps.load(), 3);
}

TEST_F(DNSResolverTest, AFailureIsRememberedForFifteenSeconds)
{
    CXTestClock clock;
    clock.Install();
    CXSocketAddress address;
    address.FromText("1.2.3.4", 5);
    EXPECT_FALSE(DNSResolver::Resolve("dead.example", 80, address));
    EXPECT_FALSE(address.IsSet());
    EXPECT_EQ(lookUps.load(), 1);
    clock.AdvanceMillis(14999);
    EXPECT_FALSE(DNSResolver::Resolve("dead.example", 80, address));
    EXPECT_EQ(lookUps.load(), 1);
    clock.AdvanceMillis(2);
    EXPECT_FALSE(DNSResolver::Resolve("dead.example", 80, address));
    EXPECT_EQ(lookUps.load(), 2);
}

TEST_F(DNSResolverTest, ASlowLookUpFailsItsCallerAfterTheWait)
{
    CXTestClock clock;
    clock.Install();
    // Shared with the resolver thread, which may still run it after the test.
    auto release = std::make_shared<std::atomic<bool>>(false);
    DNSResolver::SetLookUp([release](const std::string&, CXSocketAddress& address) {
        WaitFor([&] { return release->load(); }, 5000);
        address.FromText("10.0.0.9", 0);
        return true;
    });
    std::thread mover([&] {
        // The caller's deadline passes on the test clock, not in real time.
        WaitFor([&] { return false; }, 50);
        clock.AdvanceMillis(DNSResolver::kWaitMillis + 1);
    });
    CXSocketAddress address;
    EXPECT_FALSE(DNSResolver::Resolve("slow.example", 80, address));
    mover.join();
    *release = true;
    // The late answer is dropped and the failure stands.
    EXPECT_FALSE(DNSResolver::Resolve("slow.example", 80, address));
}

} // namespace
