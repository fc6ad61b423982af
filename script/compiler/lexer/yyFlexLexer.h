#pragma once
// The GS scanner: longest match over the bytes of one source file, keywords
// before identifiers, two start conditions (ordinary text, block comment).
// Tokens carry no values: the grammar reads YYText() and lineno() when it
// reduces. Scripts are untrusted text, so a single match may run to at most
// kMaxTokenLength bytes; a longer one is a scanner failure ("input buffer
// overflow, ...") that the caller turns into a compile error instead of the
// process ending.

#include <iosfwd>
#include <string>

#include "lexer/FlexLexer.h"

struct yy_buffer_state
{
    std::istream* stream = nullptr;
    int size = 0;
    std::string text; // the whole stream, read on first use
    size_t position = 0;
    bool filled = false;
};

class yyFlexLexer : public FlexLexer
{
public:
    // The driver's buffer size; one match may not be longer than the buffer
    // less its two end markers.
    static constexpr int kBufferSize = 16384;
    static constexpr size_t kMaxTokenLength = kBufferSize - 2;

    enum StartCondition
    {
        INITIAL = 0,
        COMMENT = 1
    };

    yyFlexLexer(std::istream* in = nullptr, std::ostream* out = nullptr);
    ~yyFlexLexer() override;
    yyFlexLexer(const yyFlexLexer&) = delete;
    yyFlexLexer& operator=(const yyFlexLexer&) = delete;

    void yy_switch_to_buffer(yy_buffer_state* buffer) override;
    yy_buffer_state* yy_create_buffer(std::istream* stream, int size) override;
    void yy_delete_buffer(yy_buffer_state* buffer) override;
    void yyrestart(std::istream* stream) override;
    int yylex() override;
    void switch_streams(std::istream* in, std::ostream* out) override;

    // Set after LexerError: the scanner stops and keeps the first message.
    bool Failed() const { return m_failed; }
    const std::string& FailureText() const { return m_failure; }

protected:
    virtual int LexerInput(char* buffer, int maximum);
    virtual void LexerOutput(const char* text, int length);
    virtual void LexerError(const char* message);

private:
    bool Fill();
    int Match(size_t& length);
    size_t MatchQuoted(size_t at, char quote, bool needItem, bool& overflow) const;
    void SetToken(size_t start, size_t length);
    void CountLines(size_t start, size_t length);
    int Overflow();

    std::istream* m_in = nullptr;
    std::ostream* m_out = nullptr;
    yy_buffer_state* m_current = nullptr;
    StartCondition m_start = INITIAL;
    std::string m_token;
    bool m_failed = false;
    bool m_failureReturned = false;
    std::string m_failure;
};
