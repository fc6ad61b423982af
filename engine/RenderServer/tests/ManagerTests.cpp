#include "events/ZelEventThreadManager.h"
#include "interface/ServerStopHooks.h"
#include "manager/RenderServerManager.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "resources/RenderUniformBuffer.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "threads/RenderThreadManager.h"
#include "threads/ZelClock.h"

#include "drawlists/DrawListGroup.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

class ManagerTest : public ::testing::Test
{
protected:
    void TearDown() override { Zel::EventThreadManager::DeleteExisting(); }
};

// Hears "loadRendererComplete_RndrSrvrEvt".
struct LoadListener
{
    std::atomic<int> calls{0};
    std::atomic<int> successes{0};
    void OnEvent(void*, Zel::EventMsgBase* message, int32_t)
    {
        auto* status = dynamic_cast<E2::RenderIface::RenderServerLoadStatus*>(message);
        // The success first: a reader that sees the call sees its outcome.
        if (status && status->success)
            successes.fetch_add(1);
        calls.fetch_add(1);
    }
};

bool Listen(LoadListener& listener)
{
    auto* l = new Zel::EventCallCppP<LoadListener>(Zel::PString("LoadListener"), &listener, &LoadListener::OnEvent);
    const bool added =
        Zel::EventThreadManager::Registry()->AddListener(Zel::PString("loadRendererComplete_RndrSrvrEvt"), l, false);
    l->Release();
    return added;
}

template <typename F>
bool Eventually(F f)
{
    for (int i = 0; i < 400; ++i) {
        if (f())
            return true;
        Zel::Sleep(5);
    }
    return f();
}

// The status comes once per start, whichever of Initialize and the control
// thread gets there first.
struct ExposedServer : E2::RenderServerManagerNull
{
    using RenderServerManager::PostLoadStatus;
    using RenderServerManagerNull::RenderServerManagerNull;
};

void ExpectOneLoadStatus(bool fail)
{
    LoadListener listener;
    ASSERT_TRUE(Listen(listener));
    E2::RenderServerManagerNull::Options options;
    options.failGlobalDevice = fail;
    ExposedServer server(options);
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    // A second post of the same start (the control thread finishing before
    // Initialize looks again) is not delivered.
    server.PostLoadStatus();
    ASSERT_TRUE(Eventually([&] { return listener.calls.load() >= 1; }));
    EXPECT_EQ(listener.successes.load(), fail ? 0 : 1);
    EXPECT_TRUE(server.Shutdown());
    // Every post was made before Shutdown returned: let the queues run dry.
    EXPECT_TRUE(Eventually([] { return Zel::EventThreadManager::Get().IsIdle(false); }));
    Zel::EventThreadManager::DeleteExisting();
    EXPECT_EQ(listener.calls.load(), 1);
}

TEST_F(ManagerTest, TheLoadStatusEventTellsSuccessOnce)
{
    ExpectOneLoadStatus(false);
}

TEST_F(ManagerTest, TheLoadStatusEventTellsFailureOnce)
{
    ExpectOneLoadStatus(true);
}

TEST_F(ManagerTest, ServerObjectsByKind)
{
    E2::RenderServerManagerNull server;
    struct Case
    {
        int32_t kind;
        const char* argument;
        bool object;
    };
    const Case cases[] = {{0, "", false},  {1, "", false},  {23, "", false}, {-1, "", false},
                          {22, "", false}, {12, "", false}, {16, "", true}};
    for (const Case& c : cases) {
        E2::RenderResource* object = server.RegisterClientObject(c.kind, Zel::String(c.argument));
        EXPECT_EQ(object != nullptr, c.object) << c.kind;
        if (object) {
            EXPECT_NE(dynamic_cast<E2::RenderUniformBuffer*>(object), nullptr);
            object->Release();
        }
    }
}

