#include "NetTestFixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

using namespace nettestfixture;
using localserver::HTTPReply;
using localserver::HTTPRequest;
using localserver::MakeReply;

namespace {

std::string Base(uint16_t port, const char* host = "127.0.0.1")
{
    return std::string("http://") + host + ":" + std::to_string(port);
}

// Serves the pattern with ranges; "/cut" stops after 400 of 1000 bytes once.
HTTPReply PatternReply(const HTTPRequest& request, std::atomic<int>& cuts)
{
    const uint64_t size = 1000;
    const std::string range = request.Header("Range");
    uint64_t from = 0;
    if (range.rfind("bytes=", 0) == 0)
        from = std::stoull(range.substr(6));
    HTTPReply reply;
    if (from > 0) {
        reply.bytes = "HTTP/1.1 206 Partial\r\nContent-Length: " + std::to_string(size - from) +
                      "\r\nContent-Range: bytes " + std::to_string(from) + "-999/1000\r\n\r\n" +
                      Pattern(from, size - from);
        return reply;
    }
    if (request.target == "/cut.bin" && cuts++ == 0) {
        reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Pattern(0, 400);
        reply.closeEarly = true;
        return reply;
    }
    if (request.target == "/chunked.bin") {
        reply.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + Pattern(0, size) + "\r\n0\r\n\r\n";
        return reply;
    }
    if (request.target == "/missing.bin")
        return MakeReply(404, "no");
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Pattern(0, size);
    return reply;
}

class DownloadManagerTest : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(server.Start([this](const HTTPRequest& request) { return PatternReply(request, cuts); }));
    }
    std::atomic<int> cuts{0};
    localserver::HTTPServer server;
};

TEST_F(DownloadManagerTest, PlainAndChunkedBodiesLandInTheCacheFolder)
{
    for (const char* path : {"/plain.bin", "/chunked.bin"}) {
        SCOPED_TRACE(path);
        DownloadTask* task = manager->RequestDownload(URL(Base(server.Port()) + path), 0, 0);
        const std::string result = Finish(task);
        EXPECT_EQ(task->GetError(), 0);
        EXPECT_EQ(ReadFile(result), Pattern(0, 1000));
        EXPECT_EQ(std::filesystem::path(result).parent_path(), std::filesystem::path(Folder()));
        EXPECT_EQ(std::filesystem::path(result).extension(), ".bin");
        // A chunked body states no size, so its progress stays unknown (0).
        EXPECT_FLOAT_EQ(task->GetProgress(), std::string(path) == "/plain.bin" ? 1.0f : 0.0f);
        EXPECT_EQ(task->GetBytesReceived(), 1000u);
        // The finished transfer gives its connection back to the pool.
        EXPECT_TRUE(WaitFor([&] { return manager->IdleHTTPConnections() == 1; }));
        manager->ReleaseDownload(task, false);
    }
    EXPECT_EQ(server.Connections(), 1);
    manager->Update();
    EXPECT_EQ(manager->FinishedTasks(), 2u);
}

TEST_F(DownloadManagerTest, ABrokenDownloadResumesWithARange)
{
    const CXURL url = URL(Base(server.Port()) + "/cut.bin");
    DownloadTask* first = manager->RequestDownload(url, 0, 0);
    EXPECT_EQ(Finish(first), "");
    EXPECT_NE(first->GetError(), 0);
    EXPECT_EQ(first->GetBytesReceived(), 400u);
    manager->ReleaseDownload(first, false);
    manager->Update();
    EXPECT_EQ(manager->GetCachedSize(url), 400u);

    DownloadTask* second = manager->RequestDownload(url, 0, 0);
    ASSERT_NE(second, nullptr);
    const std::string result = Finish(second);
    EXPECT_EQ(ReadFile(result), Pattern(0, 1000));
    const auto log = server.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Header("Range"), "bytes=400-");
    manager->ReleaseDownload(second, false);
}

