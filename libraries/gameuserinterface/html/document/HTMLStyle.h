#pragma once

#include "fonts/FontManager.h"

#include <cstdint>

// The text style in effect while a page is laid out; tags that change it
// copy it, change the copy and set styleIndex to 255 in the copy.
struct HTMLStyle
{
    HTMLStyle() { font.size = 16; }

    FontDescriptor font;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool nowrap = false;
    // The cached index in the glyph line's style table; 255 when not looked up.
    uint8_t styleIndex = 255;

    // Every descriptor field and the colour; nowrap and the index are not compared.
    bool SameAs(const HTMLStyle& other) const
    {
        return font == other.font && colour[0] == other.colour[0] && colour[1] == other.colour[1] &&
               colour[2] == other.colour[2] && colour[3] == other.colour[3];
    }
};
