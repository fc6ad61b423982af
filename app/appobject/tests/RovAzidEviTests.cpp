/*
 * Checks the application object by giving it a host that writes down calls as strings, then
 * comparing that list with the expected one. Messages enter through HandleMessage, key presses
 * through TranslateAccelerator and database events through a static call; some act at once, others
 * post a message that arrives when the test steps the post task. The main step and the
 * housekeeping turn are called by hand, except in the last test, which runs the real thread.
 * Developer switches and the refresh flag are static state, so the fixture resets them around each
 * test.
 */
#include "application/RovAzidEvi.h"
#include "upkeep/AppContentRefresh.h"

#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Notes every call in order; answers from its fields.
class RecordingHost final : public AppObjectHost
{
public:
    std::vector<std::string> Calls()
    {
        // The copy is made under the lock because the housekeeping thread may be adding calls at
        // the same time.
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.clear();
    }
    size_t Count(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        size_t n = 0;
        // Compares whole strings, so numbers are part of the match: "ReleaseIdleSpecs 60" does not
        // count a release with another value.
        for (const std::string& c : m_calls)
            n += c == call ? 1 : 0;
        return n;
    }

    // These are plain fields, so they are set before a housekeeping thread is started or while
    // none runs.
    bool platform = true;
    bool patchPending = false;
    bool appliedPatches = false;
    bool ctrl = false;
    bool rendererReady = false;
    int32_t repairLevel = 0;
    bool namesStale = false;
    bool taskRunning = false;
    std::string frontWindowTakes; // the message the front window handles
    // Atomic because the housekeeping thread counts it down in StreamNextTexture.
    std::atomic<int> texturesToStream{0};

    bool CreatePlatform() override { return Note("CreatePlatform"), platform; }
    void RequestQuit() override { Note("RequestQuit"); }
    // This query is noted, unlike HasAppliedPatches, RepairLevel and the other plain answers.
    // Tests that compare whole lists after a patch check therefore erase "IsPatchPending" first.
    bool IsPatchPending() override { return Note("IsPatchPending"), patchPending; }
    bool HasAppliedPatches() override { return appliedPatches; }
    void QueueJob(std::function<void()> job) override
    {
        Note("QueueJob");
        // The job is kept and not run, so a test decides when it happens, even after the
        // application object has gone.
        jobs.push_back(std::move(job));
    }
    void CreateGlyphManager() override { Note("CreateGlyphManager"); }
    void InitialisePhysics() override { Note("InitialisePhysics"); }
    void LoadStandardCursors() override { Note("LoadStandardCursors"); }
    CXResult OfferToFrontWindow(const CXMessage& message) override
    {
        // Notes the message only when the front window takes it; a refused offer leaves no trace,
        // so it does not show up in the expected lists of other commands.
        return message.Is(frontWindowTakes.c_str()) ? (Note("front " + frontWindowTakes), CXResultOK)
                                                    : CXResultNotHandled;
    }
    bool OpenWindow(AppWindow window) override { return Note(std::string("open ") + AppWindowName(window)), true; }
    void CloseFrontWindow() override { Note("CloseFrontWindow"); }
    void ShellOpen(const CXString& target) override { Note("shell " + std::string(target.View())); }
    void StartCreateNewContent() override { Note("StartCreateNewContent"); }
    void ImportContent(bool folder) override { Note(folder ? "import folder" : "import files"); }
    void StartDatabaseRepair(int32_t level) override { Note("repair " + std::to_string(level)); }
    int32_t RepairLevel() override { return repairLevel; }
    bool AreLocalisedNamesStale() override { return namesStale; }
    bool IsDatabaseTaskRunning() override { return taskRunning; }
    void RecacheAssetNames() override { Note("RecacheAssetNames"); }
    void ClearLogs() override { Note("ClearLogs"); }
    void ClearProfiler() override { Note("ClearProfiler"); }
    void QueueLaunch(int32_t mode, const KUID& asset) override
    {
        // Ids are written as user:content. A launch without an asset shows as "launch 4 -1:-1",
        // the tutorials one as "launch 4 447264:1007".
        Note("launch " + std::to_string(mode) + " " + std::to_string(asset.userId) + ":" +
             std::to_string(asset.contentId));
    }
    void ShowPatchAvailable() override { Note("ShowPatchAvailable"); }
    bool IsCtrlHeld() override { return ctrl; }
    bool WaitForRendererInit() override { return Note("WaitForRendererInit"), rendererReady; }
    bool IsRendererReady() override { return rendererReady; }
    void PumpMainThread() override { Note("PumpMainThread"); }
    void RequestContentListRefresh() override { Note("RequestContentListRefresh"); }
    void StepContentWindows() override { Note("StepContentWindows"); }
    void RunRenderTasks(float) override { Note("RunRenderTasks"); }
    void ReleaseIdleSpecs(uint32_t idle) override { Note("ReleaseIdleSpecs " + std::to_string(idle)); }
    bool StreamNextTexture() override
    {
        // An empty supply answers false without a note, so the count of "StreamNextTexture" equals
        // the number of textures handed out.
        if (texturesToStream.load() <= 0)
            return false;
        --texturesToStream;
        return Note("StreamNextTexture"), true;
    }
    void ForwardToGameWindows(uint32_t flags) override { Note("game windows " + std::to_string(flags)); }
    void StopContentTasks() override { Note("StopContentTasks"); }
    void RemoveFrameCallback() override { Note("RemoveFrameCallback"); }
    void ReleaseWorldCaches() override { Note("ReleaseWorldCaches"); }
    void ShutdownRenderManager() override { Note("ShutdownRenderManager"); }
    void DeletePlatform() override { Note("DeletePlatform"); }
    void ShutdownPhysics() override { Note("ShutdownPhysics"); }

