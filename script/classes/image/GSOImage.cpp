/*
 * Implements the script Image canvas as one row-major vector of packed pixels. The natives read
 * script arguments, counted from 1, and pass them to the public drawing methods, which clip and
 * write pixels. Clear and Resize raise changeCount themselves; for the other drawing methods the
 * native does it, once per call. Size limits are checked only in the natives, so C++ code that
 * calls Clear or Resize directly has to keep to SizeAllowed itself. Pixel indexes by width without
 * a bounds check, so width, height and pixels must change together.
 */
#include "image/GSOImage.h"

#include "args/GSNativeArgs.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptStartup.h"

#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <cstdlib>

using namespace GSRuntime;

namespace {

std::atomic<GSClass*> g_imageClass{nullptr};

uint32_t Channel(float value)
{
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    // Adding 0.5 before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
    // 255.5, cut to 255.
    return uint32_t(clamped * 255.0f + 0.5f);
}

int32_t Arg(GSStack* stack, int i)
{
    return GSNativeArgInt(stack, i);
}

} // namespace

GSOImage::GSOImage(GSContext* ctx)
{
    SetScriptClass(g_imageClass.load(), ctx);
}

GSClass* GSOImage::ScriptClass()
{
    return g_imageClass.load();
}

bool GSOImage::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("Image.gsl", "Image", cls);
    g_imageClass.store(cls);
    return found;
}

uint32_t GSOImage::PackColour(float r, float g, float b, float a)
{
    // Red 1, green 0.5, blue 0 and alpha 1 pack to 0xFFFF8000.
    return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

bool GSOImage::SizeAllowed(int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return true; // no bitmap at all
    // 8192 x 2048 is exactly 16777216 pixels and passes; 8192 x 2049 keeps to both side limits but
    // fails the total.
    return w <= kMaxSide && h <= kMaxSide && int64_t(w) * int64_t(h) <= kMaxPixels;
}

// Returns false after raising the exception, so the calling native must stop there to leave the
// bitmap as it is.
bool GSOImage::CheckSize(int32_t w, int32_t h, const char* what)
{
    if (SizeAllowed(w, h))
        return true;
    char text[128];
    std::snprintf(text, sizeof text, "Image.%s> size %d x %d out of range", what, w, h);
    GSAssert(false, text);
    return false;
}

void GSOImage::Clear(int32_t w, int32_t h)
{
    // The old pixels are let go before the new ones are allocated, so the two bitmaps need not fit
    // in memory together.
    pixels.clear();
    pixels.shrink_to_fit();
    width = 0;
    height = 0;
    if (w > 0 && h > 0) {
        pixels.assign(size_t(w) * size_t(h), fillColour);
        width = w;
        height = h;
    }
    ++changeCount;
}

// Keeps the old picture, either stretched to the new size or cropped and extended at the right and
// bottom. An unchanged size returns early and is not counted as a change.
void GSOImage::Resize(int32_t w, int32_t h, bool scale)
{
    if (w == width && h == height)
        return;
    // With no old picture to carry over, or no new bitmap to hold it, Clear does the work; a
    // bitmap made this way starts in fillColour.
    if (w <= 0 || h <= 0 || !HasBitmap()) {
        Clear(w, h);
        return;
    }
    // Starts as 0, transparent black, which is what remains beyond the old image when scale is
    // false.
    std::vector<uint32_t> fresh(size_t(w) * size_t(h), 0u);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t sx = x;
            int32_t sy = y;
            if (scale) {
                // Going from width 4 to 2, x = 1 reads column 1 * 4 / 2 = 2. The largest x, w - 1,
                // still maps below the old width, so Pixel stays in range.
                sx = int32_t(int64_t(x) * width / w);
                sy = int32_t(int64_t(y) * height / h);
            } else if (x >= width || y >= height) {
                continue;
            }
            fresh[size_t(y) * size_t(w) + size_t(x)] = Pixel(sx, sy);
        }
    // The size may change only after the loop, since Pixel needs the old width to index the old
    // pixels.
    pixels.swap(fresh);
    width = w;
    height = h;
    ++changeCount;
}

