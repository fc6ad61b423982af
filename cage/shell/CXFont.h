#pragma once

#include <cstdint>

#include "Win32.h"
#include "math/CXColor.h"
#include "text/CXString.h"

// A desktop font description: size in points, style bits (bold 1, italic 2,
// underline 4, strike-out 8), face, colour and alignment (0 left, 1 centred,
// 2 right, 3 left with the front cut), with a font handle made on demand.
// Copies take the description only. The shell's own font type; the toolkit
// holds it here until the shell's Win32-facing library has it.
class CXFont
{
public:
    CXFont();
    CXFont(int32_t pointSize, uint8_t style, const CXString& face);
    CXFont(const CXFont& other);
    CXFont& operator=(const CXFont& other);
    ~CXFont();

    // The font handle, made when missing: the height is 2 - MulDiv(points,
    // LOGPIXELSY of the display, 72), bold, italic, underline and strike-out
    // from the style bits.
    HFONT CreateFontHandle();
    // Hands the handle over to the caller, who deletes it; the next use makes a new one.
    HFONT TakeFontHandle();
    void ReleaseHandles();

    int32_t pointSize = 0;
    uint8_t style = 0;
    CXString face;
    CXColor colour;
    int32_t alignment = 0;

private:
    HFONT m_handle = nullptr;
    HDC m_dc = nullptr;
};
