/*
 * Cuts configuration text into tokens and drives the grammar with them. Run pulls from NextToken,
 * which calls the scan method of the current state until one returns a token or an error. The scan
 * methods share the position, the line count and the word being collected, and switch states
 * through a stack, so a comment or quoted piece returns to whatever it interrupted. Scanning
 * starts in Initial, which accepts little besides the version keyword, and goes on in Body.
 * Nothing rewinds this state, so one object scans its text once.
 */
#include "config/ConfigParserCore.h"

#include <cstdio>
#include <cstring>

#include "config/ConfigGrammerNew.h"
#include "io/ZelMemoryBuffer.h"

namespace {

// Returned by a scan method that moved on or changed state without finishing a token. It must
// differ from 0, from the positive token codes and from the small negative error codes.
constexpr int32_t Continue = INT32_MIN;

bool IsBlank(int c)
{
    return c == ' ' || c == '\t';
}
bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}
bool IsHexDigit(int c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The flag decides about the colon: it ends a run in Body but belongs to one in Word. With "a:b",
// Body takes "a" and Word adds ":b", giving one word. With "data: 0A;" the colon stands alone in
// Word, so the word ends as "data" and Body then reads the colon as RAWASSIGN.
bool IsWordChar(int c, bool body)
{
    if (c < 0)
        return false;
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '"':
    case '(':
    case ')':
    case ',':
    case ';':
    case '=':
    case '\\':
    case '{':
    case '}':
        return false;
    case ':':
        return !body;
    default:
        return true;
    }
}