// Positions outside the image are ignored, which also covers an image without a bitmap, where
// width and height are 0.
void GSOImage::SetPixel(int32_t x, int32_t y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < width && y < height)
        pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
}

// The corners may come in either order. The far column and row are left out: x from 2 to 6 paints
// columns 2 to 5, and equal coordinates paint nothing.
void GSOImage::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    const int32_t left = std::max(0, std::min(x1, x2));
    const int32_t right = std::min(width, std::max(x1, x2));
    const int32_t top = std::max(0, std::min(y1, y2));
    const int32_t bottom = std::min(height, std::max(y1, y2));
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
}

void GSOImage::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    if (!HasBitmap())
        return;
    // Clipped to the image first (Liang-Barsky), so a line from far outside
    // costs no more than one across the image.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = double(x2) - x1;
    const double dy = double(y2) - y1;
    // One entry each for the left, right, top and bottom border: the point at t is inside border i
    // when t * p[i] <= q[i]. In an image 100 wide, a level line from x = -50 to 149 gets t0 = 50 /
    // 199 and t1 = 149 / 199, which are columns 0 and 99.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(x1), double(width - 1) - x1, double(y1), double(height - 1) - y1};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this border: it is either wholly outside, or the border sets
        // no limit. This also avoids dividing by 0.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return;
            continue;
        }
        // Where p is negative the line comes in across this border, so the latest entry counts;
        // where it is positive the line goes out, so the earliest exit counts.
        const double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
    }
    if (t0 > t1)
        return;
    int64_t x = std::llround(x1 + t0 * dx);
    int64_t y = std::llround(y1 + t0 * dy);
    const int64_t ex = std::llround(x1 + t1 * dx);
    const int64_t ey = std::llround(y1 + t1 * dy);
    const int64_t sx = x < ex ? 1 : -1;
    const int64_t sy = y < ey ? 1 : -1;
    const int64_t ax = std::llabs(ex - x);
    const int64_t ay = -std::llabs(ey - y);
    // Integer stepping (Bresenham), with ay kept negative. From (0,0) to (4,2) error starts at 4 -
    // 2 = 2 and the loop plots (0,0), (1,1), (2,1), (3,2), (4,2).
    int64_t error = ax + ay;
    for (;;) {
        SetPixel(int32_t(x), int32_t(y), colour);
        if (x == ex && y == ey)
            break;
        // Both tests use this one value, taken before error changes, so a single pass can step in
        // x and y and move diagonally.
        const int64_t twice = 2 * error;
        if (twice >= ay) {
            error += ay;
            x += sx;
        }
        if (twice <= ax) {
            error += ax;
            y += sy;
        }
    }
}

// Compares squared distances over the clipped bounding box, so no square root is needed. A
// negative radius draws nothing.
void GSOImage::Circle(int32_t cx, int32_t cy, int32_t radius)
{
    if (radius < 0)
        return;
    const int64_t r = std::min<int64_t>(radius, 2 * int64_t(kMaxSide));
    const int64_t r2 = r * r;
    // With radius 3, r2 is 9 and inner is 4: squared distances 5 to 9 are outline, 0 to 4 are
    // fill. For radius 0 inner is -1, so the single centre pixel at distance 0 counts as outline.
    const int64_t inner = r > 0 ? (r - 1) * (r - 1) : -1;
    const int64_t top = std::max<int64_t>(0, cy - r);
    const int64_t bottom = std::min<int64_t>(height - 1, cy + r);
    const int64_t left = std::max<int64_t>(0, cx - r);
    const int64_t right = std::min<int64_t>(width - 1, cx + r);
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right; ++x) {
            const int64_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d <= r2)
                SetPixel(int32_t(x), int32_t(y), d > inner ? lineColour : fillColour);
        }
}

