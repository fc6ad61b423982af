/*
 * Runs the description cache against an HTTPS server on the loopback address and checks what ends
 * up in the process-wide asset index. A test lists KUIDs in the index, gives the server its
 * replies, queues requests and then polls the cache until nothing is running or waiting. The texts
 * are read back from the index records, and the server's request log shows which pages were asked
 * for and in what order. The index outlives a test, so the fixture resets it both before and
 * after.
 */
#include "FakeAccountService.h"
#include "index/AssetIndex.h"
#include "tessary/KOBAssetDescriptionCache.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using nettestfixture::URL;
using nettestfixture::WaitFor;

// The asset-description page, by KUID text.
class FakeDescriptionService
{
public:
    // Reply bodies by the KUID text of the query, such as "600:1". The handler reads the map
    // without a lock, so it is filled before the first request goes out.
    std::map<std::string, std::string> pages;
    bool Start()
    {
        const localserver::TestCertificates& tls = localserver::TestCertificates::Get();
        return tls.ok && m_server.Start(
                             [this](const localserver::HTTPRequest& request) {
                                 // What follows the prefix is the key: a target ending in
                                 // "?SearchCriteria=600:2" looks up "600:2". A different path and
                                 // an unlisted KUID both end in a 404.
                                 const std::string prefix =
                                     std::string(KOBAssetDescriptionCache::kDescriptionPath) + "?SearchCriteria=";
                                 auto found = request.target.rfind(prefix, 0) == 0
                                                  ? pages.find(request.target.substr(prefix.size()))
                                                  : pages.end();
                                 if (found == pages.end())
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

class DescriptionCacheTest : public nettestfixture::DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        ASSERT_TRUE(service.Start());
        cache.SetServiceHost(URL(service.Base()));
        cache.SetDownloadManager(manager.get());
    }
    void TearDown() override
    {
        // The cache drops its work and its manager pointer before the base fixture's teardown
        // runs.
        cache.Clear();
        cache.SetDownloadManager(nullptr);
        AssetIndex::Global().Reset();
        DownloadFixture::TearDown();
    }
    // Lists the asset without a description, so that a fetched text has a record to go into.
    void Known(const KUID& kuid)
    {
        AssetIndexRec record(kuid);
        record.name = CXString("Listed");
        ASSERT_TRUE(AssetIndex::Global().AddOrMergeRecord(record, nullptr));
    }
    // Gives "" both for a missing record and for a record without text, so an empty result alone
    // does not tell the two apart.
    static std::string DescriptionOf(const KUID& kuid)
    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        return record && record->description.Text() ? record->description.Text() : "";
    }
    // Poll has to be called repeatedly to move the queue on; an empty queue is not enough, because
    // the last request may still be current.
    void PollUntilIdle()
    {
        EXPECT_TRUE(WaitFor([&] {
            cache.Poll();
            return cache.Current().IsNull() && cache.QueuedCount() == 0;
        }));
    }
    FakeDescriptionService service;
    KOBAssetDescriptionCache cache;
};

TEST_F(DescriptionCacheTest, RequestsAreFetchedOneAtATimeInOrderAndOncePerRun)
{
    const KUID first(600, 1, 0), second(600, 2, 0), third(600, 3, 0), fourth(600, 4, 0);
    for (const KUID& kuid : {first, second, third, fourth})
        Known(kuid);
    // 600:3 gets no page on purpose, so its request fails with a 404 while the queue must still go
    // on to 600:4.
    service.pages["600:1"] = "0\n{\n  description \"The first one\"\n}\n";
    service.pages["600:2"] = "0\n{\n  description \"The second one\"\n}\n";
    service.pages["600:4"] = "0\n{\n  description \"\"\n}\n";

    EXPECT_FALSE(cache.Request(KUID(-5, 1, 0)));
    EXPECT_TRUE(cache.Request(first));
    EXPECT_TRUE(cache.Request(first)); // the running one, not queued again
    EXPECT_TRUE(cache.Request(second));
    EXPECT_TRUE(cache.Request(third));
    EXPECT_TRUE(cache.Request(fourth));
    EXPECT_TRUE(cache.Request(third));
    // The first is running and the repeated third was accepted without a second place, which
    // leaves second, third and fourth.
    EXPECT_EQ(cache.QueuedCount(), 3u);
    PollUntilIdle();

    EXPECT_EQ(DescriptionOf(first), "The first one");
    EXPECT_EQ(DescriptionOf(second), "The second one");
    EXPECT_EQ(DescriptionOf(third), "");  // the page failed
    EXPECT_EQ(DescriptionOf(fourth), ""); // no text
    const std::vector<std::string> targets = service.Targets();
    ASSERT_EQ(targets.size(), 4u);
    const std::string path = std::string(KOBAssetDescriptionCache::kDescriptionPath) + "?SearchCriteria=";
    EXPECT_EQ(targets[0], path + "600:1");
    EXPECT_EQ(targets[1], path + "600:2");
    EXPECT_EQ(targets[2], path + "600:3");
    EXPECT_EQ(targets[3], path + "600:4");

    // Fetched, whatever came of it: not asked again in this run.
    EXPECT_FALSE(cache.Request(third));
    EXPECT_FALSE(cache.Request(first));
    cache.Clear();
    EXPECT_TRUE(cache.Request(third));
    PollUntilIdle();
    // Four from the first round and one more after Clear forgot what had been fetched.
    EXPECT_EQ(service.Targets().size(), 5u);
}

} // namespace
