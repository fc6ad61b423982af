/*
 * Checks the profiler from single timed regions up to its process-wide tables of points, threads
 * and markers. A scope records its point when the point's group is enabled and recording is not
 * paused; the first recorded run registers the point, and results go into a block per thread,
 * divided into frame slots, which the statistic functions then combine. Most timing tests use an
 * installed test clock, so durations are exact. The switches are shared by the whole process, so
 * tests that enable recording hold a ProfilerSwitches object. Tests that use up a table run in a
 * child process and report through its exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "time/CXTestClock.h"
#include "sync/ThreadSlotRegistry.h"
#include "threads/ZelClock.h"
#include "profile/ZelProfileMarkers.h"
#include "profile/ZelProfileScope.h"
#include "profile/ZelProfileStatistic.h"
#include "profile/ZelProfileThreads.h"
#include "threads/ZelThread.h"
#include "sync/ZelWEvent.h"

namespace {

constexpr int64_t kTicksPerMs = Zel::TicksPerMillisecond;

// Puts the profiler's switches back after a test that enables recording.
class ProfilerSwitches
{
public:
    // Starts from a known state: the given groups enabled, recording not paused, nesting on and
    // frame slot 0, so results do not depend on which test ran before.
    explicit ProfilerSwitches(uint32_t groups)
    {
        Zel::ProfileSetEnabledGroups(groups);
        Zel::ProfileSetPaused(false);
        Zel::ProfileSetNesting(true);
        Zel::ProfileSetFrameSlot(0);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so recording
    // does not stay enabled for later tests.
    ~ProfilerSwitches()
    {
        Zel::ProfileSetEnabledGroups(0);
        Zel::ProfileSetPaused(false);
        Zel::ProfileSetNesting(true);
        Zel::ProfileSetFrameSlot(0);
    }
};

// Picks a function from the table by mode and kind, and lets it combine the blocks of up to
// ProfileMaxThreads threads. The result is also kept in the point, where LastStatistic finds it.
int64_t Stat(Zel::ProfileStatisticMode mode, Zel::ProfileStatisticKind kind, Zel::ProfilePoint& point, int32_t slot)
{
    return Zel::ProfileStatistic[mode][kind](&point, slot, Zel::ProfileMaxThreads);
}

// Outer region of 45 ms holding an inner one of 30 ms, on the test clock.
void RunNested(CXTestClock& clock, Zel::ProfilePoint& outer, Zel::ProfilePoint& inner)
{
    // The scopes close in reverse order: the inner one at the end of its block, after 30 ms, and
    // this one on return, after 10 + 30 + 5 = 45 ms.
    Zel::ProfileScope a(outer);
    clock.AdvanceMillis(10);
    {
        Zel::ProfileScope b(inner);
        EXPECT_EQ(b.Parent(), &a);
        EXPECT_EQ(Zel::ProfileScope::Current(), &b);
        clock.AdvanceMillis(30);
    }
    // Closing the inner scope must make its parent current again, or the next region would be
    // attached to the wrong parent.
    EXPECT_EQ(Zel::ProfileScope::Current(), &a);
    clock.AdvanceMillis(5);
}

void ProfiledWork()
{
    ZEL_PROFILE_SCOPE("Macro::Work", Zel::ProfileGroupKernel);
}

TEST(ZelProfiler, RegionMacroRegistersOnFirstRecordedRun)
{
    // The macro keeps its point out of reach, so the test finds it by name among the registered
    // points.
    auto find = [] {
        for (int32_t i = 0; i < Zel::ProfileRegisteredPointCount(); ++i) {
            Zel::ProfilePoint* point = Zel::ProfileRegisteredPoint(i);
            // The place is checked for null before its name is read.
            if (point && std::string(point->Name()) == "Macro::Work")
                return point;
        }
        return static_cast<Zel::ProfilePoint*>(nullptr);
    };
    ProfiledWork();
    // No group was enabled during that run, so the point has not been registered.
    EXPECT_EQ(find(), nullptr);
    ProfilerSwitches switches(Zel::ProfileGroupKernel);
    ProfiledWork();
    ProfiledWork();
    Zel::ProfilePoint* point = find();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GroupMask(), Zel::ProfileGroupKernel);
    EXPECT_STREQ(point->File(), __FILE__);
    // The count is 2, not 3: the run before recording was enabled left no trace.
    EXPECT_EQ(Stat(Zel::ProfileModeLatest, Zel::ProfileStatCount, *point, 0), 2);
}

TEST(ZelProfiler, DisabledGroupCostsOnlyTheMaskTest)
{
    Zel::ProfilePoint point("Disabled::Region", __FILE__, Zel::ProfileGroupRenderCull);
    // A different group is enabled from the one the point belongs to, so the mask test fails.
    ProfilerSwitches switches(Zel::ProfileGroupRenderDraw);
    {
        Zel::ProfileScope scope(point);
        // A thread index of -1 marks a scope that records nothing.
        EXPECT_EQ(scope.ThreadIndex(), -1);
    }
    EXPECT_EQ(point.Identifier(), Zel::ProfilePointUnregistered);

    Zel::ProfileSetEnabledGroups(Zel::ProfileGroupRenderCull);
    // The group now matches, so the pause alone has to stop the recording.
    Zel::ProfileSetPaused(true);
    {
        Zel::ProfileScope scope(point);
        EXPECT_EQ(scope.ThreadIndex(), -1);
    }
    EXPECT_EQ(point.Identifier(), Zel::ProfilePointUnregistered);
}

TEST(ZelProfiler, NestedRegionIsExcludedFromItsParentsSelfTime)
{
    CXTestClock clock;
    clock.Install();
    ProfilerSwitches switches(Zel::ProfileGroupKernel);
    Zel::ProfilePoint outer("Nested::Outer", __FILE__, Zel::ProfileGroupKernel);
    Zel::ProfilePoint inner("Nested::Inner", __FILE__, Zel::ProfileGroupKernel);

    RunNested(clock, outer, inner);
    EXPECT_GE(outer.Identifier(), 0);
    EXPECT_GE(inner.Identifier(), 0);
    EXPECT_EQ(Zel::ProfileRegisteredPoint(outer.Identifier()), &outer);
    // The inner region owns its 30 ms; the outer one keeps the 10 ms before it and the 5 ms after
    // it, 15 ms in all.
    EXPECT_EQ(Stat(Zel::ProfileModeLatest, Zel::ProfileStatTime, inner, 0), 30 * kTicksPerMs);
    EXPECT_EQ(Stat(Zel::ProfileModeLatest, Zel::ProfileStatTime, outer, 0), 15 * kTicksPerMs);
    EXPECT_EQ(outer.LastStatistic(), 15 * kTicksPerMs);
    EXPECT_EQ(Stat(Zel::ProfileModeLatest, Zel::ProfileStatCount, outer, 0), 1);

    // Without nesting the parent keeps the child's time as its own.
    Zel::ProfileSetNesting(false);
    RunNested(clock, outer, inner);
    // Both runs fall into frame slot 0, so their times add up: 15 ms from the nested run and the
    // full 45 ms from this one.
    EXPECT_EQ(Stat(Zel::ProfileModeLatest, Zel::ProfileStatTime, outer, 0), (15 + 45) * kTicksPerMs);
    // The maximum compares single runs, 15 ms and 45 ms, rather than their sum.
    EXPECT_EQ(Stat(Zel::ProfileModeLatest, Zel::ProfileStatMaxTime, outer, 0), 45 * kTicksPerMs);
    EXPECT_EQ(Stat(Zel::ProfileModeLatest, Zel::ProfileStatCount, outer, 0), 2);
    // Nothing may stay open on this thread, or a later scope would find a stale parent.
    EXPECT_EQ(Zel::ProfileScope::Depth(), 0);
    EXPECT_EQ(Zel::ProfileScope::Current(), nullptr);
}

TEST(ZelProfiler, StatisticsOverFrameSlots)
{
    CXTestClock clock;
    clock.Install();
    ProfilerSwitches switches(Zel::ProfileGroupRenderSwap);
    Zel::ProfilePoint point("Stats::Region", __FILE__, Zel::ProfileGroupRenderSwap);
    // The slot must be set before the scope opens. The scope closes when the lambda returns, so it
    // covers the clock's advance of ms.
    auto run = [&](int32_t slot, int64_t ms) {
        Zel::ProfileSetFrameSlot(slot);
        Zel::ProfileScope scope(point);
        clock.AdvanceMillis(ms);
    };
    // Slot 0 gets two runs totalling 10 ms with a maximum of 6, slot 5 gets 20 ms and slot 1 gets
    // 7 ms.
    run(0, 4);
    run(0, 6);
    run(5, 20);
    run(1, 7);

    // For slot 0, Full adds slots 0 and 5: 10 + 20 = 30 ms over 3 calls, and its maximum is the
    // sum of the slots' maxima, 6 + 20 = 26. Average divides by the calls, 30 / 3 = 10 ms, and
    // gives the same for the count kind. Peak takes the largest single slot: 20 ms from slot 5 and
    // 2 calls from slot 0. The window wraps, so slot 2 sees 5..255 and 0..2, which holds 20 + 10 +
    // 7 = 37 ms.
    struct Case
    {
        Zel::ProfileStatisticMode mode;
        Zel::ProfileStatisticKind kind;
        int32_t slot;
        int64_t expected;
    };
    // The window of slot s is s + 3 .. s + 256: slot 0 sees 3..255 and 0, so
    // not slot 1; slot 254 sees 1..254, slot 255 2..255.
    const Case cases[] = {
        {Zel::ProfileModeLatest, Zel::ProfileStatTime, 0, 10 * kTicksPerMs},
        {Zel::ProfileModeLatest, Zel::ProfileStatCount, 0, 2},
        {Zel::ProfileModeLatest, Zel::ProfileStatMaxTime, 0, 6 * kTicksPerMs},
        {Zel::ProfileModeFull, Zel::ProfileStatTime, 0, 30 * kTicksPerMs},
        {Zel::ProfileModeFull, Zel::ProfileStatCount, 0, 3},
        {Zel::ProfileModeFull, Zel::ProfileStatMaxTime, 0, 26 * kTicksPerMs},
        {Zel::ProfileModeAverage, Zel::ProfileStatTime, 0, 10 * kTicksPerMs},
        {Zel::ProfileModeAverage, Zel::ProfileStatCount, 0, 10 * kTicksPerMs},
        {Zel::ProfileModePeak, Zel::ProfileStatTime, 0, 20 * kTicksPerMs},
        {Zel::ProfileModePeak, Zel::ProfileStatCount, 0, 2},
        {Zel::ProfileModeFull, Zel::ProfileStatTime, 254, 27 * kTicksPerMs},
        {Zel::ProfileModeFull, Zel::ProfileStatCount, 254, 2},
        {Zel::ProfileModeFull, Zel::ProfileStatTime, 2, 37 * kTicksPerMs},
        {Zel::ProfileModeFull, Zel::ProfileStatTime, 255, 20 * kTicksPerMs},
        {Zel::ProfileModeAverage, Zel::ProfileStatMaxTime, 254, 27 * kTicksPerMs / 2},
        {Zel::ProfileModeLatest, Zel::ProfileStatTime, 9, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Stat(c.mode, c.kind, point, c.slot), c.expected)
            << Zel::ProfileStatisticModeNames[c.mode] << " " << Zel::ProfileStatisticKindNames[c.kind] << " slot "
            << c.slot;
        // Checked after each call, because the next statistic overwrites the stored result.
        EXPECT_EQ(point.LastStatistic(), c.expected);
    }
    // A thread count of 0 counts nobody.
    EXPECT_EQ(Zel::ProfileStatistic[Zel::ProfileModeFull][Zel::ProfileStatCount](&point, 0, 0), 0);
}

TEST(ZelProfiler, EachThreadRecordsIntoItsOwnBlock)
{
    // The frame slot stays 0 throughout, so the calls of all threads land in the first record of
    // their blocks.
    ProfilerSwitches switches(Zel::ProfileGroupDefault);
    Zel::ProfilePoint point("Threads::Region", __FILE__, Zel::ProfileGroupDefault);
    auto work = [&point] {
        for (int i = 0; i < 100; ++i)
            Zel::ProfileScope scope(point);
    };
    std::thread t1(work);
    std::thread t2(work);
    // The test's own thread is the third recorder, which is why three blocks are expected below.
    work();
    // Both threads must be finished before their blocks are read.
    t1.join();
    t2.join();

    int blocks = 0;
    int64_t calls = 0;
    for (int32_t t = 0; t < Zel::ProfileMaxThreads; ++t) {
        // A thread index that never recorded this point has no block, so null is skipped rather
        // than counted.
        if (const Zel::ProfileFrameRecord* block = point.Block(t)) {
            ++blocks;
            // Exactly 100 in each block shows that no two threads shared one; a shared block would
            // hold 200.
            EXPECT_EQ(block[0].count, 100);
            calls += block[0].count;
        }
    }
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(calls, 300);
    // The statistic combines the blocks of the threads, 3 * 100 calls.
    EXPECT_EQ(Stat(Zel::ProfileModeLatest, Zel::ProfileStatCount, point, 0), 300);
}

TEST(ZelProfiler, PointsBeyondTheRegistryAreRefusedAndNeverRecorded)
{
    ProfilerSwitches switches(Zel::ProfileGroupKernel);
    // Points from earlier tests may still be registered, so the free places are counted from here
    // rather than from 0.
    const int32_t already = Zel::ProfileRegisteredPointCount();
    std::vector<std::unique_ptr<Zel::ProfilePoint>> points;
    // The <= makes one point more than there are free places: with 1 already registered and room
    // for N, it creates N points for N - 1 places.
    for (int32_t i = already; i <= Zel::ProfileMaxPoints; ++i)
        points.push_back(std::make_unique<Zel::ProfilePoint>("Filler", __FILE__, Zel::ProfileGroupKernel));
    // Creating a point does not register it; its first recorded scope does, so each is run once,
    // in order.
    for (auto& point : points)
        Zel::ProfileScope scope(*point);

    // The last point found the registry full. It gets a marker value instead of an index, and no
    // block on any thread.
    Zel::ProfilePoint& refused = *points.back();
    EXPECT_EQ(refused.Identifier(), Zel::ProfilePointRegistryFull);
    EXPECT_EQ(Zel::ProfileRegisteredPointCount(), Zel::ProfileMaxPoints);
    for (int32_t t = 0; t < Zel::ProfileMaxThreads; ++t)
        EXPECT_EQ(refused.Block(t), nullptr);
    // The point before the refused one took the last place.
    EXPECT_EQ(points[points.size() - 2]->Identifier(), Zel::ProfileMaxPoints - 1);

    // Leaving the registry: the last point takes the freed place and answers
    // to it.
    Zel::ProfilePoint* first = points.front().get();
    // Read before the point is destroyed, because the place it leaves is what the next checks look
    // at.
    const int32_t freed = first->Identifier();
    Zel::ProfilePoint* last = points[points.size() - 2].get();
    points.front().reset();
    // The registry stays without gaps, so an identifier can change while a point lives and should
    // not be cached across the removal of another point.
    EXPECT_EQ(Zel::ProfileRegisteredPoint(freed), last);
    EXPECT_EQ(last->Identifier(), freed);
    EXPECT_EQ(Zel::ProfileRegisteredPointCount(), Zel::ProfileMaxPoints - 1);

    points.clear();
    // Destroying the refused point as well must not lower the count, since it never held a place.
    EXPECT_EQ(Zel::ProfileRegisteredPointCount(), already);
}

TEST(ZelProfiler, ThreadNamesAndDisplayNames)
{
    std::string first, second, named;
    // Each short-lived thread asks for its own name, and the join makes the string ready to read.
    std::thread([&] { first = Zel::ProfileThreadName().TextOrEmpty(); }).join();
    std::thread([&] { second = Zel::ProfileThreadName().TextOrEmpty(); }).join();
    ASSERT_EQ(first.rfind("external-", 0), 0u) << first;
    ASSERT_EQ(second.rfind("external-", 0), 0u) << second;
    // Nine characters of "external-" and two digits make 11.
    EXPECT_EQ(first.size(), 11u);
    // Skipping the nine prefix characters leaves the number, which goes up by one for the next
    // unnamed thread.
    EXPECT_EQ(std::atoi(second.c_str() + 9), std::atoi(first.c_str() + 9) + 1);

    // A named thread is shown by its name, also as the display name of the
    // index it takes; the hook forgets the name and gives the index back.
    int32_t index = 0;
    // Taken from the well-known slots, this is the thread slot that holds a thread's trace index.
    uint32_t slot = ThreadSlotRegistry::WellKnownSlots()[ThreadSlotRegistry::ProfileTraceIndex];
    std::thread([&] {
        // A first argument of 1 announces the thread under this name; 0 below ends it.
        Zel::ProfileThreadHook(1, "Loader");
        named = Zel::ProfileThreadName().TextOrEmpty();
        index = Zel::ProfileThreadIndex(slot);
        // Asking again returns the index the thread already holds instead of taking another.
        EXPECT_EQ(Zel::ProfileThreadIndex(slot), index);
        Zel::ProfileThreadHook(0, "Loader");
        EXPECT_EQ(ThreadSlotRegistry::GetValue(slot), nullptr);
        EXPECT_STRNE(Zel::ProfileThreadName().TextOrEmpty(), "Loader");
    }).join();
    EXPECT_EQ(named, "Loader");
    // Indexes start at 1, because 0 in a thread's slot means that it has none.
    ASSERT_GT(index, 0);
    // The display name outlives the thread, so recorded data can still be labelled after the
    // thread has given its index back.
    EXPECT_STREQ(Zel::ProfileThreadDisplayName(Zel::ProfileRecorderTrace, index).TextOrEmpty(), "Loader");
    // A slot number that was never handed out yields -1 instead of an index.
    EXPECT_EQ(Zel::ProfileThreadIndex(0xFFFFFFF0u), -1);

    // An engine thread is shown by its own name.
    struct Seen
    {
        // Written by the engine thread and read here only after WaitForExit has succeeded.
        int32_t index = 0;
    } seen;
    Zel::Thread engine(
        Zel::PString("RenderQueue"),
        [](void* argument) -> int32_t {
            static_cast<Seen*>(argument)->index = Zel::ProfileThreadIndexFor(Zel::ProfileRecorderPoints);
            return 0;
        },
        &seen, true);
    ASSERT_TRUE(engine.WaitForExit(5000));
    ASSERT_GT(seen.index, 0);
    EXPECT_STREQ(Zel::ProfileThreadDisplayName(Zel::ProfileRecorderPoints, seen.index).TextOrEmpty(), "RenderQueue");
}

TEST(ZelProfiler, GroupNamesByBit)
{
    const struct
    {
        uint32_t mask;
        const char* name;
    } groups[] = {
        {Zel::ProfileGroupDefault, "Default"},
        {Zel::ProfileGroupKernel, "KernelProfile"},
        {Zel::ProfileGroupRenderSystem, "RenderSystemProfile"},
        {Zel::ProfileGroupRenderQueue, "RenderQueueProfileGroup"},
        {Zel::ProfileGroupRenderUpdate, "RenderUpdateProfileGroup"},
        {Zel::ProfileGroupRenderCull, "RenderCullProfileGroup"},
        {Zel::ProfileGroupRenderDraw, "RenderDrawProfileGroup"},
        {Zel::ProfileGroupRenderSwap, "RenderSwap"},
    };
    uint32_t named = 0;
    for (const auto& g : groups) {
        // Counting trailing zeros gives the bit's index only for a mask with one bit set, and is
        // undefined for 0, so this is asserted first.
        ASSERT_EQ(__builtin_popcount(g.mask), 1) << g.name;
        const int32_t bit = __builtin_ctz(g.mask);
        EXPECT_STREQ(Zel::ProfileGroupName(bit).Text(), g.name) << bit;
        named |= g.mask;
    }
    // The eight groups take bits 8 to 14 (0x7F00) and bit 31 (0x80000000).
    EXPECT_EQ(named, 0x80007F00u);
    // Every other bit, and anything outside the table, has no name.
    for (int32_t bit = -1; bit <= 32; ++bit) {
        // The range is tested before the shift, because shifting a 32-bit value by a negative
        // amount or by 32 is undefined. So -1 and 32 go straight to the name check.
        if (bit >= 0 && bit < 32 && (named >> bit & 1u))
            continue;
        // A bit without a group gives an empty name, which is also what indexes outside the table
        // give.
        EXPECT_EQ(Zel::ProfileGroupName(bit).Length(), 0u) << bit;
    }
}

TEST(ZelProfiler, RegisterThreadTakesAllThreeIndexesAndExitGivesThemBack)
{
    const uint32_t* slots = ThreadSlotRegistry::WellKnownSlots();
    // The order must follow the ProfileRecorder values, since the position r is cast back to a
    // recorder for the limit check.
    const uint32_t recorderSlots[Zel::ProfileRecorderCount] = {slots[ThreadSlotRegistry::ProfilePtIndex],
                                                               slots[ThreadSlotRegistry::ProfileTraceIndex],
                                                               slots[ThreadSlotRegistry::ProfileRenderIndex]};
    // The slot stores the index itself in pointer form rather than the address of something, so an
    // empty slot reads as 0.
    auto slotValue = [](uint32_t slot) {
        return int32_t(reinterpret_cast<intptr_t>(ThreadSlotRegistry::GetValue(slot)));
    };
    int32_t before[Zel::ProfileRecorderCount] = {};
    int32_t taken[Zel::ProfileRecorderCount] = {};
    int32_t again[Zel::ProfileRecorderCount] = {};
    int32_t after[Zel::ProfileRecorderCount] = {};
    // A new thread starts with empty slots. Its values are copied out at each stage and compared
    // after the join.
    std::thread([&] {
        for (int32_t r = 0; r < Zel::ProfileRecorderCount; ++r)
            before[r] = slotValue(recorderSlots[r]);
        Zel::ProfileRegisterThread();
        for (int32_t r = 0; r < Zel::ProfileRecorderCount; ++r)
            taken[r] = slotValue(recorderSlots[r]);
        // A second registration keeps what the thread has.
        Zel::ProfileRegisterThread();
        for (int32_t r = 0; r < Zel::ProfileRecorderCount; ++r)
            again[r] = Zel::ProfileThreadIndex(recorderSlots[r]);
        Zel::ProfileThreadExit();
        for (int32_t r = 0; r < Zel::ProfileRecorderCount; ++r)
            after[r] = slotValue(recorderSlots[r]);
    }).join();
    for (int32_t r = 0; r < Zel::ProfileRecorderCount; ++r) {
        EXPECT_EQ(before[r], 0) << r;
        EXPECT_GT(taken[r], 0) << r;
        // The limit itself is allowed, because indexes count from 1.
        EXPECT_LE(taken[r], Zel::ProfileThreadLimit(static_cast<Zel::ProfileRecorder>(r))) << r;
        EXPECT_EQ(again[r], taken[r]) << r;
        EXPECT_EQ(after[r], 0) << r;
    }
}

// The marker and thread tables are process-wide and only grow, so the tests
// that exhaust them run in a fresh process of their own.
int MarkerScenario()
{
    // With a test clock, the differences between event time stamps are exact.
    CXTestClock clock;
    clock.Install();
    // The first ordinary marker takes 1 even without a frame-start marker.
    EXPECT_EQ(Zel::ProfileRegisterMarker("Cull", Zel::ProfileGroupRenderCull, false), 1);
    EXPECT_EQ(Zel::ProfileRegisterMarker("START_FRAME", Zel::ProfileGroupDefault, true), 0);
    // The last argument decides, not the name: without the frame-start flag, a second START_FRAME
    // is an ordinary marker and takes the next number.
    EXPECT_EQ(Zel::ProfileRegisterMarker("START_FRAME", Zel::ProfileGroupDefault, false), 2);
    EXPECT_EQ(Zel::ProfileRegisterMarker("Draw", Zel::ProfileGroupRenderDraw, false), 3);

    // A frame: events in order with their time stamps, a full frame drops
    // the rest, the frame start moves on and clears the new frame.
    Zel::ProfileMark(0);
    // Marking the frame start first moves to the next frame, from 0 to 1, and then records itself
    // there.
    const int32_t frame = Zel::ProfileCurrentFrame(Zel::ProfileRecorderTrace);
    EXPECT_EQ(frame, 1);
    clock.AdvanceMillis(2);
    Zel::ProfileMark(1);
    clock.AdvanceMillis(3);
    Zel::ProfileMark(3);
    // Thread indexes count from 1 while the event tables are addressed from 0, hence the
    // subtraction.
    const int32_t thread = Zel::ProfileThreadIndexFor(Zel::ProfileRecorderTrace) - 1;
    // The frame-start marker counts too: one event for it and two for markers 1 and 3.
    EXPECT_EQ(Zel::ProfileEventCount(Zel::ProfileRecorderTrace, thread, frame), 3u);
    Zel::ProfileMarkerEvent first{}, last{};
    EXPECT_TRUE(Zel::ProfileEventAt(Zel::ProfileRecorderTrace, thread, frame, 0, &first));
    EXPECT_TRUE(Zel::ProfileEventAt(Zel::ProfileRecorderTrace, thread, frame, 2, &last));
    EXPECT_EQ(first.marker, 0);
    EXPECT_EQ(last.marker, 3);
    EXPECT_EQ(last.time - first.time, 5 * kTicksPerMs);
    Zel::ProfileMarkerInfo info{};
    EXPECT_TRUE(Zel::ProfileMarkerAt(Zel::ProfileRecorderTrace, 3, &info));
    EXPECT_STREQ(info.name, "Draw");
    // Each thread that has used a marker sets its own bit, and here one thread did.
    EXPECT_EQ(info.seenBy, 1u << thread);
    EXPECT_TRUE(Zel::ProfileMarkerAt(Zel::ProfileRecorderTrace, 2, &info));
    // Marker 2 was registered but never marked, so no thread's bit is set.
    EXPECT_EQ(info.seenBy, 0u);
    for (int i = 0; i < 600; ++i)
        Zel::ProfileMark(1);
    // 3 events and 600 more would be 603, but a frame holds 512 per thread.
    EXPECT_EQ(Zel::ProfileEventCount(Zel::ProfileRecorderTrace, thread, frame), 512u);
    // After 128 frame starts the frame number is back where it was. The frame was cleared on
    // reentry, so it holds only its own frame-start event.
    for (int i = 0; i < 128; ++i)
        Zel::ProfileMark(0);
    EXPECT_EQ(Zel::ProfileCurrentFrame(Zel::ProfileRecorderTrace), frame);
    EXPECT_EQ(Zel::ProfileEventCount(Zel::ProfileRecorderTrace, thread, frame), 1u);

    // Up to identifier 127, then the refusal, which records nothing; an
    // identifier never handed out records nothing either.
    for (int32_t expected = 4; expected < Zel::ProfileMaxMarkers; ++expected)
        EXPECT_EQ(Zel::ProfileRegisterMarker("Filler", Zel::ProfileGroupDefault, false), expected);
    EXPECT_EQ(Zel::ProfileRegisterMarker("One too many", Zel::ProfileGroupDefault, false), Zel::ProfileMarkerRefused);
    // The frame-start marker has its fixed place 0, so registering it succeeds even when the table
    // is full.
    EXPECT_EQ(Zel::ProfileRegisterMarker("START_FRAME", Zel::ProfileGroupDefault, true), 0);
    // The count is taken just before the invalid marks, because the frame already holds an event.
    const uint32_t before = Zel::ProfileEventCount(Zel::ProfileRecorderTrace, thread, frame);
    Zel::ProfileMark(Zel::ProfileMarkerRefused);
    Zel::ProfileMark(5000);
    Zel::ProfileMark(-3);
    EXPECT_EQ(Zel::ProfileEventCount(Zel::ProfileRecorderTrace, thread, frame), before);
    // A null name is refused as well.
    EXPECT_EQ(Zel::ProfileRegisterMarker(nullptr, 0, false), Zel::ProfileMarkerRefused);

    // Render markers: values, 20 events per thread and frame.
    EXPECT_EQ(Zel::ProfileRegisterRenderMarker("WaitForRequest", Zel::ProfileRenderKindWaitForRequest), 1);
    // Here the kind decides: kind 0 takes the reserved identifier 0, while the same name with kind
    // 4 gets the next ordinary number, 2. Render markers are numbered apart from the full table
    // above.
    EXPECT_EQ(Zel::ProfileRegisterRenderMarker("ProfileThread", 0), 0);
    EXPECT_EQ(Zel::ProfileRegisterRenderMarker("ProfileThread", 4), 2);
    const int32_t renderFrame = Zel::ProfileCurrentFrame(Zel::ProfileRecorderRender);
    // The values run from -1 down to -30, so each event shows which call made it. The first 20 are
    // kept and the rest dropped, which leaves -1 - 19 = -20 at position 19.
    for (int i = 0; i < 30; ++i)
        Zel::ProfileRenderMark(1, -1 - i);
    const int32_t renderThread = Zel::ProfileThreadIndexFor(Zel::ProfileRecorderRender) - 1;
    EXPECT_EQ(Zel::ProfileEventCount(Zel::ProfileRecorderRender, renderThread, renderFrame), 20u);
    Zel::ProfileMarkerEvent event{};
    EXPECT_TRUE(Zel::ProfileEventAt(Zel::ProfileRecorderRender, renderThread, renderFrame, 19, &event));
    EXPECT_EQ(event.value, -20);
    EXPECT_TRUE(Zel::ProfileMarkerAt(Zel::ProfileRecorderRender, 1, &info));
    EXPECT_EQ(info.kind, Zel::ProfileRenderKindWaitForRequest);
    EXPECT_EQ(info.groupMask, -1);
    // The expectations fail inside the child process, so the exit code has to carry the outcome to
    // the parent.
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(ZelProfilerDeathTest, MarkersUpToTheRefusal)
{
    // This style runs the test binary again for the child instead of continuing from a fork, so
    // the tables there start without the entries of other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The scenario always ends in std::exit, and code 0 means that no expectation in the child
    // failed.
    EXPECT_EXIT(std::exit(MarkerScenario()), ::testing::ExitedWithCode(0), "");
}

int RenderThreadScenario()
{
    // The first unnamed thread of the process is external-00.
    std::string name;
    // This must come before any other unnamed thread asks for its name, or the number would not be
    // 00.
    std::thread([&] { name = Zel::ProfileThreadName().TextOrEmpty(); }).join();
    EXPECT_EQ(name, "external-00");

    // Six threads hold the six render indexes; a seventh gets none and is
    // never recorded; after two exits, the next thread takes the earlier
    // released index.
    struct Holder
    {
        Zel::WEvent ready{true, false};
        Zel::WEvent release{true, false};
        int32_t index = 0;
        std::thread thread;
    };
    std::vector<std::unique_ptr<Holder>> holders;
    for (int i = 0; i < Zel::ProfileMaxRenderThreads; ++i) {
        // The thread keeps a plain pointer to the holder. It stays valid when the unique_ptr moves
        // into the vector, because the object itself does not move.
        auto holder = std::make_unique<Holder>();
        Holder* h = holder.get();
        h->thread = std::thread([h] {
            h->index = Zel::ProfileThreadIndexFor(Zel::ProfileRecorderRender);
            h->ready.Set();
            // Keeps the thread alive, and its index taken, until the test releases it.
            h->release.Lock(-1);
            Zel::ProfileThreadExit();
        });
        // Waiting for each thread before starting the next fixes the order, so thread i gets index
        // i + 1. It also makes h->index ready to read.
        EXPECT_TRUE(h->ready.Lock(5000));
        EXPECT_EQ(h->index, i + 1);
        holders.push_back(std::move(holder));
    }
    int32_t seventh = 0;
    std::thread([&] {
        seventh = Zel::ProfileThreadIndexFor(Zel::ProfileRecorderRender);
        // Marking without an index must do no harm, so the refused thread tries it.
        Zel::ProfileRenderMark(0, 0);
    }).join();
    EXPECT_EQ(seventh, -1);

    holders[3]->release.Set();
    // Joining here makes sure index 4 is given back before index 2 is, which fixes the order of
    // release.
    holders[3]->thread.join();
    holders[1]->release.Set();
    holders[1]->thread.join();
    int32_t eighth = 0, ninth = 0;
    // The eighth thread is joined before the ninth starts, so it asks first and gets 4, the index
    // released first, although 2 is lower.
    std::thread([&] { eighth = Zel::ProfileThreadIndexFor(Zel::ProfileRecorderRender); }).join();
    std::thread([&] { ninth = Zel::ProfileThreadIndexFor(Zel::ProfileRecorderRender); }).join();
    EXPECT_EQ(eighth, 4);
    EXPECT_EQ(ninth, 2);
    // Every thread must be joined before its holder goes, since destroying a joinable std::thread
    // ends the program. Holders 1 and 3 were joined already, which the joinable test allows for.
    for (auto& holder : holders) {
        holder->release.Set();
        if (holder->thread.joinable())
            holder->thread.join();
    }
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(ZelProfilerDeathTest, RenderThreadsBeyondSixWaitForAReleasedIndex)
{
    // A fresh process is needed here too: the scenario expects the first external number and all
    // six render indexes to be free.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RenderThreadScenario()), ::testing::ExitedWithCode(0), "");
}

} // namespace