void GSOImage::Triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    // Twice the signed area of the triangle a, b, p. The sign tells on which side of the line
    // through a and b the point lies; 0 means on it.
    auto edge = [](int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const int64_t top = std::max<int64_t>(0, std::min({y1, y2, y3}));
    const int64_t bottom = std::min<int64_t>(height - 1, std::max({y1, y2, y3}));
    const int64_t left = std::max<int64_t>(0, std::min({x1, x2, x3}));
    const int64_t right = std::min<int64_t>(width - 1, std::max({x1, x2, x3}));
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right; ++x) {
            const int64_t a = edge(x1, y1, x2, y2, x, y);
            const int64_t b = edge(x2, y2, x3, y3, x, y);
            const int64_t c = edge(x3, y3, x1, y1, x, y);
            // Accepting either sign makes the fill independent of the corner order. For (0,0),
            // (4,0), (0,4), pixel (1,1) gives 4, 8, 4 and is filled; pixel (3,3) gives 12, -8, 12
            // and is not.
            if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0))
                SetPixel(int32_t(x), int32_t(y), fillColour);
        }
    // The outline comes last, because the fill also covers pixels on the edges.
    Line(x1, y1, x2, y2, lineColour);
    Line(x2, y2, x3, y3, lineColour);
    Line(x3, y3, x1, y1, lineColour);
}

void GSOImage::Blit(const GSOImage& source, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t sx1,
                    int32_t sy1, int32_t sx2, int32_t sy2)
{
    // Taken in 64 bits, as the difference of two int32_t values can overflow 32. Empty and
    // reversed rectangles draw nothing, which also keeps dw and dh from being 0 in the divisions
    // below.
    const int64_t dw = int64_t(dx2) - dx1;
    const int64_t dh = int64_t(dy2) - dy1;
    const int64_t sw = int64_t(sx2) - sx1;
    const int64_t sh = int64_t(sy2) - sy1;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // A copy first: the source may be this image.
    const std::vector<uint32_t> from = source.pixels;
    const int32_t fromWidth = source.width;
    const int32_t fromHeight = source.height;
    // Only the loop is clipped. The mapping still counts from dx1 and dy1, so a picture partly
    // outside keeps its scale.
    const int64_t top = std::max<int64_t>(0, dy1);
    const int64_t bottom = std::min<int64_t>(height, dy2);
    const int64_t left = std::max<int64_t>(0, dx1);
    const int64_t right = std::min<int64_t>(width, dx2);
    for (int64_t y = top; y < bottom; ++y)
        for (int64_t x = left; x < right; ++x) {
            // With two source columns drawn over four, offsets 0 and 1 read column 0, and offsets
            // 2 and 3 read column 1.
            const int64_t sx = sx1 + (x - dx1) * sw / dw;
            const int64_t sy = sy1 + (y - dy1) * sh / dh;
            // A position outside the source leaves the destination pixel as it was. Pixels are
            // copied with their alpha, not blended.
            if (sx >= 0 && sy >= 0 && sx < fromWidth && sy < fromHeight)
                pixels[size_t(y) * size_t(width) + size_t(x)] = from[size_t(sy) * size_t(fromWidth) + size_t(sx)];
        }
}

void GSOImage::NativeClear(GSStack* stack)
{
    const int32_t w = Arg(stack, 1);
    const int32_t h = Arg(stack, 2);
    if (CheckSize(w, h, "Clear"))
        Clear(w, h);
}

void GSOImage::NativeResize(GSStack* stack)
{
    const int32_t w = Arg(stack, 1);
    const int32_t h = Arg(stack, 2);
    if (CheckSize(w, h, "Resize"))
        Resize(w, h, Arg(stack, 3) != 0);
}

void GSOImage::NativeGetWidth(GSStack* stack)
{
    stack->PushInt(width);
}

void GSOImage::NativeGetHeight(GSStack* stack)
{
    stack->PushInt(height);
}

void GSOImage::NativeSetLineColor(GSStack* stack)
{
    lineColour = PackColour(GSNativeArgFloat(stack, 1), GSNativeArgFloat(stack, 2), GSNativeArgFloat(stack, 3),
                            GSNativeArgFloat(stack, 4));
}

void GSOImage::NativeSetFillColor(GSStack* stack)
{
    fillColour = PackColour(GSNativeArgFloat(stack, 1), GSNativeArgFloat(stack, 2), GSNativeArgFloat(stack, 3),
                            GSNativeArgFloat(stack, 4));
}

