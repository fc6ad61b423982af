#pragma once
// Walks the checked parse tree of a library's main file once and emits the
// bytecode of every function, each class's member initialiser, the line
// tables and the reference slots, into the library's compile-time classes.
// It relies on the checks: every expression carries its type, every
// variable its slot, every call its method index and argument count.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "codegen/GSJumpLabelTable.h"

struct GSParseNode;
class GSCLibrary;
class GSTranslationUnit;

namespace GSCompiler {

class GSCClass;
class GSCFunction;
class GSCodeBuffer;
class GSClassSymbol;
class GSFunctionSymbol;

class GSCodeGenerator
{
public:
    static constexpr int kTemporaries = 8;

    GSCodeGenerator(GSCLibrary& library, GSTranslationUnit& unit);
    ~GSCodeGenerator();

    // False at the first failure (its message is in the unit's list).
    bool Generate();
    std::vector<std::unique_ptr<GSCClass>> TakeClasses();

private:
    struct Jumps;

    bool Class(GSParseNode* n);
    bool Function(GSParseNode* n);
    bool Members(GSParseNode* n);
    bool Statements(GSParseNode* list);
    bool EmitStatement(GSParseNode* n);
    bool Locals(GSParseNode* n);
    bool Switch(GSParseNode* n);
    bool Wait(GSParseNode* n);
    bool On(GSParseNode* n);
    bool Condition(GSParseNode* list);

    // Leaves the node's value on the stack when it has one; pushed tells.
    bool Emit(GSParseNode* n, bool& pushed);
    bool Value(GSParseNode* n);
    bool Call(GSParseNode* n, bool& pushed);
    bool Binary(GSParseNode* n);
    bool BinaryAfterLeft(GSParseNode* n);
    bool Assign(GSParseNode* n, bool used);
    bool Step(GSParseNode* n, bool used);
    bool Copy(GSParseNode* n);
    bool TargetOperands(GSParseNode* target);
    bool Store(GSParseNode* target, bool used);
    bool Convert(int32_t fromType, const char* fromClass, int32_t toType, const char* toClass);
    bool Fail(const char* text);
    bool Fail(int line, const char* text);

    int Temporary();
    void FreeTemporary(int index);
    uint16_t TemporarySlot(int index) const;
    uint16_t ClassReference(const char* name);
    Jumps& JumpsOf(GSParseNode* n);
    void JumpTo(int32_t label, const char* message, int32_t line);
    void Line(GSParseNode* n);

    GSCLibrary& m_library;
    GSTranslationUnit& m_unit;
    std::vector<std::unique_ptr<GSCClass>> m_classes;
    GSCClass* m_class = nullptr;
    GSClassSymbol* m_classSymbol = nullptr;
    GSCFunction* m_function = nullptr;
    GSCodeBuffer* m_code = nullptr;
    bool m_temporaries[kTemporaries] = {};
    GSJumpLabelTable m_labels;
    std::deque<Jumps> m_jumps;
};

} // namespace GSCompiler
