#include "threads/CXThread.h"
#include "workers/HolvarWorker.h"
#include "workers/HolvarWorkerCallChainSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

template <typename F>
void WaitFor(F condition)
{
    while (!condition())
        std::this_thread::yield();
}

class CallChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        m_worker = HolvarWorker::CreateSingleton();
    }
    void TearDown() override { HolvarWorker::DestroySingleton(); }
    HolvarWorker* m_worker = nullptr;
};

TEST_F(CallChainTest, PostsTakeTheLanesInTurnAndCallbacksGetNoArgument)
{
    HolvarWorkerCallChainSet chains(m_worker);
    chains.WaitAll(); // nothing posted: at once
    std::atomic<int> ran{0};
    std::atomic<int> nonNull{0};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chains.Next(), i);
        chains.Post(HolvarWorker::kWorkerThread, TCXCallback::FromFunction([&](void* argument) {
                        if (argument)
                            nonNull.fetch_add(1);
                        ran.fetch_add(1);
                    }));
    }
    chains.WaitAll();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(nonNull.load(), 0);
    EXPECT_EQ(chains.Next(), 3u);
    for (uint32_t i = 0; i < HolvarWorkerCallChainSet::kLanes; ++i)
        EXPECT_TRUE(chains.Lane(i).IsIdle(0));
}

TEST_F(CallChainTest, NinthPostIntoAFullSetBlocksUntilALaneGoesIdle)
{
    HolvarWorkerCallChainSet chains(m_worker);
    std::vector<std::unique_ptr<std::binary_semaphore>> gates;
    std::atomic<bool> fourthEnded{false};
    for (int i = 0; i < 8; ++i) {
        gates.push_back(std::make_unique<std::binary_semaphore>(0));
        std::binary_semaphore* gate = gates.back().get();
        const bool fourth = i == 3;
        chains.Post(HolvarWorker::kWorkerThread, TCXCallback::FromFunction([gate, fourth, &fourthEnded](void*) {
                        gate->acquire();
                        if (fourth)
                            fourthEnded = true;
                    }));
    }
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FALSE(chains.Lane(i).IsIdle(0));
    EXPECT_EQ(chains.Next(), 0u);

    std::atomic<bool> entering{false};
    std::atomic<int> postedAfterTheFourthEnded{-1};
    std::atomic<bool> ninthRan{false};
    std::thread poster([&] {
        entering = true;
        chains.Post(HolvarWorker::kWorkerThread, TCXCallback::FromFunction([&](void*) { ninthRan = true; }));
        postedAfterTheFourthEnded = fourthEnded.load() ? 1 : 0;
    });
    WaitFor([&] { return entering.load(); });
    for (int i = 0; i < 200; ++i)
        std::this_thread::yield();
    EXPECT_EQ(postedAfterTheFourthEnded.load(), -1); // still blocked
    gates[3]->release();
    poster.join();
    EXPECT_EQ(postedAfterTheFourthEnded.load(), 1);
    // The ninth went to the lane that became idle, lane 3.
    EXPECT_EQ(chains.Next(), 4u);
    EXPECT_FALSE(chains.Lane(3).IsIdle(0));
    // Worker calls run in submission order: the ninth is queued behind the
    // jobs that still wait for a thread, so open every gate first.
    for (int i = 0; i < 8; ++i)
        if (i != 3)
            gates[static_cast<size_t>(i)]->release();
    chains.WaitAll();
    EXPECT_TRUE(ninthRan.load());
}

TEST_F(CallChainTest, DestructionWaitsForTheLanes)
{
    std::atomic<int> ran{0};
    {
        HolvarWorkerCallChainSet chains(m_worker);
        for (int i = 0; i < 12; ++i)
            chains.Post(HolvarWorker::kWorkerThread, TCXCallback::FromFunction([&](void*) { ran.fetch_add(1); }));
    }
    EXPECT_EQ(ran.load(), 12);
}

} // namespace
