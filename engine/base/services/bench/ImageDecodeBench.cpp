// Decoding a 2048 x 2048 picture from TGA and JPEG in memory, against the same
// decodes in process: libjpeg-turbo's own decompress loop into RGB rows, and
// ImageMagick's MagickCore reading the TGA blob and exporting RGBA bytes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelMemoryBuffer.h"

// After ours: MagickCore defines macros (Upscale ...) that clash with our names.
#include <jpeglib.h>
#include <magick/MagickCore.h>

namespace {

constexpr int Side = 2048;
// 2048 * 2048 is 4,194,304 pixels, about 4.19 megapixels per decode.
constexpr double MegaPixels = double(Side) * Side / 1e6;

struct Files
{
    std::vector<uint8_t> tga;
    std::vector<uint8_t> jpeg;
};

// The bytes are copied out because the sink dies on return. The two callers differ only in name,
// so its extension has to select the format.
std::vector<uint8_t> Encode(const Zel::Bitmap& bitmap, const char* name)
{
    Zel::IOSlaveMemoryDynamic sink;
    Zel::ImageFile::Save(bitmap, sink, name);
    return std::vector<uint8_t>(sink.Data(), sink.Data() + sink.GetSize());
}

// Built on the first call and shared afterwards. Callers fetch the files before their timing
// loops, so drawing and encoding are not measured.
const Files& TestFiles()
{
    static const Files files = [] {
        Zel::Bitmap picture(Zel::Size{Side, Side}, Zel::Bitmap::XRGB32);
        // The fixed seed makes the picture the same in every run.
        uint32_t noise = 12345;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                noise = noise * 1664525u + 1013904223u;
                uint8_t* p = picture.Row(y) + 4 * x;
                // The top four noise bits add 0 to 15 to a gradient, and the cast wraps the sum:
                // 255 + 15 is stored as 14.
                p[0] = uint8_t(x / 8 + (noise >> 28));
                p[1] = uint8_t(y / 8 + ((x ^ y) & 15));
                // Cannot wrap: the largest value is 4094 / 16 = 255.
                p[2] = uint8_t((x + y) / 16);
                p[3] = 0xFF;
            }
        Files f;
        f.tga = Encode(picture, "bench.tga");
        f.jpeg = Encode(picture, "bench.jpg");
        return f;
    }();
    return files;
}

// kIsRate divides the total by the measured time: 10 iterations in 0.5 s give 41.9 / 0.5, about
// 83.9 MP/s.
void Rate(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(MegaPixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Buffer and bitmap are new in each iteration, so their setup and release are part of the measured
// time.
void Decode(benchmark::State& state, const std::vector<uint8_t>& file, const char* name)
{
    for (auto _ : state) {
        Zel::MemoryBuffer buffer;
        buffer.Wrap(file.data(), uint32_t(file.size()));
        Zel::Bitmap bitmap;
        if (!Zel::ImageFile::LoadFromMemory(bitmap, buffer, name)) {
            // After SkipWithError the loop must be left at once; returning also skips the rate.
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(bitmap.Pixels());
    }
    Rate(state);
}

void BM_DecodeTGA(benchmark::State& state)
{
    Decode(state, TestFiles().tga, "bench.tga");
}

void BM_DecodeJPEG(benchmark::State& state)
{
    Decode(state, TestFiles().jpeg, "bench.jpg");
}

// The library's decompress loop as its own example has it, into one buffer.
void BM_LibjpegDecodeJPEG(benchmark::State& state)
{
    const std::vector<uint8_t>& file = TestFiles().jpeg;
    // Three bytes per pixel, allocated once and reused by every iteration.
    std::vector<uint8_t> pixels(size_t(Side) * Side * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        // The error manager has to be in place before the decompressor is created, since creation
        // itself can report errors through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        // Must stand between reading the header, which sets the default output colour space, and
        // starting decompression, which uses it.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // The output dimensions are valid only after the start call; here a row is 2048 * 3 = 6144
        // bytes.
        const size_t stride = size_t(info.output_width) * info.output_components;
        while (info.output_scanline < info.output_height) {
            // jpeg_read_scanlines advances output_scanline, so the row address moves down by
            // itself and the loop ends.
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    Rate(state);
}

// MagickCore reads the blob and exports 8-bit RGBA, as "stream -map rgba" would.
void BM_MagickCoreDecodeTGA(benchmark::State& state)
{
    const std::vector<uint8_t>& file = TestFiles().tga;
    // The library is initialised once, outside the timed loop.
    MagickCoreGenesis(nullptr, MagickFalse);
    std::vector<uint8_t> pixels(size_t(Side) * Side * 4);
    for (auto _ : state) {
        ExceptionInfo* exception = AcquireExceptionInfo();
        ImageInfo* info = CloneImageInfo(nullptr);
        // TGA data has no leading signature to detect, so the format is named explicitly.
        std::snprintf(info->magick, sizeof info->magick, "TGA");
        Image* image = BlobToImage(info, file.data(), file.size(), exception);
        // With no image to destroy, only the info and exception objects are released before
        // leaving.
        if (!image) {
            DestroyImageInfo(info);
            DestroyExceptionInfo(exception);
            state.SkipWithError("MagickCore could not read the TGA");
            return;
        }
        ExportImagePixels(image, 0, 0, image->columns, image->rows, "RGBA", CharPixel, pixels.data(), exception);
        benchmark::DoNotOptimize(pixels.data());
        // All three objects are made anew per iteration, so they are freed here and their cost is
        // timed.
        DestroyImage(image);
        DestroyImageInfo(info);
        DestroyExceptionInfo(exception);
    }
    Rate(state);
}

BENCHMARK(BM_DecodeTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickCoreDecodeTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecodeJPEG)->Unit(benchmark::kMillisecond);

} // namespace
