// A data-node tree of about 10 MB of text: writing and reading its text form,
// and reading the same content as JSON with the data-node JSON reader against
// RapidJSON parsing it into its DOM. Rates are in bytes of text per second.

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <string>

#include "streams/CXStreamDynamicBuffer.h"
#include "datanode/DNJsonReader.h"
#include "datanode/DNTextReader.h"
#include "datanode/DNTextWriter.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"

namespace {

// A target, not an exact size: 10,485,760 bytes. The 64-bit type matters where TheCorpus
// multiplies it by 1000.
constexpr uint64_t kTargetBytes = 10u << 20;

// Records of mixed kinds, in folders of 50, like saved view states and
// registry-style trees: names, ints, floats, strings, int and float lists.
DNValueHandle BuildTree(uint32_t records)
{
    DNValueHandle root = DNValueHandle::Adopt(new DNMemoryValue());
    DNValueHandle group;
    char name[64];
    for (uint32_t i = 0; i < records; ++i) {
        // Record 0 opens the first group, so group is set before a record uses it; 120 records
        // give group-0 to group-2, the last with 20. Each group is attached empty and filled
        // afterwards through the same handle.
        if (i % 50 == 0) {
            group = root->CreateFolder();
            std::snprintf(name, sizeof name, "group-%u", i / 50);
            root->SetChildValue(DNData::FromText(name), group);
        }
        DNValueHandle record = group->CreateFolder();
        std::snprintf(name, sizeof name, "HolvarContentWindow::Column%u", i);
        record->SetChild(DNData::FromText("title"), DNData::FromText(name));
        record->SetChild(DNData::FromText("version"), DNData::FromInt(int32_t(i % 7 + 1)));
        record->SetChild(DNData::FromText("width"), DNData::FromInt(int32_t(100 + i % 400)));
        // Steps of 1/256 are exact in a float: record 128 gets 1.5, record 999 gets 4.90234375.
        record->SetChild(DNData::FromText("scale"), DNData::FromFloat(1.0f + float(i % 1000) / 256.0f));
        const int32_t bounds[4] = {int32_t(i % 1920), int32_t(i % 1080), 640, 480};
        record->SetChild(DNData::FromText("bounds"), DNData::FromInts(bounds, 4));
        const float colour[3] = {0.5f, float(i % 256) / 256.0f, 0.25f};
        record->SetChild(DNData::FromText("colour"), DNData::FromFloats(colour, 3));
        record->SetChild(DNData::FromText("path"), DNData::FromText("assets/kuid 1234 5678/textures/track.tga"));
        std::snprintf(name, sizeof name, "record-%u", i);
        group->SetChildValue(DNData::FromText(name), record);
    }
    return root;
}

// Returns a copy of the bytes, taken by count, because the stream ends with this function.
std::string WriteText(DNValue* tree)
{
    CXStreamDynamicBuffer stream;
    DNTextWriteToStream(tree, stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// Escapes just the quote and the backslash. Control characters would need escaping too to be valid
// JSON; the strings BuildTree makes hold none.
void AppendJsonString(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// The same tree as JSON: folders as objects, numbers as numbers, lists as arrays.
void AppendJson(std::string& out, DNValue* node)
{
    if (node->GetKind() == DNKindFolder) {
        out.push_back('{');
        bool first = true;
        for (DNIteratorHandle it = node->Begin(); !it->IsEnd(); it->Next()) {
            if (!first)
                out.push_back(',');
            first = false;
            AppendJsonString(out, it->GetKey()->GetString().View());
            out.push_back(':');
            AppendJson(out, it->GetValue().Get());
        }
        out.push_back('}');
        return;
    }
    const DNData d = node->GetData();
    const std::string text(node->GetString().View());
    if (d.Kind() == DNKindString) {
        AppendJsonString(out, text);
    } else if (d.Kind() == DNKindInts || d.Kind() == DNKindFloats) {
        out.push_back('[');
        // Only spaces are dropped, so this relies on the list's text already having commas between
        // its items.
        for (char c : text)
            if (c != ' ')
                out.push_back(c);
        out.push_back(']');
    } else {
        // In this tree ints and floats come here, and their text goes out unquoted. A kind whose
        // text is not a JSON literal would need a case of its own.
        out += text;
    }
}

struct Corpus
{
    DNValueHandle tree;
    std::string text;
    std::string json;
};

// The first call builds the corpus and later calls share it. Benchmarks call this before their
// timed loop, so the building is not measured. The object is never deleted, so its tree is not
// torn down at exit.
const Corpus& TheCorpus()
{
    static const Corpus* corpus = [] {
        auto* c = new Corpus();
        // Size the tree from a sample so that its text is about 10 MB.
        const std::string sample = WriteText(BuildTree(1000).Get());
        // For example, a sample of 250,000 bytes gives 10,485,760 * 1000 / 250,000 = 41,943
        // records.
        const uint32_t records = uint32_t(kTargetBytes * 1000 / sample.size());
        c->tree = BuildTree(records);
        c->text = WriteText(c->tree.Get());
        AppendJson(c->json, c->tree.Get());
        std::fprintf(stderr, "data-node text %zu bytes, JSON %zu bytes, %u records\n", c->text.size(), c->json.size(),
                     records);
        return c;
    }();
    return *corpus;
}

void BM_DNTextWrite(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    CXStreamDynamicBuffer stream;
    for (auto _ : state) {
        // Each pass has to start from an empty stream, since the rate counts one corpus text per
        // iteration.
        stream.Reset();
        DNTextWriteToStream(corpus.tree.Get(), stream);
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.text.size()));
}
BENCHMARK(BM_DNTextWrite)->Unit(benchmark::kMillisecond);

void BM_DNTextRead(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        // Each pass reads into a new root, and releasing it at the end of the pass is part of the
        // measured time.
        DNValueHandle tree = DNValueHandle::Adopt(new DNMemoryValue());
        DNTextParse(tree.Get(), corpus.text.data(), corpus.text.size());
        benchmark::DoNotOptimize(tree.Get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.text.size()));
}
BENCHMARK(BM_DNTextRead)->Unit(benchmark::kMillisecond);

// One read of the corpus's JSON into tree.
void ParseCorpusJson(benchmark::State& state, const Corpus& corpus, DNValueHandle& tree)
{
    // The parser advances both the cursor and the count, so each pass works on local copies.
    const char* cursor = corpus.json.data();
    uint64_t left = corpus.json.size();
    CXResult result;
    DNJsonParse(result, tree, cursor, left);
    if (result != CXResultOK)
        state.SkipWithError("JSON did not parse");
    benchmark::DoNotOptimize(tree.Get());
}

void BM_DNJsonParse(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        DNValueHandle tree;
        ParseCorpusJson(state, corpus, tree);
    }
    // Counted with the JSON's size, not the text form's, so this rate compares with RapidJSON's
    // over the same bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.json.size()));
}
BENCHMARK(BM_DNJsonParse)->Unit(benchmark::kMillisecond);

// The same without freeing the tree, which RapidJSON's pooled document does at no cost.
void BM_DNJsonParseOnly(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        DNValueHandle tree;
        ParseCorpusJson(state, corpus, tree);
        state.PauseTiming();
        // Releases the tree while the clock is stopped; the handle's destructor then has nothing
        // left to free in the timed part.
        tree.Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.json.size()));
}
BENCHMARK(BM_DNJsonParseOnly)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        // Made and destroyed inside the timed pass, like the tree in BM_DNJsonParse. RapidJSON
        // converts numbers to binary as it parses, while the data-node reader keeps their digits
        // as text, so the two do not do identical work.
        rapidjson::Document document;
        document.Parse(corpus.json.data(), corpus.json.size());
        if (document.HasParseError())
            state.SkipWithError("RapidJSON did not parse");
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.json.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

} // namespace
