/*
 * Drives a world through its loading jobs, module changes, menu choice, failed loads and train
 * merges, and compares what it asked of its services with an expected log. Jobs, Volumes and
 * NoAssets install themselves as those services in their constructors and clear them in their
 * destructors. The tests declare them ahead of the world, so that they are still installed while
 * the world is torn down. World calls go through OnWorldThread, except where a call from another
 * thread is itself the case. Time stands still unless a test moves the clock in Jobs, so deadlines
 * can be checked exactly.
 */
#include "items/WorldList.h"
#include "modules/HolvarInterfaceModule.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldJobs.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"
#include "streams/CXStream.h"
#include "undo/UndoHistory.h"

#include "WorldThreadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace jobstest {

// Writes each component and step as one line into the log of the Jobs that made it, so screen
// steps and heartbeat steps can be compared in one order. Positions and rates are cut to whole
// numbers to keep the text stable.
struct Screen : W2LoadingScreen
{
    std::vector<std::string>* log;
    explicit Screen(std::vector<std::string>* l) : log(l) {}
    void AddCroppedComponent(char anchor, const KUID& image, int32_t frames, float rate) override
    {
        log->push_back(std::string("cropped ") + anchor + " " + image.ToString().Text() + " " +
                       std::to_string(frames) + " " + std::to_string(int(rate)));
    }
    void AddFixedComponent(float x, float y, const KUID& image, int32_t frames, float rate) override
    {
        log->push_back("fixed " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " +
                       image.ToString().Text() + " " + std::to_string(frames) + " " + std::to_string(int(rate)));
    }
    void Start() override { log->push_back("start"); }
    void Stop() override { log->push_back("stop"); }
};

// Carries only a role, which is what the tests need to tell an editor module from a driver module.
struct Module : HolvarInterfaceModule
{
    Module(W2WorldState* world, Role role) : HolvarInterfaceModule(world), role(role) {}
    Role GetRole() const override { return role; }
    Role role;
};

// The loaders' pending counts, a clock the test moves, and a log of the
// loading screen, heartbeat and module steps.
struct Jobs : W2WorldJobServices
{
    std::vector<std::string> log;
    double clock = 1000.0;
    // Pending work as the world will see it on its next update. A test sets these between frames
    // to make a frame busy or quiet.
    int64_t shows = 0, groundShows = 0, precache = 0;
    uint32_t stitched = 0;
    std::vector<std::string> timings;
    KUID menuLoaded;
    // Null stands for a world without a train list. The list is not owned, so a test that points
    // this at a local must clear it again.
    WorldList* trains = nullptr;
    int bound = 0;

    Jobs() { W2WorldJobServices::Install(this); }
    ~Jobs() override { W2WorldJobServices::Install(nullptr); }

    std::unique_ptr<W2LoadingScreen> CreateLoadingScreen(W2WorldState&, int32_t w, int32_t h) override
    {
        log.push_back("screen " + std::to_string(w) + "x" + std::to_string(h));
        return std::make_unique<Screen>(&log);
    }
    void UnregisterHeartbeat(W2WorldState&) override { log.push_back("heartbeat off"); }
    void RegisterHeartbeat(W2WorldState&) override { log.push_back("heartbeat on"); }
    double GlobalClock() override { return clock; }
    int64_t PendingShowCount(W2WorldState&) override { return shows; }
    int64_t PendingGroundShowCount(W2WorldState&) override { return groundShows; }
    int64_t PrecachePendingCount() override { return precache; }
    uint32_t StitchedPendingCount(W2WorldState&) override { return stitched; }
    void RecordTiming(const char* name, uint64_t) override { timings.push_back(name); }
    void LoadScriptLibrary(W2WorldState&, const KUID& kuid) override
    {
        log.push_back(std::string("library ") + kuid.ToString().Text());
    }
    std::unique_ptr<HolvarInterfaceModule> CreateModule(W2WorldState& world, W2ModuleKind kind) override
    {
        log.push_back("module " + std::to_string(int(kind)));
        // The test track counts as a driver module like the driver itself, and kinds other than
        // these and the planner get the role Other.
        const auto role = kind == W2ModuleKind::Planner                                  ? W2InterfaceModuleHooks::Role::Editor
                          : kind == W2ModuleKind::Driver || kind == W2ModuleKind::TestTrack ? W2InterfaceModuleHooks::Role::Driver
                                                                                          : W2InterfaceModuleHooks::Role::Other;
        return std::make_unique<Module>(&world, role);
    }
    void StartDriverModule(HolvarInterfaceModule&, W2ModuleKind kind) override
    {
        log.push_back("start driver " + std::to_string(int(kind)));
    }
    void LoadMenu(HolvarInterfaceModule&, const KUID& menu) override { menuLoaded = menu; }
    void InitialisePlanner(HolvarInterfaceModule&, bool newMap) override
    {
        log.push_back(newMap ? "planner new map" : "planner");
    }
    WorldList* GetTrainList(W2WorldState&) override { return trains; }
    void BindMergeTarget(WorldList&, void*) override { ++bound; }
};