void GSOImage::NativeDrawPoint(GSStack* stack)
{
    if (!HasBitmap())
        return;
    SetPixel(Arg(stack, 1), Arg(stack, 2), lineColour);
    ++changeCount;
}

void GSOImage::NativeDrawRect(GSStack* stack)
{
    if (!HasBitmap())
        return;
    const int32_t x1 = Arg(stack, 1), y1 = Arg(stack, 2), x2 = Arg(stack, 3), y2 = Arg(stack, 4);
    FillRect(x1, y1, x2, y2, fillColour);
    // FillRect leaves out the far column and row, so the outline is pulled in by one: 2,3 to 6,8
    // fills columns 2 to 5 and rows 3 to 7, and the lines run along those. An empty rectangle
    // fails the test below and gets no outline.
    const int32_t right = std::max(x1, x2) - 1;
    const int32_t bottom = std::max(y1, y2) - 1;
    const int32_t left = std::min(x1, x2);
    const int32_t top = std::min(y1, y2);
    if (right >= left && bottom >= top) {
        Line(left, top, right, top, lineColour);
        Line(left, bottom, right, bottom, lineColour);
        Line(left, top, left, bottom, lineColour);
        Line(right, top, right, bottom, lineColour);
    }
    ++changeCount;
}

void GSOImage::NativeDrawLine(GSStack* stack)
{
    if (!HasBitmap())
        return;
    Line(Arg(stack, 1), Arg(stack, 2), Arg(stack, 3), Arg(stack, 4), lineColour);
    ++changeCount;
}

void GSOImage::NativeDrawCircle(GSStack* stack)
{
    if (!HasBitmap())
        return;
    Circle(Arg(stack, 1), Arg(stack, 2), Arg(stack, 3));
    ++changeCount;
}

void GSOImage::NativeDrawTriangle(GSStack* stack)
{
    if (!HasBitmap())
        return;
    Triangle(Arg(stack, 1), Arg(stack, 2), Arg(stack, 3), Arg(stack, 4), Arg(stack, 5), Arg(stack, 6));
    ++changeCount;
}

void GSOImage::NativeDrawImage(GSStack* stack)
{
    GSOImage* source = nullptr;
    if (!GSNativeArgs(stack).GetObject(3, source, false))
        return;
    if (!HasBitmap() || !source->HasBitmap())
        return;
    const int32_t x = Arg(stack, 1), y = Arg(stack, 2);
    // The far corner is added in 64 bits and capped, since x + width can pass INT32_MAX. A
    // rectangle that needs the cap starts far beyond the image, so the cap does not alter what is
    // drawn.
    Blit(*source, x, y, int32_t(std::min<int64_t>(int64_t(x) + source->width, INT32_MAX)),
         int32_t(std::min<int64_t>(int64_t(y) + source->height, INT32_MAX)), 0, 0, source->width, source->height);
    ++changeCount;
}

void GSOImage::NativeDrawImageScaled(GSStack* stack)
{
    GSOImage* source = nullptr;
    if (!GSNativeArgs(stack).GetObject(5, source, false))
        return;
    if (!HasBitmap() || !source->HasBitmap())
        return;
    const int32_t x1 = Arg(stack, 1), y1 = Arg(stack, 2), x2 = Arg(stack, 3), y2 = Arg(stack, 4);
    // An image is drawn onto itself only at its own size; any other size draws nothing and is not
    // counted as a change.
    if (source == this && (int64_t(x2) - x1 != width || int64_t(y2) - y1 != height))
        return;
    Blit(*source, x1, y1, x2, y2, 0, 0, source->width, source->height);
    ++changeCount;
}

void GSOImage::NativeDrawImagePart(GSStack* stack)
{
    GSOImage* source = nullptr;
    if (!GSNativeArgs(stack).GetObject(5, source, false))
        return;
    if (!HasBitmap() || !source->HasBitmap())
        return;
    const int32_t x1 = Arg(stack, 1), y1 = Arg(stack, 2), x2 = Arg(stack, 3), y2 = Arg(stack, 4);
    const int32_t sx1 = Arg(stack, 6), sy1 = Arg(stack, 7), sx2 = Arg(stack, 8), sy2 = Arg(stack, 9);
    // When an image draws from itself, the part and its target must be equally large, so a part
    // can be moved but not scaled.
    if (source == this && (int64_t(x2) - x1 != int64_t(sx2) - sx1 || int64_t(y2) - y1 != int64_t(sy2) - sy1))
        return;
    Blit(*source, x1, y1, x2, y2, sx1, sy1, sx2, sy2);
    ++changeCount;
}

