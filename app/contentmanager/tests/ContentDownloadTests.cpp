// The content manager's download command and the details window's download
// button: the content download job on the selection, under a content task
// with its results window, against a local content service over TLS.

#include "list/HolvarContentCommands.h"
#include "tasks/ContentDownloadServices.h"
#include "tasks/KOBTaskHolvarContent.h"
#include "window/AssetDetailsWindow.h"

#include "../../../libraries/holvarkernel/net/tests/NetTestFixture.h"
#include "../../../libraries/holvarkernel/online/tests/FakeContentService.h"
#include "../../../libraries/holvarkernel/operations/tests/PackageTestSupport.h"
#include "assetapi/KOBAssetInfo.h"
#include "database/KOBDatabase.h"
#include "packages/KOBPackageServices.h"
#include "threads/CXThread.h"
#include "strings/InterfaceTextDB.h"
#include "Win32Controls.h"
#include "controls/UISimpleControls.h"
#include "index/AssetIndexRec.h"
#include "native/NativeUIElement.h"

#include "ContentTaskTestSupport.h"
#include "ThreeAssetFixture.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Points the package code at the local fake service. The host is empty until a fixture's SetUp
// fills it in, which must happen before a download starts.
class HostServices : public KOBPackageServices
{
public:
    std::string host;
    CXString ServiceHost() override { return CXString(host.c_str()); }
};

using onlinetest::FakeContentService;

// Runs the download command against a real database in a temporary folder, a fake content service
// on this machine and a recording window factory. Jobs use the manager, the services and the
// database, so TearDown ends the jobs before it takes those away.
class ContentDownloadCommandTest : public packagetest::PackageDatabase
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        PackageDatabase::SetUp();
        // The database opened as the program opens it, so that a database
        // closed by an earlier test is open again.
        KOBDatabaseOpenParams parameters;
        parameters.runContentService = 0;
        ASSERT_TRUE(KOBOpenDatabase(parameters));
        // Set only once the open has succeeded. A failed ASSERT leaves SetUp early but TearDown
        // still runs, and it must not close a database that was not opened.
        m_open = true;
        KOBWaitForDatabaseLoad();
        KOBInstallIndexServices();
        nettestfixture::ResolveOnlyLoopback();
        manager = std::make_unique<DownloadManager>(m_temp / "internet");
        // The fake service speaks TLS with a certificate from the tests' own authority, which the
        // manager has to trust before it can connect.
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        ASSERT_TRUE(service.Start());
        // The host is asked for after Start, when the service is running and can tell its address.
        services.host = service.Host();
        previous = KOBPackageServices::Install(&services);
    }
    void TearDown() override
    {
        // Comes first because a running job still uses what the next lines remove. The zero says
        // that no job was left after five seconds.
        EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(5000), 0u);
        // The manager is lent as a plain pointer, so it is withdrawn before the object is reset
        // below.
        ContentDownloadServices::SetManager(nullptr);
        KOBPackageServices::Install(previous);
        manager.reset();
        nettestfixture::ResolveNormally();
        if (m_open)
            KOBCloseDatabase();
        KOBReapDatabaseThreads();
        PackageDatabase::TearDown();
    }
    // Builds one numbered entry of the service's search reply: the KUID it offers and the address
    // of its package. The asset name in it is fixed, since the tests do not check it.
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
    // The count is a running total shared by all tests in the process, so callers read it before
    // starting a job and wait for one more. It counts jobs that ended, including those that ended
    // with an error.
    bool WaitForJobs(uint64_t count)
    {
        return cmtest::PumpUntil([&] { return KOBTaskHolvarContent::CompletedJobCount() >= count; }, 15000);
    }

    std::unique_ptr<DownloadManager> manager;
    FakeContentService service;
    HostServices services;
    KOBPackageServices* previous = nullptr;
    cmtest::FakeWindowFactory windows;
    bool m_open = false;
};

