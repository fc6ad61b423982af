/*
 * Runs the application's commands, its main-thread step and its housekeeping thread, leaving the
 * actual work to an AppObjectHost. Commands arrive as messages: HandleMessage offers each to the
 * front window, then to RunCommand, then to the base class. Worker jobs and database events come
 * from other threads, find the object through one atomic pointer and post messages for commands
 * that belong on the main thread. Content refreshes travel separately, as a request that the next
 * Step takes up.
 */
#include "application/RovAzidEvi.h"

#include "log/ZelLogChannel.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"
#include "upkeep/AppContentRefresh.h"
#include "workers/KOBPumpMainThread.h"

#include <cstring>
#include <memory>

namespace {

// Set by the constructor and cleared by the destructor; null means that there is no application to
// post to.
std::atomic<RovAzidEvi*> g_application{nullptr};

constexpr const char* kPdfManual = "extras/Vosk Manual.pdf";

} // namespace

const char* AppWindowName(AppWindow window)
{
    switch (window) {
    case AppWindow::Launch:
        return "launch";
    case AppWindow::ContentManager:
        return "content manager";
    case AppWindow::Logs:
        return "log";
    case AppWindow::Profiler:
        return "profiler";
    case AppWindow::ScriptDebugger:
        return "script debugger";
    case AppWindow::RenderBuffers:
        return "render buffer";
    case AppWindow::PostProcessing:
        return "post-processing settings";
    case AppWindow::HeatMap:
        return "performance heat-map";
    case AppWindow::PatchDownload:
        return "patch download";
    case AppWindow::NoPatchMessage:
        return "no-patch message";
    case AppWindow::HolvarUtilPrompt:
        return "HolvarUtil command";
    }
    return "unknown";
}

bool AppObjectHost::OpenWindow(AppWindow window)
{
    Zel::LogWarning("RovAzidEvi::HandleMessage> the %s window is not available yet", AppWindowName(window));
    return false;
}

RovAzidEvi::RovAzidEvi(AppObjectHost& host, Options options)
    : CXTask("RovAzidEvi"), CXThread("RovAzidEvi"), m_host(host), m_options(std::move(options))
{
    m_wake.Create();
    // Must precede the posts and the patch job below, which find the object through Get(). The
    // host's default QueueJob even runs the job inside the constructor.
    g_application.store(this, std::memory_order_release);

    m_menus = AppBuildApplicationMenus(this, m_options.developerTools, m_options.localise);

    // A missing platform only asks for a quit; construction carries on, so the destructor has the
    // same steps to undo either way.
    if (!m_host.CreatePlatform())
        m_host.RequestQuit();

    if (!m_options.quit) {
        m_host.OpenWindow(AppWindow::Launch);
        if (m_host.IsPatchPending())
            Post("patch-download-prompt");
    }

    if (m_options.attachToMainTaskHost)
        CXMainTaskHost().Attach(this);

    m_host.QueueJob(AppCheckPatchJob);
    m_host.CreateGlyphManager();
    m_host.InitialisePhysics();
    m_host.LoadStandardCursors();

    // Started last, so the housekeeping thread does not use the host before the construction calls
    // are over.
    if (m_options.startHousekeeping)
        Start();
}

RovAzidEvi::~RovAzidEvi()
{
    // The housekeeping thread uses the host and the renderer, so it must have ended before either
    // is taken apart.
    StopAndWait();
    if (m_options.attachToMainTaskHost)
        CXMainTaskHost().Detach(this);
    m_host.StopContentTasks();
    if (m_host.IsRendererReady())
        m_host.RemoveFrameCallback();
    m_host.ReleaseWorldCaches();
    m_host.ShutdownRenderManager();
    m_host.DeletePlatform();
    // Posts that still name the object find it gone from here on.
    RovAzidEvi* self = this;
    // Clears the pointer only while it still names this object. If a second object was constructed
    // in the meantime, its registration stays.
    g_application.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    m_menus.clear();
    m_host.ShutdownPhysics();
}

RovAzidEvi* RovAzidEvi::Get() { return g_application.load(std::memory_order_acquire); }

// Queues a command by name instead of running it, which lets other threads ask for main-thread
// work. Returns false when no application object exists.
bool RovAzidEvi::Post(const char* name)
{
    RovAzidEvi* application = Get();
    if (!application)
        return false;
    return CXMessagePostTask::Get().Post(application, std::make_unique<CXMessage>(name, application), {},
                                         CXUnixTimeMillis());
}

