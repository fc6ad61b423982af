#include "datanode/DNJsonReader.h"

#include "text/CXSharedBuffer.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "text/DNTextCharacters.h"
#include "system/VoskLog.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNNodeArena.h"
#include "datanode/DNValue.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Space, tab, CR and LF, found with one compare and one bit test.
bool IsWhite(char c)
{
    constexpr uint64_t kWhite = uint64_t(1) << ' ' | uint64_t(1) << '\t' | uint64_t(1) << '\r' | uint64_t(1) << '\n';
    return uint8_t(c) <= ' ' && (kWhite >> uint8_t(c) & 1) != 0;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The first '"' or '\\' from p on, or end. Most strings are longer than a
// few bytes: they are searched 16 bytes a step.
const char* FindQuoteOrEscape(const char* p, const char* end)
{
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i escape = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const uint32_t hit = uint32_t(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, escape))));
        if (hit != 0)
            return p + std::countr_zero(hit);
        p += 16;
    }
#endif
    while (p != end && *p != '"' && *p != '\\')
        ++p;
    return p;
}

// The cursor is kept as a pointer pair of the parser's own and handed back
// to the caller's cursor and count when the parser is done: the compiler can
// keep a local in a register, not a variable reached through a reference.
class JsonParser
{
public:
    JsonParser(const char*& cursor, uint64_t& left)
        : m_cursor(cursor), m_end(cursor + left), m_cursorOut(cursor), m_leftOut(left)
    {
    }
    ~JsonParser()
    {
        m_cursorOut = m_cursor;
        m_leftOut = uint64_t(m_end - m_cursor);
        // Entries left by a parse cut short (by a failed allocation) are let go.
        for (const DNNodeArena::BareEntry& entry : m_entries) {
            DNValueHandle::Adopt(entry.key);
            DNValueHandle::Adopt(entry.value);
        }
    }
    JsonParser(const JsonParser&) = delete;
    JsonParser& operator=(const JsonParser&) = delete;

    // Bytes not read yet.
    uint64_t Left() const { return uint64_t(m_end - m_cursor); }

    // Each returns the node read with the one reference the caller takes
    // over, or null with Result() set. Bare pointers: a node passes through
    // several hands before its folder holds it.
    DNValue* Value(uint32_t depth);
    DNValue* Number();
    DNValue* String();
    // The string at the cursor; result 0, or -12 and an empty text.
    CXString ReadString(CXResult& result);

    CXResult Result() const { return m_result; }

    const char* Reason() const { return m_reason; }

private:
    char Peek() const { return m_cursor != m_end ? *m_cursor : '\0'; }
    bool More() const { return m_cursor != m_end; }
    void Advance(uint64_t n = 1) { m_cursor += n; }
    void SkipWhite()
    {
        const char* p = m_cursor;
        while (p != m_end && IsWhite(*p))
            ++p;
        m_cursor = p;
    }
    DNValue* Fail(CXResult result, const char* reason)
    {
        m_result = result;
        if (!m_reason)
            m_reason = reason;
        return nullptr;
    }
    // The tree is new and seen by no other thread yet: every text moves into
    // its datum and node, so building it costs no reference-count traffic.
    // Its nodes are made one after another in the parse's arena.
    DNValue* Data(DNData&& datum) { return m_nodes.MakeBareData(std::move(datum)); }
    DNValue* Text(CXString&& text) { return Data(DNData(std::move(text), DNKindString)); }
    // Four hex digits after "\u"; -1 when they are not there.
    int32_t ReadHex4()
    {
        if (Left() < 4)
            return -1;
        int32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = DNHexDigitValue(m_cursor[i]);
            if (digit < 0)
                return -1;
            value = value << 4 | digit;
        }
        Advance(4);
        return value;
    }
    bool Word(const char* word, uint64_t n)
    {
        if (Left() < n)
            return false;
        for (uint64_t i = 0; i < n; ++i)
            if (Lower(m_cursor[i]) != word[i])
                return false;
        Advance(n);
        return true;
    }
    DNValue* Array(uint32_t depth);
    DNValue* Object(uint32_t depth);
    // The items of an array or object up to its closing bracket; a trailing
    // comma is allowed. readItem reads one item onto the entry stack, false
    // when it failed (the result and reason set). The folder is made at the
    // close with its entries, its array in one piece.
    template <typename ReadItem>
    DNValue* Container(char close, const char* ended, const char* unseparated, ReadItem readItem);

    const char* m_cursor;
    const char* const m_end;
    const char*& m_cursorOut;
    uint64_t& m_leftOut;
    const char* m_reason = nullptr;
    CXResult m_result = CXResultOK;
    // The tree's nodes and texts, each text just before its node; each block
    // outlives the arena while the tree holds it.
    DNNodeArena m_nodes;
    // The entries of the open folders, innermost last; each holds the
    // references of its nodes.
    std::vector<DNNodeArena::BareEntry> m_entries;
};

