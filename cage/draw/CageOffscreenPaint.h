#pragma once

#include "Win32.h"

// One paint rectangle drawn off screen, so a window never shows a half-drawn
// frame: the constructor selects a bitmap of the rectangle's size into the
// window's memory DC (made on first use, kept by the window) with no clip;
// ShiftOrigin makes drawing use window coordinates less an offset; the
// destructor copies the rectangle to the window's DC and frees the bitmap.
class CageOffscreenPaint
{
public:
    CageOffscreenPaint(HDC windowDC, const RECT& area, HDC& memoryDC);
    ~CageOffscreenPaint();
    CageOffscreenPaint(const CageOffscreenPaint&) = delete;
    CageOffscreenPaint& operator=(const CageOffscreenPaint&) = delete;

    HDC DC() const { return m_memoryDC; }
    void ShiftOrigin(int offsetX, int offsetY);

private:
    HDC m_windowDC;
    RECT m_area;
    HDC m_memoryDC;
    HBITMAP m_bitmap;
    HGDIOBJ m_oldBitmap;
};
