// Two render servers of one process keep what each publishes apart: each
// server's threads use its own queues and managers, the process's are the
// oldest running server's, and a server that stops while the other runs
// takes nothing of the other's, in either order.

#include "manager/ServerBinding.h"

#include "buffers/RenderBufferManager.h"
#include "deferred/AsyncLoadQueue.h"
#include "deletion/DeleteQueue.h"
#include "events/ZelEventThreadManager.h"
#include "manager/RenderServerManager.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "resources/RenderUniformBuffer.h"
#include "scene/RenderLight.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderWorkStageManager.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"
#include "views/FrameBufferManager.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using E2::ServerBinding;

// What a server's background load thread found published when it ran one
// of its server's loads.
struct Seen
{
    bool ran = false;
    const void* manager = nullptr;
    const void* iface = nullptr;
    const void* loads = nullptr;
    const void* deletes = nullptr;
    const void* buffers = nullptr;
    const void* views = nullptr;
    const void* lights = nullptr;
    const void* frames = nullptr;
    bool stopRequested = true;
};

// Pushes a load onto the server's own queue and waits (bounded) for one of
// its load threads to run it.
Seen RunLoadOn(E2::RenderServerManager& server)
{
    E2::AsyncLoadQueue* queue = server.GetAsyncLoadQueue();
    if (!queue)
        return Seen{};
    // Shared with the load: one that runs after the wait gave up writes
    // nothing of the caller's.
    struct State
    {
        Seen seen;
        std::atomic<bool> done{false};
    };
    auto state = std::make_shared<State>();
    auto* resource = new E2::RenderUniformBuffer();
    const bool pushed = queue->PushBackground(E2::AsyncLoadEntry(
        resource,
        [state](bool) {
            Seen& seen = state->seen;
            seen.manager = E2::RenderServerManager::GetPublished();
            seen.iface = E2::ServerInterface::Get();
            seen.loads = E2::AsyncLoadQueue::GetPublished();
            seen.deletes = E2::DeleteQueue::GetPublished();
            seen.buffers = E2::RenderBufferManager::GetPublished();
            seen.views = E2::RenderViewManager::GetPublished();
            seen.lights = E2::RenderLightManager::GetPublished();
            seen.frames = E2::FrameBufferManager::GetPublished();
            seen.stopRequested = E2::RenderWorkStageManager::StopRequested();
            state->done.store(true);
            return true;
        },
        [](bool) {}));
    for (int i = 0; pushed && i < 2000 && !state->done.load(); ++i)
        Zel::Sleep(5);
    Seen seen;
    if (state->done.load()) {
        seen = state->seen;
        seen.ran = true;
    }
    // Held until it ran: an entry only the queue holds is dropped unrun.
    resource->Release();
    return seen;
}

void ExpectOwn(const Seen& seen, E2::RenderServerManager& server, const char* which)
{
    SCOPED_TRACE(which);
    ASSERT_TRUE(seen.ran) << "the server's own load thread ran its load";
    EXPECT_EQ(seen.manager, &server);
    EXPECT_EQ(seen.iface, server.GetInterface());
    EXPECT_EQ(seen.loads, server.GetAsyncLoadQueue());
    EXPECT_EQ(seen.deletes, server.GetDeleteQueue());
    EXPECT_EQ(seen.views, server.GetViewManager());
    EXPECT_EQ(seen.lights, server.GetLightManager());
    EXPECT_EQ(seen.frames, server.GetFrameBufferManager());
    EXPECT_NE(seen.buffers, nullptr);
    EXPECT_FALSE(seen.stopRequested);
}

// The process's objects (a thread of no server) are the server's.
void ExpectProcessIs(E2::RenderServerManager& server, const char* which)
{
    SCOPED_TRACE(which);
    EXPECT_EQ(E2::RenderServerManager::GetPublished(), &server);
    EXPECT_EQ(E2::ServerInterface::Get(), server.GetInterface());
    EXPECT_EQ(E2::AsyncLoadQueue::GetPublished(), server.GetAsyncLoadQueue());
    EXPECT_EQ(E2::DeleteQueue::GetPublished(), server.GetDeleteQueue());
    EXPECT_EQ(E2::RenderViewManager::GetPublished(), server.GetViewManager());
    EXPECT_EQ(E2::RenderLightManager::GetPublished(), server.GetLightManager());
    EXPECT_EQ(E2::FrameBufferManager::GetPublished(), server.GetFrameBufferManager());
}

