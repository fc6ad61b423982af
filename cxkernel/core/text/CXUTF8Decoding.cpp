#include "text/CXUTF8Decoding.h"

#include "system/VoskLog.h"

#include <cstdio>

namespace {

// Trailing bytes announced by a lead byte.
uint32_t TrailingBytes(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

bool IsContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The one legality check shared by every operation here; on success gives the
// number of trailing bytes.
bool CheckSequence(const char* bytes, int32_t length, uint32_t& trailing)
{
    if (bytes == nullptr || length < 1)
        return false;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    const uint8_t lead = b[0];
    const uint32_t t = TrailingBytes(lead);
    if (static_cast<uint32_t>(length) < t + 1)
        return false;
    if (t > 3)
        return false;
    if (t == 3 && !IsContinuation(b[3]))
        return false;
    if (t >= 2 && !IsContinuation(b[2]))
        return false;
    if (t >= 1) {
        const uint8_t second = b[1];
        if (second > 0xBF)
            return false;
        switch (lead) {
        case 0xE0:
            if (second < 0xA0)
                return false;
            break;
        case 0xF0:
            if (second < 0x90)
                return false;
            break;
        case 0xF4:
            if (second > 0x8F)
                return false;
            break;
        default:
            if (second < 0x80)
                return false;
            break;
        }
    }
    if (lead > 0x7F && (lead < 0xC2 || lead > 0xF4))
        return false;
    trailing = t;
    return true;
}

uint32_t DecodeChecked(const uint8_t* b, uint32_t t)
{
    switch (t) {
    case 0:
        return b[0];
    case 1:
        return (uint32_t(b[0] & 0x1F) << 6) | (b[1] & 0x3F);
    case 2:
        return (uint32_t(b[0] & 0x0F) << 12) | (uint32_t(b[1] & 0x3F) << 6) | (b[2] & 0x3F);
    default:
        return (uint32_t(b[0] & 0x07) << 18) | (uint32_t(b[1] & 0x3F) << 12) | (uint32_t(b[2] & 0x3F) << 6) |
               (b[3] & 0x3F);
    }
}

void LogBadChar(uint8_t byte)
{
    char line[64];
    std::snprintf(line, sizeof line, "GetUTF8Char> Bad UTF8 char encountered %d.", int(byte));
    VoskLog::LogToCurrent(3, line);
}

} // namespace

uint32_t GetUTF8Char(const char* bytes, int32_t length, uint32_t* consumed)
{
    uint32_t t = 0;
    if (CheckSequence(bytes, length, t)) {
        if (consumed != nullptr)
            *consumed = t + 1;
        return DecodeChecked(reinterpret_cast<const uint8_t*>(bytes), t);
    }
    if (bytes != nullptr && length > 0)
        LogBadChar(static_cast<uint8_t>(bytes[0]));
    if (consumed != nullptr)
        *consumed = 1;
    return '?';
}

uint32_t CountUTF8Chars(const char* bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0)
        return 0;
    uint32_t count = 0;
    int32_t at = 0;
    while (at < length) {
        uint32_t t = 0;
        if (CheckSequence(bytes + at, length - at, t)) {
            at += static_cast<int32_t>(t + 1);
        } else {
            LogBadChar(static_cast<uint8_t>(bytes[at]));
            ++at;
        }
        ++count;
    }
    return count;
}

bool IsLegalUTF8Char(const char* bytes, int32_t length, uint32_t* sequenceLength)
{
    uint32_t t = 0;
    if (!CheckSequence(bytes, length, t))
        return false;
    if (sequenceLength != nullptr)
        *sequenceLength = t + 1;
    return true;
}

bool IsLegalUTF8String(const char* text, int32_t maxLength)
{
    if (text == nullptr || maxLength <= 0)
        return true;
    int32_t end = 0;
    while (end < maxLength && text[end] != '\0')
        ++end;
    int32_t at = 0;
    while (at < end) {
        uint32_t t = 0;
        if (!CheckSequence(text + at, end - at, t))
            return false;
        at += static_cast<int32_t>(t + 1);
    }
    return true;
}
