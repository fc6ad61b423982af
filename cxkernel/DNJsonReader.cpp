/*
 * Reads one JSON value from a byte range into a tree of DNValue nodes by recursive descent. The
 * parser holds references to the caller's cursor and remaining count, so consuming input moves
 * both for the caller as well. Value picks a reader by the first byte, and arrays and objects come
 * back to Value for their contents. The first failure reason recorded stays in the parser, and
 * DNJsonParse is the entry point that logs it. Bytes after the value are left unread, so a caller
 * can go on from there.
 */
#include "cxkernel/DNJsonReader.h"

#include "cxkernel/CXString.h"
#include "cxkernel/CXTextBuilder.h"
#include "cxkernel/VoskLog.h"
#include "engine/base/DNMemoryDataValue.h"
#include "engine/base/DNMemoryValue.h"
#include "engine/base/DNValue.h"

#include <cstdio>

namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Folds only ASCII A to Z, whatever the locale; other bytes pass through unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// One instance serves one entry-point call, since m_reason is never reset.
class JsonParser
{
public:
    JsonParser(const char*& cursor, uint64_t& left) : m_cursor(cursor), m_left(left) {}

    CXResult Value(DNValueHandle& node, uint32_t depth);
    CXResult Number(DNValueHandle& node);
    CXResult String(DNValueHandle& node);
    CXResult ReadString(CXString& text);

    const char* Reason() const { return m_reason; }

private:
    // A zero byte in the input also gives '\0', so callers test m_left as well to tell it from the
    // end.
    char Peek() const { return m_left ? *m_cursor : '\0'; }
    // Does not check n against m_left: callers must have made sure that n bytes remain, or the
    // unsigned count would wrap.
    void Advance(uint64_t n = 1)
    {
        m_cursor += n;
        m_left -= n;
    }
    void SkipWhite()
    {
        while (m_left && IsWhite(*m_cursor))
            Advance();
    }
    // Leaves the null value in node and passes result through. An outer level calls this with a
    // nullptr reason while unwinding, and the reason recorded first, at the innermost failure, is
    // kept.
    CXResult Fail(DNValueHandle& node, CXResult result, const char* reason)
    {
        node = DNValue::NullValue();
        if (!m_reason)
            m_reason = reason;
        return result;
    }
    // Four hex digits after "\u"; -1 when they are not there.
    int32_t ReadHex4()
    {
        if (m_left < 4)
            return -1;
        // Each digit shifts the earlier ones up four bits: "00e9" gives 0, 0, 14, then 14 * 16 + 9
        // = 233. Four digits reach 0xFFFF at most, so -1 can't be confused with a result.
        int32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexValue(m_cursor[i]);
            if (digit < 0)
                return -1;
            value = value << 4 | digit;
        }
        // Consumed only once all four digits have proved valid, so a failed read leaves the cursor
        // where it was.
        Advance(4);
        return value;
    }
    // Matches without regard to case, so "True" and "NULL" are accepted too; word itself must be
    // given in lower case. It consumes input only on a full match and does not look at the byte
    // after it.
    bool Word(const char* word, uint64_t n)
    {
        if (m_left < n)
            return false;
        for (uint64_t i = 0; i < n; ++i)
            if (Lower(m_cursor[i]) != word[i])
                return false;
        Advance(n);
        return true;
    }
    CXResult Array(DNValueHandle& node, uint32_t depth);
    CXResult Object(DNValueHandle& node, uint32_t depth);

    const char*& m_cursor;
    uint64_t& m_left;
    // Holds string literals only, so nothing has to free it.
    const char* m_reason = nullptr;
};

CXResult JsonParser::Value(DNValueHandle& node, uint32_t depth)
{
    SkipWhite();
    if (!m_left)
        return Fail(node, CXResultEndOfData, "the input ended where a value was expected");
    const char c = *m_cursor;
    if (c == '"')
        return String(node);
    if (c == '-' || IsDigit(c))
        return Number(node);
    if (c == '[' || c == '{') {
        // The top value has depth 0 and each container passes depth + 1 to its contents. With a
        // limit of 2, "[[" would be accepted and a third bracket refused, while plain values could
        // still stand at depth 2. This bounds the recursion, and so the stack, on hostile nesting.
        if (depth >= kDNJsonMaxDepth)
            return Fail(node, CXResultBadFormat, "arrays and objects nest too deep");
        return c == '[' ? Array(node, depth + 1) : Object(node, depth + 1);
    }
    if (Word("true", 4)) {
        node = DNValueHandle::Adopt(new DNMemoryDataValue(DNData::FromBool(true)));
        return CXResultOK;
    }
    if (Word("false", 5)) {
        node = DNValueHandle::Adopt(new DNMemoryDataValue(DNData::FromBool(false)));
        return CXResultOK;
    }
    if (Word("null", 4)) {
        // A JSON null becomes a new value node with default data, whereas a failure leaves
        // DNValue::NullValue() in node.
        node = DNValueHandle::Adopt(new DNMemoryDataValue());
        return CXResultOK;
    }
    return Fail(node, CXResultBadFormat, "no value starts here");
}

