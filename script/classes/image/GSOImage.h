#pragma once

#include "text/ZelPString.h"
#include "values/GSObject.h"

#include <cstdint>
#include <vector>

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native half of a script Image: a canvas of 32-bit ARGB pixels that
// scripts size and draw into with a line and a fill colour. Every drawing
// clips to the image. Sizes are capped (kMaxSide a side, kMaxPixels in all):
// a larger Clear or Resize raises a script exception and changes nothing, so
// a script cannot exhaust the process's memory. Used on the script thread of
// its context.
class GSOImage : public GSRuntime::GSObject
{
public:
    static constexpr int32_t kMaxSide = 8192;
    static constexpr int64_t kMaxPixels = int64_t(4096) * 4096;

    explicit GSOImage(GSRuntime::GSContext* context);

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // r, g, b, a each clamped to 0..1, times 255, rounded; packed as ARGB.
    static uint32_t PackColour(float r, float g, float b, float a);
    static bool SizeAllowed(int32_t width, int32_t height);

    bool HasBitmap() const { return width > 0 && height > 0; }
    uint32_t Pixel(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    // Frees the bitmap; with a positive size makes one filled with fillColour.
    void Clear(int32_t w, int32_t h);
    void Resize(int32_t w, int32_t h, bool scale);
    void SetPixel(int32_t x, int32_t y, uint32_t colour);
    void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    void Circle(int32_t cx, int32_t cy, int32_t radius);
    void Triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    // The source rectangle of the source scaled into the destination
    // rectangle (nearest pixel).
    void Blit(const GSOImage& source, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t sx1, int32_t sy1,
              int32_t sx2, int32_t sy2);

    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t lineColour = 0xFF000000u;
    uint32_t fillColour = 0xFFFFFFFFu;
    Zel::PString fontName;
    int32_t fontSize = 0;
    uint32_t changeCount = 0;

private:
    bool CheckSize(int32_t w, int32_t h, const char* what);

    void NativeClear(GSRuntime::GSStack* stack);
    void NativeResize(GSRuntime::GSStack* stack);
    void NativeGetWidth(GSRuntime::GSStack* stack);
    void NativeGetHeight(GSRuntime::GSStack* stack);
    void NativeSetLineColor(GSRuntime::GSStack* stack);
    void NativeSetFillColor(GSRuntime::GSStack* stack);
    void NativeDrawPoint(GSRuntime::GSStack* stack);
    void NativeDrawRect(GSRuntime::GSStack* stack);
    void NativeDrawLine(GSRuntime::GSStack* stack);
    void NativeDrawCircle(GSRuntime::GSStack* stack);
    void NativeDrawTriangle(GSRuntime::GSStack* stack);
    void NativeDrawImage(GSRuntime::GSStack* stack);
    void NativeDrawImageScaled(GSRuntime::GSStack* stack);
    void NativeDrawImagePart(GSRuntime::GSStack* stack);
    void NativeSetTextFont(GSRuntime::GSStack* stack);
    void NativeMeasureTextWidth(GSRuntime::GSStack* stack);
    void NativeDrawText(GSRuntime::GSStack* stack);
    void NativeExportImage(GSRuntime::GSStack* stack);
    void NativeImportImage(GSRuntime::GSStack* stack);
};