TEST_F(ManagerTest, TextureSizesByTypeAgainstTheLimitPairs)
{
    E2::RenderServerManagerNull server;
    EXPECT_FALSE(server.IsTextureSizeSupported(1, 1, 1)); // every limit still 0
    const int32_t limits[8] = {4096, 4096, 2048, 8192, 1024, 1024, 512, 256};
    server.SetTextureLimits(limits);
    struct Case
    {
        int32_t type, width, height;
        bool supported;
    };
    const Case cases[] = {
        {1, 2048, 4096, true}, {1, 2049, 10, false}, {11, 10, 4096, true}, // min of pairs 1 and 2
        {4, 1024, 1024, true}, {4, 1025, 1, false},                        // pair 3
        {5, 512, 256, true},   {9, 512, 257, false},                       // min of pairs 3 and 4
        {6, 512, 256, true},   {7, 513, 1, false},                         // pair 4
        {12, 512, 256, true},  {0, 600, 1, false},                         // the smallest of all
        {3, 0, 10, false},     {3, 10, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server.IsTextureSizeSupported(c.type, c.width, c.height), c.supported)
            << c.type << " " << c.width << "x" << c.height;
}

TEST_F(ManagerTest, FailuresComeOutOldestFirst)
{
    E2::RenderServerManagerNull server;
    EXPECT_EQ(server.PopFailure(), nullptr);
    server.ReportFailure(0, "first", "f", 1)->details = "d";
    server.ReportFailure(5, "second", "f", 2);
    std::unique_ptr<E2::RenderIface::RenderFailure, void (*)(E2::RenderIface::RenderFailure*)> a(
        server.PopFailure(), [](E2::RenderIface::RenderFailure* f) { f->Release(); });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->summary, "first");
    EXPECT_EQ(a->details, "d");
    EXPECT_EQ(a->kind, 0);
    E2::RenderIface::RenderFailure* b = server.PopFailure();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->summary, "second");
    EXPECT_EQ(b->kind, 5);
    b->Release();
    EXPECT_EQ(server.PopFailure(), nullptr);
}

} // namespace

#include "resources/RenderUIComponent.h"

namespace {

struct Tracked : E2::RenderResource
{
    explicit Tracked(int* gone) : gone(gone) {}
    void FinalDestroy() override
    {
        ++*gone;
        delete this;
    }
    int* gone;
};

TEST_F(ManagerTest, TheFactoryIsPublishedWhileTheServerRunsAndComponentsHoldTheirObjects)
{
    {
        E2::RenderServerManagerNull server;
        Zel::ParamList settings;
        ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
        ASSERT_TRUE(server.WaitForLoad(10000));
        E2::UIComponentFactory* factory = E2::UIComponentFactory::GetPublished();
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->GetServer(), &server);
        int gone = 0;
        auto* source = new Tracked(&gone);
        auto* a = new Tracked(&gone);
        E2::RenderUIComponent* component = factory->CreateUIComponent(7, source, a, nullptr, nullptr, 1, 0);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->GetValue(), 7);
        EXPECT_EQ(component->GetObject(0), a);
        EXPECT_EQ(component->GetObject(1), nullptr);
        EXPECT_EQ(component->GetFlagA(), 1);
        source->Release();
        a->Release();
        EXPECT_EQ(gone, 0); // the component still holds both
        EXPECT_EQ(source->GetRefCount(), 1);
        // Server objects go through the delete queue: release them once the server is gone.
        EXPECT_TRUE(server.Shutdown());
        EXPECT_EQ(E2::UIComponentFactory::GetPublished(), nullptr);
        component->Release();
        EXPECT_EQ(gone, 2);
    }
}

} // namespace

