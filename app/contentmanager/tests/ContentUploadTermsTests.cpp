// The upload command's terms window: the terms fetched from the account web
// site in the user's language, Accept starting one upload task for the
// listed assets, Cancel and a failed fetch starting nothing, the content
// window disabled while it is open.

#include "list/HolvarContentCommands.h"
#include "tasks/ContentDownloadServices.h"
#include "tasks/KOBTaskHolvarContent.h"
#include "window/UIWindowVYLicenseAgreement.h"

#include "../../../libraries/holvarkernel/net/tests/NetTestFixture.h"
#include "../../../libraries/holvarkernel/operations/tests/PackageTestSupport.h"
#include "assetapi/KOBAssetInfo.h"
#include "controls/UISimpleControls.h"
#include "database/KOBDatabase.h"
#include "dbtasks/KOBSaveTasks.h"
#include "http/HTTPConnection.h"
#include "index/AssetIndex.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "threads/CXThread.h"
#include "toplevel/UIWindow.h"
#include "Win32.h"

#include "ContentTaskTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Runs during static initialisation, before the first test. Otherwise a write to a connection
// whose other end has closed would raise SIGPIPE and end the whole test process.
const bool kBrokenPipesIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

std::string Localised(const char* key)
{
    return InterfaceTextDB::GetString(key, true).TextOrEmpty();
}

// The content window the terms window is opened over.
class OwnerWindow : public UIWindow
{
public:
    // Records the call before passing it on, so the tests can check the sequence: false when the
    // terms open, true when they close.
    void SetEnabled(bool enabled) override
    {
        changes.push_back(enabled);
        UIWindow::SetEnabled(enabled);
    }
    // The terms window is a child of this one, so null here is how the tests see that it has
    // closed.
    UIWindowVYLicenseAgreement* Terms() const
    {
        for (UIElement* child = FirstChild(); child; child = child->NextSibling())
            if (auto* terms = dynamic_cast<UIWindowVYLicenseAgreement*>(child))
                return terms;
        return nullptr;
    }
    std::vector<bool> changes;
};

// The uploads the accepted terms start, as the online layer would see them.
std::mutex g_uploadLock;
// One inner list for each upload started, holding its assets. The recorder and the tests both take
// g_uploadLock before touching it.
std::vector<std::vector<KUID>> g_uploads;

// Reports itself finished at the first poll, so the upload task completes without a transfer.
class FinishedWorker : public KOBUploadWorker
{
public:
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }
    ResultsLog& GetLog() override { return m_log; }

private:
    ResultsLog m_log;
};

std::unique_ptr<KOBUploadWorker> RecordUpload(const KOBUploadDescription& description)
{
    std::lock_guard<std::mutex> hold(g_uploadLock);
    g_uploads.push_back(description.assets);
    return std::make_unique<FinishedWorker>();
}

