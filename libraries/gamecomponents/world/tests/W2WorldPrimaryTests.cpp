/*
 * Checks which world drives the frame counter shared by all worlds, and that a changed tree detail
 * reaches the map objects once. Shell and Members are installed as the worlds' services and are
 * called on the worlds' own threads, so what they share with the test is atomic or behind a lock.
 * Since a world starts its thread on its own time, the tests poll with WaitUntil or post a job and
 * wait for it.
 */
#include "state/W2WorldMembers.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Counts the global frames each world thread advances, and serves a tree
// detail setting the test changes.
class Shell : public W2WorldShellServices
{
public:
    Shell() { W2WorldShellServices::Install(this); }
    ~Shell() override { W2WorldShellServices::Install(nullptr); }

    uint32_t AdvanceGlobalFrame() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        CXThread* thread = CXThreadCurrent();
        // Counts are kept by thread name, which is how the test tells the worlds apart; a caller
        // that is no CXThread is counted under "test".
        ++m_advances[thread ? thread->GetName().Text() : "test"];
        return ++m_frame;
    }
    int32_t GetSpeedtreeDetail() override { return detail.load(); }
    uint64_t AdvancesBy(const std::string& thread)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A name that never advanced a frame gets a new entry of zero, so asking about it gives 0.
        return m_advances[thread];
    }

    std::atomic<int32_t> detail{2};

private:
    std::mutex m_lock;
    std::map<std::string, uint64_t> m_advances;
    uint32_t m_frame = 0;
};

// Only the map objects are built; they count the detail re-applications.
class Members : public W2WorldMemberServices
{
public:
    Members() { W2WorldMemberServices::Install(this); }
    ~Members() override { W2WorldMemberServices::Install(nullptr); }

    class MapObjects : public W2WorldMember
    {
    public:
        explicit MapObjects(Members* owner) : m_owner(owner) {}
        void Call(W2MemberCall call, float, int32_t frame) override
        {
            if (call == W2MemberCall::ReapplyDetail) {
                m_owner->reapplied.fetch_add(1);
                // For this call the integer argument carries the new detail, whatever the
                // parameter is called.
                m_owner->lastDetail.store(frame);
            }
        }

    private:
        Members* m_owner;
    };

    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::MapObjects ? new MapObjects(this) : nullptr;
    }

    std::atomic<int> reapplied{0};
    std::atomic<int32_t> lastDetail{-1};
};

template <typename F>
bool OnWorldThread(W2WorldState& world, F&& body)
{
    return vosktest::RunPostedJob(world, body);
}

template <typename P>
bool WaitUntil(P&& predicate)
{
    // Tries for at least five seconds, one millisecond apart, then looks a last time, so a slow
    // thread delays the test and only a stuck one fails it.
    for (int i = 0; i < 5000; ++i) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return predicate();
}

// Stands for a render view; the world only tests it for presence here.
ClientView* FakeView()
{
    static int view;
    return reinterpret_cast<ClientView*>(&view);
}

TEST(W2WorldStatePrimary, FirstWorldWithAViewDrivesTheGlobalFrameUntilItEnds)
{
    Shell shell;
    auto first = std::make_unique<W2WorldState>(FakeView(), nullptr, nullptr, CXString("UIWindowHolvarGame"));
    EXPECT_TRUE(first->IsFenced());
    EXPECT_EQ(first->CommandWaitMs(), 1);
    // The second world must not exist until the first is primary, or the two threads could race
    // for the role.
    ASSERT_TRUE(WaitUntil([&] { return W2WorldState::PrimaryWorld() == first.get(); }));
    auto second = std::make_unique<W2WorldState>(FakeView(), nullptr, nullptr, CXString("IView3D"));
    auto headless = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("PrecacheManager"));
    // Several frames give the second world the chance to advance the counter, without which the
    // zero below would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return second->FramesRun() > 3; }));
    ASSERT_TRUE(OnWorldThread(*headless, [&] { headless->UpdateOutsideFence(0.02f, 1); }));
    EXPECT_EQ(W2WorldState::PrimaryWorld(), first.get());

    char name[256];
    // Has to match the name the world gives its thread, address included. A wrong name would also
    // read as zero; the later check that this same name does advance rules that out.
    std::snprintf(name, sizeof name, "W2WorldState %s %p", "IView3D", static_cast<void*>(second.get()));
    const std::string secondThread = name;
    std::snprintf(name, sizeof name, "W2WorldState %s %p", "PrecacheManager", static_cast<void*>(headless.get()));
    const std::string headlessThread = name;
    EXPECT_EQ(shell.AdvancesBy(secondThread), 0u);
    EXPECT_EQ(shell.AdvancesBy(headlessThread), 0u);

    headless.reset();
    EXPECT_EQ(W2WorldState::PrimaryWorld(), first.get()) << "a world that is not the primary leaves it alone";
    first.reset();
    // The role passes to the remaining world with a view, which then starts to advance the frame
    // itself.
    ASSERT_TRUE(WaitUntil([&] { return W2WorldState::PrimaryWorld() == second.get(); }));
    ASSERT_TRUE(WaitUntil([&] { return shell.AdvancesBy(secondThread) > 0; }));
    second.reset();
    EXPECT_EQ(W2WorldState::PrimaryWorld(), nullptr);
}

TEST(W2WorldStatePrimary, AChangedTreeDetailIsReappliedOnce)
{
    Shell shell;
    Members members;
    W2WorldState world(nullptr, nullptr, nullptr, CXString("PrecacheManager"));
    ASSERT_TRUE(OnWorldThread(world, [&] {
        world.UpdateOutsideFence(0.02f, 1);
        // The detail starts at 2 and changes once between updates, so the second update reapplies
        // it with 3 and the third, seeing 3 again, must not.
        shell.detail.store(3);
        world.UpdateOutsideFence(0.02f, 2);
        world.UpdateOutsideFence(0.02f, 3);
    }));
    EXPECT_EQ(members.reapplied.load(), 1);
    EXPECT_EQ(members.lastDetail.load(), 3);
}

} // namespace
