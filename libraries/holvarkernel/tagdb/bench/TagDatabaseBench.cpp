// Loading and saving a large configuration container in its text and binary
// forms, measured against RapidJSON parsing and writing the same tree as JSON.
// Forms differ in size (the text is twice the JSON), so the rate that compares
// them is trees per second (items); bytes per second are given beside it.

#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "containers/BCSRawData.h"
#include "files/TagFolderAccessor.h"
#include "files/TDBBinaryFile.h"
#include "files/TDBMappedView.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 20u << 20 is 20 * 1,048,576 = 20,971,520 bytes. It is a lower limit, because the corpus grows in
// whole batches and stops at the first one that reaches it.
constexpr size_t kTargetTextBytes = 20u << 20;

// A text value without interning it: the pool should hold tag names, not
// thousands of one-off texts.
void SetText(TagContainer& c, const char* name, const std::string& text)
{
    // AddChild below goes straight to the chunk, so any child already under this name is taken out
    // first and the new text replaces it.
    c.RemoveTag(name);
    c.GetChunk()->AddChild(name,
                           c.GetChunk()->CreateChunk(BCSKindText, BCSRawData::CreateText(text.data(), text.size())));
}

// A tree shaped like many asset configurations side by side.
void AddAsset(TagContainer& root, int index, std::mt19937& random)
{
    // Reals fall in [0, 5000) and ids in 1 to 400000 with both ends included. Both distributions
    // draw from the one engine the caller passes in, so adding, removing or moving a draw changes
    // the values that come after it in the corpus.
    std::uniform_real_distribution<float> real(0.0f, 5000.0f);
    std::uniform_int_distribution<int> id(1, 400000);
    TagContainer asset = root.GetOrAddSoup(Zel::PString(("asset-" + std::to_string(index)).c_str()));
    // The index steers several fields so that neighbouring assets differ. Index 6 gives a third
    // KUID part of 6 % 4 = 2, the kind "traincar" since 6 % 3 is 0, and a light of 6 % 7 = 6;
    // index 7 gives 3, "scenery" and 0.
    asset.SetKUID("kuid", KUID(id(random), index, index % 4));
    SetText(asset, "username", "Synthetic asset number " + std::to_string(index));
    asset.SetString("kind", index % 3 ? "scenery" : "traincar");
    asset.SetFloat("mass", real(random));
    asset.SetFloat("holvar-build", 4.6f);
    asset.SetString("category-class", "BR");
    asset.SetString("category-region", "AU;NZ;UK");
    asset.SetInt("auto-create", 1);
    asset.SetInt("light", index % 7);
    // Dividing by 100 brings the values into 0 to 50. Three floats make one 12-byte value, the
    // case that takes the array branch of WriteJson.
    const float dimensions[3] = {real(random) / 100, real(random) / 100, real(random) / 100};
    asset.SetFloatArray("dimensions", dimensions, 3);
    asset.SetString("description", "A longer description of the asset, with spaces, several words and a "
                                   "second sentence so that texts weigh as they do in real files.");
    TagContainer meshTable = asset.GetOrAddSoup("mesh-table");
    // Three levels named "default", "lod1" and "lod2", with lod-level 0.25, 0.75 and 1.25. Each
    // nests two further containers, so a mesh value lies several levels below the root and the
    // recursive walks are exercised in depth.
    for (int lod = 0; lod < 3; ++lod) {
        TagContainer mesh =
            meshTable.GetOrAddSoup(lod == 0 ? "default" : Zel::PString(("lod" + std::to_string(lod)).c_str()));
        SetText(mesh, "mesh", "body/lod" + std::to_string(lod) + ".im");
        mesh.SetInt("auto-create", 1);
        mesh.SetFloat("lod-level", float(lod) * 0.5f + 0.25f);
        TagContainer effects = mesh.GetOrAddSoup("effects");
        TagContainer smoke = effects.GetOrAddSoup("0");
        smoke.SetString("kind", "attachment");
        smoke.SetString("att", "a.smoke0");
        smoke.SetKUID("default-mesh", KUID(id(random), id(random), 0));
    }
    TagContainer kuids = asset.GetOrAddSoup("kuid-table");
    // The keys are the texts "0" to "3"; only the last entry has 2 as its third KUID part, the
    // others have 0.
    for (int k = 0; k < 4; ++k)
        kuids.SetKUID(Zel::PString(std::to_string(k).c_str()), KUID(id(random), id(random), k == 3 ? 2 : 0));
    TagContainer thumbnail = asset.GetOrAddSoup("thumbnails").GetOrAddSoup("0");
    thumbnail.SetString("image", "thumbnail.jpg");
    thumbnail.SetInt("width", 240);
    thumbnail.SetInt("height", 180);
}

