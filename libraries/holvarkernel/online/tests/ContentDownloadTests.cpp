/*
 * Runs the two ways of fetching content, the batch job KOBTaskDownloadContent and the stepwise
 * AssetDownloadInstallTask, against a local service and a temporary asset database. A test
 * publishes packages and search replies, starts the job or task and then checks the installed
 * assets, the reported errors and the list of requests the server received. The batch job runs to
 * its end inside one call, while the other task advances only when its Update is called. Host
 * name, text lookup and name resolution are settings of the whole process, so the fixtures put
 * them back after each test.
 */
#include "../../net/tests/NetTestFixture.h"
#include "../../operations/tests/PackageTestSupport.h"
#include "FakeAccountService.h"
#include "FakeContentService.h"
#include "assetapi/KOBAssetInfo.h"
#include "packages/KOBPackageServices.h"
#include "strings/InterfaceTextDB.h"
#include "tessary/AssetDownloadInstallTask.h"
#include "tessary/KOBTaskDownloadContent.h"
#include "index/AssetIndex.h"
#include "text/CXTextBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace {

using onlinetest::FakeContentService;

using nettestfixture::URL;

// Names the local server as the service host, so that package URLs pointing at it pass the check
// that refuses other hosts.
class HostServices : public KOBPackageServices
{
public:
    std::string host;
    CXString ServiceHost() override { return CXString(host.c_str()); }
};

// A task that keeps its status lines; a null text is stored as an empty line, and the list is
// appended to under the lock.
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

// Adds the download manager, the fake service and the host override to the package database
// fixture. Host names are limited to the loopback for the length of a test.
class ContentDownloadTest : public packagetest::PackageDatabase
{
protected:
    void SetUp() override
    {
        PackageDatabase::SetUp();
        nettestfixture::ResolveOnlyLoopback();
        manager = std::make_unique<DownloadManager>(m_temp / "internet");
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        // The delay keeps a package transfer open long enough for a second one to overlap it;
        // without it the count of simultaneous downloads could stay at 1.
        service.packageDelayMillis = 150;
        ASSERT_TRUE(service.Start());
        services.host = service.Host();
        // Install hands back the services that were in place, and TearDown needs them to undo the
        // change.
        previous = KOBPackageServices::Install(&services);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so it is replaced before the
        // fixture goes away. The manager, whose folder lies under m_temp, is destroyed before the
        // base class's teardown.
        KOBPackageServices::Install(previous);
        manager.reset();
        nettestfixture::ResolveNormally();
        PackageDatabase::TearDown();
    }
    // One numbered block of a search reply. Blocks with different indexes can be joined into one
    // reply, as the dependency test does with 0 and 1.
    std::string Result(int index, const KUID& kuid, const std::string& url)
    {
        return std::to_string(index) + "\n{\n  latest-version " + kuid.ToString().TextOrEmpty() +
               "\n  latest-version-path \"" + url + "\"\n  asset-name \"offered\"\n}\n";
    }
    // Saves a package with one asset, whose a.txt holds the asset's name, publishes its bytes
    // under /p/ and returns the https URL. It makes no search reply, so a test decides itself
    // whether and how the service mentions the package.
    std::string Offer(const KUID& kuid, const char* name, const char* file)
    {
        const std::string path = SavePackage(file, {Entry(kuid, name, packagetest::Files({{"a.txt", name}}))});
        service.packages[std::string("/p/") + file] = packagetest::ReadFile(path);
        return "https://" + service.Host() + "/p/" + file;
    }
    // Runs the job in the calling thread, so the results can be checked as soon as this returns.
    void RunJob(KOBTaskDownloadContent& job, RecordingTask& task) { KOBRunTaskInCurrentThread(&job, &task); }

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
    // The reply for the asset already names the dependency, so both packages are known early
    // enough to be fetched side by side.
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
    // The order of arrival is not fixed with two transfers at once. Sorting puts the searches,
    // whose path starts with /h, before the packages under /p/.
    std::sort(targets.begin(), targets.end());
    ASSERT_EQ(targets.size(), 4u) << packagetest::Dump(task);
    // The trailing & ends the number, so 500:1 cannot match a longer one such as 500:12.
    EXPECT_NE(targets[0].find("SearchCriteria=500:1&"), std::string::npos);
    EXPECT_NE(targets[1].find("SearchCriteria=500:2&"), std::string::npos);
    EXPECT_EQ(targets[2], "/p/asset.cdp");
    EXPECT_EQ(targets[3], "/p/dependency.cdp");
    // Measured on both sides: the server saw two transfers overlap, and the job never had more
    // than two open.
    EXPECT_EQ(service.mostAtOnce.load(), 2);
    EXPECT_EQ(job.MostDownloadsAtOnce(), 2);
    EXPECT_EQ(task.GetErrorCount(), 0) << packagetest::Dump(task);
    EXPECT_EQ(packagetest::CountEntries(task, ResultsLevelSuccess, "$holvarcontent_status_download_complete"), 1);
}