    std::vector<std::function<void()>> jobs;

private:
    int Note(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.push_back(call);
        return 0;
    }
    // Guards m_calls alone; the answer fields above are read without it.
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class RovAzidEviTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppDeveloperSwitches::ResetForTests();
        AppContentRefresh::ResetForTests();
        DeliverPosts(); // nothing left over from another test
    }
    void TearDown() override
    {
        AppDeveloperSwitches::ResetForTests();
        AppContentRefresh::ResetForTests();
    }

    // Options for a test that drives the object itself: no housekeeping thread and no tie to the
    // main task host, so nothing runs between two lines of the test. With quit left true the
    // constructor opens no launch window, which keeps that call out of the lists.
    static RovAzidEvi::Options ByHand(bool quit = true, bool tools = false)
    {
        RovAzidEvi::Options options;
        options.quit = quit;
        options.developerTools = tools;
        options.attachToMainTaskHost = false;
        options.startHousekeeping = false;
        return options;
    }
    static void DeliverPosts() { CXMessagePostTask::Get().Step(); }

    static CXResult Send(RovAzidEvi& application, const char* name)
    {
        // Starts as not handled, so a message nobody takes comes back as CXResultNotHandled and an
        // OK must have been set by the application.
        CXResult result = CXResultNotHandled;
        application.HandleMessage(result, CXMessage(name, &application));
        return result;
    }

    // Belongs to the fixture and so outlives an application declared inside a test, whose
    // destructor still calls it.
    RecordingHost host;
};

TEST_F(RovAzidEviTest, ConstructionAndDestructionCallTheHostInOrder)
{
    // Set before construction because the constructor itself asks for it and posts the prompt.
    host.patchPending = true;
    {
        RovAzidEvi application(host, ByHand(false));
        EXPECT_EQ(RovAzidEvi::Get(), &application);
        // The prompt is absent from this list although a patch is pending: it has been posted, not
        // opened.
        EXPECT_EQ(host.Calls(), (std::vector<std::string>{"CreatePlatform", "open launch", "IsPatchPending", "QueueJob",
                                                          "CreateGlyphManager", "InitialisePhysics",
                                                          "LoadStandardCursors"}));
        // The patch prompt was posted, stamped now: the next post step delivers it.
        host.Clear();
        DeliverPosts();
        EXPECT_EQ(host.Calls(), (std::vector<std::string>{"open patch download"}));
        host.Clear();
        host.rendererReady = true;
    }
    EXPECT_EQ(RovAzidEvi::Get(), nullptr);
    // The order matters as much as the calls: content tasks stop first, world caches go before the
    // render manager, and the platform is deleted after it.
    EXPECT_EQ(host.Calls(),
              (std::vector<std::string>{"StopContentTasks", "RemoveFrameCallback", "ReleaseWorldCaches",
                                        "ShutdownRenderManager", "DeletePlatform", "ShutdownPhysics"}));
}