void RovAzidEvi::HandleMessage(CXResult& result, const CXMessage& message)
{
    const CXResult offered = m_host.OfferToFrontWindow(message);
    // Any other result ends the handling here, a failure included: a window that took the message
    // and failed does not pass it on to the application.
    if (offered != CXResultNotHandled) {
        result = offered;
        return;
    }
    if (RunCommand(message)) {
        result = CXResultOK;
        return;
    }
    CXMessageTarget::HandleMessage(result, message);
}

// Returns true when the name is known, whether or not the command achieved anything; false sends
// the message on to the base class. The table holds commands that just open a window, the chain
// below those that need more.
bool RovAzidEvi::RunCommand(const CXMessage& message)
{
    struct WindowCommand
    {
        const char* name;
        AppWindow window;
    };
    static const WindowCommand kWindows[] = {
        {"developer-run-holvarutil-command", AppWindow::HolvarUtilPrompt},
        {"new-launch-window", AppWindow::Launch},
        {"new-content-window", AppWindow::ContentManager},
        {"developer-show-logs", AppWindow::Logs},
        {"developer-show-profiler", AppWindow::Profiler},
        {"developer-show-script-debugger", AppWindow::ScriptDebugger},
        {"developer-show-render-buffers", AppWindow::RenderBuffers},
        {"developer-show-post-processing-settings", AppWindow::PostProcessing},
        {"developer-show-heatmap", AppWindow::HeatMap},
        {"patch-download-prompt", AppWindow::PatchDownload},
    };
    for (const WindowCommand& command : kWindows) {
        if (message.Is(command.name)) {
            // The result is dropped on purpose of the rule above: a window that did not open still
            // counts as a handled command.
            m_host.OpenWindow(command.window);
            return true;
        }
    }
    if (message.Is("close-window")) {
        m_host.CloseFrontWindow();
    } else if (message.Is("CXMenuManager::QuitApplication")) {
        // The quit follows whatever the wait returns, so a renderer that did not come up cannot
        // keep the program open.
        m_host.WaitForRendererInit();
        m_host.RequestQuit();
    } else if (message.Is("view-pdf-documentation")) {
        m_host.ShellOpen(CXString(kPdfManual));
    } else if (message.Is("view-online-documentation")) {
        m_host.ShellOpen(CXString(kOnlineDocumentationPage));
    } else if (message.Is("view-credits")) {
        m_host.ShellOpen(CXString(kOnlineCreditsPage));
    } else if (message.Is("create-new-content")) {
        m_host.StartCreateNewContent();
    } else if (message.Is("import-content")) {
        m_host.ImportContent(true);
    } else if (message.Is("import-content-file")) {
        m_host.ImportContent(false);
    } else if (message.Is("rebuild-database")) {
        m_host.StartDatabaseRepair(m_host.IsCtrlHeld() ? 150 : 100);
    } else if (message.Is("rebuild-database-auto")) {
        // Reads the level afresh, so the repair uses the value at the time of handling, not the
        // one OnDatabaseEvent saw when it posted.
        m_host.StartDatabaseRepair(m_host.RepairLevel());
    } else if (message.Is("recache-asset-names")) {
        m_host.RecacheAssetNames();
    } else if (message.Is("developer-clear-logs")) {
        m_host.ClearLogs();
    } else if (message.Is("developer-clear-profiler")) {
        m_host.ClearProfiler();
    } else if (message.Is("developer-suspend-loading") || message.Is("developer-hide-ingame-ui")) {
        AppDeveloperSwitches::Toggle(std::string(message.Name().View()), m_menus);
    } else if (message.Is("launch-game")) {
        m_host.QueueLaunch(kLaunchGame, KUID::Null());
    } else if (message.Is("launch-tutorials")) {
        m_host.QueueLaunch(kLaunchGame, kTutorials);
    } else if (message.Is("launch-testtrack")) {
        m_host.QueueLaunch(kLaunchTestTrack, KUID::Null());
    } else if (message.Is("patch-download-available")) {
        m_host.ShowPatchAvailable();
    } else if (message.Is("patch-download-check")) {
        m_host.OpenWindow(m_host.HasAppliedPatches() ? AppWindow::PatchDownload : AppWindow::NoPatchMessage);
    } else {
        return false;
    }
    return true;
}