void GSOImage::NativeSetTextFont(GSStack* stack)
{
    Zel::PString name;
    if (!GSNativeArgs(stack).GetString(1, name, false))
        return;
    name.ToLower();
    fontName = name;
    fontSize = Arg(stack, 2);
}

void GSOImage::NativeMeasureTextWidth(GSStack* stack)
{
    Zel::PString text;
    if (GSNativeArgs(stack).GetString(1, text, false))
        stack->PushInt(0);
}

void GSOImage::NativeDrawText(GSStack* stack)
{
    Zel::PString text;
    GSNativeArgs(stack).GetString(3, text, false);
}

void GSOImage::NativeExportImage(GSStack* stack)
{
    stack->PushValue(GSOSoup::MakeScriptSoup(context, TagContainer::MakeNew(), true));
}

void GSOImage::NativeImportImage(GSStack* stack)
{
    GSOSoup* soup = nullptr;
    if (GSNativeArgs(stack).GetObject(1, soup, false))
        ++changeCount;
}

// The type list in the signature tells the three DrawImage overloads apart. Argument numbers in a
// native have to match its signature: the source image is argument 3 in the first overload and 5
// in the other two.
void GSOImage::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOImage>;
    GSMachine& m = GSMachine::Get();
    const char* c = "Image";
    m.AddNative(new F(c, "$void@Image::Clear(int,int)", &GSOImage::NativeClear));
    m.AddNative(new F(c, "$void@Image::Resize(int,int,bool)", &GSOImage::NativeResize));
    m.AddNative(new F(c, "$int@Image::GetWidth()", &GSOImage::NativeGetWidth));
    m.AddNative(new F(c, "$int@Image::GetHeight()", &GSOImage::NativeGetHeight));
    m.AddNative(new F(c, "$void@Image::SetLineColor(float,float,float,float)", &GSOImage::NativeSetLineColor));
    m.AddNative(new F(c, "$void@Image::SetFillColor(float,float,float,float)", &GSOImage::NativeSetFillColor));
    m.AddNative(new F(c, "$void@Image::DrawPoint(int,int)", &GSOImage::NativeDrawPoint));
    m.AddNative(new F(c, "$void@Image::DrawRect(int,int,int,int)", &GSOImage::NativeDrawRect));
    m.AddNative(new F(c, "$void@Image::DrawLine(int,int,int,int)", &GSOImage::NativeDrawLine));
    m.AddNative(new F(c, "$void@Image::DrawCircle(int,int,int)", &GSOImage::NativeDrawCircle));
    m.AddNative(new F(c, "$void@Image::DrawTriangle(int,int,int,int,int,int)", &GSOImage::NativeDrawTriangle));
    m.AddNative(new F(c, "$void@Image::DrawImage(int,int,Image)", &GSOImage::NativeDrawImage));
    m.AddNative(new F(c, "$void@Image::DrawImage(int,int,int,int,Image)", &GSOImage::NativeDrawImageScaled));
    m.AddNative(
        new F(c, "$void@Image::DrawImage(int,int,int,int,Image,int,int,int,int)", &GSOImage::NativeDrawImagePart));
    m.AddNative(new F(c, "$void@Image::SetTextFont(string,int)", &GSOImage::NativeSetTextFont));
    m.AddNative(new F(c, "$int@Image::MeasureTextWidth(string)", &GSOImage::NativeMeasureTextWidth));
    m.AddNative(new F(c, "$void@Image::DrawText(int,int,string)", &GSOImage::NativeDrawText));
    m.AddNative(new F(c, "$Soup@Image::ExportImage()", &GSOImage::NativeExportImage));
    m.AddNative(new F(c, "$void@Image::ImportImage(Soup)", &GSOImage::NativeImportImage));
}
