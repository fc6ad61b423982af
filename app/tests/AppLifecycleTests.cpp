// Start-up and shutdown in one process, with the services above the shell
// taking notes of what is asked of them and when.

#include "AppCommandLine.h"
#include "services/AppContainerService.h"
#include "services/AppDatabaseService.h"
#include "services/AppValidationService.h"
#include "services/AppOperationsService.h"
#include "services/AppScriptService.h"
#include "services/AppGameScriptService.h"
#include "services/AppTerrainService.h"
#include "services/AppGameInterfaceService.h"
#include "services/AppOnlineService.h"
#include "services/AppApplicationService.h"
#include "services/AppContentManagerService.h"
#include "services/AppToolkitService.h"
#include "AppShutdown.h"
#include "AppStartUp.h"
#include "AppState.h"
#include "AppTestSupport.h"
#include "settings/CXApplicationSettings.h"
#include "net/CXTCPServerDaemon.h"
#include "tasks/CXTaskHost.h"
#include "threads/CXThread.h"
#include "workers/HolvarWorker.h"
#include "tasks/TCXCallback.h"
#include "workers/CXWorkerHost.h"
#include "net/CXStreamTCP.h"
#include "datanode/DNValue.h"
#include "system/VoskLog.h"
#include "log/ZelLogChannel.h"
#include "text/ZelPString.h"
#include "profile/ZelProfileThreads.h"
#include "Win32.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Guards the notes, the worker notes and the session count, which other threads may change while
// the test runs. It is not recursive: code that holds it must not call Note, or anything that logs
// through NoteLogLine.
std::mutex g_lock;
std::vector<std::string> g_notes;
// Kept apart from g_notes because a worker's call can fall anywhere between the main thread's
// steps and would make the compared order vary.
std::vector<std::string> g_workerNotes;
int g_sessions = 0;

void Note(std::string note)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_notes.push_back(std::move(note));
}