TEST_F(ContentDownloadCommandTest, TheMenuCommandDownloadsAndInstallsTheSelectionInItsResultsWindow)
{
    const KUID first(500, 1, 0), second(500, 2, 0);
    service.searches["500:1"] = Result(0, first, Offer(first, "Offered One", "one.cdp"));
    service.searches["500:2"] = Result(0, second, Offer(second, "Offered Two", "two.cdp"));
    // Makes sure the assets are not there beforehand; otherwise the checks after the job would
    // prove nothing.
    ASSERT_FALSE(KOBIsAssetLocal(first));
    ContentDownloadServices::SetManager(manager.get());
    ASSERT_TRUE(ContentDownloadServices::IsAvailable());

    const uint64_t before = KOBTaskHolvarContent::CompletedJobCount();
    ASSERT_TRUE(HolvarContentCommands::Run(CXString("context-download-asset"), {first, second, first, KUID::Null()}, {},
                                           nullptr));
    // The window is there as soon as the command returns, before any message has been pumped.
    ASSERT_EQ(windows.windows.size(), 1u);
    cmtest::FakeTaskWindow* window = windows.Last();
    // Waits for the finished job and the closed window, since the two need not come in the same
    // round. On a timeout the task's log is printed with the failure.
    ASSERT_TRUE(
        cmtest::PumpUntil([&] { return KOBTaskHolvarContent::CompletedJobCount() > before && window->closed; }, 15000))
        << (window->log ? packagetest::Dump(*window->log) : std::string());
    EXPECT_TRUE(KOBIsAssetLocal(first));
    EXPECT_TRUE(KOBIsAssetLocal(second));
    EXPECT_EQ(windows.Last()->openedTitle, "Asset Download");
    // One search per asset: the repeated KUID and the null one were left out.
    int searches = 0;
    // Package downloads reach the same service, so only targets carrying search criteria are
    // counted.
    for (const std::string& target : service.Targets())
        searches += target.find("SearchCriteria=") != std::string::npos ? 1 : 0;
    EXPECT_EQ(searches, 2);
}

// Covers three ways to start nothing: no manager, a selection holding just a null KUID, and an
// empty list. Besides the false result, no task, no window and no request to the service may
// remain.
TEST_F(ContentDownloadCommandTest, WithoutADownloadManagerOrAnAssetNothingStarts)
{
    const uint64_t live = KOBTaskHolvarContent::LiveCount();
    ContentDownloadServices::SetManager(nullptr);
    EXPECT_FALSE(HolvarContentCommands::Run(CXString("context-download-asset"), {KUID(500, 1, 0)}, {}, nullptr));
    ContentDownloadServices::SetManager(manager.get());
    EXPECT_FALSE(HolvarContentCommands::Run(CXString("context-download-asset"), {KUID::Null()}, {}, nullptr));
    EXPECT_FALSE(ContentDownloadServices::StartDownload({}));
    // Compared with the count taken at the start and not with zero, so that the test does not
    // depend on tasks from elsewhere.
    EXPECT_EQ(KOBTaskHolvarContent::LiveCount(), live);
    EXPECT_TRUE(windows.windows.empty());
    EXPECT_TRUE(service.Targets().empty());
}

TEST_F(ContentDownloadCommandTest, AServiceThatRefusesEndsTheJobWithItsErrorInTheLog)
{
    const KUID refused(500, 5, 0);
    // The service gives this text in place of a search result, so the job ends without a package
    // to install.
    service.searches["500:5"] = "not \"LOGGED IN\"\n";
    ContentDownloadServices::SetManager(manager.get());
    const uint64_t before = KOBTaskHolvarContent::CompletedJobCount();
    ASSERT_TRUE(ContentDownloadServices::StartDownload({refused}));
    ASSERT_TRUE(WaitForJobs(before + 1));
    EXPECT_FALSE(KOBIsAssetLocal(refused));
    ASSERT_EQ(windows.windows.size(), 1u);
    ASSERT_NE(windows.Last()->log, nullptr);
    EXPECT_EQ(windows.Last()->log->GetErrorCount(), 1);
    EXPECT_FALSE(windows.Last()->closed) << "a job with errors keeps its window open";
    // The window stays open after an error, so the test closes it itself. The task is expected to
    // go away only after that.
    windows.Last()->Close();
    EXPECT_TRUE(cmtest::PumpUntil([&] { return KOBTaskHolvarContent::LiveCount() == 0; }));
}

// The details window of an asset the service offers and this installation
// has no files of: its download button runs the same job for that asset.
class DetailsDownloadTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        database = std::make_unique<vosktest::ThreeAssetDatabase>();
        nettestfixture::ResolveOnlyLoopback();
        manager = std::make_unique<DownloadManager>(database->Temp() / "internet");
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        ASSERT_TRUE(service.Start());
        services.host = service.Host();
        previous = KOBPackageServices::Install(&services);
    }
    void TearDown() override
    {
        // Windows are closed before the jobs, the manager and the database go, because the details
        // windows show assets from that database. As the loop is limited to 100 rounds, a window
        // that stays open cannot hang the run.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(5000), 0u);
        ContentDownloadServices::SetManager(nullptr);
        KOBPackageServices::Install(previous);
        manager.reset();
        nettestfixture::ResolveNormally();
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        // Released only after windows and jobs have ended and the last messages have been handled.
        database.reset();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        Win32Test::TearDown();
    }

    std::unique_ptr<vosktest::ThreeAssetDatabase> database;
    std::unique_ptr<DownloadManager> manager;
    FakeContentService service;
    HostServices services;
    KOBPackageServices* previous = nullptr;
    cmtest::FakeWindowFactory windows;
};

