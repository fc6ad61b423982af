#include "helpers/KOBTextHelpers.h"

#include "log/ZelLogChannel.h"
#include "paths/CXPath.h"
#include "text/CXTextBuilder.h"

#include <sys/statvfs.h>

#include <cstring>
#include <string>

namespace {

constexpr uint8_t Lower(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c;
}

struct FoldTable
{
    uint8_t map[256];
    constexpr FoldTable() : map()
    {
        for (int i = 0; i < 256; ++i)
            map[i] = Lower(uint8_t(i));
    }
};

constexpr FoldTable kFold;

} // namespace

CXString KOBCanonicalPath(const char* text, bool keepLeadingSlashes)
{
    if (!text)
        return CXString();
    if (!keepLeadingSlashes)
        while (*text == '/' || *text == '\\')
            ++text;
    std::string out(text);
    for (char& c : out)
        c = c == '\\' ? '/' : char(kFold.map[uint8_t(c)]);
    return CXString(out.data(), out.size());
}

bool EqualsNoCaseCounted(const char* text, uint64_t length, const char* other, uint64_t otherLength)
{
    if (!text || !other || length != otherLength)
        return false;
    for (uint64_t i = 0; i < length; ++i)
        if (kFold.map[uint8_t(text[i])] != kFold.map[uint8_t(other[i])])
            return false;
    return true;
}

bool comptagstr(const char* text, uint64_t length, const char* name)
{
    if (!text)
        return false;
    if (!name) {
        Zel::LogWarning("comptagstr> null str");
        return false;
    }
    return EqualsNoCaseCounted(text, length, name, std::strlen(name));
}

bool MatchWildcardNoCase(const char* text, const char* pattern, bool prefixAllowed)
{
    if (!pattern || !*pattern)
        return true;
    if (!text)
        return false;
    for (; *pattern; ++pattern, ++text) {
        if (!*text)
            return false;
        if (*pattern == '?')
            continue;
        if (kFold.map[uint8_t(*pattern)] != kFold.map[uint8_t(*text)])
            return false;
    }
    return prefixAllowed || !*text;
}

Zel::String MakeSafeFileName(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out) {
        const bool keep = c == ' ' || c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                          (c >= 'A' && c <= 'Z');
        if (!keep)
            c = '_';
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    size_t start = 0;
    while (start < out.size() && out[start] == ' ')
        ++start;
    out.erase(0, start);
    if (out.empty())
        out.assign("Untitled");
    return Zel::String(out.c_str());
}

bool KOBHasExtension(const char* path, const char* extension)
{
    if (!path || !extension)
        return false;
    if (*extension == '.')
        ++extension;
    const size_t pathLength = std::strlen(path);
    const size_t length = std::strlen(extension);
    if (pathLength < length + 1 || path[pathLength - length - 1] != '.')
        return false;
    return EqualsNoCaseCounted(path + pathLength - length, length, extension, length);
}

bool NextExtension(const char* name, const char*& cursor)
{
    if (cursor && *cursor) {
        if (*cursor == '.')
            ++cursor;
        return true;
    }
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (dot) {
        cursor = dot + 1;
        return true;
    }
    cursor = "";
    return false;
}

void FindTextNoCase(const char* text, const char* pattern, uint64_t& length, bool& atStart)
{
    length = 0;
    atStart = false;
    if (!text || !pattern)
        return;
    const uint64_t patternLength = std::strlen(pattern);
    uint64_t best = 0;
    for (const char* start = text; *start; ++start) {
        uint64_t n = 0;
        while (n < patternLength && start[n] && kFold.map[uint8_t(start[n])] == kFold.map[uint8_t(pattern[n])])
            ++n;
        if (n == patternLength) {
            length = patternLength;
            atStart = start == text;
            return;
        }
        if (n > best)
            best = n;
    }
    length = best;
}

CXString KOBNormaliseTagList(const char* text)
{
    std::string out;
    bool separator = false;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (std::strchr("\t\n\r \"'(),|", *c)) {
            separator = !out.empty();
            continue;
        }
        if (separator)
            out.push_back(';');
        separator = false;
        out.push_back(char(FoldCase(uint8_t(*c))));
    }
    return CXString(out.data(), out.size());
}

CXString KOBNormaliseAssetName(const char* text)
{
    std::string out;
    bool space = false;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space)
            out.push_back(' ');
        space = false;
        out.push_back(*c);
    }
    return CXString(out.data(), out.size());
}

uint8_t FoldCase(uint8_t byte)
{
    return kFold.map[byte];
}

bool FoldStringCase(CXString& string)
{
    std::string text(string.View());
    bool changed = false;
    for (char& c : text) {
        const char folded = char(kFold.map[uint8_t(c)]);
        changed |= folded != c;
        c = folded;
    }
    if (changed)
        string = CXString(text.data(), text.size());
    return true;
}

bool FoldBufferCase(char* buffer, uint64_t size)
{
    if (!buffer || size == 0)
        return false;
    for (uint64_t i = 0; i < size; ++i) {
        if (buffer[i] == '\0')
            return true;
        buffer[i] = char(kFold.map[uint8_t(buffer[i])]);
    }
    buffer[size - 1] = '\0';
    return false;
}

bool FoldTextBuilder(CXTextBuilder& builder)
{
    char* data = builder.Data();
    for (uint64_t i = 0; i < builder.Length(); ++i)
        data[i] = char(kFold.map[uint8_t(data[i])]);
    return true;
}

int32_t ParseDecimalInt(const char* text, uint64_t length)
{
    if (!text)
        return 0;
    uint64_t i = 0;
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    }
    uint32_t value = 0;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10u + uint32_t(text[i] - '0');
    }
    return negative ? int32_t(0u - value) : int32_t(value);
}

float ParseDecimalFloat(const char* text, uint64_t length)
{
    if (!text)
        return 0.0f;
    uint64_t i = 0;
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    }
    float value = 0.0f;
    float weight = 0.1f;
    bool fraction = false;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (fraction)
                return 0.0f;
            fraction = true;
            continue;
        }
        if (c < '0' || c > '9')
            return 0.0f;
        if (!fraction) {
            value = value * 10.0f + float(c - '0');
        } else {
            value += weight * float(c - '0');
            weight *= 0.1f;
        }
    }
    return negative ? -value : value;
}

uint32_t RoundUpToPowerOfTwo(uint32_t x)
{
    if (x == 0 || x > 0x80000000u)
        return 0;
    uint32_t power = 1;
    while (power < x)
        power <<= 1;
    return power;
}

bool IsPowerOfTwo(uint32_t x)
{
    return (x & (x - 1)) == 0;
}

uint64_t GetFreeDiskSpace(const CXString& path)
{
    struct statvfs info;
    const CXString native = CXPathToNative(path);
    if (::statvfs(native.Text(), &info) != 0)
        return 0;
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

bool ReplaceFirst(CXTextBuilder& builder, const char* find, const char* replacement)
{
    if (!find || !*find)
        return false;
    const std::string_view text = builder.View();
    const size_t at = text.find(find);
    if (at == std::string_view::npos)
        return false;
    const char* with = replacement ? replacement : "";
    builder.Splice(at, std::strlen(find), with, std::strlen(with));
    return true;
}

bool ReplaceFirstFormat(CXTextBuilder& builder, const char* find, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    CXTextBuilder replacement;
    replacement.AppendFormatV(format, arguments);
    va_end(arguments);
    return ReplaceFirst(builder, find, replacement.Text());
}
