// Requests per second from N producer threads to one queue thread: the
// server interface's request ring (reserve, build in place, queue; the queue
// pass runs each executor) against the bare ring-buffer queue and a
// mutex-guarded deque carrying the same 64-byte records.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "server/ServerInterfaceMain.h"
#include "threads/ZelRingBufferQueue.h"

namespace {

// Split among the producers by integer division: 1, 4 and 8 producers send 400000, 100000 and
// 50000 each, so no remainder is lost.
constexpr uint32_t kRequestsPerRun = 400000;

// Gives the executed requests a visible effect, so the compiler can't drop their work.
std::atomic<uint64_t> g_ran{0};

// A command with a few argument words, as the node and view commands are.
struct BenchRequest : E2::RequestHeader
{
    BenchRequest(uint32_t p, uint32_t n)
        : RequestHeader(&E2::RunTypedRequest<BenchRequest>, nullptr, "bench", __LINE__), producer(p), number(n)
    {
    }
    // Adds 1 for odd numbers and 0 for even ones. Relaxed order is enough, since nothing else is
    // synchronised through the sum.
    void Execute(uint32_t) { g_ran.fetch_add(number & 1, std::memory_order_relaxed); }
    uint32_t producer;
    uint32_t number;
};
// The other two benchmarks write 64 as a literal for the slot and the item, so a request that grew
// would overrun them.
static_assert(E2::RequestSize<BenchRequest>() == 64, "a 64-byte request");

// Measures the full interface path, with a separate queue thread as the consumer. Starting and
// joining the threads falls inside the timed loop.
void BM_ServerRequestRing(benchmark::State& state)
{
    const uint32_t producers = static_cast<uint32_t>(state.range(0));
    const uint32_t each = kRequestsPerRun / producers;
    E2::ServerInterfaceMain iface;
    if (!iface.Initialize()) {
        state.SkipWithError("Initialize failed");
        return;
    }
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::atomic<bool> active{true};
        std::thread queue([&] {
            E2::ServerInterfaceMain::WaitRecord wait;
            wait.active = &active;
            // Both conditions are needed: requests may still be queued when done is set, and the
            // queue may be empty for a moment while producers are running.
            while (!done.load() || iface.GetQueuedCount() > 0)
                iface.BlockedProcessRequestQueue(1, &wait);
        });
        std::vector<std::thread> threads;
        for (uint32_t id = 0; id < producers; ++id)
            threads.emplace_back([&iface, id, each] {
                for (uint32_t i = 0; i < each; ++i)
                    iface.Send<BenchRequest>(id, i);
            });
        for (auto& t : threads)
            t.join();
        // Set only after the producers have joined, so no request can arrive later. The wake
        // follows the store so that a sleeping consumer sees done when it looks again.
        done.store(true);
        iface.WakeConsumer();
        queue.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * each * producers);
}

// The same load on the queue alone. Here the benchmark's own thread consumes, so one thread fewer
// is started than in the interface version.
void BM_BareRingBufferQueue(benchmark::State& state)
{
    const uint32_t producers = static_cast<uint32_t>(state.range(0));
    const uint32_t each = kRequestsPerRun / producers;
    Zel::RingBufferQueue q;
    if (!q.InitRenderRequestRing()) {
        state.SkipWithError("Init failed");
        return;
    }
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (uint32_t id = 0; id < producers; ++id)
            threads.emplace_back([&q, id, each] {
                for (uint32_t i = 0; i < each; ++i) {
                    // The record is built in the reserved slot and has to be complete before
                    // Commit hands it to the consumer.
                    uint8_t* p = q.Reserve(64);
                    new (p) BenchRequest(id, i);
                    q.Commit(p);
                }
            });
        // Counts records instead of using a stop flag, and runs before the joins so that producers
        // facing a full ring can go on.
        for (uint32_t got = 0; got < each * producers;) {
            uint8_t* p = q.Peek();
            if (!p) {
                q.WaitForRecord(1);
                continue;
            }
            auto* r = reinterpret_cast<E2::RequestHeader*>(p);
            // Runs before Pop, because the request lives in the ring and its slot may be reused
            // once popped.
            r->executor(r, 0);
            q.Pop(p);
            ++got;
        }
        for (auto& t : threads)
            t.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * each * producers);
}

// The same requests as values in a std::deque under one std::mutex.
void BM_MutexDeque(benchmark::State& state)
{
    const uint32_t producers = static_cast<uint32_t>(state.range(0));
    const uint32_t each = kRequestsPerRun / producers;
    struct Item
    {
        // Raw storage, so the deque copies the same 64 bytes that the ring carries.
        unsigned char bytes[64];
    };
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Item> items;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (uint32_t id = 0; id < producers; ++id)
            threads.emplace_back([&, id] {
                for (uint32_t i = 0; i < each; ++i) {
                    Item item;
                    new (item.bytes) BenchRequest(id, i);
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        items.push_back(item);
                    }
                    // Signalled after the lock is let go, so the woken consumer doesn't run
                    // straight into a held mutex.
                    ready.notify_one();
                }
            });
        for (uint32_t got = 0; got < each * producers;) {
            Item item;
            {
                std::unique_lock<std::mutex> hold(lock);
                // The predicate covers items pushed before the wait began, whose notification has
                // already passed.
                ready.wait(hold, [&] { return !items.empty(); });
                // Copied out under the lock, so the executor below runs without holding up the
                // producers.
                item = items.front();
                items.pop_front();
            }
            auto* r = reinterpret_cast<E2::RequestHeader*>(item.bytes);
            r->executor(r, 0);
            ++got;
        }
        for (auto& t : threads)
            t.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * each * producers);
}

} // namespace

// Arg is the producer count read by state.range(0). Much of the work is done on other threads, so
// rates are based on wall time; CPU time of the benchmark's thread would miss it.
BENCHMARK(BM_ServerRequestRing)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRingBufferQueue)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutexDeque)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
