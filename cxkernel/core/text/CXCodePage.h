#pragma once

#include <cstdint>
#include <string>

// Windows code pages through UTF-16, in place of the system's multi-byte
// conversion calls. Known pages: 0 (the ANSI code page, which is Windows-1252
// here), 1252 and 65001 (UTF-8).
class CXCodePage
{
public:
    static constexpr uint32_t kANSI = 0;
    static constexpr uint32_t kWindows1252 = 1252;
    static constexpr uint32_t kUTF8 = 65001;

    static bool IsKnown(uint32_t codePage);

    // Decodes n bytes into out; false for an unknown code page. Bytes that are
    // not valid UTF-8 decode to U+FFFD each, as the system's conversion does.
    static bool ToUTF16(const char* bytes, size_t n, uint32_t codePage, std::u16string& out);

    // Encodes UTF-16 into out; false for an unknown code page. Characters that
    // the page lacks become '?', lone surrogates U+FFFD in UTF-8.
    static bool FromUTF16(const char16_t* text, size_t n, uint32_t codePage, std::string& out);
};

// Converts the NUL-terminated text in buffer (size bytes) from one code page to
// another. 0 when done; the needed size, terminator included, when the buffer
// is too small (the buffer is unchanged then); -1 on failure, which leaves the
// text with every byte above 0x7F turned into '?'.
int32_t ConvertCodePageInPlace(char* buffer, int32_t size, uint32_t fromCodePage, uint32_t toCodePage);

// From the ANSI code page to UTF-8.
int32_t ConvertANSIToUTF8InPlace(char* buffer, int32_t size);

// From UTF-8 to the given code page.
int32_t ConvertUTF8ToCodePageInPlace(char* buffer, int32_t size, uint32_t toCodePage);