// Expects the cursor on '[', which Value has already seen. Elements gather in a local folder that
// reaches node only after the closing bracket, so a failure never hands out a partly filled array.
CXResult JsonParser::Array(DNValueHandle& node, uint32_t depth)
{
    Advance();
    DNValueHandle folder = DNValueHandle::Adopt(new DNMemoryValue());
    for (;;) {
        SkipWhite();
        if (!m_left)
            return Fail(node, CXResultEndOfData, "the input ended inside an array");
        // Tested before each element, also after a comma, so "[]" and "[1,]" both close here.
        if (*m_cursor == ']') {
            Advance();
            break;
        }
        DNValueHandle element;
        const CXResult r = Value(element, depth);
        if (r != CXResultOK)
            return Fail(node, r, nullptr);
        folder->Append()->SetValue(std::move(element));
        SkipWhite();
        if (!m_left)
            return Fail(node, CXResultEndOfData, "the input ended inside an array");
        if (*m_cursor == ',') {
            Advance();
            continue;
        }
        if (*m_cursor == ']') {
            Advance();
            break;
        }
        return Fail(node, CXResultBadFormat, "an array element is followed by neither ',' nor ']'");
    }
    node = std::move(folder);
    return CXResultOK;
}

// Works like Array, with the cursor on '{' at entry, but gives each appended child its member name
// as key.
CXResult JsonParser::Object(DNValueHandle& node, uint32_t depth)
{
    Advance();
    DNValueHandle folder = DNValueHandle::Adopt(new DNMemoryValue());
    for (;;) {
        SkipWhite();
        if (!m_left)
            return Fail(node, CXResultEndOfData, "the input ended inside an object");
        if (*m_cursor == '}') {
            Advance();
            break;
        }
        CXString name;
        // ReadString skips white space and insists on an opening quote, so an unquoted name fails
        // here.
        CXResult r = ReadString(name);
        if (r != CXResultOK)
            return Fail(node, r, nullptr);
        SkipWhite();
        if (Peek() != ':' || !m_left)
            return Fail(node, CXResultBadFormat, "a member name is not followed by ':'");
        Advance();
        DNValueHandle member;
        r = Value(member, depth);
        if (r != CXResultOK)
            return Fail(node, r, nullptr);
        // Appended only when the value has parsed completely. No earlier member of the same name
        // is looked up here.
        DNIteratorHandle it = folder->Append();
        it->SetKeyData(DNData::FromString(name));
        it->SetValue(std::move(member));
        SkipWhite();
        if (!m_left)
            return Fail(node, CXResultEndOfData, "the input ended inside an object");
        if (*m_cursor == ',') {
            Advance();
            continue;
        }
        if (*m_cursor == '}') {
            Advance();
            break;
        }
        return Fail(node, CXResultBadFormat, "a member is followed by neither ',' nor '}'");
    }
    node = std::move(folder);
    return CXResultOK;
}

// Checks the number's form but keeps its source text as string data, so "1.50" stays "1.50" and no
// precision is lost here. White space is not skipped: the cursor must already stand on the sign or
// first digit.
CXResult JsonParser::Number(DNValueHandle& node)
{
    const char* start = m_cursor;
    if (Peek() == '-' && m_left)
        Advance();
    if (!m_left || !IsDigit(*m_cursor))
        return Fail(node, CXResultBadFormat, "a number has no digits");
    // A leading zero ends the integer part, so "012" yields "0" and leaves "12" unread.
    if (*m_cursor == '0') {
        Advance();
    } else {
        while (m_left && IsDigit(*m_cursor))
            Advance();
    }
    // The dot is taken only when a digit follows: "2." yields "2" and leaves the dot. An exponent
    // letter is different, since once it is consumed a missing digit is an error.
    if (m_left >= 2 && m_cursor[0] == '.' && IsDigit(m_cursor[1])) {
        Advance();
        while (m_left && IsDigit(*m_cursor))
            Advance();
    }
    if (m_left && (*m_cursor == 'e' || *m_cursor == 'E')) {
        Advance();
        if (m_left && (*m_cursor == '+' || *m_cursor == '-'))
            Advance();
        if (!m_left || !IsDigit(*m_cursor))
            return Fail(node, CXResultBadFormat, "an exponent has no digits");
        while (m_left && IsDigit(*m_cursor))
            Advance();
    }
    node = DNValueHandle::Adopt(
        new DNMemoryDataValue(DNData::FromString(CXString(start, uint64_t(m_cursor - start)))));
    return CXResultOK;
}

