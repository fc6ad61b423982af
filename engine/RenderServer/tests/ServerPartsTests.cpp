/*
 * Checks the render server's small parts one at a time, without starting a server: deferred
 * deletion, shadow options, shared debug meshes, uniform buffers and draw statistics. The deletion
 * tests queue objects that log their own destruction, move the frame counters of a stage manager
 * by hand, and compare what each pass returns with what reached the log. The options test swaps in
 * a recorder for the rebuild hooks and reads back the calls a change made. Stage manager, debug
 * controller and options are reached through process-wide state, so the order in which a test
 * creates, installs and resets them is part of what it tests.
 */
#include "deletion/DeleteQueue.h"
#include "options/DebugController.h"
#include "options/RenderOptionsState.h"
#include "resources/RenderUniformBuffer.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderWorkStageManager.h"
#include "stats/RenderStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using E2::DeleteQueue;
using E2::RenderWorkStageManager;

// Makes destruction visible: each retired object appends its id to a log, so a test sees both that
// it went and in which order. It deletes itself, so it must be created with new and not touched
// once retired. The log is borrowed and has to outlive that moment.
struct Counted : E2::RenderResource
{
    explicit Counted(std::vector<int>* log, int id) : log(log), id(id) {}
    void FinalDestroy() override
    {
        // The id is logged before the delete, since log and id are members and are gone after it.
        log->push_back(id);
        delete this;
    }
    std::vector<int>* log;
    int id;
};

TEST(DeleteQueue, ARecordWaitsForItsFrameToComplete)
{
    // The queue is never handed this manager; it finds it by itself, so the manager has to exist
    // before objects are queued for their frames to count.
    RenderWorkStageManager stages(nullptr, nullptr);
    DeleteQueue queue;
    std::vector<int> log;
    // Here the call with true sets the frame that newly queued records are stamped with, and the
    // later calls with 5 and false set the frame completed. A record stamped 7 waits while 6 is
    // complete (6 - 7 = -1) and goes once 7 is (7 - 7 = 0).
    stages.NoteFrame(1, 7, true); // current frame 7
    queue.QueueObject(new Counted(&log, 1));
    stages.NoteFrame(5, 6, false); // frame 6 completed
    EXPECT_EQ(queue.ProcessDeleted(20, true), 0);
    EXPECT_TRUE(log.empty());
    stages.NoteFrame(5, 7, false);
    EXPECT_EQ(queue.ProcessDeleted(20, true), 1);
    EXPECT_EQ(log, std::vector<int>{1});
    // Frames compare by signed difference across the counter's wrap.
    stages.NoteFrame(1, INT32_MIN, true);
    // This record carries INT32_MIN, the frame that follows INT32_MAX. With INT32_MAX completed
    // the wrapped difference is -1, so it waits; a plain INT32_MAX >= INT32_MIN would have
    // destroyed it one frame early.
    queue.QueueObject(new Counted(&log, 2));
    stages.NoteFrame(5, INT32_MAX, false);
    EXPECT_EQ(queue.ProcessDeleted(20, true), 0);
    stages.NoteFrame(5, INT32_MIN, false);
    EXPECT_EQ(queue.ProcessDeleted(20, true), 1);
}

TEST(DeleteQueue, ShutdownStagesRetireEverythingAndBudgetZeroRunsOne)
{
    RenderWorkStageManager stages(nullptr, nullptr);
    DeleteQueue queue;
    std::vector<int> log;
    stages.NoteFrame(1, 50, true);
    for (int i = 0; i < 3; ++i)
        queue.QueueObject(new Counted(&log, i));
    // A budget of 0 still allows one record, so the 0 returned here comes from the frame check and
    // not from the budget.
    EXPECT_EQ(queue.ProcessDeleted(0, true), 0); // frame 50 not completed
    // The request comes before the mode change, which then builds the shutdown stages. Once they
    // are built, records no longer wait for their frame: frame 50 is never completed, yet all
    // three go.
    stages.RequestShutdown();
    stages.SetMode(1); // builds the shutdown stages (no threads here)
    ASSERT_TRUE(stages.ShutdownStagesBuilt());
    // One record is run even with no budget, so repeated passes always make progress; the
    // remaining two go in the next pass, in the order they were queued.
    EXPECT_EQ(queue.ProcessDeleted(0, true), 1);
    EXPECT_EQ(queue.ProcessDeleted(20, true), 2);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
}

