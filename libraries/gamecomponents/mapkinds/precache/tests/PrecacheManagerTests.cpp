/*
 * Checks the precache manager through its public calls, using a fake spec that counts its runs and
 * records which thread and world it ran on. The tests cover a single request, two competing
 * threads, a request nested inside a job, a request after shutdown, and a shutdown with work in
 * flight. The manager's state is static and shared by all of them, so the fixture resets it around
 * each test. Waits that could hang on a locking mistake are made through futures with a ten-second
 * limit.
 */
#include "PrecacheInstance.h"
#include "PrecacheManager.h"

#include "state/W2WorldState.h"
#include "threads/CXThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A spec part whose precache runs a test's function and notes the thread.
class TestPrecache : public PrecacheInstance
{
public:
    explicit TestPrecache(KUID kuid, std::function<void()> work = {}) : m_kuid(kuid), m_work(std::move(work)) {}
    void Precache(W2WorldState* world) override
    {
        ++runs;
        // Recorded before the work runs, so a test function that blocks or nests another precache
        // cannot change what is noted. The fields are atomic because the job writes them and the
        // test thread reads them.
        onPrecacheThread = PrecacheManager::IsPrecacheThread();
        sawWorld = world == PrecacheManager::GetWorldForTests();
        if (m_work)
            m_work();
    }
    KUID GetKUID() const override { return m_kuid; }

    std::atomic<int> runs{0};
    std::atomic<bool> onPrecacheThread{false};
    std::atomic<bool> sawWorld{false};

private:
    KUID m_kuid;
    std::function<void()> m_work;
};