TEST_F(DownloadManagerTest, TheIndexIsWrittenAndARepeatIsServedWithoutNetwork)
{
    const CXURL url = URL(Base(server.Port()) + "/Data/File.bin");
    DownloadTask* task = manager->RequestDownload(url, 0, 0);
    const std::string result = Finish(task);
    manager->ReleaseDownload(task, false);
    manager->Update();
    const std::string index = ReadFile(Folder() + "/cachefile.txt");
    EXPECT_NE(index.find("/Data/File.bin"), std::string::npos);
    EXPECT_NE(index.find(std::filesystem::path(result).filename().string()), std::string::npos);
    manager.reset();
    server.Stop();

    manager = std::make_unique<DownloadManager>(Folder());
    DownloadTask* again = manager->RequestDownload(url, 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetState(), DownloadTask::kComplete);
    EXPECT_EQ(Finish(again), result);
    EXPECT_EQ(ReadFile(result), Pattern(0, 1000));
    manager->ReleaseDownload(again, false);

    // Another letter case in the path is another file.
    DownloadTask* other = manager->RequestDownload(URL(Base(server.Port()) + "/data/file.bin"), 0, 0);
    EXPECT_EQ(Finish(other), "");
    manager->ReleaseDownload(other, false);
}

TEST_F(DownloadManagerTest, AMissingIndexEmptiesTheFolder)
{
    DownloadTask* task = manager->RequestDownload(URL(Base(server.Port()) + "/plain.bin"), 0, 0);
    const std::string result = Finish(task);
    manager->ReleaseDownload(task, false);
    manager->Update();
    manager.reset();
    ASSERT_TRUE(std::filesystem::exists(result));
    std::filesystem::remove(Folder() + "/cachefile.txt");
    manager = std::make_unique<DownloadManager>(Folder());
    EXPECT_FALSE(std::filesystem::exists(result));
    EXPECT_EQ(manager->CacheEntryCount(), 0u);
}

TEST_F(DownloadManagerTest, TwoCallersShareOneTask)
{
    const CXURL url = URL(Base(server.Port()) + "/plain.bin");
    DownloadTask* a = manager->RequestDownload(url, 0, 0);
    DownloadTask* b = manager->RequestDownload(url, 0, 0);
    EXPECT_EQ(a, b);
    manager->ReleaseDownload(b, true);
    EXPECT_FALSE(a->IsCancelled());
    EXPECT_EQ(ReadFile(Finish(a)), Pattern(0, 1000));
    manager->ReleaseDownload(a, false);
    manager->Update();
    // Released by everyone, it is handed out again from the finished tasks.
    DownloadTask* c = manager->RequestDownload(url, 0, 0);
    EXPECT_EQ(c, a);
    manager->ReleaseDownload(c, false);
    // Bypassing the cache makes a new task.
    DownloadTask* d = manager->RequestDownload(url, DownloadTask::kBypassCache, 0);
    EXPECT_NE(d, a);
    Finish(d);
    manager->ReleaseDownload(d, false);
    EXPECT_EQ(manager->RequestDownload(url, 0, -2), nullptr);
    EXPECT_EQ(server.Requests(), 2);
}

TEST_F(DownloadManagerTest, APooledConnectionTheServerClosedIsReplacedOnce)
{
    // The server drops the pooled connection as the next request arrives on
    // it, without an answer: the request goes out once more on a new one.
    localserver::HTTPServer closing;
    ASSERT_TRUE(closing.Start([](const HTTPRequest& request) {
        HTTPReply reply = MakeReply(200, "body" + request.target);
        if (request.connection == 1 && request.target == "/two.bin") {
            reply.bytes.clear();
            reply.close = true;
        }
        return reply;
    }));
    for (const char* path : {"/one.bin", "/two.bin"}) {
        SCOPED_TRACE(path);
        DownloadTask* task = manager->RequestDownload(URL(Base(closing.Port()) + path), 0, 0);
        EXPECT_EQ(ReadFile(Finish(task)), std::string("body") + path);
        EXPECT_EQ(task->GetError(), 0);
        if (std::string(path) == "/one.bin") {
            EXPECT_TRUE(WaitFor([&] { return manager->IdleHTTPConnections() == 1; }));
        }
        manager->ReleaseDownload(task, false);
    }
    EXPECT_EQ(closing.Connections(), 2);
    const auto log = closing.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].target, "/two.bin");
    EXPECT_EQ(log[2].target, "/two.bin");
    EXPECT_EQ(log[2].connection, 2);
}

