#pragma once

#include "image/ZelBitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

struct RouteInfo;

// The route thumbnail's geometry: captures are cut to their middle 4:3 part
// and box-scaled to at most 512 pixels wide; textures want power-of-two
// sides, so the picture sits in the top-left corner of a larger bitmap and is
// drawn with the texture scale (picture size / bitmap size).
namespace RouteThumbnail
{
inline constexpr float kRatio = 1.3333334f;
inline constexpr int32_t kMaxWidth = 512;

struct Crop
{
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// Single-precision arithmetic, each result truncated.
Crop FourThreeCrop(int32_t width, int32_t height);
// The cropped, scaled 32-bit picture; null for a capture without 32-bit pixels.
std::unique_ptr<Zel::Bitmap> FromCapture(const Zel::Bitmap& capture);
int32_t NextPowerOfTwo(int32_t n);

// A picture in the top-left corner of a power-of-two bitmap.
struct Padded
{
    std::unique_ptr<Zel::Bitmap> bitmap;
    int32_t imageWidth = 0, imageHeight = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    bool IsSet() const { return bitmap && bitmap->Pixels() != nullptr; }
};
// False (padded emptied) for a picture without pixels.
bool Pad(const Zel::Bitmap& picture, Padded& padded);
bool PadPixels(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, Padded& padded);
// The picture part back as the route's thumbnail pixels.
void StoreInto(const Padded& padded, RouteInfo& info);
} // namespace RouteThumbnail
