#include "FakeAccountService.h"
#include "LogCapture.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "tessary/KOBTessary.h"
#include "OnlineTestClock.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using nettestfixture::ReadFile;
using nettestfixture::URL;

// The content service's record-manager page and listing files, over TLS.
class FakeContentService
{
public:
    std::map<std::string, std::string> files; // path -> body
    std::string listing;                      // the record-manager page's body
    bool Start()
    {
        const localserver::TestCertificates& tls = localserver::TestCertificates::Get();
        return tls.ok && m_server.Start(
                             [this](const localserver::HTTPRequest& request) {
                                 if (request.target.rfind(KOBTessary::kListingPath, 0) == 0)
                                     return localserver::MakeReply(200, listing);
                                 auto found = files.find(request.target);
                                 if (found == files.end())
                                     return localserver::MakeReply(404, "");
                                 return localserver::MakeReply(200, found->second);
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

std::string Record(uint32_t version, const std::string& token, int64_t time, const std::vector<std::string>& urls)
{
    std::string bytes;
    auto put = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    auto text = [&](const std::string& s) {
        const uint32_t length = uint32_t(s.size() + 1);
        put(&length, 4);
        put(s.c_str(), s.size() + 1);
    };
    const uint32_t count = uint32_t(urls.size());
    put(&version, 4);
    text(token);
    put(&time, 8);
    put(&count, 4);
    for (const std::string& url : urls)
        text(url);
    return bytes;
}

bool ReadRecord(KOBTessary& client, const std::string& bytes)
{
    CXStreamDynamicBuffer stream;
    stream.Write(bytes.data(), bytes.size());
    stream.Seek(0, 0);
    return client.Read(stream);
}

std::string WriteRecord(KOBTessary& client)
{
    CXStreamDynamicBuffer stream;
    client.Write(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

class KOBTessaryTest : public nettestfixture::DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        client = std::make_unique<KOBTessary>();
        client->SetDownloadManager(manager.get());
        KOBTessary::Services services;
        services.mergeListing = [this](const std::string& path) {
            merged.push_back(ReadFile(path));
            return mergeAnswer;
        };
        services.databaseBusy = [] { return false; };
        services.markModified = [this] { ++modified; };
        client->SetServices(services);
        client->SetUpdateWaitLimitMs(20000);
    }
    void TearDown() override
    {
        client.reset();
        DownloadFixture::TearDown();
    }
    std::unique_ptr<KOBTessary> client;
    std::vector<std::string> merged;
    bool mergeAnswer = true;
    int modified = 0;
};

TEST_F(KOBTessaryTest, AFirstRunFetchesEveryListedFileInOrder)
{
    FakeContentService service;
    // The handler reads the bodies when asked, after they are set here.
    ASSERT_TRUE(service.Start());
    service.listing = "timestamp \"T100\"\nfiles\n{\n  0 \"" + service.Base() + "/l/a.gz\"\n  1 \"" + service.Base() +
                      "/l/b.gz\"\n  2 \"" + service.Base() + "/l/a.gz\"\n  3 \"file:///etc/passwd\"\n}\n";
    service.files["/l/a.gz"] = "AAAA";
    service.files["/l/b.gz"] = "BBBB";
    client->SetServiceHost(URL(service.Base()));
    client->StartThread();
    EXPECT_TRUE(client->UpdateListingsNow());
    client->StopThread();
    const std::vector<std::string> targets = service.Targets();
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0], "/games/gamefiles/holvar/scripts/RecordManager/client.php?LASTRECEIVEDFILE=0&FORMAT=4");
    EXPECT_EQ(targets[1], "/l/a.gz");
    EXPECT_EQ(targets[2], "/l/b.gz");
    EXPECT_EQ(merged, (std::vector<std::string>{"AAAA", "BBBB"}));
    EXPECT_EQ(client->Token(), "T100");
    EXPECT_TRUE(client->PendingFiles().empty());
    EXPECT_GT(client->LastListingTime(), 0);
    EXPECT_EQ(modified, 1);

    // Within six hours a forced pass still asks, with the new token.
    EXPECT_TRUE(client->UpdateListingsNow());
    ASSERT_GT(service.Targets().size(), 3u);
    EXPECT_EQ(service.Targets()[3],
              "/games/gamefiles/holvar/scripts/RecordManager/client.php?LASTRECEIVEDFILE=T100&FORMAT=4");
}

TEST_F(KOBTessaryTest, AListingWithoutTimestampChangesNothing)
{
    FakeContentService service;
    // The handler reads the bodies when asked, after they are set here.
    ASSERT_TRUE(service.Start());
    service.listing = "files\n{\n  0 \"" + service.Base() + "/l/a.gz\"\n}\n";
    client->SetServiceHost(URL(service.Base()));
    LogCapture log;
    EXPECT_TRUE(client->UpdateListingsNow());
    EXPECT_EQ(client->Token(), "0");
    EXPECT_EQ(client->LastListingTime(), 0);
    EXPECT_TRUE(client->PendingFiles().empty());
    bool said = false;
    for (const LogCapture::Line& line : log.Take())
        said = said || line.text.rfind("KOBTessary::ParseSearchResults> bad data in '", 0) == 0;
    EXPECT_TRUE(said);
}

TEST_F(KOBTessaryTest, AnUnreachableServiceEndsTheWaitWithFalse)
{
    uint16_t port = 0;
    const int closed = localserver::ListenLoopback(port);
    ::close(closed);
    client->SetServiceHost(URL("https://127.0.0.1:" + std::to_string(port)));
    CXTestClock& clock = onlinetest::TestClockFromNow();
    clock.Install();
    client->SetUpdateWaitLimitMs(600000);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->UpdateListingsNow());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(client->CheckRequested());
    client.reset();
    clock.Uninstall();
}

TEST_F(KOBTessaryTest, AFileThatFailsFourTimesResetsTheListingAndEndsThePass)
{
    FakeContentService service;
    // The handler reads the bodies when asked, after they are set here.
    ASSERT_TRUE(service.Start());
    service.listing = "timestamp \"T7\"\nfiles\n{\n  0 \"" + service.Base() + "/l/bad.gz\"\n}\n";
    service.files["/l/bad.gz"] = "not gzip";
    client->SetServiceHost(URL(service.Base()));
    mergeAnswer = false;
    CXTestClock& clock = onlinetest::TestClockFromNow();
    clock.Install();
    client->SetUpdateWaitLimitMs(3600000);
    LogCapture log;
    EXPECT_TRUE(client->UpdateListingsNow());
    EXPECT_EQ(merged.size(), 4u);
    EXPECT_EQ(client->Token(), "0");
    EXPECT_EQ(client->LastListingTime(), 0);
    EXPECT_TRUE(client->PendingFiles().empty());
    int retries = 0;
    for (const LogCapture::Line& line : log.Take())
        retries += line.text.find("KOBTessary::Idle> Failed to download or parse '") == 0 &&
                   line.text.find("'. Retrying in 2 minutes.") != std::string::npos;
    EXPECT_EQ(retries, 3);
    client.reset();
    clock.Uninstall();
}

TEST_F(KOBTessaryTest, TheStateRecordRoundTripsByteForByte)
{
    const std::string record = Record(3, "T55", 1700000000, {"https://h.example/l/1.gz", "http://h.example/l/2.gz"});
    ASSERT_TRUE(ReadRecord(*client, record));
    EXPECT_EQ(client->Token(), "T55");
    EXPECT_EQ(client->LastListingTime(), 1700000000);
    EXPECT_EQ(client->PendingFiles().size(), 2u);
    EXPECT_TRUE(client->CheckRequested());
    EXPECT_EQ(WriteRecord(*client), record);
}

TEST_F(KOBTessaryTest, OlderFutureAndForeignRecords)
{
    // Versions 1 and 2 start the listing from the beginning, files kept.
    ASSERT_TRUE(ReadRecord(*client, Record(2, "T9", 1700000000, {"https://h.example/l/1.gz"})));
    EXPECT_EQ(client->Token(), "0");
    EXPECT_EQ(client->PendingFiles(), (std::vector<std::string>{"https://h.example/l/1.gz"}));
    LogCapture log;
    const int64_t hourAhead = CXClock::RealtimeNanos() / 1000000000 + 3600;
    ASSERT_TRUE(ReadRecord(*client, Record(3, "T9", hourAhead, {})));
    EXPECT_EQ(client->LastListingTime(), 0);
    EXPECT_FALSE(ReadRecord(*client, Record(4, "T9", 0, {"https://h.example/l/1.gz"})));
    EXPECT_TRUE(client->PendingFiles().empty());
    // A count the stream cannot hold is refused before anything is made.
    std::string huge = Record(3, "T9", 0, {});
    const uint32_t count = 50000;
    std::memcpy(huge.data() + huge.size() - 4, &count, 4);
    EXPECT_FALSE(ReadRecord(*client, huge));
    std::vector<std::string> lines;
    for (const LogCapture::Line& line : log.Take())
        lines.push_back(line.text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "KOBTessary::Read> future-dated timestamp, resetting");
    EXPECT_EQ(lines[1], "KOBTessary::Read> unknown file format version 4");
}

TEST_F(KOBTessaryTest, TheTokenIsEscapedInTheListingRequest)
{
    ASSERT_TRUE(ReadRecord(*client, Record(3, "a&b c", 0, {})));
    EXPECT_STREQ(client->ListingURL().query, "?LASTRECEIVEDFILE=a%26b%20c&FORMAT=4");
}

TEST_F(KOBTessaryTest, AForcedPassAsksEvenWhenTheRecordJustReadArmedOneWithinSixHours)
{
    FakeContentService service;
    ASSERT_TRUE(service.Start());
    service.listing = "timestamp \"T101\"\nfiles\n{\n}\n";
    client->SetServiceHost(URL(service.Base()));
    const int64_t anHourAgo = CXClock::RealtimeNanos() / 1000000000 - 3600;
    ASSERT_TRUE(ReadRecord(*client, Record(3, "T100", anHourAgo, {})));
    ASSERT_TRUE(client->CheckRequested());
    // Left alone, the armed pass ends at the six-hour rule without asking.
    client->Idle();
    EXPECT_TRUE(service.Targets().empty());
    ASSERT_TRUE(ReadRecord(*client, Record(3, "T100", anHourAgo, {})));
    EXPECT_TRUE(client->UpdateListingsNow());
    const std::vector<std::string> targets = service.Targets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], "/games/gamefiles/holvar/scripts/RecordManager/client.php?LASTRECEIVEDFILE=T100&FORMAT=4");
    EXPECT_EQ(client->Token(), "T101");
}

} // namespace
