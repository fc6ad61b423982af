// The profiler's frame thread, the init window, the debug items and the
// server's name tables.

#include "events/ZelEventThreadManager.h"
#include "interface/E2InitWindow.h"
#include "interface/RenderEnumNames.h"
#include "interface/RenderSharedNames.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "options/DebugItemCheckBox.h"
#include "options/DebugItemSpinnerBase.h"
#include "profile/ZelProfileMarkers.h"
#include "system/ZelParamList.h"
#include "threads/RenderProfileThread.h"
#include "threads/RenderThreadManager.h"
#include "threads/ZelClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace serverutilitytests {

using E2::RenderProfileThread;

// Polls f every 2 ms and returns as soon as it holds. The limit counts the sleeps asked for, not
// measured time, so a busy machine can wait longer than limitMs. The last call after the loop
// gives the condition one more chance: with 3000, f can run 1500 times in the loop and once more
// at the end, so it must bear repeated calls.
template <typename F>
bool WaitUntil(F f, int32_t limitMs = 3000)
{
    for (int32_t waited = 0; waited < limitMs; waited += 2) {
        if (f())
            return true;
        Zel::Sleep(2);
    }
    return f();
}

// With nothing signalling it, the thread still closes a profiler frame on
// every wait's time-out, and each closed frame moves the trace ring on.
TEST(RenderProfileThread, ClosesFramesOnItsOwnWithoutSignals)
{
    RenderProfileThread profile;
    // Read before Start, so a later difference can be put down to frames closed since then.
    const int32_t ringBefore = Zel::ProfileCurrentFrame(Zel::ProfileRecorderTrace);
    ASSERT_TRUE(profile.Start());
    ASSERT_TRUE(profile.HasThread());
    EXPECT_TRUE(WaitUntil([&] { return profile.GetPasses() >= 3; }));
    EXPECT_NE(Zel::ProfileCurrentFrame(Zel::ProfileRecorderTrace), ringBefore);
    // The frame markers are the profiler's frame start and end.
    Zel::ProfileMarkerInfo start{}, end{};
    ASSERT_TRUE(Zel::ProfileMarkerAt(Zel::ProfileRecorderTrace, 0, &start));
    EXPECT_STREQ(start.name, "START_FRAME");
    EXPECT_TRUE(start.frameStart);
    bool sawEnd = false;
    // The end marker is searched for rather than expected at a fixed place, since other markers
    // may lie between the two. ProfileMarkerAt has to succeed before the name is looked at; the &&
    // keeps an unfilled marker's name out of std::string.
    for (int32_t i = 1; i < Zel::ProfileMarkerCount(Zel::ProfileRecorderTrace); ++i)
        if (Zel::ProfileMarkerAt(Zel::ProfileRecorderTrace, i, &end) && std::string(end.name) == "FrameEnd")
            sawEnd = true;
    EXPECT_TRUE(sawEnd);
    EXPECT_TRUE(profile.StopAndJoin());
    EXPECT_FALSE(profile.HasThread());
    EXPECT_FALSE(profile.IsRunning());
}

// A signal ends the wait at once: each one is a frame of its own.
TEST(RenderProfileThread, EachSignalClosesAFrame)
{
    RenderProfileThread profile;
    ASSERT_TRUE(profile.Start());
    for (int i = 0; i < 5; ++i) {
        // The count is taken before the signal, so the pass it causes cannot be missed. The test
        // is "greater", not "one more", because a wait that times out adds passes as well.
        const uint64_t before = profile.GetPasses();
        profile.Signal();
        ASSERT_TRUE(WaitUntil([&] { return profile.GetPasses() > before; })) << i;
    }
    // Destroy is called here on a thread that is still running, with no StopAndJoin before it.
    EXPECT_TRUE(profile.Destroy());
}

