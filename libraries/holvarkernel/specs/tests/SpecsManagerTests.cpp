/*
 * Exercises the life of a spec in SpecsManager: lookup, background or direct loading,
 * initialisation, caching, idle purging and the final Clear. Assets are written to the fixture's
 * folder for tests that load by KUID, while CreateSpec takes configuration text directly and needs
 * no asset. The use count held by SpecReference decides what a purge may delete, so many tests
 * release references at exact points and then compare use counts, spec counts or the live count.
 * Probe and marked specs are local classes that make link failure, re-entry and the choice of
 * factory visible. The last test runs lookups, loads and purges from several threads at once.
 */
#include "SpecsTestSupport.h"

#include "EngineLogCapture.h"
#include "manager/KOBSpecLookup.h"
#include "manager/MWSpecFactory.h"
#include "time/CXTestClock.h"
#include "workers/KOBPumpMainThread.h"

#include <atomic>
#include <thread>

namespace {

using specstest::SpecsFixture;

// The second number also names the asset: AddAsset(kA, ...) records it as "Asset 1", which the
// description tests expect.
const KUID kA(501, 1, 0);
const KUID kB(501, 2, 0);
const KUID kC(501, 3, 0);

// Specs whose link fails, or whose Init asks for its own initialisation.
class ProbeSpec : public HolvarBaseSpec
{
public:
    ProbeSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
        : HolvarBaseSpec(kuid, accessor, config)
    {
    }
    void Init() override
    {
        HolvarBaseSpec::Init();
        // The inner call comes while the outer initialisation is still running. Its answer is
        // stored rather than checked here, because the test reads it after the outer call returns.
        if (m_config.GetInt(TagContainer::MakeTagName("reenter"), 0))
            innerResult = EnsureInitialised(this) ? 1 : 0;
    }
    // Linking succeeds unless the text says "links 0", so a probe without the tag behaves like an
    // ordinary spec.
    bool LinkSpecs() override { return m_config.GetInt(TagContainer::MakeTagName("links"), 1) != 0; }
    // -1 means Init never asked, 0 that the inner call answered false, 1 that it answered true.
    int innerResult = -1;
};

class ProbeFactory final : public MWSpecFactory
{
public:
    ProbeFactory() : MWSpecFactory("probe") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        return new ProbeSpec(kuid, accessor, config);
    }
};

class SpecsManagerTest : public SpecsFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp creates the manager, so it has to run before the probe factory can be
        // registered.
        SpecsFixture::SetUp();
        manager->RegisterFactory(new ProbeFactory());
    }
};

TEST_F(SpecsManagerTest, ANonWaitingGetIsEmptyThenReadyAfterTheBackgroundLoad)
{
    AddAsset(kA, "kind \"mesh\"\n");
    // Starts as true so that the check below proves the call cleared it. An empty result with
    // failed false means "not yet", as opposed to "cannot be had".
    bool failed = true;
    SpecReference first = manager->GetSpec(kA, nullptr, false, &failed);
    EXPECT_FALSE(first);
    EXPECT_FALSE(failed);
    // Without this wait the second get could still come before the background load is done and be
    // empty again.
    ASSERT_TRUE(manager->WaitForBackgroundLoads(5000));
    SpecReference ready = manager->GetSpec(kA, nullptr, false, &failed);
    ASSERT_TRUE(ready);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(ready.As<MeshObjectSpec>());
    EXPECT_TRUE(ready->IsValid());
    EXPECT_STREQ(ready.As<HolvarBaseSpec>()->GetDescription().Text(), "<kuid:501:1> \"Asset 1\"");
    // A type test that rejects the ready spec reports failure; the spec stays.
    SpecReference wrong = manager->GetSpec(kA, &SpecTypeTestFor<TextureSpec>, false, &failed);
    EXPECT_FALSE(wrong);
    EXPECT_TRUE(failed);
    EXPECT_EQ(manager->GetCachedSpec(kA).Get(), ready.Get());
}