// The server's last pass comes after its threads ended: records of a frame
// that never completed (objects given back while the world went, after the
// last frame) are retired too, rather than kept in the closed queue for good.
TEST(DeleteQueue, TheLastPassOfAClosedQueueRetiresRecordsOfFramesThatNeverCompleted)
{
    RenderWorkStageManager stages(nullptr, nullptr);
    DeleteQueue queue;
    std::vector<int> log;
    stages.NoteFrame(1, 9, true);
    stages.NoteFrame(5, 8, false); // frame 9 never completes
    for (int i = 0; i < 2; ++i)
        queue.QueueObject(new Counted(&log, i));
    EXPECT_EQ(queue.ProcessDeleted(20, true), 0);
    ASSERT_FALSE(stages.ShutdownStagesBuilt());
    // Closing is the only thing that changes between the pass that returns 0 and the one that
    // returns 2: frame 9 is still incomplete and no shutdown stages exist.
    queue.Close();
    EXPECT_EQ(queue.ProcessDeleted(20, true), 2);
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
    EXPECT_EQ(queue.GenericCount(), 0u);
}

TEST(DeleteQueue, GrowthKeepsOrderAcrossTheWrap)
{
    DeleteQueue queue; // no stage manager: every record is retired
    std::vector<int> order;
    std::function<void()> f;
    // Take some from the head first so the ring wraps before it grows.
    for (int i = 0; i < 100; ++i)
        queue.QueueObject(new Counted(&order, i));
    // Budget 0 takes exactly one record, the one with id 0. That leaves 99, and the 200 queued
    // next make the 299 checked below.
    EXPECT_EQ(queue.ProcessDeleted(0, true), 1);
    for (int i = 100; i < 300; ++i)
        queue.QueueObject(new Counted(&order, i));
    EXPECT_EQ(queue.GenericCount(), 299u);
    // A budgeted pass may return before the queue is empty, so passes repeat until one retires
    // nothing.
    while (queue.ProcessDeleted(20, true) > 0) {
    }
    ASSERT_EQ(order.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(DeleteQueue, EveryRenderThreadGetsAQueueOfItsOwn)
{
    // Queue-update, cull, draw, swap, auxiliary cull and two loaders, and one more.
    constexpr int kThreads = 8;
    DeleteQueue queue;
    DeleteQueue::ThreadSlot* slots[kThreads] = {};
    int called[kThreads] = {};
    std::vector<int> deleted;
    // Each thread is joined before the next starts, so slots are handed out in loop order and the
    // shared arrays need no lock. It also shows that a slot is not given to a later thread after
    // its owner ended: eight threads in turn still make eight slots.
    for (int i = 0; i < kThreads; ++i)
        std::thread([&, i] {
            slots[i] = queue.GetThreadSlot();
            EXPECT_EQ(slots[i], queue.GetThreadSlot()); // the same slot every time
            // A slot's function and objects wait for their owner's thread.
            std::function<void()> g = [&, i] { ++called[i]; };
            queue.QueueFunction(slots[i], g);
            // Queueing takes the function out of the caller's variable and leaves it empty.
            EXPECT_FALSE(g);
            queue.QueueObjectOnThread(slots[i], new Counted(&deleted, i));
            EXPECT_FALSE(queue.IsIdle());
            // The 2 are this thread's function and its object. They are found with false as the
            // second argument, which is enough for a thread's own slot; the passes over the
            // generic queue here use true.
            EXPECT_EQ(queue.ProcessDeleted(20, false), 2);
            EXPECT_TRUE(queue.IsIdle());
        }).join();
    EXPECT_EQ(queue.GetSlotCount(), kThreads);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(slots[i]->index, i);
        EXPECT_NE(slots[i]->queue, nullptr);
        EXPECT_EQ(called[i], 1);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(slots[i]->queue, slots[j]->queue);
    }
    ASSERT_EQ(deleted.size(), size_t{kThreads});
    // Another thread's slot is not processed here.
    std::function<void()> other = [&] { ++called[0]; };
    // The calling thread is not the owner of slot 0, so the function stays queued and called[0]
    // keeps the 1 from its owner's own pass.
    queue.QueueFunction(slots[0], other);
    EXPECT_EQ(queue.ProcessDeleted(20, true), 0);
    EXPECT_EQ(called[0], 1);
    // A marker's thread-bound function is dropped uncalled, but its object
    // goes to the generic queue rather than being lost.
    bool markerCalled = false;
    std::function<void()> f = [&] { markerCalled = true; };
    queue.QueueFunction(DeleteQueue::OverflowMarker(), f);
    EXPECT_FALSE(f);
    queue.QueueObjectOnThread(DeleteQueue::NoQueueMarker(), new Counted(&deleted, 100));
    std::function<void()> loose = [&] { markerCalled = true; };
    queue.QueueFunction(nullptr, loose); // no owner: any server thread may run it
    // The 2 are the object with id 100 and the ownerless function. Both functions set the same
    // flag, so it is this count, not the flag, that shows the marker's function was left out.
    EXPECT_EQ(queue.ProcessDeleted(20, true), 2);
    EXPECT_TRUE(markerCalled);
    EXPECT_EQ(deleted.back(), 100);
    // From here on a queued function is not run, even one without an owner and with budget to
    // spare.
    queue.StopProcessing();
    bool late = false;
    std::function<void()> lateFunction = [&] { late = true; };
    queue.QueueFunction(nullptr, lateFunction);
    EXPECT_EQ(queue.ProcessDeleted(20, true), 0);
    EXPECT_FALSE(late);
}

// Records which rebuilds a change asks for, in order.
struct RecordingRebuilds : E2::RenderOptionRebuilds
{
    // One letter per call, with repeats kept, so a test can check both the order and how often a
    // rebuild was asked for.
    std::vector<char> calls;
    void RebuildShadowViews() override { calls.push_back('V'); }
    void RebuildSplitShaders() override { calls.push_back('S'); }
    void RebuildShadowReceivingShaders() override { calls.push_back('R'); }
};

TEST(RenderOptions, ChangesAskForTheirRebuildsOnlyWhileTheServerIsUp)
{
    // The options are process-wide, so the test starts by putting back the start values rather
    // than relying on what ran before.
    E2::ResetRenderOptions();
    RecordingRebuilds rebuilds;
    E2::RenderOptionRebuilds::Install(&rebuilds);
    RenderOptions r;
    E2::GetRenderOptions(r);
    EXPECT_EQ(r.option5, 8000.0f); // the server's start value, not the record's 2000
    r.option1 = 6;
    E2::SetRenderOptions(r); // no debug controller: stored, nothing rebuilt
    EXPECT_EQ(E2::GetShadowSplitCount(), 6);
    EXPECT_TRUE(rebuilds.calls.empty());

    // From its construction on, a changed option also asks for its rebuilds; the same kind of
    // change above was only stored.
    E2::DebugController controller;
    struct Case
    {
        const char* what;
        void (*change)(RenderOptions&);
        std::vector<char> rebuilds;
    };
    // The cases build on each other, since each starts from the options the last one left. The
    // split count is still 6 after 7 and 1 are ignored, so setting 6 is no change, while 3 is. The
    // sample count is stored as 4 without a rebuild while the filter is off. Requests are not
    // merged: two changes in one call give two R, three give three.
    const Case cases[] = {
        {"split count 7 ignored", [](RenderOptions& o) { o.option1 = 7; }, {}},
        {"split count 1 ignored", [](RenderOptions& o) { o.option1 = 1; }, {}},
        {"same split count", [](RenderOptions& o) { o.option1 = 6; }, {}},
        {"split count 3", [](RenderOptions& o) { o.option1 = 3; }, {'V', 'S'}},
        {"samples while unfiltered", [](RenderOptions& o) { o.option3 = 4; }, {}},
        {"filter on and samples",
         [](RenderOptions& o) {
             o.flags4to5[1] = 1;
             o.option3 = 8;
         },
         {'R', 'R'}},
        {"map size", [](RenderOptions& o) { o.option4 = 2048; }, {'V'}},
        {"three biases",
         [](RenderOptions& o) {
             o.flags6to8[0] = 0;
             o.flags6to8[1] = 1;
             o.flags6to8[2] = 0;
         },
         {'R', 'R', 'R'}},
        {"show splits", [](RenderOptions& o) { o.flags4to5[0] = 1; }, {'R'}},
    };
    for (const Case& c : cases) {
        rebuilds.calls.clear();
        // Read afresh for each case, because r may still hold a value that was refused, such as
        // the split count of 7.
        E2::GetRenderOptions(r);
        c.change(r);
        E2::SetRenderOptions(r);
        EXPECT_EQ(rebuilds.calls, c.rebuilds) << c.what;
    }
    EXPECT_EQ(E2::GetShadowSamples(), 8);
    int32_t w = 0, h = 0;
    E2::GetShadowMapSize(w, h);
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 2048);

    // Bounds of the two reals.
    struct RealCase
    {
        float distribution;
        float expectDistribution;
        float distance;
        float expectDistance;
    };
    // A refused value leaves the stored one in place instead of being clamped: 0.05 and 2.5 both
    // leave 0.6. The bounds 0.1 and 2.0 are themselves accepted, and NaN is refused, so 2.0 stays.
    // A distance of -1 is refused and keeps 8000, while 0 is valid.
    const RealCase reals[] = {{0.05f, 0.6f, -1.0f, 8000.0f},
                              {2.5f, 0.6f, 0.0f, 0.0f},
                              {0.1f, 0.1f, 10.0f, 10.0f},
                              {2.0f, 2.0f, 10.0f, 10.0f},
                              {NAN, 2.0f, 10.0f, 10.0f}};
    E2::GetRenderOptions(r);
    r.option2 = 0.6f;
    r.option5 = 8000.0f;
    E2::SetRenderOptions(r);
    for (const RealCase& c : reals) {
        E2::GetRenderOptions(r);
        r.option2 = c.distribution;
        r.option5 = c.distance;
        E2::SetRenderOptions(r);
        EXPECT_EQ(E2::GetShadowSplitDistribution(), c.expectDistribution);
        EXPECT_EQ(E2::GetShadowDistance(), c.expectDistance);
    }
    // The recorder is a local of this test, so the installed pointer must be cleared before it
    // goes out of scope.
    E2::RenderOptionRebuilds::Install(nullptr);
}

