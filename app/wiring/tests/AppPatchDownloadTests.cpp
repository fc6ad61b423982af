// The patch window as the application's "patch-download-check" opens it in
// the program: its fetch is the download manager's, from a local HTTPS server.

#include "AppPatchDownload.h"
#include "sheets/UIWindowSheet.h"

#include "../../../libraries/holvarkernel/net/tests/NetTestFixture.h"
#include "Win32Controls.h"
#include "Win32TestSupport.h"
#include "application/RovAzidEvi.h"
#include "controls/UISimpleControls.h"
#include "download/DownloadManager.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace apppatchdownloadtests {

// The application's commands, with the program's patch window behind the
// patch check and patches applied.
class ProgramWindowsHost final : public AppObjectHost
{
public:
    bool HasAppliedPatches() override { return true; }
    // Drops the job, so nothing queued through this host runs in these tests.
    void QueueJob(std::function<void()>) override {}
    // For the patch window the result says whether a window was really opened: without an
    // installed download manager there is none and the answer is false. Other windows are left to
    // the base class.
    bool OpenWindow(AppWindow window) override
    {
        if (window == AppWindow::PatchDownload)
            return OpenPatchDownloadWindow() != nullptr;
        return AppObjectHost::OpenWindow(window);
    }
};

// Writes its arguments, one a line, beside itself.
const char* const kPatcher = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n";

// Joins a local HTTPS server, a download manager that trusts its test certificate authority, and a
// window setup with fixed disk space and clock. SetUp only prepares the setup; a test that wants
// the window passes it to InstallPatchDownloads itself, because one test needs it absent.
class AppPatchDownloadTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        // Windows and posted messages left from before are cleared, since the tests judge by
        // whichever window is in front.
        UIWindow::ResetApplicationState();
        CXMessagePostTask::Get().Step();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        ASSERT_TRUE(localserver::TestCertificates::Get().ok);
        nettestfixture::ResolveOnlyLoopback();
        manager = std::make_unique<DownloadManager>(folder.Path() + "/internet");
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        const auto& tls = localserver::TestCertificates::Get();
        // Only this exact target, query included, gets the patcher; another one gets a 404. body
        // is read at each request, so a test can change what is served after SetUp.
        ASSERT_TRUE(server.Start(
            [this](const localserver::HTTPRequest& request) {
                return request.target == "/patcher/DownloadHolvarPatch.php?holvarbuild=76401"
                           ? localserver::MakeReply(200, body)
                           : localserver::MakeReply(404, "");
            },
            tls.cert, tls.key));
        cache = folder.Path() + "/cache";
        std::filesystem::create_directories(cache);
        const std::string sample = folder.Path() + "/sample";
        // The temporary stream is closed at the end of this statement, so the sample is complete
        // when its digest is taken below. The digest is of kPatcher and not of body, so a test
        // that changes body serves a file that no longer matches.
        std::ofstream(sample, std::ios::binary) << kPatcher;
        // The port is known only once the server has started, so this has to follow Start.
        setup.window.host = "https://127.0.0.1:" + std::to_string(server.Port());
        setup.window.cacheFolder = cache;
        setup.window.pinnedDigest = PatchDownload::FileDigest(sample);
        setup.window.executable = "/opt/vosk/vosk";
        setup.window.resources = folder.Path() + "/Resources";
        std::filesystem::create_directories(setup.window.resources);
        // 3 shifted left by 30 is 3,221,225,472 bytes, 3 GiB, whatever the test machine has free.
        // The cast matters: the value does not fit a 32-bit int.
        setup.window.freeBytes = [] { return uint64_t(3) << 30; };
        setup.window.now = [] { return int64_t(1767139200); };
        // Counts the requests to quit instead of ending the test process.
        setup.quit = [this] { ++quits; };
    }
    // The order runs from user to used: the patch downloads let go of the manager first, posted
    // messages and windows are cleared, the server stops, and only then is the manager shut down
    // and destroyed.
    void TearDown() override
    {
        InstallPatchDownloads(nullptr);
        CXMessagePostTask::Get().Step();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        server.Stop();
        manager->BeginShutdown();
        manager->Shutdown();
        manager.reset();
        nettestfixture::ResolveNormally();
        InterfaceTextDB::SetFolder(CXString());
        Win32Test::TearDown();
    }
    // The application is kept off the main task host, so the tests step the window and the posted
    // messages themselves.
    static RovAzidEvi::Options ByHand()
    {
        RovAzidEvi::Options options;
        options.quit = true;
        options.attachToMainTaskHost = false;
        options.startHousekeeping = false;
        return options;
    }
    // The patch check as the menu sends it; the window it opened.
    UIWindowHolvarPatchDownload* Check(RovAzidEvi& application)
    {
        CXResult result = CXResultNotHandled;
        application.HandleMessage(result, CXMessage("patch-download-check", &application));
        // Null when no window is in front or the front one is of another type.
        return dynamic_cast<UIWindowHolvarPatchDownload*>(UIWindow::GetFrontWindow(true));
    }
    static void Press(UIWindowHolvarPatchDownload* window)
    {
        CXResult result = CXResultOK;
        window->HandleMessage(result, CXMessage("click", window->GetContinueButton()));
    }
    // Steps the window as the main task host would until it leaves the
    // front, at most 20 s.
    static bool StepUntilClosed(UIWindowHolvarPatchDownload* window)
    {
        // Returns true both when the window has left the front and when it shows an error, so a
        // caller has to check the error key or the quit count to tell which. The front-window test
        // comes first in the condition, so a window that is no longer in front is not asked for
        // its error.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (UIWindow::GetFrontWindow(true) == window && window->GetErrorKey().empty()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            window->Step();
            CXMessagePostTask::Get().Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Declared first and therefore destroyed last, after the manager and the server.
    vosktest::TempFolder folder{"wiring-patchdownload"};
    std::unique_ptr<DownloadManager> manager;
    localserver::HTTPServer server;
    std::string body = kPatcher;
    std::string cache;
    AppPatchDownloadSetup setup;
    int quits = 0;
    ProgramWindowsHost host;
};

