#include "fence/RenderFence.h"
#include "server/ServerInterfaceMain.h"
#include "threads/ZelClock.h"
#include "threads/ZelThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using E2::RequestHeader;
using E2::ServerInterfaceMain;
using E2::RenderIface::RenderFence;

// One producer's numbered request; the executor checks each producer's order.
struct OrderCheck
{
    std::vector<uint32_t> next;
    std::atomic<uint64_t> ran{0};
    std::atomic<uint64_t> outOfOrder{0};
};

struct NumberedRequest : RequestHeader
{
    NumberedRequest(OrderCheck* c, uint32_t p, uint32_t n)
        : RequestHeader(&E2::RunTypedRequest<NumberedRequest>, nullptr, "test", __LINE__), check(c), producer(p),
          number(n)
    {
    }
    void Execute(uint32_t)
    {
        if (check->next[producer] != number)
            check->outOfOrder.fetch_add(1);
        check->next[producer] = number + 1;
        check->ran.fetch_add(1);
    }
    OrderCheck* check;
    uint32_t producer;
    uint32_t number;
};

// A request of any payload size, counting its runs.
template <uint32_t Pad>
struct PaddedRequest : RequestHeader
{
    PaddedRequest(std::atomic<int>* r, std::function<void()> f = {})
        : RequestHeader(&E2::RunTypedRequest<PaddedRequest>, nullptr, "test", __LINE__), runs(r), then(std::move(f))
    {
    }
    void Execute(uint32_t)
    {
        runs->fetch_add(1);
        if (then)
            then();
    }
    std::atomic<int>* runs;
    std::function<void()> then;
    uint8_t pad[Pad];
};

TEST(RequestRing, RequestSizesMatchTheRecordLayout)
{
    struct Probe : RequestHeader
    {
        uint8_t value;
    };
    EXPECT_EQ(sizeof(RequestHeader), 56u);
    EXPECT_EQ(E2::RequestSize<Probe>(), 64u); // the server switch's size
    EXPECT_EQ(E2::RequestSize<RequestHeader>(), 56u);
}

TEST(RequestRing, FourProducersAMillionRequestsAcrossTheWrapInPerProducerOrder)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    constexpr uint32_t kProducers = 4;
    constexpr uint32_t kEach = 250000;
    OrderCheck check;
    check.next.assign(kProducers, 0);
    std::atomic<bool> active{true};
    std::thread consumer([&] {
        ServerInterfaceMain::WaitRecord wait;
        wait.active = &active;
        while (check.ran.load() < uint64_t{kProducers} * kEach)
            iface.BlockedProcessRequestQueue(12, &wait);
    });
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (uint32_t i = 0; i < kEach; ++i)
                ASSERT_TRUE(iface.Send<NumberedRequest>(&check, p, i));
        });
    for (auto& t : producers)
        t.join();
    consumer.join();
    EXPECT_EQ(check.ran.load(), uint64_t{kProducers} * kEach);
    EXPECT_EQ(check.outOfOrder.load(), 0u);
    for (uint32_t p = 0; p < kProducers; ++p)
        EXPECT_EQ(check.next[p], kEach);
    EXPECT_EQ(iface.GetQueuedCount(), 0);
}

TEST(RequestRing, RefusedSizesAndAnUninitialisedRing)
{
    ServerInterfaceMain iface;
    EXPECT_EQ(iface.AllocateRequest(64), nullptr); // before Initialize
    ASSERT_TRUE(iface.Initialize());
    EXPECT_EQ(iface.AllocateRequest(ServerInterfaceMain::kRingBytes - 7), nullptr);
    void* whole = iface.AllocateRequest(ServerInterfaceMain::kRingBytes - 8);
    ASSERT_NE(whole, nullptr); // exactly the ring minus the size word fits
    new (whole) RequestHeader(nullptr, nullptr, "test", __LINE__);
    iface.QueueRequest(whole);
    EXPECT_EQ(iface.DrainOnCaller(), 1);
}