namespace {

// Draw lists are pooled per type: a list is made only when its pool is empty,
// the last one released comes back first, and a group takes one of each type.
TEST_F(ManagerTest, DrawListsArePooledPerTypeAndMadeOnlyWhenThePoolIsEmpty)
{
    E2::RenderServerManagerNull server;
    E2::DrawList* a = server.AcquireDrawList(E2::DrawList::kOpaque);
    E2::DrawList* b = server.AcquireDrawList(E2::DrawList::kOpaque);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, a);
    EXPECT_EQ(a->GetType(), E2::DrawList::kOpaque);
    EXPECT_EQ(server.AcquireDrawList(7), nullptr);
    EXPECT_EQ(server.AcquireDrawList(-1), nullptr);
    server.ReleaseDrawList(a);
    server.ReleaseDrawList(b);
    EXPECT_EQ(server.GetPooledCount(E2::DrawList::kOpaque), 2u);
    EXPECT_EQ(server.GetPooledCount(E2::DrawList::kClient), 0u);
    EXPECT_EQ(server.AcquireDrawList(E2::DrawList::kOpaque), b); // the last released comes first
    EXPECT_EQ(server.AcquireDrawList(E2::DrawList::kOpaque), a);
    server.ReleaseDrawList(a);
    server.ReleaseDrawList(b);
    {
        E2::DrawListGroup* group = server.AcquireDrawListGroup();
        for (int32_t type = 0; type < E2::DrawList::kTypeCount; ++type) {
            ASSERT_NE(group->GetList(type), nullptr) << type;
            EXPECT_EQ(group->GetList(type)->GetType(), type);
        }
        EXPECT_TRUE(group->GetList(E2::DrawList::kOpaque) == a || group->GetList(E2::DrawList::kOpaque) == b);
        group->Release(); // its lists go back to their pools
    }
    EXPECT_EQ(server.GetPooledCount(E2::DrawList::kOpaque), 2u);
    for (int32_t type = 0; type < E2::DrawList::kTypeCount; ++type)
        EXPECT_GE(server.GetPooledCount(type), 1u) << type;
    EXPECT_TRUE(server.Shutdown()); // never initialised: nothing else to end
    EXPECT_EQ(server.GetPooledCount(E2::DrawList::kOpaque), 0u);
    // While shutting down a released list is deleted, not pooled.
    server.ReleaseDrawList(server.CreateDrawList(E2::DrawList::kOpaque));
    EXPECT_EQ(server.GetPooledCount(E2::DrawList::kOpaque), 0u);
}

} // namespace

