#include "../../net/tests/NetTestFixture.h"
#include "../../operations/tests/PackageTestSupport.h"
#include "FakeAccountService.h"
#include "assetapi/KOBAssetInfo.h"
#include "packages/KOBPackageServices.h"
#include "strings/InterfaceTextDB.h"
#include "tessary/KOBTaskDownloadContent.h"
#include "text/CXTextBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using nettestfixture::URL;

class HostServices : public KOBPackageServices
{
public:
    std::string host;
    CXString ServiceHost() override { return CXString(host.c_str()); }
};

class RecordingTask : public KOBTask
{
public:
    void SetStatusText(const char* text) override
    {
        std::lock_guard<std::mutex> hold(lock);
        statuses.push_back(text ? text : "");
    }
    std::mutex lock;
    std::vector<std::string> statuses;
};

// The content service: the search page answers by KUID, packages are files;
// each package answer waits a little so that parallel downloads overlap.
class FakeContentService
{
public:
    std::map<std::string, std::string> searches; // SearchCriteria value -> reply
    std::map<std::string, std::string> packages; // path -> bytes
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};

    bool Start()
    {
        const localserver::TestCertificates& tls = localserver::TestCertificates::Get();
        return tls.ok && m_server.Start([this](const localserver::HTTPRequest& request) { return Answer(request); },
                                        tls.cert, tls.key);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }
    std::vector<std::string> Targets()
    {
        std::vector<std::string> targets;
        for (const localserver::HTTPRequest& request : m_server.Log())
            targets.push_back(request.target);
        return targets;
    }

private:
    localserver::HTTPReply Answer(const localserver::HTTPRequest& request)
    {
        const std::string& t = request.target;
        const size_t at = t.find("SearchCriteria=");
        if (t.rfind("/holvar/TSYT_Search_Text.php?", 0) == 0 && at != std::string::npos) {
            const std::string criteria = t.substr(at + 15, t.find('&', at) - at - 15);
            auto found = searches.find(criteria);
            return localserver::MakeReply(200, found == searches.end() ? "none 1\n" : found->second);
        }
        auto found = packages.find(t);
        if (found == packages.end())
            return localserver::MakeReply(404, "");
        const int now = ++running;
        for (int most = mostAtOnce.load(); now > most && !mostAtOnce.compare_exchange_weak(most, now);)
            ;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        --running;
        return localserver::MakeReply(200, found->second);
    }
    localserver::HTTPServer m_server;
};

class ContentDownloadTest : public packagetest::PackageDatabase
{
protected:
    void SetUp() override
    {
        PackageDatabase::SetUp();
        static bool enabled = false;
        if (!enabled) {
            DNSResolver::Enable();
            enabled = true;
        }
        DNSResolver::SetLookUp([](const std::string& host, CXSocketAddress& address) {
            if (host != "127.0.0.1")
                return false;
            address.FromText("127.0.0.1", 0);
            return true;
        });
        DNSResolver::ClearCache();
        manager = std::make_unique<DownloadManager>(m_temp / "internet");
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        ASSERT_TRUE(service.Start());
        services.host = service.Host();
        previous = KOBPackageServices::Install(&services);
    }
    void TearDown() override
    {
        KOBPackageServices::Install(previous);
        manager.reset();
        DNSResolver::SetLookUp(nullptr);
        DNSResolver::ClearCache();
        PackageDatabase::TearDown();
    }
    std::string Result(int index, const KUID& kuid, const std::string& url)
    {
        return std::to_string(index) + "\n{\n  latest-version " + kuid.ToString().TextOrEmpty() +
               "\n  latest-version-path \"" + url + "\"\n  asset-name \"offered\"\n}\n";
    }
    std::string Offer(const KUID& kuid, const char* name, const char* file)
    {
        const std::string path = SavePackage(file, {Entry(kuid, name, packagetest::Files({{"a.txt", name}}))});
        service.packages[std::string("/p/") + file] = packagetest::ReadFile(path);
        return "https://" + service.Host() + "/p/" + file;
    }
    void RunJob(KOBTaskDownloadContent& job, RecordingTask& task)
    {
        KOBRunTaskInCurrentThread(&job, &task);
    }

    std::unique_ptr<DownloadManager> manager;
    FakeContentService service;
    HostServices services;
    KOBPackageServices* previous = nullptr;
};

