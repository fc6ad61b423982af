#include <cstring>

#include "driver/GSTranslationUnit.h"
#include "lexer/yyFlexLexer.h"
#include "parser/GSParser.h"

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
    if (!token)
        return out;
    size_t begin = 0;
    size_t end = length;
    if (end > begin && (token[end - 1] == '"' || token[end - 1] == '\''))
        --end;
    if (begin < end && token[begin] == 'L')
        ++begin;
    if (begin >= end || (token[begin] != '"' && token[begin] != '\''))
        return out;
    ++begin;
    for (size_t i = begin; i < end; ++i) {
        char c = token[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= end)
            break;
        c = token[i];
        switch (c) {
        case '0':
            return out;
        case 'a':
            out.push_back('\a');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'v':
            out.push_back('\v');
            break;
        default:
            out.push_back(c);
            break;
        }
    }
    // A NUL byte in the raw text ends the text as well.
    const size_t nul = out.find('\0');
    if (nul != std::string::npos)
        out.resize(nul);
    return out;
}

} // namespace GSCompiler