// A thread that does not end in time is kept, and can still be joined later.
TEST(RenderProfileThread, AThreadThatDoesNotEndInTimeIsKept)
{
    // These locals are declared before the profile and so are destroyed after it: the hook uses
    // them by reference from the profile's thread.
    std::mutex lock;
    std::condition_variable changed;
    bool inHook = false, release = false;
    RenderProfileThread profile;
    // The hook reports that it was entered, then blocks until released. The wait gives up the lock
    // while it sleeps, which lets the test take the lock and set release. Once release is true the
    // predicate holds at once, so later passes run through without blocking.
    profile.SetPassHook([&] {
        std::unique_lock<std::mutex> hold(lock);
        inHook = true;
        changed.notify_all();
        changed.wait(hold, [&] { return release; });
    });
    ASSERT_TRUE(profile.Start());
    profile.Signal();
    {
        // The stop below must find the thread inside the hook. Without this wait the thread could
        // end within the short limit, and the time-out path would not be reached.
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(3), [&] { return inHook; }));
    }
    // The hook still holds the thread, so the limit of 20 runs out. False here means "not joined
    // yet", and the thread object has to stay for the second StopAndJoin.
    EXPECT_FALSE(profile.StopAndJoin(20));
    EXPECT_TRUE(profile.HasThread());
    {
        // The flag is changed under the lock, so the change cannot fall between the hook's check
        // of the predicate and its going to sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE(profile.StopAndJoin());
    EXPECT_FALSE(profile.HasThread());
}

// The server starts the thread with its client interface, its queue frames
// signal it, and shutdown stops and forgets it.
TEST(RenderProfileThread, TheServerRunsItFromStartToShutdown)
{
    E2::RenderServerManagerNull server;
    Zel::ParamList settings;
    EXPECT_EQ(server.GetProfileThread(), nullptr);
    ASSERT_TRUE(server.Initialize(&settings, E2::RenderServerSettings{}));
    RenderProfileThread* profile = server.GetProfileThread();
    ASSERT_NE(profile, nullptr);
    // Loading has to finish before the passes are counted, so that the three further passes below
    // belong to a server that is up and running.
    ASSERT_TRUE(server.WaitForLoad(10000));
    ASSERT_EQ(server.GetLoadState(), E2::RenderServerManager::kLoadReady);
    const uint64_t before = profile->GetPasses();
    EXPECT_TRUE(WaitUntil([&] { return profile->GetPasses() >= before + 3; }));
    // The profile pointer belongs to the server's running time; after Shutdown it must not be
    // used, and the server hands out null instead.
    EXPECT_TRUE(server.Shutdown());
    EXPECT_EQ(server.GetProfileThread(), nullptr);
    // Both calls reach static state that outlives this server object, so later tests in the same
    // process start in single-thread mode and without a left-over event thread manager.
    E2::RenderThreadManager::SetConfiguredThreadMode(E2::RenderThreadManager::GTM_SingleThreadMode);
    Zel::EventThreadManager::DeleteExisting();
}

// The thread-mode and load-priority tables, by value and by name.
TEST(RenderNameTables, ThreadModesAndLoadPriorities)
{
    // A name's place in the list is its expected value: "MedPri" stands at index 2, so Name(2)
    // must give "MedPri" and Find("MedPri") must give 2.
    const struct
    {
        const RenderEnumNames::Table& table;
        std::vector<const char*> names;
    } tables[] = {
        {RenderEnumNames::ThreadModes(), {"Unconfigured", "IdleThreadMode", "SingleThreadMode", "MultiThreadMode"}},
        {RenderEnumNames::LoadPriorities(), {"Immediate", "HighPri", "MedPri", "LowPri"}},
    };
    for (const auto& t : tables) {
        // This has to be an ASSERT: the loop runs to the table's count and indexes the expected
        // names with it, so a longer table would read past the vector.
        ASSERT_EQ(t.table.count, int32_t(t.names.size()));
        EXPECT_FALSE(t.table.mismatch);
        for (int32_t i = 0; i < t.table.count; ++i) {
            EXPECT_STREQ(t.table.Name(i), t.names[size_t(i)]);
            EXPECT_EQ(t.table.Find(t.names[size_t(i)]), i);
        }
        // One step past either end gives null, not the nearest name.
        EXPECT_EQ(t.table.Name(t.table.count), nullptr);
        EXPECT_EQ(t.table.Name(-1), nullptr);
    }
    // Find ignores case, and answers -1 for a name the table does not hold.
    EXPECT_EQ(RenderEnumNames::ThreadModes().Find("multithreadmode"), 3);
    EXPECT_EQ(RenderEnumNames::LoadPriorities().Find("lowpri"), 3);
    EXPECT_EQ(RenderEnumNames::LoadPriorities().Find("Urgent"), -1);
    EXPECT_STREQ(RenderEnumNames::ThreadModes().Name(E2::RenderThreadManager::GTM_SingleThreadMode),
                 "SingleThreadMode");
}