TEST_F(ContentDownloadTest, PackagesFromElsewhereOrNotLoggedInAreRefused)
{
    const KUID plain(500, 3, 0), foreign(500, 4, 0), closed(500, 5, 0);
    // The three refusals are the right host without https, https on another host, and a service
    // that reports no login.
    service.searches["500:3"] = Result(0, plain, "http://" + service.Host() + "/p/plain.cdp");
    service.searches["500:4"] = Result(0, foreign, "https://elsewhere.invalid/p/foreign.cdp");
    service.searches["500:5"] = "not \"LOGGED IN\"\n";
    RecordingTask task;
    KOBTaskDownloadContent job(*manager, {plain, foreign, closed, KUID::Null()});
    RunJob(job, task);
    EXPECT_TRUE(job.IsFinished());
    // One error for each of the three assets; the null KUID in the list adds none.
    EXPECT_EQ(task.GetErrorCount(), 3) << packagetest::Dump(task);
    const std::string text = packagetest::Dump(task);
    EXPECT_NE(text.find("Unable to search asset \"<kuid:500:5>\" (Account not authorised.)"), std::string::npos)
        << text;
    // Refusal comes before the transfer: searches were sent, but no package path was requested
    // from the service.
    for (const std::string& target : service.Targets())
        EXPECT_EQ(target.find("/p/"), std::string::npos) << target;
}

TEST_F(ContentDownloadTest, AListOfOnlyTheNullKUIDEndsAtOnce)
{
    RecordingTask task;
    KOBTaskDownloadContent job(*manager, {KUID::Null()});
    // Checked before the job is run: the null KUID is no work, so the job is finished from its
    // construction.
    EXPECT_TRUE(job.IsFinished());
    RunJob(job, task);
    EXPECT_EQ(task.GetEntryCount(), 0u);
    EXPECT_TRUE(service.Targets().empty());
}

TEST(ContentDownloadErrors, EachCodeHasItsText)
{
    InterfaceTextDB::SetLanguage("US");
    InterfaceTextDB::SetFolder(CXString((std::string(VOSK_SOURCE_DIR) + "/data/").c_str()));
    // With the lookup in place a text tag is replaced by its text, so a '$' left in a result means
    // that a tag or a parameter was not filled in.
    const CXTextBuilder::TextTagLookup previous = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    for (int32_t code = 1; code <= 7; ++code)
        EXPECT_EQ(KOBTaskDownloadContent::ErrorText(code).find('$'), std::string::npos) << code;
    EXPECT_EQ(KOBTaskDownloadContent::ErrorText(2).find("$(CODE)"), std::string::npos);
    EXPECT_NE(KOBTaskDownloadContent::ErrorText(2), KOBTaskDownloadContent::ErrorText(3));
    // A code without a text of its own falls back to a line that shows the number.
    EXPECT_EQ(KOBTaskDownloadContent::ErrorText(42), "unknown error 42");
    // The lookup, folder and loaded texts belong to the whole process and are put back for the
    // tests that follow.
    CXTextBuilder::SetTextTagLookup(previous);
    InterfaceTextDB::SetFolder(CXString());
    InterfaceTextDB::Clear();
}