TEST_F(DetailsDownloadTest, TheButtonIsOfferedForAnAssetOnTheServiceOnlyAndStartsItsDownload)
{
    ASSERT_TRUE(database->Ready());
    const KUID offered(500, 9, 0);
    // A record with nothing but the listed flag added makes the asset known to the index as
    // offered by the service, without any files here.
    AssetIndexRec record(offered);
    record.status0 |= AssetIndexRec::kListedNow;
    ASSERT_TRUE(AssetIndex::Global().AddOrMergeRecord(record, nullptr));

    // Installed assets are not downloaded; without a download manager nothing is.
    AssetDetailsWindow* shed = AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0));
    AssetDetailsWindow* remote = AssetDetailsWindow::ShowForAsset(offered);
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(remote->CanDownload());
    // Both windows were opened before there was a manager. Setting one does not change them by
    // itself here, so each is refreshed before its state is checked again.
    ContentDownloadServices::SetManager(manager.get());
    shed->Refresh();
    remote->Refresh();
    EXPECT_FALSE(shed->CanDownload());
    ASSERT_TRUE(remote->CanDownload());

    const uint64_t before = KOBTaskHolvarContent::CompletedJobCount();
    UIElement* download = nullptr;
    // The button is found by its caption, so its place among the children does not matter.
    for (UIElement* child = remote->FirstChild(); child; child = child->NextSibling()) {
        auto* button = dynamic_cast<UIPushButton*>(child);
        if (button && std::string(button->GetText().View()) == "Download")
            download = button;
    }
    ASSERT_NE(download, nullptr);
    CXResult result = CXResultNotHandled;
    remote->HandleMessage(result, CXMessage("click", download));
    EXPECT_EQ(result, CXResultOK);
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.Last()->openedTitle, "Asset Download");
    // The service offers nothing for it: the job searches once and ends.
    ASSERT_TRUE(cmtest::PumpUntil([&] { return KOBTaskHolvarContent::CompletedJobCount() > before; }, 15000));
    const std::vector<std::string> targets = service.Targets();
    ASSERT_EQ(targets.size(), 1u);
    // The closing ampersand marks the end of the number, so 500:90 would not match. The version is
    // not part of the search.
    EXPECT_NE(targets[0].find("SearchCriteria=500:9&"), std::string::npos) << targets[0];
    windows.Last()->Close();
}

} // namespace

// The start-up option's links: only "holvar://install/" followed by one KUID
// in its strict form names an asset.
TEST(ContentDownloadLinks, OnlyAnInstallLinkWithOneStrictKUIDNamesAnAsset)
{
    // A null KUID in want means that the link must be refused.
    struct Case
    {
        const char* link;
        KUID want;
    };
    const Case cases[] = {
        {"holvar://install/<kuid:30501:1200>", KUID(30501, 1200, 0)},
        {"HOLVAR://INSTALL/<kuid2:30501:1200:3>", KUID(30501, 1200, 3)},
        {"Holvar://Install/<KUID:7:8>", KUID(7, 8, 0)},
        {"holvar://download/<kuid:30501:1200>", KUID()},
        {"http://install/<kuid:30501:1200>", KUID()},
        {"holvar://install/30501:1200", KUID()},
        {"holvar://install/<kuid:30501:1200>?x=1", KUID()},
        {"holvar://install/<kuid:30501:1200>/more", KUID()},
        {"holvar://install/", KUID()},
        {"holvar://install/<NULL>", KUID()},
        {"", KUID()},
        {"not a link", KUID()},
    };
    // Scheme, command and KUID tag are read without regard to case. The kuid2 form carries a
    // version, so <kuid2:30501:1200:3> gives version 3, while the kuid form gives version 0. Text
    // after the closing bracket, such as "?x=1" or "/more", refuses the whole link instead of
    // being cut off.
    for (const Case& c : cases)
        EXPECT_EQ(ContentDownloadServices::KUIDFromInstallLink(c.link), c.want) << c.link;
    // A null pointer is valid input and gives the null KUID, as a link that names no asset does.
    EXPECT_EQ(ContentDownloadServices::KUIDFromInstallLink(nullptr), KUID());
}