std::unique_ptr<E2::RenderServerManagerNull> Started(Zel::ParamList& settings)
{
    auto server = std::make_unique<E2::RenderServerManagerNull>();
    EXPECT_TRUE(server->Initialize(&settings, E2::RenderServerSettings{}));
    EXPECT_TRUE(server->WaitForLoad(10000));
    EXPECT_EQ(server->GetLoadState(), E2::RenderServerManager::kLoadReady);
    return server;
}

class ServerBindingTest : public ::testing::Test
{
protected:
    void TearDown() override { Zel::EventThreadManager::DeleteExisting(); }
};

TEST_F(ServerBindingTest, TwoServersKeepTheirOwnAndTheRemainingOneStillLoadsInEitherStopOrder)
{
    const int32_t before = ServerBinding::Count();
    for (const bool firstStopsFirst : {false, true}) {
        SCOPED_TRACE(firstStopsFirst ? "the first stops first" : "the second stops first");
        Zel::ParamList settings;
        std::unique_ptr<E2::RenderServerManagerNull> first = Started(settings);
        ASSERT_EQ(first->GetLoadState(), E2::RenderServerManager::kLoadReady);
        ExpectProcessIs(*first, "the first alone");
        std::unique_ptr<E2::RenderServerManagerNull> second = Started(settings);
        ASSERT_EQ(second->GetLoadState(), E2::RenderServerManager::kLoadReady);
        EXPECT_NE(second->GetAsyncLoadQueue(), first->GetAsyncLoadQueue());
        // A server started beside a running one leaves the process's alone.
        ExpectProcessIs(*first, "both running");
        ExpectOwn(RunLoadOn(*first), *first, "the first's threads");
        ExpectOwn(RunLoadOn(*second), *second, "the second's threads");

        std::unique_ptr<E2::RenderServerManagerNull>& stopping = firstStopsFirst ? first : second;
        std::unique_ptr<E2::RenderServerManagerNull>& remaining = firstStopsFirst ? second : first;
        EXPECT_TRUE(stopping->Shutdown());
        stopping.reset();

        // The remaining server's objects are the process's, its queue still
        // takes loads and its threads still run them.
        ExpectProcessIs(*remaining, "after the other stopped");
        ASSERT_NE(remaining->GetAsyncLoadQueue(), nullptr);
        EXPECT_TRUE(remaining->GetAsyncLoadQueue()->IsAccepting());
        ExpectOwn(RunLoadOn(*remaining), *remaining, "the remaining one's threads");
        uint64_t scene = remaining->GetInterface()->RegisterClientObject(E2::KindScene, Zel::String("scene"));
        EXPECT_NE(scene, 0u) << "its interface still makes server objects";
        remaining->GetInterface()->ReleaseServerObject(&scene);

        EXPECT_TRUE(remaining->Shutdown());
        EXPECT_EQ(E2::ServerInterface::Get(), nullptr);
        EXPECT_EQ(E2::AsyncLoadQueue::GetPublished(), nullptr);
        EXPECT_EQ(E2::DeleteQueue::GetPublished(), nullptr);
        remaining.reset();
        EXPECT_EQ(E2::RenderServerManager::GetPublished(), nullptr);
        EXPECT_EQ(ServerBinding::Count(), before) << "each server's binding goes with it";
    }
}

// A view made through a second server's interface, from a thread of no
// server, is that server's: it joins its views, never the process's (the
// first server's stages would draw it and meet it freed).
TEST_F(ServerBindingTest, AViewMadeThroughASecondServersInterfaceJoinsThatServersViews)
{
    Zel::ParamList settings;
    std::unique_ptr<E2::RenderServerManagerNull> first = Started(settings);
    std::unique_ptr<E2::RenderServerManagerNull> second = Started(settings);
    ASSERT_EQ(E2::ServerInterface::Get(), first->GetInterface());
    auto holds = [](E2::RenderServerManager& server, uint64_t handle) {
        E2::RenderViewManager* views = server.GetViewManager();
        if (!views || !views->LockViews())
            return false;
        bool found = false;
        for (E2::RenderView* view : views->GetViews())
            found = found || reinterpret_cast<uint64_t>(view) == handle;
        views->UnlockViews();
        return found;
    };
    uint64_t view = second->GetInterface()->RegisterClientObject(E2::KindViewport, Zel::String());
    ASSERT_NE(view, 0u);
    EXPECT_TRUE(holds(*second, view));
    EXPECT_FALSE(holds(*first, view));
    const uint64_t made = view;
    second->GetInterface()->ReleaseServerObject(&view);
    bool gone = false;
    for (int i = 0; i < 2000 && !gone; ++i) {
        gone = !holds(*second, made);
        if (!gone)
            Zel::Sleep(5);
    }
    EXPECT_TRUE(gone) << "released on its own server";
    EXPECT_TRUE(second->Shutdown());
    EXPECT_TRUE(first->Shutdown());
}