namespace {

// A world's thread reads the process's interface and calls it a moment later;
// the server may stop in between.
TEST_F(ManagerTest, AnInterfaceReadBeforeTheServerStoppedStaysWholeAndRefusesEveryLaterCall)
{
    E2::RenderServerManagerNull server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    E2::ServerInterface* held = E2::ServerInterface::Get();
    ASSERT_NE(held, nullptr);
    uint64_t scene = held->RegisterClientObject(E2::KindScene, Zel::String("scene"));
    EXPECT_NE(scene, 0u);
    held->ReleaseServerObject(&scene);
    const size_t retired = E2::ServerInterfaceMain::RetiredCount();

    EXPECT_TRUE(server.Shutdown());
    EXPECT_EQ(E2::ServerInterface::Get(), nullptr);
    EXPECT_EQ(E2::ServerInterfaceMain::RetiredCount(), retired + 1);

    auto* late = static_cast<E2::ServerInterfaceMain*>(held);
    EXPECT_EQ(late->GetManager(), nullptr);
    EXPECT_EQ(held->RegisterClientObject(E2::KindScene, Zel::String("late")), 0u);
    bool ran = false;
    EXPECT_FALSE(late->RunOnQueue([&ran] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(late->GetQueuedCount(), 0);
}

// The same race with a real thread: it keeps making and giving back server
// objects through the global while servers start and stop under it.
TEST_F(ManagerTest, AThreadCallingTheGlobalWhileServersStopNeverMeetsAFreedInterface)
{
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread caller([&] {
        while (!stop.load()) {
            if (E2::ServerInterface* server = E2::ServerInterface::Get()) {
                uint64_t scene = server->RegisterClientObject(E2::KindScene, Zel::String("scene"));
                if (scene != 0)
                    made.fetch_add(1);
                server->ReleaseServerObject(&scene);
            }
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 4; ++round) {
        E2::RenderServerManagerNull server;
        Zel::ParamList settings;
        ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
        ASSERT_TRUE(server.WaitForLoad(10000));
        const int before = made.load();
        ASSERT_TRUE(Eventually([&] { return made.load() > before; }));
        EXPECT_TRUE(server.Shutdown());
    }
    stop.store(true);
    caller.join();
}

} // namespace

namespace {

// What a hook saw: the interface it found, and an object it made and gave back on it.
std::atomic<int> g_hookRuns{0};
std::atomic<E2::ServerInterface*> g_hookInterface{nullptr};
std::atomic<bool> g_hookRegistered{false};

void RecordingStopHook()
{
    g_hookRuns.fetch_add(1);
    E2::ServerInterface* iface = E2::ServerInterface::Get();
    g_hookInterface.store(iface);
    if (!iface)
        return;
    uint64_t texture = iface->RegisterClientObject(E2::KindTexture, Zel::String());
    g_hookRegistered.store(texture != 0);
    iface->ReleaseServerObject(&texture);
}

TEST_F(ManagerTest, AStoppingServerRunsTheStopHooksFirstWhileItsInterfaceStillTakesReleases)
{
    E2::ServerStopHooks::Add(&RecordingStopHook);
    E2::ServerStopHooks::Add(&RecordingStopHook); // once only
    {
        E2::RenderServerManagerNull server;
        Zel::ParamList settings;
        ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
        ASSERT_TRUE(server.WaitForLoad(10000));
        E2::ServerInterface* published = E2::ServerInterface::Get();
        ASSERT_NE(published, nullptr);
        const int before = g_hookRuns.load();
        EXPECT_TRUE(server.Shutdown());
        EXPECT_EQ(g_hookRuns.load(), before + 1);
        EXPECT_EQ(g_hookInterface.load(), published);
        EXPECT_TRUE(g_hookRegistered.load());
        EXPECT_EQ(E2::ServerInterface::Get(), nullptr);
    }
    // A server that never published an interface has nothing of the hooks' to stop.
    const int before = g_hookRuns.load();
    E2::RenderServerManagerNull never;
    EXPECT_TRUE(never.Shutdown());
    EXPECT_EQ(g_hookRuns.load(), before);
}

// The OS names (cut to 15 bytes) of the threads a running server owns.
int CountServerThreads()
{
    static const char* const kNames[] = {"E2::RenderInit", "E2::QueueUpdate", "E2::Cull",     "E2::Draw",
                                         "E2::Swap",       "E2::AuxCull",     "E2::AsyncLoad", "ServerMonitor",
                                         "RenderProfileTh"};
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        FILE* f = std::fopen(path.c_str(), "r");
        if (!f)
            continue; // ended meanwhile
        char name[32] = {};
        if (std::fgets(name, sizeof name, f))
            name[std::strcspn(name, "\n")] = '\0';
        std::fclose(f);
        for (const char* known : kNames)
            if (std::strcmp(name, known) == 0)
                ++count;
    }
    closedir(tasks);
    return count;
}

// A server destroyed without its shutdown (a test's failed assertion, an early
// return) still ends every thread it started before its memory goes: they
// wait on its events and read its state.
TEST_F(ManagerTest, AServerDestroyedWithoutItsShutdownEndsEveryThreadItStarted)
{
    struct Case
    {
        const char* name;
        bool failDevice;
        bool multi;
    };
    const Case cases[] = {
        {"single-thread mode", false, false},
        {"multi-thread mode", false, true},
        {"a device that failed (the control thread alone)", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = CountServerThreads();
        ASSERT_GE(before, 0);
        E2::RenderServerManagerNull::Options options;
        options.failGlobalDevice = c.failDevice;
        auto server = std::make_unique<E2::RenderServerManagerNull>(options);
        Zel::ParamList settings;
        ASSERT_TRUE(server->Initialize(&settings, E2::RenderServerSettings{}));
        ASSERT_TRUE(server->WaitForLoad(10000));
        ASSERT_EQ(server->GetLoadState(), c.failDevice ? E2::RenderServerManager::kLoadFailed
                                                       : E2::RenderServerManager::kLoadReady);
        if (c.multi) {
            E2::RenderThreadManager* threads = server->GetThreadManager();
            ASSERT_TRUE(threads->SetThreadMode(E2::RenderThreadManager::GTM_MultiThreadMode));
            ASSERT_TRUE(Eventually([&] { return threads->GetState() == E2::RenderThreadManager::TM_MultiThread; }));
        }
        EXPECT_GT(CountServerThreads(), before);
        ASSERT_NE(E2::ServerInterface::Get(), nullptr);
        E2::RenderServerManager* gone = server.get();
        server.reset();
        // Joined, not merely told to stop: none is left once the destructor returns.
        EXPECT_EQ(CountServerThreads(), before);
        EXPECT_EQ(E2::ServerInterface::Get(), nullptr);
        EXPECT_NE(E2::RenderServerManager::GetPublished(), gone);
        Zel::EventThreadManager::DeleteExisting();
    }
}

} // namespace