TEST_F(RovAzidEviTest, QuitMakesNoLaunchWindowAndAFailedPlatformAsksToQuit)
{
    host.patchPending = true;
    host.platform = false;
    {
        // Construction carries on after the platform fails; the object asks the host to quit and
        // stays usable until the end of the scope.
        RovAzidEvi application(host, ByHand(true));
        DeliverPosts();
        const std::vector<std::string> calls = host.Calls();
        EXPECT_EQ(calls[0], "CreatePlatform");
        EXPECT_EQ(calls[1], "RequestQuit");
        EXPECT_EQ(host.Count("open launch"), 0u);
        // Zero although patchPending is true, so the patch question is not even put to the host
        // here and no prompt can follow.
        EXPECT_EQ(host.Count("IsPatchPending"), 0u);
        EXPECT_EQ(host.Count("open patch download"), 0u);
    }
    // A post after the object has gone is refused, not delivered to a dead target.
    EXPECT_FALSE(RovAzidEvi::Post("new-content-window"));
}

TEST_F(RovAzidEviTest, EachCommandReachesItsAction)
{
    RovAzidEvi application(host, ByHand());
    struct Case
    {
        const char* message;
        bool ctrl;
        std::vector<std::string> calls;
    };
    // Holding Ctrl raises the rebuild from level 100 to 150. Quitting waits for the renderer
    // first, yet asks to quit even though this host answers false to that wait.
    const Case cases[] = {
        {"developer-run-holvarutil-command", false, {"open HolvarUtil command"}},
        {"new-launch-window", false, {"open launch"}},
        {"new-content-window", false, {"open content manager"}},
        {"close-window", false, {"CloseFrontWindow"}},
        {"CXMenuManager::QuitApplication", false, {"WaitForRendererInit", "RequestQuit"}},
        {"view-pdf-documentation", false, {"shell extras/Vosk Manual.pdf"}},
        {"create-new-content", false, {"StartCreateNewContent"}},
        {"import-content", false, {"import folder"}},
        {"import-content-file", false, {"import files"}},
        {"rebuild-database", false, {"repair 100"}},
        {"rebuild-database", true, {"repair 150"}},
        {"recache-asset-names", false, {"RecacheAssetNames"}},
        {"developer-show-logs", false, {"open log"}},
        {"developer-clear-logs", false, {"ClearLogs"}},
        {"developer-show-profiler", false, {"open profiler"}},
        {"developer-clear-profiler", false, {"ClearProfiler"}},
        {"developer-show-script-debugger", false, {"open script debugger"}},
        {"developer-show-render-buffers", false, {"open render buffer"}},
        {"developer-show-post-processing-settings", false, {"open post-processing settings"}},
        {"developer-show-heatmap", false, {"open performance heat-map"}},
        {"launch-game", false, {"launch 4 -1:-1"}},
        {"launch-tutorials", false, {"launch 4 447264:1007"}},
        {"launch-testtrack", false, {"launch 3 -1:-1"}},
        {"patch-download-available", false, {"ShowPatchAvailable"}},
        {"patch-download-prompt", false, {"open patch download"}},
        {"patch-download-check", false, {"open no-patch message"}},
    };
    for (const Case& c : cases) {
        // One application serves all the cases, so the list is emptied each time to hold the calls
        // of a single command.
        host.Clear();
        host.ctrl = c.ctrl;
        EXPECT_EQ(Send(application, c.message), CXResultOK) << c.message;
        EXPECT_EQ(host.Calls(), c.calls) << c.message;
    }
    host.Clear();
    // The automatic rebuild takes its level from the host, here 60, where the manual one uses
    // fixed levels.
    host.repairLevel = 60;
    EXPECT_EQ(Send(application, "rebuild-database-auto"), CXResultOK);
    // With patches applied the same check opens the patch download window; in the table above,
    // without them, it opened the no-patch message.
    host.appliedPatches = true;
    EXPECT_EQ(Send(application, "patch-download-check"), CXResultOK);
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"repair 60", "open patch download"}));
    // Names are compared byte for byte; the rest is not handled.
    host.Clear();
    EXPECT_EQ(Send(application, "New-Content-Window"), CXResultNotHandled);
    EXPECT_EQ(Send(application, "edit-copy"), CXResultNotHandled);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(RovAzidEviTest, TheWindowTheUserWorksInAnswersFirst)
{
    RovAzidEvi application(host, ByHand());
    host.Clear();
    // The application has no action of its own for this message, so an OK can come from the front
    // window alone.
    host.frontWindowTakes = "edit-copy";
    EXPECT_EQ(Send(application, "edit-copy"), CXResultOK);
    host.frontWindowTakes = "close-window";
    EXPECT_EQ(Send(application, "close-window"), CXResultOK);
    // The window took it: the application's own action never ran.
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"front edit-copy", "front close-window"}));
}