TEST_F(SpecsManagerTest, AFailedBackgroundLoadIsRetriedOnceRecordsChange)
{
    bool failed = false;
    // kB has no asset yet, but the first get cannot know that: it queues the load and reports no
    // failure.
    EXPECT_FALSE(manager->GetSpec(kB, nullptr, false, &failed));
    EXPECT_FALSE(failed);
    ASSERT_TRUE(manager->WaitForBackgroundLoads(5000));
    // Unknown: remembered as failed, reported at once, queued no more.
    EXPECT_FALSE(manager->GetSpec(kB, nullptr, false, &failed));
    EXPECT_TRUE(failed);
    manager->RequestBackgroundLoad(kB, &failed);
    EXPECT_TRUE(failed);

    AddAsset(kB, "kind \"texture\"\n");
    // The asset exists from here on, yet the remembered failure still answers, because this change
    // does not make the manager forget it.
    manager->OnDatabaseChange(64); // settings only: still failed
    manager->RequestBackgroundLoad(kB, &failed);
    EXPECT_TRUE(failed);
    // Each pass runs the whole path: a change, an empty get that queues, the wait, then the loaded
    // spec.
    for (const uint32_t bits : {1u, 2u}) {
        manager->OnDatabaseChange(bits);
        EXPECT_FALSE(manager->GetSpec(kB, nullptr, false, &failed));
        EXPECT_FALSE(failed) << bits;
        ASSERT_TRUE(manager->WaitForBackgroundLoads(5000));
        SpecReference spec = manager->GetSpec(kB, nullptr, false, &failed);
        EXPECT_TRUE(spec.As<TextureSpec>()) << bits;
        EXPECT_FALSE(failed);
        // Dropping takes the spec out of the cache and the purge deletes it, so the next pass
        // starts with an empty get again instead of finding the spec.
        manager->DropSpec(spec);
        manager->PurgeUnusedSpecs(0);
    }
}

TEST_F(SpecsManagerTest, SuspendedLoadingQueuesNothing)
{
    AddAsset(kA, "kind \"mesh\"\n");
    manager->SetSuspendLoading(true);
    bool failed = true;
    // The second get shows that the first left no failure behind: both are empty with failed
    // false. The wait then finds nothing to load and the cache stays empty.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(manager->GetSpec(kA, nullptr, false, &failed));
    EXPECT_FALSE(failed);
    ASSERT_TRUE(manager->WaitForBackgroundLoads(5000));
    EXPECT_FALSE(manager->GetCachedSpec(kA));
    manager->SetSuspendLoading(false);
    // The requests made while suspended are not replayed. Loading starts with this new get, which
    // is empty itself, and the spec is there after the wait.
    EXPECT_FALSE(manager->GetSpec(kA, nullptr, false, &failed));
    ASSERT_TRUE(manager->WaitForBackgroundLoads(5000));
    EXPECT_TRUE(manager->GetSpec(kA, nullptr, false, &failed));
}

TEST_F(SpecsManagerTest, AWaitingGetLoadsOnTheCallingThread)
{
    AddAsset(kA, "kind \"mojunction\"\n");
    bool failed = true;
    SpecReference spec = manager->GetSpec(kA, nullptr, true, &failed);
    ASSERT_TRUE(spec.As<MOJunctionSpec>());
    EXPECT_FALSE(failed);
    // The caller's reference is the one use; the manager's cache does not count as a use, or the
    // spec could never become idle.
    EXPECT_EQ(spec->GetUseCount(), 1u);
    // The type test for MOTracksideSpec accepts the MOJunctionSpec, so the same object comes back
    // and the second reference raises the count to 2.
    SpecReference again = manager->GetSpec(kA, &SpecTypeTestFor<MOTracksideSpec>, true, &failed);
    EXPECT_EQ(again.Get(), spec.Get());
    EXPECT_EQ(spec->GetUseCount(), 2u);
    EXPECT_FALSE(manager->GetSpec(kC, nullptr, true, &failed));
    EXPECT_TRUE(failed);
    // The failed lookup is remembered: the non-waiting get reports it at once.
    EXPECT_FALSE(manager->GetSpec(kC, nullptr, false, &failed));
    EXPECT_TRUE(failed);
}

