// Compiling a 2048x2048 texture with its full mipmap chain to DXT1, against
// the NVIDIA Texture Tools compressor called directly on the same pixels
// with its own mipmap generation (box filter, production quality, no
// header): the yardstick does the same block work without our image loading,
// checks, reductions and file writing.

#include "TextureCompiler.h"

#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <benchmark/benchmark.h>
#include <nvtt/nvtt.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// 2048 is 0x0800, so the two size bytes of the TGA header below are 0x00 and then 0x08.
constexpr uint32_t kSide = 2048;

// Blue, green, red, alpha words: smooth gradients with noise, opaque.
const std::vector<uint32_t>& Pixels()
{
    // Built on the first call and shared from then on, so both benchmarks compress exactly the
    // same pixels.
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(size_t(kSide) * kSide);
        // The fixed seed repeats the same noise in each run, which keeps timings comparable
        // between runs.
        std::mt19937 random(7);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                // The mask wraps the noise at the far edge: at x = 2047 the gradient is 255, and
                // adding 15 gives 270, which becomes 14. Blue tops out at 4094 / 16 = 255 and does
                // not wrap.
                const uint32_t r = (x / 8 + random() % 16) & 0xFF;
                const uint32_t g = (y / 8 + random() % 16) & 0xFF;
                const uint32_t b = ((x + y) / 16) & 0xFF;
                p[size_t(y) * kSide + x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        return p;
    }();
    return pixels;
}

void BM_TextureCompile2048WithMips(benchmark::State& state)
{
    vosktest::TempFolder folder("vosk-texture-bench");
    {
        // An 18-byte header for an uncompressed true-colour image. The 0x28 in its last byte means
        // eight alpha bits and rows from the top. The words of Pixels() can follow as they are,
        // because a little-endian machine already stores them as blue, green, red, alpha.
        std::string tga(18, '\0');
        tga[2] = 2;
        tga[12] = char(kSide & 0xFF);
        tga[13] = char(kSide >> 8);
        tga[14] = char(kSide & 0xFF);
        tga[15] = char(kSide >> 8);
        tga[16] = 32;
        tga[17] = char(0x28);
        tga.append(reinterpret_cast<const char*>(Pixels().data()), Pixels().size() * 4);
        // Each temporary stream closes at the end of its statement, so both files are complete
        // before the first job opens them.
        std::ofstream(folder / "ground.tga", std::ios::binary) << tga;
        std::ofstream(folder / "ground.texture.txt", std::ios::binary) << "primary=ground.tga\n";
    }
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString()));
    for (auto _ : state) {
        TextureCompiler job;
        job.Start(accessor.Get(), CXString("ground.texture.txt"), {}, nullptr);
        if (!job.Succeeded()) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the compile failed");
            break;
        }
    }
}
BENCHMARK(BM_TextureCompile2048WithMips)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

class CountingOutput final : public nvtt::OutputHandler
{
public:
    void beginImage(int, int, int, int, int, int) override {}
    bool writeData(const void*, int size) override
    {
        // Only the sizes are added up, so the yardstick spends no time on storing or writing its
        // result.
        bytes += uint64_t(size);
        return true;
    }
    uint64_t bytes = 0;
};

void BM_NvttCompress2048WithMips(benchmark::State& state)
{
    for (auto _ : state) {
        nvtt::InputOptions input;
        input.setTextureLayout(nvtt::TextureType_2D, int(kSide), int(kSide), 1);
        input.setMipmapData(Pixels().data(), int(kSide), int(kSide), 1, 0, 0);
        // A limit of -1 asks for the whole chain, 2048 down to 1: twelve levels.
        input.setMipmapGeneration(true, -1);
        input.setMipmapFilter(nvtt::MipmapFilter_Box);
        input.setWrapMode(nvtt::WrapMode_Clamp);
        nvtt::CompressionOptions compression;
        compression.setFormat(nvtt::Format_DXT1);
        compression.setQuality(nvtt::Quality_Production);
        CountingOutput counted;
        nvtt::OutputOptions output;
        output.setOutputHeader(false);
        // The options keep only a pointer, so the counter is declared before them and outlives the
        // call to process.
        output.setOutputHandler(&counted);
        nvtt::Compressor compressor;
        // A run that reports success but hands over no bytes counts as a failure too.
        if (!compressor.process(input, compression, output) || counted.bytes == 0) {
            state.SkipWithError("nvtt failed");
            break;
        }
    }
}
BENCHMARK(BM_NvttCompress2048WithMips)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
