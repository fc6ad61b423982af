/*
 * Buffers one paint rectangle in a bitmap between construction and destruction, mapping window
 * coordinates onto it through the viewport origin.
 */
#include "draw/CageOffscreenPaint.h"

CageOffscreenPaint::CageOffscreenPaint(HDC windowDC, const RECT& area, HDC& memoryDC)
    : m_windowDC(windowDC), m_area(area)
{
    if (!memoryDC)
        memoryDC = CreateCompatibleDC(windowDC);
    m_memoryDC = memoryDC;
    m_bitmap = CreateCompatibleBitmap(windowDC, area.right - area.left, area.bottom - area.top);
    m_oldBitmap = SelectObject(m_memoryDC, m_bitmap);
    SelectClipRgn(m_memoryDC, nullptr);
    ShiftOrigin(0, 0);
}

CageOffscreenPaint::~CageOffscreenPaint()
{
    // With the origin back at zero, source point (0, 0) below is the bitmap's own corner.
    SetViewportOrgEx(m_memoryDC, 0, 0, nullptr);
    BitBlt(m_windowDC, m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top, m_memoryDC, 0,
           0, SRCCOPY);
    // GDI won't delete a bitmap still selected into a DC.
    SelectObject(m_memoryDC, m_oldBitmap);
    DeleteObject(m_bitmap);
}

void CageOffscreenPaint::ShiftOrigin(int offsetX, int offsetY)
{
    SetViewportOrgEx(m_memoryDC, -m_area.left - offsetX, -m_area.top - offsetY, nullptr);
}