TEST_F(SpecsManagerTest, AnIdleSpecDiesThirtyOneSecondsAfterItsLastUse)
{
    CXTestClock clock;
    // The clock is installed before the specs are created, so their use times and the later purges
    // are measured on the same clock.
    clock.Install();
    KOBPumpMainThread();
    SpecReference idle = manager->CreateSpec(kA, nullptr, Config("kind \"mesh\"\n"));
    SpecReference held = manager->CreateSpec(kB, nullptr, Config("kind \"mesh\"\n"));
    ASSERT_TRUE(idle && held);
    // The baseline is taken with both specs alive, so live - 1 means idle is gone and live - 2
    // that held is gone too.
    const int64_t live = SpecsManager::LiveSpecCount();
    idle.Release();
    clock.AdvanceMillis(30900);
    KOBPumpMainThread();
    EXPECT_FALSE(manager->PurgeUnusedSpecs(60));
    EXPECT_EQ(manager->GetSpecCount(), 2u);
    // 30900 + 101 = 31001 ms since the release, just past the limit. held is as old but still has
    // a reference, so one spec remains.
    clock.AdvanceMillis(101);
    KOBPumpMainThread();
    EXPECT_TRUE(manager->PurgeUnusedSpecs(60));
    EXPECT_FALSE(manager->GetCachedSpec(kA));
    EXPECT_EQ(manager->GetSpecCount(), 1u);
    EXPECT_EQ(SpecsManager::LiveSpecCount(), live - 1);
    // Every use stamps the time again: a spec looked at 30 s ago stays.
    SpecReference looked = manager->CreateSpec(kC, nullptr, Config("kind \"mesh\"\n"));
    looked.Release();
    clock.AdvanceMillis(20000);
    KOBPumpMainThread();
    // Getting and releasing at once leaves the count at zero but renews the use time. After the
    // next 20000 ms the first release is 40000 ms old and this use 20000, so the spec stays; 11100
    // more make 31100 and it goes.
    manager->GetCachedSpec(kC).Release();
    clock.AdvanceMillis(20000);
    KOBPumpMainThread();
    EXPECT_FALSE(manager->PurgeUnusedSpecs(60));
    clock.AdvanceMillis(11100);
    KOBPumpMainThread();
    EXPECT_TRUE(manager->PurgeUnusedSpecs(60));
    // A spec in use is never deleted, even at idle 0.
    clock.AdvanceMillis(1000000);
    KOBPumpMainThread();
    EXPECT_FALSE(manager->PurgeUnusedSpecs(0));
    EXPECT_EQ(manager->GetCachedSpec(kB).Get(), held.Get());
    // With its last use gone the same purge at idle 0 takes the spec at once, with no time to wait
    // out.
    held.Release();
    EXPECT_TRUE(manager->PurgeUnusedSpecs(0));
    EXPECT_EQ(SpecsManager::LiveSpecCount(), live - 2);
    // Suspended loading stops the timed purge, not the one at idle 0.
    SpecReference last = manager->CreateSpec(kC, nullptr, Config("kind \"mesh\"\n"));
    last.Release();
    manager->SetSuspendLoading(true);
    clock.AdvanceMillis(100000);
    KOBPumpMainThread();
    EXPECT_FALSE(manager->PurgeUnusedSpecs(60));
    EXPECT_TRUE(manager->PurgeUnusedSpecs(0));
    manager->SetSuspendLoading(false);
    clock.Uninstall();
}

TEST_F(SpecsManagerTest, TwoThreadsCreatingOneKUIDShareOneSpec)
{
    const int64_t live = SpecsManager::LiveSpecCount();
    SpecReference results[2];
    std::atomic<int> ready{0};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            ready.fetch_add(1);
            // Each thread waits until both have started, so the two CreateSpec calls overlap as
            // closely as possible. Each writes its own slot of results, which is read after the
            // joins.
            while (ready.load() < 2)
                std::this_thread::yield();
            results[i] = manager->CreateSpec(kA, nullptr, Config("kind \"mesh\"\n"));
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0].Get(), results[1].Get());
    EXPECT_EQ(results[0]->GetUseCount(), 2u);
    // One live spec more than before: whichever way the race went, no second object is left over.
    EXPECT_EQ(SpecsManager::LiveSpecCount(), live + 1);
    EXPECT_EQ(manager->GetSpecCount(), 1u);
}

