/*
 * Follows vertex and index buffers from a load request to a device buffer, with a fake buffer
 * manager that keeps the bytes in memory. The table tests compare both state machines cell by
 * cell. The tests after them pop and run queue entries by hand on the test's own thread, so the
 * states between request and completion can be observed. The last two start whole servers, where a
 * load thread does that work and the test polls for the completion. A heap-made buffer starts with
 * one reference that the test gives back, and a queued entry holds another.
 */
#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferManager.h"
#include "buffers/RenderChunk.h"
#include "deferred/AsyncLoadQueue.h"
#include "events/ZelEventThreadManager.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "threads/ZelClock.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace E2;
using B = RenderBuffer;

// A device buffer that keeps a copy of what it was given.
struct FakeDeviceBuffer : RenderStaticBuffer
{
    bool Update(const uint8_t* data, uint32_t, uint32_t count, uint32_t size, bool) override
    {
        // The unnamed second argument is ignored, so each update replaces the whole content: count
        // 3 with size 4 leaves 12 bytes. The cast makes the product size_t, so it is not cut to 32
        // bits.
        bytes.assign(data, data + size_t(count) * size);
        ++updates;
        return true;
    }
    std::vector<uint8_t> bytes;
    int updates = 0;
};

struct FakeBufferManager : RenderBufferManager
{
    RenderStaticBuffer* CreateVertexBuffer(RenderContext*, uint32_t count, uint32_t size, bool, uint8_t,
                                           const uint8_t* data, bool background) override
    {
        // In the server tests the load thread creates buffers while the test thread reads the
        // counters, so both sides take this lock.
        std::lock_guard<std::mutex> hold(lock);
        // Counted before the fail check, so a refused creation counts as an attempt too.
        ++made;
        backgroundLoads += background ? 1 : 0;
        if (fail)
            return nullptr;
        auto* b = new FakeDeviceBuffer();
        b->Update(data, 0, count, size, background);
        return b;
    }
    RenderStaticBuffer* CreateIndexBuffer(RenderContext*, uint32_t count, bool, uint8_t, const uint8_t* data,
                                          bool background) override
    {
        // Indices are taken as 2 bytes each, so 4 indices become 8 bytes. Going through the vertex
        // path puts index buffers under the same lock, counters and fail switch.
        return CreateVertexBuffer(nullptr, count, 2, true, 1, data, background);
    }
    std::mutex lock;
    int made = 0;
    int backgroundLoads = 0;
    bool fail = false;
};

// What the spec's two tables say, cell by cell: next state and kind
// (0 error, 1 accept, 2 handler).
TEST(RenderBufferTables, TheExternalMachine)
{
    const int E = 0, A = 1, H = 2;
    // Rows are the current state and columns the input. An error cell here leaves the state as it
    // was, and no input leads out of the loaded row or the failed row. For example table[0][6],
    // EI_ExternallyLoaded while unloaded, goes straight to ES_Loaded with kind 1.
    const B::Cell table[4][7] = {
        {{B::ES_Loading, H},
         {B::ES_Loading, H},
         {B::ES_Unloaded, E},
         {B::ES_Unloaded, E},
         {B::ES_Unloaded, E},
         {B::ES_Unloaded, E},
         {B::ES_Loaded, A}},
        {{B::ES_Loading, E},
         {B::ES_Loading, H},
         {B::ES_Unloaded, H},
         {B::ES_Loaded, H},
         {B::ES_Failed, H},
         {B::ES_Loading, H},
         {B::ES_Loading, E}},
        {{B::ES_Loaded, E},
         {B::ES_Loaded, A},
         {B::ES_Loaded, A},
         {B::ES_Loaded, E},
         {B::ES_Loaded, E},
         {B::ES_Loaded, H},
         {B::ES_Loaded, E}},
        {{B::ES_Failed, E},
         {B::ES_Failed, E},
         {B::ES_Failed, E},
         {B::ES_Failed, E},
         {B::ES_Failed, E},
         {B::ES_Failed, H},
         {B::ES_Failed, E}},
    };
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 7; ++i) {
            const B::Cell c = B::ExternalCell(s, i);
            EXPECT_EQ(c.next, table[s][i].next) << B::ExternalStateName(s) << " " << B::ExternalInputName(i);
            EXPECT_EQ(c.kind, table[s][i].kind) << B::ExternalStateName(s) << " " << B::ExternalInputName(i);
        }
    // The last input and the last state are checked by name, which ties the indices used above to
    // the names in the failure messages.
    EXPECT_STREQ(B::ExternalInputName(6), "EI_ExternallyLoaded");
    EXPECT_STREQ(B::ExternalStateName(3), "ES_Failed");
}

