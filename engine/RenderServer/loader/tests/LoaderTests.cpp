/*
 * Tests the client's renderer loading from end to end on a null back end. LoaderTest installs a
 * factory that makes the null server, starts a load through ClientRenderManager and polls until
 * the server's control thread has decided it. ScanTest adds a temporary folder of small plug-in
 * libraries and checks which of them the renderer scan accepts. The AssetLoadManager tests need
 * neither: they hand requests to its load thread and follow counters and flags which the requests
 * share with the test.
 */
#include "AssetLoadManager.h"
#include "ClientRenderManager.h"
#include "ClientWindowManager.h"
#include "EngineLogCapture.h"
#include "RenderPlatform.h"
#include "RenderServerInterface.h"
#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "threads/ZelClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace E2;
namespace fs = std::filesystem;

namespace {

// Read at the moment the factory makes a server, so a test sets it before LoadRenderer; a later
// change does not reach a server already made.
bool g_failDevice = false;

RenderServerManager* MakeNullServer()
{
    RenderServerManagerNull::Options options;
    options.failGlobalDevice = g_failDevice;
    return new RenderServerManagerNull(options);
}

// Polls a condition that another thread brings about. The 1000 tries sleep 5 ms each, so it gives
// up after about five seconds; the last call catches a change made during the final sleep.
template <typename F>
bool Eventually(F f)
{
    for (int i = 0; i < 1000; ++i) {
        if (f())
            return true;
        Zel::Sleep(5);
    }
    return f();
}

class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InternRenderEventNames();
        // The flag is global and outlives a test, so one that made the device fail must not pass
        // that on to the next.
        g_failDevice = false;
        RenderServerSetFactory(&MakeNullServer);
    }
    void TearDown() override
    {
        // A test that stops early at an ASSERT may leave its server up. It goes before the event
        // threads do, because its control thread posts the load status through their registry.
        if (RenderServerGetManager())
            RenderServerDestroy();
        RenderServerSetFactory(nullptr);
        Zel::EventThreadManager::DeleteExisting();
    }
};

} // namespace

TEST_F(LoaderTest, LoadReachesReadyOnceAndUnloads)
{
    ClientRenderManager manager(nullptr);
    EXPECT_EQ(ClientRenderManager::Get(), &manager);
    EXPECT_EQ(manager.GetLoadStatus(), ClientRenderManager::kStatusFailed); // nothing loading
    // The load states these tests meet are 2 while the server's answer is awaited, 3 ready, 4
    // unloading and 5 failed.
    ASSERT_EQ(manager.LoadRenderer(RenderServerSettings{}), 2);
    EXPECT_EQ(manager.LoadRenderer(RenderServerSettings{}), 0); // refused, no second server
    ASSERT_TRUE(Eventually([&] { return manager.GetLoadStatus() != ClientRenderManager::kStatusPending; }));
    EXPECT_EQ(manager.GetLoadStatus(), ClientRenderManager::kStatusReady);
    EXPECT_EQ(manager.GetLoadState(), 3);
    EXPECT_TRUE(manager.Unload());
    EXPECT_EQ(RenderServerGetManager(), nullptr);
    EXPECT_EQ(manager.GetLoadState(), 4);
    EXPECT_FALSE(manager.Unload()); // unloading: refused
}

