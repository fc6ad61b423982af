#include "shell/CXFont.h"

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
    return m_handle;
}

HFONT CXFont::TakeFontHandle()
{
    HFONT handle = CreateFontHandle();
    m_handle = nullptr;
    return handle;
}

void CXFont::ReleaseHandles()
{
    m_handle = nullptr;
    m_dc = nullptr;
}
