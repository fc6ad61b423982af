/*
 * Feeds source strings to the scanner and compares the codes, texts and line numbers of the tokens
 * that come out. Scan is the shared path: it wraps a string in a stream, gives the scanner a
 * buffer over it and collects tokens until the scanner returns 0. The tests cover the token table,
 * the keyword numbering, line counting and the limit on the length of one token. A test that needs
 * the scanner's state afterwards passes in its own scanner.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lexer/GSTokens.h"
#include "lexer/yyFlexLexer.h"

namespace {

struct Token
{
    int code;
    std::string text;
    int line;
};

// Pass keep to query the scanner after the run; otherwise a local one is used and dropped. Code 0
// ends the loop, so it can't stand for a token.
std::vector<Token> Scan(const std::string& source, yyFlexLexer* keep = nullptr)
{
    std::istringstream in(source);
    yyFlexLexer own;
    yyFlexLexer& lexer = keep ? *keep : own;
    yy_buffer_state* buffer = lexer.yy_create_buffer(&in, yyFlexLexer::kBufferSize);
    lexer.yy_switch_to_buffer(buffer);
    std::vector<Token> tokens;
    // The text is copied into a string here because YYText refers to the current match only. The
    // line is read after the match, so a token that spans lines gets the line it ends on.
    while (int code = lexer.yylex())
        tokens.push_back({code, lexer.YYText(), lexer.lineno()});
    lexer.yy_delete_buffer(buffer);
    return tokens;
}

using namespace GSToken;

TEST(GSLexerTest, TokenTable)
{
    struct Case
    {
        const char* source;
        std::vector<std::pair<int, const char*>> tokens;
    };
    const Case cases[] = {
        {"class classX Class IF inherited constructor extends",
         {{KEYWORD_CLASS, "class"},
          {IDENTIFIER, "classX"},
          {IDENTIFIER, "Class"},
          {IDENTIFIER, "IF"},
          {IDENTIFIER, "inherited"},
          {IDENTIFIER, "constructor"},
          {IDENTIFIER, "extends"}}},
        {"a&&b", {{IDENTIFIER, "a"}, {'&', "&"}, {'&', "&"}, {IDENTIFIER, "b"}}},
        {"0x1F 0X0a 007 0x 12",
         {{CONSTANT_HEX, "0x1F"},
          {CONSTANT_HEX, "0X0a"},
          {CONSTANT_INT, "007"},
          {CONSTANT_INT, "0"},
          {IDENTIFIER, "x"},
          {CONSTANT_INT, "12"}}},
        {"1.5f 1.5e3 1.5F 1f 1. .5 1..2",
         {{CONSTANT_FLOAT, "1.5f"},
          {CONSTANT_FLOAT, "1.5"},
          {IDENTIFIER, "e3"},
          {CONSTANT_FLOAT, "1.5"},
          {IDENTIFIER, "F"},
          {CONSTANT_INT, "1"},
          {IDENTIFIER, "f"},
          {CONSTANT_FLOAT, "1."},
          {CONSTANT_FLOAT, ".5"},
          {CONSTANT_FLOAT, "1."},
          {CONSTANT_FLOAT, ".2"}}},
        {"-1", {{'-', "-"}, {CONSTANT_INT, "1"}}},
        {"'a' 'ab' '\\'' L'x' ''",
         {{CONSTANT_CHAR, "'a'"},
          {CONSTANT_CHAR, "'ab'"},
          {CONSTANT_CHAR, "'\\''"},
          {CONSTANT_CHAR, "L'x'"},
          {ILLEGAL_CHARACTER, "'"},
          {ILLEGAL_CHARACTER, "'"}}},
        {"\"a\\\"b\" L\"w\" \"\"",
         {{CONSTANT_STRING, "\"a\\\"b\""}, {CONSTANT_STRING, "L\"w\""}, {CONSTANT_STRING, "\"\""}}},
        {"\"open", {{ILLEGAL_CHARACTER, "\""}, {IDENTIFIER, "open"}}},
        {"L\"open", {{IDENTIFIER, "L"}, {ILLEGAL_CHARACTER, "\""}, {IDENTIFIER, "open"}}},
        {"'\\\nx'", {{ILLEGAL_CHARACTER, "'"}, {ILLEGAL_CHARACTER, "\\"}, {IDENTIFIER, "x"}, {ILLEGAL_CHARACTER, "'"}}},
        {"int[] a[ \t]b[\r\n]",
         {{KEYWORD_INT, "int"},
          {SYMBOL_OP_DIM, "[]"},
          {IDENTIFIER, "a"},
          {SYMBOL_OP_DIM, "[ \t]"},
          {IDENTIFIER, "b"},
          {'[', "["},
          {']', "]"}}},
        {">> << ++ -- <= >= == != > < ! =",
         {{SYMBOL_RIGHT_SHIFT, ">>"},
          {SYMBOL_LEFT_SHIFT, "<<"},
          {SYMBOL_INC, "++"},
          {SYMBOL_DEC, "--"},
          {SYMBOL_LTE, "<="},
          {SYMBOL_GTE, ">="},
          {SYMBOL_EQ, "=="},
          {SYMBOL_NEQ, "!="},
          {'>', ">"},
          {'<', "<"},
          {'!', "!"},
          {'=', "="}}},
        {"a /* b /* c */ d */ // e\nf",
         {{IDENTIFIER, "a"}, {IDENTIFIER, "d"}, {'*', "*"}, {'/', "/"}, {IDENTIFIER, "f"}}},
        {"? # @ $ \x80 x",
         {{ILLEGAL_CHARACTER, "?"},
          {ILLEGAL_CHARACTER, "#"},
          {ILLEGAL_CHARACTER, "@"},
          {ILLEGAL_CHARACTER, "$"},
          {ILLEGAL_CHARACTER, "\x80"},
          {IDENTIFIER, "x"}}},
        {"\"\x80\" '\xff' /* \x90 */", {{CONSTANT_STRING, "\"\x80\""}, {CONSTANT_CHAR, "'\xff'"}}},
        {"a /* unterminated", {{IDENTIFIER, "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::vector<Token> tokens = Scan(c.source);
        // Stops the test on a length mismatch, since the loop below indexes the expected list with
        // the scanned list's positions.
        ASSERT_EQ(tokens.size(), c.tokens.size());
        for (size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].code, c.tokens[i].first) << i;
            EXPECT_EQ(tokens[i].text, c.tokens[i].second) << i;
        }
    }
}

