// LZSS against zlib on the same mixed corpus: configuration text, a TGA image
// and a binary container, each about 256 KiB. Rates are of the input bytes;
// the "ratio" counter is compressed size / input size.

#include "compression/ZelLZSSCompress.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Each of the three parts is cut or sized to exactly this, so the corpus has 3 * 262144 = 786432
// bytes.
constexpr size_t kSize = 256 * 1024;

// The seed is fixed, so the text is the same from run to run. Records differ only in a few
// numbers, which gives the compressors long repeats broken by short changes.
Bytes ConfigText()
{
    std::mt19937 random(5);
    std::string text;
    while (text.size() < kSize) {
        text += "mesh-table\n{\n  default\n  {\n    mesh \"body/loco" + std::to_string(random() % 40) +
                ".im\"\n    auto-create 1\n    anim \"wheels.kin\"\n  }\n}\nkuid <kuid:" +
                std::to_string(random() % 500000) + ":" + std::to_string(random() % 9000) + ">\nusername \"Class " +
                std::to_string(random() % 99) + " diesel\"\n";
    }
    // The loop ends at kSize or beyond, so this range is always there; the last record is usually
    // cut short.
    return Bytes(text.begin(), text.begin() + kSize);
}

Bytes TgaImage()
{
    // The 18 header bytes are part of kSize, so the image fills exactly its share of the corpus.
    Bytes image(18 + kSize - 18);
    const uint16_t width = 256;
    // Rounds down: 262126 / 1024 gives 255 rows. The loop below fills the buffer rather than
    // stopping at that height, so it writes 65531 pixels where 256 * 255 is 65280.
    const uint16_t height = uint16_t((kSize - 18) / (width * 4));
    image[2] = 2; // uncompressed true colour
    std::memcpy(&image[12], &width, 2);
    std::memcpy(&image[14], &height, 2);
    image[16] = 32;
    std::mt19937 random(9);
    for (size_t i = 18; i + 4 <= image.size(); i += 4) {
        const size_t pixel = (i - 18) / 4;
        const uint32_t x = uint32_t(pixel % width), y = uint32_t(pixel / width);
        // Two channels are gradients with noise of 0 to 3, the third is a gradient without noise,
        // and the fourth is constant. The casts wrap at 256, so the second channel starts over at
        // row 128.
        image[i] = uint8_t(x + random() % 4);
        image[i + 1] = uint8_t(y * 2 + random() % 4);
        image[i + 2] = uint8_t((x + y) / 2);
        image[i + 3] = 255;
    }
    return image;
}

// Records shaped as the binary container's: size, name, type, values.
Bytes BinaryContainer()
{
    static const char* names[] = {"kuid",        "mesh",      "trainz-build",   "category-class", "asset-filename",
                                  "description", "thumbnail", "obsolete-table", "kind",           "username"};
    std::mt19937 random(13);
    Bytes out = {'B', 'C', 'S', '$', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    while (out.size() < kSize) {
        const char* name = names[random() % 10];
        const uint32_t nameLength = uint32_t(std::strlen(name)) + 1;
        const uint32_t values = 1 + random() % 6;
        // Counts the length byte, the name with its terminator, the type byte and the values, but
        // not the size field itself. For "mesh" with 2 values that is 2 + 5 + 8 = 15, and the
        // record takes 19 bytes.
        const uint32_t size = 2 + nameLength + values * 4;
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
        out.push_back(uint8_t(nameLength));
        out.insert(out.end(), name, name + nameLength);
        out.push_back(uint8_t(1 + random() % 3));
        for (uint32_t v = 0; v < values; ++v) {
            const uint32_t value = random() % 1000;
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&value),
                       reinterpret_cast<const uint8_t*>(&value) + 4);
        }
    }
    // The last record may run past the limit and is cut, so that this part weighs as much as the
    // other two.
    out.resize(kSize);
    return out;
}

const Bytes& Corpus()
{
    // Built on the first call and shared from then on. The benchmarks fetch it ahead of their
    // timed loops, so generating it is not measured.
    static const Bytes corpus = [] {
        Bytes all = ConfigText();
        const Bytes image = TgaImage();
        const Bytes container = BinaryContainer();
        all.insert(all.end(), image.begin(), image.end());
        all.insert(all.end(), container.begin(), container.end());
        return all;
    }();
    return corpus;
}

void LZSSCompressCorpus(benchmark::State& state)
{
    const Bytes& input = Corpus();
    Bytes out(input.size() + 1);
    uint32_t size = 0;
    for (auto _ : state) {
        size = LZSSCompressMemory(out.data(), uint32_t(out.size()), input.data(), uint32_t(input.size()),
                                  uint32_t(state.range(0)));
        // Keeps the compiler from treating the result as unused and dropping the work that made
        // it.
        benchmark::DoNotOptimize(size);
    }
    // Multiplying by the uncompressed size makes the rate one of input bytes, so levels and
    // libraries compare directly.
    state.SetBytesProcessed(int64_t(state.iterations() * input.size()));
    state.counters["ratio"] = double(size) / double(input.size());
}

void LZSSDecompressCorpus(benchmark::State& state)
{
    const Bytes& input = Corpus();
    Bytes packed(input.size() + 1);
    // Packing happens once, outside the timing, and the buffer is trimmed so that the decompressor
    // sees only the bytes produced.
    packed.resize(LZSSCompressMemory(packed.data(), uint32_t(packed.size()), input.data(), uint32_t(input.size()),
                                     uint32_t(state.range(0))));
    Bytes out(input.size());
    for (auto _ : state) {
        const uint32_t n =
            LZSSDecompressMemory(out.data(), uint32_t(out.size()), packed.data(), uint32_t(packed.size()));
        // Compares lengths, not contents; a mismatch marks the run as failed instead of letting
        // its rate stand as a result.
        if (n != input.size())
            state.SkipWithError("round trip failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * input.size()));
}

void ZlibDeflateCorpus(benchmark::State& state)
{
    const Bytes& input = Corpus();
    // zlib's upper bound for this input, so compress2 cannot run out of room at any level.
    uLongf size = compressBound(uLong(input.size()));
    Bytes out(size);
    for (auto _ : state) {
        // compress2 reads size as the capacity and overwrites it with the compressed length.
        // Without the reset, the second pass would be offered only the length of the first result.
        size = uLongf(out.size());
        compress2(out.data(), &size, input.data(), uLong(input.size()), int(state.range(0)));
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * input.size()));
    state.counters["ratio"] = double(size) / double(input.size());
}

void ZlibInflateCorpus(benchmark::State& state)
{
    const Bytes& input = Corpus();
    uLongf size = compressBound(uLong(input.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, input.data(), uLong(input.size()), int(state.range(0)));
    packed.resize(size);
    Bytes out(input.size());
    for (auto _ : state) {
        // An in-out argument as in compress2: capacity on entry, bytes produced on return, so it
        // is set anew for each pass.
        uLongf produced = uLongf(out.size());
        uncompress(out.data(), &produced, packed.data(), uLong(packed.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * input.size()));
}

} // namespace

// Each Arg is the compression level read by state.range(0). In the decompression rows it sets how
// the input was packed beforehand. 6 is zlib's usual default level.
BENCHMARK(LZSSCompressCorpus)->Arg(1)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibDeflateCorpus)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(LZSSDecompressCorpus)->Arg(1)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibInflateCorpus)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