// The master volume group, as the only part of the world.
struct Volumes : W2WorldMemberServices
{
    struct Master : W2WorldMember
    {
        Volumes* owner;
        explicit Master(Volumes* o) : owner(o) {}
        // Keeps only the values set at once, in order: 0 when the world is muted and 1 when it is
        // heard again. Other calls are ignored.
        void Call(W2MemberCall call, float step, int32_t) override
        {
            if (call == W2MemberCall::SetNow)
                owner->volumes.push_back(step);
        }
    };
    std::vector<float> volumes;
    Volumes() { W2WorldMemberServices::Install(this); }
    ~Volumes() override { W2WorldMemberServices::Install(nullptr); }
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        // Null for the other kinds leaves the world to run without those members.
        return kind == W2WorldMemberKind::VolumeMaster ? new Master(this) : nullptr;
    }
};

// No asset is there.
struct NoAssets : W2AssetServices
{
    NoAssets() { W2AssetServices::Install(this); }
    ~NoAssets() override { W2AssetServices::Install(nullptr); }
    // An empty reference is the answer for an asset that cannot be found.
    SpecReference GetSpec(const KUID&, SpecTypeTest) override { return SpecReference(); }
};

// Stands for a render view; the world only tests it for presence here.
ClientView* ViewStandIn()
{
    // Being static, it gives the same address on each call, so a test can compare the world's view
    // with a second call. The pointer must not be followed, as there is no ClientView behind it.
    static int view;
    return reinterpret_cast<ClientView*>(&view);
}

// Follows one screen from the first job to its closing. The screen opens with the outermost job
// and outlives the last one, since the world first settles.
TEST(W2WorldJobs, AJobShowsTheLoadingScreenPausesAndMutesTheWorld)
{
    Volumes volumes;
    Jobs jobs;
    W2WorldState world(ViewStandIn(), nullptr, nullptr, CXString("UIWindowHolvarGame"));
    ASSERT_TRUE(worldtest::OnWorldThread(world, [&] {
        world.SetScreenSize(1920, 1080);
        world.BeginJob();
        world.BeginJob(); // nested: one screen
        EXPECT_TRUE(world.GetWorldClock()->IsPaused());
        EXPECT_EQ(world.GetJobDepth(), 2);
        EXPECT_TRUE(world.HasLoadingScreen());
        world.EndJob();
        // One job is still open here, so no deadline has been set yet.
        EXPECT_EQ(world.GetCloseDeadline(), 0.0);
        world.EndJob();
        // The deadline is 300 seconds after the last job ends: the clock stands at 1000, so 1000 +
        // 300 = 1300.
        EXPECT_EQ(world.GetCloseDeadline(), 1300.0);
        EXPECT_TRUE(world.HasLoadingScreen()) << "settling";
        world.CloseLoadingScreen();
        EXPECT_FALSE(world.GetWorldClock()->IsPaused());
        EXPECT_FALSE(world.IsLoadingActive());
    }));
    // The order matters: the heartbeat is off before the screen is made and comes back only after
    // the screen has stopped. The nested job adds no second set of lines.
    EXPECT_EQ(jobs.log, (std::vector<std::string>{"heartbeat off", "screen 1920x1080",
                                                  "cropped l <kuid:30501:130014> 1 0",
                                                  "fixed 210,235 <kuid:401543:2102> 1 0",
                                                  "fixed 425,295 <kuid:401543:2101> 21 12", "start", "stop",
                                                  "heartbeat on"}));
    EXPECT_EQ(volumes.volumes, (std::vector<float>{0.0f, 1.0f}));
}

