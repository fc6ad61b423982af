#pragma once

#include "datanode/DNData.h"
#include "datanode/DNIterator.h"

#include <cstdint>

class CXStream;
class CXString;
class CXTextBuilder;

// Reader of the data-node text form: a folder body of items, one a line.
//   name value            a value entry (quoted "..", raw {{{..}}}, hex `..`, or bare text)
//   name { ... }          a folder entry (the brace may open the next line)
//   $meta { ... }         the current node's metadata
//   ; comment
// The reader never fails: malformed text is read as far as it goes. Folders
// nest at most kMaxDepth deep; deeper bodies are read and dropped.
class DNTextReader
{
public:
    static constexpr uint32_t kMaxDepth = 256;

    // The value forms of ReadValue.
    static constexpr int32_t kFormHex = 0;
    static constexpr int32_t kFormBare = 1;
    static constexpr int32_t kFormQuoted = 2;

    DNTextReader(const char* text, uint64_t length) : m_cursor(text), m_left(length) {}

    // Reads items into the node until a closing brace or the end.
    void ReadFolder(DNValue* node);
    // A quoted or bare token.
    void ReadToken(CXTextBuilder& text);
    // At an opening double quote; true when the closing one was found.
    bool ReadQuoted(CXTextBuilder& text);
    void ReadValue(CXTextBuilder& text, int32_t& form);
    // At "{{{"; true when "}}}" was found.
    bool ReadRawText(CXTextBuilder& text);
    // At a backquote; true when the closing one was found.
    bool ReadHex(CXTextBuilder& bytes);

    const char* Cursor() const { return m_cursor; }
    uint64_t Left() const { return m_left; }

private:
    char Peek(uint64_t ahead = 0) const { return ahead < m_left ? m_cursor[ahead] : '\0'; }
    void Advance(uint64_t n = 1)
    {
        m_cursor += n;
        m_left -= n;
    }
    void SkipSpaces();
    void SkipBlank();
    void SkipLineBreaks();
    void SkipLine();
    // After a name: moves to a brace or backquote that opens the next line.
    void ContinueOnNextLine();

    const char* m_cursor;
    uint64_t m_left;
    // Whether the last quoted, raw or hex value found its end.
    bool m_closed = false;
};

// A new in-memory folder holding the stream's remaining bytes read as text;
// no bytes give an empty folder, a short read the null value.
DNValueHandle DNTextReadFromStream(CXStream& stream);
// Reads the text as a folder body into the node.
void DNTextParse(DNValue* node, const char* text, uint64_t length);
// The datum a bare value stands for: an int, a 64-bit int, a float, an int
// or float list of two or more, or else the text as a string. Number texts
// whose spelling would not come back (leading zeros, "1.50") stay strings.
DNData DNTextGuessData(const CXString& text);
