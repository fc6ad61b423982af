#include "assetapi/KOBAssetInfo.h"
#include "packages/KOBDownloadServices.h"
#include "packages/KOBInstallFromTessary.h"
#include "packages/KOBPackageServices.h"
#include "time/CXTestClock.h"

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace packagetest;

namespace {

class FakeTask : public KOBDownloadTask
{
public:
    FakeTask(int32_t error, std::string file) : m_error(error), m_file(std::move(file)) {}
    float GetProgress() override { return 1.0f; }
    bool IsDone() override { return true; }
    int32_t GetError() override { return m_error; }
    bool GetResult(CXString& localFile) override
    {
        if (m_error != kNoError)
            return false;
        localFile = CXString(m_file.c_str());
        return true;
    }

private:
    int32_t m_error;
    std::string m_file;
};

// The search answers with a reply file and each package URL with a file,
// after the given number of failures (error 8).
class FakeDownloads : public KOBDownloadServices
{
public:
    std::shared_ptr<KOBDownloadTask> RequestDownload(const CXString& url, uint32_t, int32_t) override
    {
        std::lock_guard<std::mutex> hold(lock);
        const std::string text(url.View());
        requests.push_back(text);
        const bool search = text.find("TSYT_Search_Text.php") != std::string::npos;
        int32_t& failures = search ? searchFailures : packageFailures;
        if (failures > 0) {
            --failures;
            return std::make_shared<FakeTask>(8, "");
        }
        if (search)
            return std::make_shared<FakeTask>(KOBDownloadTask::kNoError, reply);
        const auto found = files.find(text);
        return std::make_shared<FakeTask>(found == files.end() ? 8 : KOBDownloadTask::kNoError,
                                          found == files.end() ? "" : found->second);
    }
    void ReleaseDownload(const std::shared_ptr<KOBDownloadTask>&, bool) override {}
    CXString PrebuiltHost() override { return CXString("content.example"); }

    std::mutex lock;
    std::vector<std::string> requests;
    int32_t searchFailures = 0;
    int32_t packageFailures = 0;
    std::string reply;
    std::map<std::string, std::string> files;
};

class HostServices : public KOBPackageServices
{
public:
    CXString ServiceHost() override { return CXString("content.example"); }
};

CXTestClock& Clock()
{
    // Kept for the process: the operation log's thread may still read it.
    static CXTestClock* clock = new CXTestClock();
    return *clock;
}

class PackageTessary : public PackageDatabase
{
protected:
    void SetUp() override
    {
        PackageDatabase::SetUp();
        Clock().Install();
        m_previousDownloads = KOBDownloadServices::Install(&m_downloads);
        m_previousServices = KOBPackageServices::Install(&m_services);
    }
    void TearDown() override
    {
        KOBPackageServices::Install(m_previousServices);
        KOBDownloadServices::Install(m_previousDownloads);
        Clock().Uninstall();
        PackageDatabase::TearDown();
    }

    // A search reply listing one asset at the URL, and its package (with a
    // matching digest, as the service builds them).
    void Offer(const KUID& kuid, const std::string& url)
    {
        KOBPackageEntry entry = Entry(kuid, "Offered", Files({{"a.txt", "0123456789abcdef"}}));
        entry.config.SetString(N("dsid"), KOBFilesDigestText(entry.GetFiles()));
        m_downloads.files[url] = SavePackage("offered.cdp", {entry});
        m_downloads.reply = m_temp / "reply.txt";
        WriteFile(m_downloads.reply, "0\n{\n  latest-version " + std::string(kuid.ToString().TextOrEmpty()) +
                                         "\n  latest-version-path \"" + url + "\"\n}\n");
    }

    FakeDownloads m_downloads;
    HostServices m_services;
    KOBDownloadServices* m_previousDownloads = nullptr;
    KOBPackageServices* m_previousServices = nullptr;
};

} // namespace