void ExpectNear3(const float got[3], float x, float y, float z)
{
    EXPECT_NEAR(got[0], x, 1e-6f);
    EXPECT_NEAR(got[1], y, 1e-6f);
    EXPECT_NEAR(got[2], z, 1e-6f);
}

TEST(SharedChunks, BoxConeAndSphereTablesAreExact)
{
    E2::DebugController controller;
    E2::PrimitiveChunk* box = controller.GetBoxChunk();
    EXPECT_EQ(box->name, "SharedBoxChunk");
    EXPECT_EQ(box->stride, 16);
    EXPECT_EQ(box->primitiveType, 3);
    EXPECT_EQ(box->VertexCount(), 8);
    // Twelve triangles, two for each of the six faces; the order within each triple is checked
    // too, as it fixes the winding.
    const std::vector<uint16_t> boxIndices = {0, 3, 1, 3, 2, 1, 0, 1, 5, 0, 5, 4, 4, 5, 6, 4, 6, 7,
                                              7, 6, 3, 6, 2, 3, 1, 2, 5, 2, 6, 5, 0, 4, 7, 0, 7, 3};
    EXPECT_EQ(box->indices, boxIndices);
    float p[3];
    box->Position(6, p);
    ExpectNear3(p, 1, 1, 1);
    box->Position(3, p);
    ExpectNear3(p, -1, 1, -1);

    E2::PrimitiveChunk* cone = controller.GetConeChunk();
    EXPECT_EQ(cone->name, "SharedConeChunk");
    // A ring of 20 vertices (1 to 20) plus vertices 0 and 21. Each of those two joins the ring
    // with 20 triangles, which gives 40 * 3 = 120 indices.
    ASSERT_EQ(cone->VertexCount(), 22);
    ASSERT_EQ(cone->indices.size(), 120u);
    const std::vector<uint16_t> lastTwo(cone->indices.end() - 6, cone->indices.end());
    // The last pair closes the ring, going from vertex 20 back to 1 rather than on to 21.
    EXPECT_EQ(lastTwo, (std::vector<uint16_t>{0, 20, 1, 1, 20, 21}));
    cone->Position(21, p);
    ExpectNear3(p, 0, 0, 1);
    cone->Position(6, p); // k = 5: a quarter turn
    ExpectNear3(p, 1, std::cos(static_cast<float>(10) * 3.14159265f / 20.0f), 0);

    E2::PrimitiveChunk* sphere = controller.GetSphereChunk();
    EXPECT_EQ(sphere->name, "SharedSphereChunk");
    // Two poles and 9 rings of 20 make 182 vertices. The caps take 20 triangles each and the 8
    // bands between rings take 40 each, so 360 triangles or 1080 indices.
    ASSERT_EQ(sphere->VertexCount(), 182);
    ASSERT_EQ(sphere->indices.size(), 1080u);
    // The angle is a tenth of pi, 18 degrees, the step between rings and also around a ring.
    // Vertex 6 is five steps past vertex 1, a quarter turn, which moves the offset from y to -x.
    const float s = std::sin(0.31415927f), c = std::cos(0.31415927f);
    sphere->Position(1, p);
    ExpectNear3(p, 0, s, c);
    sphere->Position(6, p);
    EXPECT_NEAR(p[0], -s, 1e-6f);
    EXPECT_NEAR(p[1], 0, 1e-6f);
    EXPECT_NEAR(p[2], c, 1e-6f);
    sphere->Position(181, p);
    ExpectNear3(p, 0, 0, -1);
    // Indices 54 to 59 are triangles 18 and 19, the last two of the north cap, where the fan wraps
    // from vertex 20 to 1.
    const std::vector<uint16_t> northEnd(sphere->indices.begin() + 54, sphere->indices.begin() + 60);
    EXPECT_EQ(northEnd, (std::vector<uint16_t>{0, 19, 20, 0, 20, 1}));
    // The last ring starts at 1 + 8 * 20 = 161 and ends at 180, so the final triangle wraps from
    // 180 to 161 around the pole 181.
    const std::vector<uint16_t> southEnd(sphere->indices.end() - 3, sphere->indices.end());
    EXPECT_EQ(southEnd, (std::vector<uint16_t>{180, 181, 161}));

    for (E2::PrimitiveChunk* chunk : {box, cone, sphere}) {
        for (uint16_t i : chunk->indices)
            EXPECT_LT(i, chunk->VertexCount()) << chunk->name;
        for (int32_t v = 0; v < chunk->VertexCount(); ++v)
            EXPECT_EQ(chunk->Colour(v), 0u);
    }
    EXPECT_EQ(controller.GetSphereChunk(), sphere); // built once
    EXPECT_EQ(controller.BuildCount(), 3);
    EXPECT_EQ(E2::DebugController::GetGlobal(), &controller);
    controller.ReleaseAll();
}