DNValue* JsonParser::Value(uint32_t depth)
{
    SkipWhite();
    if (!More())
        return Fail(CXResultEndOfData, "the input ended where a value was expected");
    const char c = *m_cursor;
    if (c == '"')
        return String();
    if (c == '-' || DNIsDigit(c))
        return Number();
    if (c == '[' || c == '{') {
        if (depth >= kDNJsonMaxDepth)
            return Fail(CXResultBadFormat, "arrays and objects nest too deep");
        return c == '[' ? Array(depth + 1) : Object(depth + 1);
    }
    if (Word("true", 4))
        return Data(DNData::FromBool(true));
    if (Word("false", 5))
        return Data(DNData::FromBool(false));
    if (Word("null", 4))
        return Data(DNData());
    return Fail(CXResultBadFormat, "no value starts here");
}

template <typename ReadItem>
DNValue* JsonParser::Container(char close, const char* ended, const char* unseparated, ReadItem readItem)
{
    Advance();
    const uint64_t first = m_entries.size();
    // A failed folder's entries are dropped with it.
    const auto fail = [&](DNValue* null) {
        for (uint64_t i = first; i < m_entries.size(); ++i) {
            DNValueHandle::Adopt(m_entries[i].key);
            DNValueHandle::Adopt(m_entries[i].value);
        }
        m_entries.resize(first);
        return null;
    };
    const auto made = [&] {
        DNValue* folder = m_nodes.MakeBareFolder(m_entries.data() + first, m_entries.size() - first);
        m_entries.resize(first);
        return folder;
    };
    for (;;) {
        SkipWhite();
        if (!More())
            return fail(Fail(CXResultEndOfData, ended));
        if (*m_cursor == close) {
            Advance();
            return made();
        }
        if (!readItem())
            return fail(nullptr);
        SkipWhite();
        if (!More())
            return fail(Fail(CXResultEndOfData, ended));
        if (*m_cursor == ',') {
            Advance();
            continue;
        }
        if (*m_cursor == close) {
            Advance();
            return made();
        }
        return fail(Fail(CXResultBadFormat, unseparated));
    }
}

DNValue* JsonParser::Array(uint32_t depth)
{
    return Container(']', "the input ended inside an array", "an array element is followed by neither ',' nor ']'",
                     [&] {
                         DNValue* element = Value(depth);
                         if (m_result != CXResultOK)
                             return false;
                         m_entries.push_back({nullptr, element});
                         return true;
                     });
}

DNValue* JsonParser::Object(uint32_t depth)
{
    return Container('}', "the input ended inside an object", "a member is followed by neither ',' nor '}'", [&] {
        // The key is what the folder's CreateKey makes. Each name gets a text
        // of its own beside its key node: sharing repeated names would spare
        // their room, but costs a hashed look-up and two atomic steps on the
        // shared count a member, more than the copy.
        SkipWhite();
        if (Peek() != '"' || !More()) {
            Fail(CXResultBadFormat, "a string does not start with '\"'");
            return false;
        }
        DNValue* key = String();
        if (!key)
            return false;
        SkipWhite();
        if (Peek() != ':' || !More()) {
            DNValueHandle::Adopt(key);
            Fail(CXResultBadFormat, "a member name is not followed by ':'");
            return false;
        }
        Advance();
        DNValue* member = Value(depth);
        if (m_result != CXResultOK) {
            DNValueHandle::Adopt(key);
            return false;
        }
        m_entries.push_back({key, member});
        return true;
    });
}

DNValue* JsonParser::Number()
{
    const char* const start = m_cursor;
    const char* const end = m_end;
    const char* p = start;
    const auto digits = [&] {
        while (p != end && DNIsDigit(*p))
            ++p;
    };
    if (p != end && *p == '-')
        ++p;
    if (p == end || !DNIsDigit(*p)) {
        m_cursor = p;
        return Fail(CXResultBadFormat, "a number has no digits");
    }
    if (*p == '0')
        ++p;
    else
        digits();
    if (end - p >= 2 && p[0] == '.' && DNIsDigit(p[1])) {
        ++p;
        digits();
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !DNIsDigit(*p)) {
            m_cursor = p;
            return Fail(CXResultBadFormat, "an exponent has no digits");
        }
        digits();
    }
    m_cursor = p;
    return m_nodes.MakeBareText(start, uint64_t(p - start));
}