// --- The in-game asset download task ---

class AssetDownloadTaskTest : public ContentDownloadTest
{
protected:
    // The status lines in the interface language's texts.
    void SetUp() override
    {
        ContentDownloadTest::SetUp();
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::SetFolder(CXString((std::string(VOSK_SOURCE_DIR) + "/data/").c_str()));
        previousLookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    }
    void TearDown() override
    {
        // The lookup function is replaced first, so it is no longer in use when its folder and
        // texts are cleared.
        CXTextBuilder::SetTextTagLookup(previousLookup);
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Clear();
        ContentDownloadTest::TearDown();
    }
    CXTextBuilder::TextTagLookup previousLookup = nullptr;
    // An offered package whose asset needs the given dependencies.
    std::string OfferWithDependencies(const KUID& kuid, const char* name, const char* file,
                                      std::initializer_list<KUID> dependencies)
    {
        // The dependencies go into the config's kuid-table under the keys "0", "1" and so on in
        // list order. The table is filled before SetConfig gives the config to the entry, since
        // the package is saved from that entry.
        KOBPackageEntry entry = Entry(kuid, name, packagetest::Files({{"a.txt", name}}));
        TagContainer config = packagetest::Config(kuid, name);
        TagContainer table = config.GetOrAddSoup(packagetest::N("kuid-table"));
        int index = 0;
        for (const KUID& dependency : dependencies)
            table.SetKUID(packagetest::N(std::to_string(index++).c_str()), dependency);
        entry.SetConfig(config);
        const std::string path = SavePackage(file, {entry});
        service.packages[std::string("/p/") + file] = packagetest::ReadFile(path);
        return "https://" + service.Host() + "/p/" + file;
    }
    // Steps the task as its owner does until it is no longer busy.
    static void RunToRest(AssetDownloadInstallTask& task)
    {
        // The time limit keeps a stuck task from hanging the run; the loop then ends with the task
        // still busy, and the caller's check of the state fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (task.IsBusy() && std::chrono::steady_clock::now() < deadline) {
            task.Update(0.02f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Keeps the search requests in the order of arrival. Calling rfind with position 0 matches
    // only at the start of the target.
    static std::vector<std::string> SearchesIn(const std::vector<std::string>& targets)
    {
        std::vector<std::string> searches;
        for (const std::string& target : targets)
            if (target.rfind("/holvar/TSYT_Search_Text.php?", 0) == 0)
                searches.push_back(target);
        return searches;
    }
};

TEST_F(AssetDownloadTaskTest, AnAssetAndTheDependencyItNamesAreFetchedOneAtATimeAndInstalled)
{
    const KUID asset(500, 11, 0), dependency(500, 12, 0);
    const std::string assetURL = OfferWithDependencies(asset, "Task Asset", "task-asset.cdp", {dependency});
    const std::string dependencyURL = Offer(dependency, "Task Dependency", "task-dependency.cdp");
    // The service names only the asset at first; the dependency is found
    // once the installed asset names it.
    service.searches["500:11"] = Result(0, asset, assetURL);
    service.searches["500:12"] = Result(0, dependency, dependencyURL);

    AssetDownloadInstallTask task(*manager, asset);
    task.Begin();
    // Begin only starts the search; the later states are reached through the Update calls in
    // RunToRest.
    EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kSearching);
    RunToRest(task);
    EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kDone) << task.GetInstallDetails();
    EXPECT_FLOAT_EQ(task.GetProgress(), 1.0f);
    EXPECT_TRUE(KOBIsAssetLocal(asset));
    EXPECT_TRUE(KOBIsAssetLocal(dependency));
    // The order is fixed here, unlike in the batch job: the dependency's URL is learned from a
    // second search, made after the asset was installed.
    EXPECT_EQ(task.RequestedPackages(), (std::vector<std::string>{assetURL, dependencyURL}));
    // The same package delay that lets the batch job overlap its transfers applies here, so 1
    // shows that this task takes them in turn.
    EXPECT_EQ(service.mostAtOnce.load(), 1);
    const std::vector<std::string> searches = SearchesIn(service.Targets());
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0], "/holvar/TSYT_Search_Text.php?Banners=0&SearchCriteria=500:11&textsearchID=1&"
                           "DependencyLevel=5");
    EXPECT_NE(searches[1].find("SearchCriteria=500:12&"), std::string::npos);
    EXPECT_NE(task.GetInstallSummary().find("0 errors"), std::string::npos) << task.GetInstallSummary();
    EXPECT_EQ(task.GetStatusText(false), "Done");

    // A task for an asset already complete is done at once.
    AssetDownloadInstallTask again(*manager, asset);
    again.Begin();
    EXPECT_EQ(again.GetState(), AssetDownloadInstallTask::kDone);
    EXPECT_FALSE(again.IsBusy());
    EXPECT_FLOAT_EQ(again.GetProgress(), 1.0f);
}