// Writes one container as a JSON object and calls itself for nested containers. Each key is
// followed by exactly one value whatever the kind, which the writer needs to keep the object well
// formed.
void WriteJson(BCSChunk* container, rapidjson::Writer<rapidjson::StringBuffer>& json)
{
    std::vector<Zel::PString> names;
    std::vector<BCSChunkPtr> chunks;
    // The two vectors run in parallel: names[i] belongs to chunks[i]. The handles in chunks keep
    // the children alive while data points into them.
    container->GetChildren(&names, &chunks);
    json.StartObject();
    for (size_t i = 0; i < chunks.size(); ++i) {
        json.Key(names[i].Text(), names[i].Length());
        BCSChunk* chunk = chunks[i].Get();
        const uint8_t* data = chunk->GetData();
        const uint64_t size = chunk->GetDataSize();
        switch (chunk->GetKind()) {
        case BCSKindSoup:
            WriteJson(chunk, json);
            break;
        case BCSKindInt: {
            int32_t v;
            // The value is copied out with memcpy, so the chunk's bytes need no particular
            // alignment.
            std::memcpy(&v, data, 4);
            json.Int(v);
            break;
        }
        case BCSKindFloat:
            // Exactly four bytes make a plain number; any other size becomes an array. The 12
            // bytes of "dimensions" are read at offsets 0, 4 and 8, a tail shorter than four bytes
            // is left out, and no bytes at all give an empty array.
            if (size == 4) {
                float v;
                std::memcpy(&v, data, 4);
                // The float is widened to double before it is printed, so 4.6f appears as about
                // 4.5999999 with many digits and not as 4.6. This adds to the size of the JSON.
                json.Double(v);
            } else {
                json.StartArray();
                for (uint64_t at = 0; at + 4 <= size; at += 4) {
                    float v;
                    std::memcpy(&v, data + at, 4);
                    json.Double(v);
                }
                json.EndArray();
            }
            break;
        case BCSKindKUID: {
            // JSON has no KUID type, so the value goes out as its formatted text. The JSON walk
            // therefore meets it as a string, where Walk reads a KUID.
            char text[48];
            const uint32_t n = KUID::UnpackFromBytes(data).FormatText(text, sizeof text);
            json.String(text, n);
            break;
        }
        case BCSKindText:
            // The last byte of a text's data is its terminator and does not belong in the JSON
            // string. The test for zero keeps size - 1 from wrapping round on a value without
            // data.
            json.String(reinterpret_cast<const char*>(data), size ? rapidjson::SizeType(size - 1) : 0);
            break;
        default:
            // Kinds without a JSON form still need a value after their key, so they become null.
            json.Null();
            break;
        }
    }
    json.EndObject();
}

// The input shared by all benchmarks: one tree, its three serialized forms in memory, and the text
// and binary forms as files as well. The benchmarks only read it, so they can run in any order or
// alone through a filter.
struct Corpus
{
    TagContainer tree;
    std::string text;
    std::vector<uint8_t> binary;
    std::string json;
    std::filesystem::path folder;

