/*
 * Checks when listed resources are released, using a clock that moves only when a test advances
 * it. Each test lists counting resources, moves the clock, runs the timed or the shutdown sweep
 * and reads how often Release ran. The list outlives a single test, so the fixture empties it
 * first. A newly listed resource counts as touched, so a timed sweep must clear that touch before
 * a later one can release it.
 */
#include "lifetime/AutoReleasingResource.h"
#include "time/CXTestClock.h"
#include "workers/KOBPumpMainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts its releases; the data it "holds" goes with each.
class CountingResource : public AutoReleasingResource
{
public:
    int32_t Release() override
    {
        // No base Release is called here, so the override takes itself off the list; the tests
        // check IsListed right after a sweep.
        RemoveFromReleaseList();
        ++releases;
        return 1;
    }
    int32_t releases = 0;
};

class ReleaseSweep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.Install();
        KOBPumpMainThread();
        // Leftovers of an earlier test go first, so the counts below are ours.
        ReleaseAllUnusedResources();
    }
    void TearDown() override { m_clock.Uninstall(); }

    // Moves the application clock on by whole milliseconds.
    void Advance(int64_t millis)
    {
        m_clock.AdvanceMillis(millis);
        // The pump follows each change of the clock, so that the sweeps called next work with the
        // new time.
        KOBPumpMainThread();
    }

    CXTestClock m_clock;
};

} // namespace

TEST_F(ReleaseSweep, AResourceGoesOnlyAfterMoreThanTenSecondsUntouchedAndUnused)
{
    CountingResource r;
    // Any value other than 1.0 will do: it makes the reset visible after the release.
    r.SetFactor(3.5f);
    r.AddToReleaseList();
    EXPECT_TRUE(r.IsListed());
    EXPECT_TRUE(r.IsTouched());
    ReleaseUnusedResources(); // clears the touch only
    EXPECT_FALSE(r.IsTouched());
    EXPECT_TRUE(r.IsListed());
    Advance(10000);
    ReleaseUnusedResources(); // exactly 10.0 s: not enough
    EXPECT_TRUE(r.IsListed());
    EXPECT_EQ(r.releases, 0);
    Advance(1);
    ReleaseUnusedResources();
    EXPECT_FALSE(r.IsListed());
    EXPECT_EQ(r.releases, 1);
    EXPECT_EQ(r.GetFactor(), 1.0f) << "a release resets the owner's factor";
    // Loaded again, released again.
    r.AddToReleaseList();
    // Listing set the touch again, so although 20 s have passed the first sweep only clears it and
    // the second releases.
    Advance(20000);
    ReleaseUnusedResources();
    ReleaseUnusedResources();
    EXPECT_EQ(r.releases, 2);
}

// The clock's reading when a resource is stamped is whatever the process has
// run for; the rule must not round differently at one reading than another.
TEST_F(ReleaseSweep, TheTenSecondBoundaryHoldsToTheNanosecondAtEveryReading)
{
    // The clock is not rewound between passes, so the offsets add up: the second stamp falls 1 +
    // 10,000,000,001 + 999 ns after the first pass began.
    const int64_t offsets[] = {1,          999,         123456789,   1234567891,  9876543210,
                               37700000001, 61000000007, 99999999999, 250000000013, 3600123456789};
    for (const int64_t offset : offsets) {
        m_clock.AdvanceNanos(offset);
        KOBPumpMainThread();
        CountingResource r;
        r.AddToReleaseList();
        ReleaseUnusedResources(); // takes the touch
        m_clock.AdvanceNanos(AutoReleasingResource::kIdleNanos);
        KOBPumpMainThread();
        ReleaseUnusedResources();
        EXPECT_EQ(r.releases, 0) << "exactly 10 s after a stamp at +" << offset << " ns";
        m_clock.AdvanceNanos(1);
        KOBPumpMainThread();
        ReleaseUnusedResources();
        EXPECT_EQ(r.releases, 1) << "10 s and 1 ns after a stamp at +" << offset << " ns";
    }
}

