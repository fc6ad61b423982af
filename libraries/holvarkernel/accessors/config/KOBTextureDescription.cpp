#include "config/KOBTextureDescription.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kKeys[KOBTextureDescription::kKeyCount] = {"primary=", "alpha=", "cubemap=", "left=", "right=",
                                                               "top=",     "bottom=", "front=",  "back="};

bool StartsWithNoCase(const char* line, uint64_t length, const char* key)
{
    const uint64_t n = std::strlen(key);
    if (length < n)
        return false;
    for (uint64_t i = 0; i < n; ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != key[i])
            return false;
    }
    return true;
}

} // namespace

const char* KOBTextureDescription::KeyText(Key key)
{
    return key >= 0 && key < kKeyCount ? kKeys[key] : "";
}

bool KOBTextureDescription::IsCubeMap() const
{
    if (!m_has[kCubeMap])
        return false;
    const std::string text(m_values[kCubeMap].View());
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && value == 1;
}

KOBTextureDescription KOBTextureDescription::Parse(const char* text, uint64_t length, bool withCubeMapKeys)
{
    KOBTextureDescription description;
    if (!text)
        return description;
    const int32_t keyCount = withCubeMapKeys ? kKeyCount : kCubeMap;
    uint64_t at = 0;
    while (at < length) {
        uint64_t end = at;
        while (end < length && text[end] != '\r' && text[end] != '\n')
            ++end;
        for (uint64_t i = at; i < end; ++i) {
            if (static_cast<unsigned char>(text[i]) >= 0x80)
                description.m_nonAnsi = true;
        }
        uint64_t lineLength = end - at;
        if (lineLength > kMaxLineLength)
            lineLength = kMaxLineLength;
        const char* line = text + at;
        for (int32_t key = 0; lineLength > 0 && key < keyCount; ++key) {
            if (!StartsWithNoCase(line, lineLength, kKeys[key]))
                continue;
            const uint64_t keyLength = std::strlen(kKeys[key]);
            description.m_has[key] = true;
            description.m_values[key] = CXString(line + keyLength, lineLength - keyLength);
            break;
        }
        at = end;
        while (at < length && (text[at] == '\r' || text[at] == '\n'))
            ++at;
    }
    return description;
}