TEST_F(LoaderTest, AFailedLoadGivesItsRecordsOldestFirstThenTheNoManagerRecordOnce)
{
    g_failDevice = true;
    ClientRenderManager manager(nullptr);
    ASSERT_EQ(manager.LoadRenderer(RenderServerSettings{}), 2);
    ASSERT_TRUE(Eventually([&] { return manager.GetLoadStatus() != ClientRenderManager::kStatusPending; }));
    EXPECT_EQ(manager.GetLoadStatus(), ClientRenderManager::kStatusFailed);
    EXPECT_EQ(manager.GetLoadState(), 5);
    EXPECT_FALSE(manager.Unload()); // nothing to unload in the failed state

    EngineLogCapture log;
    // Two records come from one fault: InitializeDevice reports the step that failed, then
    // ControlEntry reports the renderer as a whole. The server appends at the back of its queue
    // and pops from the front, which gives the order checked below.
    const int32_t logged = LogRenderServerFailures();
    std::string text;
    // The lines are joined into one text so that positions can be compared: a smaller offset means
    // logged earlier.
    for (const std::string& line : log.Take())
        text += line + "\n";
    EXPECT_EQ(logged, 2) << text;
    const size_t head = text.find("Renderer initialization has failed.");
    const size_t first = text.find("Summary: Failed to initialize the global device.");
    const size_t second = text.find("Summary: Failed to initialize the renderer.");
    ASSERT_NE(head, std::string::npos) << text;
    EXPECT_NE(text.find("Details follow:"), std::string::npos);
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(head, first);
    EXPECT_LT(first, second);
    EXPECT_NE(text.find("Type: Unspecific generic initialization failure."), std::string::npos);
    EXPECT_EQ(RenderServerGetFailure(), nullptr); // drained

    // Without a manager every call makes a record; the drain stops at it.
    ASSERT_TRUE(RenderServerDestroy());
    // Starts as false so that the call itself has to set it. The flag is what ends a drain here,
    // since without a manager the queue would never look empty.
    bool lastOne = false;
    RenderIface::RenderFailure* none = RenderServerGetFailure(&lastOne);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(lastOne);
    EXPECT_EQ(none->summary, "No render server manager.");
    EXPECT_EQ(none->details, "Either it has not been initialized or has already been shutdown.");
    EXPECT_STREQ(none->sourceFile, "engine/RenderInterface/RenderServerInterface");
    // The record is reference counted and the reference belongs to the caller, so it is given back
    // after the last field is read.
    none->Release();
    EXPECT_EQ(LogRenderServerFailures(), 1);
}

// Kinds 0 to 6 have a text; the neighbours on both sides, -1 and 7, give null, which a caller has
// to handle before printing. Texts are compared letter for letter, so a change of wording has to
// be made here too.
TEST_F(LoaderTest, KindTexts)
{
    EXPECT_STREQ(RenderFailureKindText(0), "Unspecific generic initialization failure.");
    EXPECT_STREQ(RenderFailureKindText(1), "Failure initializing Graphics API.");
    EXPECT_STREQ(RenderFailureKindText(5), "Thread/WorkStage initializaiton error.");
    EXPECT_STREQ(RenderFailureKindText(6), "Unsupported platform.");
    EXPECT_EQ(RenderFailureKindText(7), nullptr);
    EXPECT_EQ(RenderFailureKindText(-1), nullptr);
}

TEST_F(LoaderTest, NoFactoryMeansTheLoadFailsAtOnce)
{
    RenderServerSetFactory(nullptr);
    ClientRenderManager manager(nullptr);
    // The result 0 also stands for a refused second load, so only the state tells the two apart:
    // here it is 5 straight away, with no event to wait for.
    EXPECT_EQ(manager.LoadRenderer(RenderServerSettings{}), 0);
    EXPECT_EQ(manager.GetLoadState(), 5);
    EXPECT_EQ(manager.GetLoadStatus(), ClientRenderManager::kStatusFailed);
}

TEST_F(LoaderTest, AManagerDeletedWhileLoadingLeavesNoListenerBehind)
{
    {
        // The inner scope ends the manager's life while the load is still undecided, which is the
        // moment a listener could be forgotten.
        ClientRenderManager manager(nullptr);
        ASSERT_EQ(manager.LoadRenderer(RenderServerSettings{}), 2);
        EXPECT_EQ(manager.GetLoadState(), 2); // the server's event has not been taken yet
    }
    EXPECT_EQ(ClientRenderManager::Get(), nullptr);
    // Delivered on this thread: a listener left behind would run on the
    // deleted manager.
    RenderIface::RenderServerLoadStatus status(true);
    static const Zel::PString sender = EventSenderTag(__FILE__, __LINE__);
    Zel::EventThreadManager::Registry()->PostMessage(status, 0, sender, nullptr, nullptr);
    // The server may or may not have gone with its manager; both are accepted, and the destroy
    // call runs only when one is left.
    ASSERT_TRUE(RenderServerGetManager() == nullptr || RenderServerDestroy());
}