TEST(UniformBuffer, LoadStatesAndAResultWithoutACallback)
{
    auto* buffer = new E2::RenderUniformBuffer();
    EXPECT_EQ(buffer->GetLoadState(), E2::RenderUniformBuffer::kPending);
    // Null data fails the load and marks the buffer failed, but not for good: the next load with
    // data succeeds.
    EXPECT_FALSE(buffer->Load(nullptr, 16, {}));
    EXPECT_EQ(buffer->GetLoadState(), E2::RenderUniformBuffer::kFailed);
    const float data[4] = {1, 2, 3, 4};
    const std::vector<uint8_t>* block = buffer->GetBlock();
    EXPECT_TRUE(buffer->Load(data, sizeof data, {}));
    EXPECT_EQ(buffer->GetLoadState(), E2::RenderUniformBuffer::kLoaded);
    EXPECT_EQ(buffer->GetBlock(), block); // the first load's block is reused
    ASSERT_EQ(block->size(), sizeof data);
    bool heard = false;
    // The callback is told that the load itself succeeded, yet its false becomes what Load
    // returns.
    EXPECT_FALSE(buffer->Load(data, sizeof data, [&](E2::RenderUniformBuffer* b, bool ok) {
        heard = ok && b == buffer;
        return false; // the callback's answer is the result
    }));
    EXPECT_TRUE(heard);
    buffer->Release();
}

