#include "workers/CXWorkerHost.h"
#include "locks/HolvarRecursiveSharedLock.h"
#include "sync/SharedLock.h"
#include "system/ZelThreadId.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kPoolThreads = 4;
constexpr int kBatch = 1000;

// The yardstick: a fixed pool of threads over one mutex, one condition
// variable and a deque of function objects.
class PlainPool
{
public:
    explicit PlainPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    void Queue(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> hold(m_mutex);
                m_wake.wait(hold, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// Counts a batch down; the last job wakes the queuer.
class Batch
{
public:
    void Reset(int n) { m_left.store(n); }
    void Done()
    {
        if (m_left.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_done = true;
            m_wake.notify_one();
        }
    }
    void Wait()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_wake.wait(hold, [this] { return m_done; });
        m_done = false;
    }

private:
    std::atomic<int> m_left{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
};

void Spin(int64_t micros)
{
    if (micros <= 0)
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    while (std::chrono::steady_clock::now() < end) {
    }
}

// Each pool is made before its rows and taken down after them, so only the
// pool under test has threads in the process while it is timed. Timed side by
// side with the other pool's threads alive (parked, or the plain pool's
// workers in their wait), both sides shared the cores with eight pool threads
// and the figures stopped comparing pool with pool.
void BM_WorkerHostJobs(benchmark::State& state)
{
    CXWorkerHost& pool = CXWorkerHost::Get();
    pool.SetPoolSize(kPoolThreads, kPoolThreads);
    const int64_t micros = state.range(0);
    Batch batch;
    int owner = 0;
    for (auto _ : state) {
        batch.Reset(kBatch);
        for (int i = 0; i < kBatch; ++i)
            pool.QueueJob(&owner, [&batch, micros] {
                Spin(micros);
                batch.Done();
            });
        batch.Wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    CXWorkerHost::Shutdown();
}
BENCHMARK(BM_WorkerHostJobs)->Arg(0)->Arg(10)->UseRealTime();

void BM_PlainPoolJobs(benchmark::State& state)
{
    PlainPool pool(kPoolThreads);
    const int64_t micros = state.range(0);
    Batch batch;
    for (auto _ : state) {
        batch.Reset(kBatch);
        for (int i = 0; i < kBatch; ++i)
            pool.Queue([&batch, micros] {
                Spin(micros);
                batch.Done();
            });
        batch.Wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainPoolJobs)->Arg(0)->Arg(10)->UseRealTime();

// Shared acquire and release; with more threads (1, 2, 4, 8, 12 and 16), all
// on one lock, each thread its own owner.
HolvarRecursiveSharedLock g_holvarLock;
SharedLock g_sharedLock;
std::shared_mutex g_stdLock;

void BM_HolvarRecursiveSharedLockShared(benchmark::State& state)
{
    const uint64_t owner = Zel::GetCurrentThreadId();
    for (auto _ : state) {
        g_holvarLock.Lock(owner, false, -1, false);
        g_holvarLock.Unlock(owner);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HolvarRecursiveSharedLockShared)->ThreadRange(1, 16)->Threads(12)->UseRealTime();

void BM_SharedLockShared(benchmark::State& state)
{
    for (auto _ : state) {
        g_sharedLock.Lock(false);
        g_sharedLock.Unlock();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedLockShared)->ThreadRange(1, 16)->Threads(12)->UseRealTime();

void BM_StdSharedMutexShared(benchmark::State& state)
{
    for (auto _ : state) {
        g_stdLock.lock_shared();
        g_stdLock.unlock_shared();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdSharedMutexShared)->ThreadRange(1, 16)->Threads(12)->UseRealTime();

void BM_HolvarRecursiveSharedLockExclusive(benchmark::State& state)
{
    const uint64_t owner = Zel::GetCurrentThreadId();
    for (auto _ : state) {
        g_holvarLock.Lock(owner, true, -1, false);
        g_holvarLock.Unlock(owner);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HolvarRecursiveSharedLockExclusive)->Threads(1)->Threads(4)->UseRealTime();

void BM_StdSharedMutexExclusive(benchmark::State& state)
{
    for (auto _ : state) {
        g_stdLock.lock();
        g_stdLock.unlock();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdSharedMutexExclusive)->Threads(1)->Threads(4)->UseRealTime();

} // namespace