TEST_F(LoaderTest, PlatformCreatesAndDestroysTheManagers)
{
    InitRenderInterfaceNames();
    ASSERT_TRUE(E2PlatformCreate(nullptr));
    ClientRenderManager* manager = CreateClientRenderManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(AssetLoadManager::Get(), nullptr);
    EXPECT_NE(ClientWindowManagerWin32::Get(), nullptr);
    // Asking again returns the same pointer, so there is one object to destroy however often it
    // was asked for.
    EXPECT_EQ(CreateClientRenderManager(), manager); // the one instance
    ASSERT_EQ(manager->LoadRenderer(RenderServerSettings{}), 2);
    ASSERT_TRUE(Eventually([&] { return manager->GetLoadStatus() == ClientRenderManager::kStatusReady; }));
    // Called with a finished load and no Unload before it, so this one call has to take down the
    // server as well as the three managers.
    EXPECT_TRUE(DestroyClientRenderManager(manager));
    EXPECT_EQ(ClientRenderManager::Get(), nullptr);
    EXPECT_EQ(AssetLoadManager::Get(), nullptr);
    EXPECT_EQ(ClientWindowManagerWin32::Get(), nullptr);
    EXPECT_EQ(RenderServerGetManager(), nullptr);

    // A failed start leaves nothing running behind it either.
    g_failDevice = true;
    manager = CreateClientRenderManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->LoadRenderer(RenderServerSettings{}), 2);
    ASSERT_TRUE(Eventually([&] { return manager->GetLoadStatus() != ClientRenderManager::kStatusPending; }));
    EXPECT_TRUE(DestroyClientRenderManager(manager));
    EXPECT_EQ(RenderServerGetManager(), nullptr);
    E2PlatformDestroy();
}

