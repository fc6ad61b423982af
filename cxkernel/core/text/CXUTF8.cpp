#include "text/CXUTF8.h"

namespace {

bool IsContinuation(uint8_t b)
{
    return b >= 0x80 && b <= 0xBF;
}

} // namespace

bool CXDecodeUTF8Char(const void* bytes, uint64_t n, uint32_t& codePoint, uint32_t& used)
{
    codePoint = '?';
    used = 0;
    if (!bytes || n == 0)
        return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    const uint8_t b0 = p[0];
    if (b0 < 0x80) {
        codePoint = b0;
        used = 1;
        return true;
    }
    uint32_t length;
    if (!CXUTF8LeadLength(b0, length))
        return false;
    if (n < length)
        return false;
    // Bytes are read one at a time so that a NUL (never a continuation byte)
    // stops the decode before anything past it is touched.
    uint32_t cp = b0 & (0x7F >> length);
    for (uint32_t i = 1; i < length; ++i) {
        if (!IsContinuation(p[i]))
            return false;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong 3- and 4-byte forms are refused like the 2-byte ones (0xC0,
    // 0xC1): they would smuggle characters such as '/' or NUL past checks made
    // on the bytes.
    if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
        return false;
    // 0x10FFFF itself is refused, as the kernel's decoder always has.
    if (length == 4 && (cp < 0x10000 || cp >= 0x10FFFF))
        return false;
    codePoint = cp;
    used = length;
    return true;
}

uint32_t CXUTF8SequenceLength(const char* position)
{
    if (!position)
        return 1;
    uint32_t codePoint;
    uint32_t used;
    // Up to 4 bytes; the decoder stops at the terminator.
    if (CXDecodeUTF8Char(position, 4, codePoint, used))
        return used;
    return 1;
}

bool CXUTF8LeadLength(uint8_t byte, uint32_t& length)
{
    length = 1;
    if (byte <= 0x7F)
        return true;
    if (byte >= 0xC2 && byte <= 0xDF) {
        length = 2;
        return true;
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        length = 3;
        return true;
    }
    if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4;
        return true;
    }
    return false;
}

bool CXUTF8IsLead(uint8_t byte)
{
    return byte <= 0x7F || (byte >= 0xC2 && byte <= 0xF4);
}

bool CXUTF8IsContinuation(uint8_t byte)
{
    return IsContinuation(byte);
}

uint32_t CXEncodeUTF8Char(uint32_t cp, char* out)
{
    auto put = [out](int i, uint32_t v) { out[i] = static_cast<char>(static_cast<uint8_t>(v)); };
    if (cp < 0x80) {
        put(0, cp);
        return 1;
    }
    if (cp < 0x800) {
        put(0, 0xC0 | (cp >> 6));
        put(1, 0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        put(0, 0xE0 | (cp >> 12));
        put(1, 0x80 | ((cp >> 6) & 0x3F));
        put(2, 0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp <= 0x10FFFF) {
        put(0, 0xF0 | (cp >> 18));
        put(1, 0x80 | ((cp >> 12) & 0x3F));
        put(2, 0x80 | ((cp >> 6) & 0x3F));
        put(3, 0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}
