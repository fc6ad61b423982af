#pragma once
// Terminal codes the scanner hands the grammar. Single-character tokens are
// their own byte value; these follow them from 258 in the grammar's order.

namespace GSToken {

enum : int
{
    KEYWORD_BREAK = 258,
    KEYWORD_CASE,
    KEYWORD_CONTINUE,
    KEYWORD_DEFAULT,
    KEYWORD_ELSE,
    KEYWORD_FOR,
    KEYWORD_GOTO,
    KEYWORD_IF,
    KEYWORD_NULL,
    KEYWORD_RETURN,
    KEYWORD_SWITCH,
    KEYWORD_WHILE,
    KEYWORD_AND,
    KEYWORD_OR,
    KEYWORD_TRUE,
    KEYWORD_FALSE,
    KEYWORD_VOID,
    KEYWORD_BOOL,
    KEYWORD_INT,
    KEYWORD_FLOAT,
    KEYWORD_STRING,
    KEYWORD_OBJECT,
    KEYWORD_CLASS,
    KEYWORD_INCLUDE,
    KEYWORD_DEFINE,
    KEYWORD_STATIC,
    KEYWORD_PUBLIC,
    KEYWORD_NATIVE,
    KEYWORD_FINAL,
    KEYWORD_THREAD,
    KEYWORD_GAME,
    KEYWORD_SECURED,
    KEYWORD_MANDATORY,
    KEYWORD_OBSOLETE,
    KEYWORD_SIZE,
    KEYWORD_ISCLASS,
    KEYWORD_COPY,
    KEYWORD_ME,
    KEYWORD_NEW,
    KEYWORD_CAST,
    KEYWORD_WAIT,
    KEYWORD_ON,
    IDENTIFIER = 300,
    CONSTANT_HEX,
    CONSTANT_INT,
    CONSTANT_CHAR,
    CONSTANT_FLOAT,
    CONSTANT_STRING,
    SYMBOL_OP_DIM,
    SYMBOL_RIGHT_SHIFT,
    SYMBOL_LEFT_SHIFT,
    SYMBOL_INC,
    SYMBOL_DEC,
    SYMBOL_LTE,
    SYMBOL_GTE,
    SYMBOL_EQ,
    SYMBOL_NEQ,
    ILLEGAL_CHARACTER = 315,
};

// The keyword texts in code order (KEYWORD_BREAK first).
extern const char* const kKeywords[42];

} // namespace GSToken
