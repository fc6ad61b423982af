// The image readers (TGA, BMP, PCX, JPEG; the first byte picks one): a decoded
// picture has sides within the bitmap's limits, and written out as TGA and as BMP
// it reads back to the same pixels.

#include "FuzzSupport.h"
#include "image/ZelBitmap.h"
#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelMemoryBuffer.h"

#include <cstring>

VFUZZ_QUIET_INITIALIZE()

namespace {

// Colour always; alpha only where both pictures carry it.
bool SamePixels(const Zel::Bitmap& a, const Zel::Bitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    const bool alpha = a.GetFormat() == Zel::Bitmap::ARGB32 && b.GetFormat() == Zel::Bitmap::ARGB32;
    for (int32_t y = 0; y < a.Height(); ++y) {
        const uint8_t* ra = a.Pixels() + ptrdiff_t(y) * a.Pitch();
        const uint8_t* rb = b.Pixels() + ptrdiff_t(y) * b.Pitch();
        for (int32_t x = 0; x < a.Width(); ++x) {
            if (std::memcmp(ra + 4 * x, rb + 4 * x, alpha ? 4 : 3) != 0)
                return false;
        }
    }
    return true;
}

void RoundTrip(const Zel::Bitmap& picture, const char* name)
{
    Zel::IOSlaveMemoryDynamic sink;
    VFUZZ_CHECK(Zel::ImageFile::Save(picture, sink, name));
    Zel::MemoryBuffer buffer;
    VFUZZ_CHECK(buffer.Wrap(sink.Data(), sink.GetSize()));
    Zel::Bitmap back;
    VFUZZ_CHECK(Zel::ImageFile::LoadFromMemory(back, buffer, name));
    // A 32-bit TGA always reads as carrying alpha, so an opaque picture may come back ARGB32.
    const bool tga = std::strstr(name, ".tga") != nullptr;
    VFUZZ_CHECK(back.GetFormat() == picture.GetFormat() ||
                (tga && picture.GetFormat() == Zel::Bitmap::XRGB32 && back.GetFormat() == Zel::Bitmap::ARGB32));
    VFUZZ_CHECK(SamePixels(picture, back));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    static const char* const kNames[] = {"fuzz.tga", "fuzz.bmp", "fuzz.pcx", "fuzz.jpg"};
    const char* name = kNames[data[0] % 4];
    Zel::MemoryBuffer buffer;
    if (!buffer.Wrap(data + 1, uint32_t(size - 1)))
        return 0;
    Zel::Bitmap picture;
    if (!Zel::ImageFile::LoadFromMemory(picture, buffer, name))
        return 0;
    VFUZZ_CHECK(picture.Width() > 0 && picture.Width() <= Zel::Bitmap::MaxSide);
    VFUZZ_CHECK(picture.Height() > 0 && picture.Height() <= Zel::Bitmap::MaxSide);
    VFUZZ_CHECK(picture.GetFormat() == Zel::Bitmap::ARGB32 || picture.GetFormat() == Zel::Bitmap::XRGB32);
    VFUZZ_CHECK(picture.Pixels() != nullptr);
    // Large pictures are checked as decoded; the write-back is for the small ones.
    if (int64_t(picture.Width()) * picture.Height() <= 256 * 256) {
        RoundTrip(picture, "back.tga");
        // The BMP reader takes only widths that are a multiple of 4.
        if (picture.Width() % 4 == 0)
            RoundTrip(picture, "back.bmp");
    }
    return 0;
}
