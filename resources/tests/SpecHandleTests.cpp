/*
 * Checks that a spec handle counts no use of its own, lends a counted reference while the spec
 * lives and gives an empty one once it is deleted; a second test acquires on one thread while
 * another clears the spec's watchers.
 */
#include "lifetime/SpecHandle.h"
#include "manager/SpecsManager.h"
#include "spec/HolvarBaseSpec.h"
#include "time/CXTestClock.h"
#include "workers/KOBPumpMainThread.h"

#include <gtest/gtest.h>

#include <thread>

TEST(SpecHandle, AcquiringCountsAUseUntilTheSpecIsGone)
{
    CXTestClock clock;
    clock.Install();
    KOBPumpMainThread();
    auto* spec = new HolvarBaseSpec(KUID(700, 1, 0), nullptr, TagContainer());
    SpecHandle handle(spec);
    EXPECT_EQ(handle.GetKUID(), KUID(700, 1, 0));
    EXPECT_EQ(spec->GetUseCount(), 1u) << "the creator's use only: a handle holds none";
    {
        SpecReference used = handle.AcquireReference();
        ASSERT_EQ(used.Get(), spec);
        EXPECT_EQ(spec->GetUseCount(), 2u);
        // Time moves on while the use is held, so the stamp checked below is that of the release
        // and not of the acquiring.
        clock.AdvanceMillis(2500);
        KOBPumpMainThread();
    }
    EXPECT_EQ(spec->GetUseCount(), 1u);
    EXPECT_DOUBLE_EQ(spec->GetLastUseTime(), KOBApplicationClock()) << "giving the use back stamps the spec";
    SpecHandle copy = handle;
    delete spec;
    EXPECT_FALSE(handle.AcquireReference());
    EXPECT_FALSE(copy.AcquireReference());
    EXPECT_FALSE(SpecHandle().AcquireReference()) << "an unbound handle";
    EXPECT_TRUE(SpecHandle().GetKUID().IsNull());
    clock.Uninstall();
}

TEST(SpecHandle, AcquiringWhileTheWatchersAreClearedGivesTheSpecOrNothing)
{
    auto* spec = new HolvarBaseSpec(KUID(700, 2, 0), nullptr, TagContainer());
    SpecHandle handle(spec);
    // Either outcome is right for a single acquire; what must not come back is a reference to
    // something else.
    std::thread taker([&] {
        for (int i = 0; i < 1000; ++i) {
            SpecReference r = handle.AcquireReference();
            if (r) {
                EXPECT_EQ(r.Get(), spec);
            }
        }
    });
    for (int i = 0; i < 100; ++i) {
        std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
        // As the manager's sweep does before it frees a spec.
        if (i == 50)
            spec->ClearWatchers();
    }
    // Joined first, so no reference is alive when the spec is deleted and each use taken has been
    // given back.
    taker.join();
    EXPECT_EQ(spec->GetUseCount(), 1u);
    delete spec;
}