// Without a view there is nothing to draw a screen on, so a job must neither pause the clock nor
// touch the heartbeat; only the depth moves.
TEST(W2WorldJobs, AWorldWithoutAMainViewOnlyCountsItsJobs)
{
    Jobs jobs;
    auto world = worldtest::StartedWorld("IView3D");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        world->BeginJob();
        EXPECT_EQ(world->GetJobDepth(), 1);
        EXPECT_FALSE(world->GetWorldClock()->IsPaused());
        world->EndJob();
        world->EndJob(); // an unmatched end changes nothing
        EXPECT_EQ(world->GetJobDepth(), 0);
        // More frames than the thirty that would close a screen, to show that updating without one
        // logs nothing either.
        for (int i = 0; i < 40; ++i)
            world->UpdateLoadingScreen(0.02f);
    }));
    EXPECT_TRUE(jobs.log.empty());
}

// The view may come and go during the world's life. Whether a job shows a screen depends on the
// view at the time the job begins.
TEST(W2WorldJobs, AWorldGivenAMainViewLaterShowsItsJobsLoadingScreenThereUntilTheViewGoes)
{
    Volumes volumes;
    Jobs jobs;
    auto world = worldtest::StartedWorld("Planner");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        world->BeginJob();
        world->EndJob();
        EXPECT_FALSE(world->HasLoadingScreen()) << "no view yet";
        world->SetMainView(ViewStandIn());
        EXPECT_EQ(world->GetMainView(), ViewStandIn());
        world->BeginJob();
        EXPECT_TRUE(world->HasLoadingScreen());
        EXPECT_TRUE(world->GetWorldClock()->IsPaused());
        // The window's view goes while the job runs: its screen goes too.
        world->SetMainView(nullptr);
        EXPECT_FALSE(world->HasLoadingScreen());
        EXPECT_FALSE(world->IsLoadingActive());
        EXPECT_FALSE(world->GetWorldClock()->IsPaused());
        // The job outlived its view and still has to be ended, so that the next BeginJob starts
        // from a depth of zero.
        world->EndJob();
        world->BeginJob();
        EXPECT_FALSE(world->HasLoadingScreen());
        world->EndJob();
    }));
    EXPECT_EQ(world->GetMainView(), nullptr);
    // Three jobs ran but only the one begun with a view left lines, and losing the view closed its
    // screen in the usual order. The size is 1024x768 because this test sets none.
    EXPECT_EQ(jobs.log, (std::vector<std::string>{"heartbeat off", "screen 1024x768",
                                                  "cropped l <kuid:30501:130014> 1 0",
                                                  "fixed 210,235 <kuid:401543:2102> 1 0",
                                                  "fixed 425,295 <kuid:401543:2101> 21 12", "start", "stop",
                                                  "heartbeat on"}));
}

