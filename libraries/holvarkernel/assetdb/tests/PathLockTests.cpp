#include "fileops/HolvarNativeFileSystemLock.h"

#include "AssetDBTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

CXString P(const char* text)
{
    return CXString(text);
}

// Waits (bounded) until the lock table shows the condition.
template <typename Condition>
bool WaitForTable(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition(HolvarNativeFileSystemLockState()))
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Runs f on its own thread and returns its result.
template <typename F>
auto OnThread(F f)
{
    return std::async(std::launch::async, f);
}

TEST(PathLocks, OverlapIsEqualityOrAFolderAndWhatIsInsideIt)
{
    struct Case
    {
        const char* held;
        const char* wanted;
        bool blocks;
    };
    const Case cases[] = {
        {"/data/asset", "/data/assets", false},
        {"/data/assets", "/data/asset", false},
        {"/data", "/data/assets", true},
        {"/data/assets", "/data", true},
        {"/data/assets", "/data/assets", true},
        {"/data/assets", "/data/assets/x.hvarc", true},
        {"/data/assets", "/Data/assets/x.hvarc", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(HolvarLockNativeFileSystem(P(c.held)));
        // Another thread that already holds a path never waits: it is told.
        LogCapture log;
        const bool got = OnThread([&] {
                             if (!HolvarLockNativeFileSystem(P("/elsewhere/own")))
                                 return false;
                             const bool second = HolvarLockNativeFileSystem(P(c.wanted));
                             if (second)
                                 HolvarUnlockNativeFileSystem(P(c.wanted));
                             HolvarUnlockNativeFileSystem(P("/elsewhere/own"));
                             return second;
                         }).get();
        EXPECT_EQ(got, !c.blocks) << c.held << " / " << c.wanted;
        if (c.blocks) {
            EXPECT_TRUE(assetdbtest::HasLine(
                log.Take(),
                std::string("HolvarLockNativeFileSystem> possible deadlock condition, abandoning lock attempt: ") +
                    c.wanted));
        }
        HolvarUnlockNativeFileSystem(P(c.held));
    }
    EXPECT_EQ(HolvarNativeFileSystemLockState().heldPaths, 0);
}

TEST(PathLocks, AThreadHoldingNothingWaitsUntilTheFolderIsFree)
{
    ASSERT_TRUE(HolvarLockNativeFileSystem(P("/data/assets")));
    std::atomic<bool> got{false};
    std::thread b([&] {
        got = HolvarLockNativeFileSystem(P("/data/assets/x.hvarc"));
        HolvarUnlockNativeFileSystem(P("/data/assets/x.hvarc"));
    });
    ASSERT_TRUE(WaitForTable([](const HolvarNativeFileSystemLockStats& s) { return s.waitingThreads == 1; }));
    EXPECT_FALSE(got.load());
    HolvarUnlockNativeFileSystem(P("/data/assets"));
    b.join();
    EXPECT_TRUE(got.load());
}

TEST(PathLocks, LocksNestAndMustBeGivenBackAsOftenAsTaken)
{
    ASSERT_TRUE(HolvarLockNativeFileSystem(P("/n/a")));
    ASSERT_TRUE(HolvarLockNativeFileSystem(P("/n/a")));
    // Around and inside what this thread holds: its own entries never block it.
    ASSERT_TRUE(HolvarLockNativeFileSystem(P("/n"), P("/n/a/b")));
    HolvarUnlockNativeFileSystem(P("/n"));
    HolvarUnlockNativeFileSystem(P("/n/a/b"));
    HolvarUnlockNativeFileSystem(P("/n/a"));
    auto refused = [] {
        return OnThread([] {
                   if (!HolvarLockNativeFileSystem(P("/other")))
                       return true;
                   const bool got = HolvarLockNativeFileSystem(P("/n/a"));
                   if (got)
                       HolvarUnlockNativeFileSystem(P("/n/a"));
                   HolvarUnlockNativeFileSystem(P("/other"));
                   return !got;
               })
            .get();
    };
    EXPECT_TRUE(refused());
    HolvarUnlockNativeFileSystem(P("/n/a"));
    EXPECT_FALSE(refused());
}

TEST(PathLocks, UnlockingAPathNotHeldIsLoggedAndChangesNothing)
{
    ASSERT_TRUE(HolvarLockNativeFileSystem(P("/m/held")));
    LogCapture log;
    HolvarUnlockNativeFileSystem(P("/m/other"));
    EXPECT_TRUE(assetdbtest::HasLine(log.Take(), "HolvarUnlockNativeFileSystem> mismatched path: /m/other"));
    EXPECT_EQ(HolvarNativeFileSystemLockState().heldPaths, 1);
    HolvarUnlockNativeFileSystem(P("/m/held"));
    EXPECT_FALSE(HolvarLockNativeFileSystem(CXString()));
}

TEST(PathLocks, AFifthThreadWaitsEvenForAnUnrelatedPath)
{
    std::atomic<bool> release{false};
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i)
        holders.emplace_back([&, i] {
            const CXString path = CXString::Format("/four/%d", i);
            HolvarLockNativeFileSystem(path);
            while (!release.load())
                std::this_thread::yield();
            HolvarUnlockNativeFileSystem(path);
        });
    ASSERT_TRUE(WaitForTable([](const HolvarNativeFileSystemLockStats& s) { return s.holdingThreads == 4; }));
    std::atomic<bool> fifth{false};
    std::thread late([&] {
        fifth = HolvarLockNativeFileSystem(P("/unrelated"));
        HolvarUnlockNativeFileSystem(P("/unrelated"));
    });
    ASSERT_TRUE(WaitForTable([](const HolvarNativeFileSystemLockStats& s) { return s.waitingThreads == 1; }));
    EXPECT_FALSE(fifth.load());
    release = true;
    for (std::thread& t : holders)
        t.join();
    late.join();
    EXPECT_TRUE(fifth.load());
}