TEST(RenderBufferTables, TheAssetMachine)
{
    const int E = 0, A = 1, H = 2;
    // Unlike the external machine, an error here can change the state: AI_RequestLoad (input 0) on
    // a queued asset gives AS_Failed, while on a loaded one it is an error that stays AS_Loaded.
    // Input 6 leads out of the failed row; from queued or loading it goes to AS_DeletePending,
    // from unloaded, loaded or failed to AS_Unloaded.
    const B::Cell table[6][7] = {
        {{B::AS_Queued, H},
         {B::AS_Queued, H},
         {B::AS_Unloaded, E},
         {B::AS_Unloaded, E},
         {B::AS_Unloaded, E},
         {B::AS_Unloaded, E},
         {B::AS_Unloaded, H}},
        {{B::AS_Failed, E},
         {B::AS_Queued, H},
         {B::AS_Loading, A},
         {B::AS_Failed, E},
         {B::AS_Failed, E},
         {B::AS_Unloaded, H},
         {B::AS_DeletePending, H}},
        {{B::AS_Failed, E},
         {B::AS_Loading, H},
         {B::AS_Failed, E},
         {B::AS_Loaded, H},
         {B::AS_Failed, H},
         {B::AS_Failed, E},
         {B::AS_DeletePending, H}},
        {{B::AS_Loaded, E},
         {B::AS_Loaded, E},
         {B::AS_Loaded, A},
         {B::AS_Loaded, E},
         {B::AS_Loaded, E},
         {B::AS_Loaded, A},
         {B::AS_Unloaded, H}},
        {{B::AS_DeletePending, E},
         {B::AS_DeletePending, E},
         {B::AS_Unloaded, H},
         {B::AS_Unloaded, H},
         {B::AS_Unloaded, H},
         {B::AS_Unloaded, H},
         {B::AS_DeletePending, E}},
        {{B::AS_Failed, A},
         {B::AS_Failed, A},
         {B::AS_Failed, A},
         {B::AS_Failed, A},
         {B::AS_Failed, A},
         {B::AS_Failed, A},
         {B::AS_Unloaded, H}},
    };
    for (int s = 0; s < 6; ++s)
        for (int i = 0; i < 7; ++i) {
            const B::Cell c = B::AssetCell(s, i);
            EXPECT_EQ(c.next, table[s][i].next) << B::AssetStateName(s) << " " << B::AssetInputName(i);
            EXPECT_EQ(c.kind, table[s][i].kind) << B::AssetStateName(s) << " " << B::AssetInputName(i);
        }
    EXPECT_STREQ(B::AssetStateName(4), "AS_DeletePending");
    EXPECT_STREQ(B::AssetInputName(0), "AI_RequestLoad");
}

// A published load queue and buffer manager for one test.
struct Published
{
    Published()
    {
        AsyncLoadQueue::Publish(&queue);
        RenderBufferManager::Publish(&manager);
    }
    // Shutdown comes first because it aborts the entries still queued, which runs their callbacks
    // while both objects are published. The pointers are cleared before the members are destroyed,
    // so the next test finds none left over. Shutdown may already have been called by the test
    // itself.
    ~Published()
    {
        queue.Shutdown();
        AsyncLoadQueue::Publish(nullptr);
        RenderBufferManager::Publish(nullptr);
    }
    AsyncLoadQueue queue;
    FakeBufferManager manager;
};

// Keeps the outcome of each completion in call order, so a test can tell a missing call, a
// repeated call and a wrong result apart.
struct Calls
{
    std::vector<bool> results;
    void operator()(RenderResource*, bool ok) { results.push_back(ok); }
};

// Returns a new array holding 0, 1, 2 and so on, wrapping after 255. Callers hand it to a load and
// do not free it themselves, even where the load is refused.
uint8_t* Bytes(size_t n)
{
    auto* p = new uint8_t[n];
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(i);
    return p;
}