TEST_F(SpecsManagerTest, ASpecThatFailsToLinkLeavesTheCacheUntilClear)
{
    const int64_t live = SpecsManager::LiveSpecCount();
    SpecReference spec = manager->CreateSpec(kA, nullptr, Config("kind \"probe\"\nlinks 0\n"));
    ASSERT_TRUE(spec.As<ProbeSpec>());
    // True says that the initialisation has run, not that it succeeded. IsValid carries the
    // outcome, so callers have to ask both.
    EXPECT_TRUE(MarrowinSpec::EnsureInitialised(spec.Get()));
    EXPECT_FALSE(spec->IsValid());
    EXPECT_TRUE(spec->IsInitialised());
    EXPECT_FALSE(manager->GetCachedSpec(kA));
    // The failed spec has left the cache but is still owned by the manager, which counts it
    // separately.
    EXPECT_EQ(manager->GetFailedSpecCount(), 1u);
    spec.Release();
    EXPECT_FALSE(manager->PurgeUnusedSpecs(0)); // failed specs wait for Clear
    // A new request builds a new spec.
    SpecReference fresh = manager->CreateSpec(kA, nullptr, Config("kind \"probe\"\n"));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(MarrowinSpec::EnsureInitialised(fresh.Get()));
    EXPECT_TRUE(fresh->IsValid());
    EXPECT_EQ(manager->FindReadySpec(kA).Get(), fresh.Get());
    // Released before the Clear so that no spec is in use then. The live count must return to its
    // starting value, with both the failed and the fresh spec gone.
    fresh.Release();
    manager->Clear();
    EXPECT_EQ(SpecsManager::LiveSpecCount(), live);
    // An empty manager makes TearDown skip its own Clear, which has already been done here.
    manager.reset();
}

TEST_F(SpecsManagerTest, InitialisationReenteredFromInitAnswersFalse)
{
    SpecReference spec = manager->CreateSpec(kA, nullptr, Config("kind \"probe\"\nreenter 1\n"));
    ASSERT_TRUE(spec.As<ProbeSpec>());
    EXPECT_FALSE(manager->FindReadySpec(kA)); // not initialised yet
    EXPECT_TRUE(MarrowinSpec::EnsureInitialised(spec.Get()));
    // The inner call got false instead of running Init again or waiting for itself; the outer call
    // still finished with true.
    EXPECT_EQ(spec.As<ProbeSpec>()->innerResult, 0);
    // A repeated call on an initialised spec answers true as well.
    EXPECT_TRUE(MarrowinSpec::EnsureInitialised(spec.Get()));
    EXPECT_TRUE(manager->FindReadySpec(kA));
}

TEST_F(SpecsManagerTest, UncachedAndDroppedSpecsStayWithTheirHolders)
{
    SpecReference spec = manager->CreateSpec(kA, nullptr, Config("kind \"mesh\"\n"));
    MarrowinSpec::EnsureInitialised(spec.Get());
    // The watcher holds no use. Uncaching empties it although the spec lives on through the
    // reference in spec.
    CXSafePointer<MarrowinSpec> watcher(spec.Get());
    manager->UncacheKUID(kA);
    EXPECT_FALSE(watcher.Get());
    EXPECT_FALSE(manager->GetCachedSpec(kA));
    SpecReference fresh = manager->CreateSpec(kA, nullptr, Config("kind \"mesh\"\n"));
    EXPECT_NE(fresh.Get(), spec.Get());
    EXPECT_TRUE(spec->IsValid()); // the holder keeps using the old one
    // The uncached spec still counts until it is deleted, so the old and the fresh one make 2.
    EXPECT_EQ(manager->GetSpecCount(), 2u);
    // DropSpec also empties the reference passed to it, so fresh cannot be used afterwards.
    manager->DropSpec(fresh);
    EXPECT_FALSE(fresh);
    EXPECT_FALSE(manager->GetCachedSpec(kA));
    spec.Release();
    EXPECT_TRUE(manager->PurgeUnusedSpecs(0));
    EXPECT_EQ(manager->GetSpecCount(), 0u);
}

TEST_F(SpecsManagerTest, DescribeKUIDAndTheKUIDsNeverCached)
{
    EXPECT_STREQ(DescribeKUID(KUID::Null()).Text(), "<NULL>");
    EXPECT_STREQ(DescribeKUID(KUID::Temporary()).Text(), "<KUID:TEMPORARY>");
    // No asset has been added yet, so the description is the bare KUID; once the asset is loaded
    // its name follows in quotes.
    EXPECT_STREQ(DescribeKUID(kA).Text(), "<kuid:501:1>");
    AddAsset(kA, "kind \"mesh\"\n");
    SpecReference spec = manager->GetSpec(kA, nullptr, true, nullptr);
    ASSERT_TRUE(spec);
    EXPECT_STREQ(DescribeKUID(kA).Text(), "<kuid:501:1> \"Asset 1\"");
    EXPECT_EQ(spec->GetUseCount(), 1u); // the description's reference went at once
    for (const KUID& kuid : {KUID::Null(), KUID::Temporary()}) {
        SpecReference made = manager->CreateSpec(kuid, nullptr, Config("kind \"mesh\"\n"));
        EXPECT_FALSE(manager->GetCachedSpec(kuid));
        // Creation may give nothing for these two KUIDs. If it gives a spec, one with the null
        // KUID must not become valid; the temporary one may.
        if (made) {
            MarrowinSpec::EnsureInitialised(made.Get());
            EXPECT_FALSE(made->IsValid() && made->IsNullKUID());
        }
    }
}

