#include "deferred/AsyncLoadQueue.h"
#include "deletion/DeleteQueue.h"
#include "server/RenderResource.h"
#include "server/ServerInterfaceMain.h"
#include "sync/ZelWEventCombo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using E2::AsyncLoadEntry;
using E2::AsyncLoadQueue;
using E2::DeleteQueue;
using E2::RenderResource;

struct Tracked : RenderResource
{
    explicit Tracked(std::atomic<int>* d, bool mayGo = true) : deleted(d), mayGo(mayGo) {}
    bool PrepareForDelete() override
    {
        ++prepared;
        return mayGo;
    }
    void FinalDestroy() override
    {
        deleted->fetch_add(1);
        delete this;
    }
    std::atomic<int>* deleted;
    bool mayGo;
    int prepared = 0;
};

// Publishes a delete queue for one test and takes it away again.
struct PublishedQueue
{
    PublishedQueue() { DeleteQueue::Publish(&queue); }
    ~PublishedQueue() { DeleteQueue::Publish(nullptr); }
    DeleteQueue queue;
};

TEST(RenderResourceLife, WithoutADeleteQueueTheLastReleaseDeletesAtOnce)
{
    ASSERT_EQ(DeleteQueue::GetPublished(), nullptr);
    std::atomic<int> deleted{0};
    auto* r = new Tracked(&deleted);
    r->AddRef();
    EXPECT_FALSE(r->Release());
    EXPECT_EQ(deleted.load(), 0);
    EXPECT_TRUE(r->Release());
    EXPECT_EQ(deleted.load(), 1);
}

TEST(RenderResourceLife, APublishedQueueTakesTheObjectAndARefusalKeepsItAlive)
{
    PublishedQueue published;
    std::atomic<int> deleted{0};
    auto* r = new Tracked(&deleted);
    EXPECT_TRUE(r->Release());
    EXPECT_EQ(deleted.load(), 0); // waiting in the generic queue
    EXPECT_EQ(published.queue.GenericCount(), 1u);
    EXPECT_EQ(published.queue.ProcessDeleted(20, true), 1);
    EXPECT_EQ(deleted.load(), 1);

    // Pending work of its own: count 0 and alive until that work hands it over.
    auto* busy = new Tracked(&deleted, false);
    busy->Release();
    EXPECT_EQ(busy->prepared, 1);
    EXPECT_EQ(busy->GetRefCount(), 0);
    EXPECT_EQ(published.queue.GenericCount(), 0u);
    EXPECT_TRUE(busy->QueueForDelete());
    EXPECT_EQ(published.queue.ProcessDeleted(20, true), 1);
    EXPECT_EQ(deleted.load(), 2);
}

// A release that reaches a queue after the server's end: the queue is closed,
// so the object dies at once and a function is dropped, while what was queued
// before the close waits for the last pass.
TEST(RenderResourceLife, AClosedQueueDestroysWhatReachesItAtOnceAndKeepsWhatCameBefore)
{
    PublishedQueue published;
    std::atomic<int> deleted{0};
    auto* before = new Tracked(&deleted);
    before->Release();
    published.queue.Close();
    auto* after = new Tracked(&deleted);
    after->Release();
    EXPECT_EQ(deleted.load(), 1); // the late one
    EXPECT_EQ(published.queue.GenericCount(), 1u);
    bool called = false;
    std::function<void()> late = [&called] { called = true; };
    published.queue.QueueFunction(nullptr, late);
    EXPECT_FALSE(late);
    EXPECT_EQ(published.queue.GenericCount(), 1u);
    EXPECT_EQ(published.queue.ProcessDeleted(20, true), 1);
    EXPECT_EQ(deleted.load(), 2);
    EXPECT_FALSE(called);
}

struct ContextBound : E2::RenderResourceThreadSpecific
{
    explicit ContextBound(std::vector<uint32_t>* log) : log(log) {}
    void FinalDestroy() override
    {
        log->push_back(1);
        delete this;
    }
    std::vector<uint32_t>* log;
};

