/*
 * Turns source text into the grammar's tokens. On first use of a buffer yylex has Fill read its
 * whole stream into memory, then calls Match at the cursor until a rule yields a token, skipping
 * blanks and comments. Match finds the rule and its length; yylex moves the cursor, publishes the
 * text through SetToken and counts the lines. A block comment is only opened by Match, which sets
 * m_start, and yylex looks for its end. A failure recorded by LexerError lasts: yylex then gives
 * one illegal token and after it the end.
 */
#include "lexer/yyFlexLexer.h"

#include <cstring>
#include <istream>
#include <new>
#include <ostream>

#include "lexer/GSTokens.h"

namespace GSToken {
// The order must follow the enum from KEYWORD_BREAK on, because KeywordCode adds the index to that
// code: "null" at index 8 gives 266, KEYWORD_NULL.
const char* const kKeywords[42] = {"break",   "case",   "continue", "default", "else",      "for",      "goto",
                                   "if",      "null",   "return",   "switch",  "while",     "and",      "or",
                                   "true",    "false",  "void",     "bool",    "int",       "float",    "string",
                                   "object",  "class",  "include",  "define",  "static",    "public",   "native",
                                   "final",   "thread", "game",     "secured", "mandatory", "obsolete", "size",
                                   "isclass", "copy",   "me",       "new",     "cast",      "wait",     "on"};
}

namespace {

// Plain ASCII ranges, independent of the locale; a byte above 127 cannot be part of a name.
bool IsLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool IsHex(unsigned char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Blanks allowed inside "[ ]": a carriage return is not one of them.
bool IsDimBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\n' || c == '\f';
}
bool IsBlank(unsigned char c)
{
    return IsDimBlank(c) || c == '\r';
}

// The match is exact in length and case, so "format" and "For" are identifiers. 0 can mean no
// keyword because the codes start at 258.
int KeywordCode(const char* text, size_t length)
{
    for (int i = 0; i < 42; ++i) {
        const char* k = GSToken::kKeywords[i];
        if (std::strlen(k) == length && std::memcmp(k, text, length) == 0)
            return GSToken::KEYWORD_BREAK + i;
    }
    return 0;
}

// Characters that are tokens by themselves, with their byte value as the code.
const char kSingles[] = ";:{},=()[].&!~-+*/%<>^|";

} // namespace

yyFlexLexer::yyFlexLexer(std::istream* in, std::ostream* out) : m_in(in), m_out(out) {}

yyFlexLexer::~yyFlexLexer()
{
    // Only the current buffer is freed here. A caller that has deleted its buffer through
    // yy_delete_buffer has also cleared m_current, so nothing is freed twice.
    delete m_current;
}

void yyFlexLexer::yy_switch_to_buffer(yy_buffer_state* buffer)
{
    // The buffer that was current is not freed. It keeps its own text and cursor, so switching
    // back to it resumes where it stopped.
    m_current = buffer;
}

yy_buffer_state* yyFlexLexer::yy_create_buffer(std::istream* stream, int size)
{
    yy_buffer_state* buffer = new (std::nothrow) yy_buffer_state;
    if (!buffer) {
        LexerError("out of dynamic memory in yy_create_buffer()");
        return nullptr;
    }
    buffer->stream = stream;
    buffer->size = size;
    return buffer;
}

void yyFlexLexer::yy_delete_buffer(yy_buffer_state* buffer)
{
    if (buffer == m_current)
        m_current = nullptr;
    delete buffer;
}

void yyFlexLexer::yyrestart(std::istream* stream)
{
    // Reuses the current buffer if there is one. Clearing its filled mark makes the next yylex
    // read the new stream; the line count and a recorded failure carry over.
    if (!m_current) {
        m_current = yy_create_buffer(stream, kBufferSize);
        if (!m_current)
            return;
    }
    m_current->stream = stream;
    m_current->text.clear();
    m_current->position = 0;
    m_current->filled = false;
    m_in = stream;
}

void yyFlexLexer::switch_streams(std::istream* in, std::ostream* out)
{
    if (in) {
        // Frees the current buffer, so a pointer to it held elsewhere is no longer valid.
        yy_delete_buffer(m_current);
        yy_switch_to_buffer(yy_create_buffer(in, kBufferSize));
        m_in = in;
    }
    if (out)
        m_out = out;
}

// Delivers at most one character, whatever the maximum: 1 for a character, 0 at the end, -1 on a
// read error. The bad bit is tested first because reaching the end also puts the stream in a
// failed state.
int yyFlexLexer::LexerInput(char* buffer, int maximum)
{
    if (!m_in || maximum < 1)
        return 0;
    m_in->get(buffer[0]);
    if (m_in->bad())
        return -1;
    if (!*m_in)
        return 0;
    return 1;
}

void yyFlexLexer::LexerOutput(const char* text, int length)
{
    if (m_out)
        m_out->write(text, length);
}

void yyFlexLexer::LexerError(const char* message)
{
    // The first failure is kept; later ones do not replace its message.
    if (!m_failed) {
        m_failed = true;
        m_failure = message;
    }
}

