#include <cstring>

#include "driver/GSTranslationUnit.h"
#include "lexer/yyFlexLexer.h"
#include "parser/GSParser.h"
#include "source/GSTextUtils.h"

namespace GSCompiler {

namespace {
yyFlexLexer* g_scanner = nullptr;
GSTranslationUnit* g_unit = nullptr;
} // namespace

void SetCurrentScanner(yyFlexLexer* scanner)
{
    g_scanner = scanner;
}
yyFlexLexer* CurrentScanner()
{
    return g_scanner;
}
void SetCurrentUnit(GSTranslationUnit* unit)
{
    g_unit = unit;
}
GSTranslationUnit* CurrentUnit()
{
    return g_unit;
}

void ReportParserError(const char* message)
{
    if (!g_unit)
        return;
    if (g_scanner && g_scanner->Failed())
        message = g_scanner->FailureText().c_str();
    if (g_scanner)
        g_unit->ReportAtLine(true, false, g_scanner->lineno(), "%s, line %d", message, g_scanner->lineno());
    else
        g_unit->Report(true, false, "%s", message);
}

// Literals are bounded by the scanner's token limit, so the whole literal is
// decoded rather than a fixed-size copy of it.
std::string DecodeLiteral(const char* token, size_t length)
{
    std::string out;
    GSDecodeStringLiteral(token, length, true, out);
    return out;
}

} // namespace GSCompiler