// Six threads lock random nested paths (one or two at a time, sometimes a
// further one while holding) for a while. Nobody may ever share an
// overlapping path, never more than four threads hold locks, and the run must
// end: a watchdog fails the program rather than letting it hang.
TEST(PathLocks, SixThreadStressNeverDeadlocksNorExceedsFourHolders)
{
    const char* paths[] = {"/s", "/s/a", "/s/a/1", "/s/a/2", "/s/b", "/s/b/1", "/t", "/t/x"};
    std::mutex shadowLock;
    std::multimap<std::string, int> shadow; // what each thread holds, by path
    std::atomic<int> holding{0};
    std::atomic<int> maxHolding{0};
    std::atomic<int> violations{0};
    std::atomic<long> locks{0};
    const auto until = std::chrono::steady_clock::now() + 1500ms;

    auto overlaps = [](const std::string& a, const std::string& b) {
        if (a.size() == b.size())
            return a == b;
        const std::string& s = a.size() < b.size() ? a : b;
        const std::string& l = a.size() < b.size() ? b : a;
        return l.compare(0, s.size(), s) == 0 && l[s.size()] == '/';
    };
    auto enter = [&](int self, const std::string& path) {
        std::lock_guard<std::mutex> hold(shadowLock);
        for (const auto& [held, owner] : shadow)
            if (owner != self && overlaps(held, path))
                ++violations;
        shadow.emplace(path, self);
    };
    auto leave = [&](int self, const std::string& path) {
        std::lock_guard<std::mutex> hold(shadowLock);
        for (auto it = shadow.lower_bound(path); it != shadow.end() && it->first == path; ++it)
            if (it->second == self) {
                shadow.erase(it);
                break;
            }
    };

    auto worker = [&](int self) {
        std::mt19937 random(uint32_t(self) * 7919u + 1);
        while (std::chrono::steady_clock::now() < until) {
            const std::string first = paths[random() % 8];
            const std::string second = (random() % 3 == 0) ? paths[random() % 8] : std::string();
            if (!HolvarLockNativeFileSystem(CXString(first.c_str()), CXString(second.c_str())))
                continue;
            const int now = ++holding;
            int seen = maxHolding.load();
            while (now > seen && !maxHolding.compare_exchange_weak(seen, now)) {
            }
            enter(self, first);
            if (!second.empty())
                enter(self, second);
            ++locks;
            // A further lock while holding: granted or refused, never waited for.
            const std::string third = paths[random() % 8];
            const bool nested = random() % 2 == 0 && HolvarLockNativeFileSystem(CXString(third.c_str()));
            if (nested)
                enter(self, third);
            std::this_thread::yield();
            if (nested) {
                leave(self, third);
                HolvarUnlockNativeFileSystem(CXString(third.c_str()));
            }
            leave(self, first);
            if (!second.empty())
                leave(self, second);
            --holding;
            HolvarUnlockNativeFileSystem(CXString(first.c_str()));
            if (!second.empty())
                HolvarUnlockNativeFileSystem(CXString(second.c_str()));
        }
    };

    std::vector<std::thread> threads;
    std::promise<void> done;
    std::thread runner([&] {
        for (int i = 0; i < 6; ++i)
            threads.emplace_back(worker, i);
        for (std::thread& t : threads)
            t.join();
        done.set_value();
    });
    if (done.get_future().wait_for(30s) != std::future_status::ready) {
        std::fprintf(stderr, "path lock stress test hung: failing instead of waiting\n");
        std::abort();
    }
    runner.join();
    EXPECT_EQ(violations.load(), 0);
    EXPECT_LE(maxHolding.load(), 4);
    EXPECT_GT(locks.load(), 100);
    EXPECT_EQ(HolvarNativeFileSystemLockState().heldPaths, 0);
    EXPECT_EQ(HolvarNativeFileSystemLockState().holdingThreads, 0);
}

} // namespace