    Corpus()
    {
        // The fixed seed gives the same tree on every run of one build. The engine's sequence is
        // set by the C++ standard but the distributions' results are not, so another standard
        // library may give other values.
        std::mt19937 random(12);
        tree = TagContainer::MakeNew();
        // Grow until the text form reaches the target size.
        int index = 0;
        // Writing the text is the only way used here to learn its size, so it is done once per
        // 1000 assets and not after each one. The asset count is thus a multiple of 1000, and the
        // last text written already describes the finished tree.
        for (;;) {
            for (int n = 0; n < 1000; ++n)
                AddAsset(tree, index++, random);
            TagDatabaseFile::WriteTextToString(tree, text);
            if (text.size() >= kTargetTextBytes)
                break;
        }
        // The binary and JSON forms are made only after the loop, from the finished tree, so all
        // three forms hold the same assets.
        TagDatabaseFile::WriteBinaryToBuffer(tree, binary);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        WriteJson(tree.GetChunk(), writer);
        json.assign(buffer.GetString(), buffer.GetSize());

        // The process id in the folder name keeps two benchmark processes running at once from
        // overwriting or deleting each other's files.
        folder = std::filesystem::temp_directory_path() / ("tagdb_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        Put("config.txt", text.data(), text.size());
        Put("config.chump", binary.data(), binary.size());
        std::fprintf(stderr, "tree: %d assets; text %.1f MB, binary %.1f MB, JSON %.1f MB\n", index,
                     text.size() / 1048576.0, binary.size() / 1048576.0, json.size() / 1048576.0);
    }
    // Runs at normal process exit, since the corpus is a static object, and takes both files with
    // the folder.
    ~Corpus() { std::filesystem::remove_all(folder); }

    void Put(const char* name, const void* bytes, size_t n)
    {
        std::FILE* f = std::fopen((folder / name).c_str(), "wb");
        std::fwrite(bytes, 1, n, f);
        std::fclose(f);
    }
};

// Builds the corpus on the first call and returns the same one afterwards. Each benchmark calls
// this before its loop, where the timer is not yet running, so the long construction is not
// counted in the first benchmark's time.
Corpus& TheCorpus()
{
    static Corpus corpus;
    return corpus;
}

// One tree per iteration, and the bytes of the form read or written.
void SetBytes(benchmark::State& state, size_t bytes)
{
    // The iteration count is final only once the loop has ended, so benchmarks call this after it.
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void TextLoad(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        // Stream and container are made anew in each iteration: reading starts at the first byte,
        // and the destructors run inside the loop body. The time therefore covers building the
        // tree and freeing it.
        CXStreamStaticBuffer stream;
        stream.Attach(corpus.text.data(), corpus.text.size(), corpus.text.size());
        TagContainer loaded;
        TagDatabaseFile::ReadText(loaded, stream, nullptr, false);
        benchmark::DoNotOptimize(loaded.GetChunk());
    }
    SetBytes(state, corpus.text.size());
}
BENCHMARK(TextLoad)->Unit(benchmark::kMillisecond);

// The same without freeing the tree, which RapidJSON's pooled document does at no cost.
void TextParse(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        CXStreamStaticBuffer stream;
        stream.Attach(corpus.text.data(), corpus.text.size(), corpus.text.size());
        TagContainer loaded;
        TagDatabaseFile::ReadText(loaded, stream, nullptr, false);
        benchmark::DoNotOptimize(loaded.GetChunk());
        // Freeing the tree must happen between the pause and the resume. Without the Reset the
        // destructor would do it at the end of the body, after timing has resumed, and this
        // benchmark would measure the same as TextLoad.
        state.PauseTiming();
        loaded.Reset();
        state.ResumeTiming();
    }
    SetBytes(state, corpus.text.size());
}
BENCHMARK(TextParse)->Unit(benchmark::kMillisecond);

void TextSave(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    CXStreamDynamicBuffer stream;
    for (auto _ : state) {
        // The stream outlives the iterations, so it is emptied first; otherwise each save would
        // add its output to the previous one.
        stream.Reset();
        TagDatabaseFile::WriteText(corpus.tree, stream);
        benchmark::DoNotOptimize(stream.GetData());
    }
    SetBytes(state, corpus.text.size());
}
BENCHMARK(TextSave)->Unit(benchmark::kMillisecond);

