#include "NetTestFixture.h"

#include <atomic>
#include <string>

namespace downloadreplytests {

using namespace nettestfixture;
using localserver::HTTPReply;
using localserver::HTTPRequest;
using localserver::MakeReply;

constexpr uint64_t kWhole = 100000;

// The pattern with ranges, its headers in the order the path asks for:
// "/rangefirst" puts Content-Range before Content-Length; "/halves" sends
// only the first half of what is asked for each time.
HTTPReply RangeReply(const HTTPRequest& request)
{
    const std::string range = request.Header("Range");
    const uint64_t from = range.rfind("bytes=", 0) == 0 ? std::stoull(range.substr(6)) : 0;
    uint64_t to = kWhole;
    if (request.target == "/halves.bin" && kWhole - from > 1)
        to = from + (kWhole - from) / 2;
    HTTPReply reply;
    const std::string length = "Content-Length: " + std::to_string(to - from) + "\r\n";
    const std::string contentRange =
        "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(to - 1) + "/" + std::to_string(kWhole) + "\r\n";
    if (from == 0 && to == kWhole)
        reply.bytes = "HTTP/1.1 200 OK\r\n" + length + "\r\n";
    else
        reply.bytes = "HTTP/1.1 206 Partial\r\n" + contentRange + length + "\r\n";
    reply.bytes += Pattern(from, to - from);
    return reply;
}

class ResumeTest : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(server.Start(RangeReply));
    }
    CXURL At(const char* path) const { return URL("http://127.0.0.1:" + std::to_string(server.Port()) + path); }
    // A partial download of the first bytes, as a broken one leaves it.
    std::string Partial(const CXURL& url, uint64_t bytes)
    {
        const std::string path = manager->MakeCachePath(url);
        std::ofstream(path, std::ios::binary) << Pattern(0, bytes);
        manager->RecordCacheEntry(url, path, false, bytes);
        return path;
    }
    int32_t CacheState(const CXURL& url)
    {
        std::string path;
        int32_t state = 0;
        manager->LookUpCacheEntry(url, path, state);
        return state;
    }
    localserver::HTTPServer server;
};

TEST_F(ResumeTest, AResumeWithTheRangeFirstIsCompleteOnlyWithTheWholeFile)
{
    const CXURL url = At("/rangefirst.bin");
    const std::string partial = Partial(url, kWhole / 2);
    DownloadTask* task = manager->RequestDownload(url, 0, 0);
    EXPECT_EQ(Finish(task), partial);
    EXPECT_EQ(task->GetError(), 0);
    EXPECT_EQ(ReadFile(partial), Pattern(0, kWhole));
    EXPECT_EQ(task->GetBytesExpected(), kWhole);
    manager->ReleaseDownload(task, false);
    manager->Update();
    EXPECT_EQ(CacheState(url), 3);
    EXPECT_EQ(manager->GetCachedSize(url), kWhole);
    EXPECT_EQ(server.Log().back().Header("Range"), "bytes=50000-");
}

TEST_F(ResumeTest, APartOfTheRestIsKeptAndResumedAgain)
{
    const CXURL url = At("/halves.bin");
    Partial(url, kWhole / 2);
    // Each reply brings half of what is left: never the whole, so never
    // complete, yet each part is kept for the next resume.
    const uint64_t expected[] = {75000, 87500};
    for (const uint64_t have : expected) {
        SCOPED_TRACE(have);
        DownloadTask* task = manager->RequestDownload(url, 0, 0);
        EXPECT_EQ(Finish(task), "");
        EXPECT_NE(task->GetError(), 0);
        EXPECT_EQ(task->GetBytesReceived(), have);
        const std::string path = task->GetLocalPath();
        manager->ReleaseDownload(task, false);
        manager->Update();
        EXPECT_EQ(CacheState(url), 2);
        EXPECT_EQ(manager->GetCachedSize(url), have);
        EXPECT_EQ(ReadFile(path), Pattern(0, have));
    }
}