// The table of what publishing does on a thread bound to a server and on a
// thread of none, and what a server's stop hands on.
TEST(ServerBindingSlots, PublishingFollowsTheThreadsServerAndTheProcessFollowsTheOldestRunning)
{
    const int32_t before = ServerBinding::Count();
    int objects[4] = {};
    ServerBinding a, b;
    EXPECT_EQ(ServerBinding::Count(), before + 2);
    a.Join();
    b.Join();
    EXPECT_TRUE(a.OwnsProcess());
    EXPECT_FALSE(b.OwnsProcess());
    {
        ServerBinding::Scope on(&a);
        ServerBinding::Publish(ServerBinding::kDeleteQueue, &objects[0]);
        ServerBinding::PublishFirst(ServerBinding::kViewManager, &objects[0]);
        EXPECT_EQ(ServerBinding::Current(), &a);
        {
            // A nested scope comes back to the one before it.
            ServerBinding::Scope none(nullptr);
            EXPECT_EQ(ServerBinding::Current(), nullptr);
        }
        EXPECT_EQ(ServerBinding::Current(), &a);
    }
    {
        ServerBinding::Scope on(&b);
        ServerBinding::Publish(ServerBinding::kDeleteQueue, &objects[1]);
        ServerBinding::PublishFirst(ServerBinding::kViewManager, &objects[1]);
        ServerBinding::PublishFirst(ServerBinding::kViewManager, &objects[2]); // the first stays
        EXPECT_EQ(ServerBinding::Published(ServerBinding::kDeleteQueue), &objects[1]);
        EXPECT_EQ(ServerBinding::Published(ServerBinding::kViewManager), &objects[1]);
    }
    EXPECT_EQ(ServerBinding::Current(), nullptr);
    struct Case
    {
        ServerBinding::Slot slot;
        const void* process;
        const void* onA;
        const void* onB;
    };
    const Case cases[] = {
        {ServerBinding::kDeleteQueue, &objects[0], &objects[0], &objects[1]},
        {ServerBinding::kViewManager, &objects[0], &objects[0], &objects[1]},
        {ServerBinding::kAsyncLoad, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerBinding::Published(c.slot), c.process) << c.slot;
        EXPECT_EQ(a.Get(c.slot), c.onA) << c.slot;
        EXPECT_EQ(b.Get(c.slot), c.onB) << c.slot;
    }
    // The oldest stops: the other's become the process's.
    a.Part();
    EXPECT_TRUE(b.OwnsProcess());
    EXPECT_EQ(ServerBinding::Published(ServerBinding::kDeleteQueue), &objects[1]);
    EXPECT_EQ(ServerBinding::Published(ServerBinding::kViewManager), &objects[1]);
    // What the stopped one withdraws of its own leaves the other's alone.
    {
        ServerBinding::Scope on(&a);
        ServerBinding::Publish(ServerBinding::kDeleteQueue, nullptr);
    }
    ServerBinding::Withdraw(ServerBinding::kViewManager, &objects[0]);
    EXPECT_EQ(ServerBinding::Published(ServerBinding::kDeleteQueue), &objects[1]);
    EXPECT_EQ(ServerBinding::Published(ServerBinding::kViewManager), &objects[1]);
    // The last one alone keeps the process's until its own go.
    b.Part();
    EXPECT_TRUE(b.OwnsProcess());
    {
        ServerBinding::Scope on(&b);
        ServerBinding::Publish(ServerBinding::kDeleteQueue, nullptr);
    }
    ServerBinding::Withdraw(ServerBinding::kViewManager, &objects[1]);
    EXPECT_EQ(ServerBinding::Published(ServerBinding::kDeleteQueue), nullptr);
    EXPECT_EQ(ServerBinding::Published(ServerBinding::kViewManager), nullptr);
    EXPECT_EQ(b.Get(ServerBinding::kViewManager), nullptr);
    // A thread of no server publishes on the process alone.
    ServerBinding::Publish(ServerBinding::kAsyncLoad, &objects[3]);
    EXPECT_EQ(ServerBinding::Published(ServerBinding::kAsyncLoad), &objects[3]);
    EXPECT_EQ(a.Get(ServerBinding::kAsyncLoad), nullptr);
    EXPECT_EQ(b.Get(ServerBinding::kAsyncLoad), nullptr);
    ServerBinding::Publish(ServerBinding::kAsyncLoad, nullptr);
}

} // namespace