TEST_F(AssetDownloadTaskTest, AFailedDownloadStopsBeforeInstallingAndRetryFetchesOnlyWhatFailed)
{
    const KUID asset(500, 21, 0), dependency(500, 22, 0);
    const std::string assetURL = Offer(asset, "Retry Asset", "retry-asset.cdp");
    // The address is announced in the search reply, but nothing is published there yet, so the
    // download itself fails.
    const std::string dependencyURL = "https://" + service.Host() + "/p/retry-dependency.cdp";
    service.searches["500:21"] = Result(0, asset, assetURL) + Result(1, dependency, dependencyURL);

    AssetDownloadInstallTask task(*manager, asset);
    task.Begin();
    RunToRest(task);
    EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kDownloadFailed);
    // Code 4 goes with the detailed text "File not available"; Retry sets the code back to 0
    // before the new attempt.
    EXPECT_EQ(task.GetErrorCode(), 4);
    EXPECT_EQ(task.GetStatusText(true), "File not available");
    EXPECT_FALSE(KOBIsAssetLocal(asset)); // nothing installed yet

    // Publishes the package under the address that was already announced, so the returned URL is
    // not needed.
    Offer(dependency, "Retry Dependency", "retry-dependency.cdp");
    task.Retry();
    EXPECT_EQ(task.GetErrorCode(), 0);
    RunToRest(task);
    EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kDone) << task.GetInstallDetails();
    EXPECT_TRUE(KOBIsAssetLocal(asset));
    EXPECT_TRUE(KOBIsAssetLocal(dependency));
    // The asset's URL appears once and the dependency's twice: the package that had arrived was
    // kept over the retry.
    EXPECT_EQ(task.RequestedPackages(), (std::vector<std::string>{assetURL, dependencyURL, dependencyURL}));
}

TEST_F(AssetDownloadTaskTest, PackagesFromElsewhereAreNeverFetchedAndAnEmptyAnswerIsAFailure)
{
    const KUID foreign(500, 31, 0), nothing(500, 32, 0);
    service.searches["500:31"] = Result(0, foreign, "https://elsewhere.invalid/p/foreign.cdp");
    AssetDownloadInstallTask refused(*manager, foreign);
    refused.Begin();
    RunToRest(refused);
    EXPECT_EQ(refused.GetState(), AssetDownloadInstallTask::kDownloadFailed);
    // The foreign address never enters the list of requested packages, and the task ends as a
    // failed download rather than a failed search.
    EXPECT_TRUE(refused.RequestedPackages().empty());
    EXPECT_EQ(refused.GetStatusText(false), "The download service could not provide the file.");

    // "none": the service has nothing, which is not success.
    AssetDownloadInstallTask empty(*manager, nothing);
    empty.Begin();
    RunToRest(empty);
    EXPECT_EQ(empty.GetState(), AssetDownloadInstallTask::kSearchFailed);
    EXPECT_EQ(empty.GetStatusText(false), "The download service has nothing for this asset or its dependencies.");
    for (const std::string& target : service.Targets())
        EXPECT_EQ(target.find("/p/"), std::string::npos) << target;
}