// The yardstick of JsonWrite, which writes the document as parsed: the tree
// as loaded from its text (in one arena), not as built piece by piece.
void TextSaveLoaded(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    TagContainer loaded;
    // Loaded once outside the loop, so that only writing is timed.
    TagDatabaseFile::ReadTextFromMemory(loaded, corpus.text.data(), corpus.text.size(), nullptr, false);
    CXStreamDynamicBuffer stream;
    for (auto _ : state) {
        stream.Reset();
        TagDatabaseFile::WriteText(loaded, stream);
        benchmark::DoNotOptimize(stream.GetData());
    }
    // After the loop the stream still holds the last iteration's output. Its length is compared
    // with the corpus text, and a difference marks the run as failed, because the bytes reported
    // below would then not be those written.
    if (stream.GetSize() != corpus.text.size())
        state.SkipWithError("the loaded tree writes another text");
    SetBytes(state, corpus.text.size());
}
BENCHMARK(TextSaveLoaded)->Unit(benchmark::kMillisecond);

void BinaryLoad(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        CXStreamStaticBuffer stream;
        stream.Attach(corpus.binary.data(), corpus.binary.size(), corpus.binary.size());
        TagContainer loaded;
        TagDatabaseFile::ReadBinary(loaded, stream);
        benchmark::DoNotOptimize(loaded.GetChunk());
    }
    SetBytes(state, corpus.binary.size());
}
BENCHMARK(BinaryLoad)->Unit(benchmark::kMillisecond);

// Visits every name and value of a tree through the containers' own walk, as
// callers read a configuration: numbers read as numbers, KUIDs as KUIDs,
// texts where they lie (as the JSON side reads its strings).
template <typename Container>
uint64_t Walk(const Container& container)
{
    uint64_t bytes = 0;
    container.ForEachTag([&](const TagView& tag) {
        bytes += tag.NameLength();
        switch (tag.GetKind()) {
        case BCSKindSoup:
            bytes += Walk(tag);
            break;
        case BCSKindInt:
            benchmark::DoNotOptimize(tag.GetInt(0));
            bytes += 4;
            break;
        case BCSKindFloat:
            for (uint64_t i = 0; i < tag.GetFloatCount(); ++i)
                benchmark::DoNotOptimize(tag.GetFloatAt(i));
            bytes += tag.GetDataSize();
            break;
        case BCSKindKUID:
            benchmark::DoNotOptimize(tag.GetAsKUID(KUID::Null()));
            bytes += 8;
            break;
        case BCSKindText: {
            uint64_t length;
            // GetText hands back the text and sets length through its argument, so length has a
            // value only after this call.
            benchmark::DoNotOptimize(tag.GetText(length));
            bytes += length;
            break;
        }
        default:
            break;
        }
    });
    return bytes;
}

// Loading the binary tree and then reading it with read, as one timed step.
template <typename Read>
void LoadBinaryAnd(benchmark::State& state, Read read)
{
    Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        CXStreamStaticBuffer stream;
        stream.Attach(corpus.binary.data(), corpus.binary.size(), corpus.binary.size());
        TagContainer loaded;
        TagDatabaseFile::ReadBinary(loaded, stream);
        benchmark::DoNotOptimize(read(loaded));
    }
    SetBytes(state, corpus.binary.size());
}

// Loading and then visiting every name and value.
void BinaryLoadAndWalk(benchmark::State& state)
{
    LoadBinaryAnd(state, [](const TagContainer& loaded) { return Walk(loaded); });
}
BENCHMARK(BinaryLoadAndWalk)->Unit(benchmark::kMillisecond);