TEST(GSLexerTest, EveryKeywordHasItsCode)
{
    for (int i = 0; i < 42; ++i) {
        // The keyword codes run without gaps from KEYWORD_BREAK in the order of kKeywords, so
        // moving an entry in one of them without the other fails here.
        const std::vector<Token> tokens = Scan(kKeywords[i]);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].code, KEYWORD_BREAK + i) << kKeywords[i];
    }
    // These absolute values catch a shift of the whole numbering, which the relative check above
    // would miss.
    EXPECT_EQ(KEYWORD_ON, 299);
    EXPECT_EQ(SYMBOL_NEQ, 314);
}

TEST(GSLexerTest, LinesCountNewlinesInsideTokensButNotCarriageReturns)
{
    const std::vector<Token> tokens = Scan("a\n\"two\nlines\" b /* x\n\n */ c\r\rd [\n] e // z\nf");
    ASSERT_EQ(tokens.size(), 8u);
    EXPECT_EQ(tokens[0].line, 1); // a
    EXPECT_EQ(tokens[1].line, 3); // the literal ends on line 3
    EXPECT_EQ(tokens[2].line, 3); // b
    EXPECT_EQ(tokens[3].line, 5); // c
    EXPECT_EQ(tokens[4].line, 5); // d: carriage returns do not count
    EXPECT_EQ(tokens[5].code, SYMBOL_OP_DIM);
    EXPECT_EQ(tokens[5].line, 6);
    EXPECT_EQ(tokens[6].line, 6); // e
    EXPECT_EQ(tokens[7].line, 7); // f, after the line comment
}

TEST(GSLexerTest, ATokenLongerThanTheBufferFailsTheScannerInsteadOfTheProcess)
{
    struct Case
    {
        std::string source;
        bool fails;
    };
    const std::string longName(yyFlexLexer::kMaxTokenLength + 1, 'a');
    // The limit is inclusive: a name of exactly kMaxTokenLength characters scans, and one more
    // character fails. A line comment is matched as a whole and so falls under the limit too.
    const Case cases[] = {
        {std::string(yyFlexLexer::kMaxTokenLength, 'a'), false}, {longName, true},
        {"\"" + std::string(1 << 20, 'x') + "\"", true},         {"// " + std::string(1 << 20, 'x') + "\nint", true},
        {"/* " + std::string(1 << 20, 'x') + " */ int", false}, // comments are scanned byte by byte
    };
    for (const Case& c : cases) {
        yyFlexLexer lexer;
        const std::vector<Token> tokens = Scan(c.source, &lexer);
        EXPECT_EQ(lexer.Failed(), c.fails) << c.source.size();
        if (c.fails) {
            EXPECT_EQ(lexer.FailureText(), "input buffer overflow, can't enlarge buffer because scanner uses REJECT");
            // A failed scan delivers one ILLEGAL_CHARACTER and then ends. In the line comment case
            // the int on the next line is therefore not delivered.
            ASSERT_EQ(tokens.size(), 1u);
            EXPECT_EQ(tokens.back().code, ILLEGAL_CHARACTER);
        } else {
            EXPECT_EQ(tokens.size(), 1u);
        }
    }
}

} // namespace