CXResult JsonParser::String(DNValueHandle& node)
{
    CXString text;
    const CXResult r = ReadString(text);
    if (r != CXResultOK)
        return Fail(node, r, nullptr);
    node = DNValueHandle::Adopt(new DNMemoryDataValue(DNData::FromString(text)));
    return CXResultOK;
}

// Clears text first and fills it only at the closing quote, so it is empty after a failure. With
// no node to reset, it records its reason directly, again keeping an earlier one.
CXResult JsonParser::ReadString(CXString& text)
{
    text.Clear();
    SkipWhite();
    if (Peek() != '"' || !m_left) {
        m_reason = m_reason ? m_reason : "a string does not start with '\"'";
        return CXResultBadFormat;
    }
    Advance();
    CXTextBuilder out;
    for (;;) {
        // Bytes up to the next quote or backslash are copied as one run, unchanged, including raw
        // control characters and UTF-8 sequences.
        const char* run = m_cursor;
        while (m_left && *m_cursor != '"' && *m_cursor != '\\')
            Advance();
        out.AppendBytes(run, uint64_t(m_cursor - run));
        if (!m_left) {
            m_reason = m_reason ? m_reason : "the input ended inside a string";
            return CXResultBadFormat;
        }
        if (*m_cursor == '"') {
            Advance();
            text = out.ToCXString();
            return CXResultOK;
        }
        Advance(); // the backslash
        if (!m_left) {
            m_reason = m_reason ? m_reason : "the input ended inside a string";
            return CXResultBadFormat;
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
                return CXResultBadFormat;
            }
            uint32_t codePoint = uint32_t(unit);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A high surrogate makes one character with the low one after it.
                int32_t low = -1;
                if (m_left >= 6 && m_cursor[0] == '\\' && m_cursor[1] == 'u') {
                    const char* saved = m_cursor;
                    const uint64_t savedLeft = m_left;
                    Advance(2);
                    low = ReadHex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        m_cursor = saved;
                        m_left = savedLeft;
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
            return CXResultBadFormat;
        }
    }
}

} // namespace

// Gives the outcome both in result and as the return value. The parser lowers left through its
// reference, so total - left is the offset reached: 20 bytes at the start and 13 left is reported
// as byte 7.
CXResult DNJsonParse(CXResult& result, DNValueHandle& node, const char*& cursor, uint64_t& left)
{
    const uint64_t total = left;
    JsonParser parser(cursor, left);
    result = parser.Value(node, 0);
    if (result != CXResultOK) {
        char line[200];
        std::snprintf(line, sizeof line, "DNJsonParse> malformed JSON at byte %llu: %s",
                      static_cast<unsigned long long>(total - left),
                      parser.Reason() ? parser.Reason() : "unreadable value");
        VoskLog::LogToCurrent(3, line);
    }
    return result;
}

// Does the same parse without the log line; the reason is dropped with the parser.
CXResult DNJsonParseValue(DNValueHandle& node, const char*& cursor, uint64_t& left)
{
    JsonParser parser(cursor, left);
    return parser.Value(node, 0);
}

// Fails on leading white space, unlike the value and string entry points.
CXResult DNJsonParseNumber(DNValueHandle& node, const char*& cursor, uint64_t& left)
{
    JsonParser parser(cursor, left);
    return parser.Number(node);
}

CXResult DNJsonParseString(DNValueHandle& node, const char*& cursor, uint64_t& left)
{
    JsonParser parser(cursor, left);
    return parser.String(node);
}

CXResult DNJsonReadString(CXString& text, const char*& cursor, uint64_t& left)
{
    JsonParser parser(cursor, left);
    return parser.ReadString(text);
}