// One object stands in for all twelve services. Each interface has its own slot, since the slot
// template is instantiated per service, so the object is installed twelve times, each time as
// another base. The notes carry a condition along with the call where the moment or the arguments
// matter, so comparing the lists of strings checks both.
class NotingServices : public AppContainerService,
                       public AppDatabaseService,
                       public AppValidationService,
                       public AppOperationsService,
                       public AppScriptService,
                       public AppGameScriptService,
                       public AppTerrainService,
                       public AppGameInterfaceService,
                       public AppOnlineService,
                       public AppApplicationService,
                       public AppContentManagerService,
                       public AppToolkitService
{
public:
    void InitialiseCore() override
    {
        // The real initialisation runs too, as the rest of start-up works with the real threads,
        // strings and data nodes. The default does its work once per process, so a repeated call
        // is harmless.
        AppDatabaseService::InitialiseCore();
        Note("InitialiseCore");
    }
    void SetupDatabaseFolders() override { Note("SetupDatabaseFolders"); }
    void CreateContainerNullChunk() override { Note("CreateContainerNullChunk"); }
    bool OpenAssetDatabase(const AppDatabaseOpenParams& params) override
    {
        // The suffixes record the arguments: " events" when the shell passed its own database
        // hook, " options" when recovery and the content service are both asked for. The expected
        // list wants both.
        Note(std::string("OpenAssetDatabase") + (params.onChange == &AppOnDatabaseEvent ? " events" : "") +
             (params.allowRecovery == 1 && params.runContentService == 1 ? " options" : ""));
        return true;
    }
    void FlushAssetDatabase(bool closing) override
    {
        Note(closing ? "FlushAssetDatabase closing" : "FlushAssetDatabase");
    }
    void CloseAssetDatabase() override { Note("CloseAssetDatabase"); }
    void CheckCoreScriptLibraries() override
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Runs on a worker thread, so it takes the lock itself and writes to the worker list. "no
        // pool" would show that the check ran without the worker host.
        g_workerNotes.push_back(CXWorkerHost::Exists() ? "CheckCoreScriptLibraries" : "no pool");
    }
    void SaveMenuImageCache() override { Note("SaveMenuImageCache"); }
    void RegisterSpecFactories() override { Note("RegisterSpecFactories"); }
    void ApplyStoredLanguage() override { Note("ApplyStoredLanguage"); }
    void FreeInterfaceTexts() override { Note("FreeInterfaceTexts"); }
    bool LoadValidationDefinitions(const CXString& folder) override
    {
        Note("LoadValidationDefinitions " + std::string(folder.View()));
        return false; // reported as it may be: start-up goes on
    }
    void FreeValidationDefinitions() override { Note("FreeValidationDefinitions"); }
    void InstallScriptWarningHook(AppScriptWarningFunction hook) override
    {
        Note(hook == &AppScriptWarningHook ? "InstallScriptWarningHook" : "InstallScriptWarningHook other");
    }
    void ForceShutdownOnlineAccess() override { Note("ForceShutdownOnlineAccess"); }
    void ClearScriptNatives() override { Note("ClearScriptNatives"); }
    void CreateGroundMaterialTable() override { Note("CreateGroundMaterialTable"); }
    void LoadInterfaceFonts() override { Note("LoadInterfaceFonts"); }
    void RegisterLayoutElements() override { Note("RegisterLayoutElements"); }
    void FreeGameFontCache() override { Note("FreeGameFontCache"); }
    void SetApplicationIdentity(const char* name, int32_t build, float version) override
    {
        char text[128];
        std::snprintf(text, sizeof text, "SetApplicationIdentity %s %d %.1f", name, build, double(version));
        Note(text);
    }
    void EnableHostNameResolver() override { Note("EnableHostNameResolver"); }
    void CreateDownloadManager(const CXString& folder) override
    {
        Note("CreateDownloadManager " + std::string(folder.View()));
    }
    void SetOnlineLanguage(const char* language) override { Note(std::string("SetOnlineLanguage ") + language); }
    void InstallAssetLinkHandler() override { Note("InstallAssetLinkHandler"); }
    void ApplyProxySettings() override { Note("ApplyProxySettings"); }
    void StartContentServiceThread() override { Note("StartContentServiceThread"); }
    void StopContentServiceThread() override { Note("StopContentServiceThread"); }
    void StopContentServiceListings() override { Note("StopContentServiceListings"); }
    void CloseNetworkConnections() override { Note("CloseNetworkConnections"); }
    void ShutdownDownloadManager() override { Note("ShutdownDownloadManager"); }
    void CreateApplicationObject() override { Note("CreateApplicationObject"); }
    void DeleteApplicationObject() override { Note("DeleteApplicationObject"); }
    void MarkRenderPlatformCreated() override
    {
        // Expected only once the shutdown flag is set; called sooner, it leaves a different note
        // and the comparison fails.
        Note(AppState::Get().IsShuttingDown() ? "MarkRenderPlatformCreated" : "MarkRenderPlatformCreated early");
    }
    void CloseContentWindows() override
    {
        // The command endpoint has to be gone before the content windows close; the suffix would
        // give away the wrong order.
        Note(AppState::Get().commandEndpoint ? "CloseContentWindows with endpoint" : "CloseContentWindows");
    }
    void StopContentThumbnails() override { Note("StopContentThumbnails"); }
    std::unique_ptr<CXTCPServerDaemon::Endpoint> MakeCommandSession(CXTCPServerDaemon&,
                                                                    std::unique_ptr<CXStreamTCP> stream) override
    {
        // Counts only calls that bring a stream. Returning null makes no session, so the
        // connection is closed, which the client side of the test waits for.
        std::lock_guard<std::mutex> hold(g_lock);
        if (stream)
            ++g_sessions;
        return nullptr;
    }
    // Only noted: the default would set the quit flag and post WM_QUIT.
    void RequestQuit() override { Note("RequestQuit"); }
};