TEST_F(RovAzidEviTest, AcceleratorsAndDeveloperSwitchesWorkThroughTheMenus)
{
    // Developer tools are switched on so that the menus hold the suspend-loading item looked up
    // below.
    RovAzidEvi application(host, ByHand(true, true));
    host.Clear();
    AppKeyPress ctrlShiftN{true, 'N', true, true, false};
    AppKeyPress ctrlN{true, 'N', true, false, false};
    // The two presses differ just in Shift, yet reach different commands, so the plain Ctrl+N
    // entry must not catch the shifted press.
    EXPECT_TRUE(application.TranslateAccelerator(ctrlShiftN, false));
    EXPECT_TRUE(application.TranslateAccelerator(ctrlN, false));
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"StartCreateNewContent", "open content manager"}));

    auto suspendItemChecked = [&] {
        // Searches the menus anew at each call, so it reads the check mark as it stands then. A
        // missing item is reported as a failure, which keeps the false returned here from passing
        // for an unchecked one.
        for (const auto& menu : application.Menus()) {
            const int32_t index = menu->FindItemByMessage(CXString("developer-suspend-loading"));
            if (index >= 0)
                return menu->IsItemChecked(index);
        }
        ADD_FAILURE() << "no suspend-loading item";
        return false;
    };
    host.Clear();
    host.rendererReady = true;
    host.texturesToStream = 5;
    Send(application, "developer-suspend-loading");
    EXPECT_TRUE(AppDeveloperSwitches::IsSuspendLoading());
    EXPECT_TRUE(suspendItemChecked());
    // While loading is suspended no spec is released and no texture streamed.
    EXPECT_FALSE(application.HousekeepingTurn(0.05));
    EXPECT_EQ(host.Count("ReleaseIdleSpecs 60"), 0u);
    EXPECT_EQ(host.Count("StreamNextTexture"), 0u);
    // The same message toggles: the first one suspended loading, this one resumes it and clears
    // the check mark.
    Send(application, "developer-suspend-loading");
    EXPECT_FALSE(AppDeveloperSwitches::IsSuspendLoading());
    EXPECT_FALSE(suspendItemChecked());
    // True marks a turn that streamed a texture; the suspended turn above returned false with five
    // still waiting.
    EXPECT_TRUE(application.HousekeepingTurn(0.05));
    EXPECT_EQ(host.Count("ReleaseIdleSpecs 60"), 1u);
    EXPECT_EQ(host.Count("StreamNextTexture"), 1u);
}

