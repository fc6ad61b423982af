#pragma once
// The GS grammar's entry point and the two process-wide objects it reads:
// the current scanner (tokens, their text and the line count) and the current
// translation unit (where the tree is built and errors are reported). The
// compile driver sets both for the length of one parse; one compile runs at
// a time.

#include <cstddef>
#include <string>

class yyFlexLexer;
class GSTranslationUnit;

namespace GSCompiler {

// 0 when the whole input was accepted, 1 after a syntax error ("parse error"),
// 2 when the parser stack overflowed ("parser stack overflow"). The tree root
// goes to the current unit.
int Parse();

void SetCurrentScanner(yyFlexLexer* scanner);
yyFlexLexer* CurrentScanner();
void SetCurrentUnit(GSTranslationUnit* unit);
GSTranslationUnit* CurrentUnit();

// The parser's error callback: "%s, line %d" with the scanner's line, as an
// error of the current unit (the text alone without a scanner). A scanner
// failure is reported in place of the grammar's message.
void ReportParserError(const char* message);

// The bytes a string or character literal stands for: quotes and an L prefix
// dropped, escapes replaced; a \0 escape ends the text.
std::string DecodeLiteral(const char* token, size_t length);

} // namespace GSCompiler