// Puts one object into every service slot of the shell (null puts the
// defaults back).
template <class Services>
void InstallEvery(Services* services)
{
    // The pointer converts to each base in turn. A null has to be passed as a typed NotingServices
    // pointer, so that Services can be deduced; it stays null in the conversion.
    AppContainerService::Install(services);
    AppDatabaseService::Install(services);
    AppValidationService::Install(services);
    AppOperationsService::Install(services);
    AppScriptService::Install(services);
    AppGameScriptService::Install(services);
    AppTerrainService::Install(services);
    AppGameInterfaceService::Install(services);
    AppOnlineService::Install(services);
    AppApplicationService::Install(services);
    AppContentManagerService::Install(services);
    AppToolkitService::Install(services);
}

// Puts log lines into the same list as the service calls, so one comparison fixes the order of
// both. A line "prefix : Terminating...\n" becomes "log Terminating...". Calls without text are
// skipped.
void NoteLogLine(const char* text, uint32_t length)
{
    if (!text)
        return;
    std::string line(text, length);
    const size_t colon = line.find(" : ");
    if (colon != std::string::npos)
        line = line.substr(colon + 3);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    Note("log " + line);
}

// Connects to the endpoint and waits (at most two seconds) for it to close
// the connection; true when it did.
bool ConnectionIsServedAndClosed(uint16_t port)
{
    // A plain socket is used, so the client side does not depend on the stream classes under test.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool closed = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        pollfd wait{fd, POLLIN, 0};
        char byte;
        // poll also reports a closed connection as readable; recv then gives 0 for an orderly end
        // or -1 for a reset, and both count as closed. A received byte or the two-second timeout
        // does not.
        closed = poll(&wait, 1, 2000) == 1 && recv(fd, &byte, 1, 0) <= 0;
    }
    close(fd);
    return closed;
}

