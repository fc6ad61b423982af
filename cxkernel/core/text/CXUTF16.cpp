#include "text/CXUTF16.h"

#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "text/CXUTF8.h"

#include <cstring>

namespace {

bool IsHighSurrogate(uint32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

char16_t UnitAt(const char* bytes, uint64_t i)
{
    char16_t u;
    std::memcpy(&u, bytes + 2 * i, 2);
    return u;
}

} // namespace

uint64_t CXConvertUTF8ToUTF16(char16_t* units, uint64_t count, const void* bytes, uint64_t n)
{
    if (!units || !bytes)
        return 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint64_t written = 0;
    uint64_t i = 0;
    while (i < n) {
        uint32_t codePoint;
        uint32_t used;
        bool fits = false;
        if (CXDecodeUTF8Char(p + i, n - i, codePoint, used)) {
            i += used;
            if (codePoint > 0xFFFF) {
                if (count - written >= 2) {
                    units[written++] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
                    units[written++] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
                    fits = true;
                }
            } else if (written < count) {
                units[written++] = static_cast<char16_t>(codePoint);
                fits = true;
            }
        } else {
            ++i;
        }
        if (!fits && written < count)
            units[written++] = u'?';
    }
    return written;
}

bool CXDecodeUTF16Char(const char16_t* units, uint64_t n, uint32_t& codePoint, uint32_t& used)
{
    codePoint = '?';
    used = 0;
    if (!units || n == 0)
        return false;
    const uint32_t u = units[0];
    if (u < 0xD800 || u > 0xDFFF) {
        codePoint = u;
        used = 1;
        return true;
    }
    // A high surrogate counts only with a low one after it; taking any unit as
    // the second half would swallow the character that follows a lone one.
    if (!IsHighSurrogate(u) || n < 2 || !IsLowSurrogate(units[1]))
        return false;
    codePoint = (((u - 0xD800) << 10) | (units[1] & 0x3FFu)) + 0x10000;
    used = 2;
    return true;
}

uint32_t CXEncodeUTF16Char(char16_t* units, uint64_t room, uint32_t codePoint)
{
    if (!units || room == 0)
        return 0;
    if (codePoint > 0xFFFF) {
        if (codePoint > 0x10FFFF || room < 2)
            return 0;
        units[0] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        return 2;
    }
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        return 0;
    units[0] = static_cast<char16_t>(codePoint);
    return 1;
}

bool CXUTF16SequenceLength(char16_t unit, uint32_t& units)
{
    units = IsHighSurrogate(unit) ? 2 : 1;
    return !IsLowSurrogate(unit);
}

// The CXString side of the UTF-16 layout.

CXString CXString::EncodeUTF16(const char* text)
{
    return EncodeUTF16Bytes(text, text ? std::strlen(text) : 0);
}

CXString CXString::EncodeUTF16Bytes(const void* bytes, uint64_t n)
{
    if (!bytes || n == 0 || n > (UINT64_MAX >> 2))
        return CXString();
    // No UTF-8 text needs more units than it has bytes.
    CXTextBuilder builder;
    if (!builder.SetLength(2 * n))
        return CXString();
    // The inline buffer and heap arrays are 8-aligned, so units may be
    // written in place.
    auto* units = reinterpret_cast<char16_t*>(builder.Data());
    const uint64_t written = CXConvertUTF8ToUTF16(units, n, bytes, n);
    if (!builder.SetLength(2 * written + 1))
        return CXString();
    builder.Data()[2 * written] = '\0';
    return builder.ToCXString();
}

CXString CXString::DecodeUTF16(const CXString& string)
{
    const uint64_t n = string.Length() / 2;
    const char* bytes = string.Text();
    CXTextBuilder builder;
    bool inFailureRun = false;
    uint64_t i = 0;
    while (i < n) {
        char16_t pair[2] = {UnitAt(bytes, i), i + 1 < n ? UnitAt(bytes, i + 1) : u'\0'};
        uint32_t codePoint;
        uint32_t used;
        if (CXDecodeUTF16Char(pair, n - i < 2 ? 1 : 2, codePoint, used) && builder.AppendUTF8(codePoint)) {
            i += used;
            inFailureRun = false;
            continue;
        }
        if (!inFailureRun)
            builder.AppendChar('?');
        inFailureRun = true;
        ++i;
    }
    return builder.ToCXString();
}

CXString CXString::FromWideText(const char16_t* text)
{
    if (!text)
        return CXString();
    uint64_t n = 0;
    while (text[n])
        ++n;
    return FromWideUnits(text, n);
}

CXString CXString::FromWideUnits(const char16_t* units, uint64_t n)
{
    if (!units || n == 0 || n > (UINT64_MAX >> 2))
        return CXString();
    CXTextBuilder builder;
    if (!builder.SetLength(2 * n + 1))
        return CXString();
    std::memcpy(builder.Data(), units, 2 * n);
    builder.Data()[2 * n] = '\0';
    return builder.ToCXString();
}

void CXString::AppendWideText(CXString& string, const char16_t* text)
{
    if (!text)
        return;
    for (uint64_t i = 0; text[i];) {
        uint32_t codePoint;
        uint32_t used;
        // At most 2 units: the terminator ends a pair that has no second half.
        if (!CXDecodeUTF16Char(text + i, 2, codePoint, used))
            return;
        AppendUTF16CodePoint(string, codePoint);
        i += used;
    }
}

void CXString::AppendUTF16CodePoint(CXString& string, uint32_t codePoint)
{
    char16_t units[2];
    const uint32_t n = CXEncodeUTF16Char(units, 2, codePoint);
    if (n == 0)
        return;
    const uint64_t old = UTF16Length(string);
    CXTextBuilder builder;
    builder.AppendBytes(string.Text(), 2 * old);
    builder.AppendBytes(units, 2 * n);
    builder.AppendChar('\0');
    CXString result = builder.ToCXString();
    string.MoveAssign(result);
}

uint64_t CXString::UTF16Length(const CXString& string)
{
    return string.Length() / 2;
}

const char16_t* CXString::WideText() const
{
    if (IsEmpty())
        return u"";
    return reinterpret_cast<const char16_t*>(Text());
}
