// The download list's rows over the content download service's tasks: a
// row named by URL alone, against a local content service over TLS.

#include "ContentDownloadTaskSource.h"

#include "../../../../holvarkernel/net/tests/NetTestFixture.h"
#include "../../../../holvarkernel/online/tests/FakeContentService.h"
#include "../../../../holvarkernel/operations/tests/PackageTestSupport.h"
#include "assetapi/KOBAssetInfo.h"
#include "download/DownloadManager.h"
#include "downloads/IDownloadList.h"
#include "draw/DisplayInterface.h"
#include "element/UIServices.h"
#include "packages/KOBPackageServices.h"
#include "strings/InterfaceTextDB.h"
#include "tessary/AssetDownloadInstallTask.h"
#include "tests/ElementTestSupport.h"
#include "text/CXTextBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace contentdownloadlisttest {

using onlinetest::FakeContentService;

// Names the local service as the content service, so addresses on its host pass for the service's
// own.
class HostServices : public KOBPackageServices
{
public:
    std::string host;
    CXString ServiceHost() override { return CXString(host.c_str()); }
};

// Settings of the test alone: concurrent downloads stay at their default.
class Settings : public UISettingsStore
{
public:
    std::string GetString(const char* section, const char* key) override
    {
        // Even a read can insert a key, so reads take the lock as well. A key that was never set
        // gives an empty string.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_values[std::string(section) + "/" + key];
    }
    bool SetString(const char* section, const char* key, const std::string& value) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_values[std::string(section) + "/" + key] = value;
        return true;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::string> m_values;
};

// Builds the whole chain under the download list: a TLS service on this machine, a download
// manager that trusts its certificate, the task source and the list. Tests add rows, start them,
// then call RunUntil, which plays the part of the dialog's frames.
class ContentDownloadListTest : public packagetest::PackageDatabase
{
protected:
    void SetUp() override
    {
        // The base comes first because the manager's cache folder lies under its temporary folder.
        PackageDatabase::SetUp();
        nettestfixture::ResolveOnlyLoopback();
        manager = std::make_unique<DownloadManager>(m_temp / "internet");
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        ASSERT_TRUE(service.Start());
        // Read after Start, once the service is up, so that the addresses and the installed host
        // name agree.
        services.host = service.Host();
        previous = KOBPackageServices::Install(&services);
        // The rows' titles and status lines in the interface language's texts.
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::SetFolder(CXString((std::string(VOSK_SOURCE_DIR) + "/data/").c_str()));
        previousLookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
        // The settings and texts are in place before the list is built, as the list starts a
        // worker thread and draws with them.
        UISettingsStore::Set(&settings);
        source = std::make_unique<ContentDownloadTaskSource>(*manager);
        list = std::make_unique<IDownloadList>(&owner, &parent, source.get());
        list->right = 400;
        list->bottom = 200;
        // The flag starts false in the list, so a test without this call would run with downloads
        // turned off.
        list->SetDownloadsEnabled(true);
    }
    void TearDown() override
    {
        // Teardown runs against the order of use. The list goes first because it keeps a reference
        // to the source, and the source one to the manager, which therefore goes near the end.
        list.reset();
        source.reset();
        UISettingsStore::Set(nullptr);
        CXTextBuilder::SetTextTagLookup(previousLookup);
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Clear();
        KOBPackageServices::Install(previous);
        manager.reset();
        nettestfixture::ResolveNormally();
        PackageDatabase::TearDown();
    }
    // Saves a package holding one asset with one text file and serves its bytes. With "row.cdp"
    // the service answers at "/p/row.cdp", and the returned address is https on its host with that
    // path.
    std::string Offer(const KUID& kuid, const char* name, const char* file)
    {
        const std::string path = SavePackage(file, {Entry(kuid, name, packagetest::Files({{"a.txt", name}}))});
        service.packages[std::string("/p/") + file] = packagetest::ReadFile(path);
        return "https://" + service.Host() + "/p/" + file;
    }
    static CXURL URL(const std::string& address)
    {
        CXURL url;
        url.Parse(address.c_str());
        return url;
    }
    // Drawing is part of the download's progress here: a task started by the worker reaches its
    // row at the next draw.
    void Draw()
    {
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        list->Draw(display);
        display.End();
    }
    // Worker passes and draws, as the dialog's frames run them, until the
    // condition holds (within 30 s).
    template <typename Done>
    bool RunUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // One worker pass, then one draw, then the check, so the condition sees a row that
            // already holds the task the pass started. The condition runs on the test's own
            // thread.
            list->WaitForWorkerPasses(1);
            Draw();
            if (done())
                return true;
        }
        // Running out of time gives false, so the caller's assertion fails instead of the test
        // hanging.
        return false;
    }
    static std::string Text(const Zel::PString& text) { return text.TextOrEmpty(); }

    // Declared in order of dependence: members are destroyed from the last up, so the list would
    // still go before the source, and the source before the manager, if the resets in TearDown had
    // not run.
    std::unique_ptr<DownloadManager> manager;
    FakeContentService service;
    HostServices services;
    KOBPackageServices* previous = nullptr;
    CXTextBuilder::TextTagLookup previousLookup = nullptr;
    Settings settings;
    uitest::RecordingDrawTarget target;
    IElement parent;
    IElement owner;
    std::unique_ptr<ContentDownloadTaskSource> source;
    std::unique_ptr<IDownloadList> list;
};