TEST_F(ResumeTest, ARecordLongerThanTheFileResumesFromTheFilesEnd)
{
    // The index says 60000, the file holds 40000: a range from 60000 would
    // leave a hole of 20000 bytes.
    const CXURL url = At("/rangefirst.bin");
    const std::string path = manager->MakeCachePath(url);
    std::ofstream(path, std::ios::binary) << Pattern(0, 40000);
    manager->RecordCacheEntry(url, path, false, 60000);
    DownloadTask* task = manager->RequestDownload(url, 0, 0);
    EXPECT_EQ(Finish(task), path);
    EXPECT_EQ(ReadFile(path), Pattern(0, kWhole));
    EXPECT_EQ(server.Log().back().Header("Range"), "bytes=40000-");
    manager->ReleaseDownload(task, false);
}

// Bodies that arrive slowly, over HTTP and HTTPS.
class ProgressTest : public DownloadFixture
{
protected:
    HTTPReply SlowReply()
    {
        HTTPReply reply;
        reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nabc";
        reply.pause = [this] { WaitFor([this] { return go.load(); }, 5000); };
        reply.fill = 9;
        return reply;
    }
    std::atomic<bool> go{false};
};

TEST_F(ProgressTest, BytesAreCountedAsTheyArrive)
{
    const auto& certs = localserver::TestCertificates::Get();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        if (tls && !certs.ok)
            continue;
        go = false;
        localserver::HTTPServer fresh;
        ASSERT_TRUE(tls ? fresh.Start([this](const HTTPRequest&) { return SlowReply(); }, certs.cert, certs.key)
                        : fresh.Start([this](const HTTPRequest&) { return SlowReply(); }));
        if (tls) {
            ASSERT_TRUE(manager->SetTrustFile(certs.ca));
        }
        const std::string base = std::string(tls ? "https://localhost:" : "http://127.0.0.1:") +
                                 std::to_string(fresh.Port());
        DownloadTask* task = manager->RequestDownload(URL(base + "/slow.bin"), DownloadTask::kBypassCache, 0);
        ASSERT_NE(task, nullptr);
        // 3 of 12 bytes are there while the rest waits on the server.
        EXPECT_TRUE(WaitFor([&] { return task->GetBytesReceived() == 3; }, 3000));
        EXPECT_EQ(task->GetBytesExpected(), 12u);
        EXPECT_FLOAT_EQ(task->GetProgress(), 0.25f);
        go = true;
        EXPECT_EQ(ReadFile(Finish(task)), "abc" + Pattern(0, 9));
        EXPECT_EQ(task->GetBytesReceived(), 12u);
        manager->ReleaseDownload(task, false);
    }
}

class SizeLimitTest : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(server.Start([](const HTTPRequest& request) {
            HTTPReply reply;
            const std::string& t = request.target;
            if (t == "/chunked.cdp") {
                reply.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
                for (int i = 0; i < 5; ++i)
                    reply.bytes += "3e8\r\n" + std::string(1000, 'c') + "\r\n";
                reply.bytes += "0\r\n\r\n";
            } else if (t == "/toclose.cdp") {
                reply.bytes = "HTTP/1.1 200 OK\r\n\r\n";
                reply.fill = 5000;
                reply.close = true;
            } else if (t == "/huge.bin") {
                // A length no disk holds, and nothing behind it.
                reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1152921504606846976\r\n\r\n";
                reply.close = true;
            } else {
                const uint64_t size = t.rfind("/small", 0) == 0 ? 1000 : 5000;
                reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
                reply.fill = size;
            }
            return reply;
        }));
    }
    std::string At(const char* path) const { return "http://127.0.0.1:" + std::to_string(server.Port()) + path; }
    localserver::HTTPServer server;
};

