/*
 * Goes from a configuration entry to a decoded picture, and from pixels to JPEG bytes. Reading
 * takes its path from the checked file name, and a failed step ends the work with false or an
 * empty result. Nothing is kept between calls.
 */
#include "persistence/W2Thumbnails.h"

#include "files/HolvarAssetAccessor.h"
#include "image/ZelBitmap.h"
#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelMemoryBuffer.h"
#include "spec/HolvarBaseSpec.h"
#include "streams/CXStreamHolvarAsset.h"

namespace W2Thumbnails {

CXString EntryFileName(const TagContainer& entry)
{
    const Zel::PString image = entry.GetString(Zel::PString("image"));
    return HolvarBaseSpec::MakeFilePath(image.Text());
}

bool ReadEntryPicture(HolvarAssetAccessor& accessor, const TagContainer& entry, PixelImage& out)
{
    const CXString path = EntryFileName(entry);
    if (path.IsEmpty())
        return false;
    CXAutoReference<CXStreamHolvarAsset> file;
    if (!accessor.OpenAssetFileForReading(file, path, 2) || !file)
        return false;
    // Tested before the file is loaded, so an oversized one takes no memory; a file of exactly
    // 8,388,608 bytes still passes.
    if (file->GetSize() > kMaxBytes)
        return false;
    Zel::MemoryBuffer bytes;
    Zel::Bitmap bitmap;
    if (!bytes.LoadFromStream(*file) || !Zel::ImageFile::LoadFromMemory(bitmap, bytes, path.Text()))
        return false;
    Zel::Bitmap::RowToARGBFunction toARGB = bitmap.RowToARGB();
    if (!toARGB || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return false;
    // Filled aside and moved to out only once complete, so a failure above leaves the caller's
    // picture as it was.
    PixelImage picture;
    picture.width = bitmap.Width();
    picture.height = bitmap.Height();
    picture.pixels.assign(size_t(picture.width) * size_t(picture.height), 0);
    for (int32_t y = 0; y < picture.height; ++y)
        toARGB(picture.pixels.data() + size_t(y) * size_t(picture.width), bitmap.Row(y), picture.width);
    out = std::move(picture);
    return true;
}

std::vector<uint8_t> EncodeJPEG(int32_t width, int32_t height, const uint32_t* pixels)
{
    std::vector<uint8_t> out;
    if (!pixels || width <= 0 || height <= 0)
        return out;
    Zel::Bitmap bitmap;
    if (!bitmap.Create(Zel::Size{width, height}, 0, Zel::Bitmap::XRGB32, nullptr, 0))
        return out;
    // Each row is addressed through bitmap.Row, so the bitmap's row stride need not match the
    // tightly packed source.
    for (int32_t y = 0; y < height; ++y)
        bitmap.RowFrom32()(bitmap.Row(y), reinterpret_cast<const uint8_t*>(pixels + size_t(y) * size_t(width)), width);
    Zel::IOSlaveMemoryDynamic sink;
    if (!Zel::ImageFile::WriteJPEG(bitmap, sink) || !sink.Data())
        return out;
    out.assign(sink.Data(), sink.Data() + sink.GetSize());
    return out;
}

} // namespace W2Thumbnails