bool yyFlexLexer::Fill()
{
    if (m_current->filled)
        return true;
    // Set before reading, so a buffer is read once even if the read fails.
    m_current->filled = true;
    m_in = m_current->stream;
    char chunk[4096];
    for (;;) {
        int got = 0;
        int r = 0;
        // Stops on a full chunk with r still 1, which sends the outer loop round again, or on the
        // end or an error, which the tests below tell apart.
        while (got < int(sizeof chunk) && (r = LexerInput(chunk + got, 1)) == 1)
            ++got;
        m_current->text.append(chunk, size_t(got));
        if (r < 0) {
            LexerError("input in flex scanner failed");
            return false;
        }
        if (r == 0)
            return true;
    }
}

void yyFlexLexer::SetToken(size_t start, size_t length)
{
    // The token is copied to give yytext a terminating NUL. The pointer holds until the next
    // token, so text needed longer must be copied.
    m_token.assign(m_current->text, start, length);
    yytext = m_token.c_str();
    yyleng = int(length);
}

void yyFlexLexer::CountLines(size_t start, size_t length)
{
    const char* p = m_current->text.data() + start;
    const char* end = p + length;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
        ++yylineno;
        ++p;
    }
}

// The -1 travels back through Match to yylex, which then takes its failure path.
int yyFlexLexer::Overflow()
{
    LexerError("input buffer overflow, can't enlarge buffer because scanner uses REJECT");
    return -1;
}

// Length of the quoted literal at `at` (quote included on both ends), 0 when
// there is none there. needItem: a character literal holds at least one item.
size_t yyFlexLexer::MatchQuoted(size_t at, char quote, bool needItem, bool& overflow) const
{
    const std::string& s = m_current->text;
    const size_t n = s.size();
    size_t q = at + 1;
    size_t items = 0;
    while (q < n) {
        if (q - at > kMaxTokenLength) {
            overflow = true;
            return 0;
        }
        const char c = s[q];
        // An escape is skipped as a pair, so an escaped quote does not close the literal: the six
        // characters "a\"b" return 6. A backslash before a newline or at the end of the text means
        // there is no literal, while a bare newline is accepted.
        if (c == '\\') {
            if (q + 1 >= n || s[q + 1] == '\n')
                return 0;
            q += 2;
            ++items;
        } else if (c == quote) {
            if (needItem && items == 0)
                return 0;
            return q + 1 - at;
        } else {
            ++q;
            ++items;
        }
    }
    return 0;
}