// Runs the same count with no interruption and then with one busy frame from each kind of pending
// work. A quiet frame is one with no job, no busy list and no progress in the stitched count.
TEST(W2WorldJobs, TheScreenClosesAfterThirtyQuietFramesAndABusyFrameStartsTheCountAgain)
{
    Jobs jobs;
    W2WorldState world(ViewStandIn(), nullptr, nullptr, CXString("UIWindowHolvarGame"));
    struct Case
    {
        const char* busy;
        // A pointer to member lets one loop body raise a different count in each case; null skips
        // the busy part.
        int64_t Jobs::*counter; // made busy for one frame after 20 quiet ones
        const char* sample;
    };
    for (const Case& c : {Case{"none", nullptr, nullptr},
                          Case{"show list", &Jobs::shows, "W2WorldState::UpdateLoadingScreen> show-list-busy"},
                          Case{"ground", &Jobs::groundShows, "W2WorldState::UpdateLoadingScreen> show-list-ground-busy"},
                          Case{"precache", &Jobs::precache, nullptr}}) {
        ASSERT_TRUE(worldtest::OnWorldThread(world, [&] {
            // The stitched count stays at 5, so it counts as progress only on the first frame
            // after a reset and leaves the later frames quiet.
            jobs.stitched = 5;
            jobs.timings.clear();
            world.BeginJob();
            // While a job runs, frames are never quiet.
            for (int i = 0; i < 40; ++i)
                world.UpdateLoadingScreen(0.02f);
            EXPECT_TRUE(world.HasLoadingScreen());
            world.EndJob();
            // The first settling frame sees the pending count fall below "none".
            world.UpdateLoadingScreen(0.02f);
            EXPECT_EQ(world.GetQuietFrames(), 0);
            if (c.counter) {
                // Twenty quiet frames are short of thirty, yet enough to show a missing reset:
                // with the 29 below they would make 49, and the screen would be gone before the
                // check that it is still there.
                for (int i = 0; i < 20; ++i)
                    world.UpdateLoadingScreen(0.02f);
                // The show list is busy only above 100, so it needs 101, while a single pending
                // item is enough for the other two.
                jobs.*c.counter = c.counter == &Jobs::shows ? 101 : 1;
                world.UpdateLoadingScreen(0.02f);
                EXPECT_EQ(world.GetQuietFrames(), 0) << c.busy;
                jobs.*c.counter = 0;
                world.UpdateLoadingScreen(0.02f); // progress again from "none"
            }
            // Stops one frame short of closing, so that the next single update shows the limit to
            // be exactly thirty.
            for (int i = 0; i < 29; ++i)
                world.UpdateLoadingScreen(0.02f);
            EXPECT_TRUE(world.HasLoadingScreen()) << c.busy;
            world.UpdateLoadingScreen(0.02f);
            EXPECT_FALSE(world.HasLoadingScreen()) << c.busy;
        }));
        if (c.sample) {
            // Only the presence of the sample is checked, since the number of times it is recorded
            // does not matter here.
            EXPECT_NE(std::find(jobs.timings.begin(), jobs.timings.end(), c.sample), jobs.timings.end()) << c.busy;
        }
    }
    // A show list of exactly 100 is not busy.
    ASSERT_TRUE(worldtest::OnWorldThread(world, [&] {
        jobs.shows = 100;
        world.BeginJob();
        world.EndJob();
        // One frame for the progress from "none" and thirty quiet ones make 31, so the screen
        // closes only if none of them counted as busy.
        for (int i = 0; i < 31; ++i)
            world.UpdateLoadingScreen(0.02f);
        EXPECT_FALSE(world.HasLoadingScreen());
        jobs.shows = 0;
    }));
}

// Progress resets the quiet count, so work that never stops moving would hold the screen for ever.
// The deadline is what ends that wait.
TEST(W2WorldJobs, StitchedMeshesThatKeepProgressingHoldTheScreenUntilTheDeadline)
{
    Jobs jobs;
    W2WorldState world(ViewStandIn(), nullptr, nullptr, CXString("UIWindowHolvarGame"));
    ASSERT_TRUE(worldtest::OnWorldThread(world, [&] {
        // Well above the 1001 steps taken off below, so the unsigned count neither wraps nor
        // reaches zero while it has to keep falling.
        jobs.stitched = 100000;
        world.BeginJob();
        world.EndJob();
        for (int i = 0; i < 1000; ++i) {
            --jobs.stitched;
            // A thousand steps of 0.299 add up to 299 seconds, which leaves the clock near 1299,
            // just under the deadline of 1300.
            jobs.clock += 0.299;
            world.UpdateLoadingScreen(0.02f);
        }
        EXPECT_TRUE(world.HasLoadingScreen()) << "299 s after the last job";
        // Takes the clock to about 1300.1. The count falls on this frame too, so it is the
        // deadline and not quiet that closes the screen.
        jobs.clock += 1.1;
        --jobs.stitched;
        world.UpdateLoadingScreen(0.02f);
        EXPECT_FALSE(world.HasLoadingScreen());
        // A new job while settling goes back to loading.
        world.BeginJob();
        world.EndJob();
        jobs.stitched = 0;
        world.UpdateLoadingScreen(0.02f);
        // Builds up ten quiet frames, so that the zero expected after the next BeginJob is a real
        // reset and not a count that never started.
        for (int i = 0; i < 10; ++i)
            world.UpdateLoadingScreen(0.02f);
        world.BeginJob();
        world.UpdateLoadingScreen(0.02f);
        EXPECT_EQ(world.GetQuietFrames(), 0);
        world.EndJob();
        EXPECT_TRUE(world.HasLoadingScreen());
    }));
}