TEST_F(DownloadManagerTest, BytesPastTheBodyKeepAConnectionOutOfThePool)
{
    // A second, bogus reply rides behind the first body: reused, the
    // connection would hand it to the next download.
    localserver::HTTPServer sloppy;
    ASSERT_TRUE(sloppy.Start([](const HTTPRequest& request) {
        if (request.target == "/one.bin") {
            HTTPReply reply;
            reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"
                          "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nWRONG";
            return reply;
        }
        return MakeReply(200, "right");
    }));
    DownloadTask* one = manager->RequestDownload(URL(Base(sloppy.Port()) + "/one.bin"), 0, 0);
    EXPECT_EQ(ReadFile(Finish(one)), "hello");
    manager->ReleaseDownload(one, false);
    EXPECT_EQ(manager->IdleHTTPConnections(), 0u);
    DownloadTask* two = manager->RequestDownload(URL(Base(sloppy.Port()) + "/two.bin"), 0, 0);
    EXPECT_EQ(ReadFile(Finish(two)), "right");
    EXPECT_EQ(two->GetError(), 0);
    manager->ReleaseDownload(two, false);
    EXPECT_EQ(sloppy.Connections(), 2);
}

TEST_F(DownloadManagerTest, ARefusalFailsWithFour)
{
    DownloadTask* task = manager->RequestDownload(URL(Base(server.Port()) + "/missing.bin"), 0, 0);
    EXPECT_EQ(Finish(task), "");
    EXPECT_EQ(task->GetError(), 4);
    manager->ReleaseDownload(task, false);
}

TEST_F(DownloadManagerTest, AnUnresolvedHostFailsWithTwo)
{
    DownloadTask* task = manager->RequestDownload(URL("http://nowhere.invalid/x.bin"), 0, 0);
    EXPECT_EQ(Finish(task), "");
    EXPECT_EQ(task->GetError(), 2);
    manager->ReleaseDownload(task, false);
}

class RedirectTest : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(target.Start([](const HTTPRequest& request) { return MakeReply(200, "target" + request.target); }));
        ASSERT_TRUE(origin.Start([this](const HTTPRequest& request) {
            const std::string t = request.target;
            auto to = [](const std::string& location) { return MakeReply(302, "", "Location: " + location + "\r\n"); };
            if (t == "/same")
                return to(Base(origin.Port()) + "/landed.bin");
            if (t == "/relative")
                return to("/landed.bin");
            if (t == "/other")
                return to(Base(target.Port(), "localhost") + "/there.bin");
            if (t == "/file")
                return to("file://holvar/cache/cachefile.txt");
            if (t == "/twice")
                return to("/same");
            // Redirects with bodies: a small one is read and the connection
            // goes on; a large one, or one that runs to the end of the
            // connection, sends the task to a new connection.
            HTTPReply reply;
            if (t == "/body1")
                reply.bytes = "HTTP/1.1 302 Found\r\nLocation: /landed.bin\r\nContent-Length: 1\r\n\r\nx";
            if (t == "/chunkbody")
                reply.bytes = "HTTP/1.1 302 Found\r\nLocation: /landed.bin\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "7\r\nMoved. \r\n4\r\nHere\r\n0\r\n\r\n";
            if (t == "/bigbody") {
                reply.bytes = "HTTP/1.1 302 Found\r\nLocation: /landed.bin\r\nContent-Length: 100000\r\n\r\n";
                reply.fill = 100000;
            }
            if (t == "/closebody") {
                reply.bytes = "HTTP/1.1 302 Found\r\nLocation: /landed.bin\r\n\r\nMoved to the end.";
                reply.close = true;
            }
            if (!reply.bytes.empty())
                return reply;
            if (t.rfind("/loop", 0) == 0)
                return to("http://localhost:" + std::to_string(origin.Port()) + "/loop" +
                          std::to_string(std::stoi("0" + t.substr(5)) + 1));
            return MakeReply(200, "origin" + t);
        }));
    }
    localserver::HTTPServer origin;
    localserver::HTTPServer target;
};

TEST_F(RedirectTest, ASameHostRedirectReusesTheConnection)
{
    for (const char* path : {"/same", "/relative"}) {
        SCOPED_TRACE(path);
        const int connections = origin.Connections();
        DownloadTask* task = manager->RequestDownload(URL(Base(origin.Port()) + path), 0, 0);
        EXPECT_EQ(ReadFile(Finish(task)), "origin/landed.bin");
        EXPECT_EQ(task->RedirectCount(), 1);
        EXPECT_LE(origin.Connections() - connections, 1);
        manager->ReleaseDownload(task, false);
    }
    EXPECT_EQ(origin.Connections(), 1);
}

