#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Win32.h"
#include "Win32Gdi.h"
#include "draw/CageRegion.h"
#include "math/CXColor.h"
#include "memory/DynamicReferenceCount.h"
#include "tree/CageGeometry.h"

class CXFontSpec;
class CageSharedBitmap;
class UIBitmap;

// The drawing context owner-drawn elements paint with: one device context,
// a drawing origin added to every coordinate, and a clip stack with which a
// parent paints its embedded children each in its own coordinates. Text is
// UTF-8; colours are CXColors (alpha used only for bitmaps).
class CageGraf : public DynamicReferenceCount
{
public:
    // Over a borrowed device context.
    explicit CageGraf(HDC dc);
    // Over a window's device context, released with the context.
    CageGraf(HDC dc, HWND window);
    ~CageGraf() override;

    void FillRect(const CageRect& rect, const CXColor& colour);
    void FillHighlight(const CageRect& rect);
    void FrameRect(const CageRect& rect, const CXColor& colour);
    // GDI leaves the end point itself unpainted.
    void DrawLine(CagePoint from, CagePoint to, const CXColor& colour);
    // One line whose bottom lies 3 pixels below y.
    void DrawText(int32_t x, int32_t y, const char* text, uint64_t length, CXFontSpec& font);
    // The longest prefix that fits the width, with "…" when cut.
    void DrawTextFitted(int32_t x, int32_t y, const char* text, uint64_t length, CXFontSpec& font, int32_t width);
    // Width of the text and the height of "W", from (x, y) plus the origin.
    CageRect MeasureText(const char* text, uint64_t length, int32_t x, int32_t y, int32_t width, CXFontSpec& font);
    // Alpha-blends the whole bitmap, stretched, at the colour's alpha; an
    // empty bitmap fills the rectangle with the colour instead.
    void DrawBitmap(const UIBitmap& bitmap, const CageRect& rect, const CXColor& colour);
    // A shared image drawn as DrawBitmap draws it (a premultiplied copy is
    // made for the call); nothing without an image.
    void DrawCXBitmap(const CageSharedBitmap* image, const CageRect& rect, const CXColor& colour);
    // The part of rect inside the clip box; empty at rect's top left when none.
    CageRect GetVisibleRect(const CageRect& rect);
    static CXColor GetStandardColour(uint32_t kind);
    void PushClip(const CageRegion& region, CagePoint offset);
    void PopClip();

    CagePoint GetOrigin() const { return m_origin; }
    HDC GetDC() const { return m_dc; }

private:
    struct ClipEntry
    {
        CageRegion region;
        CagePoint origin;
    };
    void SelectRegion(const CageRegion& region);
    RECT Moved(const CageRect& rect) const;
    std::u16string Wide(const char* text, uint64_t length) const;

    CagePoint m_origin;
    HDC m_dc = nullptr;
    HWND m_window = nullptr;
    std::vector<ClipEntry> m_clips;
};
