/*
 * Checks how a thread can take on another thread's identity as lock owner, and how that is undone.
 * One table of steps drives a single shared state, so the order of the rows matters: each row
 * starts from what the rows before it left behind.
 */
#include "sync/HolvarLockOwner.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Made-up thread ids: no running thread has them.
constexpr uint64_t kWorker = 0x7100000001ull;
constexpr uint64_t kCaller = 0x7100000002ull;
constexpr uint64_t kFirst = 0x7100000003ull;

TEST(LockOwner, LentIdentitiesAreFollowedAndGivenBack)
{
    struct Step
    {
        const char* what;
        void (*act)();
        uint64_t workerOwner;
        uint64_t callerOwner;
    };
    // With worker lent to caller and caller lent to first, the worker's owner is first: the lookup
    // follows the whole chain. When the caller's call ends, the worker falls back to caller, not
    // to itself.
    const Step steps[] = {
        {"nobody lends", [] {}, kWorker, kCaller},
        {"the worker acts for the caller", [] { EXPECT_TRUE(BeginCallOnBehalf(kWorker, kCaller)); }, kCaller, kCaller},
        {"lending the same owner again is refused", [] { EXPECT_FALSE(BeginCallOnBehalf(kWorker, kCaller)); },
         kCaller, kCaller},
        {"the caller acts for the first", [] { EXPECT_TRUE(BeginCallOnBehalf(kCaller, kFirst)); }, kFirst, kFirst},
        {"the caller's call ends", [] { EndCallOnBehalf(kCaller, kFirst); }, kCaller, kCaller},
        {"the worker's call ends", [] { EndCallOnBehalf(kWorker, kCaller); }, kWorker, kCaller},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(LockOwnerForThread(kWorker), step.workerOwner);
        EXPECT_EQ(LockOwnerForThread(kCaller), step.callerOwner);
        // This id never acts for anyone, so it stays its own owner in all rows.
        EXPECT_EQ(LockOwnerForThread(kFirst), kFirst);
    }
}

} // namespace