// The walk most callers write today: tag names by index, values by name.
uint64_t WalkByName(const TagContainer& container)
{
    uint64_t bytes = 0;
    const uint64_t count = container.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString name = container.GetTagName(i);
        bytes += name.Length();
        switch (container.GetTagKind(name)) {
        case BCSKindSoup:
            bytes += WalkByName(container.GetSoup(name));
            break;
        case BCSKindInt:
            benchmark::DoNotOptimize(container.GetInt(name, 0));
            bytes += 4;
            break;
        case BCSKindFloat: {
            // The floats are copied into a new vector for every such tag, a single number
            // included, where Walk reads them one at a time through the view.
            std::vector<float> floats;
            container.GetFloatArray(name, floats);
            benchmark::DoNotOptimize(floats.data());
            bytes += floats.size() * 4;
            break;
        }
        case BCSKindKUID:
            benchmark::DoNotOptimize(container.GetAsKUID(name, KUID::Null()));
            bytes += 8;
            break;
        case BCSKindText:
            bytes += container.GetString(name).Length();
            break;
        default:
            break;
        }
    }
    return bytes;
}

void BinaryLoadAndWalkByName(benchmark::State& state)
{
    LoadBinaryAnd(state, [](const TagContainer& loaded) { return WalkByName(loaded); });
}
BENCHMARK(BinaryLoadAndWalkByName)->Unit(benchmark::kMillisecond);

// Adds up the data sizes of the values only; names do not count. The names vector is filled all
// the same, as passing null would leave out the cost of collecting them.
uint64_t ListChildren(BCSChunk* chunk)
{
    std::vector<Zel::PString> names;
    std::vector<BCSChunkPtr> chunks;
    chunk->GetChildren(&names, &chunks);
    uint64_t bytes = 0;
    for (const BCSChunkPtr& child : chunks)
        bytes += child->GetKind() == BCSKindSoup ? ListChildren(child.Get()) : child->GetDataSize();
    return bytes;
}

// Loading and then listing every container's children, which makes a chunk
// for every value and an interned name for every child.
void BinaryLoadAndListChildren(benchmark::State& state)
{
    LoadBinaryAnd(state, [](const TagContainer& loaded) { return ListChildren(loaded.GetChunk()); });
}
BENCHMARK(BinaryLoadAndListChildren)->Unit(benchmark::kMillisecond);

void BinarySave(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    CXStreamDynamicBuffer stream;
    for (auto _ : state) {
        stream.Reset();
        TagDatabaseFile::WriteBinary(corpus.tree, stream);
        benchmark::DoNotOptimize(stream.GetData());
    }
    SetBytes(state, corpus.binary.size());
}
BENCHMARK(BinarySave)->Unit(benchmark::kMillisecond);

// What reading the binary file costs by itself (from the page cache, into
// fresh memory as a loader must).
void BinaryFileRead(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    const std::string path = (corpus.folder / "config.chump").string();
    for (auto _ : state) {
        // new uint8_t[n] without parentheses leaves the bytes uninitialized, so no time goes into
        // zeroing memory that fread overwrites.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[corpus.binary.size()]);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.get(), 1, corpus.binary.size(), f));
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.get());
    }
    SetBytes(state, corpus.binary.size());
}
BENCHMARK(BinaryFileRead)->Unit(benchmark::kMillisecond);

// The record walk every binary load makes to validate a body, by itself.
void BinaryValidate(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    // The records start after the fixed-size header, so the header is skipped in the pointer and
    // taken off the length. The rate below still uses the whole file size, to compare with the
    // other binary benchmarks.
    const uint8_t* body = corpus.binary.data() + TDBBinaryFile::kHeaderSize;
    const uint64_t length = corpus.binary.size() - TDBBinaryFile::kHeaderSize;
    for (auto _ : state)
        benchmark::DoNotOptimize(TDBBinaryFile::ValidateRecords(body, length));
    SetBytes(state, corpus.binary.size());
}
BENCHMARK(BinaryValidate)->Unit(benchmark::kMillisecond);

