/*
 * Tests sharing, purging and racing in the material cache with a material that counts its own
 * deletions. Since the cache is one static table for the process, the fixture empties it after
 * each test, and counts in one test don't depend on another. Reference counts and the deletion
 * counter together show who still owns a material.
 */
#include "SharedMaterialCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

Zel::PString MaterialKey(int k)
{
    Zel::PString key;
    key.Format("material_%d", k);
    return key;
}

class TestMaterial : public DynamicReferenceCount
{
public:
    explicit TestMaterial(std::atomic<int>* deletions = nullptr) : m_deletions(deletions) {}
    ~TestMaterial() override
    {
        if (m_deletions)
            ++*m_deletions;
    }

private:
    // May be null for materials whose deletion isn't counted; otherwise the counter must outlive
    // the material.
    std::atomic<int>* m_deletions;
};

using MaterialRef = CXAutoReference<TestMaterial>;

class SharedMaterialCacheTest : public ::testing::Test
{
protected:
    void TearDown() override { SharedMaterialCache::Clear(); }
};

} // namespace

TEST_F(SharedMaterialCacheTest, TheFirstMaterialStoredUnderAKeyIsTheOneEveryoneGets)
{
    const Zel::PString key("mesh.im**body");
    EXPECT_FALSE(SharedMaterialCache::Find(key));
    MaterialRef first = MaterialRef::Adopt(new TestMaterial);
    MaterialRef second = MaterialRef::Adopt(new TestMaterial);
    EXPECT_EQ(SharedMaterialCache::FindOrAddAs(key, first).Get(), first.Get());
    EXPECT_EQ(SharedMaterialCache::FindOrAddAs(key, second).Get(), first.Get());
    EXPECT_EQ(SharedMaterialCache::FindAs<TestMaterial>(key).Get(), first.Get());
    // Ours and the cache's.
    EXPECT_EQ(first->ReferenceCount(), 2u);
    // The second material was refused, so the cache holds no reference on it.
    EXPECT_EQ(second->ReferenceCount(), 1u);
    // An empty candidate gives an empty result even though the key holds a material by now.
    EXPECT_FALSE(SharedMaterialCache::FindOrAddAs(key, MaterialRef()));
}

TEST_F(SharedMaterialCacheTest, PurgeDropsOnlyMaterialsNobodyElseHolds)
{
    std::atomic<int> deletions{0};
    MaterialRef held = MaterialRef::Adopt(new TestMaterial(&deletions));
    SharedMaterialCache::FindOrAddAs(Zel::PString("groundwall_a_m.onetex"), held);
    // The temporary reference ends with this statement, which leaves the cache as the sole owner
    // of "b", and likewise of "c" below.
    SharedMaterialCache::FindOrAddAs(Zel::PString("b"), MaterialRef::Adopt(new TestMaterial(&deletions)));
    SharedMaterialCache::FindOrAddAs(Zel::PString("c"), MaterialRef::Adopt(new TestMaterial(&deletions)));
    EXPECT_EQ(SharedMaterialCache::Count(), 3u);

    SharedMaterialCache::PurgeUnused();
    EXPECT_EQ(SharedMaterialCache::Count(), 1u);
    EXPECT_EQ(deletions.load(), 2);
    EXPECT_TRUE(SharedMaterialCache::Find(Zel::PString("groundwall_a_m.onetex")));

    held.Reset();
    // Letting go of the last outside reference deletes nothing, because the cache's own reference
    // keeps the material until the next purge.
    EXPECT_EQ(deletions.load(), 2);
    SharedMaterialCache::PurgeUnused();
    EXPECT_EQ(SharedMaterialCache::Count(), 0u);
    EXPECT_EQ(deletions.load(), 3);
}

TEST_F(SharedMaterialCacheTest, BuildersRacingForOneKeyAllUseTheFirstStored)
{
    constexpr int kThreads = 8;
    constexpr int kKeys = 50;
    std::atomic<int> deletions{0};
    std::vector<std::vector<TestMaterial*>> used(kThreads, std::vector<TestMaterial*>(kKeys));
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            // The threads wait until all eight are running, so that they reach the same keys at
            // about the same time.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int k = 0; k < kKeys; ++k) {
                const Zel::PString key = MaterialKey(k);
                MaterialRef mine = SharedMaterialCache::FindAs<TestMaterial>(key);
                if (!mine)
                    mine = SharedMaterialCache::FindOrAddAs(key, MaterialRef::Adopt(new TestMaterial(&deletions)));
                // Each thread writes its own row, so no lock is needed. The raw pointers stay
                // valid after mine is gone, because the cache keeps the stored material.
                used[size_t(t)][size_t(k)] = mine.Get();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < kKeys; ++k) {
        MaterialRef stored = SharedMaterialCache::FindAs<TestMaterial>(MaterialKey(k));
        ASSERT_TRUE(stored);
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(used[size_t(t)][size_t(k)], stored.Get());
        // Only the cache and this test hold it: the losers' candidates are gone.
        EXPECT_EQ(stored->ReferenceCount(), 2u);
    }
    EXPECT_EQ(SharedMaterialCache::Count(), size_t(kKeys));
    // How many candidates lose varies from run to run, so the purge is checked against the count
    // taken before it: 50 more deletions, one per key.
    const int losers = deletions.load();
    SharedMaterialCache::PurgeUnused();
    EXPECT_EQ(SharedMaterialCache::Count(), 0u);
    EXPECT_EQ(deletions.load(), losers + kKeys);
}