// Closing the screen normally sets the volume back to 1. For an object preview the last value must
// stay 0.
TEST(W2WorldJobs, APreviewWorldStaysSilentAfterItsLoadingScreenCloses)
{
    Volumes volumes;
    Jobs jobs;
    W2WorldState world(ViewStandIn(), nullptr, nullptr, CXString("IView3D"));
    ASSERT_TRUE(worldtest::OnWorldThread(world, [&] {
        world.LoadObjectPreview(KUID{1, 2, 0}, SpecReference());
        world.LoadObjectPreviewInterface();
        world.CloseLoadingScreen();
    }));
    // An assertion, not an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(volumes.volumes.empty());
    EXPECT_EQ(volumes.volumes.back(), 0.0f);
}

// Switches from planner to driver and checks that windows marked as surviving move to the new
// window system in their old order, while the others are left behind.
TEST(W2WorldJobs, ModulesChangeKeepingTheSurvivingWindowsInOrder)
{
    Jobs jobs;
    auto world = worldtest::StartedWorld("UIWindowHolvarGame");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        world->LoadPlannerUserInterface(true);
        ASSERT_NE(world->GetEditorModule(), nullptr);
        EXPECT_EQ(world->GetDriverModule(), nullptr);
        W2WindowSystem* editorWindows = world->GetWindowSystem();
        ASSERT_NE(editorWindows, nullptr);
        std::vector<W2Window*> made;
        for (bool survives : {true, false, true}) {
            auto window = std::make_unique<W2Window>();
            window->SetSurvivesModuleChange(survives);
            // AddWindow takes over the window, so the raw pointer is noted first. The pointers
            // serve only to compare identities; the one of the window that does not survive is not
            // looked at again.
            made.push_back(window.get());
            editorWindows->AddWindow(std::move(window));
        }
        world->LoadDriverUserInterface();
        EXPECT_EQ(world->GetEditorModule(), nullptr);
        ASSERT_NE(world->GetDriverModule(), nullptr);
        W2WindowSystem* driverWindows = world->GetWindowSystem();
        ASSERT_NE(driverWindows, editorWindows);
        // Asserted before the indexing below, which needs both windows to be there.
        ASSERT_EQ(driverWindows->GetWindows().size(), 2u);
        EXPECT_EQ(driverWindows->GetWindows()[0].get(), made[0]);
        EXPECT_EQ(driverWindows->GetWindows()[1].get(), made[2]);
        EXPECT_EQ(driverWindows->GetWidth(), 1024.0f) << "sized to the world's screen";
        EXPECT_EQ(world->GetJobDepth(), 0);
        EXPECT_TRUE(world->GetLoadSave()->IsInterfaceReady());
    }));
    // For each interface the script library comes before the module, and the driver gets a start
    // step after its module is made. No screen lines appear, as this world has no view.
    EXPECT_EQ(jobs.log, (std::vector<std::string>{"library <kuid:30501:1026>", "module 2", "planner new map",
                                                  "library <kuid:30501:1026>", "module 1", "start driver 1"}));
}