TEST_F(RedirectTest, ARedirectBodyIsReadBeforeTheConnectionIsUsedAgain)
{
    const struct
    {
        const char* path;
        int redirects;
        bool sameConnection; // the redirect and the landing share a connection
    } cases[] = {
        {"/body1", 1, true},     {"/chunkbody", 1, true},  {"/twice", 2, true},
        {"/bigbody", 1, false}, {"/closebody", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t before = origin.Log().size();
        DownloadTask* task = manager->RequestDownload(URL(Base(origin.Port()) + c.path), 0, 0);
        EXPECT_EQ(ReadFile(Finish(task)), "origin/landed.bin");
        EXPECT_EQ(task->GetError(), 0);
        EXPECT_EQ(task->RedirectCount(), c.redirects);
        const auto log = origin.Log();
        ASSERT_EQ(log.size(), before + size_t(c.redirects) + 1);
        EXPECT_EQ(log.back().target, "/landed.bin");
        EXPECT_EQ(log.back().connection == log[before].connection, c.sameConnection);
        manager->ReleaseDownload(task, false);
    }
}

TEST_F(RedirectTest, AnotherHostRestartsTheTaskForTheNewURL)
{
    const CXURL url = URL(Base(origin.Port()) + "/other");
    DownloadTask* task = manager->RequestDownload(url, 0, 0);
    const std::string result = Finish(task);
    EXPECT_EQ(ReadFile(result), "target/there.bin");
    EXPECT_EQ(std::string(task->GetURL().host), "localhost");
    EXPECT_TRUE(task->GetRequestedURL().Equals(url));
    EXPECT_EQ(std::filesystem::path(result).extension(), ".bin");
    EXPECT_EQ(target.Requests(), 1);
    manager->ReleaseDownload(task, false);
}

TEST_F(RedirectTest, RedirectsToFilesAndEndlessChainsAreRefused)
{
    DownloadTask* file = manager->RequestDownload(URL(Base(origin.Port()) + "/file"), 0, 0);
    EXPECT_EQ(Finish(file), "");
    EXPECT_EQ(file->GetError(), 4);
    manager->ReleaseDownload(file, false);

    DownloadTask* loop = manager->RequestDownload(URL(Base(origin.Port()) + "/loop0"), 0, 0);
    EXPECT_EQ(Finish(loop), "");
    EXPECT_EQ(loop->GetError(), 4);
    EXPECT_EQ(loop->RedirectCount(), DownloadManager::kMaxRedirects);
    EXPECT_LE(origin.Requests(), DownloadManager::kMaxRedirects + 2);
    manager->ReleaseDownload(loop, false);
}

TEST_F(DownloadManagerTest, ElevenParallelGetsRunAtMostTenAtOnce)
{
    localserver::HTTPServer slow;
    std::mutex lock;
    std::condition_variable wake;
    bool open = false;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    ASSERT_TRUE(slow.Start([&](const HTTPRequest& request) {
        const int now = ++inside;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::unique_lock<std::mutex> hold(lock);
        wake.wait_for(hold, std::chrono::seconds(10), [&] { return open; });
        --inside;
        return MakeReply(200, request.target);
    }));
    std::vector<DownloadTask*> tasks;
    for (int i = 0; i < 11; ++i)
        tasks.push_back(manager->RequestDownload(URL(Base(slow.Port()) + "/n" + std::to_string(i)), 0, 0));
    EXPECT_TRUE(WaitFor([&] { return inside.load() == 10 && manager->WaitingForSlot() == 1; }));
    EXPECT_EQ(manager->RunningTransfers(), 10);
    {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
    }
    wake.notify_all();
    std::set<std::string> bodies;
    for (DownloadTask* task : tasks) {
        bodies.insert(ReadFile(Finish(task)));
        manager->ReleaseDownload(task, false);
    }
    EXPECT_EQ(bodies.size(), 11u);
    EXPECT_EQ(most.load(), 10);
    EXPECT_EQ(slow.Requests(), 11);
}

TEST_F(DownloadManagerTest, CancellingARunningDownloadEndsItWithFive)
{
    localserver::HTTPServer stall;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(stall.Start([&](const HTTPRequest&) {
        HTTPReply reply;
        reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nabc";
        WaitFor([&] { return stop.load(); }, 5000);
        return reply;
    }));
    DownloadTask* task = manager->RequestDownload(URL(Base(stall.Port()) + "/stall.bin"), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return stall.Requests() == 1; }));
    task->Cancel();
    EXPECT_EQ(Finish(task), "");
    EXPECT_EQ(task->GetError(), 5);
    stop = true;
    manager->ReleaseDownload(task, false);
}