TEST(TessarySearch, URLCarriesTheKUIDAsSeparatedNumbersAndOnlyServiceURLsPass)
{
    EXPECT_EQ(std::string(KOBTessarySearchURL(CXString("h.example"), KUID(12345, 67, 2)).View()),
              "https://h.example/holvar/TSYT_Search_Text.php?Banners=1&SearchCriteria=12345:67:2&textsearchID=1&"
              "DependencyLevel=5");
    EXPECT_NE(std::string(KOBTessarySearchURL(CXString("h.example"), KUID(12345, 67, 0)).View())
                  .find("SearchCriteria=12345:67&"),
              std::string::npos);
    struct Case
    {
        const char* url;
        bool service;
    };
    const Case cases[] = {
        {"https://h.example/files/a.cdp", true},         {"http://h.example/files/a.cdp", false},
        {"https://h.example.evil/a.cdp", false},          {"https://evil.example/h.example/a.cdp", false},
        {"ftp://h.example/a.cdp", false},                 {"https://h.example", false},
        {"https://user@h.example/a.cdp", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KOBIsServiceURL(CXString(c.url), CXString("h.example")), c.service) << c.url;
}

TEST_F(PackageTessary, FailedSearchesAndDownloadsAreRetriedThenTheAssetInstalls)
{
    struct Case
    {
        const char* name;
        int32_t searchFailures;
        int32_t packageFailures;
        int32_t informations;
        int32_t warnings;
        int64_t sleptMillis;
    };
    const Case cases[] = {
        {"search fails twice", 2, 0, 2, 0, 20000},
        {"download fails twice", 0, 2, 0, 2, 15000},
    };
    int32_t content = 1;
    for (const Case& c : cases) {
        const KUID kuid(600, content++, 0);
        Offer(kuid, "https://content.example/files/" + std::to_string(content) + ".cdp");
        m_downloads.searchFailures = c.searchFailures;
        m_downloads.packageFailures = c.packageFailures;
        const int64_t sleptBefore = Clock().SleptNanos();
        ResultsLog log;
        EXPECT_TRUE(KOBInstallFromTessary(kuid, &log)) << c.name << Dump(log);
        EXPECT_EQ(CountLevel(log, ResultsLevelInformation), c.informations) << c.name << Dump(log);
        EXPECT_EQ(CountEntries(log, ResultsLevelWarning, "will be retried"), c.warnings) << c.name << Dump(log);
        EXPECT_EQ(CountEntries(log, ResultsLevelSuccess, "$kob_installed"), 1) << c.name << Dump(log);
        EXPECT_GE((Clock().SleptNanos() - sleptBefore) / 1000000, c.sleptMillis) << c.name;
        KOBAssetInfo info;
        ASSERT_TRUE(KOBGetAssetInfo(kuid, info, 0)) << c.name;
        EXPECT_TRUE(info.IsLocal()) << c.name;
        EXPECT_TRUE(info.IsPristine()) << c.name;
    }

    // Installed now: nothing is asked of the service.
    const size_t requests = m_downloads.requests.size();
    EXPECT_FALSE(KOBInstallFromTessary(KUID(600, 1, 0), nullptr));
    EXPECT_EQ(m_downloads.requests.size(), requests);
}

TEST_F(PackageTessary, SearchesThatNeverAnswerAndForeignURLsInstallNothing)
{
    m_downloads.searchFailures = 3;
    ResultsLog log;
    EXPECT_FALSE(KOBInstallFromTessary(KUID(601, 1, 0), &log));
    EXPECT_EQ(CountLevel(log, ResultsLevelInformation), 2) << Dump(log);
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "failed 3 times (error 8)"), 1) << Dump(log);

    Offer(KUID(601, 2, 0), "http://content.example/files/plain.cdp");
    m_downloads.searchFailures = 0;
    m_downloads.requests.clear();
    ResultsLog foreign;
    EXPECT_FALSE(KOBInstallFromTessary(KUID(601, 2, 0), &foreign));
    EXPECT_EQ(CountEntries(foreign, ResultsLevelError, "is not on the Tessary service"), 1) << Dump(foreign);
    EXPECT_EQ(m_downloads.requests.size(), 1u);
    EXPECT_FALSE(AssetIndex::Global().IsKnown(KUID(601, 2, 0)));

    Offer(KUID(601, 3, 0), "https://content.example/files/never.cdp");
    m_downloads.packageFailures = 100;
    ResultsLog never;
    EXPECT_FALSE(KOBInstallFromTessary(KUID(601, 3, 0), &never));
    EXPECT_EQ(CountEntries(never, ResultsLevelWarning, "will be retried"), 5) << Dump(never);
    EXPECT_EQ(CountEntries(never, ResultsLevelError, "cannot be resolved"), 1) << Dump(never);
}

TEST_F(PackageTessary, AuthorsAreLookedUpOverHTTPSOnceAndNotFoundStaysUnknown)
{
    KOBPackageServices::Install(m_previousServices);
    KOBForgetKnownAuthors();
    auto profile = [&](int32_t user, const std::string& reply) {
        const std::string url = "https://content.example/games/gamefiles/holvar/scripts/profile_details.php?"
                                "SearchCriteria=" +
                                std::to_string(user) + "&SearchType=1";
        const std::string file = m_temp / ("profile-" + std::to_string(user) + ".txt");
        WriteFile(file, reply);
        m_downloads.files[url] = file;
    };
    profile(321, "0\n{\n  result \"\"\n  profileid 9\n  userid 321\n  username \"Someone\"\n}\n");
    profile(322, "0\n{\n  result \"NOT FOUND\"\n  userid 322\n}\n");
    profile(324, "error \"busy\"\n");
    m_downloads.requests.clear();
    EXPECT_TRUE(KOBIsKnownAuthor(321));
    EXPECT_TRUE(KOBIsKnownAuthor(321));
    EXPECT_EQ(m_downloads.requests.size(), 1u);
    EXPECT_TRUE(KOBIsKnownAuthor(-5));
    EXPECT_FALSE(KOBIsKnownAuthor(-2));
    EXPECT_EQ(m_downloads.requests.size(), 1u);

    // Not found is remembered; no answer (a failed request, an error reply) is asked again.
    EXPECT_FALSE(KOBIsKnownAuthor(322));
    EXPECT_FALSE(KOBIsKnownAuthor(322));
    EXPECT_FALSE(KOBIsKnownAuthor(323));
    EXPECT_FALSE(KOBIsKnownAuthor(323));
    EXPECT_FALSE(KOBIsKnownAuthor(324));
    EXPECT_EQ(m_downloads.requests.size(), 5u);
    for (const std::string& request : m_downloads.requests)
        EXPECT_EQ(request.rfind("https://content.example/", 0), 0u) << request;
    KOBForgetKnownAuthors();
}