TEST(RenderBuffer, QueuedLoadCompletesOnceAndCallbacksFollowTheState)
{
    Published p;
    auto* buffer = new RenderVertexBuffer();
    Calls calls;
    // The lambda refers to calls instead of being it, so copies of the callback still write to the
    // one list the test reads.
    auto record = [&calls](RenderResource* r, bool ok) { calls(r, ok); };
    // Never loaded: a callback is dropped uncalled.
    EXPECT_FALSE(buffer->CallbackImmed(record));
    EXPECT_TRUE(calls.results.empty());
    ASSERT_TRUE(buffer->Load(Bytes(12), 3, 4, true, 1, true, false, nullptr, record));
    // Status 2 is a load still pending; further down 1 means loaded and 0 failed.
    EXPECT_EQ(buffer->GetLoadStatus(), 2);
    EXPECT_EQ(buffer->GetAssetState(), B::AS_Queued);
    // Added while loading: it replaces the load's completion and runs once.
    bool second = false;
    EXPECT_TRUE(buffer->CallbackImmed([&](RenderResource*, bool ok) { second = ok; }));
    // From here the test plays the load thread: it pops the entry, runs it and clears it.
    AsyncLoadEntry entry;
    ASSERT_TRUE(p.queue.PopBackground(entry));
    EXPECT_TRUE(entry.Run(true));
    // Clear gives back the entry's reference to the buffer. Without it the entry would hold the
    // buffer until it is reused or goes out of scope.
    entry.Clear();
    EXPECT_TRUE(second);
    EXPECT_TRUE(calls.results.empty());
    EXPECT_EQ(buffer->GetLoadStatus(), 1);
    ASSERT_NE(buffer->GetDeviceBuffer(), nullptr);
    // The cast holds because the published manager makes no other kind of device buffer. 3
    // elements of 4 bytes give the 12.
    EXPECT_EQ(static_cast<FakeDeviceBuffer*>(buffer->GetDeviceBuffer())->bytes.size(), 12u);
    EXPECT_EQ(buffer->GetElementCount(), 3u);
    EXPECT_EQ(p.manager.backgroundLoads, 1);
    // Loaded: at once with true; a second load is refused.
    EXPECT_TRUE(buffer->CallbackImmed(record));
    EXPECT_EQ(calls.results, std::vector<bool>{true});
    EXPECT_FALSE(buffer->Load(Bytes(4), 1, 4, true, 1, true, false, nullptr, {}));
    buffer->Release();
}

TEST(RenderBuffer, AFailedLoadAForcedLoadAndAnUnwantedEntry)
{
    Published p;
    p.manager.fail = true;
    auto* failed = new RenderIndexBuffer();
    Calls calls;
    auto record = [&calls](RenderResource* r, bool ok) { calls(r, ok); };
    ASSERT_TRUE(failed->Load(Bytes(8), 4, 2, true, 1, true, false, nullptr, record));
    AsyncLoadEntry entry;
    ASSERT_TRUE(p.queue.PopBackground(entry));
    EXPECT_FALSE(entry.Run(true));
    entry.Clear();
    EXPECT_EQ(calls.results, std::vector<bool>{false});
    EXPECT_EQ(failed->GetLoadStatus(), 0);
    // Failure is final: forcing the load does not try again.
    EXPECT_FALSE(failed->ForceBufferLoad());
    // On a failed buffer the callback runs at once with false, whereas on one that was never
    // loaded it is dropped uncalled.
    failed->CallbackImmed(record);
    EXPECT_EQ(calls.results, (std::vector<bool>{false, false}));
    failed->Release();

    // A forced load runs here; the queue's later run finds it loaded.
    p.manager.fail = false;
    auto* forced = new RenderVertexBuffer();
    // Taken as a base because the failed attempt above already raised the counter.
    const int backgroundBefore = p.manager.backgroundLoads;
    ASSERT_TRUE(forced->Load(Bytes(4), 1, 4, true, 1, true, false, nullptr, record));
    EXPECT_TRUE(forced->ForceBufferLoad());
    EXPECT_EQ(forced->GetLoadStatus(), 1);
    EXPECT_EQ(p.manager.backgroundLoads, backgroundBefore); // loaded here, not in the background
    // Forcing the load did not take the entry out of the queue, so it still comes out here.
    ASSERT_TRUE(p.queue.PopBackground(entry));
    const int made = p.manager.made;
    EXPECT_TRUE(entry.Run(true));
    EXPECT_EQ(p.manager.made, made); // no second load
    entry.Clear();
    forced->Release();

    // Nobody wants it any more: the entry is aborted and the completion hears false.
    auto* orphan = new RenderVertexBuffer();
    // Forgets the earlier results, so the comparison below sees this load alone.
    calls.results.clear();
    ASSERT_TRUE(orphan->Load(Bytes(4), 1, 4, true, 1, true, false, nullptr, record));
    orphan->Release(); // only the queue entry holds it
    // The pop itself aborts an entry whose resource nobody else holds, then finds the queue empty
    // and returns false. The completion has therefore already run when it returns.
    EXPECT_FALSE(p.queue.PopBackground(entry));
    EXPECT_EQ(calls.results, std::vector<bool>{false});
}

