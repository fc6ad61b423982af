/*
 * Checksums bytes and texts, cuts paths down to a file name and turns literal tokens into their
 * text. The two checksum functions share one lookup table and differ in how they find the end of
 * the input and in lower-casing. The literal work is layered: GSDecodeStringLiteral parses a token
 * into a std::string, and GSUnquoteStringLiteral bounds the token first, then copies the result or
 * clears its target.
 */
#include "source/GSTextUtils.h"

#include "text/ZelString.h"

#include <cstring>
#include <string>

namespace {

// An entry is its index after eight shift steps, so the checksum loops take a whole byte at a
// time. Index 0x80 is shifted down to 1 in seven steps, and the eighth makes it 0xEDB88320.
struct CrcTable
{
    uint32_t entries[256];
    CrcTable()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};

const CrcTable& Table()
{
    // Built once, by the first call, even when several threads arrive together.
    static const CrcTable table;
    return table;
}

constexpr size_t kLiteralCopyLimit = 2048;

} // namespace

uint32_t GSCrc32(const void* bytes, size_t length)
{
    const uint32_t* table = Table().entries;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

uint32_t GSCrc32NoCase(const char* text)
{
    const uint32_t* table = Table().entries;
    uint32_t crc = 0xFFFFFFFFu;
    for (const char* p = text; p && *p; ++p) {
        uint8_t c = uint8_t(*p);
        if (c >= 'A' && c <= 'Z')
            c = uint8_t(c + ('a' - 'A'));
        crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void GSStripPath(Zel::String& string)
{
    const char* text = string.Text();
    const uint32_t length = string.Length();
    uint32_t cut = 0;
    // The scan runs to the end so that the last separator wins: "a/b:c.gs" leaves cut at 4 and
    // keeps "c.gs".
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '/' || text[i] == '\\' || text[i] == ':')
            cut = i + 1;
    }
    if (cut)
        string.Erase(0, cut);
}

bool GSDecodeStringLiteral(const char* token, size_t length, bool resolveEscapes, std::string& out)
{
    out.clear();
    std::string copy;
    if (token)
        copy.assign(token, strnlen(token, length));
    // The closing quote is optional, because a token cut at the length limit has lost it.
    if (!copy.empty() && (copy.back() == '"' || copy.back() == '\''))
        copy.pop_back();
    size_t at = 0;
    if (at < copy.size() && copy[at] == 'L')
        ++at;
    if (at >= copy.size() || (copy[at] != '"' && copy[at] != '\''))
        return false;
    ++at;
    if (!resolveEscapes) {
        out = copy.substr(at);
        return true;
    }
    while (at < copy.size()) {
        char c = copy[at++];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (at >= copy.size())
            break; // a backslash at the very end ends the text
        c = copy[at++];
        switch (c) {
        case 'a':
            out.push_back('\a');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'v':
            out.push_back('\v');
            break;
        // One digit decides, with no octal form: "ab\012" also gives "ab".
        case '0':
            return true; // NUL ends the result
        default:
            out.push_back(c);
            break; // \" \' \\ and any other character stand for themselves
        }
    }
    return true;
}

void GSUnquoteStringLiteral(Zel::String& target, const char* token, bool resolveEscapes)
{
    std::string out;
    if (!GSDecodeStringLiteral(token, kLiteralCopyLimit - 1, resolveEscapes, out))
        target.Clear();
    else
        target.AssignTextN(out.data(), int32_t(out.size()));
}