TEST_F(AssetDownloadTaskTest, BuildsAbove420AreRefusedAtOnce)
{
    const struct
    {
        // The build is the one listed in the index, which lets the task refuse before it asks the
        // service. 4.20f is stored slightly below 4.20 and must pass, while 4.21f must not.
        float build;
        int32_t state;
    } cases[] = {{4.21f, AssetDownloadInstallTask::kTooNew},
                 {4.20f, AssetDownloadInstallTask::kSearching},
                 {2.59f, AssetDownloadInstallTask::kSearching},
                 {3.5f, AssetDownloadInstallTask::kSearching},
                 {4.6f, AssetDownloadInstallTask::kTooNew},
                 {1.0f, AssetDownloadInstallTask::kSearching},
                 {0.0f, AssetDownloadInstallTask::kSearching},
                 // A listed build past any hundredths is too new, one not a number is not.
                 {8.19855e20f, AssetDownloadInstallTask::kTooNew},
                 {std::numeric_limits<float>::infinity(), AssetDownloadInstallTask::kTooNew},
                 {-std::numeric_limits<float>::infinity(), AssetDownloadInstallTask::kSearching},
                 {std::numeric_limits<float>::quiet_NaN(), AssetDownloadInstallTask::kSearching}};
    int32_t content = 40;
    for (const auto& c : cases) {
        // Each case uses a KUID of its own, from 500:41 upwards, so that a record does not merge
        // with that of an earlier case.
        AssetIndexRec record(KUID(500, ++content, 0));
        record.name = CXString("Listed");
        record.build = c.build;
        ASSERT_TRUE(AssetIndex::Global().AddOrMergeRecord(record, nullptr));
        AssetDownloadInstallTask task(*manager, record.kuid);
        task.Begin();
        EXPECT_EQ(task.GetState(), c.state) << c.build;
        if (c.state == AssetDownloadInstallTask::kTooNew) {
            EXPECT_EQ(task.GetStatusText(false), "This asset needs a newer version of the program.");
            // A retry cannot help against a build that is too new, so the state stays as it is.
            task.Retry();
            EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kTooNew);
        }
    }
}

// A download named by URL fetches that one package from the service and
// installs it, searching for nothing, whichever way it is started.
TEST_F(AssetDownloadTaskTest, AURLDownloadFetchesItsOnePackageAndInstallsIt)
{
    // Two rounds set a state directly and the -1 round calls Begin. All three must arrive at
    // downloading, even the one that asks for searching, because a URL leaves nothing to search
    // for.
    const int32_t starts[] = {AssetDownloadInstallTask::kDownloading, AssetDownloadInstallTask::kSearching, -1};
    int32_t content = 60;
    for (int32_t start : starts) {
        // A new asset for each round, 500:61 to 500:63, as an asset installed by an earlier round
        // would make the local check pass by itself.
        const KUID asset(500, ++content, 0);
        const std::string file = "by-url-" + std::to_string(content) + ".cdp";
        const std::string address = Offer(asset, "By URL", file.c_str());
        CXURL url;
        url.Parse(address.c_str());
        AssetDownloadInstallTask task(*manager, url);
        // A task made from a URL does not know its asset; which one it is only shows in the
        // installed package.
        EXPECT_TRUE(task.GetAsset().IsNull());
        EXPECT_TRUE(task.GetURL().Equals(url));
        EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kNotStarted);
        if (start < 0)
            task.Begin();
        else
            task.SetState(start);
        EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kDownloading) << start;
        EXPECT_NE(task.GetStatusText(false).find("Downloading"), std::string::npos) << task.GetStatusText(false);
        RunToRest(task);
        EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kDone) << start << task.GetInstallDetails();
        EXPECT_TRUE(KOBIsAssetLocal(asset)) << start;
        EXPECT_EQ(task.RequestedPackages(), (std::vector<std::string>{address}));
        // The byte count is a float; it matches the file size exactly because whole numbers up to
        // 16777216 have an exact float value.
        EXPECT_EQ(task.GetDownloadedBytes(), float(service.packages["/p/" + file].size()));
        EXPECT_NE(task.GetInstallSummary().find("0 errors"), std::string::npos) << task.GetInstallSummary();
    }
    EXPECT_TRUE(SearchesIn(service.Targets()).empty());
}

