/*
 * Encodes UTF-16 as UTF-8 by joining each surrogate pair into one code point, then writing one to
 * four bytes through a bounds-checked helper.
 */
#include "text/ZelWideText.h"

namespace Zel {

// Counts units rather than characters, so a surrogate pair adds two; null measures 0.
uint32_t WideText::Measure(const char16_t* text)
{
    uint32_t n = 0;
    if (text)
        while (text[n] != 0)
            ++n;
    return n;
}

int64_t WideText::ToNarrow(const char16_t* text, uint32_t length, char* out, uint64_t outSize)
{
    uint64_t w = 0;
    // A refused byte ends the && chain of its character, but bytes already stored stay in out.
    auto put = [&](uint32_t byte) {
        if (w >= outSize)
            return false;
        out[w++] = static_cast<char>(byte);
        return true;
    };
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return -1;
            // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which takes four
            // bytes.
            c = 0x10000u + ((c - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return -1;
        }
        bool ok;
        if (c < 0x80)
            ok = put(c);
        else if (c < 0x800)
            ok = put(0xC0 | (c >> 6)) && put(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            ok = put(0xE0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
        else
            ok = put(0xF0 | (c >> 18)) && put(0x80 | ((c >> 12) & 0x3F)) && put(0x80 | ((c >> 6) & 0x3F)) &&
                 put(0x80 | (c & 0x3F));
        if (!ok)
            return -1;
    }
    return static_cast<int64_t>(w);
}

} // namespace Zel