TEST(AppLifecycle, StartUpAndShutdownRunTheirStepsInOrder)
{
    apptest::TempFolder home;
    vosktest::EnvironmentGuard environment{"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    environment.Unset("XDG_DATA_HOME");
    environment.Unset("XDG_CACHE_HOME");
    environment.Set("HOME", home.Path());

    const char* const args[] = {"vosk"};
    // Parses an empty command line, so that no option from an earlier test steers this start-up.
    AppParseCommandLine(1, args);
    AppState& state = AppState::Get();
    state.ResetFlags();
    NotingServices services;
    InstallEvery(&services);
    // In place before start-up, whose expected list has no "log" entries: a line that reached the
    // sink there would fail the comparison.
    Zel::LogSetSink(&NoteLogLine);

    AppStartUp();

    const std::string user(state.userDataFolder.View());
    const std::string resources(state.resourceFolder.View());
    // Copied under the lock, as threads begun by start-up may still be at work; the comparison
    // then runs without holding it.
    const std::vector<std::string> startUp = [] {
        std::lock_guard<std::mutex> hold(g_lock);
        return g_notes;
    }();
    // The whole list is compared, so a missing, doubled or moved call fails. The core comes first,
    // the folders are set up before the database opens, and the application object comes last. A
    // false answer from LoadValidationDefinitions does not stop the steps after it.
    EXPECT_EQ(startUp, (std::vector<std::string>{
                           "InitialiseCore",
                           "SetApplicationIdentity Holvar/E2 76401 4.2",
                           "SetupDatabaseFolders",
                           "CreateContainerNullChunk",
                           "EnableHostNameResolver",
                           "CreateDownloadManager " + user + "/cache/internet",
                           "OpenAssetDatabase events options",
                           "CreateGroundMaterialTable",
                           "RegisterSpecFactories",
                           "SetOnlineLanguage english",
                           "InstallAssetLinkHandler",
                           "ApplyProxySettings",
                           "StartContentServiceThread",
                           "InstallScriptWarningHook",
                           "ApplyStoredLanguage",
                           "LoadValidationDefinitions " + resources,
                           "LoadInterfaceFonts",
                           "RegisterLayoutElements",
                           "CreateApplicationObject",
                       }));
    EXPECT_EQ(user.rfind(apptest::DataRoot(home.Path()) + "/build ", 0), 0u) << user;
    EXPECT_EQ(resources, std::string(AppGetProgramFolder().View()) + "/Resources");
    EXPECT_EQ(std::string(state.settingsFile.View()), home.Path() + "/.cache/com.q8mgames.vosk/vosk-settings.dat");
    // The temporary home has no settings file, so the tree starts empty.
    EXPECT_EQ(CXApplicationSettings::Get()->Tree()->Count(), 0u);
    EXPECT_EQ(CXWorkerHost::Get().MinimumWorkers(), 4u);
    EXPECT_EQ(CXWorkerHost::Get().MaximumWorkers(), 8u);

    // The command endpoint listens on the loopback and hands each connection
    // to the command sessions.
    ASSERT_NE(state.commandEndpoint, nullptr);
    // The port is read from the endpoint, not assumed, and 0 would mean that it is not bound.
    const uint16_t port = state.commandEndpoint->Port();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(ConnectionIsServedAndClosed(port));
    {
        // The inner block lets go of the lock before AppShutdown, whose steps take it in Note;
        // holding it on would deadlock. Clearing the notes here leaves only those of the shutdown
        // for the second comparison.
        std::lock_guard<std::mutex> hold(g_lock);
        EXPECT_EQ(g_sessions, 1);
        g_notes.clear();
    }

    AppShutdown();

    // Sink and services are removed before the lock is taken, so a late log line cannot wait on
    // it, and before the local services object goes out of scope.
    Zel::LogSetSink(nullptr);
    InstallEvery(static_cast<NotingServices*>(nullptr));
    std::lock_guard<std::mutex> hold(g_lock);
    // The log lines mark the stages between the calls. The database is flushed twice, once early
    // and once after the content service thread has stopped, and is closed only when both
    // HolvarWorker and CXWorkerHost are suspended, so no task can still be using it.
    EXPECT_EQ(g_notes, (std::vector<std::string>{
                           "MarkRenderPlatformCreated",
                           "CloseContentWindows",
                           "StopContentThumbnails",
                           "FlushAssetDatabase closing",
                           "DeleteApplicationObject",
                           "ForceShutdownOnlineAccess",
                           "log Stopping Tessary thread...",
                           "StopContentServiceThread",
                           "SaveMenuImageCache",
                           "FreeGameFontCache",
                           "log Flushing Holvar Asset Database...",
                           "FlushAssetDatabase closing",
                           "log Stopping tessary listings...",
                           "StopContentServiceListings",
                           "log Closing network connections...",
                           "CloseNetworkConnections",
                           "log Suspending HolvarWorker...",
                           "log Suspending CXWorkerHost...",
                           "log Closing Holvar Asset Database...",
                           "CloseAssetDatabase",
                           "log Removing HolvarWorker tasks...",
                           "ShutdownDownloadManager",
                           "FreeValidationDefinitions",
                           "log Terminating...",
                           "FreeInterfaceTexts",
                           "ClearScriptNatives",
                       }));
    // The core script check ran on a worker, and was waited for.
    EXPECT_EQ(g_workerNotes, (std::vector<std::string>{"CheckCoreScriptLibraries"}));
    EXPECT_EQ(state.commandEndpoint, nullptr);
    EXPECT_FALSE(CXWorkerHost::Exists());
    EXPECT_TRUE(state.IsShuttingDown());
    // Still one: shutdown itself opened no further session.
    EXPECT_EQ(g_sessions, 1);

    // Clears the shutdown flag, which would otherwise stay set for the tests that follow in this
    // process.
    state.ResetFlags();
}

// Global because the sink is a function without captures.
std::vector<std::pair<int32_t, std::string>> g_assetLog;

TEST(AppHooks, ScriptWarningsGoToTheAssetLogAtLevelOne)
{
    VoskLog::Sink previous =
        VoskLog::SetSink([](int32_t level, const char* text) { g_assetLog.emplace_back(level, text); });
    AppScriptWarningHook("missing attachment point '%s' on %d cars", "a.bogey", 3);
    // With the full stop added, the message is 2001 characters long.
    const std::string longName(2000, 'x');
    AppScriptWarningHook("%s.", longName.c_str());
    // The earlier sink goes back before the first ASSERT, which would leave the test at once and
    // skip it.
    VoskLog::SetSink(previous);
    ASSERT_EQ(g_assetLog.size(), 2u);
    EXPECT_EQ(g_assetLog[0], std::make_pair(1, std::string("missing attachment point 'a.bogey' on 3 cars")));
    // Longer than the builder's inline room: all of it arrives.
    EXPECT_EQ(g_assetLog[1], std::make_pair(1, longName + "."));
}

TEST(AppHooks, ThreadsAreNamedForTheProfilerAsTheyStartAndForgottenAsTheyEnd)
{
    std::string named;
    std::string forgotten;
    // The hook names the calling thread, so a thread of its own keeps the test runner's name
    // unchanged. The strings are read only after the join and need no lock.
    std::thread thread([&] {
        // Code 1 names the thread and 0 forgets the name. Once forgotten, the thread goes by a
        // generated name that starts with "external-".
        AppThreadEventHook(1, "AppHooksTestThread");
        AppThreadEventHook(2, "ignored"); // other codes do nothing
        named = Zel::ProfileThreadName().TextOrEmpty();
        AppThreadEventHook(0, nullptr);
        forgotten = Zel::ProfileThreadName().TextOrEmpty();
    });
    thread.join();
    EXPECT_EQ(named, "AppHooksTestThread");
    EXPECT_EQ(forgotten.rfind("external-", 0), 0u) << forgotten;
}

} // namespace

