#pragma once
// The semantic checks of one translation unit: a walk over its parse tree
// that declares classes, functions, parameters and variables in the
// library's symbol table, checks declarations and statements on the way down
// and up, and types, resolves and folds expressions on the way up (full mode
// only: the library's main file; included files are only declared). The
// walk uses an explicit stack and bounds nesting at 128 levels (a chain of
// operators leaning left counts as one), so nesting in untrusted source is
// reported, never a stack overflow of the code generator.

#include <cstdint>
#include <string>
#include <vector>

struct GSParseNode;
class GSTranslationUnit;

namespace GSCompiler {

class GSSymbolTable;
class GSClassSymbol;
class GSFunctionSymbol;

// Sets the unit's error count to 0, walks its tree and returns the error count
// (1 without a tree or table).
int RunChecks(GSTranslationUnit* unit, GSSymbolTable* table, bool declarationsOnly);

class GSChecker
{
public:
    static constexpr size_t kWalkDepth = 128;
    static constexpr int kCandidates = 1024;

    GSChecker(GSTranslationUnit& unit, GSSymbolTable& table, bool declarationsOnly);
    void Walk(GSParseNode* first);

private:
    // Declarations and statements.
    void CheckDeclarationEntry(GSParseNode* n);
    void CheckNodeExit(GSParseNode* n);
    void EnterClass(GSParseNode* n);
    void EnterFunction(GSParseNode* n);
    void EnterVariables(GSParseNode* n);
    void CheckTypeSpecifier(GSParseNode* t);
    void ExitDeclarator(GSParseNode* n);
    void ExitReturn(GSParseNode* n);
    void ExitCompound(GSParseNode* n);
    void ExitSwitch(GSParseNode* n);
    GSParseNode* Enclosing(GSParseNode* n, uint32_t kinds) const;

    // Expressions.
    bool CheckExpression(GSParseNode* n);
    bool CheckIdentifier(GSParseNode* n);
    bool CheckOperator(GSParseNode* n);
    bool CheckTable(GSParseNode* n);
    bool CheckMember(GSParseNode* n);
    bool CheckAssign(GSParseNode* n);
    bool CheckCast(GSParseNode* n);
    bool CheckNew(GSParseNode* n);
    bool CheckCall(GSParseNode* n);
    bool CheckInherited(GSParseNode* n);
    bool CheckStore(GSParseNode* destination, GSParseNode* source, int line);
    bool CastCompatible(int32_t sourceType, const char* sourceClass, int32_t targetType, const char* targetClass,
                        bool& conversion);
    bool ConvertArguments(GSParseNode* call, const char* signature, bool reportExtra);
    void FoldUnary(GSParseNode* n);
    bool FoldBinary(GSParseNode* n);
    GSClassSymbol* ClassNamed(const char* name) const;
    void CountSlotErrors(int errors);

    void Error(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void PlainError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    GSTranslationUnit& m_unit;
    GSSymbolTable& m_table;
    bool m_full;
    GSClassSymbol* m_class = nullptr;
    GSFunctionSymbol* m_function = nullptr;
    bool m_abort = false;
    bool m_skip = false;
    std::vector<GSParseNode*> m_open; // loops, switches and waits being walked, innermost last
};

} // namespace GSCompiler