// A row named by the service's address of a package fetches that package
// alone and installs it: the row ends complete and installed, its title
// gives the bytes fetched, and the asset is in the database.
TEST_F(ContentDownloadListTest, AURLRowFetchesItsPackageInstallsItAndItsTitleGivesTheBytes)
{
    const KUID asset(500, 81, 0);
    const std::string address = Offer(asset, "Row By URL", "row.cdp");
    // Shows that the asset is absent beforehand, so its presence at the end comes from this
    // download.
    ASSERT_FALSE(KOBIsAssetLocal(asset));
    // The null KUID leaves the address as the row's identity and makes the source choose a task by
    // address.
    ASSERT_TRUE(list->AddDownload(Zel::PString("Row By URL"), true, KUID::Null(), URL(address)));
    DownloadListEntry* row = list->EntryAt(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Text(row->GetTitle()), "Row By URL"); // nothing fetched yet
    EXPECT_FALSE(row->IsInstalled());

    list->DownloadAll();
    // The wait also ends at a state of 6 or more, which covers the failed state the next test
    // looks for. A failure then shows its status text at once instead of using up the 30 seconds.
    ASSERT_TRUE(RunUntil([&] { return row->GetTaskState() == DownloadListTask::kComplete || row->GetTaskState() >= 6; }))
        << Text(row->GetStatusText());
    EXPECT_EQ(row->GetTaskState(), DownloadListTask::kComplete) << Text(row->GetStatusText());
    EXPECT_TRUE(row->IsInstalled());
    EXPECT_TRUE(list->AreAllComplete());
    EXPECT_FALSE(list->HasFailedEntry());
    EXPECT_TRUE(KOBIsAssetLocal(asset));
    // The exact list of requests proves that the package was asked for once and nothing else was.
    EXPECT_EQ(service.Targets(), (std::vector<std::string>{"/p/row.cdp"})); // no search
    // The expected amount comes from the served bytes and goes through the same narrowing to float
    // as FormatAmount, so both texts round alike.
    const double bytes = double(service.packages["/p/row.cdp"].size());
    EXPECT_EQ(Text(row->GetTitle()), "Row By URL (" + KOBFormatDownloadSize(float(bytes), false) + ")");
}

// A row whose address is off the service fails at its start without a
// request: the row is failed, says in full why, and stays uninstalled.
TEST_F(ContentDownloadListTest, AURLRowOffTheServiceFailsWithoutARequest)
{
    // Each address breaks one rule: the first has the right host but plain http, the second has
    // https but another host.
    const std::string addresses[] = {"http://" + service.Host() + "/p/plain.cdp", "https://elsewhere.invalid/p/plain.cdp"};
    // The package is really on offer, so a request for the first address's path would be recorded
    // and could find it. The failure then comes from the address and not from a missing file.
    Offer(KUID(500, 82, 0), "Plain", "plain.cdp");
    for (const std::string& address : addresses)
        ASSERT_TRUE(list->AddDownload(Zel::PString("Plain"), true, KUID::Null(), URL(address))) << address;
    list->DownloadAll();
    // Both rows have to fail before the checks, as the worker steps their tasks separately.
    ASSERT_TRUE(RunUntil([&] { return list->EntryAt(0)->GetTaskState() >= 6 && list->EntryAt(1)->GetTaskState() >= 6; }));
    for (int32_t row = 0; row < 2; ++row) {
        DownloadListEntry* entry = list->EntryAt(row);
        EXPECT_EQ(entry->GetTaskState(), AssetDownloadInstallTask::kDownloadFailed) << addresses[row];
        EXPECT_EQ(Text(entry->GetStatusText()), "The download service could not provide the file.") << addresses[row];
        EXPECT_FALSE(entry->IsInstalled()) << addresses[row];
        // The title stays bare because no bytes were fetched; the row that succeeds in the test
        // above gains an amount in brackets.
        EXPECT_EQ(Text(entry->GetTitle()), "Plain") << addresses[row];
    }
    EXPECT_TRUE(list->HasFailedEntry());
    // An empty request list shows that the refusal came before any contact with the service.
    EXPECT_TRUE(service.Targets().empty());
    EXPECT_FALSE(KOBIsAssetLocal(KUID(500, 82, 0)));
}

} // namespace contentdownloadlisttest