TEST(RenderStatistics, BucketsBoundsAndRegistration)
{
    E2::RenderStatisticsRegistry registry;
    E2::RenderStatistics block;
    E2::InitStatistics(block, nullptr);
    registry.Register(&block);
    EXPECT_EQ(registry.Blocks().size(), 1u);
    struct Case
    {
        int32_t kind;
        uint64_t primitives;
        uint64_t small, medium;
    };
    // The counts add up over the rows. Small ends below 50 and medium below 500: 49 is small, 50
    // and 499 are medium, 500 is neither. The last row has another kind, so its 10 primitives
    // leave these counts, the calls and the minimum of 49 untouched.
    const Case cases[] = {{0, 49, 1, 0}, {0, 50, 1, 1}, {0, 499, 1, 2}, {0, 500, 1, 2}, {4, 10, 1, 2}};
    for (const Case& c : cases) {
        E2::CountDraw(block, c.kind, c.primitives);
        EXPECT_EQ(block.current.draws[0].small, c.small) << c.primitives;
        EXPECT_EQ(block.current.draws[0].medium, c.medium) << c.primitives;
    }
    EXPECT_EQ(block.current.draws[0].calls, 4u);
    EXPECT_EQ(block.current.draws[0].minPrimitives, 49u);
    EXPECT_EQ(block.current.draws[0].maxPrimitives, 500u);
    E2::CountEvent(block.current.counters[0], 10, true);
    E2::CountEvent(block.current.counters[0], 3, false);
    E2::CountTotal(block.current.counters[0], 5);
    // Two events were counted; the added total is not an event. The flagged minimum stays 10
    // because the 3 came unflagged.
    EXPECT_EQ(block.current.counters[0].allCount, 2u);
    EXPECT_EQ(block.current.counters[0].flaggedMin, 10u);
    EXPECT_EQ(block.current.counters[0].plainTotal, 5u);
    E2::SnapshotFrame(block);
    EXPECT_EQ(block.previous.draws[0].calls, 4u);
    EXPECT_EQ(block.current.draws[0].calls, 4u); // not reset
    // Releasing also takes the block off the registry's list, which holds a pointer to this local.
    E2::ReleaseStatistics(block);
    EXPECT_TRUE(registry.Blocks().empty());
}

} // namespace