TEST_F(ContentDownloadTest, OneAssetWithOneDependencyInstallsTwoPackagesTwoAtOnce)
{
    const KUID asset(500, 1, 0), dependency(500, 2, 0);
    const std::string assetURL = Offer(asset, "Offered Asset", "asset.cdp");
    const std::string dependencyURL = Offer(dependency, "Offered Dependency", "dependency.cdp");
    service.searches["500:1"] = Result(0, asset, assetURL) + Result(1, dependency, dependencyURL);
    service.searches["500:2"] = Result(0, dependency, dependencyURL);
    ASSERT_FALSE(KOBIsAssetLocal(asset));

    RecordingTask task;
    KOBTaskDownloadContent job(*manager, {asset});
    RunJob(job, task);

    EXPECT_TRUE(job.IsFinished());
    EXPECT_TRUE(KOBIsAssetLocal(asset)) << packagetest::Dump(task);
    EXPECT_TRUE(KOBIsAssetLocal(dependency)) << packagetest::Dump(task);
    std::vector<std::string> targets = service.Targets();
    std::sort(targets.begin(), targets.end());
    ASSERT_EQ(targets.size(), 4u) << packagetest::Dump(task);
    EXPECT_NE(targets[0].find("SearchCriteria=500:1&"), std::string::npos);
    EXPECT_NE(targets[1].find("SearchCriteria=500:2&"), std::string::npos);
    EXPECT_EQ(targets[2], "/p/asset.cdp");
    EXPECT_EQ(targets[3], "/p/dependency.cdp");
    EXPECT_EQ(service.mostAtOnce.load(), 2);
    EXPECT_EQ(job.MostDownloadsAtOnce(), 2);
    EXPECT_EQ(task.GetErrorCount(), 0) << packagetest::Dump(task);
    EXPECT_EQ(packagetest::CountEntries(task, ResultsLevelSuccess, "$holvarcontent_status_download_complete"), 1);
}

TEST_F(ContentDownloadTest, PackagesFromElsewhereOrNotLoggedInAreRefused)
{
    const KUID plain(500, 3, 0), foreign(500, 4, 0), closed(500, 5, 0);
    service.searches["500:3"] = Result(0, plain, "http://" + service.Host() + "/p/plain.cdp");
    service.searches["500:4"] = Result(0, foreign, "https://elsewhere.invalid/p/foreign.cdp");
    service.searches["500:5"] = "not \"LOGGED IN\"\n";
    RecordingTask task;
    KOBTaskDownloadContent job(*manager, {plain, foreign, closed, KUID::Null()});
    RunJob(job, task);
    EXPECT_TRUE(job.IsFinished());
    EXPECT_EQ(task.GetErrorCount(), 3) << packagetest::Dump(task);
    const std::string text = packagetest::Dump(task);
    EXPECT_NE(text.find("Unable to search asset \"<kuid:500:5>\" (Account not authorised.)"), std::string::npos) << text;
    for (const std::string& target : service.Targets())
        EXPECT_EQ(target.find("/p/"), std::string::npos) << target;
}

TEST_F(ContentDownloadTest, AListOfOnlyTheNullKUIDEndsAtOnce)
{
    RecordingTask task;
    KOBTaskDownloadContent job(*manager, {KUID::Null()});
    EXPECT_TRUE(job.IsFinished());
    RunJob(job, task);
    EXPECT_EQ(task.GetEntryCount(), 0u);
    EXPECT_TRUE(service.Targets().empty());
}

TEST(ContentDownloadErrors, EachCodeHasItsText)
{
    InterfaceTextDB::SetLanguage("US");
    InterfaceTextDB::SetFolder(CXString((std::string(VOSK_SOURCE_DIR) + "/data/").c_str()));
    const CXTextBuilder::TextTagLookup previous = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    for (int32_t code = 1; code <= 7; ++code)
        EXPECT_EQ(KOBTaskDownloadContent::ErrorText(code).find('$'), std::string::npos) << code;
    EXPECT_EQ(KOBTaskDownloadContent::ErrorText(2).find("$(CODE)"), std::string::npos);
    EXPECT_NE(KOBTaskDownloadContent::ErrorText(2), KOBTaskDownloadContent::ErrorText(3));
    EXPECT_EQ(KOBTaskDownloadContent::ErrorText(42), "unknown error 42");
    CXTextBuilder::SetTextTagLookup(previous);
    InterfaceTextDB::SetFolder(CXString());
    InterfaceTextDB::Clear();
}

} // namespace