// A URL that is not https on the service host is never requested: the task
// fails at its start as a file the service could not provide, and a retry
// fails the same way.
TEST_F(AssetDownloadTaskTest, AURLOffTheServiceFailsAtItsStartWithoutARequest)
{
    // The package really is on the server, so a failure below comes from the address and not from
    // a missing file.
    Offer(KUID(500, 71, 0), "Plain", "plain.cdp");
    // In order: the service host without https, https on another host, and another scheme on the
    // service host.
    const std::string addresses[] = {"http://" + service.Host() + "/p/plain.cdp",
                                     "https://elsewhere.invalid/p/plain.cdp", "ftp://" + service.Host() + "/p/plain.cdp"};
    for (const std::string& address : addresses) {
        CXURL url;
        url.Parse(address.c_str());
        AssetDownloadInstallTask task(*manager, url);
        // The first round starts the task and the second retries it. No Update call is made in
        // between, so both failures happen within the starting call itself.
        for (int round = 0; round < 2; ++round) {
            if (round == 0)
                task.SetState(AssetDownloadInstallTask::kDownloading);
            else
                task.Retry();
            EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kDownloadFailed) << address << round;
            EXPECT_EQ(task.GetErrorCode(), 4) << address << round;
            EXPECT_FALSE(task.IsBusy());
            EXPECT_EQ(task.GetStatusText(true), "File not available") << address;
        }
        EXPECT_TRUE(task.RequestedPackages().empty()) << address;
    }
    EXPECT_FALSE(KOBIsAssetLocal(KUID(500, 71, 0)));
    // The server's log is empty, which shows that not even a search was sent.
    EXPECT_TRUE(service.Targets().empty());
}

// A URL download whose file the service lacks fails after the request, and
// its retry fetches it once it is there.
TEST_F(AssetDownloadTaskTest, AFailedURLDownloadIsFetchedAgainOnRetry)
{
    const KUID asset(500, 72, 0);
    const std::string address = "https://" + service.Host() + "/p/later.cdp";
    CXURL url;
    url.Parse(address.c_str());
    AssetDownloadInstallTask task(*manager, url);
    task.Begin();
    // This address passes the host check, so the request is made and fails at the server. The
    // error code is 4, as for a refused address.
    RunToRest(task);
    EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kDownloadFailed);
    EXPECT_EQ(task.GetErrorCode(), 4);
    Offer(asset, "Later", "later.cdp");
    task.Retry();
    RunToRest(task);
    EXPECT_EQ(task.GetState(), AssetDownloadInstallTask::kDone) << task.GetInstallDetails();
    EXPECT_TRUE(KOBIsAssetLocal(asset));
    // The address is listed once for each attempt, which shows that the failed one also went out
    // as a request.
    EXPECT_EQ(task.RequestedPackages(), (std::vector<std::string>{address, address}));
}

TEST_F(AssetDownloadTaskTest, SizesReadAsBytesKilobytesMegabytesAndGigabytes)
{
    const struct
    {
        float bytes;
        bool perSecond;
        const char* text;
    } cases[] = {
        {1023.0f, false, "1023 bytes"},
        {1536.0f, false, "1.50 KB"},
        {3.0f * 1048576.0f, true, "3.00 MB/s"},
        {2.5f * 1073741824.0f, false, "2.50 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KOBFormatDownloadSize(c.bytes, c.perSecond), c.text) << c.bytes;
}

} // namespace