// Loading the binary file mapped in place of read.
void BinaryFileMap(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    const CXString path((corpus.folder / "config.chump").c_str());
    for (auto _ : state) {
        std::unique_ptr<TDBMappedView> view = TDBMappedView::MapFile(path);
        // The size is taken in a statement of its own because the view is moved into Attach.
        // Within one call the order in which arguments are evaluated is not fixed, and the view
        // could already be gone.
        const uint64_t size = view->GetSize();
        TDBBinaryFilePtr file = TDBBinaryFilePtr::Adopt(new TDBBinaryFile());
        benchmark::DoNotOptimize(file->Attach(std::move(view), size));
        TagContainer loaded(file->GetRoot());
        benchmark::DoNotOptimize(loaded.GetChunk());
    }
    SetBytes(state, corpus.binary.size());
}
BENCHMARK(BinaryFileMap)->Unit(benchmark::kMillisecond);

// Times loading by file name through a folder accessor, for either form; bytes is the size of the
// named file and serves only the reported rate.
void FileLoad(benchmark::State& state, const char* name, size_t bytes)
{
    Corpus& corpus = TheCorpus();
    TagFolderAccessor* accessor = new TagFolderAccessor(CXString(corpus.folder.c_str()), CXString());
    for (auto _ : state) {
        TagContainer loaded;
        benchmark::DoNotOptimize(loaded.LoadFromFile(accessor, CXString(name)));
    }
    // The accessor is held as a bare pointer and given back by Release, not delete. By now each
    // iteration's container has been destroyed.
    accessor->Release();
    SetBytes(state, bytes);
}

void TextFileLoad(benchmark::State& state)
{
    FileLoad(state, "config.txt", TheCorpus().text.size());
}
BENCHMARK(TextFileLoad)->Unit(benchmark::kMillisecond);

void BinaryFileLoad(benchmark::State& state)
{
    FileLoad(state, "config.chump", TheCorpus().binary.size());
}
BENCHMARK(BinaryFileLoad)->Unit(benchmark::kMillisecond);

void JsonParse(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        rapidjson::Document document;
        // This form of Parse leaves its input unchanged, so the same JSON text serves each
        // iteration. The document and its memory pool are freed inside the timed body, as in
        // TextLoad.
        document.Parse(corpus.json.data(), corpus.json.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    SetBytes(state, corpus.json.size());
}
BENCHMARK(JsonParse)->Unit(benchmark::kMillisecond);

// The JSON counterpart of Walk. Its sum differs from Walk's for the same tree: "mass" counts 4 + 8
// = 12 here and 4 + 4 = 8 there, and a KUID counts by its text length. The sums only keep the work
// alive and are not meant to be compared.
uint64_t WalkJson(const rapidjson::Value& value)
{
    uint64_t bytes = 0;
    if (value.IsObject()) {
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            bytes += it->name.GetStringLength() + WalkJson(it->value);
    } else if (value.IsArray()) {
        for (const rapidjson::Value& element : value.GetArray())
            bytes += WalkJson(element);
    } else if (value.IsString()) {
        bytes += value.GetStringLength();
    } else if (value.IsNumber()) {
        bytes += value.IsInt() ? 4 : 8;
        benchmark::DoNotOptimize(value.GetDouble());
    }
    return bytes;
}

// The yardstick of BinaryLoadAndWalk: parsing and then visiting every name and value.
void JsonParseAndWalk(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(corpus.json.data(), corpus.json.size());
        benchmark::DoNotOptimize(WalkJson(document));
    }
    SetBytes(state, corpus.json.size());
}
BENCHMARK(JsonParseAndWalk)->Unit(benchmark::kMillisecond);

void JsonWrite(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    rapidjson::Document document;
    // Parsing stays outside the loop; each iteration then writes the parsed document into a new
    // buffer.
    document.Parse(corpus.json.data(), corpus.json.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    SetBytes(state, corpus.json.size());
}
BENCHMARK(JsonWrite)->Unit(benchmark::kMillisecond);

} // namespace