// The shared names are interned: equal to a name made anywhere else, and a
// second interning keeps them so.
TEST(RenderNameTables, SharedNamesAreInternedOnceMore)
{
    E2::RenderSharedNames::Intern();
    const E2::RenderSharedNames& names = E2::RenderSharedNames::Get();
    // A member's name and its text can differ, as with secondPassLight and "SecndPassLight"; the
    // text is what has to match.
    const struct
    {
        const Zel::PString& name;
        const char* text;
    } cases[] = {
        {names.undefined, "Undefined"},
        {names.null, "NULL"},
        {names.blitData, "BlitData"},
        {names.scaleOffset, "ScaleOffset"},
        {names.mainShadowView, "mainShadowView"},
        {names.axis2, "axis2"},
        {names.depthOnly, "DepthOnly"},
        {names.secondPassLight, "SecndPassLight"},
        {names.offsetBuffer, "OffsetBuffer"},
        {names.pssmGenPerObjectData, "PSSMGenPerObjectData"},
        {names.maxPSSMSplits, "MAX_PSSM_SPLITS"},
        {names.errorTexture, "errorTexture"},
        {names.previousTarget, "PreviousTarget"},
        {names.stdOutput1, "StdOutput1"},
        {names.fragmentExtension, ".fsh"},
        {names.geometryExtension, ".gsh"},
        {names.vertexExtension, ".vsh"},
    };
    for (const auto& c : cases) {
        // The first check covers the spelling, the second that a name made here from the same text
        // compares equal to the shared one.
        EXPECT_STREQ(c.name.TextOrEmpty(), c.text);
        EXPECT_TRUE(c.name == Zel::PString(c.text)) << c.text;
    }
    E2::RenderSharedNames::Intern();
    EXPECT_TRUE(E2::RenderSharedNames::Get().stdDraw == Zel::PString("StdDraw"));
}

// A window system that records what it was asked.
class RecordingWindows : public E2::E2InitWindow::Platform
{
public:
    // The class name is recorded before the refusal, so refused attempts show up in created too.
    // On success the handles are the addresses of this object's own members: non-null, different
    // from each other and easy to recognise later. A refusal leaves both outputs untouched.
    bool Create(const char* className, void*& handle, void*& deviceContext) override
    {
        created.push_back(className);
        if (refuse)
            return false;
        handle = &window;
        deviceContext = &dc;
        return true;
    }
    void Destroy(void* handle) override { destroyed.push_back(handle); }

    bool refuse = false;
    int window = 0, dc = 0;
    std::vector<std::string> created;
    std::vector<void*> destroyed;
};