// One rule's match at the cursor: the token code, 0 for text that is ignored,
// -1 when the scanner failed.
int yyFlexLexer::Match(size_t& length)
{
    const std::string& s = m_current->text;
    const size_t n = s.size();
    const size_t p = m_current->position;
    // Reads past the end give 0, so the rules can look ahead freely. A NUL in the text gives 0 as
    // well, which is why the end is tested separately where it matters.
    auto at = [&](size_t i) -> unsigned char { return i < n ? static_cast<unsigned char>(s[i]) : 0; };
    const unsigned char c = at(p);
    const bool more = p + 1 < n;

    if (c == '/' && more && s[p + 1] == '*') {
        // Takes just the opening mark; yylex skips the rest in the COMMENT state.
        length = 2;
        m_start = COMMENT;
        return 0;
    }
    if (c == '/' && more && s[p + 1] == '/') {
        // The newline stays outside the match and is counted as a blank on the next round. Without
        // one the comment runs to the end of the text.
        const void* eol = std::memchr(s.data() + p, '\n', n - p);
        length = eol ? size_t(static_cast<const char*>(eol) - (s.data() + p)) : n - p;
        return length > kMaxTokenLength ? Overflow() : 0;
    }
    if (c == 'L' && more && (s[p + 1] == '\'' || s[p + 1] == '"')) {
        bool overflow = false;
        const bool isChar = s[p + 1] == '\'';
        const size_t lit = MatchQuoted(p + 1, s[p + 1], isChar, overflow);
        if (overflow)
            return Overflow();
        if (lit) {
            // One more for the L. When no literal follows, control falls through and the L is read
            // as a name.
            length = lit + 1;
            return isChar ? GSToken::CONSTANT_CHAR : GSToken::CONSTANT_STRING;
        }
    }
    if (IsLetter(c)) {
        size_t q = p + 1;
        while (q < n && (IsLetter(at(q)) || IsDigit(at(q))))
            ++q;
        length = q - p;
        if (length > kMaxTokenLength)
            return Overflow();
        const int keyword = KeywordCode(s.data() + p, length);
        return keyword ? keyword : GSToken::IDENTIFIER;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(at(p + 1)))) {
        // Three readings are measured and the longest wins: "0x1F" is 1 digit or 4 hex characters,
        // so hex; "1.5f" is 1 digit or 4 float characters, so float; "12" stays an integer. "0x"
        // without a hex digit yields the integer 0, and the x starts a name.
        size_t hex = 0;
        if (c == '0' && (at(p + 1) == 'x' || at(p + 1) == 'X') && IsHex(at(p + 2))) {
            size_t q = p + 2;
            while (q < n && IsHex(at(q)))
                ++q;
            hex = q - p;
        }
        size_t digits = 0;
        while (p + digits < n && IsDigit(at(p + digits)))
            ++digits;
        size_t fraction = 0;
        size_t floatLength = 0;
        if (at(p + digits) == '.') {
            while (p + digits + 1 + fraction < n && IsDigit(at(p + digits + 1 + fraction)))
                ++fraction;
            if (digits > 0 || fraction > 0) {
                floatLength = digits + 1 + fraction;
                if (at(p + floatLength) == 'f')
                    ++floatLength;
            }
        }
        int token = GSToken::CONSTANT_INT;
        length = digits;
        if (hex > length) {
            length = hex;
            token = GSToken::CONSTANT_HEX;
        }
        if (floatLength > length) {
            length = floatLength;
            token = GSToken::CONSTANT_FLOAT;
        }
        return length > kMaxTokenLength ? Overflow() : token;
    }
    if (c == '\'' || c == '"') {
        bool overflow = false;
        const size_t lit = MatchQuoted(p, char(c), c == '\'', overflow);
        if (overflow)
            return Overflow();
        if (lit) {
            length = lit;
            return c == '\'' ? GSToken::CONSTANT_CHAR : GSToken::CONSTANT_STRING;
        }
        // A quote that opens no literal, such as an unclosed one or an empty pair of single
        // quotes, becomes a one-byte illegal token, and scanning goes on behind it.
        length = 1;
        return GSToken::ILLEGAL_CHARACTER;
    }
    if (c == '[') {
        // "[ ]" is one token, blanks included; in "[3]" the bracket stands alone.
        size_t q = p + 1;
        while (q < n && IsDimBlank(at(q))) {
            if (q - p > kMaxTokenLength)
                return Overflow();
            ++q;
        }
        if (at(q) == ']' && q < n) {
            length = q + 1 - p;
            return GSToken::SYMBOL_OP_DIM;
        }
        length = 1;
        return '[';
    }
    // Pairs must be tried before single characters, or "<=" would be read as '<' and '='.
    if (more) {
        static const struct
        {
            char a, b;
            int token;
        } pairs[] = {{'>', '>', GSToken::SYMBOL_RIGHT_SHIFT}, {'<', '<', GSToken::SYMBOL_LEFT_SHIFT},
                     {'+', '+', GSToken::SYMBOL_INC},         {'-', '-', GSToken::SYMBOL_DEC},
                     {'<', '=', GSToken::SYMBOL_LTE},         {'>', '=', GSToken::SYMBOL_GTE},
                     {'=', '=', GSToken::SYMBOL_EQ},          {'!', '=', GSToken::SYMBOL_NEQ}};
        for (const auto& pair : pairs) {
            if (s[p] == pair.a && s[p + 1] == pair.b) {
                length = 2;
                return pair.token;
            }
        }
    }
    length = 1;
    // The test for 0 is needed because strchr also finds the string's own terminator.
    if (c != 0 && std::strchr(kSingles, c))
        return c;
    if (IsBlank(c))
        return 0;
    return GSToken::ILLEGAL_CHARACTER;
}

int yyFlexLexer::yylex()
{
    if (m_failed) {
        // One illegal token so the grammar cannot accept a cut-off text, then the end.
        if (m_failureReturned)
            return 0;
        m_failureReturned = true;
        return GSToken::ILLEGAL_CHARACTER;
    }
    if (!m_current)
        return 0;
    // The repeated call returns at once: Fill is false only after LexerError has set m_failed.
    if (!Fill())
        return yylex();
    const std::string& s = m_current->text;
    const size_t n = s.size();
    for (;;) {
        // A reference, so that each step moves the cursor kept in the buffer.
        size_t& p = m_current->position;
        if (m_start == COMMENT) {
            const size_t begin = p;
            const char* close = nullptr;
            for (size_t q = p; q + 1 < n; ++q) {
                if (s[q] == '*' && s[q + 1] == '/') {
                    close = s.data() + q;
                    break;
                }
            }
            // A comment left open takes the rest of the text, with its lines counted, and the
            // input ends there.
            if (!close) {
                CountLines(begin, n - begin);
                p = n;
                return 0;
            }
            const size_t end = size_t(close - s.data()) + 2;
            CountLines(begin, end - begin);
            p = end;
            m_start = INITIAL;
            continue;
        }
        if (p >= n)
            return 0;
        size_t length = 0;
        const int token = Match(length);
        if (token < 0)
            return yylex();
        const size_t start = p;
        p += length;
        if (token == 0) {
            CountLines(start, length);
            continue;
        }
        SetToken(start, length);
        // Counted before the return, so for a literal that spans lines lineno() gives the line it
        // ends on.
        CountLines(start, length);
        return token;
    }
}