// One gate a job can wait on until the test opens it.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool reached = false;
    // Called from inside the job: announces that the job has started, then holds the world's
    // thread until Open. Both flags stay set, so it does not matter whether Open or Reach comes
    // first.
    void Reach()
    {
        std::unique_lock<std::mutex> hold(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(hold, [this] { return open; });
    }
    bool WaitReached()
    {
        std::unique_lock<std::mutex> hold(mutex);
        // Returns false if no job arrives within the limit, so the test can fail instead of
        // waiting forever.
        return changed.wait_for(hold, std::chrono::seconds(10), [this] { return reached; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(mutex);
        open = true;
        changed.notify_all();
    }
};

class PrecacheManagerTest : public ::testing::Test
{
protected:
    // Clears a shut-down mark left by earlier use; without that EnsureWorld would refuse to make a
    // world.
    void SetUp() override { PrecacheManager::ResetForTests(); }
    void TearDown() override { PrecacheManager::ResetForTests(); }
};

} // namespace

TEST_F(PrecacheManagerTest, ARequestedPrecacheRunsOnceOnThePrivateWorldThread)
{
    TestPrecache spec(KUID(12, 34, 2));
    spec.PrecacheNow();
    EXPECT_EQ(spec.runs.load(), 0) << "nothing was requested";
    // A call without a request returns before Run, so it does not even create the world.
    EXPECT_EQ(PrecacheManager::GetWorldForTests(), nullptr);

    spec.RequestPrecache();
    EXPECT_TRUE(spec.IsPrecacheRequested());
    spec.PrecacheNow();
    EXPECT_EQ(spec.runs.load(), 1);
    EXPECT_TRUE(spec.onPrecacheThread.load());
    EXPECT_TRUE(spec.sawWorld.load());
    EXPECT_FALSE(spec.IsPrecacheRequested());
    ASSERT_NE(PrecacheManager::GetWorldForTests(), nullptr);
    EXPECT_STREQ(PrecacheManager::GetWorldForTests()->GetName().Text(), "PrecacheManager");
    EXPECT_EQ(PrecacheManager::GetCurrentAsset(), KUID(12, 34, 2));
    // (2 << 25) | 12 is 0x0400000C, which fills the upper 32 bits; content id 34 fills the lower
    // ones.
    EXPECT_EQ(PrecacheManager::GetCurrentAssetPacked(), (uint64_t((2u << 25) | 12u) << 32) | 34u);
    EXPECT_FALSE(PrecacheManager::IsPrecacheThread());

    spec.PrecacheNow();
    EXPECT_EQ(spec.runs.load(), 1) << "a second call without a new request";
    EXPECT_EQ(PrecacheManager::GetPendingCount(), 0);
}

TEST_F(PrecacheManagerTest, TwoThreadsPrecacheOneAfterTheOtherAndThePendingCountReturnsToZero)
{
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto work = [&] {
        // A result above 1 means another precache is inside at the same moment. The yield below
        // gives a second one the chance to enter if nothing kept them apart.
        if (++inside > 1)
            ++overlaps;
        std::this_thread::yield();
        --inside;
    };
    constexpr int kRounds = 20;
    // Held by pointer because a PrecacheInstance cannot be copied or moved.
    std::vector<std::unique_ptr<TestPrecache>> specs;
    for (int i = 0; i < 2 * kRounds; ++i)
        specs.push_back(std::make_unique<TestPrecache>(KUID(1, i, 0), work));
    std::atomic<int> go{0};
    auto requester = [&](int first) {
        ++go;
        // Each thread spins until both have arrived, so their requests really compete. One then
        // takes the even indices and the other the odd ones, 20 specs each, and no spec is shared.
        while (go.load() < 2)
            std::this_thread::yield();
        for (int i = first; i < 2 * kRounds; i += 2) {
            specs[size_t(i)]->RequestPrecache();
            specs[size_t(i)]->PrecacheNow();
        }
    };
    std::thread a(requester, 0);
    std::thread b(requester, 1);
    a.join();
    b.join();
    for (const auto& spec : specs) {
        EXPECT_EQ(spec->runs.load(), 1);
        EXPECT_TRUE(spec->onPrecacheThread.load());
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(PrecacheManager::GetPendingCount(), 0);
}

TEST_F(PrecacheManagerTest, APrecacheAskedForFromInsideAJobRunsInlineWithoutDeadlock)
{
    std::atomic<int64_t> pendingInside{0};
    TestPrecache inner(KUID(5, 6, 0), [&] { pendingInside = PrecacheManager::GetPendingCount(); });
    TestPrecache outer(KUID(5, 5, 0), [&] {
        inner.RequestPrecache();
        inner.PrecacheNow();
    });
    outer.RequestPrecache();
    auto done = std::async(std::launch::async, [&] { outer.PrecacheNow(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(inner.runs.load(), 1);
    EXPECT_TRUE(inner.onPrecacheThread.load());
    // The outer request is still counted on the asking thread while the inner one adds its own on
    // the precache thread, hence 2.
    EXPECT_EQ(pendingInside.load(), 2);
    EXPECT_EQ(PrecacheManager::GetPendingCount(), 0);
}

TEST_F(PrecacheManagerTest, AfterShutdownNoWorldIsMadeAndRequestsAreDropped)
{
    PrecacheManager::Shutdown();
    EXPECT_FALSE(PrecacheManager::EnsureWorld());
    TestPrecache spec(KUID(7, 7, 0));
    spec.RequestPrecache();
    spec.PrecacheNow();
    EXPECT_EQ(spec.runs.load(), 0);
    // The mark is taken before the world is looked for, so a dropped request does not stay pending
    // on the spec.
    EXPECT_FALSE(spec.IsPrecacheRequested());
    EXPECT_EQ(PrecacheManager::GetWorldForTests(), nullptr);
    EXPECT_EQ(PrecacheManager::GetPendingCount(), 0);
}

TEST_F(PrecacheManagerTest, ShutdownWithAJobRunningAndOneQueuedLeavesNoWaiterBehind)
{
    Gate gate;
    TestPrecache slow(KUID(8, 1, 0), [&] { gate.Reach(); });
    TestPrecache queued(KUID(8, 2, 0));
    slow.RequestPrecache();
    queued.RequestPrecache();
    auto first = std::async(std::launch::async, [&] { slow.PrecacheNow(); });
    // Makes sure the slow job already occupies the world's thread before the second request is
    // made.
    ASSERT_TRUE(gate.WaitReached());
    auto second = std::async(std::launch::async, [&] { queued.PrecacheNow(); });
    // The second request is queued (or about to be) behind the first.
    while (PrecacheManager::GetPendingCount() < 2)
        std::this_thread::yield();
    auto shutdown = std::async(std::launch::async, [] { PrecacheManager::Shutdown(); });
    // Shutdown cannot finish while the slow job is blocked, so the gate has to open before the
    // waits below.
    gate.Open();
    EXPECT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(shutdown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(PrecacheManager::GetPendingCount(), 0);
    EXPECT_FALSE(PrecacheManager::EnsureWorld());
}