namespace {

TEST(AppApplicationObject, ItsStepRunsCallsQueuedForTheMainThreadAtEachPump)
{
    AppApplicationService::Install(nullptr);
    AppToolkitService::Install(nullptr);
    AppState::Get().ResetFlags();
    // Made before the step is attached, as the calls queued for the main thread go through this
    // singleton.
    HolvarWorker::CreateSingleton();
    AppApplicationService::Get().CreateApplicationObject();
    // With no launch window yet the program still runs until it is asked to end.
    EXPECT_FALSE(AppState::Get().IsQuitRequested());

    std::atomic<bool> ran{false};
    std::atomic<bool> onMain{false};
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        // Without kNoWait the call blocks until the main thread has run the callback. It therefore
        // has to come from a second thread, while this one pumps; called from here, nothing would
        // be left to pump.
        HolvarWorker::Singleton()->CallTask(HolvarWorker::kMainThread, TCXCallback::FromFunction([&](void*) {
                                                onMain = CXIsMainThread();
                                                ran = true;
                                            }),
                                            nullptr);
        returned = true;
    });
    // The loop ends when the call has returned or after two seconds, so a step that never runs
    // gives a failed check and not a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        CXMainTaskHost().Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    AppApplicationService::Get().DeleteApplicationObject();
    if (!returned)
        HolvarWorker::DestroySingleton(); // answers the waiting caller
    // Also the point after which the callback can no longer touch the local flags it captured by
    // reference.
    caller.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onMain);

    // Detached: a later pump runs no main-thread step.
    ran = false;
    std::thread late([&] {
        // With kNoWait the call only queues and returns, so the join cannot hang even though no
        // step is attached to run it.
        HolvarWorker::Singleton()->CallTask(HolvarWorker::kMainThread | HolvarWorker::kNoWait,
                                            TCXCallback::FromFunction([&](void*) { ran = true; }), nullptr);
    });
    late.join();
    CXMainTaskHost().Pump();
    // The call is still queued, but Pump no longer reaches the application step, so the flag stays
    // false.
    EXPECT_FALSE(ran);
    // The queued callback refers to this test's locals, so the worker goes before they do.
    HolvarWorker::DestroySingleton();

    MSG quit;
    // Empties the thread's queue of WM_QUIT, so that a later test's message loop does not end on
    // one left over.
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    AppState::Get().ResetFlags();
}

} // namespace
