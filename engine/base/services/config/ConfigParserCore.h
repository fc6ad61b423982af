#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/ZelPString.h"

class ConfigNode;

namespace Zel {
class MemoryBuffer;
}

// The scanner of the configuration data language, and the loop that feeds
// its tokens to the grammar. Six scanning states (Initial, Comment, Body,
// Word, Quoted, Hex) with a stack of the states entered; the longest match
// wins, the first listed rule on a tie. The scanner never ends the process:
// a bad text is a token code below 0.
class ConfigParserCore
{
public:
    // Token codes; 0 is the end of the input.
    enum Token : int32_t
    {
        End = 0,
        ASSIGN = 1,
        CLOSE = 2,
        COMMA = 3,
        END = 4,
        FLOAT = 5,
        FLOATIND = 6,
        FLOATINF = 7,
        FLOATQNAN = 8,
        HEXSTRING = 9,
        INT = 10,
        OPEN = 11,
        RAWASSIGN = 12,
        SC = 13,
        START = 14,
        STRING = 15,
        VERSION = 16,
        BadHex = -1,       // a malformed hexadecimal value
        BadCharacter = -2, // a character no rule accepts
    };

    // Scans the bytes from the reader's cursor to its end; the reader must
    // outlive the scanner.
    ConfigParserCore(Zel::MemoryBuffer& reader, const Zel::PString& sourceName);

    // The next token; its text (for FLOAT to INT and STRING) is left in text.
    int32_t NextToken(std::string& text);
    int32_t GetLine() const { return m_line; }
    const Zel::PString& GetSourceName() const { return m_sourceName; }

    // Runs scanner and grammar over the whole text; the parsed nodes become
    // root's children and the header's number the version. 0 on success, 3 on
    // failure, with the message in error.
    int32_t Run(ConfigNode* root, double& version, std::string& error);

private:
    enum State
    {
        Initial,
        Comment,
        Body,
        Word,
        Quoted,
        Hex
    };

    void Enter(State state);
    void Leave();
    int Peek(size_t ahead = 0) const;
    bool AtEnd() const { return m_pos >= m_length; }
    size_t BlanksAt(size_t at) const;
    size_t HashCommentAt(size_t at, bool& withNewline) const;
    size_t WordRunAt(size_t at, bool body) const;
    // Length of an escape at the position (0 when none), its character in c.
    size_t EscapeAt(size_t at, char& c) const;
    void CountNewlines(size_t from, size_t to);
    // Past a "#" comment and its newline, counting the line.
    void SkipHashComment();
    // The escape at the position onto the word; a bad escape fails.
    int32_t AppendEscape();
    // Hands the word over as the token and leaves the word state.
    int32_t FinishWord(std::string& text, int32_t token);

    int32_t ScanInitial();
    int32_t ScanComment();
    int32_t ScanBody(std::string& text);
    int32_t ScanWord(std::string& text);
    int32_t ScanQuoted();
    int32_t ScanHex(std::string& text);

    const char* m_text;
    size_t m_length;
    size_t m_pos = 0;
    State m_state = Initial;
    std::vector<State> m_stack;
    int32_t m_line = 1;
    std::string m_word;
    Zel::PString m_sourceName;
};