// An executor on the queue thread that queues into a full ring must not wait
// for itself: its request runs at once instead.
TEST(RequestRing, AnExecutorQueueingIntoAFullRingRunsItsRequestInline)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    std::atomic<int> bigRuns{0}, innerRuns{0};
    int innerBeforeSecondBig = -1;
    using Big = PaddedRequest<3 * 1024 * 1024>;
    // Two 3 MiB requests: the first one's executor queues another 3 MiB one.
    ASSERT_TRUE(iface.Send<Big>(&bigRuns, [&] { ASSERT_TRUE(iface.Send<Big>(&innerRuns)); }));
    ASSERT_TRUE(iface.Send<Big>(&bigRuns, [&] { innerBeforeSecondBig = innerRuns.load(); }));
    EXPECT_EQ(iface.DrainOnCaller(), 2);
    EXPECT_EQ(bigRuns.load(), 2);
    EXPECT_EQ(innerRuns.load(), 1);
    EXPECT_EQ(innerBeforeSecondBig, 1); // it ran inline, ahead of the queued one
}

TEST(RequestRing, AnExecutorWithRoomQueuesBehindTheOthers)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    std::atomic<int> runs{0}, inner{0};
    int innerSeenBySecond = -1;
    using Small = PaddedRequest<8>;
    ASSERT_TRUE(iface.Send<Small>(&runs, [&] { ASSERT_TRUE(iface.Send<Small>(&inner)); }));
    ASSERT_TRUE(iface.Send<Small>(&runs, [&] { innerSeenBySecond = inner.load(); }));
    EXPECT_EQ(iface.DrainOnCaller(), 3);
    EXPECT_EQ(innerSeenBySecond, 0);
    EXPECT_EQ(inner.load(), 1);
}

// The shutdown's last drain: what was queued runs (with what it queues), and
// a thread still sending afterwards is refused, so every request accepted ran
// and none is left in the ring.
TEST(RequestRing, AClosedRingRunsWhatWasQueuedAndRefusesEveryLaterRequest)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    using Small = PaddedRequest<8>;
    std::atomic<int> runs{0}, inner{0}, produced{0}, accepted{0};
    ASSERT_TRUE(iface.Send<Small>(&runs, [&] { EXPECT_TRUE(iface.Send<Small>(&inner)); }));
    std::atomic<bool> started{false};
    std::thread producer([&] {
        for (int i = 0; i < 200000; ++i) {
            if (!iface.Send<Small>(&produced))
                return;
            accepted.fetch_add(1);
            started.store(true);
        }
    });
    while (!started.load())
        std::this_thread::yield();
    iface.CloseAndDrain();
    producer.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(inner.load(), 1);
    EXPECT_EQ(iface.GetQueuedCount(), 0);
    EXPECT_FALSE(iface.Send<Small>(&runs));
    EXPECT_EQ(iface.DrainOnCaller(), 0);
    EXPECT_EQ(runs.load(), 1);
    // Every request the producer got in ran; it stopped at its first refusal.
    EXPECT_EQ(produced.load(), accepted.load());
    EXPECT_LT(accepted.load(), 200000);
}

TEST(RequestRing, QueueBlockRecordsTheLastTagAndBlocksTheNextPass)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    iface.RequestQueueBlock(7);
    iface.RequestQueueBlock(9);
    // The block's 100 ms count from the pass that applies it, so the time is
    // taken before that pass: a slow first pass leaves less for the second.
    const int64_t before = Zel::GetMilliseconds();
    iface.ProcessRequestQueue(1);
    EXPECT_EQ(iface.GetFrameTag(), 9);
    EXPECT_EQ(iface.GetQueueMode(), ServerInterfaceMain::kModeBlockRequested);
    // The next pass blocks: it ends only once 100 ms have passed since the block.
    iface.ProcessRequestQueue(1);
    EXPECT_GE(Zel::GetMilliseconds() - before, 90);
    EXPECT_EQ(iface.GetQueueMode(), ServerInterfaceMain::kModeNormal);
    EXPECT_EQ(iface.GetFrameTag(), -1);
}