TEST_F(DownloadManagerTest, AProxyTunnelCarriesTheRequest)
{
    localserver::ConnectProxy proxy;
    ASSERT_TRUE(proxy.Start());
    manager->SetHTTPProxy("127.0.0.1", proxy.Port());
    DownloadTask* task = manager->RequestDownload(URL(Base(server.Port()) + "/proxied.bin"), 0, 0);
    EXPECT_EQ(ReadFile(Finish(task)), Pattern(0, 1000));
    EXPECT_EQ(proxy.Tunnels(), 1);
    EXPECT_EQ(proxy.LastTarget(), "127.0.0.1:" + std::to_string(server.Port()));
    manager->ReleaseDownload(task, false);

    // A proxy that does not answer fails the task with 1.
    proxy.Stop();
    manager->SetHTTPProxy("127.0.0.1", proxy.Port());
    DownloadTask* refused = manager->RequestDownload(URL(Base(server.Port()) + "/other.bin"), 0, 0);
    EXPECT_EQ(Finish(refused), "");
    EXPECT_EQ(refused->GetError(), 1);
    manager->ReleaseDownload(refused, false);
}

TEST_F(DownloadManagerTest, UploadsAndQueriesStayOutOfTheIndex)
{
    localserver::HTTPServer echo;
    ASSERT_TRUE(echo.Start([](const HTTPRequest& request) {
        return MakeReply(200, request.method + ":" + std::to_string(request.body.size()));
    }));
    TagContainer form = TagContainer::MakeNew();
    form.SetString(TagContainer::MakeTagName("note"), Zel::PString("hello"));
    DownloadTask* upload = manager->RequestUpload(URL(Base(echo.Port()) + "/upload.php"), form);
    const std::string result = Finish(upload);
    const auto log = echo.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(ReadFile(result), "POST:" + std::to_string(log[0].body.size()));
    EXPECT_NE(log[0].body.find("name=\"note\"\r\n\r\nhello\r\n"), std::string::npos);
    manager->ReleaseDownload(upload, false);

    DownloadTask* query = manager->RequestDownload(URL(Base(server.Port()) + "/q.bin?id=1"), 0, 0);
    Finish(query);
    manager->ReleaseDownload(query, false);
    manager->Update();
    EXPECT_EQ(manager->CacheEntryCount(), 0u);
}

TEST(DownloadCacheKey, CredentialsGoAndOnlySchemeAndHostLoseCase)
{
    const struct
    {
        const char* url;
        const char* key;
    } cases[] = {
        {"ftp://user:secret@Files.Example/Path/File.TXT", "ftp://files.example/Path/File.TXT"},
        {"HTTP://Host:8080/A?Q=B", "http://host:8080/A?Q=B"},
        {"https://h/x", "https://h/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DownloadManager::CacheKey(URL(c.url)), c.key);
    }
}

TEST(DownloadCacheNames, ExtensionsAreTakenOnlyWhenPlain)
{
    const struct
    {
        const char* url;
        const char* extension;
    } cases[] = {
        {"http://h/a/b.tar.gz", "gz"}, {"http://h/a/Page.HTML", "html"}, {"http://h/a/noext", ""},
        {"http://h/.hidden", ""},      {"http://h/a.b/c", ""},           {"http://h/x.a%2F..", ""},
        {"http://h/x.verylongext", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DownloadManager::ExtensionOf(URL(c.url)), c.extension);
    }
}

TEST(DownloadProxySettings, ProxyServerTextTable)
{
    const struct
    {
        const char* text;
        const char* httpHost;
        uint16_t httpPort;
        const char* ftpHost;
        uint16_t ftpPort;
    } cases[] = {
        {"proxy.example:8080", "proxy.example", 8080, "proxy.example", 8080},
        {"http=web:3128;ftp=files:2121", "web", 3128, "files", 2121},
        {"https=s:1;ftp=files:21", "", 0, "files", 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string httpHost, ftpHost;
        uint16_t httpPort = 1, ftpPort = 1;
        DownloadManager::ParseProxyServer(c.text, httpHost, httpPort, ftpHost, ftpPort);
        EXPECT_EQ(httpHost, c.httpHost);
        EXPECT_EQ(httpPort, c.httpPort);
        EXPECT_EQ(ftpHost, c.ftpHost);
        EXPECT_EQ(ftpPort, c.ftpPort);
    }
}

} // namespace
