/*
 * Converts text between Windows-1252 and UTF-8 by way of UTF-16. ToUTF16 and FromUTF16 each handle
 * one direction, and ConvertCodePageInPlace chains them on a caller's buffer through temporary
 * strings, so the buffer is not touched until the result is known to fit. Bad or unmappable
 * characters are replaced and do not make a conversion fail; an unknown code page does.
 */
#include "text/CXCodePage.h"

#include "system/VoskLog.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 0x80-0x9F. The five bytes the page leaves undefined map to the
// C1 control of the same value, so every byte survives a round trip.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t Windows1252ToUnit(uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kWindows1252High[byte - 0x80];
    return byte;
}

// Returns the byte, or -1 if the page has no such character. Units 0x80 to 0x9F must go through
// the table: 0x81 is found there and maps to itself, while 0x80 is not, because byte 0x80 stands
// for 0x20AC.
int UnitToWindows1252(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (int i = 0; i < 32; ++i)
        if (kWindows1252High[i] == unit)
            return 0x80 + i;
    return -1;
}

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF. An invalid sequence is replaced by one U+FFFD covering the bytes
// that were valid so far (at least one).
void DecodeUTF8(const uint8_t* b, size_t n, std::u16string& out)
{
    size_t at = 0;
    while (at < n) {
        const uint8_t lead = b[at];
        if (lead < 0x80) {
            out.push_back(lead);
            ++at;
            continue;
        }
        size_t need = 0;
        uint32_t cp = 0;
        // Allowed range of the next byte, narrowed only for the second byte of a sequence. After
        // E0 it starts at A0, since less would encode a value under 0x800; after ED it ends at 9F,
        // just below the surrogates. After F0 it starts at 90 (0x10000), and after F4 it ends at
        // 8F (0x10FFFF).
        uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++at;
            continue;
        }
        size_t used = 1;
        bool ok = true;
        for (size_t k = 0; k < need; ++k) {
            if (at + used >= n) {
                ok = false;
                break;
            }
            const uint8_t c = b[at + used];
            if (c < low || c > high) {
                ok = false;
                break;
            }
            // The bytes after the second take the full range again.
            low = 0x80;
            high = 0xBF;
            cp = (cp << 6) | (c & 0x3F);
            ++used;
        }
        // On failure the offending byte is not consumed. For E2 82 41, used is 2: one U+FFFD
        // covers E2 82, and 41 is then read afresh as 'A'.
        at += used;
        if (!ok) {
            out.push_back(kReplacement);
            continue;
        }
        if (cp >= 0x10000) {
            // UTF-16 needs a surrogate pair here: 0x1F600 becomes 0xF600, whose upper ten bits
            // 0x3D give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

// Writes six bits per continuation byte and the rest in the lead: 0x20AC becomes E2 82 AC. The
// value is not checked, so callers must replace lone surrogates first.
void AppendUTF8(uint32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void EncodeUTF8(const char16_t* text, size_t n, std::string& out)
{
    for (size_t i = 0; i < n; ++i) {
        const char16_t unit = text[i];
        // The bound on i + 1 keeps a high surrogate at the very end from reading past the text; it
        // then counts as a lone one.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const uint32_t cp = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            AppendUTF8(cp, out);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUTF8(kReplacement, out);
        } else {
            AppendUTF8(unit, out);
        }
    }
}

uint32_t Resolve(uint32_t codePage)
{
    return codePage == CXCodePage::kANSI ? CXCodePage::kWindows1252 : codePage;
}

} // namespace

bool CXCodePage::IsKnown(uint32_t codePage)
{
    const uint32_t page = Resolve(codePage);
    return page == kWindows1252 || page == kUTF8;
}

bool CXCodePage::ToUTF16(const char* bytes, size_t n, uint32_t codePage, std::u16string& out)
{
    // Cleared before any check, so a refused page leaves out empty rather than holding old text.
    out.clear();
    const uint32_t page = Resolve(codePage);
    if (!IsKnown(page))
        return false;
    if (bytes == nullptr || n == 0)
        return true;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    if (page == kUTF8) {
        DecodeUTF8(b, n, out);
        return true;
    }
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(Windows1252ToUnit(b[i]));
    return true;
}

bool CXCodePage::FromUTF16(const char16_t* text, size_t n, uint32_t codePage, std::string& out)
{
    out.clear();
    const uint32_t page = Resolve(codePage);
    if (!IsKnown(page))
        return false;
    if (text == nullptr || n == 0)
        return true;
    if (page == kUTF8) {
        EncodeUTF8(text, n, out);
        return true;
    }
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const char16_t unit = text[i];
        // A surrogate pair is one character and becomes one '?'.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        // For a pair, unit is still the high surrogate, which is not in the page, so the pair
        // yields a single '?'.
        const int byte = UnitToWindows1252(unit);
        out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return true;
}

int32_t ConvertCodePageInPlace(char* buffer, int32_t size, uint32_t fromCodePage, uint32_t toCodePage)
{
    if (buffer == nullptr || size <= 0)
        return -1;
    // The search stops at size bytes, so an unterminated buffer is not read past its end; it is
    // turned into empty text instead.
    const void* nul = std::memchr(buffer, '\0', static_cast<size_t>(size));
    if (nul == nullptr) {
        buffer[0] = '\0';
        VoskLog::LogToCurrent(3, "ConvertCodePageInPlace> Text not terminated within its buffer.");
        return -1;
    }
    const size_t length = static_cast<size_t>(static_cast<const char*>(nul) - buffer);

    std::u16string wide;
    std::string converted;
    if (CXCodePage::ToUTF16(buffer, length, fromCodePage, wide) &&
        CXCodePage::FromUTF16(wide.data(), wide.size(), toCodePage, converted) &&
        converted.size() < size_t(INT32_MAX)) {
        const size_t needed = converted.size() + 1;
        // For example, E9 in a 2-byte buffer becomes C3 A9 plus the terminator, so the answer is
        // 3; with 3 bytes the copy goes ahead and the answer is 0.
        if (needed > static_cast<size_t>(size))
            return static_cast<int32_t>(needed);
        std::memcpy(buffer, converted.c_str(), needed);
        return 0;
    }

    char line[96];
    std::snprintf(line, sizeof line, "ConvertCodePageInPlace> Cannot convert from code page %u to %u.",
                  unsigned(fromCodePage), unsigned(toCodePage));
    VoskLog::LogToCurrent(3, line);
    // What remains is plain ASCII, which reads the same in both known pages.
    for (size_t i = 0; i < length; ++i)
        if (static_cast<uint8_t>(buffer[i]) & 0x80)
            buffer[i] = '?';
    return -1;
}

int32_t ConvertANSIToUTF8InPlace(char* buffer, int32_t size)
{
    return ConvertCodePageInPlace(buffer, size, CXCodePage::kANSI, CXCodePage::kUTF8);
}

int32_t ConvertUTF8ToCodePageInPlace(char* buffer, int32_t size, uint32_t toCodePage)
{
    return ConvertCodePageInPlace(buffer, size, CXCodePage::kUTF8, toCodePage);
}