TEST_F(SpecsManagerTest, ClearReportsSpecsStillInUse)
{
    SpecReference leaked = manager->CreateSpec(kA, nullptr, Config("kind \"mesh\"\n"));
    // The capture has to exist before Clear, which writes the lines counted below.
    EngineLogCapture log;
    manager->Clear();
    EXPECT_EQ(log.Count("Leaked specs:"), 1u);
    // Neither the configuration nor an asset gives kA a name here, so the quotes are empty.
    EXPECT_EQ(log.Count("(   1) - <kuid:501:1> \"\""), 1u);
    EXPECT_EQ(log.Count("SpecsManager::Clear> leaked specs at exit"), 1u);
    // Clear also removes the factories, so this manager cannot make specs of the registered kinds
    // afterwards.
    EXPECT_EQ(manager->GetFactoryCount(), 0u);
    // The holder's release after the clear still works; a purge then frees it.
    leaked.Release();
    EXPECT_TRUE(manager->PurgeUnusedSpecs(0));
    manager.reset();
}

// Specs that say which factory made them.
class MarkedSpec final : public HolvarBaseSpec
{
public:
    MarkedSpec(const KUID& kuid, const TagContainer& config, int by) : HolvarBaseSpec(kuid, nullptr, config), maker(by) {}
    const int maker;
};

class MarkedFactory final : public MWSpecFactory
{
public:
    // Two of these share the kind "marked" and differ in their mark, so the spec's maker tells
    // which one the manager chose.
    explicit MarkedFactory(int mark) : MWSpecFactory("marked"), m_mark(mark) {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor*, const TagContainer& config) override
    {
        return new MarkedSpec(kuid, config, m_mark);
    }

private:
    const int m_mark;
};

// The first factory of a kind in the manager's order serves it; a new order
// is taken only whole (every registered factory listed once), at once.
TEST_F(SpecsManagerTest, AKindIsServedByTheFirstFactoryOfTheOrderAndOnlyAWholeOrderIsTaken)
{
    // A copy of the factories present before the two marked ones. Registering appends, so the
    // expected list is this one, then one, then two.
    const std::vector<MWSpecFactory*> base = manager->GetFactories();
    auto* one = new MarkedFactory(1);
    auto* two = new MarkedFactory(2);
    manager->RegisterFactory(one);
    manager->RegisterFactory(two);
    std::vector<MWSpecFactory*> registered = base;
    registered.push_back(one);
    registered.push_back(two);
    EXPECT_EQ(manager->GetFactories(), registered);
    // The base ones and then these.
    const auto with = [&](std::vector<MWSpecFactory*> tail) {
        std::vector<MWSpecFactory*> order = base;
        order.insert(order.end(), tail.begin(), tail.end());
        return order;
    };
    // Each probe of the order uses a new KUID, from 501:10 up; a used one could return a cached
    // spec with the earlier maker.
    uint32_t next = 10;
    const auto madeBy = [&] {
        SpecReference spec = manager->CreateSpec(KUID(501, next++, 0), nullptr, Config("kind \"marked\"\n"));
        const auto* marked = spec.As<MarkedSpec>();
        // 0 stands for a spec that no marked factory made and matches none of the expected values.
        const int maker = marked ? marked->maker : 0;
        manager->DropSpec(spec);
        return maker;
    };
    EXPECT_EQ(madeBy(), 1);

    // The cases run in turn on one manager, so a refused order leaves the maker of the last
    // accepted one: 2 from the first case through all refusals, then 1. "one twice" has the right
    // length but lacks two, so comparing lengths alone would let it through.
    const struct
    {
        const char* what;
        std::vector<MWSpecFactory*> order;
        bool taken;
        int maker;
    } cases[] = {
        {"the second ahead", with({two, one}), true, 2},
        {"one left out", with({one}), false, 2},
        {"one twice", with({one, one}), false, 2},
        {"a stranger", with({one, two, nullptr}), false, 2},
        {"one more than registered", with({two, one, one}), false, 2},
        {"the base ones after", [&] {
             std::vector<MWSpecFactory*> order = {one, two};
             order.insert(order.end(), base.begin(), base.end());
             return order;
         }(), true, 1},
    };
    for (const auto& c : cases) {
        // Copied before the attempt, because a refused order must leave the list exactly as it
        // was.
        const std::vector<MWSpecFactory*> before = manager->GetFactories();
        EngineLogCapture log;
        EXPECT_EQ(manager->OrderFactories(c.order), c.taken) << c.what;
        EXPECT_EQ(log.Count("SpecsManager::OrderFactories> the order does not list each registered factory once"),
                  c.taken ? 0u : 1u)
            << c.what;
        EXPECT_EQ(madeBy(), c.maker) << c.what;
        EXPECT_EQ(manager->GetFactories(), c.taken ? c.order : before) << c.what;
    }
    manager->PurgeUnusedSpecs(0);
}