// The scan: subfolders of an absolute folder only, known names only, and of
// those only libraries of this build.
class ScanTest : public LoaderTest
{
protected:
    // The process id in the name keeps test runs side by side out of each other's folder.
    fs::path root;
    void SetUp() override
    {
        LoaderTest::SetUp();
        root = fs::temp_directory_path() / ("vosk-scan-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id left behind; copy_file fails when its
        // target already exists.
        fs::remove_all(root);
        fs::create_directories(root / "renderers" / "deeper");
        const fs::path plugins = VOSK_TEST_PLUGIN_DIR;
        fs::copy_file(plugins / "goodrender_11c64.so", root / "renderers" / "goodrender_11c64.so");
        fs::copy_file(plugins / "badrender_11c64.so", root / "renderers" / "deeper" / "badrender_11c64.so");
        // A good library under a name nobody listed, and one in the top folder.
        fs::copy_file(plugins / "goodrender_11c64.so", root / "renderers" / "stranger_11c64.so");
        fs::copy_file(plugins / "goodrender_11c64.so", root / "goodrender_11c64.so");
    }
    void TearDown() override
    {
        fs::remove_all(root);
        LoaderTest::TearDown();
    }
    // The bad library is listed on purpose, so only its build can rule it out. The stranger is a
    // copy of the good library, so only its name can.
    const std::vector<std::string> allow = {"goodrender_11c64.so", "badrender_11c64.so"};
};

TEST_F(ScanTest, KeepsOnlyTheGoodRendererInTheSubfolders)
{
    std::vector<RendererEntry> list;
    ASSERT_TRUE(ScanRendererFolder(root.string(), list, allow, nullptr));
    // Four libraries lie under the root and one survives: the stranger fails by name, the copy in
    // the top folder by place, and the bad one by its version, 1 instead of 2.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, (root / "renderers" / "goodrender_11c64.so").string());
    EXPECT_FLOAT_EQ(list[0].score, 0.75f);

    const std::string good = (root / "renderers" / "goodrender_11c64.so").string();
    const std::string bad = (root / "renderers" / "deeper" / "badrender_11c64.so").string();
    EXPECT_FLOAT_EQ(CheckRendererSupport(good, nullptr), 0.75f);
    // The bad plug-in would score 1.0, above the good one's 0.75, if it were asked. The -1 shows
    // that the version decides before the score counts.
    EXPECT_FLOAT_EQ(CheckRendererSupport(bad, nullptr), -1.0f);
    EXPECT_FLOAT_EQ(CheckRendererSupport((root / "missing_11c64.so").string(), nullptr), -1.0f);
    EXPECT_FLOAT_EQ(CheckRendererSupport("goodrender_11c64.so", nullptr), -1.0f); // bare name: never searched for
}

TEST_F(ScanTest, RefusesRelativeAndMissingFolders)
{
    // One list goes through all five refused calls, so the check at the end shows that none of
    // them added an entry.
    std::vector<RendererEntry> list;
    const char* refused[] = {"", ".", "renderers", "./renderers"};
    for (const char* folder : refused)
        EXPECT_FALSE(ScanRendererFolder(folder, list, allow, nullptr)) << folder;
    EXPECT_FALSE(ScanRendererFolder((root / "nowhere").string(), list, allow, nullptr));
    EXPECT_TRUE(list.empty());
}

TEST_F(ScanTest, EnumerationMachineScansNowAndByEvent)
{
    ClientRenderManager manager(nullptr);
    manager.SetRendererAllowList(allow);
    // No folder: nothing is scanned, "." is never the default.
    EXPECT_FALSE(manager.EnumerateNow());
    // The machine comes to rest in state 3 even when the scan was refused, so the state alone does
    // not tell whether a scan succeeded.
    EXPECT_EQ(manager.GetEnumerationState(), 3);
    EXPECT_TRUE(manager.GetRenderers().empty());

    manager.SetRendererFolder(root.string());
    EXPECT_TRUE(manager.EnumerateNow());
    EXPECT_EQ(manager.GetRenderers().size(), 1u);

    EXPECT_TRUE(manager.RequestEnumeration());
    ASSERT_TRUE(Eventually([&] { return manager.GetEnumerationState() == 3; }));
    // Still 1 after a second scan of the same folder: a scan has to replace the earlier entries,
    // not append to them.
    ASSERT_EQ(manager.GetRenderers().size(), 1u);
    EXPECT_EQ(manager.GetRenderers()[0].path, (root / "renderers" / "goodrender_11c64.so").string());
}

namespace {

// Counts its loads and its own destruction. The counters are atomic because the load thread
// changes them while the test reads them, and they must outlive every request that points at them.
struct CountedRequest : AssetLoadRequest
{
    std::atomic<int>* loads;
    std::atomic<int>* freed;
    bool result;
    CountedRequest(std::atomic<int>* l, std::atomic<int>* f, bool r) : loads(l), freed(f), result(r) {}
    ~CountedRequest() override { freed->fetch_add(1); }
    bool Load() override
    {
        loads->fetch_add(1);
        return result;
    }
};

// A completion answers 1 when it is finished and 2 when it wants to be asked again.
int32_t Done(void*)
{
    return 1;
}

int32_t UntilFlag(void* flag)
{
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 2;
}

} // namespace

TEST(AssetLoadManagerTest, RequestsLoadOnceAndWaitForTheirCompletions)
{
    std::atomic<int> loads{0};
    std::atomic<int> freed{0};
    std::atomic<bool> ready{false};
    // Declared after the counters and the flag, so it is destroyed before them and no request is
    // left pointing at a dead counter.
    AssetLoadManager manager;
    ASSERT_TRUE(manager.StartThread());

    auto quick = std::make_unique<CountedRequest>(&loads, &freed, true);
    quick->AddCompletion(&Done, nullptr);
    ASSERT_TRUE(manager.AddRequest(std::move(quick)));
    ASSERT_TRUE(Eventually([&] { return freed.load() == 1; })); // released at once, never pending
    EXPECT_EQ(manager.GetPendingCount(), 0u);

    // Its load returns false, yet it still waits for its completions: Done finishes at once,
    // UntilFlag holds the request back until the flag is set.
    auto slow = std::make_unique<CountedRequest>(&loads, &freed, false);
    slow->AddCompletion(&Done, nullptr);
    slow->AddCompletion(&UntilFlag, &ready);
    ASSERT_TRUE(manager.AddRequest(std::move(slow)));
    ASSERT_TRUE(Eventually([&] { return manager.GetPendingCount() == 1; }));
    EXPECT_EQ(manager.Step(0.0f), Zel::Task::kKeepRunning);
    EXPECT_EQ(manager.GetPendingCount(), 1u);
    ready.store(true);
    // The test calls Step itself, so the release has happened by the time it returns and the
    // counts can be checked without polling.
    EXPECT_EQ(manager.Step(0.0f), Zel::Task::kKeepRunning);
    EXPECT_EQ(manager.GetPendingCount(), 0u);
    EXPECT_EQ(freed.load(), 2);
    // Two requests, two loads: the repeated steps asked the completions again but did not load the
    // slow request a second time.
    EXPECT_EQ(loads.load(), 2);

    // Stop wakes the idle thread and waits for it; afterwards nothing is taken.
    manager.Stop();
    EXPECT_FALSE(manager.IsAccepting());
    EXPECT_EQ(manager.Step(0.0f), Zel::Task::kFinished);
    // The request is moved in, so ownership passes even on refusal: it is destroyed without a
    // load, which takes freed to 3 and leaves loads at 2.
    EXPECT_FALSE(manager.AddRequest(std::make_unique<CountedRequest>(&loads, &freed, true)));
    EXPECT_EQ(freed.load(), 3); // refused and freed
    EXPECT_EQ(loads.load(), 2);
}

namespace {

// A load that holds the load thread until the test lets it go.
struct GatedRequest : AssetLoadRequest
{
    // All four pointers lead to locals of the test. The mutex guards both flags, and the one
    // condition variable serves both directions: started towards the test, release towards the
    // load thread.
    std::mutex* lock;
    std::condition_variable* changed;
    bool* started;
    bool* release;
    bool Load() override
    {
        std::unique_lock<std::mutex> hold(*lock);
        *started = true;
        changed->notify_all();
        // The wait gives up the mutex, which lets the test set the flag. The predicate covers
        // wake-ups without cause and a release that came before the wait.
        changed->wait(hold, [&] { return *release; });
        return true;
    }
};

} // namespace

TEST(AssetLoadManagerTest, StopWaitsForALoadInProgress)
{
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    std::atomic<bool> stopped{false};
    AssetLoadManager manager;
    ASSERT_TRUE(manager.StartThread());
    auto request = std::make_unique<GatedRequest>();
    request->lock = &lock;
    request->changed = &changed;
    request->started = &started;
    request->release = &release;
    ASSERT_TRUE(manager.AddRequest(std::move(request)));
    {
        std::unique_lock<std::mutex> hold(lock);
        // Stop must meet a load that is really running; called earlier, it could find the request
        // not yet begun and prove nothing. The ten seconds keep a load that never starts from
        // hanging the test.
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return started; }));
    }
    // Stop blocks until the load ends, and only this test can end it, so Stop needs a thread of
    // its own.
    std::thread stopper([&] {
        manager.Stop();
        stopped.store(true);
    });
    // However long the load takes, Stop does not return before it ends.
    for (int i = 0; i < 20 && !stopped.load(); ++i)
        Zel::Sleep(5);
    // Up to 20 sleeps of 5 ms have passed, about 100 ms in which a Stop that did not wait would
    // have set the flag.
    EXPECT_FALSE(stopped.load());
    {
        // Changed under the mutex, so the load thread cannot miss it between testing the predicate
        // and going to sleep.
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    // Joined before the locals go out of scope, since the thread uses them, and a std::thread
    // destroyed while joinable ends the process.
    stopper.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(manager.IsAccepting());
}
