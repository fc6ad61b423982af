// Common-control registration and OLE's per-thread count.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CommonControls.h"
#include "OleThreadState.h"
#include "Win32.h"
#include "Win32Log.h"

namespace {

// Collects the layer's log lines for as long as it lives. The sink holds a pointer to this object,
// so the destructor has to remove it. It leaves no sink installed instead of restoring an earlier
// one, so two of these must not be nested.
class LayerLog
{
public:
    LayerLog()
    {
        win32::Log::SetSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LayerLog() { win32::Log::SetSink(nullptr); }
    std::vector<std::string> lines;
};

// Runs body on a new thread, whose OLE count starts at zero.
template <typename Body>
void OnNewThread(Body body)
{
    std::thread thread(body);
    // Joining before returning lets the bodies capture the caller's locals by reference and lets
    // the caller read the results at once.
    thread.join();
}

TEST(CommonControls, AWrongSizeOrNoStructureRegistersNothing)
{
    using win32::CommonControls;
    // Registration lasts for the process, so this test depends on nothing having registered the
    // link class before it. The other test in this group uses different classes and can run in
    // either order.
    ASSERT_FALSE(CommonControls::AreRegistered(ICC_LINK_CLASS));
    LayerLog log;
    // Nothing, too little and too much: the structure is two 32-bit fields, 8 bytes, and just that
    // size is accepted.
    for (DWORD size : {0u, 4u, 12u}) {
        const INITCOMMONCONTROLSEX init{size, ICC_LINK_CLASS};
        // Cleared in each round, so the error read below was set by this call and not left over
        // from the one before.
        SetLastError(0);
        EXPECT_EQ(InitCommonControlsEx(&init), FALSE) << size;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << size;
    }
    EXPECT_EQ(InitCommonControlsEx(nullptr), FALSE);
    EXPECT_FALSE(CommonControls::AreRegistered(ICC_LINK_CLASS));
    // One line for each of the three sizes and one for the null pointer, which is why the last
    // message is at index 3.
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], "InitCommonControlsEx> wrong structure size");
    EXPECT_EQ(log.lines[3], "InitCommonControlsEx> no structure");

    // The same class with the right size succeeds, which shows that the size alone caused the
    // refusals.
    const INITCOMMONCONTROLSEX good{sizeof(INITCOMMONCONTROLSEX), ICC_LINK_CLASS};
    EXPECT_EQ(InitCommonControlsEx(&good), TRUE);
    EXPECT_TRUE(CommonControls::AreRegistered(ICC_LINK_CLASS));
}

TEST(CommonControls, RegisteredClassesAccumulateAndUnknownBitsAreNotRecorded)
{
    using win32::CommonControls;
    EXPECT_EQ(sizeof(INITCOMMONCONTROLSEX), 8u);
    const INITCOMMONCONTROLSEX first{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
    ASSERT_EQ(InitCommonControlsEx(&first), TRUE);
    // Mixes a known class with a bit above the low sixteen. The call still succeeds; the unknown
    // bit is dropped, as the mask below confirms.
    const INITCOMMONCONTROLSEX second{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES | 0x00010000u};
    ASSERT_EQ(InitCommonControlsEx(&second), TRUE);
    EXPECT_TRUE(CommonControls::AreRegistered(ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES | ICC_DATE_CLASSES));
    // All the classes asked for must be registered. The date classes are, the animation class is
    // not, so the pair is refused.
    EXPECT_FALSE(CommonControls::AreRegistered(ICC_DATE_CLASSES | ICC_ANIMATE_CLASS));
    EXPECT_EQ(CommonControls::RegisteredClasses() & ~0x0000FFFFu, 0u);
    // Registration is for the process, not the thread that asked.
    bool seen = false;
    OnNewThread([&] { seen = CommonControls::AreRegistered(ICC_DATE_CLASSES); });
    EXPECT_TRUE(seen);
}

// Runs on a fresh thread so that the count starts at zero whatever the test's own thread has done.
TEST(Ole, InitialisationCountsOnItsThreadAndUninitialisationBalancesIt)
{
    OnNewThread([] {
        using win32::OleThreadState;
        EXPECT_FALSE(OleThreadState::IsInitialized());
        EXPECT_EQ(OleInitialize(nullptr), S_OK);
        // A repeated call answers S_FALSE, which is still a success code and still counts. It
        // therefore needs its own OleUninitialize, and the count goes 1, 2, 1, 0.
        EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
        EXPECT_TRUE(SUCCEEDED(S_FALSE));
        EXPECT_EQ(OleThreadState::InitCount(), 2u);
        OleUninitialize();
        EXPECT_TRUE(OleThreadState::IsInitialized());
        OleUninitialize();
        EXPECT_FALSE(OleThreadState::IsInitialized());
        {
            // One call too many is reported and changes nothing.
            LayerLog log;
            OleUninitialize();
            EXPECT_EQ(log.lines, std::vector<std::string>{"OleUninitialize> OLE is not initialised on this thread"});
        }
        // The count is unsigned; the surplus call must leave it at 0 and not wrap it round.
        EXPECT_EQ(OleThreadState::InitCount(), 0u);
        // After a balanced end the thread starts afresh, so the answer is S_OK again and not
        // S_FALSE.
        EXPECT_EQ(OleInitialize(nullptr), S_OK);
        OleUninitialize();
    });
}

TEST(Ole, EachThreadHasItsOwnCount)
{
    OnNewThread([] {
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        // Both start with values the checks would reject, so the inner thread must really have
        // written them.
        HRESULT other = -1;
        uint32_t otherCountAfter = 99;
        OnNewThread([&] {
            other = OleInitialize(nullptr);
            OleUninitialize();
            otherCountAfter = win32::OleThreadState::InitCount();
        });
        EXPECT_EQ(other, S_OK);
        EXPECT_EQ(otherCountAfter, 0u);
        // The inner thread's pair of calls ran while this thread held its own count, which must
        // still be 1.
        EXPECT_EQ(win32::OleThreadState::InitCount(), 1u);
        OleUninitialize();
    });
}

} // namespace