// The refresh is marked before StepContentWindows, which begins marked refreshes, so a request is
// acted on within the same step.
void RovAzidEvi::Step()
{
    m_host.PumpMainThread();
    // A request is acted on whatever its age: a main thread that was blocked
    // for a while still refreshes once it runs again.
    if (AppContentRefresh::TakeRequest())
        m_host.RequestContentListRefresh();
    m_host.StepContentWindows();
    m_host.DispatchGenericEvents();
    m_host.StepOnlineObjects();
}

// Returns true only when a texture was streamed, which tells Run to go round again without
// sleeping.
bool RovAzidEvi::HousekeepingTurn(double elapsedSeconds)
{
    m_host.RunRenderTasks(static_cast<float>(elapsedSeconds));
    m_host.DatabaseIdle();
    m_host.NetworkUpkeep();
    m_host.FlushChangeNotices();
    // Read once, so that a switch toggled midway cannot split the turn. Suspending holds back spec
    // release and texture streaming, while the other upkeep goes on.
    const bool suspended = AppDeveloperSwitches::IsSuspendLoading();
    if (!suspended)
        m_host.ReleaseIdleSpecs(kSpecIdle);
    m_host.ReleaseIdleResources();
    m_host.GlyphAndAnimationUpkeep();
    return !suspended && m_host.IsRendererReady() && m_host.StreamNextTexture();
}

// Times each turn from the start of the previous one, so the sleep is included: a 5 ms turn
// followed by a 10 ms sleep reports about 15 ms. The first turn reports almost nothing. While
// textures keep coming the loop does not pause.
void RovAzidEvi::Run()
{
    double previous = CXElapsedSecondsDouble();
    while (!IsStopRequested()) {
        const double now = CXElapsedSecondsDouble();
        const bool streamed = HousekeepingTurn(now - previous);
        previous = now;
        if (!streamed && !IsStopRequested())
            m_wake.WaitUntil(CXFileTimeNow() + CXMillisToTimeSpan(kIdleSleepMillis));
    }
}

// The stop request comes before the wake, so the woken thread finds it at the loop's test. In the
// other order it could wake, see no request and go back to sleep.
void RovAzidEvi::StopAndWait()
{
    RequestStop();
    m_wake.Set();
    CXThread::StopAndWait();
}

void AppCheckPatchJob()
{
    // Queued without an owner: the object may be gone by the time it runs.
    RovAzidEvi* application = RovAzidEvi::Get();
    if (!application)
        return;
    AppObjectHost& host = application->m_host;
    // The two questions are independent, so both messages may be posted.
    if (host.HasAppliedPatches())
        RovAzidEvi::Post("patch-download-available");
    if (host.IsPatchPending())
        RovAzidEvi::Post("patch-download-prompt");
}

// Runs on the database's threads and treats the flags as separate bits, so one call may do several
// of these things. Commands are posted, not run, because they belong on the main thread.
void RovAzidEvi::OnDatabaseEvent(uint32_t flags)
{
    // Recorded before the object is looked up, so a change that comes while there is no
    // application still leaves its request.
    if (flags & kAppEventRecordsChanged)
        AppContentRefresh::Request(KOBApplicationClock());
    RovAzidEvi* application = Get();
    if (!application)
        return;
    AppObjectHost& host = application->m_host;
    if (flags & kAppEventAccountChanged)
        host.AccountDetailsChanged();
    // Zero means that none of the flags concern the game windows, and nothing is forwarded.
    if (const uint32_t forwarded = AppGameWindowEventFlags(flags))
        host.ForwardToGameWindows(forwarded);
    if (flags & kAppEventRepairCheck) {
        // A level of 0 needs no repair, and a running database task holds the post back. With
        // level 2 and no task, the command is posted and RunCommand starts the repair.
        if (host.RepairLevel() >= 1 && !host.IsDatabaseTaskRunning())
            Post("rebuild-database-auto");
        if (host.AreLocalisedNamesStale())
            Post("recache-asset-names");
    }
    if ((flags & kAppEventPatchPrompt) && host.IsPatchPending())
        Post("patch-download-prompt");
}
