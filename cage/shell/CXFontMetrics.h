#pragma once

#include <cstdint>

#include "shell/CXFont.h"
#include "text/CXString.h"

// Text measurement of the shell's fonts, on a memory device context of the
// display (no window needed). Widths of UTF-8 texts; cuts fall on character
// boundaries.
struct CXFontLineMetrics
{
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
};

// From the height of "W": ascent = that height - 5, descent 3, leading 0.
CXFontLineMetrics CXFontGetLineMetrics(const CXFont& font);
// The width of the text drawn as one line.
int32_t CXFontMeasureWidth(const CXFont& font, const char* text, uint64_t length);
// The byte length of the longest prefix whose characters, each measured
// alone, add up to at most width; 0 when not even one fits.
uint64_t CXFontMeasureFit(const CXFont& font, const char* text, uint64_t length, int32_t width);
// The text when its characters fit the width; otherwise the longest cut that
// fits with "…": for alignments 2 and 3 the ellipsis and the end of the text,
// else the start and the ellipsis; empty when not one character fits with it.
CXString CXFontFitText(const CXFont& font, const CXString& text, int32_t width, int32_t alignment);
