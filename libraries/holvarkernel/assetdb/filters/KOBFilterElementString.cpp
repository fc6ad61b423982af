/*
 * Tests a record's display name or one of its text lists against a search text. The constructor
 * settles whether a name is compared whole or in part, and Match then uses the comparison in this
 * file for names and the shared list and keyword matchers for the rest. Both name comparisons work
 * byte by byte and ignore the case of ASCII letters only.
 */
#include "filters/KOBFilterElementString.h"

#include "filters/KOBFilterStreams.h"
#include "filters/KOBMatchListFilter.h"
#include "index/AssetIndexRec.h"
#include "streams/CXStream.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"

namespace {

// Letters weigh 1 to 26 in either case, so 'B' and 'b' both give 2. Other bytes from 0x20 up weigh
// their own value and cannot collide with letters; the control bytes share 255 and so compare
// equal to each other.
uint8_t Weight(uint8_t byte)
{
    if (byte >= 'A' && byte <= 'Z')
        return uint8_t(byte - 'A' + 1);
    if (byte >= 'a' && byte <= 'z')
        return uint8_t(byte - 'a' + 1);
    if (byte < 0x20)
        return 255;
    return byte;
}

// Only A to Z change. Bytes of other characters, such as accented letters in UTF-8, must agree
// exactly.
uint8_t Fold(uint8_t byte)
{
    return byte >= 'A' && byte <= 'Z' ? uint8_t(byte - 'A' + 'a') : byte;
}

// The view owns nothing and is good only while the string it was taken from lives unchanged.
std::string_view View(const Zel::PString& text)
{
    return std::string_view(text.TextOrEmpty(), text.Length());
}

} // namespace

KOBFilterElementString::KOBFilterElementString(int32_t kind, const Zel::PString& text) : m_kind(kind), m_text(text)
{
    // Viewed through the parameter and not m_text, because m_text is assigned below from these
    // same bytes.
    const std::string_view view = View(text);
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    // "Oak" typed with its quotes has five bytes and leaves the three inside. Other kinds keep
    // their quotes as part of the pattern.
    if (kind == kAssetName && view.size() > 1 && view.front() == '"' && view.back() == '"') {
        m_text = Zel::PString(view.data() + 1, uint32_t(view.size() - 2));
        m_exact = 1;
    }
}

bool KOBFilterElementString::CollatesEqual(std::string_view a, std::string_view b)
{
    // Weights are compared one byte to one byte, so texts of different length can never be equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Weight(uint8_t(a[i])) != Weight(uint8_t(b[i])))
            return false;
    }
    return true;
}

bool KOBFilterElementString::ContainsNoCase(std::string_view name, std::string_view text)
{
    if (text.empty())
        return true;
    if (text.size() > name.size())
        return false;
    // Tries each start at which the whole text still fits, which keeps the index inside the name:
    // "oak" in "Old Oak" is found at start 4, the last one possible.
    for (size_t start = 0; start + text.size() <= name.size(); ++start) {
        size_t i = 0;
        while (i < text.size() && Fold(uint8_t(name[start + i])) == Fold(uint8_t(text[i])))
            ++i;
        if (i == text.size())
            return true;
    }
    return false;
}

Zel::PString KOBFilterElementString::GetFieldName() const
{
    switch (m_kind) {
    case kAssetName:
        return Zel::PString("asset-name");
    case kCategoryList:
        return Zel::PString("category-list");
    case kEraList:
        return Zel::PString("era-list");
    case kKeywordList:
        return Zel::PString("keyword-list");
    case kRegionList:
        return Zel::PString("region-list");
    default:
        return Zel::PString("unknown");
    }
}

Zel::PString KOBFilterElementString::GetValueText() const
{
    // Escaped so that a row's "field:(value)" form stays readable: the
    // brackets and the backslash get a backslash, control bytes become a
    // backslash and a letter.
    CXTextBuilder text;
    for (const char c : View(m_text)) {
        const uint8_t byte = uint8_t(c);
        if (c == '\\' || c == '(' || c == ')') {
            text.AppendChar('\\');
            text.AppendChar(c);
        } else if (byte < 0x20) {
            text.AppendChar('\\');
            // Adding 0x40 moves a control byte into the printable range: a line feed, 0x0A,
            // becomes 0x4A and shows as "\J".
            text.AppendChar(char(byte + 0x40));
        } else {
            text.AppendChar(c);
        }
    }
    return Zel::PString(text.Text(), uint32_t(text.Length()));
}

bool KOBFilterElementString::Write(CXStream& stream) const
{
    StreamWriteInt32(stream, m_kind);
    stream.WriteString(m_text.TextOrEmpty(), m_text.Length());
    // The exact flag is stored by itself because the constructor has already removed the quotes
    // that asked for it.
    stream.WriteByte(m_exact ? 1 : 0);
    return true;
}

// Fills the fields directly, without the constructor's quote handling, so a stored text that has
// quotes keeps them.
bool KOBFilterElementString::Read(CXStream& stream)
{
    m_kind = KOBFilterReadInt32(stream);
    CXString text;
    stream.ReadString(text);
    m_text = text.IsEmpty() ? Zel::PString() : Zel::PString(text.Text(), uint32_t(text.Length()));
    m_exact = KOBFilterReadByte(stream) ? 1 : 0;
    return true;
}

KOBFilterMatch KOBFilterElementString::Match(AssetIndexRec& record, bool full) const
{
    (void)full;
    const std::string_view text = View(m_text);
    // Copies: the index may swap a record's texts while a search reads them.
    bool holds = false;
    switch (m_kind) {
    case kAssetName: {
        const CXString name = record.DisplayName();
        // An empty text acts differently in the two modes: as a part it occurs in every name and
        // matches all records, as an exact name it matches none, not even a record with an empty
        // name.
        holds = m_exact ? !text.empty() && CollatesEqual(text, name.View()) : ContainsNoCase(name.View(), text);
        break;
    }
    case kCategoryList: {
        const CXString list = record.kindCodes;
        holds = KOBMatchListFilter(list.View(), text);
        break;
    }
    case kEraList: {
        const CXString list = record.eraList;
        holds = KOBMatchListFilter(list.View(), text);
        break;
    }
    case kRegionList: {
        const CXString list = record.regionList;
        holds = KOBMatchListFilter(list.View(), text);
        break;
    }
    case kKeywordList: {
        // Keywords go through their own matcher, not the one the other three lists share.
        const CXString list = record.keywords;
        holds = KOBMatchKeywords(list.View(), text);
        break;
    }
    default:
        holds = false;
        break;
    }
    return holds ? KOBFilterMatch::Match : KOBFilterMatch::NoMatch;
}