// Only the text is folded to upper case, so word must be given in capitals. A word that would run
// past the end of the text does not match.
bool MatchNoCase(const char* text, size_t length, size_t at, const char* word)
{
    const size_t n = std::strlen(word);
    if (at + n > length)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[at + i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

} // namespace

// The bytes are not copied; m_text points into the reader's memory.
ConfigParserCore::ConfigParserCore(Zel::MemoryBuffer& reader, const Zel::PString& sourceName)
    : m_text(reinterpret_cast<const char*>(reader.Cursor())), m_length(reader.Remaining()), m_sourceName(sourceName)
{
    // With length 0 the scanner is at its end from the start, so a null pointer is never read
    // through.
    if (!m_text)
        m_length = 0;
}

int ConfigParserCore::Peek(size_t ahead) const
{
    const size_t at = m_pos + ahead;
    // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1 that
    // marks the end.
    return at < m_length ? static_cast<unsigned char>(m_text[at]) : -1;
}

void ConfigParserCore::Enter(State state)
{
    m_stack.push_back(m_state);
    m_state = state;
}

void ConfigParserCore::Leave()
{
    // The scanner never leaves more often than it enters; stay put rather than fail.
    if (m_stack.empty())
        return;
    m_state = m_stack.back();
    m_stack.pop_back();
}

size_t ConfigParserCore::BlanksAt(size_t at) const
{
    size_t n = 0;
    while (at + n < m_length && IsBlank(m_text[at + n]))
        ++n;
    return n;
}

// Length of a "#" comment up to (not including) its newline.
size_t ConfigParserCore::HashCommentAt(size_t at, bool& withNewline) const
{
    size_t n = 0;
    while (at + n < m_length && m_text[at + n] != '\n')
        ++n;
    withNewline = at + n < m_length;
    return n;
}

size_t ConfigParserCore::WordRunAt(size_t at, bool body) const
{
    size_t n = 0;
    while (at + n < m_length && IsWordChar(static_cast<unsigned char>(m_text[at + n]), body))
        ++n;
    return n;
}

// Expects a backslash at the given position. The result is the length in the text, backslash
// included, while c gets the single character it stands for.
size_t ConfigParserCore::EscapeAt(size_t at, char& c) const
{
    // A backslash as the last character has nothing to escape and counts as no escape.
    if (at + 1 >= m_length)
        return 0;
    const char n = m_text[at + 1];
    switch (n) {
    case '"':
        c = '"';
        return 2;
    case 'n':
    case 'N':
        c = '\n';
        return 2;
    case 'r':
    case 'R':
        c = '\r';
        return 2;
    case 't':
    case 'T':
        c = '\t';
        return 2;
    case 'b':
    case 'B':
        c = '\b';
        return 2;
    default:
        // The test for 0 is needed because strchr also finds the terminator of its set, which
        // would make a zero byte a valid escape.
        if (n != 0 && std::strchr("/\\# `;=(){},:", n)) {
            c = n;
            return 2;
        }
        return 0;
    }
}

void ConfigParserCore::CountNewlines(size_t from, size_t to)
{
    for (size_t i = from; i < to && i < m_length; ++i)
        if (m_text[i] == '\n')
            ++m_line;
}

void ConfigParserCore::SkipHashComment()
{
    bool withNewline = false;
    m_pos += HashCommentAt(m_pos, withNewline);
    if (withNewline) {
        ++m_pos;
        ++m_line;
    }
}

int32_t ConfigParserCore::AppendEscape()
{
    char escaped = 0;
    const size_t length = EscapeAt(m_pos, escaped);
    if (!length)
        return BadCharacter;
    m_word.push_back(escaped);
    m_pos += length;
    return Continue;
}

// Leaving first puts the scanner back in the state that began the word, normally Body, which then
// reads the delimiter still at the position. The swap hands the text over without a copy.
int32_t ConfigParserCore::FinishWord(std::string& text, int32_t token)
{
    Leave();
    text.swap(m_word);
    m_word.clear();
    return token;
}

int32_t ConfigParserCore::NextToken(std::string& text)
{
    text.clear();
    for (;;) {
        if (AtEnd())
            return End; // an unfinished comment or word is simply closed
        int32_t r = Continue;
        switch (m_state) {
        case Initial:
            r = ScanInitial();
            break;
        case Comment:
            r = ScanComment();
            break;
        case Body:
            r = ScanBody(text);
            break;
        case Word:
            r = ScanWord(text);
            break;
        case Quoted:
            r = ScanQuoted();
            break;
        case Hex:
            r = ScanHex(text);
            break;
        }
        if (r != Continue)
            return r;
    }
}

// Skips blanks, line ends and comments ahead of the version keyword; other text here is an error.
int32_t ConfigParserCore::ScanInitial()
{
    const size_t nb = BlanksAt(m_pos);
    const int d = Peek(nb);
    bool withNewline = false;
    if (d == '#') {
        // The newline stays in place, so the next pass counts the line; counting it here too would
        // shift later line numbers.
        m_pos += nb + HashCommentAt(m_pos + nb, withNewline);
        return Continue;
    }
    if (d == '\n') {
        m_pos += nb + 1;
        m_pos += BlanksAt(m_pos);
        ++m_line;
        return Continue;
    }
    if (nb > 0) {
        m_pos += nb;
        return Continue;
    }
    const int c = Peek();
    if (c == '/' && Peek(1) == '*') {
        m_pos += 2;
        Enter(Comment);
        return Continue;
    }
    if (c == '\b' || c == '\r') {
        ++m_pos;
        return Continue;
    }
    if (MatchNoCase(m_text, m_length, m_pos, "VERSION") || MatchNoCase(m_text, m_length, m_pos, "VER")) {
        // VERSION is tested before its own prefix VER. Otherwise "VERSION 1" would lose three
        // letters and leave "SION" for Body.
        m_pos += MatchNoCase(m_text, m_length, m_pos, "VERSION") ? 7 : 3;
        Enter(Body);
        return VERSION;
    }
    return BadCharacter;
}

int32_t ConfigParserCore::ScanComment()
{
    const char* start = m_text + m_pos;
    const char* close = static_cast<const char*>(memmem(start, m_length - m_pos, "*/", 2));
    const size_t end = close ? size_t(close - m_text) + 2 : m_length;
    CountNewlines(m_pos, end);
    m_pos = end;
    if (close)
        Leave();
    return Continue;
}

// Punctuation is tried first, with blanks before it skipped. What remains is a number, a
// backquoted text or the start of a word, and the longest match decides between them.
int32_t ConfigParserCore::ScanBody(std::string& text)
{
    const size_t nb = BlanksAt(m_pos);
    const size_t p = m_pos + nb;
    const int d = Peek(nb);
    switch (d) {
    case '{':
        m_pos = p + 1;
        return START;
    case '}':
        m_pos = p + 1;
        return END;
    case '(':
        m_pos = p + 1;
        return OPEN;
    case ')':
        m_pos = p + 1;
        return CLOSE;
    case ';':
        m_pos = p + 1;
        return SC;
    case ',':
        m_pos = p + 1;
        return COMMA;
    case '=':
        m_pos = p + 1 + BlanksAt(p + 1);
        return ASSIGN;
    case ':':
        m_pos = p + 1 + BlanksAt(p + 1);
        // The word buffer now collects hexadecimal digits, so leftovers must go before Hex appends
        // to it.
        m_word.clear();
        Enter(Hex);
        return RAWASSIGN;
    case '\n':
        m_pos = p + 1 + BlanksAt(p + 1);
        ++m_line;
        return Continue;
    case '#': {
        bool withNewline = false;
        const size_t length = HashCommentAt(p, withNewline);
        if (withNewline) {
            m_pos = p + length + 1;
            ++m_line;
            return Continue;
        }
        break; // at the very end of the text it is a word
    }
    default:
        break;
    }
    if (nb > 0) {
        m_pos = p;
        return Continue;
    }
    const int c = Peek();
    if (c == '\r') {
        ++m_pos;
        return Continue;
    }
    // Nothing is consumed here: Word itself handles the quote or the backslash, so a string may
    // begin with either.
    if (c == '"' || c == '\\') {
        m_word.clear();
        Enter(Word);
        return Continue;
    }
    const size_t word = WordRunAt(m_pos, true);
    if (c == '/' && Peek(1) == '*' && word <= 2) {
        m_pos += 2;
        Enter(Comment);
        return Continue;
    }

    // Number-like tokens compete with the plain word by length; on a tie the
    // token wins (it is listed first).
    size_t best = 0;
    int32_t token = STRING;
    auto consider = [&](size_t length, int32_t code) {
        // Strictly longer, so the earlier of two equal matches keeps its code.
        if (length > best) {
            best = length;
            token = code;
        }
    };
    // FLOAT: [+-]? digits* "." digits* ([eE][+-]?digits+)?
    {
        size_t i = m_pos;
        if (i < m_length && (m_text[i] == '+' || m_text[i] == '-'))
            ++i;
        while (i < m_length && IsDigit(m_text[i]))
            ++i;
        if (i < m_length && m_text[i] == '.') {
            ++i;
            while (i < m_length && IsDigit(m_text[i]))
                ++i;
            if (i < m_length && (m_text[i] == 'e' || m_text[i] == 'E')) {
                size_t j = i + 1;
                if (j < m_length && (m_text[j] == '+' || m_text[j] == '-'))
                    ++j;
                // The exponent counts only with a digit in it. "1.5e-3" matches all 6 characters
                // and ties with the word run, so it is a FLOAT; "1.5e" matches just 3 of 4 and
                // becomes a word.
                if (j < m_length && IsDigit(m_text[j])) {
                    while (j < m_length && IsDigit(m_text[j]))
                        ++j;
                    i = j;
                }
            }
            consider(i - m_pos, FLOAT);
        }
    }
    // Special floats: [+-]? 1.#QNAN | 1.#INF | 1.#IND
    {
        size_t i = m_pos;
        if (i < m_length && (m_text[i] == '+' || m_text[i] == '-'))
            ++i;
        // The plain float rule has already matched "1." with length 2. For "1.#INF" this one
        // reaches 6, equal to the word run, so the special token wins.
        if (i + 3 <= m_length && std::memcmp(m_text + i, "1.#", 3) == 0) {
            i += 3;
            if (MatchNoCase(m_text, m_length, i, "QNAN"))
                consider(i + 4 - m_pos, FLOATQNAN);
            else if (MatchNoCase(m_text, m_length, i, "INF"))
                consider(i + 3 - m_pos, FLOATINF);
            else if (MatchNoCase(m_text, m_length, i, "IND"))
                consider(i + 3 - m_pos, FLOATIND);
        }
    }
    // INT: [+-]? digits+ | 0[xX] hexdigits+
    {
        size_t i = m_pos;
        if (i < m_length && (m_text[i] == '+' || m_text[i] == '-'))
            ++i;
        const size_t digits = i;
        while (i < m_length && IsDigit(m_text[i]))
            ++i;
        size_t length = i > digits ? i - m_pos : 0;
        // The hexadecimal form takes no sign. "0x1F" gives length 4 against 1 for the leading "0";
        // in "-0x1F" only "-0" matches, so the longer word run wins.
        if (m_pos + 2 < m_length && m_text[m_pos] == '0' && (m_text[m_pos + 1] == 'x' || m_text[m_pos + 1] == 'X')) {
            size_t j = m_pos + 2;
            while (j < m_length && IsHexDigit(m_text[j]))
                ++j;
            if (j > m_pos + 2 && j - m_pos > length)
                length = j - m_pos;
        }
        consider(length, INT);
    }
    // Backquoted text.
    size_t quoteEnd = 0;
    if (c == '`') {
        size_t i = m_pos + 1;
        while (i < m_length && m_text[i] != '`' && m_text[i] != '\n')
            ++i;
        if (i < m_length && m_text[i] == '`') {
            quoteEnd = i;
            // The code -3 is local to this method and is turned into STRING below. It lets the
            // backquoted text compete by length: `a b` wins with 5 against a run of 2, while
            // `ab`cd loses with 4 against 6 and stays a word, backquotes included.
            consider(i + 1 - m_pos, -3);
        }
    }
    // This is only the first piece; Word goes on adding to it until a delimiter.
    if (word > best) {
        m_word.assign(m_text + m_pos, word);
        m_pos += word;
        Enter(Word);
        return Continue;
    }
    if (token == -3) {
        text.assign(m_text + m_pos + 1, quoteEnd - m_pos - 1);
        m_pos = quoteEnd + 1;
        return STRING;
    }
    if (best == 0) {
        // Not reached: every remaining character is a word character.
        ++m_pos;
        return BadCharacter;
    }
    text.assign(m_text + m_pos, best);
    m_pos += best;
    return token;
}

// Joins the pieces of a word. Blanks, line ends and comments between pieces are dropped, so "ab"
// "cd"; with both parts quoted yields the single string abcd. Blanks that are to be kept must be
// quoted, escaped or backquoted.
int32_t ConfigParserCore::ScanWord(std::string& text)
{
    const size_t nb = BlanksAt(m_pos);
    const int d = Peek(nb);
    if (d == '=' || d == ';' || d == '{' || d == '(' || d == ')') {
        m_pos += nb; // the character itself is left for Body
        return FinishWord(text, STRING);
    }
    if (d == '"') {
        m_pos += nb + 1;
        Enter(Quoted);
        return Continue;
    }
    if (nb > 0) {
        m_pos += nb;
        return Continue;
    }
    const int c = Peek();
    if (c == '\r') {
        ++m_pos;
        return Continue;
    }
    if (c == '\n') {
        ++m_pos;
        ++m_line;
        return Continue;
    }
    if (c == '#') {
        SkipHashComment();
        return Continue;
    }
    if (c == '\\')
        return AppendEscape();
    const size_t run = WordRunAt(m_pos, false);
    // The same length rule as in Body, but here a colon counts towards the run.
    if (c == '/' && Peek(1) == '*' && run <= 2) {
        m_pos += 2;
        Enter(Comment);
        return Continue;
    }
    if (run >= 2) {
        m_word.append(m_text + m_pos, run);
        m_pos += run;
        return Continue;
    }
    // A lone character (a comma, "}", a single word character) ends the word.
    return FinishWord(text, STRING);
}

// Collects up to the closing quote and then returns to Word, which may find another piece. Comment
// marks and delimiters are plain text here.
int32_t ConfigParserCore::ScanQuoted()
{
    const int c = Peek();
    if (c == '"') {
        ++m_pos;
        Leave();
        return Continue;
    }
    if (c == '\\')
        return AppendEscape();
    if (c == '\n') {
        ++m_line;
        const int next = Peek(1);
        // The line end itself is not added. The character after it is taken as it stands, without
        // escape handling, unless it is a quote: that one is left so the next pass can close the
        // string.
        if (next >= 0 && next != '"') {
            m_word.push_back(char(next));
            m_pos += 2;
        } else {
            ++m_pos;
        }
        return Continue;
    }
    if (c == '\r') {
        ++m_pos;
        return Continue;
    }
    // At least one character is taken, since those that stop the run were handled above; the scan
    // therefore always advances.
    size_t n = 0;
    while (m_pos + n < m_length) {
        const char x = m_text[m_pos + n];
        if (x == '"' || x == '\\' || x == '\n' || x == '\r')
            break;
        ++n;
    }
    m_word.append(m_text + m_pos, n);
    m_pos += n;
    return Continue;
}

// Collects digits in pairs up to the ";" and hands them on as text, undecoded: "0A 1B;" gives
// "0A1B". Gaps may fall between pairs but not inside one, so "0A 1 B;" ends in BadHex.
int32_t ConfigParserCore::ScanHex(std::string& text)
{
    const size_t nb = BlanksAt(m_pos);
    if (Peek(nb) == ';') {
        m_pos += nb; // the ";" is left for Body
        return FinishWord(text, HEXSTRING);
    }
    if (nb > 0) {
        m_pos += nb;
        return Continue;
    }
    const int c = Peek();
    if (IsHexDigit(c) && IsHexDigit(Peek(1))) {
        m_word.append(m_text + m_pos, 2);
        m_pos += 2;
        return Continue;
    }
    if (c == '/' && Peek(1) == '*') {
        m_pos += 2;
        Enter(Comment);
        return Continue;
    }
    if (c == '#') {
        SkipHashComment();
        return Continue;
    }
    if (c == '\n') {
        ++m_pos;
        ++m_line;
        return Continue;
    }
    if (c == '\r') {
        ++m_pos;
        return Continue;
    }
    Leave();
    m_word.clear();
    return BadHex;
}

int32_t ConfigParserCore::Run(ConfigNode* root, double& version, std::string& error)
{
    ConfigGrammerNew grammar(root, m_sourceName);
    std::string text;
    int32_t code;
    for (;;) {
        code = NextToken(text);
        // Failed reports on the token fed in the round before, so one further token has been read
        // by then and is dropped.
        if (code <= 0 || grammar.Failed())
            break;
        grammar.Feed(code, text, m_line);
    }
    if (code < 0) {
        // A scanner error takes the line where scanning stopped and replaces any message of the
        // grammar.
        error = ConfigGrammerNew::FormatMessage(m_sourceName, m_line, "Syntax error.");
    } else {
        // The grammar has to see the end of the input before Accepted can tell whether the text
        // was complete.
        grammar.Feed(End, text, m_line);
        if (grammar.Failed())
            error = grammar.Error();
    }
    // Set on failure as well, with whatever the grammar holds by then.
    version = grammar.Version();
    return grammar.Failed() || code < 0 || !grammar.Accepted() ? 3 : 0;
}