// Sets up a package database, a local HTTPS server in the role of the account site, and a
// logged-in download manager that trusts that server's certificate. The uploads go to RecordUpload
// instead of a real worker.
class UploadTermsTest : public packagetest::PackageDatabase
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        PackageDatabase::SetUp();
        KOBDatabaseOpenParams parameters;
        parameters.runContentService = 0;
        ASSERT_TRUE(KOBOpenDatabase(parameters));
        // Set after the open has succeeded, so TearDown does not close a database that failed to
        // open.
        m_open = true;
        KOBWaitForDatabaseLoad();
        nettestfixture::ResolveOnlyLoopback();
        const localserver::TestCertificates& tls = localserver::TestCertificates::Get();
        ASSERT_TRUE(tls.ok);
        ASSERT_TRUE(site.Start(
            [this](const localserver::HTTPRequest& request) {
                // The terms are served when the path matches, the session cookie is present and
                // refuse is off; other requests get a 404. A lost cookie would therefore show up
                // as a failed fetch. The comparison is by prefix, which leaves room for the query.
                if (request.target.rfind(UIWindowVYLicenseAgreement::kTermsPath, 0) == 0 &&
                    request.Header("Cookie").find("session=abc") != std::string::npos && !refuse)
                    return localserver::MakeReply(200, "The terms.\nSecond line.");
                return localserver::MakeReply(404, "");
            },
            tls.cert, tls.key));
        // The port is known once the server has started, so the address cannot be built earlier.
        const std::string base = "https://127.0.0.1:" + std::to_string(site.Port());
        manager = std::make_unique<DownloadManager>(m_temp / "internet");
        ASSERT_TRUE(manager->SetTrustFile(tls.ca));
        manager->SetWebHosts(nettestfixture::URL(base), nettestfixture::URL("https://127.0.0.2:1"));
        // Logged in already: the session's cookie goes with the request.
        HTTPCookieJar jar;
        jar.url = nettestfixture::URL(base);
        jar.Store("session=abc; Path=/");
        manager->SetCookieJar(jar);
        manager->SetLoggedIn(true);
        // The services receive a bare pointer while the fixture keeps ownership, which is why
        // TearDown sets it to null before destroying the manager.
        ContentDownloadServices::SetManager(manager.get());
        KOBSetUploadWorkerFactory(&RecordUpload);
        {
            std::lock_guard<std::mutex> hold(g_uploadLock);
            g_uploads.clear();
        }
        owner = new OwnerWindow();
        owner->Open();
    }
    void TearDown() override
    {
        if (owner)
            owner->Close();
        // The jobs must have ended before the factory, the manager and the server they may use are
        // taken away. Zero means that none was left running after the wait.
        EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(5000), 0u);
        KOBSetUploadWorkerFactory(nullptr);
        ContentDownloadServices::SetManager(nullptr);
        manager.reset();
        site.Stop();
        nettestfixture::ResolveNormally();
        if (m_open)
            KOBCloseDatabase();
        KOBReapDatabaseThreads();
        PackageDatabase::TearDown();
    }
    std::vector<std::string> Targets()
    {
        std::vector<std::string> targets;
        for (const localserver::HTTPRequest& request : site.Log())
            targets.push_back(request.target);
        return targets;
    }
    // The task host's steps, then the windows' own messages, as the
    // program's message loop runs them.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        // Wraps the shared pump. The window messages are drained inside the condition, so they
        // have been dispatched before the caller's own condition is tested.
        return cmtest::PumpUntil(
            [&] {
                MSG msg{};
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&msg);
                return done();
            },
            15000);
    }
    static void Click(UIWindowVYLicenseAgreement* terms, UIPushButton* button)
    {
        CXResult result = CXResultOK;
        // The message goes straight to the window's handler, bypassing the mouse, so it arrives
        // even when the button is disabled and the handler itself has to ignore it.
        terms->HandleMessage(result, CXMessage("click", button));
    }

    localserver::HTTPServer site;
    std::unique_ptr<DownloadManager> manager;
    cmtest::FakeWindowFactory windows;
    OwnerWindow* owner = nullptr;
    // Read by the server's handler at each request, so a test can change the answer between two
    // commands.
    bool refuse = false;
    bool m_open = false;
};