TEST_F(SizeLimitTest, EachKindHasItsLimitAndACutDownloadLeavesNoFile)
{
    manager->SetSizeLimit(DownloadManager::Kind::kPackage, 1000);
    const struct
    {
        const char* path;
        int32_t error;
    } cases[] = {
        {"/small.cdp", 0},
        // Stated above the limit: refused before a byte is written.
        {"/big.cdp", 4},
        // Found above the limit on the way: cut, and the part is removed.
        {"/chunked.cdp", 4},
        {"/toclose.cdp", 4},
        // Another kind keeps its own limit.
        {"/big.bin", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DownloadTask* task = manager->RequestDownload(URL(At(c.path)), DownloadTask::kBypassCache, 0);
        const std::string result = Finish(task);
        EXPECT_EQ(task->GetError(), c.error);
        if (c.error == 0) {
            EXPECT_FALSE(result.empty());
        } else {
            EXPECT_EQ(result, "");
            EXPECT_FALSE(std::filesystem::exists(task->GetLocalPath()));
        }
        manager->ReleaseDownload(task, false);
    }
}

TEST_F(SizeLimitTest, ADownloadTheDiskHasNoRoomForIsNotStarted)
{
    // A reserve no disk has fails every stated length; a stated length no
    // disk has fails even without a limit of its kind.
    const struct
    {
        const char* path;
        uint64_t reserve;
        uint64_t otherLimit;
        int32_t error;
    } cases[] = {
        {"/small.bin", uint64_t(1) << 62, DownloadManager::kDefaultOtherLimit, 8},
        {"/huge.bin", DownloadManager::kDefaultFreeSpaceReserve, 0, 8},
        {"/huge.bin", DownloadManager::kDefaultFreeSpaceReserve, DownloadManager::kDefaultOtherLimit, 4},
        {"/small.bin", DownloadManager::kDefaultFreeSpaceReserve, DownloadManager::kDefaultOtherLimit, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.reserve) + " " + std::to_string(c.otherLimit));
        manager->SetFreeSpaceReserve(c.reserve);
        manager->SetSizeLimit(DownloadManager::Kind::kOther, c.otherLimit);
        DownloadTask* task = manager->RequestDownload(URL(At(c.path)), DownloadTask::kBypassCache, 0);
        const std::string result = Finish(task);
        EXPECT_EQ(task->GetError(), c.error);
        if (c.error != 0) {
            EXPECT_FALSE(std::filesystem::exists(task->GetLocalPath()));
        } else {
            EXPECT_EQ(ReadFile(result), Pattern(0, 1000));
        }
        manager->ReleaseDownload(task, false);
    }
}

TEST(DownloadKinds, KindsComeFromTheExtension)
{
    using Kind = DownloadManager::Kind;
    const struct
    {
        const char* url;
        Kind kind;
    } cases[] = {
        {"http://h/files/route.cdp", Kind::kPackage},
        {"http://h/files/ROUTE.CDP?x=1", Kind::kPackage},
        {"ftp://h/pub/set.zip", Kind::kPackage},
        {"https://h/thumbs/a.JPG", Kind::kImage},
        {"http://h/t/x.png", Kind::kImage},
        {"http://h/patcher/DownloadHolvarPatch.php?holvarbuild=76401", Kind::kOther},
        {"http://h/noext", Kind::kOther},
        {"http://h/a.cdp/page", Kind::kOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DownloadManager::KindOf(URL(c.url)), c.kind);
    }
    // The defaults leave room for the largest packages there are.
    vosktest::TempFolder folder("vosk-kinds");
    DownloadManager manager(folder.Path() + "/cache");
    EXPECT_GE(manager.GetSizeLimit(Kind::kPackage), uint64_t(32) << 30);
    EXPECT_GE(manager.GetSizeLimit(Kind::kOther), uint64_t(4) << 30);
    EXPECT_GT(manager.GetSizeLimit(Kind::kImage), 0u);
}

} // namespace downloadreplytests