TEST_F(ReleaseSweep, AResourceWithUsersIsNeverReleasedByEitherSweep)
{
    CountingResource r;
    r.AddToReleaseList();
    r.AddUse(1);
    // 1000 s is far beyond the limit and the first sweep clears the touch, so from the second
    // sweep on only the use count holds the resource.
    Advance(1000000);
    ReleaseUnusedResources();
    ReleaseUnusedResources();
    ReleaseAllUnusedResources();
    EXPECT_TRUE(r.IsListed());
    EXPECT_EQ(r.releases, 0);
    r.AddUse(-1);
    ReleaseAllUnusedResources();
    EXPECT_EQ(r.releases, 1);
    EXPECT_FALSE(r.IsListed());
}

TEST_F(ReleaseSweep, ATouchBetweenSweepsBuysAtLeastOneMoreSweep)
{
    CountingResource r;
    r.AddToReleaseList();
    ReleaseUnusedResources();
    Advance(30000);
    // After 30 s with its first touch already cleared, the resource would go in the next sweep;
    // this touch alone keeps it.
    r.Touch();
    ReleaseUnusedResources();
    EXPECT_EQ(r.releases, 0) << "touched since the last sweep";
    ReleaseUnusedResources();
    EXPECT_EQ(r.releases, 0) << "the touch restamped the last use";
    Advance(10500);
    ReleaseUnusedResources();
    EXPECT_EQ(r.releases, 1);
}

TEST_F(ReleaseSweep, ListingTwiceKeepsThePlaceAndOnlyRestamps)
{
    CountingResource a, b;
    a.AddToReleaseList();
    b.AddToReleaseList();
    EXPECT_EQ(CountListedResources(), 2u);
    Advance(5000);
    // Both were stamped at the same reading, so relisting a 5 s later puts its stamp exactly
    // 5,000,000,000 ns ahead of b's.
    a.AddToReleaseList();
    EXPECT_EQ(CountListedResources(), 2u);
    EXPECT_EQ(a.GetLastUseNanos(), b.GetLastUseNanos() + 5'000'000'000);
    a.RemoveFromReleaseList();
    a.RemoveFromReleaseList(); // unlisted: nothing
    EXPECT_FALSE(a.IsListed());
    EXPECT_TRUE(b.IsListed());
    EXPECT_EQ(CountListedResources(), 1u);
}

TEST_F(ReleaseSweep, TheShutdownSweepTakesEveryUnusedResourceEvenJustTouched)
{
    CountingResource a, b, c;
    a.AddToReleaseList();
    b.AddToReleaseList();
    c.AddToReleaseList();
    b.AddUse(2);
    c.Touch();
    ReleaseAllUnusedResources();
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(b.releases, 0);
    EXPECT_EQ(c.releases, 1);
    EXPECT_EQ(CountListedResources(), 1u);
    b.AddUse(-2);
}

TEST_F(ReleaseSweep, AnEmptyListSweepsToNothingAndADestroyedResourceLeavesTheList)
{
    ReleaseUnusedResources();
    ReleaseAllUnusedResources();
    EXPECT_EQ(CountListedResources(), 0u);
    {
        CountingResource gone;
        gone.AddToReleaseList();
        EXPECT_EQ(CountListedResources(), 1u);
    }
    // The destructor must unlist the resource, or the sweep below would reach an object that no
    // longer exists.
    EXPECT_EQ(CountListedResources(), 0u);
    ReleaseAllUnusedResources();
}

TEST_F(ReleaseSweep, UsesTouchesAndListingFromManyThreadsAgreeWithTheSweep)
{
    // Built at full size and never grown, so the listed elements keep their addresses.
    std::vector<CountingResource> resources(64);
    std::atomic<bool> stop{false};
    std::thread sweeper([&] {
        while (!stop.load())
            ReleaseUnusedResources();
    });
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t)
        users.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (size_t i = size_t(t); i < resources.size(); i += 3) {
                    resources[i].AddUse(1);
                    resources[i].AddToReleaseList();
                    resources[i].Touch();
                    resources[i].AddUse(-1);
                }
        });
    for (auto& u : users)
        u.join();
    // The sweeper is stopped only after the users have finished, so it runs alongside all their
    // work, and it is joined before the counts are read.
    stop.store(true);
    sweeper.join();
    for (auto& r : resources)
        EXPECT_EQ(r.GetUseCount(), 0);
    ReleaseAllUnusedResources();
    EXPECT_EQ(CountListedResources(), 0u);
}