TEST_F(UploadTermsTest, AcceptedTermsStartOneUploadOfTheListedAssets)
{
    KOBSetSettingString("internet", "language", Zel::PString("de"));
    const std::vector<KUID> assets = {KUID(400, 1, 0), KUID(400, 2, 0)};
    ASSERT_TRUE(HolvarContentCommands::Run(CXString("context-upload-asset-to-tsy"), assets, {}, owner));
    UIWindowVYLicenseAgreement* terms = owner->Terms();
    ASSERT_NE(terms, nullptr);
    // The owner has been disabled exactly once, and already when the command returns, before the
    // fetch has an answer.
    EXPECT_EQ(owner->changes, std::vector<bool>{false});
    EXPECT_EQ(terms->TermsText(), Localised("$eula_downloading"));
    EXPECT_FALSE(terms->AcceptButton()->IsEnabled());

    ASSERT_TRUE(PumpUntil([&] { return terms->AcceptButton()->IsEnabled(); })) << terms->TermsText();
    EXPECT_EQ(terms->TermsText(), "The terms.\nSecond line.");
    EXPECT_EQ(Targets(),
              std::vector<std::string>{std::string(UIWindowVYLicenseAgreement::kTermsPath) + "?lang=de&type=1"});

    // Taken before the click, so that a job which finishes very quickly still counts as an
    // increase.
    const uint64_t before = KOBTaskHolvarContent::CompletedJobCount();
    Click(terms, terms->AcceptButton());
    // The window has closed, so the terms pointer must not be used from here on.
    EXPECT_EQ(owner->Terms(), nullptr) << "the window closed";
    EXPECT_EQ(owner->changes, (std::vector<bool>{false, true}));
    // Two assets, one task window: the selection goes up as a single upload.
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.Last()->openedTitle, Localised("$cm_downloads_uploading"));
    ASSERT_TRUE(cmtest::PumpUntil([&] { return KOBTaskHolvarContent::CompletedJobCount() > before; }, 15000));
    EXPECT_FALSE(windows.Last()->closed) << "the upload's window stays open when done";
    windows.Last()->Close();
    std::lock_guard<std::mutex> hold(g_uploadLock);
    // One upload whose asset list equals the selection, in the same order.
    EXPECT_EQ(g_uploads, std::vector<std::vector<KUID>>{assets});
}

// Cancel closes the window, whether or not the terms came; a failed fetch
// leaves Accept disabled. Neither starts an upload.
TEST_F(UploadTermsTest, CancelAndAFailedFetchStartNothing)
{
    // Both rounds share one fixture, so refuse is set before the command starts its fetch, and the
    // recorded changes are cleared to let each round expect exactly false, true.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failed fetch" : "cancelled");
        refuse = failing;
        owner->changes.clear();
        ASSERT_TRUE(HolvarContentCommands::Run(CXString("context-upload-asset-to-tsy"), {KUID(400, 3, 0)}, {}, owner));
        UIWindowVYLicenseAgreement* terms = owner->Terms();
        ASSERT_NE(terms, nullptr);
        if (failing) {
            // The failure text is awaited first; before it arrives Accept is disabled anyway, and
            // the check below would prove nothing about a failed fetch.
            ASSERT_TRUE(PumpUntil([&] { return terms->TermsText() == Localised("$eula_download_failed"); }))
                << terms->TermsText();
            EXPECT_FALSE(terms->AcceptButton()->IsEnabled());
            Click(terms, terms->AcceptButton());
            ASSERT_EQ(owner->Terms(), terms) << "a disabled Accept does nothing";
        }
        // In the cancelled round nothing is awaited, so the fetch may still be under way when the
        // window closes.
        Click(terms, terms->CancelButton());
        EXPECT_EQ(owner->Terms(), nullptr);
        EXPECT_EQ(owner->changes, (std::vector<bool>{false, true}));
    }
    // Checked after both rounds, so it covers the cancelled and the failed one together.
    EXPECT_TRUE(windows.windows.empty());
    std::lock_guard<std::mutex> hold(g_uploadLock);
    EXPECT_TRUE(g_uploads.empty());
}

// The language is encoded like any other query value: & becomes %26 and = becomes %3d, so it
// cannot bring in a second type parameter. An empty language keeps its lang= key.
TEST(UploadTermsQuery, TheLanguageIsEscapedIntoTheQuery)
{
    EXPECT_EQ(UIWindowVYLicenseAgreement::TermsQuery(""), "?lang=&type=1");
    EXPECT_EQ(UIWindowVYLicenseAgreement::TermsQuery("de"), "?lang=de&type=1");
    EXPECT_EQ(UIWindowVYLicenseAgreement::TermsQuery("en&type=9"), "?lang=en%26type%3d9&type=1");
}

} // namespace