TEST(E2InitWindow, IsMadeOnceNamedDummyWindowAndDestroyedWithItsHandle)
{
    RecordingWindows windows;
    {
        E2::E2InitWindow init(&windows);
        EXPECT_EQ(init.GetWindowHandle(), nullptr);
        EXPECT_EQ(init.GetDeviceContext(), nullptr);
        // The name can be had before any window exists and is separate from the class name given
        // to CreateInitWindow. The sizes start at -1 so that the zeros must have been written by
        // GetClientSize.
        Zel::String name;
        init.GetName(name);
        EXPECT_STREQ(name.Text(), "DummyWindow");
        int32_t w = -1, h = -1;
        init.GetClientSize(w, h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        ASSERT_TRUE(init.CreateInitWindow("HolvarRenderWindow"));
        EXPECT_EQ(init.GetWindowHandle(), &windows.window);
        EXPECT_EQ(init.GetDeviceContext(), &windows.dc);
        EXPECT_FALSE(init.CreateInitWindow("HolvarRenderWindow")); // one window only
        // The second request was turned away before it reached the window system, so only one
        // creation is on record.
        ASSERT_EQ(windows.created.size(), 1u);
        EXPECT_EQ(windows.created[0], "HolvarRenderWindow");
    }
    // The inner block's end ran the destructor, which handed back the very handle that Create gave
    // out.
    ASSERT_EQ(windows.destroyed.size(), 1u);
    EXPECT_EQ(windows.destroyed[0], &windows.window);

    // A refused window leaves nothing to destroy.
    windows.refuse = true;
    {
        E2::E2InitWindow init(&windows);
        EXPECT_FALSE(init.CreateInitWindow("HolvarRenderWindow"));
        EXPECT_EQ(init.GetWindowHandle(), nullptr);
    }
    // Still the one entry from the first block. An init window without a window system fails to
    // create instead of calling through null.
    EXPECT_EQ(windows.destroyed.size(), 1u);
    E2::E2InitWindow orphan(nullptr);
    EXPECT_FALSE(orphan.CreateInitWindow("HolvarRenderWindow"));
}

// Turns every offer into one line of text, so that the order and the contents can be compared
// together: a spinner reads as name=value [minimum,maximum/step].
class RecordingDebugHost : public E2::DebugItemHost
{
public:
    void OfferCheckBox(E2::DebugItemCheckBox* item, bool value) override
    {
        offers.push_back(std::string(item->GetName().TextOrEmpty()) + "=" + (value ? "on" : "off"));
    }
    void OfferSpinner(E2::DebugItemSpinnerBase* item, int32_t value, int32_t minimum, int32_t maximum,
                      int32_t step) override
    {
        offers.push_back(std::string(item->GetName().TextOrEmpty()) + "=" + std::to_string(value) + " [" +
                         std::to_string(minimum) + "," + std::to_string(maximum) + "/" + std::to_string(step) + "]");
    }
    std::vector<std::string> offers;
};

// Items offer themselves to an installed host only, and write through their
// binding; a spinner keeps to its range.
TEST(DebugItems, OfferThemselvesAndWriteTheirBinding)
{
    std::atomic<bool> loadBuffers{false};
    std::atomic<int32_t> loads{0};
    {
        // No host is installed yet, so this item is offered to nobody, but its binding works all
        // the same. The value is then put back to false, because the offer below is expected to
        // read "off".
        E2::DebugItemCheckBox quiet(Zel::PString("LoadBufsDraw"), &loadBuffers);
        quiet.SetValue(true);
        EXPECT_TRUE(loadBuffers.load());
        loadBuffers.store(false);
    }
    RecordingDebugHost host;
    // Items offer themselves while they are constructed, so the host is needed only around the two
    // constructors. It is taken out again before the items are used, and before the local host
    // object goes away.
    E2::DebugItemHost::Install(&host);
    E2::DebugItemCheckBox box(Zel::PString("LoadBufsDraw"), &loadBuffers);
    E2::DebugItemSpinnerBase spinner(Zel::PString("NumBufLoads"), &loads, 0, 100000, 100);
    E2::DebugItemHost::Install(nullptr);
    EXPECT_EQ(host.offers, (std::vector<std::string>{"LoadBufsDraw=off", "NumBufLoads=0 [0,100000/100]"}));
    box.SetValue(true);
    EXPECT_TRUE(box.GetValue());
    const struct
    {
        // Values outside 0..100000 are moved to the nearer end: -5 is stored as 0 and 200000 as
        // 100000. The maximum itself is allowed.
        int32_t set, stored;
    } cases[] = {{300, 300}, {-5, 0}, {200000, 100000}, {100000, 100000}};
    for (const auto& c : cases) {
        spinner.SetValue(c.set);
        EXPECT_EQ(loads.load(), c.stored) << c.set;
        EXPECT_EQ(spinner.GetValue(), c.stored);
    }
    // With no binding there is nowhere to keep the value: the write is dropped and reading gives
    // false.
    E2::DebugItemCheckBox unbound(Zel::PString("Nothing"), nullptr);
    unbound.SetValue(true);
    EXPECT_FALSE(unbound.GetValue());
}

} // namespace serverutilitytests
