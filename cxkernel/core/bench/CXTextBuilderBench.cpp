/*
 * Times assembling a text from many short pieces in a CXTextBuilder against the same appends on a
 * std::string. Each body fetches the shared piece table before its timed loop and starts every
 * iteration with an empty target, so the cost of growing is measured too. One pair of bodies stops
 * at the assembled text; the other goes on to make a second string from it.
 */
#include "text/CXString.h"
#include "text/CXTextBuilder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Short path-like pieces of 3 to 13 bytes, as kernel code assembles them.
const std::vector<std::string>& Pieces()
{
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> p;
        const char* words[] = {"data", "/", "assets", "\\", "kuid", ":", "track", ".cfg", "vosk", "-", "main"};
        // Entry 30 is words[8] with 1110 % 1000, "vosk110". The table size must stay a power of
        // two, since the loops wrap their index with & 63.
        for (int i = 0; i < 64; ++i)
            p.push_back(std::string(words[i % 11]) + std::to_string(i * 37 % 1000));
        return p;
    }();
    return pieces;
}

void BM_TextBuilderAppendShort(benchmark::State& state)
{
    const auto& pieces = Pieces();
    const int64_t count = state.range(0);
    int64_t bytes = 0;
    for (auto _ : state) {
        CXTextBuilder builder;
        for (int64_t i = 0; i < count; ++i)
            builder.AppendText(pieces[static_cast<size_t>(i) & 63].c_str());
        // Makes the result count as used, so the compiler can't drop the appends.
        benchmark::DoNotOptimize(builder.Data());
        // Summed from real lengths, because the pieces differ in size.
        bytes += static_cast<int64_t>(builder.Length());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_StdStringAppendShort(benchmark::State& state)
{
    const auto& pieces = Pieces();
    const int64_t count = state.range(0);
    int64_t bytes = 0;
    for (auto _ : state) {
        std::string text;
        for (int64_t i = 0; i < count; ++i)
            text.append(pieces[static_cast<size_t>(i) & 63].c_str());
        benchmark::DoNotOptimize(text.data());
        bytes += static_cast<int64_t>(text.size());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * count);
}

// The whole kernel path: assemble, then hand the text on as a shared string.
void BM_TextBuilderAppendToCXString(benchmark::State& state)
{
    const auto& pieces = Pieces();
    const int64_t count = state.range(0);
    for (auto _ : state) {
        CXTextBuilder builder;
        for (int64_t i = 0; i < count; ++i)
            builder.AppendText(pieces[static_cast<size_t>(i) & 63].c_str());
        CXString s = builder.ToCXString();
        benchmark::DoNotOptimize(s.Text());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The std::string counterpart of handing the text on: the copy constructor stands where the other
// body calls ToCXString.
void BM_StdStringAppendCopy(benchmark::State& state)
{
    const auto& pieces = Pieces();
    const int64_t count = state.range(0);
    for (auto _ : state) {
        std::string text;
        for (int64_t i = 0; i < count; ++i)
            text.append(pieces[static_cast<size_t>(i) & 63].c_str());
        std::string s(text);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

// 8 pieces stay in the inline buffer; 64 pass its 512 bytes; 4096 run on the heap.
BENCHMARK(BM_TextBuilderAppendShort)->Arg(8)->Arg(64)->Arg(4096);
// The counts must match those of the builder rows for the results to be comparable.
BENCHMARK(BM_StdStringAppendShort)->Arg(8)->Arg(64)->Arg(4096);
BENCHMARK(BM_TextBuilderAppendToCXString)->Arg(8)->Arg(64)->Arg(4096);
BENCHMARK(BM_StdStringAppendCopy)->Arg(8)->Arg(64)->Arg(4096);