TEST_F(SpecsManagerTest, TextureGroupLookupCountsItsUseAndRefusesOtherKinds)
{
    AddAsset(kA, "kind \"texture-group\"\n");
    AddAsset(kB, "kind \"scenery\"\n");
    SpecReference scenery = manager->GetSpec(kB, nullptr, true, nullptr);
    ASSERT_TRUE(scenery);
    // The count is compared after the refused lookup: a use taken for the type test must be given
    // back, or the scenery could never be purged.
    const uint32_t sceneryUses = scenery->GetUseCount();
    SpecReference none;
    EXPECT_FALSE(GetSpecFromAsset(none, kB, 0));
    EXPECT_EQ(scenery->GetUseCount(), sceneryUses);
    // Refused for its kind, the asset still serves callers without the test.
    bool failed = true;
    EXPECT_EQ(manager->GetSpec(kB, nullptr, false, &failed).Get(), scenery.Get());
    EXPECT_FALSE(failed);

    SpecReference first;
    SpecReference second;
    GetSpecFromAsset(first, kA, 0);
    GetSpecFromAsset(second, kA, 0);
    ASSERT_TRUE(first.As<TextureGroupSpec>());
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->GetUseCount(), 2u);
    // A plain pointer adds no use, so the count can be read after both references are gone. The
    // object is still there because an idle spec waits for a purge and none runs here.
    MarrowinSpec* spec = first.Get();
    first.Release();
    second.Release();
    EXPECT_EQ(spec->GetUseCount(), 0u);
}

} // namespace

namespace {

TEST_F(SpecsManagerTest, LookupsLoadsAndPurgesFromManyThreadsAgree)
{
    std::vector<KUID> kuids;
    for (int32_t i = 0; i < 24; ++i) {
        kuids.push_back(KUID(502, i + 1, 0));
        // Indices divisible by 3 are probes that fail to link: 8 of the 24. The other 16 are
        // meshes.
        AddAsset(kuids.back(), i % 3 ? "kind \"mesh\"\n" : "kind \"probe\"\nlinks 0\n");
    }
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    // At idle 0 a spec can be deleted as soon as its last reference goes, so the lookups below
    // keep meeting deletions. It runs until the background loads are done.
    std::thread purger([&] {
        while (!stop.load()) {
            manager->PurgeUnusedSpecs(0);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t)
        users.emplace_back([&, t] {
            for (int round = 0; round < 12; ++round)
                for (size_t i = t; i < kuids.size(); i += 2) {
                    bool failed = false;
                    SpecReference spec = manager->GetSpec(kuids[i], nullptr, round % 2 == 0, &failed);
                    if (spec) {
                        EXPECT_EQ(spec->GetKUID(), kuids[i]);
                        // Whatever the timing, a returned spec has to be the requested one and
                        // valid; a probe that failed to link must not get out.
                        EXPECT_TRUE(spec->IsValid());
                        ready.fetch_add(1);
                    }
                }
        });
    for (std::thread& user : users)
        user.join();
    ASSERT_TRUE(manager->WaitForBackgroundLoads(5000));
    stop.store(true);
    purger.join();
    // How many lookups succeed depends on the timing, so it is enough that some did. The exact
    // outcome is checked below, once the other threads have ended.
    EXPECT_GT(ready.load(), 0);
    // Every mesh loads, every probe fails to link and is reported failed.
    for (size_t i = 0; i < kuids.size(); ++i) {
        bool failed = false;
        SpecReference spec = manager->GetSpec(kuids[i], nullptr, true, &failed);
        EXPECT_EQ(bool(spec), i % 3 != 0) << i;
        EXPECT_EQ(failed, i % 3 == 0) << i;
    }
}

} // namespace
