/*
 * Turns a font description into a GDI font handle on demand and caches it, with the display DC
 * that supplies the resolution, until an assignment, ReleaseHandles or the destructor drops both.
 */
#include "shell/CXFont.h"

#include "Win32Gdi.h"

CXFont::CXFont()
{
    colour.SetRGBA(0, 0, 0, 1);
}

CXFont::CXFont(int32_t size, uint8_t bits, const CXString& faceName) : pointSize(size), style(bits), face(faceName)
{
    colour.SetRGBA(0, 0, 0, 1);
}

CXFont::CXFont(const CXFont& other)
    : pointSize(other.pointSize), style(other.style), face(other.face), colour(other.colour), alignment(other.alignment)
{
}

CXFont& CXFont::operator=(const CXFont& other)
{
    // Self-assignment would otherwise throw away a handle that still matches the description.
    if (this == &other)
        return *this;
    ReleaseHandles();
    pointSize = other.pointSize;
    style = other.style;
    face = other.face;
    colour = other.colour;
    alignment = other.alignment;
    return *this;
}

CXFont::~CXFont()
{
    ReleaseHandles();
}

HFONT CXFont::CreateFontHandle()
{
    if (!m_dc)
        m_dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    // A cached handle is returned even if the public fields have changed since; ReleaseHandles
    // lets such changes take effect.
    if (!m_handle) {
        // A negative height selects by character height: 12 points at 96 dpi give 2 - 16 = -14.
        const int height = 2 - MulDiv(pointSize, m_dc ? GetDeviceCaps(m_dc, LOGPIXELSY) : 96, 72);
        m_handle = CreateFontA(height, 0, 0, 0, (style & 1) ? FW_BOLD : FW_NORMAL, (style & 2) ? 1 : 0,
                               (style & 4) ? 1 : 0, (style & 8) ? 1 : 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                               CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, face.Text() ? face.Text() : "");
    }
    return m_handle;
}

HFONT CXFont::TakeFontHandle()
{
    HFONT handle = CreateFontHandle();
    // Forgotten here so that the destructor does not delete the caller's handle.
    m_handle = nullptr;
    return handle;
}

void CXFont::ReleaseHandles()
{
    if (m_handle)
        DeleteObject(m_handle);
    if (m_dc)
        DeleteDC(m_dc);
    m_handle = nullptr;
    m_dc = nullptr;
}