DNValue* JsonParser::String()
{
    // Most strings hold no escape: the node and its text are made from the input.
    SkipWhite();
    if (More() && *m_cursor == '"') {
        const char* start = m_cursor + 1;
        const char* plain = FindQuoteOrEscape(start, m_end);
        if (plain != m_end && *plain == '"') {
            m_cursor = plain + 1;
            return m_nodes.MakeBareText(start, uint64_t(plain - start));
        }
    }
    CXString text = ReadString(m_result);
    if (m_result != CXResultOK)
        return nullptr;
    return Text(std::move(text));
}

CXString JsonParser::ReadString(CXResult& result)
{
    // Returned by value: the caller's text is made in place, without the
    // assignment lock a stored string needs.
    result = CXResultBadFormat;
    SkipWhite();
    if (Peek() != '"' || !More()) {
        m_reason = m_reason ? m_reason : "a string does not start with '\"'";
        return CXString();
    }
    Advance();
    // Most strings hold no escape: they are taken straight from the input.
    const char* plain = FindQuoteOrEscape(m_cursor, m_end);
    if (plain != m_end && *plain == '"') {
        const uint64_t n = uint64_t(plain - m_cursor);
        const char* start = m_cursor;
        Advance(n + 1);
        result = CXResultOK;
        return m_nodes.MakeText(start, n);
    }
    CXTextBuilder out;
    for (;;) {
        const char* run = m_cursor;
        m_cursor = FindQuoteOrEscape(m_cursor, m_end);
        out.AppendBytes(run, uint64_t(m_cursor - run));
        if (!More()) {
            m_reason = m_reason ? m_reason : "the input ended inside a string";
            return CXString();
        }
        if (*m_cursor == '"') {
            Advance();
            result = CXResultOK;
            return out.ToCXString();
        }
        Advance(); // the backslash
        if (!More()) {
            m_reason = m_reason ? m_reason : "the input ended inside a string";
            return CXString();
        }
        const char e = *m_cursor;
        Advance();
        switch (e) {
        case '"':
        case '/':
        case '\\':
            out.AppendChar(e);
            break;
        case 'b':
            out.AppendChar('\b');
            break;
        case 'f':
            out.AppendChar('\f');
            break;
        case 'n':
            out.AppendChar('\n');
            break;
        case 'r':
            out.AppendChar('\r');
            break;
        case 't':
            out.AppendChar('\t');
            break;
        case 'u': {
            int32_t unit = ReadHex4();
            if (unit < 0) {
                m_reason = m_reason ? m_reason : "a \\u escape lacks its four hex digits";
                return CXString();
            }
            uint32_t codePoint = uint32_t(unit);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A high surrogate makes one character with the low one after it.
                int32_t low = -1;
                if (Left() >= 6 && m_cursor[0] == '\\' && m_cursor[1] == 'u') {
                    const char* saved = m_cursor;
                    Advance(2);
                    low = ReadHex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        m_cursor = saved;
                        low = -1;
                    }
                }
                codePoint = low < 0 ? 0xFFFD : 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(low) - 0xDC00);
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                codePoint = 0xFFFD; // a lone low surrogate
            }
            out.AppendUTF8(codePoint);
            break;
        }
        default:
            m_reason = m_reason ? m_reason : "a string holds an unknown escape";
            return CXString();
        }
    }
}

// The node read, or the shared null value when none was.
DNValueHandle Held(DNValue* node)
{
    return node ? DNValueHandle::Adopt(node) : DNValue::NullValue();
}

} // namespace

CXResult DNJsonParse(CXResult& result, DNValueHandle& node, const char*& cursor, uint64_t& left)
{
    const uint64_t total = left;
    const char* reason;
    {
        JsonParser parser(cursor, left);
        node = Held(parser.Value(0));
        result = parser.Result();
        reason = parser.Reason();
    }
    if (result != CXResultOK) {
        char line[200];
        std::snprintf(line, sizeof line, "DNJsonParse> malformed JSON at byte %llu: %s",
                      static_cast<unsigned long long>(total - left), reason ? reason : "unreadable value");
        VoskLog::LogToCurrent(3, line);
    }
    return result;
}

CXResult DNJsonParseValue(DNValueHandle& node, const char*& cursor, uint64_t& left)
{
    JsonParser parser(cursor, left);
    node = Held(parser.Value(0));
    return parser.Result();
}

CXResult DNJsonParseNumber(DNValueHandle& node, const char*& cursor, uint64_t& left)
{
    JsonParser parser(cursor, left);
    node = Held(parser.Number());
    return parser.Result();
}

CXResult DNJsonParseString(DNValueHandle& node, const char*& cursor, uint64_t& left)
{
    JsonParser parser(cursor, left);
    node = Held(parser.String());
    return parser.Result();
}

CXResult DNJsonReadString(CXString& text, const char*& cursor, uint64_t& left)
{
    JsonParser parser(cursor, left);
    CXResult result;
    text = parser.ReadString(result);
    return result;
}
