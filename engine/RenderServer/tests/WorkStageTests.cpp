/*
 * Exercises the one-frame mailbox of the work stages, the payload queues and the frame table,
 * partly with real threads. A payload starts with the test's own reference and a stage adds one
 * when it is posted, so a count of 1 afterwards shows that the stage has let go. Where two sides
 * must meet, one runs on a helper thread that is joined before its results are read, and the
 * expectations hold whichever thread gets there first.
 */
#include "stages/RenderStages.h"
#include "stages/RenderWorkStageManager.h"
#include "threads/RenderThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

namespace {

using E2::RenderWorkStage;
using E2::WorkStagePayload;

struct Probe : RenderWorkStage
{
    Probe() : RenderWorkStage(kCull) {}
    void Expect(int32_t frame) { m_expectedFrame.store(frame); }
};

TEST(WorkStages, AMailboxTakesOnlyFramesNotBelowTheExpectedOne)
{
    Probe stage;
    // Frame 7 lies behind the expected 9, so the waiter may not return with it, whether it starts
    // before or after the second post.
    stage.Expect(9);
    auto* seven = new WorkStagePayload(WorkStagePayload::kCull, 7);
    stage.Post(7, seven);
    std::atomic<bool> taken{false};
    int32_t frame = 0;
    std::thread waiter([&] { taken.store(stage.WaitForWork(frame)); });
    // Frame 7 stays unconsumed; a later post for 9 replaces it and is taken.
    auto* nine = new WorkStagePayload(WorkStagePayload::kCull, 9);
    stage.Post(9, nine);
    waiter.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(frame, 9);
    EXPECT_EQ(stage.GetCurrentInput(), nine);
    EXPECT_EQ(seven->GetRefCount(), 1); // the mailbox let go of the replaced one
    seven->Release();
    nine->Release();
}

// A payload older than the frame a stage waits for is never taken: the
// stage lets it go, so a producer waiting for the slot posts the frame that
// is wanted (a frame a mode switch left in flight would otherwise hold both
// for good).
TEST(WorkStages, AStalePayloadIsDroppedAndAProducerWaitingForItsSlotPostsTheWantedFrame)
{
    Probe stage;
    stage.Expect(5);
    auto* stale = new WorkStagePayload(WorkStagePayload::kDraw, 4);
    auto* wanted = new WorkStagePayload(WorkStagePayload::kDraw, 5);
    stage.Post(4, stale);
    std::atomic<bool> posted{false};
    std::thread producer([&] {
        stage.PostWait(5, wanted, nullptr);
        posted.store(true);
    });
    std::atomic<bool> taken{false};
    int32_t frame = 0;
    std::thread consumer([&] { taken.store(stage.WaitForWork(frame)); });
    // Bounded: without the drop both would wait until the stage goes inactive.
    for (int i = 0; i < 1000 && !(posted.load() && taken.load()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool both = posted.load() && taken.load();
    // Going inactive ends both waits, so the joins below return and a failure shows after about 5
    // seconds (1000 rounds of 5 ms) instead of a hang.
    if (!both)
        stage.SetActive(false);
    producer.join();
    consumer.join();
    EXPECT_TRUE(both);
    EXPECT_EQ(frame, 5);
    EXPECT_EQ(stage.GetCurrentInput(), wanted);
    EXPECT_EQ(stale->GetRefCount(), 1); // the stage let go of it
    EXPECT_FALSE(stage.MailboxHolds());
    stale->Release();
    // Taking the input hands over the stage's reference, so the count of wanted goes from 2 to 1
    // here and not when the stage is destroyed.
    if (WorkStagePayload* input = stage.TakeCurrentInput())
        input->Release(); // the stage's reference
    EXPECT_EQ(wanted->GetRefCount(), 1);
    wanted->Release();
}

TEST(WorkStages, FramesCompareAcrossTheCounterWrap)
{
    Probe stage;
    stage.Expect(INT32_MAX);
    auto* wrapped = new WorkStagePayload(WorkStagePayload::kCull, INT32_MIN);
    // INT32_MIN is one step after INT32_MAX in wrapping 32-bit arithmetic. A plain less-than would
    // take it for an old frame, and the wait below, on the test's only thread, would have nothing
    // to return with.
    stage.Post(INT32_MIN, wrapped);
    int32_t frame = 0;
    EXPECT_TRUE(stage.WaitForWork(frame)); // INT32_MIN follows INT32_MAX
    EXPECT_EQ(frame, INT32_MIN);
    wrapped->Release();
}

TEST(WorkStages, GoingInactiveWakesAWaiterAndAGivingUpPostWait)
{
    Probe stage;
    // Starts true, so only the answer of WaitForWork can make it false.
    std::atomic<bool> result{true};
    std::thread waiter([&] {
        int32_t frame = 0;
        result.store(stage.WaitForWork(frame));
    });
    stage.SetActive(false);
    waiter.join();
    EXPECT_FALSE(result.load());
    EXPECT_TRUE(stage.GetIdleEvent().Lock(0));

    // PostWait never drops a held payload; an inactive mailbox makes it give up.
    Probe next;
    auto* first = new WorkStagePayload(WorkStagePayload::kDraw, 1);
    auto* second = new WorkStagePayload(WorkStagePayload::kDraw, 2);
    next.Post(1, first);
    std::thread producer([&] { next.PostWait(2, second, nullptr); });
    next.SetActive(false);
    producer.join();
    int32_t frame = 0;
    // Active again only after the join: a producer still waiting would otherwise find a live
    // mailbox and could post frame 2 after all.
    next.SetActive(true);
    EXPECT_TRUE(next.WaitForWork(frame));
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(second->GetRefCount(), 1); // never posted
    first->Release();
    second->Release();
}

TEST(WorkStages, ASwapPayloadClosedEmptyStillEndsTheFrame)
{
    E2::RenderSwapStage swap;
    int32_t kind = 0, payloadFrame = 0;
    uint32_t doneFrame = 0;
    swap.SetDoneCallback([&](int32_t k, uint32_t f, int32_t p) {
        kind = k;
        doneFrame = f;
        payloadFrame = p;
    });
    auto* payload = new E2::SwapPayload(12);
    payload->Close();
    swap.Post(12, payload);
    // The mailbox's reference alone keeps the payload alive from here on.
    payload->Release();
    int32_t frame = 0;
    ASSERT_TRUE(swap.WaitForWork(frame));
    EXPECT_TRUE(swap.RunFrame(nullptr, true, frame));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(doneFrame, 12u);
    EXPECT_EQ(payloadFrame, 12);
    EXPECT_EQ(swap.GetExpectedFrame(), 13);
}

TEST(WorkStages, PayloadsHandCachesOverInOrderAndPopEndsOnClose)
{
    auto* payload = new E2::DrawPayload(3);
    auto* a = new E2::DrawStateCache(1);
    auto* b = new E2::DrawStateCache(2);
    std::thread producer([&] {
        payload->Push(a);
        payload->Push(b);
        payload->Close();
    });
    std::vector<uint32_t> got;
    // Pop has to wait while the payload is open and empty, or this loop could end before the
    // producer's first push; null comes once it is closed and drained.
    while (E2::DrawStateCache* cache = payload->Pop()) {
        got.push_back(cache->GetValue());
        cache->Release();
    }
    producer.join();
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 2}));
    int ran = 0;
    payload->Commands().push_back([&] { ++ran; });
    payload->Commands().push_back([&] { ran *= 10; });
    // In order the commands give (0 + 1) * 10 = 10; the other way round they would give 0 * 10 + 1
    // = 1.
    payload->ProcessDrawStageCommands();
    EXPECT_EQ(ran, 10);
    EXPECT_TRUE(payload->Commands().empty());
    a->Release();
    b->Release();
    payload->Release();
}

TEST(WorkStages, TheFrameTableIgnoresOtherKinds)
{
    E2::RenderWorkStageManager stages(nullptr, nullptr);
    stages.NoteFrame(1, 5, true);
    stages.NoteFrame(5, 4, false);
    // Kinds 6 and 0 carry frame 99, so one counted by mistake would show in the values 5 and 4
    // below.
    stages.NoteFrame(6, 99, true);
    stages.NoteFrame(0, 99, false);
    EXPECT_EQ(stages.GetCurrentFrame(), 5);
    EXPECT_EQ(stages.GetLastCompletedFrame(), 4);
    EXPECT_EQ(stages.GetLastStarted(6), 0);
    E2::RenderQueueStage queue(nullptr);
    EXPECT_EQ(queue.GetPeriodMs(), 12);
    queue.SetRate(120, 2);
    EXPECT_EQ(queue.GetPeriodMs(), 8);
}

} // namespace