// A null id asks for the remembered menu, and for the main menu when none is remembered. A menu
// that is named is loaded and remembered.
TEST(W2WorldJobs, TheMenuIsTheLastOneShownOrTheMainMenu)
{
    worldtest::UseSettings(false);
    Jobs jobs;
    auto world = worldtest::StartedWorld("UIWindowHolvarGame");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        world->LoadMenuUserInterface(KUID::Null());
        EXPECT_EQ(jobs.menuLoaded, (KUID{447264, 1007, 0}));
        EXPECT_TRUE(KOBGetSettingKUID("interface", "last-menu").IsNull()) << "the default is not stored";
        world->LoadMenuUserInterface(KUID{447264, 1020, 0});
        EXPECT_EQ(KOBGetSettingKUID("interface", "last-menu"), (KUID{447264, 1020, 0}));
        world->LoadMenuUserInterface(KUID::Null());
        EXPECT_EQ(jobs.menuLoaded, (KUID{447264, 1020, 0}));
    }));
    // Settings not loaded: the menu asked for, or the default, without reading or keeping the setting.
    const TagContainer settings = AssetIndex::Global().CopySettings();
    AssetIndex::Global().UnloadSettings();
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        world->LoadMenuUserInterface(KUID{447264, 1021, 0});
        EXPECT_EQ(jobs.menuLoaded, (KUID{447264, 1021, 0}));
        world->LoadMenuUserInterface(KUID::Null());
        // The stored menu is 1020, so getting 1007 shows that the setting was not consulted.
        EXPECT_EQ(jobs.menuLoaded, (KUID{447264, 1007, 0}));
    }));
    AssetIndex::Global().LoadSettings(settings);
    // Still 1020, although 1021 was asked for while the settings were unloaded.
    EXPECT_EQ(KOBGetSettingKUID("interface", "last-menu"), (KUID{447264, 1020, 0})) << "nothing was written";
}

TEST(W2WorldJobs, ARouteThatIsNotThereLoadsNothingAndJobsFromOtherThreadsDoNothing)
{
    NoAssets assets;
    Jobs jobs;
    auto world = worldtest::StartedWorld("UIWindowHolvarGame");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        // Serves as a marker: the flag is expected to survive only because none of the three loads
        // below finds its asset.
        world->GetUndoHistory()->SetRouteModified(true);
        world->LoadRoute(KUID{3, 4, 0});
        world->LoadSession(KUID{3, 5, 0});
        world->RestartSession();
        EXPECT_TRUE(world->GetUndoHistory()->IsRouteModified()) << "nothing was loaded";
        EXPECT_EQ(world->GetJobDepth(), 0);
    }));
    // Called straight from the test's thread, so the world must ignore it. The empty log covers
    // this call as well as the failed loads above.
    world->LoadPlannerUserInterface(false);
    EXPECT_TRUE(jobs.log.empty());
    EXPECT_EQ(world->GetInterfaceModule(), nullptr);
}

// A train list whose records are a byte string.
struct Trains : WorldList
{
    explicit Trains(W2WorldState* world) : WorldList(world, -1, 3) {}
    std::string written = "TRAINS";
    bool failWrite = false;
    std::string read;
    int loads = 0;
    void SaveItems(CXStream& stream, uint32_t mask, uint32_t value) override
    {
        EXPECT_EQ(mask, 1u);
        EXPECT_EQ(value, 1u);
        stream.Write(written.data(), written.size());
        // The bytes are already written when the error is set, so the merge has to look at the
        // stream's state and not at the amount of data.
        if (failWrite)
            stream.SetError(CXResult(5));
    }
    void Load(CXStream& stream, bool clear, uint32_t) override
    {
        EXPECT_FALSE(clear);
        ++loads;
        char text[64] = {};
        // The buffer is larger than the six bytes written; the returned count sets the length, as
        // the text has no terminator of its own.
        read.assign(text, stream.ReadBytes(text, sizeof text));
    }
};

TEST(W2WorldJobs, MergedTrainsPassThroughMemoryAndAFailedWriteLoadsNothing)
{
    Jobs jobs;
    auto world = worldtest::StartedWorld("UIWindowHolvarGame");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        Trains source(nullptr), target(world.get());
        EXPECT_FALSE(world->MergeTrains(source, nullptr)) << "no train list";
        jobs.trains = &target;
        EXPECT_TRUE(world->MergeTrains(source, nullptr));
        EXPECT_EQ(target.read, "TRAINS");
        EXPECT_EQ(jobs.bound, 1);
        source.failWrite = true;
        EXPECT_FALSE(world->MergeTrains(source, nullptr));
        // Still the one load from the successful merge, so the failed write never reached the
        // target.
        EXPECT_EQ(target.loads, 1);
        // The target is a local of this body while jobs lives on, so the pointer must not outlast
        // it.
        jobs.trains = nullptr;
    }));
}

} // namespace jobstest