TEST(RenderResourceLife, AThreadSpecificObjectIsFreedByTheThreadThatBoundIt)
{
    std::vector<uint32_t> log;
    auto* early = new ContextBound(&log);
    EXPECT_EQ(early->BindToCurrentThread(), nullptr); // no queue yet
    EXPECT_FALSE(early->IsOnOwnerThread());
    bool ran = false;
    EXPECT_FALSE(early->ScheduleOnOwnerThread(false, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    early->Release();
    EXPECT_EQ(log.size(), 1u);

    PublishedQueue published;
    ContextBound* object = nullptr;
    std::atomic<bool> released{false}, done{false};
    int scheduled = 0;
    std::thread owner([&] {
        object = new ContextBound(&log);
        ASSERT_NE(object->BindToCurrentThread(), nullptr);
        EXPECT_TRUE(object->IsOnOwnerThread());
        EXPECT_TRUE(object->ScheduleOnOwnerThread(false, [&] { ++scheduled; }));
        released.store(true);
        while (!done.load())
            std::this_thread::yield();
        EXPECT_EQ(published.queue.ProcessDeleted(20, false), 2);
    });
    while (!released.load())
        std::this_thread::yield();
    EXPECT_FALSE(object->IsOnOwnerThread());
    object->Release();                                      // another thread drops the last reference
    EXPECT_EQ(published.queue.ProcessDeleted(20, true), 0); // not this thread's lane
    EXPECT_EQ(log.size(), 1u);
    done.store(true);
    owner.join();
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(scheduled, 1);
}

// A server stopped and another started: an object the first server made
// and a client gives back only now is not queued on the second server's
// queue, whose threads would free it in their own context (where its device
// names are the second server's); it dies at once, as on the first server's
// closed queue. The second server's own objects still wait in its queue.
TEST(RenderResourceLife, AnObjectOutlivingItsServerDiesAtOnceAndNeverWaitsInTheNextServersQueue)
{
    ASSERT_EQ(DeleteQueue::GetPublished(), nullptr);
    auto* first = new DeleteQueue();
    DeleteQueue::Publish(first);
    std::atomic<int> deleted{0};
    std::vector<uint32_t> log;
    auto* stale = new Tracked(&deleted);
    auto* bound = new ContextBound(&log);
    ASSERT_NE(bound->BindToCurrentThread(), nullptr);
    const uint64_t firstGeneration = first->GetGeneration();
    EXPECT_FALSE(DeleteQueue::IsRetired(firstGeneration));
    DeleteQueue::Retire(first); // the first server's end: withdrawn, closed, kept
    EXPECT_TRUE(DeleteQueue::IsRetired(firstGeneration));

    PublishedQueue second;
    EXPECT_NE(second.queue.GetGeneration(), firstGeneration);
    EXPECT_FALSE(DeleteQueue::IsRetired(second.queue.GetGeneration()));
    EXPECT_FALSE(DeleteQueue::IsRetired(0));
    auto* own = new Tracked(&deleted);
    EXPECT_TRUE(stale->Release());
    EXPECT_EQ(deleted.load(), 1) << "the first server's object died at once";
    EXPECT_EQ(second.queue.GenericCount(), 0u);
    bound->Release();
    EXPECT_EQ(log.size(), 1u) << "the first server's thread-bound object died at once";
    EXPECT_EQ(second.queue.ProcessDeleted(20, true), 0);
    EXPECT_TRUE(own->Release());
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(second.queue.GenericCount(), 1u) << "the running server's object waits for its frames";
    EXPECT_EQ(second.queue.ProcessDeleted(20, true), 1);
    EXPECT_EQ(deleted.load(), 2);
}

// A loadable resource with its entry's calls recorded.
struct Loadable : RenderResource
{
    explicit Loadable(std::atomic<int>* d) : deleted(d) {}
    void FinalDestroy() override
    {
        deleted->fetch_add(1);
        delete this;
    }
    std::atomic<int>* deleted;
};

struct Calls
{
    std::vector<int> loads;
    std::vector<int> aborts;
};

AsyncLoadEntry MakeEntry(RenderResource* r, Calls* calls, int id)
{
    return AsyncLoadEntry(
        r,
        [calls, id](bool) {
            calls->loads.push_back(id);
            return true;
        },
        [calls, id](bool) { calls->aborts.push_back(id); });
}

TEST(AsyncLoadQueue, FirstInFirstOutAcrossTheWrapWhileTheLaneGrows)
{
    AsyncLoadQueue queue;
    std::atomic<int> deleted{0};
    auto* r = new Loadable(&deleted);
    Calls calls;
    int next = 0, popped = 0;
    for (; next < 100; ++next)
        ASSERT_TRUE(queue.PushDraw(MakeEntry(r, &calls, next)));
    EXPECT_EQ(queue.GetCapacity(1), 128u);
    for (; popped < 60; ++popped) {
        AsyncLoadEntry e;
        ASSERT_TRUE(queue.PopDraw(e));
        e.Run(true);
    }
    // 40 queued from index 60; 88 more wrap round to fill the ring, the 129th grows it.
    for (; next < 100 + 88; ++next)
        ASSERT_TRUE(queue.PushDraw(MakeEntry(r, &calls, next)));
    EXPECT_EQ(queue.GetCapacity(1), 128u);
    ASSERT_TRUE(queue.PushDraw(MakeEntry(r, &calls, next++)));
    EXPECT_EQ(queue.GetCapacity(1), 256u);
    EXPECT_EQ(queue.GetCount(1), 129u);
    AsyncLoadEntry e;
    while (queue.PopDraw(e))
        e.Run(false);
    ASSERT_EQ(calls.loads.size(), size_t(next));
    for (int i = 0; i < next; ++i)
        EXPECT_EQ(calls.loads[i], i);
    EXPECT_EQ(r->GetRefCount(), 2); // the last popped entry still holds it
    e.Clear();
    EXPECT_EQ(r->GetRefCount(), 1);
    r->Release();
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(queue.GetCount(0), 0u); // the background lane was never touched
}

TEST(AsyncLoadQueue, RemovedAndUnwantedEntriesAreSkippedOrAborted)
{
    AsyncLoadQueue queue;
    std::atomic<int> deleted{0};
    Calls calls;
    auto* kept = new Loadable(&deleted);
    auto* removed = new Loadable(&deleted);
    auto* orphan = new Loadable(&deleted);
    ASSERT_TRUE(queue.PushBackground(MakeEntry(removed, &calls, 1)));
    ASSERT_TRUE(queue.PushBackground(MakeEntry(orphan, &calls, 2)));
    ASSERT_TRUE(queue.PushBackground(MakeEntry(kept, &calls, 3)));
    EXPECT_TRUE(queue.PushBackground(AsyncLoadEntry())); // no resource: accepted, nothing queued
    EXPECT_EQ(queue.GetCount(0), 3u);
    EXPECT_TRUE(queue.Remove(removed));
    EXPECT_FALSE(queue.Remove(removed));
    EXPECT_EQ(queue.GetCount(0), 3u); // the slot stays, empty
    EXPECT_EQ(removed->GetRefCount(), 1);
    orphan->Release(); // only its entry holds it now
    EXPECT_EQ(deleted.load(), 0);
    AsyncLoadEntry e;
    ASSERT_TRUE(queue.PopBackground(e));
    EXPECT_EQ(e.GetResource(), kept);
    EXPECT_TRUE(e.Run(true));
    EXPECT_EQ(calls.loads, std::vector<int>{3});
    EXPECT_EQ(calls.aborts, std::vector<int>{2});
    EXPECT_EQ(deleted.load(), 1); // the orphan reached its end
    EXPECT_FALSE(queue.PopBackground(e));
    e.Clear();
    removed->Release();
    kept->Release();
    EXPECT_EQ(deleted.load(), 3);
}

TEST(AsyncLoadQueue, ShutdownAbortsEverythingAndRefusesLaterPushes)
{
    AsyncLoadQueue queue;
    std::atomic<int> deleted{0};
    Calls calls;
    auto* r = new Loadable(&deleted);
    ASSERT_TRUE(queue.PushBackground(MakeEntry(r, &calls, 1)));
    ASSERT_TRUE(queue.PushDraw(MakeEntry(r, &calls, 2)));
    EXPECT_EQ(r->GetRefCount(), 3);
    queue.Shutdown();
    EXPECT_FALSE(queue.IsAccepting());
    EXPECT_EQ(calls.aborts, (std::vector<int>{1, 2})); // lane 0, then lane 1
    EXPECT_EQ(r->GetRefCount(), 1);
    AsyncLoadEntry late = MakeEntry(r, &calls, 3);
    EXPECT_FALSE(queue.PushDraw(std::move(late)));
    EXPECT_EQ(r->GetRefCount(), 1); // the refused entry gave its reference back
    EXPECT_TRUE(calls.loads.empty());
    r->Release();
    EXPECT_EQ(deleted.load(), 1);
}

TEST(AsyncLoadQueue, TheBackgroundWaitPopsOnlyForAPush)
{
    AsyncLoadQueue queue;
    Zel::WEvent stop(true, false);
    Zel::WEventSharedSemaCombo wait(queue.GetSemaphore(), &stop);
    std::atomic<int> deleted{0};
    Calls calls;
    auto* r = new Loadable(&deleted);
    AsyncLoadEntry e;
    EXPECT_FALSE(queue.WaitPopBackground(wait, 1, e)); // time-out
    std::atomic<int> loaded{0};
    std::thread loader([&] {
        AsyncLoadEntry got;
        while (!queue.WaitPopBackground(wait, 1000, got)) {
        }
        if (got.Run(true))
            loaded.fetch_add(1);
    });
    ASSERT_TRUE(queue.PushBackground(MakeEntry(r, &calls, 7)));
    loader.join();
    EXPECT_EQ(loaded.load(), 1);
    EXPECT_EQ(calls.loads, std::vector<int>{7});
    stop.Set();
    ASSERT_TRUE(queue.PushDraw(MakeEntry(r, &calls, 8)));
    EXPECT_FALSE(queue.WaitPopBackground(wait, 1000, e)); // the stop event, not a push
    EXPECT_EQ(queue.GetCount(1), 1u);
    queue.Shutdown();
    r->Release();
    EXPECT_EQ(deleted.load(), 1);
}

// A command on a counted server object; each producer's commands run in order.
struct Dummy : RenderResource
{
    explicit Dummy(std::atomic<int>* d) : deleted(d) {}
    void FinalDestroy() override
    {
        deleted->fetch_add(1);
        delete this;
    }
    std::atomic<int>* deleted;
    uint32_t next = 0;
    uint32_t outOfOrder = 0;
    int32_t lowestCountSeen = 1 << 30;
};

struct TouchRequest : E2::RequestHeader
{
    TouchRequest(Dummy* d, uint32_t n)
        : RequestHeader(&E2::RunTypedRequest<TouchRequest>, d, "test", __LINE__), number(n)
    {
    }
    void Execute(uint32_t)
    {
        auto* d = static_cast<Dummy*>(target);
        if (d->next != number)
            ++d->outOfOrder;
        d->next = number + 1;
        if (d->GetRefCount() < d->lowestCountSeen)
            d->lowestCountSeen = d->GetRefCount();
    }
    uint32_t number;
};

TEST(RequestRing, FourProducersTenThousandCommandsOnCountedObjectsReleaseEveryReference)
{
    E2::ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    constexpr int kProducers = 4;
    constexpr uint32_t kEach = 2500;
    std::atomic<int> deleted{0};
    Dummy* dummies[kProducers];
    for (auto*& d : dummies)
        d = new Dummy(&deleted);
    std::atomic<int> producing{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (uint32_t i = 0; i < kEach; ++i)
                ASSERT_TRUE(iface.Send<TouchRequest>(dummies[p], i));
            // The client lets go of its object while commands may still be queued.
            dummies[p]->Release();
            producing.fetch_sub(1);
        });
    // Keep the object alive for the checks below through one held reference each.
    std::vector<Dummy*> watched(dummies, dummies + kProducers);
    for (auto* d : watched)
        d->AddRef();
    while (producing.load() > 0 || iface.GetQueuedCount() > 0)
        iface.ProcessRequestQueue(4);
    for (auto& t : producers)
        t.join();
    for (auto* d : watched) {
        EXPECT_EQ(d->next, kEach);
        EXPECT_EQ(d->outOfOrder, 0u);
        EXPECT_GE(d->lowestCountSeen, 2); // the running request held its own reference
        EXPECT_EQ(d->GetRefCount(), 1);   // and gave it back: only ours is left
        d->Release();
    }
    EXPECT_EQ(deleted.load(), kProducers);
}

} // namespace
