/*
 * Turns a screen capture into a route thumbnail and moves thumbnails between tight pixel arrays
 * and padded texture bitmaps. FromCapture crops with FourThreeCrop and then scales down. Pad and
 * PadPixels both go through MakePadded, which sizes and clears the bitmap before the rows are
 * copied in, and StoreInto copies only the picture part back out. Pixels are 4 bytes throughout.
 */
#include "route/RouteThumbnail.h"

#include "persistence/RouteInfo.h"
#include "persistence/W2ScreenCapture.h"

#include <algorithm>
#include <cstring>

namespace RouteThumbnail
{

Crop FourThreeCrop(int32_t width, int32_t height)
{
    Crop c{0, 0, width, height};
    if (width <= 0 || height <= 0)
        return c;
    if (float(width) / float(height) > kRatio)
    {
        // A 1920 by 1080 capture is too wide: columns is 1440, so width becomes 1440 and x is 960
        // - 720 = 240.
        const float columns = float(height) * kRatio;
        c.width = int32_t(columns);
        c.x = int32_t(float(width / 2) - columns / 2.0f);
    }
    else
    {
        const float rows = float(width) / kRatio;
        c.height = int32_t(rows);
        c.y = int32_t(float(height / 2) - rows / 2.0f);
    }
    // FromCapture copies rows straight from this rectangle, so it must lie inside the picture
    // whatever the rounding did.
    c.x = std::clamp(c.x, 0, width - c.width);
    c.y = std::clamp(c.y, 0, height - c.height);
    return c;
}

std::unique_ptr<Zel::Bitmap> FromCapture(const Zel::Bitmap& capture)
{
    if (!capture.Pixels() || capture.BytesPerPixel() != 4)
        return nullptr;
    const Crop c = FourThreeCrop(capture.Width(), capture.Height());
    // A 1 by 1 capture gives 0.75 rows, truncated to a height of 0, and is turned away here.
    if (c.width <= 0 || c.height <= 0)
        return nullptr;
    Zel::Bitmap crop;
    if (!crop.Create(Zel::Size{c.width, c.height}, 0, capture.GetFormat(), nullptr, 0))
        return nullptr;
    for (int32_t y = 0; y < c.height; ++y)
        std::memcpy(crop.Row(y), capture.Row(c.y + y) + size_t(c.x) * 4, size_t(c.width) * 4);
    // Narrow crops are not enlarged. A 1440 by 1080 crop gives width 512 and height 512 * 1080 /
    // 1440 = 384.
    const int32_t width = std::min(c.width, kMaxWidth);
    const int32_t height = int32_t(int64_t(width) * c.height / c.width);
    if (height <= 0)
        return nullptr;
    auto scaled = DownscaleImage(crop, width, height);
    if (!scaled || !scaled->Pixels())
        return nullptr;
    return scaled;
}

int32_t NextPowerOfTwo(int32_t n)
{
    // Doubles until p covers n or reaches MaxSide: 5 gives 8, 8 stays 8, and zero or less gives 1.
    int32_t p = 1;
    while (p < n && p < Zel::Bitmap::MaxSide)
        p *= 2;
    return p;
}

namespace
{
bool MakePadded(int32_t width, int32_t height, Zel::Bitmap::Format format, Padded& padded)
{
    padded = Padded();
    // NextPowerOfTwo stops growing at MaxSide, so a larger picture could get a bitmap smaller than
    // itself and the callers' row copies would overrun it.
    if (width <= 0 || height <= 0 || width > Zel::Bitmap::MaxSide || height > Zel::Bitmap::MaxSide)
        return false;
    const int32_t w = NextPowerOfTwo(width), h = NextPowerOfTwo(height);
    padded.bitmap = std::make_unique<Zel::Bitmap>();
    if (!padded.bitmap->Create(Zel::Size{w, h}, 0, format, nullptr, 0))
    {
        padded = Padded();
        return false;
    }
    // The callers fill only the picture part, so the margin to the right and below is cleared
    // here.
    for (int32_t y = 0; y < h; ++y)
        std::memset(padded.bitmap->Row(y), 0, size_t(w) * 4);
    padded.imageWidth = width;
    padded.imageHeight = height;
    // A 100 by 48 picture in a 128 by 64 bitmap gives 0.78125 and 0.75.
    padded.scaleX = float(width) / float(w);
    padded.scaleY = float(height) / float(h);
    return true;
}
} // namespace

bool Pad(const Zel::Bitmap& picture, Padded& padded)
{
    if (!picture.Pixels() || picture.BytesPerPixel() != 4 ||
        !MakePadded(picture.Width(), picture.Height(), picture.GetFormat(), padded))
    {
        padded = Padded();
        return false;
    }
    for (int32_t y = 0; y < picture.Height(); ++y)
        std::memcpy(padded.bitmap->Row(y), picture.Row(y), size_t(picture.Width()) * 4);
    return true;
}

bool PadPixels(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, Padded& padded)
{
    // The count must match exactly, because the copy below steps through the vector by width and
    // height alone.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) ||
        !MakePadded(width, height, Zel::Bitmap::ARGB32, padded))
    {
        padded = Padded();
        return false;
    }
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(padded.bitmap->Row(y), pixels.data() + size_t(y) * size_t(width), size_t(width) * 4);
    return true;
}

void StoreInto(const Padded& padded, RouteInfo& info)
{
    // An empty padded leaves info as it was, its changed flag included.
    if (!padded.IsSet())
        return;
    const int32_t w = padded.imageWidth, h = padded.imageHeight;
    info.thumbnailWidth = w;
    info.thumbnailHeight = h;
    info.thumbnailPixels.assign(size_t(w) * size_t(h), 0u);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(info.thumbnailPixels.data() + size_t(y) * size_t(w), padded.bitmap->Row(y), size_t(w) * 4);
    info.thumbnailChanged = true;
}

} // namespace RouteThumbnail
