/*
 * Reads a byte stream as characters with uniform line ends, and writes strings and formatted text
 * to the same stream. ReadChar does the line-end work on top of ReadRawChar, and lines, words,
 * tokens and numbers are built on ReadChar. Two push-back stores sit at different levels: raw
 * bytes read ahead still go through line-end handling, while unread characters have already passed
 * it.
 */
#include "config/TextStreamReader.h"

#include "streams/CXStream.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"

#include <charconv>
#include <cstdarg>
#include <cstring>

namespace {

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

char PartnerOf(char c)
{
    return c == '\r' ? '\n' : '\r';
}

bool InSet(const char* set, char c)
{
    // strchr would find the set's terminator for a zero character, so that case is excluded first.
    return set != nullptr && c != 0 && std::strchr(set, c) != nullptr;
}

// The whole token as a number: false for an empty token, one out of range or
// one with anything after the digits; the value is set only on success.
template <typename T>
bool ParseWholeToken(const CXTextBuilder& token, T& value)
{
    if (token.IsEmpty())
        return false;
    T parsed = 0;
    const char* begin = token.Data();
    const char* end = begin + token.Length();
    const auto result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

} // namespace

void TextStreamReader::Attach(CXStream* stream)
{
    m_stream = stream;
    m_pendingLineEnd = 0;
    m_pairMode = false;
    m_pushedBack.clear();
    m_unread.clear();
}

bool TextStreamReader::ReadRawChar(char& c)
{
    // Bytes read ahead come before new ones from the stream, or the order would change.
    if (!m_pushedBack.empty()) {
        c = m_pushedBack.back();
        m_pushedBack.pop_back();
        return true;
    }
    if (m_stream == nullptr)
        return false;
    uint8_t byte;
    if (m_stream->ReadBytes(&byte, 1) != 1)
        return false;
    c = char(byte);
    return true;
}

bool TextStreamReader::ReadChar(char& c)
{
    // Skips line-end handling and leaves m_pendingLineEnd alone. After an LF was delivered as CR
    // and unread, sending that CR through the raw path would make it look like the partner of the
    // LF and swallow it.
    if (!m_unread.empty()) {
        c = m_unread.back();
        m_unread.pop_back();
        return true;
    }
    for (;;) {
        char raw;
        if (!ReadRawChar(raw)) {
            m_pendingLineEnd = 0;
            c = 0;
            return false;
        }
        if (!IsLineEnd(raw)) {
            m_pendingLineEnd = 0;
            c = raw;
            return true;
        }
        if (m_pendingLineEnd != 0 && raw == PartnerOf(m_pendingLineEnd)) {
            // Second half of a pair whose first half was already delivered.
            m_pendingLineEnd = 0;
            // For "a\r\nb" the CR is delivered at once and the LF is dropped here on the next
            // read; from now on the partner is looked for right after a line end.
            m_pairMode = true;
            continue;
        }
        m_pendingLineEnd = raw;
        if (m_pairMode) {
            char next;
            if (ReadRawChar(next)) {
                if (next == PartnerOf(raw))
                    m_pendingLineEnd = 0;
                else
                    m_pushedBack.push_back(next);
            }
        }
        c = '\r';
        return true;
    }
}

bool TextStreamReader::ReadLine(CXTextBuilder& line)
{
    line.Clear();
    char c;
    while (ReadChar(c)) {
        if (c == '\r')
            return true;
        line.AppendChar(c);
    }
    // Reached at the end of the stream: a last line without a line end still counts, an empty
    // remainder does not.
    return line.IsNotEmpty();
}

bool TextStreamReader::ReadWord(CXTextBuilder& word)
{
    word.Clear();
    char c;
    do {
        if (!ReadChar(c))
            return false;
    } while (c == ' ' || c == '\t');
    // A line end straight after the blanks gives true with an empty word, and is consumed.
    while (c != ' ' && c != '\t' && c != '\r') {
        word.AppendChar(c);
        if (!ReadChar(c))
            return true;
    }
    return true;
}

bool TextStreamReader::ReadToken(CXTextBuilder& token, const char* accepted, const char* skipped)
{
    token.Clear();
    char c;
    do {
        if (!ReadChar(c))
            return false;
    } while (InSet(skipped, c));
    while (InSet(accepted, c)) {
        token.AppendChar(c);
        if (!ReadChar(c))
            return true;
    }
    // Also reached when the first character is not accepted: the token is then empty, yet the
    // result is true.
    Unread(c);
    return true;
}

bool TextStreamReader::ReadInt(int32_t& value)
{
    value = 0;
    CXTextBuilder token;
    // "-5" gives an empty token and fails with the "-" still unread. A number too large also
    // fails, but its digits are consumed.
    return ReadToken(token, "0123456789", " \t") && ParseWholeToken(token, value);
}

bool TextStreamReader::ReadUInt(uint32_t& value)
{
    value = 0;
    CXTextBuilder token;
    return ReadToken(token, "0123456789", " \t") && ParseWholeToken(token, value);
}

bool TextStreamReader::WriteBytes(const void* bytes, uint64_t n)
{
    if (m_stream == nullptr)
        return false;
    // Writing nothing succeeds, but only with a stream attached.
    if (n == 0)
        return true;
    return m_stream->Write(bytes, n) == n;
}

bool TextStreamReader::WriteString(const CXString& text)
{
    return WriteBytes(text.Text(), text.Length());
}

bool TextStreamReader::WriteLine(const CXString& text)
{
    if (!WriteString(text))
        return false;
    return WriteBytes("\r\n", 2);
}

bool TextStreamReader::WriteFormat(const char* format, ...)
{
    if (m_stream == nullptr)
        return false;
    CXTextBuilder text;
    va_list arguments;
    va_start(arguments, format);
    // The text is formatted in full before anything is written, so a formatting failure leaves the
    // stream untouched.
    const bool formatted = text.AppendFormatV(format, arguments);
    va_end(arguments);
    if (!formatted)
        return false;
    return WriteBytes(text.Data(), text.Length());
}