TEST(RenderBuffer, APushAfterShutdownCompletesWithFalse)
{
    Published p;
    p.queue.Shutdown();
    auto* buffer = new RenderVertexBuffer();
    Calls calls;
    // The refused push runs the completion inside Load, before it returns false, so the result can
    // be checked without waiting.
    EXPECT_FALSE(buffer->Load(Bytes(4), 1, 4, true, 1, true, false, nullptr,
                              [&calls](RenderResource* r, bool ok) { calls(r, ok); }));
    EXPECT_EQ(calls.results, std::vector<bool>{false});
    EXPECT_EQ(buffer->GetLoadStatus(), 0); // failed, not pending for ever
    buffer->Release();
}

TEST(RenderBuffer, VertexCountOnlyForTheNoVertexDeclaration)
{
    // Made on the stack, so this buffer is not released. It has no declaration set, and the
    // refused call must leave the count at 0.
    RenderVertexBuffer buffer;
    EXPECT_FALSE(buffer.SetVertexCount(7));
    EXPECT_EQ(buffer.GetElementCount(), 0u);
}

// The chunk changes its proxy in place while it is the sole holder and copies it before a change
// once a draw entry holds it too. Reference counts of the vertex buffer show how many proxies
// exist.
TEST(RenderChunk, AProxyHeldByAFrameIsCopiedOnceThenChangedInPlace)
{
    auto* chunk = new RenderChunk();
    auto* vertices = new RenderVertexBuffer();
    chunk->SetVertexBuffer(vertices);
    ChunkProxy* first = chunk->PeekProxy();
    ASSERT_NE(first, nullptr);
    chunk->SetIndexBuffer(nullptr); // nobody else holds it: in place
    EXPECT_EQ(chunk->PeekProxy(), first);
    // The frame number is set through a static call and copied into the proxy when it is fetched
    // for drawing.
    RenderChunk::SetCurrentFrame(5);
    ChunkProxy* drawn = chunk->GetProxyForDraw(); // a draw entry holds it
    EXPECT_EQ(drawn->frameStamp, 5u);
    // One reference is the test's, the other the proxy's; taking the proxy for a draw adds none to
    // the buffer.
    EXPECT_EQ(vertices->GetRefCount(), 2);
    chunk->EnsureProxy()->intParam = 9;
    // The first change made the copy, which the chunk alone holds, so this second one writes into
    // it and the copy count stays at 1.
    chunk->EnsureProxy()->primitive = 4;
    EXPECT_EQ(chunk->GetCopyCount(), 1);
    EXPECT_NE(chunk->PeekProxy(), drawn);
    EXPECT_EQ(drawn->intParam, 0); // what the frame draws did not change
    EXPECT_EQ(chunk->PeekProxy()->GetVertexBuffer(), vertices);
    // The test, the drawn proxy and the chunk's new proxy each hold one.
    EXPECT_EQ(vertices->GetRefCount(), 3);
    // Ends the old proxy and its reference, taking the count from 3 to 2; releasing the chunk then
    // takes it to 1.
    drawn->Release();
    chunk->Release();
    EXPECT_EQ(vertices->GetRefCount(), 1);
    vertices->Release();
}

// A server whose back end makes fake device buffers.
struct BufferServer : RenderServerManagerNull
{
    RenderBufferManager* CreateBufferManager() override { return new FakeBufferManager(); }
};

// A server whose fake device buffers the test can count.
struct CountedBufferServer : RenderServerManagerNull
{
    RenderBufferManager* CreateBufferManager() override
    {
        // The server gets the manager, and the test keeps a plain pointer that it uses only while
        // the server is running.
        buffers = new FakeBufferManager();
        return buffers;
    }
    FakeBufferManager* buffers = nullptr;
};