TEST_F(RovAzidEviTest, DatabaseEventsRefreshForwardAndPost)
{
    RovAzidEvi application(host, ByHand());
    struct Case
    {
        uint32_t flags;
        int32_t repairLevel;
        bool taskRunning;
        bool namesStale;
        bool patchPending;
        std::vector<std::string> calls; // the event's, then the posts' once delivered
    };
    // Bits 0x40 and 0x100 are not passed on to game windows: 0x140 forwards nothing, and 0x150
    // leaves 0x10, noted as 16. The rows with 0x10 also look at repair and stale names, those with
    // 0x80 at a pending patch.
    const Case cases[] = {
        {0x140, 0, false, false, false, {}},
        {0x150, 0, false, false, false, {"game windows 16"}},
        {0x10, 2, false, true, false, {"game windows 16", "repair 2", "RecacheAssetNames"}},
        // A repair task running: only the names are refreshed.
        {0x10, 2, true, true, false, {"game windows 16", "RecacheAssetNames"}},
        {0x80, 0, false, false, true, {"game windows 128", "open patch download"}},
        {0x80, 0, false, false, false, {"game windows 128"}},
    };
    for (const Case& c : cases) {
        host.Clear();
        host.repairLevel = c.repairLevel;
        host.taskRunning = c.taskRunning;
        host.namesStale = c.namesStale;
        host.patchPending = c.patchPending;
        // A static call, so it finds the current application by itself. Forwarding is noted during
        // the call, the rest once the posts are delivered.
        RovAzidEvi::OnDatabaseEvent(c.flags);
        DeliverPosts();
        std::vector<std::string> calls = host.Calls();
        std::erase(calls, "IsPatchPending");
        EXPECT_EQ(calls, c.calls) << std::hex << c.flags;
    }
    // A change of records is seen by the next step, from another thread too.
    host.Clear();
    std::thread database([] { RovAzidEvi::OnDatabaseEvent(0x1); });
    // Joined before stepping, so the change is known to be recorded when the first Step looks for
    // it.
    database.join();
    application.Step();
    application.Step();
    // Two steps but one refresh: the first step uses up the recorded change. Pumping, by contrast,
    // happens in both.
    EXPECT_EQ(host.Count("RequestContentListRefresh"), 1u);
    EXPECT_EQ(host.Count("PumpMainThread"), 2u);
}

TEST_F(RovAzidEviTest, ThePatchCheckPostsWhatIsDue)
{
    const struct
    {
        bool applied, pending;
        std::vector<std::string> shown;
    } cases[] = {
        {false, false, {}},
        {true, false, {"ShowPatchAvailable"}},
        {false, true, {"open patch download"}},
        {true, true, {"ShowPatchAvailable", "open patch download"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.applied) + " " + std::to_string(c.pending));
        // The host is shared by the cases and keeps old jobs, so without this the size check below
        // would fail from the second case on.
        host.jobs.clear();
        host.appliedPatches = c.applied;
        host.patchPending = false; // no prompt from the constructor itself
        RovAzidEvi application(host, ByHand());
        // The constructor queues the patch check job itself, once.
        ASSERT_EQ(host.jobs.size(), 1u);
        // target gives null unless the std::function holds exactly a plain function pointer, so a
        // lambda wrapped around the job would fail here.
        auto* const* queued = host.jobs[0].target<void (*)()>();
        ASSERT_NE(queued, nullptr);
        EXPECT_EQ(*queued, &AppCheckPatchJob);
        // Raised after construction, so a prompt seen below comes from the job and not from the
        // constructor.
        host.patchPending = c.pending;
        host.Clear();
        host.jobs[0]();
        DeliverPosts();
        std::vector<std::string> calls = host.Calls();
        std::erase(calls, "IsPatchPending");
        EXPECT_EQ(calls, c.shown);
    }
    // A job that runs after the object has gone posts nothing.
    host.appliedPatches = true;
    host.patchPending = true;
    // The last application was destroyed at the end of its loop round; this drops the teardown
    // calls it noted.
    host.Clear();
    AppCheckPatchJob();
    DeliverPosts();
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(RovAzidEviTest, TheHousekeepingThreadTurnsUntilStoppedAndStreamsBackToBack)
{
    RovAzidEvi::Options options = ByHand();
    options.startHousekeeping = true;
    // Both answers are in place before the constructor starts the thread that reads them.
    host.rendererReady = true;
    host.texturesToStream = 20;
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner scope makes the destructor, which has to stop the thread, run before the final
        // time check.
        RovAzidEvi application(host, options);
        // Twenty textures streamed one turn after another, then idle turns.
        while (host.Count("RunRenderTasks") < 23 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Exact, because the host runs dry at twenty. The turns are checked with a lower bound,
        // since idle ones go on until the thread is stopped; 21 means at least one came after the
        // last texture.
        EXPECT_EQ(host.Count("StreamNextTexture"), 20u);
        EXPECT_GE(host.Count("RunRenderTasks"), 21u);
    }
    // Stopping wakes the idle wait: the destructor never waits out a turn's sleep twice.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(host.Count("StopContentTasks"), 1u);
}

} // namespace
