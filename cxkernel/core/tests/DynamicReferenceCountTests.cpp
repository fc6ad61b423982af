/*
 * Checks the life of an object that counts its own references: it starts at one, and the release
 * that takes away the last reference ends it through a virtual Delete. Tracked reports its
 * destruction through a counter that lives outside the object, so the tests can still read it
 * afterwards. Further tests cover uncounted objects, counting from several threads, and counting
 * while the caller holds the lock for the object's address.
 */
#include "memory/DynamicReferenceCount.h"

#include "sync/CXKernelLocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Tracked : public DynamicReferenceCount
{
public:
    explicit Tracked(std::atomic<int>& deaths) : m_deaths(deaths) {}
    ~Tracked() override { ++m_deaths; }
    // Opens SetUncounted to the tests, which could not call it from outside if it is protected.
    void MakeUncounted() { SetUncounted(); }

private:
    std::atomic<int>& m_deaths;
};

TEST(DynamicReferenceCount, LastReleaseDeletes)
{
    std::atomic<int> deaths{0};
    auto* object = new Tracked(deaths);
    EXPECT_EQ(object->ReferenceCount(), 1u);
    object->AddRef();
    EXPECT_TRUE(object->TryAddRef());
    EXPECT_EQ(object->ReferenceCount(), 3u);
    object->Release();
    object->Release();
    EXPECT_EQ(deaths, 0);
    object->Release();
    EXPECT_EQ(deaths, 1);
}

// An uncounted object reads as 0, refuses TryAddRef and ignores Release. That is what lets it live
// on the stack, where a delete would be an error.
TEST(DynamicReferenceCount, UncountedObjectsAreLeftAlone)
{
    std::atomic<int> deaths{0};
    {
        Tracked object(deaths);
        object.MakeUncounted();
        object.AddRef();
        EXPECT_EQ(object.ReferenceCount(), 0u);
        EXPECT_FALSE(object.TryAddRef());
        object.Release();
        object.Release();
        EXPECT_EQ(object.ReferenceCount(), 0u);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1); // only its own scope ends it
}

class Pooled : public DynamicReferenceCount
{
public:
    // Static, because the object is gone by the time the test reads the count.
    static inline int deleteCalls = 0;

protected:
    // Objects may go back to a pool instead of being deleted.
    void Delete() override
    {
        ++deleteCalls;
        DynamicReferenceCount::Delete();
    }
};

TEST(DynamicReferenceCount, ReleaseGoesThroughTheVirtualDelete)
{
    auto* object = new Pooled;
    object->Release();
    EXPECT_EQ(Pooled::deleteCalls, 1);
}

TEST(DynamicReferenceCount, CountsReturnToTheStartUnderConcurrentUse)
{
    std::atomic<int> deaths{0};
    auto* object = new Tracked(deaths);
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < kRounds; ++i) {
                // Even rounds use AddRef and odd ones TryAddRef, and both are paired with one
                // Release. The creator's own reference keeps the count at 1 or more, so TryAddRef
                // has no reason to fail; if it did, the Release below would have no partner and
                // the final count would come out too low.
                if (i % 2 == 0)
                    object->AddRef();
                else
                    (void)object->TryAddRef();
                object->Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(object->ReferenceCount(), 1u);
    EXPECT_EQ(deaths, 0);
    object->Release();
    EXPECT_EQ(deaths, 1);
}

// A stripe is re-entrant: code that holds an object's stripe as a light lock
// may still count that object, or any other that hashes to the same stripe.
TEST(DynamicReferenceCount, StripesAreReentrant)
{
    std::atomic<int> deaths{0};
    auto* object = new Tracked(deaths);
    CXAddressLock(object);
    object->AddRef();
    EXPECT_EQ(object->ReferenceCount(), 2u);
    object->Release();
    CXAddressUnlock(object);
    object->Release();
    EXPECT_EQ(deaths, 1);
}

} // namespace