// Two servers running side by side: a buffer of the second, loaded from a
// client's thread through the second's interface, is loaded by the second's
// load queue into a device buffer of its own buffer manager, never by the
// process's first server (whose device buffers the second cannot draw).
TEST(RenderBuffer, AClientLoadThroughASecondServersInterfaceLoadsOnThatServer)
{
    CountedBufferServer first, second;
    Zel::ParamList settings;
    // Both servers are up before the first load, so a load that went to the wrong one would find
    // it ready and show in its count.
    for (CountedBufferServer* server : {&first, &second}) {
        ASSERT_TRUE(server->Initialize(&settings, RenderServerSettings{}));
        ASSERT_TRUE(server->WaitForLoad(10000));
        ASSERT_NE(server->buffers, nullptr);
    }
    struct Case
    {
        CountedBufferServer* through;
        CountedBufferServer* other;
    };
    // Takes the manager's lock, because the load thread may be raising the counter.
    const auto made = [](CountedBufferServer* server) {
        std::lock_guard<std::mutex> hold(server->buffers->lock);
        return server->buffers->made;
    };
    // Tried in both directions, since a load that went to one fixed server would still pass one of
    // the two cases.
    for (const Case& c : {Case{&second, &first}, Case{&first, &second}}) {
        ServerInterfaceMain* iface = c.through->GetInterface();
        uint64_t handle = iface->RegisterClientObject(KindVertexBuffer, Zel::String());
        ASSERT_NE(handle, 0u);
        const int madeBefore = made(c.through), otherBefore = made(c.other);
        // 0 is still waiting, 1 succeeded and -1 failed. A failure thus ends the wait early and is
        // told apart from a time-out.
        std::atomic<int> done{0};
        ASSERT_TRUE(iface->LoadBufferData(handle, Bytes(64), 16, 4, true, true,
                                          [&](RenderResource*, bool ok) { done = ok ? 1 : -1; }));
        // Waits at most 400 times 5 ms, about 2 seconds.
        for (int i = 0; i < 400 && done.load() == 0; ++i)
            Zel::Sleep(5);
        EXPECT_EQ(done.load(), 1);
        EXPECT_EQ(made(c.through), madeBefore + 1) << "made by the buffer's own server";
        EXPECT_EQ(made(c.other), otherBefore) << "the other server made none";
        iface->ReleaseServerObject(&handle);
    }
    // The servers stop in reverse order of their start, and the event threads go last, when
    // neither server is running.
    EXPECT_TRUE(second.Shutdown());
    EXPECT_TRUE(first.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

TEST(RenderBuffer, AClientLoadCompletesOnceOnTheLoadThread)
{
    BufferServer server;
    Zel::ParamList settings;
    ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
    ASSERT_TRUE(server.WaitForLoad(10000));
    ServerInterfaceMain* iface = server.GetInterface();
    uint64_t handle = iface->RegisterClientObject(KindVertexBuffer, Zel::String());
    ASSERT_NE(handle, 0u);
    struct Seen
    {
        std::mutex lock;
        int calls = 0;
        bool ok = false;
        std::string thread;
    };
    // Shared with the completion, which holds its own pointer, so the record outlives the test
    // body if the call comes late.
    auto seen = std::make_shared<Seen>();
    std::thread client([&] {
        ASSERT_TRUE(iface->LoadBufferData(handle, Bytes(64), 16, 4, true, true, [seen](RenderResource*, bool ok) {
            // 16 bytes is the longest thread name Linux allows, ending zero included; the expected
            // name needs 14.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard<std::mutex> hold(seen->lock);
            ++seen->calls;
            seen->ok = ok;
            seen->thread = name;
        }));
    });
    // Joining shows only that the request was made; the load itself may still be running on the
    // other thread.
    client.join();
    bool done = false;
    for (int i = 0; i < 400 && !done; ++i) {
        {
            // The lock is held just for the look and not during the sleep, or the completion could
            // not record itself.
            std::lock_guard<std::mutex> hold(seen->lock);
            done = seen->calls > 0;
        }
        if (!done)
            Zel::Sleep(5);
    }
    Zel::Sleep(20); // a second completion would come now
    {
        std::lock_guard<std::mutex> hold(seen->lock);
        EXPECT_EQ(seen->calls, 1);
        EXPECT_TRUE(seen->ok);
        EXPECT_EQ(seen->thread, "E2::AsyncLoad");
    }
    EXPECT_EQ(iface->GetBufferLoadState(handle), 1);
    // A handle that is no buffer completes at once with false.
    bool refused = true;
    uint64_t none = 0;
    EXPECT_FALSE(
        iface->LoadBufferData(none, Bytes(4), 1, 4, true, true, [&](RenderResource*, bool ok) { refused = !ok; }));
    EXPECT_TRUE(refused);
    iface->ReleaseServerObject(&handle);
    EXPECT_TRUE(server.Shutdown());
    Zel::EventThreadManager::DeleteExisting();
}

} // namespace
