// Records per second from N producer threads to one consumer: the ring-buffer
// queue against a std::mutex + std::deque queue carrying the same records.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "threads/ZelRingBufferQueue.h"

namespace {

constexpr uint32_t kRingBytes = 8 * 1024 * 1024; // the render command ring's size
constexpr uint32_t kRecordsPerRun = 400000;
constexpr uint32_t kLargestPayload = 184;

// Mostly 64 and 72 payload bytes, a few larger ones up to 184, as the render
// commands are.
uint32_t PayloadFor(uint32_t i)
{
    static constexpr uint32_t kSizes[16] = {64, 72, 64, 64, 72, 56, 64, 72, 64, 120, 64, 72, 64, 184, 72, 96};
    return kSizes[i & 15];
}

void Build(uint8_t* p, uint32_t length, uint32_t producer, uint32_t i)
{
    std::memcpy(p, &producer, 4);
    std::memcpy(p + 4, &i, 4);
    std::memset(p + 8, static_cast<int>(i), length - 8);
}

void BM_RingBufferQueue(benchmark::State& state)
{
    const uint32_t producers = static_cast<uint32_t>(state.range(0));
    const uint32_t perProducer = kRecordsPerRun / producers;
    Zel::RingBufferQueue q;
    if (!q.Init(kRingBytes, kRingBytes, false, true)) {
        state.SkipWithError("Init failed");
        return;
    }
    uint64_t consumerWaits = 0;
    uint64_t checksum = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (uint32_t id = 0; id < producers; ++id) {
            threads.emplace_back([&q, id, perProducer] {
                for (uint32_t i = 0; i < perProducer; ++i) {
                    const uint32_t length = PayloadFor(i + id);
                    uint8_t* p = q.Reserve(length);
                    Build(p, length, id, i);
                    q.Commit(p);
                }
            });
        }
        for (uint32_t got = 0; got < perProducer * producers;) {
            uint8_t* p = q.Peek();
            if (!p) {
                ++consumerWaits;
                q.WaitForRecord(10);
                continue;
            }
            checksum += p[4] + Zel::RingBufferQueue::PayloadLength(p);
            q.Pop(p);
            ++got;
        }
        for (auto& t : threads)
            t.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["consumer_waits"] = double(consumerWaits) / state.iterations();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * perProducer * producers);
}

// The same records through a bounded std::deque under one std::mutex, the
// consumer and full producers waiting on condition variables.
class DequeQueue
{
public:
    struct Record
    {
        uint32_t length;
        uint8_t payload[kLargestPayload];
    };

    explicit DequeQueue(uint64_t byteLimit) : m_byteLimit(byteLimit) {}

    void Push(const uint8_t* payload, uint32_t length)
    {
        std::unique_lock<std::mutex> lk(m_lock);
        m_space.wait(lk, [&] { return m_bytes + length + 8 <= m_byteLimit; });
        Record& r = m_records.emplace_back();
        r.length = length;
        std::memcpy(r.payload, payload, length);
        m_bytes += length + 8;
        if (m_consumerWaiting)
            m_data.notify_one();
    }

    void Pop(Record& out)
    {
        std::unique_lock<std::mutex> lk(m_lock);
        if (m_records.empty()) {
            m_consumerWaiting = true;
            m_data.wait(lk, [&] { return !m_records.empty(); });
            m_consumerWaiting = false;
        }
        const Record& r = m_records.front();
        out.length = r.length;
        std::memcpy(out.payload, r.payload, r.length);
        m_bytes -= r.length + 8;
        m_records.pop_front();
        m_space.notify_one();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_data;
    std::condition_variable m_space;
    std::deque<Record> m_records;
    uint64_t m_bytes = 0;
    const uint64_t m_byteLimit;
    bool m_consumerWaiting = false;
};

void BM_MutexDequeQueue(benchmark::State& state)
{
    const uint32_t producers = static_cast<uint32_t>(state.range(0));
    const uint32_t perProducer = kRecordsPerRun / producers;
    DequeQueue q(kRingBytes);
    uint64_t checksum = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (uint32_t id = 0; id < producers; ++id) {
            threads.emplace_back([&q, id, perProducer] {
                uint8_t record[kLargestPayload];
                for (uint32_t i = 0; i < perProducer; ++i) {
                    const uint32_t length = PayloadFor(i + id);
                    Build(record, length, id, i);
                    q.Push(record, length);
                }
            });
        }
        DequeQueue::Record r;
        for (uint32_t got = 0; got < perProducer * producers; ++got) {
            q.Pop(r);
            checksum += r.payload[4] + r.length;
        }
        for (auto& t : threads)
            t.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * perProducer * producers);
}

} // namespace

BENCHMARK(BM_RingBufferQueue)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutexDequeQueue)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