// InstallPatchDownloads is not called here, so the host has no window to open, and the server must
// not have been asked for anything.
TEST_F(AppPatchDownloadTest, WithoutTheDownloadManagerThePatchCheckOpensNothing)
{
    RovAzidEvi application(host, ByHand());
    EXPECT_EQ(nullptr, Check(application));
    EXPECT_EQ(0, server.Requests());
}

TEST_F(AppPatchDownloadTest, ThePatchCheckOpensTheWindowThatFetchesChecksAndStartsThePatcher)
{
    InstallPatchDownloads(manager.get(), setup);
    RovAzidEvi application(host, ByHand());
    UIWindowHolvarPatchDownload* window = Check(application);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ("Vosk Update", std::string(window->GetText().View()));
    Press(window);
    ASSERT_TRUE(window->IsDownloading());
    ASSERT_TRUE(StepUntilClosed(window));
    ASSERT_EQ(1, server.Requests());
    EXPECT_EQ("/patcher/DownloadHolvarPatch.php?holvarbuild=76401", server.Log()[0].target);

    // The checked copy was started as a program, with its argument vector.
    const std::string args = cache + "/vosk-patcher.exe.args";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The patcher runs as a process of its own, so its output may appear after the window has
    // closed; the wait is limited to 20 s.
    while (!std::filesystem::exists(args) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::stringstream lines;
    lines << std::ifstream(args).rdbuf();
    // One line for each of the four arguments, in order: the server address with /patcher/ added
    // to the host, the program to run on exit, the build and the resources folder.
    EXPECT_EQ("--server=" + setup.window.host + "/patcher/\n--onexit=/opt/vosk/vosk\n76401\n" + setup.window.resources +
                  "\n",
              lines.str());
    EXPECT_EQ(1, quits);
}

TEST_F(AppPatchDownloadTest, AServedFileOfAnotherDigestIsNeverStarted)
{
    // If this script were started it would write an .args file too, but its digest differs from
    // the pinned one, so the fetched file has to be refused.
    body = "#!/bin/sh\necho tampered > \"$0.args\"\n";
    InstallPatchDownloads(manager.get(), setup);
    RovAzidEvi application(host, ByHand());
    UIWindowHolvarPatchDownload* window = Check(application);
    ASSERT_NE(nullptr, window);
    Press(window);
    // True here because an error key was set; the window itself is still in front.
    ASSERT_TRUE(StepUntilClosed(window));
    EXPECT_EQ("$holvarpatchdownload_download_failed", window->GetErrorKey());
    EXPECT_FALSE(std::filesystem::exists(cache + "/vosk-patcher.exe"));
    EXPECT_EQ(0, quits);
    // Taking the manager away closes the window and its download with it.
    InstallPatchDownloads(nullptr);
    CXMessagePostTask::Get().Step();
    EXPECT_EQ(nullptr, UIWindow::GetFrontWindow(true));
}

// Waits for the fetch, at most 20 s.
bool Finishes(DownloadPatchFetch& fetch)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fetch.IsDone() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asks once more after the loop, so a fetch that ends just at the deadline still counts as
    // finished.
    return fetch.IsDone();
}

TEST_F(AppPatchDownloadTest, TheFetchTakesHttpsOnlyOneDownloadAtATimeAndNeverTheCache)
{
    // Kept without its scheme so that the same address can be tried with http and with https.
    const std::string base = "://127.0.0.1:" + std::to_string(server.Port());
    const std::string patcher = base + "/patcher/DownloadHolvarPatch.php?holvarbuild=76401";
    DownloadPatchFetch fetch(*manager);
    // A refused start leaves nothing to wait for: the fetch is done at once, with an error, a
    // negative progress and no path.
    EXPECT_FALSE(fetch.Start("http" + patcher));
    EXPECT_TRUE(fetch.IsDone()) << "nothing held";
    EXPECT_NE(0, fetch.GetError());
    EXPECT_LT(fetch.GetProgress(), 0.0f);
    EXPECT_EQ("", fetch.GetResultPath());

    ASSERT_TRUE(fetch.Start("https" + patcher));
    EXPECT_FALSE(fetch.Start("https" + patcher)) << "one held already";
    ASSERT_TRUE(Finishes(fetch));
    EXPECT_EQ(0, fetch.GetError());
    std::stringstream bytes;
    // The file is read before Release, after which the fetch no longer gives its path.
    bytes << std::ifstream(fetch.GetResultPath(), std::ios::binary).rdbuf();
    EXPECT_EQ(body, bytes.str());
    fetch.Release();
    EXPECT_EQ("", fetch.GetResultPath());

    // Released, it fetches again from the server, not the cache; a refused
    // address finishes with an error and no file.
    ASSERT_TRUE(fetch.Start("https" + patcher));
    ASSERT_TRUE(Finishes(fetch));
    // Two requests in all, one for each completed fetch: neither the http address nor the second
    // Start during the first download reached the server.
    EXPECT_EQ(2, server.Requests());
    fetch.Release();
    // The address is well formed, so Start accepts it; the server's 404 shows up as an error only
    // when the fetch finishes.
    ASSERT_TRUE(fetch.Start("https" + base + "/elsewhere"));
    ASSERT_TRUE(Finishes(fetch));
    EXPECT_NE(0, fetch.GetError());
    EXPECT_EQ("", fetch.GetResultPath());
    fetch.Release();
}

} // namespace apppatchdownloadtests
