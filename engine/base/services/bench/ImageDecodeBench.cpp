// Decoding a 2048 x 2048 picture from TGA and JPEG in memory, against
// ImageMagick's stream and libjpeg-turbo's djpeg decoding the same files as
// whole processes (start-up included).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelMemoryBuffer.h"
#include "TestSupport.h"

namespace {

constexpr int Side = 2048;
constexpr double MegaPixels = double(Side) * Side / 1e6;

struct Files
{
    std::vector<uint8_t> tga;
    std::vector<uint8_t> jpeg;
    std::filesystem::path tgaPath;
    std::filesystem::path jpegPath;
};

std::vector<uint8_t> Encode(const Zel::Bitmap& bitmap, const char* name)
{
    Zel::IOSlaveMemoryDynamic sink;
    Zel::ImageFile::Save(bitmap, sink, name);
    return std::vector<uint8_t>(sink.Data(), sink.Data() + sink.GetSize());
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

const Files& TestFiles()
{
    static const Files files = [] {
        Zel::Bitmap picture(Zel::Size{Side, Side}, Zel::Bitmap::XRGB32);
        uint32_t noise = 12345;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                noise = noise * 1664525u + 1013904223u;
                uint8_t* p = picture.Row(y) + 4 * x;
                p[0] = uint8_t(x / 8 + (noise >> 28));
                p[1] = uint8_t(y / 8 + ((x ^ y) & 15));
                p[2] = uint8_t((x + y) / 16);
                p[3] = 0xFF;
            }
        Files f;
        f.tga = Encode(picture, "bench.tga");
        f.jpeg = Encode(picture, "bench.jpg");
        const auto folder = std::filesystem::temp_directory_path();
        f.tgaPath = folder / ("vosk-bench-" + std::to_string(getpid()) + ".tga");
        f.jpegPath = folder / ("vosk-bench-" + std::to_string(getpid()) + ".jpg");
        WriteFile(f.tgaPath, f.tga);
        WriteFile(f.jpegPath, f.jpeg);
        return f;
    }();
    return files;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& file, const char* name)
{
    for (auto _ : state) {
        Zel::MemoryBuffer buffer;
        buffer.Wrap(file.data(), uint32_t(file.size()));
        Zel::Bitmap bitmap;
        if (!Zel::ImageFile::LoadFromMemory(bitmap, buffer, name)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(bitmap.Pixels());
    }
    state.counters["MP/s"] = benchmark::Counter(MegaPixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs a program to completion; false when it cannot be started or fails.
bool RunProgram(const std::vector<std::string>& arguments)
{
    return vosktest::RunQuiet(arguments) == 0;
}

void External(benchmark::State& state, const std::vector<std::string>& arguments)
{
    for (auto _ : state) {
        if (!RunProgram(arguments)) {
            state.SkipWithError(("cannot run " + arguments[0]).c_str());
            return;
        }
    }
    state.counters["MP/s"] = benchmark::Counter(MegaPixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeTGA(benchmark::State& state)
{
    Decode(state, TestFiles().tga, "bench.tga");
}
void BM_DecodeJPEG(benchmark::State& state)
{
    Decode(state, TestFiles().jpeg, "bench.jpg");
}

void BM_ImageMagickStreamTGA(benchmark::State& state)
{
    External(state, {"stream", "-map", "rgba", "-storage-type", "char", TestFiles().tgaPath.string(), "/dev/null"});
}

void BM_DjpegJPEG(benchmark::State& state)
{
    External(state, {"djpeg", "-bmp", "-outfile", "/dev/null", TestFiles().jpegPath.string()});
}

BENCHMARK(BM_DecodeTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagickStreamTGA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DjpegJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
