// Memory-stream writes and reads against memcpy of the same bytes in the same
// chunks. Every buffer of ours starts on a 64-byte boundary, so that the
// yardstick's copies and the streams' see the same alignment.
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A multiple of 64, as aligned_alloc is given it as size with that alignment, and of each
// registered chunk size, so those runs cover the whole block.
constexpr size_t kTotal = 1 << 20;

// Memory from aligned_alloc must go back through free, not delete, hence the custom deleter.
struct FreeBytes
{
    void operator()(uint8_t* p) const { std::free(p); }
};

// kTotal bytes on a 64-byte boundary, with data() like a vector's.
class Bytes
{
public:
    // Writing the whole block here also touches its pages before any timing starts.
    Bytes() : m_bytes(static_cast<uint8_t*>(std::aligned_alloc(64, kTotal))) { std::memset(data(), 0, kTotal); }
    uint8_t* data() const { return m_bytes.get(); }

private:
    std::unique_ptr<uint8_t, FreeBytes> m_bytes;
};

Bytes Source()
{
    Bytes bytes;
    // Keeps the low eight bits: index 2 gives 262, stored as 6. As 131 is odd, each run of 256
    // bytes holds every byte value once.
    for (size_t i = 0; i < kTotal; ++i)
        bytes.data()[i] = uint8_t(i * 131);
    return bytes;
}

// The yardstick for the chunked stream benchmarks, which use the same loop and the same byte
// count.
void StreamsMemcpyChunks(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    const auto source = Source();
    Bytes target;
    for (auto _ : state) {
        uint8_t* out = target.data();
        // Stops before a chunk that would pass the end. The byte count below leaves out the same
        // tail: a chunk of 3000 would count 1047000 of 1048576 bytes.
        for (size_t done = 0; done + chunk <= kTotal; done += chunk) {
            std::memcpy(out, source.data() + done, chunk);
            out += chunk;
        }
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler assume memory is observed here, so the stores of one pass can't be
        // dropped because the next overwrites them.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal - kTotal % chunk));
}

void StreamsDynamicBufferWrite(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    const auto source = Source();
    // Lives outside the timed loop, so growing the buffer is paid for in the early writes rather
    // than on every iteration.
    CXStreamDynamicBuffer stream;
    for (auto _ : state) {
        stream.Reset(); // keeps the allocation, as a reused writer does
        for (size_t done = 0; done + chunk <= kTotal; done += chunk)
            stream.Write(source.data() + done, chunk);
        benchmark::DoNotOptimize(stream.GetData());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal - kTotal % chunk));
}

void StreamsStaticBufferWrite(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    const auto source = Source();
    Bytes block;
    CXStreamStaticBuffer stream;
    // The last argument is 0 for this empty target; the read benchmark passes kTotal for a block
    // that is already filled.
    stream.Attach(block.data(), kTotal, 0);
    for (auto _ : state) {
        // Each pass ends with the position after the last chunk, so it must go back to the start
        // to write the same bytes again.
        stream.Seek(0, 0);
        for (size_t done = 0; done + chunk <= kTotal; done += chunk)
            stream.Write(source.data() + done, chunk);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal - kTotal % chunk));
}

void StreamsStaticBufferRead(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    auto source = Source();
    Bytes target;
    CXStreamStaticBuffer stream;
    stream.Attach(source.data(), kTotal, kTotal);
    for (auto _ : state) {
        stream.Seek(0, 0);
        uint8_t* out = target.data();
        for (size_t done = 0; done + chunk <= kTotal; done += chunk) {
            stream.ReadBytes(out, chunk);
            out += chunk;
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal - kTotal % chunk));
}

void StreamsDynamicBufferRead(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    const auto source = Source();
    Bytes target;
    CXStreamDynamicBuffer stream;
    // Filled once before timing. The seek in each iteration then takes the position back from the
    // end to the first byte.
    stream.Write(source.data(), kTotal);
    for (auto _ : state) {
        stream.Seek(0, 0);
        uint8_t* out = target.data();
        for (size_t done = 0; done + chunk <= kTotal; done += chunk) {
            stream.ReadBytes(out, chunk);
            out += chunk;
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal - kTotal % chunk));
}

// 32-bit values, big-endian through the typed writer, against a byte swap
// and a 4-byte memcpy of each.
void StreamsMemcpyU32(benchmark::State& state)
{
    Bytes target;
    for (auto _ : state) {
        uint8_t* out = target.data();
        for (uint32_t i = 0; i < kTotal / 4; ++i) {
            // On a little-endian machine the swap puts the high byte first in memory: 1 is stored
            // as 00 00 00 01.
            const uint32_t big = __builtin_bswap32(i);
            std::memcpy(out, &big, 4);
            out += 4;
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}

// Writes the same 262144 values as the memcpy version, one typed call for each.
void StreamsWriteU32BE(benchmark::State& state)
{
    CXStreamDynamicBuffer stream;
    for (auto _ : state) {
        stream.Reset();
        for (uint32_t i = 0; i < kTotal / 4; ++i)
            stream.WriteU32BE(i);
        benchmark::DoNotOptimize(stream.GetData());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}

void StreamsMemcpyReadU32(benchmark::State& state)
{
    Bytes source;
    // Prepared outside the timed loop, with the same big-endian counter values that the stream
    // version reads.
    for (uint32_t i = 0; i < kTotal / 4; ++i) {
        const uint32_t big = __builtin_bswap32(i);
        std::memcpy(source.data() + 4 * i, &big, 4);
    }
    for (auto _ : state) {
        const uint8_t* in = source.data();
        // The sum only keeps the loads alive; it wraps modulo 2^32, which is well defined for
        // unsigned values.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kTotal / 4; ++i) {
            uint32_t v;
            std::memcpy(&v, in, 4);
            sum += __builtin_bswap32(v);
            in += 4;
        }
        // No memory clobber is needed here, as the loop writes no buffer and its one result is the
        // sum.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}

void StreamsReadU32BE(benchmark::State& state)
{
    CXStreamDynamicBuffer stream;
    // Fills the stream through its own writer, so the timed part below is only seeking and
    // reading.
    for (uint32_t i = 0; i < kTotal / 4; ++i)
        stream.WriteU32BE(i);
    for (auto _ : state) {
        stream.Seek(0, 0);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kTotal / 4; ++i) {
            uint32_t v;
            stream.ReadU32BE(v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}

} // namespace

// A pass moves the same total at each size: 262144 copies at 4 bytes but 256 at 4096. Small chunks
// therefore show the cost per call and large ones the copying itself.
BENCHMARK(StreamsMemcpyChunks)->Arg(4)->Arg(16)->Arg(64)->Arg(4096);
BENCHMARK(StreamsDynamicBufferWrite)->Arg(4)->Arg(16)->Arg(64)->Arg(4096);
BENCHMARK(StreamsStaticBufferWrite)->Arg(4)->Arg(16)->Arg(64)->Arg(4096);
BENCHMARK(StreamsStaticBufferRead)->Arg(4)->Arg(16)->Arg(64)->Arg(4096);
BENCHMARK(StreamsDynamicBufferRead)->Arg(4)->Arg(16)->Arg(64)->Arg(4096);
BENCHMARK(StreamsMemcpyU32);
BENCHMARK(StreamsWriteU32BE);
BENCHMARK(StreamsMemcpyReadU32);
BENCHMARK(StreamsReadU32BE);