TEST(RequestRing, ReleaseServerObjectClearsTheCellAtOnceAndUnlinksLater)
{
    struct Object : E2::RenderResource
    {
        explicit Object(int* u, int* d) : unlinks(u), destroyed(d) {}
        void Unlink() override { ++*unlinks; }
        void FinalDestroy() override
        {
            ++*destroyed;
            delete this;
        }
        int* unlinks;
        int* destroyed;
    };
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    int unlinks = 0, destroyed = 0;
    uint64_t handle = reinterpret_cast<uint64_t>(new Object(&unlinks, &destroyed));
    iface.ReleaseServerObject(&handle);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(unlinks, 0);
    EXPECT_EQ(iface.GetQueuedCount(), 1);
    iface.ReleaseServerObject(&handle); // a null cell queues nothing
    EXPECT_EQ(iface.GetQueuedCount(), 1);
    EXPECT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_EQ(unlinks, 1);
    EXPECT_EQ(destroyed, 1); // the request's reference was the last
}

// Client and server inputs in both orders, through the ring.
TEST(RenderFences, StatesFollowTheClientAndTheServer)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    auto* fence = new RenderFence();
    int calls = 0;
    EXPECT_EQ(fence->GetStatus(), RenderFence::kStatusUninitialized);
    EXPECT_EQ(fence->ClientFinish(), RenderFence::kFinishWithoutStart);

    // Start and finish before the server has run anything.
    EXPECT_EQ(fence->ClientStart([&](const RenderFence*) { ++calls; }), RenderFence::kAccepted);
    EXPECT_EQ(fence->ClientStart({}), RenderFence::kNotAllowed);
    EXPECT_EQ(fence->ClientFinish(), RenderFence::kAccepted);
    EXPECT_EQ(fence->ClientFinish(), RenderFence::kNotAllowed);
    EXPECT_EQ(fence->GetState(), RenderFence::FS_QueuedAndDequeued);
    EXPECT_EQ(fence->GetStatus(), RenderFence::kStatusAwaitingServer);
    EXPECT_EQ(fence->GetRefCount(), 3); // the client's and one per queued command
    EXPECT_EQ(iface.DrainOnCaller(), 2);
    EXPECT_EQ(fence->GetState(), RenderFence::FS_Finished);
    EXPECT_EQ(fence->GetStatus(), RenderFence::kStatusFinished);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(iface.GetFenceCount(), 0u);
    EXPECT_EQ(fence->GetRefCount(), 1);

    // Normal order; the second cycle's empty callback replaces the first.
    EXPECT_EQ(fence->ClientStart({}), RenderFence::kAccepted);
    EXPECT_EQ(fence->GetStatus(), RenderFence::kStatusClientInside);
    EXPECT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_EQ(fence->GetState(), RenderFence::FS_StartedAwatingFinish);
    EXPECT_TRUE(iface.HasFence(fence));
    EXPECT_EQ(fence->ClientFinish(), RenderFence::kAccepted);
    EXPECT_EQ(fence->GetState(), RenderFence::FS_StartedAndDequeued);
    EXPECT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_EQ(fence->GetState(), RenderFence::FS_Finished);
    EXPECT_FALSE(iface.HasFence(fence));
    EXPECT_EQ(calls, 1);
    fence->Release();
}

TEST(RenderFences, APendingFenceKeepsThePassOpenPastItsSlice)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    auto* fence = new RenderFence();
    std::atomic<bool> active{true};
    std::atomic<bool> passDone{false};
    std::atomic<int> updates{0};
    fence->ClientStart({});
    std::thread queue([&] {
        ServerInterfaceMain::WaitRecord wait;
        wait.active = &active;
        iface.BlockedProcessRequestQueue(5, &wait);
        passDone.store(true);
    });
    // The in-fence updates land in the same pass, however late they come.
    Zel::Sleep(30);
    EXPECT_FALSE(passDone.load());
    for (int i = 0; i < 3; ++i)
        iface.Send<PaddedRequest<8>>(&updates);
    fence->ClientFinish();
    queue.join();
    EXPECT_EQ(updates.load(), 3);
    EXPECT_EQ(fence->GetState(), RenderFence::FS_Finished);
    fence->Release();
}

} // namespace
