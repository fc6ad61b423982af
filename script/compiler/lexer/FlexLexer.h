#pragma once
// The scanner-class interface the grammar drives: token text and line count
// of the last match, and the buffer and stream operations of a table-driven
// scanner. yyFlexLexer is the one implementation.

#include <iosfwd>

struct yy_buffer_state;

class FlexLexer
{
public:
    virtual ~FlexLexer() = default;

    const char* YYText() const { return yytext; }
    int YYLeng() const { return yyleng; }
    int lineno() const { return yylineno; }

    virtual void yy_switch_to_buffer(yy_buffer_state* buffer) = 0;
    virtual yy_buffer_state* yy_create_buffer(std::istream* stream, int size) = 0;
    virtual void yy_delete_buffer(yy_buffer_state* buffer) = 0;
    virtual void yyrestart(std::istream* stream) = 0;
    virtual int yylex() = 0;
    virtual void switch_streams(std::istream* in, std::ostream* out) = 0;

protected:
    const char* yytext = "";
    int yyleng = 0;
    int yylineno = 1;
};
