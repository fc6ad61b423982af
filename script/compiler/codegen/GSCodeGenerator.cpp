/*
 * Turns the typed syntax tree of one unit into bytecode, collecting a GSCClass for each class
 * declaration. Control runs from the unit down to classes, members, function bodies, statements
 * and expressions, and a failure is passed up as false. The methods share the current class,
 * function, code buffer, temporaries and labels, so functions are generated one at a time.
 * Expression code leaves its result on a stack and tells the caller whether it did; stores expect
 * the target's operands first and the value on top. Forward jumps are written with a placeholder
 * and filled in when their target is known.
 */
#include "codegen/GSCodeGenerator.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "codegen/GSCClass.h"
#include "driver/GSCLibrary.h"
#include "driver/GSTranslationUnit.h"
#include "symbols/GSSymbolTable.h"
#include "types/GSTypes.h"

namespace GSCompiler {

using namespace GSNode;
namespace Op = GSOperator;
namespace T = GSType;

// Labels and case tables of one loop, switch or wait.
namespace {
// Switch and wait tables count their entries in a signed 16-bit operand.
constexpr uint32_t kMaxTableEntries = 32767;
} // namespace

// Kept in m_jumps and reached through the node's jumpList, so a break, continue, case or on nested
// deep inside can find the record of the statement it belongs to. Labels stay -1 until that
// statement sets them, so it must do so before its body is generated.
struct GSCodeGenerator::Jumps
{
    int32_t breakLabel = -1;
    int32_t continueLabel = -1;
    std::vector<std::pair<int32_t, uint32_t>> cases; // value, position; ordered by value at the end
    std::unordered_set<int32_t> caseValues;
    int32_t defaultPosition = -1;
    std::vector<std::pair<GSParseNode*, uint32_t>> ons;
};

namespace {

bool IsRef(int32_t type)
{
    return IsReferenceType(type);
}
bool IsArrayOfRefs(int32_t type)
{
    return type == T::StringArray || type == T::ObjectArray;
}
bool IsLocal(const GSParseNode* n)
{
    return (n->flags & kLocalSymbol) != 0;
}
bool IsText(int32_t type)
{
    return type == T::String;
}

} // namespace

GSCodeGenerator::GSCodeGenerator(GSCLibrary& library, GSTranslationUnit& unit) : m_library(library), m_unit(unit) {}

GSCodeGenerator::~GSCodeGenerator() = default;

std::vector<std::unique_ptr<GSCClass>> GSCodeGenerator::TakeClasses()
{
    return std::move(m_classes);
}

bool GSCodeGenerator::Fail(const char* text)
{
    m_unit.Report(true, false, "%s", text);
    return false;
}

bool GSCodeGenerator::Fail(int line, const char* text)
{
    m_unit.ReportAtLine(true, false, line, "%s, line %d", text, line);
    return false;
}

// Notes the line for the function's code observer. While member initialisers are generated
// m_function is null, so they get no line table.
void GSCodeGenerator::Line(GSParseNode* n)
{
    if (m_function && n)
        m_function->currentLine = n->line;
}

// Creates the record on first use. Callers hold the returned reference while nested statements add
// more records, so m_jumps must keep its elements in place when it grows.
GSCodeGenerator::Jumps& GSCodeGenerator::JumpsOf(GSParseNode* n)
{
    if (!n->jumpList) {
        m_jumps.emplace_back();
        n->jumpList = &m_jumps.back();
    }
    return *static_cast<Jumps*>(n->jumpList);
}

void GSCodeGenerator::JumpTo(int32_t label, const char* message, int32_t line)
{
    m_code->Op32(OP_Jump, 0);
    // The operand is the last 4 bytes written: a jump emitted at offset 10 has its operand at 11
    // and ends at 15, so 15 - 4 is recorded.
    m_labels.AddReference(int32_t(m_code->Offset() - 4), label, message, line);
}

// Operands are 16 bits wide, so an unknown name or one that is no class gives 0xFFFF.
uint16_t GSCodeGenerator::ClassReference(const char* name)
{
    GSSymbol* c = m_library.Lookup(name, nullptr, true, false);
    return c && c->symbolKind == kClassSymbol ? uint16_t(c->referenceId) : 0xFFFF;
}

// Takes the lowest free index and raises the owner's count to the highest index used plus one,
// since the count is the frame space needed, not the number in use now. With 0 and 2 taken it
// returns 1 and the count stays at 3 or more. Gives -1 when the table is full, which callers must
// check.
int GSCodeGenerator::Temporary()
{
    for (int i = 0; i < kTemporaries; ++i) {
        if (!m_temporaries[i]) {
            m_temporaries[i] = true;
            if (m_function)
                m_function->functionSymbol->temporaryCount =
                    std::max(m_function->functionSymbol->temporaryCount, i + 1);
            else if (m_class)
                m_class->initTemporaryCount = std::max(m_class->initTemporaryCount, i + 1);
            return i;
        }
    }
    return -1;
}

void GSCodeGenerator::FreeTemporary(int index)
{
    if (index >= 0 && index < kTemporaries)
        m_temporaries[index] = false;
}

// Temporaries lie after the arguments and locals: with 2 arguments and 3 locals, index 1 is slot
// 6. The count of locals must therefore be final before code is generated. In a member initialiser
// slot 0 is the object, so index 0 is slot 1.
uint16_t GSCodeGenerator::TemporarySlot(int index) const
{
    if (m_function) {
        const GSFunctionSymbol* f = m_function->functionSymbol;
        return uint16_t(f->argumentCount + f->localVariableCount + index);
    }
    return uint16_t(1 + index);
}

bool GSCodeGenerator::Generate()
{
    if (!m_unit.root)
        return false;
    for (GSParseNode* n = m_unit.root; n; n = n->next) {
        if (n->Is(Declaration, ClassDeclaration) && !Class(n))
            return false;
    }
    return true;
}

bool GSCodeGenerator::Class(GSParseNode* n)
{
    const char* name = n->child0 ? n->child0->value.text : "";
    GSSymbol* s = m_library.Lookup(name, nullptr, true, false);
    if (!s || s->symbolKind != kClassSymbol)
        return Fail("Internal compiler error.");
    m_classSymbol = static_cast<GSClassSymbol*>(s);
    m_classes.push_back(std::make_unique<GSCClass>(m_classSymbol));
    m_class = m_classes.back().get();
    for (GSParseNode* m = n->child2; m; m = m->next) {
        if (!Members(m))
            return false;
    }
    // Initialisers of separate declarations share one code buffer, so the return is added once
    // after the last member. Without initialisers the buffer stays empty.
    if (!m_class->initCode.Empty()) {
        m_code = &m_class->initCode;
        m_code->Op(OP_Return);
    }
    m_class = nullptr;
    m_code = nullptr;
    return true;
}

bool GSCodeGenerator::Members(GSParseNode* n)
{
    if (n->Is(Declaration, FunctionDefinition) || n->Is(Declaration, FunctionPrototype))
        return Function(n);
    if (!n->Is(Declaration, VariableDeclaration) || (n->flags & GSSpecifier::Define))
        return true;
    m_code = &m_class->initCode;
    // With no function set, Temporary and TemporarySlot use the class's counter and the
    // initialiser's frame.
    m_function = nullptr;
    std::fill(std::begin(m_temporaries), std::end(m_temporaries), false);
    for (GSParseNode* d = n->child1; d; d = d->next) {
        GSParseNode* name = d->child0;
        // Recorded before the test for an initial value, since a reference member without one
        // still belongs in the layout.
        if (IsRef(name->type))
            m_class->referenceMembers.push_back(name->slot);
        if (!d->child1)
            continue;
        if (!Value(d->child1) || !Convert(d->child1->type, d->child1->className, name->type, name->className))
            return false;
        m_code->Op16(IsRef(name->type) ? OP_StoreSelfMemberRef : OP_StoreSelfMember, uint16_t(name->slot));
    }
    m_code = nullptr;
    return true;
}

bool GSCodeGenerator::Function(GSParseNode* n)
{
    const std::string symbolName = SignatureText(n, false, nullptr, true);
    GSSymbol* s = m_library.Lookup(symbolName.c_str(), m_classSymbol, false, true);
    if (!s || s->symbolKind != kFunctionSymbol || s->owner != m_classSymbol)
        return Fail("Internal compiler error.");
    auto* f = static_cast<GSFunctionSymbol*>(s);
    const bool native = (f->flags & GSSpecifier::Native) != 0;
    // A native function must be a bare prototype and other functions must have a body. A prototype
    // whose kPrototypeOnly flag is gone is passed over, because the definition generates the code;
    // one that still has it is an error.
    if (n->kind == FunctionPrototype) {
        if (!native) {
            if (!(f->flags & kPrototypeOnly))
                return true; // defined further on
            char text[300];
            std::snprintf(text, sizeof text, "Function %s not implemented", f->signature);
            return Fail(text);
        }
    } else if (native) {
        char text[300];
        std::snprintf(text, sizeof text, "Native function %s has been implemented", f->signature);
        return Fail(text);
    }
    m_class->functions.push_back(std::make_unique<GSCFunction>(f));
    m_function = m_class->functions.back().get();
    m_code = &m_function->code;
    f->temporaryCount = 0;
    std::fill(std::begin(m_temporaries), std::end(m_temporaries), false);
    for (GSParseNode* p = n->child2; p; p = p->next) {
        if (p->child1 && IsRef(p->child1->type))
            m_function->referenceSlots.push_back(p->child1->slot);
    }
    bool ok = true;
    if (n->child3) {
        GSCFunction* fn = m_function;
        m_code->observer = [fn](uint32_t offset, uint8_t) {
            if (fn->lines.empty() || fn->lines.back().line != fn->currentLine)
                fn->lines.push_back({int32_t(offset), fn->currentLine});
        };
        Line(n->child3);
        ok = Statements(n->child3->child0);
        m_code->observer = nullptr;
        // A goto may name a label further down, so references are resolved after the whole body.
        // The labels are cleared even on failure, which keeps their ids and names from reaching
        // the next function.
        if (ok && m_labels.ResolveReferences(m_code->bytes, &m_unit) > 0)
            ok = false;
        m_labels.Clear();
    }
    m_function = nullptr;
    m_code = nullptr;
    return ok;
}

bool GSCodeGenerator::Statements(GSParseNode* list)
{
    for (GSParseNode* n = list; n; n = n->next) {
        if (!EmitStatement(n))
            return false;
    }
    return true;
}

bool GSCodeGenerator::Locals(GSParseNode* n)
{
    for (GSParseNode* d = n->child1; d; d = d->next) {
        GSParseNode* name = d->child0;
        Line(d);
        if (IsRef(name->type))
            m_function->referenceSlots.push_back(name->slot);
        if (!d->child1)
            continue;
        GSParseNode* v = d->child1;
        if (!Value(v) || !Convert(v->type, v->className, name->type, name->className))
            return false;
        // Strings can be changed in place by element stores, so a string read from a variable,
        // returned by a call or passed through a cast is copied, as something else may still hold
        // it. Fresh results such as a concatenation are stored as they are.
        if (v->type == T::String && ((v->flags & LValue) || v->Is(Expression, GSNode::Call) ||
                                     (v->Is(Expression, Operator) && v->subkind == Op::Cast)))
            m_code->Op(OP_CopyString);
        m_code->Op16(IsRef(name->type) ? OP_StoreLocalRef : OP_StoreLocal, uint16_t(name->slot));
    }
    return true;
}

// Leaves one value for the conditional jump that follows. A reference is turned into a test
// against null, so its contents play no part. An empty list pushes nothing, so a caller must
// handle a missing condition itself.
bool GSCodeGenerator::Condition(GSParseNode* list)
{
    // Every element but the last is only evaluated; the last is the condition.
    for (GSParseNode* n = list; n; n = n->next) {
        bool pushed = false;
        if (!Emit(n, pushed))
            return false;
        if (n->next && pushed)
            m_code->Op(IsRef(n->type) ? OP_PopRef : OP_Pop);
        if (!n->next && IsRef(n->type))
            m_code->Op(OP_IsNotNull);
    }
    return true;
}

bool GSCodeGenerator::EmitStatement(GSParseNode* n)
{
    Line(n);
    if (n->category == Declaration)
        return n->kind == VariableDeclaration ? Locals(n) : true;
    // An expression used as a statement must not leave its result behind, or the depth would grow
    // and WriteClass would refuse the function.
    if (n->category == Expression) {
        bool pushed = false;
        if (!Emit(n, pushed))
            return false;
        if (pushed && n->type != T::Void)
            m_code->Op(IsRef(n->type) ? OP_PopRef : OP_Pop);
        return true;
    }
    switch (n->kind) {
    case Return:
        if (n->child0) {
            if (!Value(n->child0))
                return false;
            m_code->Op(IsRef(n->child0->type) ? OP_ReturnRef : OP_ReturnValue);
        } else {
            m_code->Op(OP_Return);
        }
        return true;
    case Break: {
        GSParseNode* target = n->value.node;
        if (!target)
            return Fail(n->line, "Break");
        JumpTo(JumpsOf(target).breakLabel, "Break", n->line);
        return true;
    }
    case Continue: {
        GSParseNode* target = n->value.node;
        if (!target)
            return Fail(n->line, "Continue");
        JumpTo(JumpsOf(target).continueLabel, "Continue", n->line);
        return true;
    }
    case Goto:
        JumpTo(m_labels.LabelIdByName(n->child0 ? n->child0->value.text : ""), "no matching label", n->line);
        return true;
    case Label:
        m_labels.PlaceLabel(m_labels.LabelIdByName(n->child0 ? n->child0->value.text : ""), int32_t(m_code->Offset()));
        return true;
    // Both targets lie in code written here, so they are patched directly without labels. Operands
    // are absolute offsets: with JumpIfFalse at 20, a then part in 25 to 34 and its Jump at 35,
    // the else part starts at 40 and 40 is patched in at 21.
    case If: {
        if (!Condition(n->child0))
            return false;
        m_code->Op32(OP_JumpIfFalse, 0);
        const uint32_t toElse = m_code->Offset() - 4;
        if (n->child1 && !EmitStatement(n->child1))
            return false;
        if (n->child2) {
            m_code->Op32(OP_Jump, 0);
            const uint32_t toEnd = m_code->Offset() - 4;
            m_code->Patch32(toElse, m_code->Offset());
            if (!EmitStatement(n->child2))
                return false;
            m_code->Patch32(toEnd, m_code->Offset());
        } else {
            m_code->Patch32(toElse, m_code->Offset());
        }
        return true;
    }
    case While: {
        Jumps& j = JumpsOf(n);
        j.breakLabel = m_labels.NewLabel();
        j.continueLabel = m_labels.NewLabel();
        const uint32_t top = m_code->Offset();
        // The continue label stands before the condition, so continue tests it again.
        m_labels.PlaceLabel(j.continueLabel, int32_t(top));
        if (!Condition(n->child0))
            return false;
        m_code->Op32(OP_JumpIfFalse, 0);
        m_labels.AddReference(int32_t(m_code->Offset() - 4), j.breakLabel, "Break", n->line);
        if (n->child1 && !EmitStatement(n->child1))
            return false;
        m_code->Op32(OP_Jump, top);
        m_labels.PlaceLabel(j.breakLabel, int32_t(m_code->Offset()));
        return true;
    }
    case For: {
        Jumps& j = JumpsOf(n);
        j.breakLabel = m_labels.NewLabel();
        j.continueLabel = m_labels.NewLabel();
        for (GSParseNode* e = n->child0; e; e = e->next) {
            bool pushed = false;
            if (!Emit(e, pushed))
                return false;
            if (pushed && e->type != T::Void)
                m_code->Op(IsRef(e->type) ? OP_PopRef : OP_Pop);
        }
        const uint32_t top = m_code->Offset();
        if (n->child1) {
            if (!Condition(n->child1))
                return false;
        } else {
            // A missing condition counts as true; JumpIfFalse still needs a value to take.
            m_code->Op(OP_PushOne);
        }
        m_code->Op32(OP_JumpIfFalse, 0);
        m_labels.AddReference(int32_t(m_code->Offset() - 4), j.breakLabel, "Break", n->line);
        if (n->child2 && !EmitStatement(n->child2))
            return false;
        // Continue lands on the step expressions, not on the test. Their position is known only
        // after the body, so jumps to it are label references.
        m_labels.PlaceLabel(j.continueLabel, int32_t(m_code->Offset()));
        for (GSParseNode* e = n->child3; e; e = e->next) {
            bool pushed = false;
            if (!Emit(e, pushed))
                return false;
            if (pushed && e->type != T::Void)
                m_code->Op(IsRef(e->type) ? OP_PopRef : OP_Pop);
        }
        m_code->Op32(OP_Jump, top);
        m_labels.PlaceLabel(j.breakLabel, int32_t(m_code->Offset()));
        return true;
    }
    case GSNode::Switch:
        return Switch(n);
    case GSNode::Wait:
        return Wait(n);
    case GSNode::On:
        return On(n);
    // A case produces no code: it records where the next statement starts, so one case falls
    // through into the next. The Switch that is generating the body around it reads the list
    // afterwards.
    case Case: {
        GSParseNode* sw = n->value.node;
        if (!sw)
            return Fail("Internal compiler error.");
        Jumps& j = JumpsOf(sw);
        const int32_t value = n->child0 ? n->child0->value.i : 0;
        if (!j.caseValues.insert(value).second) {
            m_unit.ReportAtLine(true, false, n->line, "case has duplicate value, line %d", n->line);
            return false;
        }
        j.cases.push_back({value, m_code->Offset()});
        return true;
    }
    case Default: {
        GSParseNode* sw = n->value.node;
        if (!sw)
            return Fail("Internal compiler error.");
        JumpsOf(sw).defaultPosition = int32_t(m_code->Offset());
        return true;
    }
    case Compound:
        return Statements(n->child0);
    default:
        return true;
    }
}

// Emits the value, OP_Switch with the case count, room for the table, then the body. The body's
// cases fill j.cases, and the table is written afterwards by seeking back. With case 5 at 100,
// case 2 at 120, no default and the end at 150, the table reads 2, 5, 120, 100, 150.
bool GSCodeGenerator::Switch(GSParseNode* n)
{
    Jumps& j = JumpsOf(n);
    j.breakLabel = m_labels.NewLabel();
    if (!Value(n->child0))
        return false;
    uint32_t count = 0;
    for (GSParseNode* c = n->caseChain; c; c = c->caseChain)
        count += c->Is(Statement, Case) ? 1 : 0;
    // The count is a signed 16-bit operand.
    if (count > kMaxTableEntries)
        return Fail(n->line, "switch has more than 32767 cases");
    m_code->Op16(OP_Switch, uint16_t(count));
    const uint32_t table = m_code->Offset();
    // 8 bytes for each case, a value and a position, and 4 for the default.
    m_code->bytes.Reserve(uint32_t(count) * 8 + 4);
    if (n->child1 && !EmitStatement(n->child1))
        return false;
    const uint32_t end = m_code->Offset();
    m_labels.PlaceLabel(j.breakLabel, int32_t(end));
    // The table was sized by the chain, so a different number of cases met in the body would leave
    // a gap or overwrite code.
    if (j.cases.size() != size_t(count))
        return Fail("Internal compiler error.");
    std::sort(j.cases.begin(), j.cases.end());
    m_code->bytes.Seek(table);
    for (const auto& c : j.cases)
        m_code->bytes.WriteU32(uint32_t(c.first));
    for (const auto& c : j.cases)
        m_code->bytes.WriteU32(c.second);
    m_code->bytes.WriteU32(j.defaultPosition >= 0 ? uint32_t(j.defaultPosition) : end);
    m_code->bytes.Seek(end);
    return true;
}

// Built like a switch, but keyed by two strings instead of a number. The table holds the pairs of
// string indices first and then the handler positions, both in source order, and has no default.
bool GSCodeGenerator::Wait(GSParseNode* n)
{
    Jumps& j = JumpsOf(n);
    j.breakLabel = m_labels.NewLabel();
    j.continueLabel = m_labels.NewLabel();
    uint32_t count = 0;
    for (GSParseNode* c = n->caseChain; c; c = c->caseChain)
        ++count;
    if (count > kMaxTableEntries)
        return Fail(n->line, "wait has more than 32767 messages");
    // Continue returns to the wait instruction itself, so the program waits for another message.
    m_labels.PlaceLabel(j.continueLabel, int32_t(m_code->Offset()));
    m_code->Op16(OP_Wait, uint16_t(count));
    const uint32_t table = m_code->Offset();
    m_code->bytes.Reserve(uint32_t(count) * 8);
    if (n->child0 && !EmitStatement(n->child0))
        return false;
    const uint32_t end = m_code->Offset();
    m_labels.PlaceLabel(j.breakLabel, int32_t(end));
    if (j.ons.size() != size_t(count))
        return Fail("Internal compiler error.");
    m_code->bytes.Seek(table);
    for (const auto& on : j.ons) {
        m_code->bytes.WriteU16(uint16_t(m_library.StringIndex(on.first->child0->value.text)));
        m_code->bytes.WriteU16(uint16_t(m_library.StringIndex(on.first->child1->value.text)));
    }
    for (const auto& on : j.ons)
        m_code->bytes.WriteU32(on.second);
    m_code->bytes.Seek(end);
    return true;
}

// Handles the arrival of a message and the place it is stored in. The handler's own statements are
// not generated here; inside a wait they follow as further statements of its body.
bool GSCodeGenerator::On(GSParseNode* n)
{
    GSParseNode* wait = n->value.node;
    if (wait) {
        Jumps& j = JumpsOf(wait);
        // Ends the handler before this one, so handlers do not fall through as cases do. The first
        // has none before it. The position is taken after this jump, or the new handler would
        // begin by leaving.
        if (!j.ons.empty())
            JumpTo(j.breakLabel, "Break", n->line);
        j.ons.push_back({n, m_code->Offset()});
    } else {
        // An on outside a wait waits by itself, going on right after.
        m_code->Op16(OP_Wait, 1);
        m_code->bytes.WriteU16(uint16_t(m_library.StringIndex(n->child0->value.text)));
        m_code->bytes.WriteU16(uint16_t(m_library.StringIndex(n->child1->value.text)));
        // The position just past this word: written at 60, it holds 64, where the code below
        // begins.
        m_code->bytes.WriteU32(m_code->Offset() + 4);
    }
    m_code->Adjust(1); // the message arrives on the stack
    GSParseNode* target = n->child2;
    if (!target) {
        m_code->Op(OP_PopRef);
        return true;
    }
    const bool simple = target->Is(Expression, Identifier);
    if (simple) {
        if (target->className)
            m_code->Op16(OP_Cast, ClassReference(target->className));
        m_code->Op16(IsLocal(target) ? OP_StoreLocalRef : OP_StoreSelfMemberRef, uint16_t(target->slot));
        return true;
    }
    // The message already lies on the stack, but a store needs the target's operands beneath it.
    // It is parked in a temporary while they are generated, and the temporary stays reserved so
    // that they cannot take it for themselves.
    const int temp = Temporary();
    if (temp < 0)
        return Fail(n->line, "expression needs more temporaries than a function has");
    m_code->Op16(OP_StoreLocal, TemporarySlot(temp));
    if (!TargetOperands(target))
        return false;
    m_code->Op16(OP_LoadLocal, TemporarySlot(temp));
    FreeTemporary(temp);
    if (target->className)
        m_code->Op16(OP_Cast, ClassReference(target->className));
    return Store(target, false);
}

// For places that need an operand on the stack. An expression that leaves nothing, such as a call
// of a void function, is an error here.
bool GSCodeGenerator::Value(GSParseNode* n)
{
    bool pushed = false;
    if (!Emit(n, pushed))
        return false;
    if (!pushed)
        return Fail("Compiler error GEV");
    return true;
}

// Converts the value on top of the stack, so it must be called before anything else is pushed.
// Pairs that need no change, such as int to bool, produce no code and succeed. To string, null
// passes unchanged and types without a string form are an error.
bool GSCodeGenerator::Convert(int32_t fromType, const char* fromClass, int32_t toType, const char* toClass)
{
    if (toType == T::String) {
        switch (fromType) {
        case T::Bool:
            m_code->Op(OP_BoolToString);
            return true;
        case T::Int:
            m_code->Op(OP_IntToString);
            return true;
        case T::Float:
            m_code->Op(OP_FloatToString);
            return true;
        case T::String:
        case T::Null:
            return true;
        default:
            return Fail("Compiler error GECTS");
        }
    }
    if (toType == T::Float && (fromType == T::Bool || fromType == T::Int)) {
        m_code->Op(OP_IntToFloat);
        return true;
    }
    if ((toType == T::Bool || toType == T::Int) && fromType == T::Float) {
        m_code->Op(OP_FloatToInt);
        return true;
    }
    // The class is checked at run time when the target names a class other than object and the
    // source's class is unknown or different.
    if (toType == T::Object && fromType == T::Object && toClass && std::strcmp(toClass, "object") != 0 &&
        (!fromClass || std::strcmp(fromClass, toClass) != 0)) {
        m_code->Op16(OP_Cast, ClassReference(toClass));
        return true;
    }
    return true;
}

// Sets pushed to whether a value was left on the stack. It starts as true, and calls, steps,
// assignments and copies correct it; the caller pops or requires the value accordingly.
bool GSCodeGenerator::Emit(GSParseNode* n, bool& pushed)
{
    pushed = true;
    Line(n);
    switch (n->kind) {
    case Constant:
        switch (n->subkind) {
        case BoolConstant:
            if (n->value.i != 0 && n->value.i != 1)
                return Fail("Compiler error GEC");
            m_code->Op(n->value.i ? OP_PushOne : OP_PushZero);
            return true;
        case IntConstant:
            if (n->value.i == 0)
                m_code->Op(OP_PushZero);
            else if (n->value.i == 1)
                m_code->Op(OP_PushOne);
            else
                m_code->Op32(OP_PushInt, uint32_t(n->value.i));
            return true;
        case FloatConstant:
            // A stack value is 32 raw bits here, so the float's bits travel in the operand of
            // PushInt.
            m_code->OpF32(OP_PushInt, n->value.f);
            return true;
        default:
            m_code->Op16(OP_PushString, uint16_t(m_library.StringIndex(n->value.text ? n->value.text : "")));
            return true;
        }
    case Null:
        m_code->Op(OP_PushZero);
        return true;
    case Me:
        m_code->Op16(OP_LoadLocalRef, 0);
        return true;
    case Identifier:
        if (n->flags & GSSpecifier::Static) {
            m_code->Op16(OP_GetStatic, ClassReference(n->className));
        } else if (IsLocal(n)) {
            m_code->Op16(IsRef(n->type) ? OP_LoadLocalRef : OP_LoadLocal, uint16_t(n->slot));
        } else {
            m_code->Op16(IsRef(n->type) ? OP_LoadSelfMemberRef : OP_LoadSelfMember, uint16_t(n->slot));
        }
        return true;
    case GSNode::Call:
        return Call(n, pushed);
    case Operator:
        break;
    default:
        return Fail("Internal compiler error.");
    }

    const bool used = !(n->flags & ValueDiscarded);
    GSParseNode* a = n->child0;
    switch (n->subkind) {
    case Op::Member:
        if (!Value(a))
            return false;
        m_code->Op16(IsRef(n->type) ? OP_GetMemberRef : OP_GetMember, uint16_t(n->child1->slot));
        return true;
    case Op::UnaryPlus:
        return Value(a);
    case Op::UnaryMinus:
        if (!Value(a))
            return false;
        if (a->type == T::Int)
            m_code->Op(OP_Neg);
        else if (a->type == T::Float)
            m_code->Op(OP_FNeg);
        else
            return Fail("Compiler error GEOUM");
        return true;
    case Op::Not:
        if (!Value(a))
            return false;
        // The test follows the representation: an integer test would take the sign bit of -0.0 for
        // a value, and a reference is compared with null.
        m_code->Op(a->type == T::Float ? OP_IsZero : IsRef(a->type) ? OP_IsNull : OP_Not);
        return true;
    case Op::BitNot:
        if (!Value(a))
            return false;
        m_code->Op(OP_BitNot);
        return true;
    case Op::PostIncrement:
    case Op::PostDecrement:
    case Op::PreIncrement:
    case Op::PreDecrement: {
        const bool post = n->subkind == Op::PostIncrement || n->subkind == Op::PostDecrement;
        // A post step on a variable leaves the old value even if it is not used, so it is reported
        // as pushed and the statement pops it.
        pushed = used || (post && a->Is(Expression, Identifier));
        return Step(n, used);
    }
    case Op::Index:
        if (!Value(a) || !Value(n->child1))
            return false;
        m_code->Op(a->type == T::String ? OP_StringGet : IsArrayOfRefs(a->type) ? OP_ArrayGetRef : OP_ArrayGet);
        return true;
    case Op::Range:
        if (!Value(a))
            return false;
        // Bounds are pushed end first, then start, and a missing one becomes -1. The comma
        // expression emits that push and yields false, so the failing return is not taken.
        if (n->child2 ? !Value(n->child2) : (m_code->Op32(OP_PushInt, uint32_t(-1)), false))
            return false;
        if (n->child1 ? !Value(n->child1) : (m_code->Op32(OP_PushInt, uint32_t(-1)), false))
            return false;
        m_code->Op(a->type == T::String ? OP_StringRange : IsArrayOfRefs(a->type) ? OP_RefArrayRange : OP_ArrayRange);
        return true;
    case Op::Size:
        if (!Value(a))
            return false;
        m_code->Op(a->type == T::String ? OP_StringSize : OP_ArraySize);
        return true;
    case Op::IsClass:
        if (!Value(a))
            return false;
        m_code->Op16(OP_IsClass, ClassReference(n->child1->value.text));
        return true;
    case Op::Cast:
        if (!Value(a))
            return false;
        return Convert(a->type, a->className, n->type, n->className);
    case Op::New:
        if (n->type >= T::BoolArray && n->type <= T::ObjectArray) {
            if (!Value(n->child1))
                return false;
            m_code->Op(IsArrayOfRefs(n->type) ? OP_NewRefArray : OP_NewArray);
        } else if (n->type == T::String) {
            m_code->Op(OP_NewString);
        } else {
            m_code->Op16(OP_New, ClassReference(n->className));
        }
        return true;
    case Op::Assign:
        pushed = used;
        return Assign(n, used);
    case Op::Copy:
        pushed = false;
        return Copy(n);
    case Op::LogicalAnd:
    case Op::LogicalOr: {
        if (!Value(a))
            return false;
        if (IsRef(a->type))
            m_code->Op(OP_IsNotNull);
        // The Keep jump leaves the left value as the result when it decides the outcome; otherwise
        // Pop removes it and the right value takes its place. So 5 && 7 leaves 7, and 0 && 7
        // leaves 0 without running the right side.
        m_code->Op32(n->subkind == Op::LogicalAnd ? OP_JumpIfFalseKeep : OP_JumpIfTrueKeep, 0);
        const uint32_t toEnd = m_code->Offset() - 4;
        m_code->Op(OP_Pop);
        if (!Value(n->child1))
            return false;
        if (IsRef(n->child1->type))
            m_code->Op(OP_IsNotNull);
        m_code->Patch32(toEnd, m_code->Offset());
        return true;
    }
    default:
        return Binary(n);
    }
}

namespace {

// A binary operator whose left operand is generated first, then its right.
bool IsChainLink(const GSParseNode* n)
{
    // Binary handles such links without going through Emit, so the ranges may cover only operators
    // that Emit would pass to Binary. They rely on the numbering of the operators.
    return n && n->category == Expression && n->kind == Operator && n->child0 && n->child1 &&
           ((n->subkind >= Op::Multiply && n->subkind <= Op::NotEqual) ||
            (n->subkind >= Op::BitAnd && n->subkind <= Op::BitOr));
}

} // namespace

// A chain of operators leaning left (a + b + c ...) is generated from its
// innermost left operand up, so its length costs no recursion.
bool GSCodeGenerator::Binary(GSParseNode* n)
{
    // Outermost first: for a + b + c the chain holds the whole sum and then a + b. The code is a,
    // then b with its add, then c with its add. Right operands still recurse through Value.
    std::vector<GSParseNode*> chain{n};
    while (IsChainLink(chain.back()->child0))
        chain.push_back(chain.back()->child0);
    if (!Value(chain.back()->child0))
        return false;
    for (size_t i = chain.size(); i-- > 0;) {
        // The inner links skip Emit, and the operands generated in between may have moved the
        // current line.
        Line(chain[i]);
        if (!BinaryAfterLeft(chain[i]))
            return false;
    }
    return true;
}

// The rest of a binary operator once its left operand is on the stack.
bool GSCodeGenerator::BinaryAfterLeft(GSParseNode* n)
{
    GSParseNode* l = n->child0;
    GSParseNode* r = n->child1;
    const int32_t code = n->subkind;
    const bool comparison = code >= Op::Less && code <= Op::NotEqual;
    // The left operand is converted before the right one is generated, while it is still on top.
    // Text wins over float and float over references, so 3 < 2.5 becomes 3, IntToFloat, 2.5,
    // FCompare, IsLess.
    if (comparison) {
        const bool text = IsText(l->type) || IsText(r->type);
        const bool real = l->type == T::Float || r->type == T::Float;
        const bool refs = (l->type == T::Object || (l->type >= T::VoidArray && l->type <= T::ObjectArray) ||
                           (l->type == T::Null && IsRef(r->type)));
        if (text && !IsText(l->type) && !Convert(l->type, nullptr, T::String, nullptr))
            return false;
        if (!text && real && l->type != T::Float)
            m_code->Op(OP_IntToFloat);
        if (!Value(r))
            return false;
        if (text && !IsText(r->type) && !Convert(r->type, nullptr, T::String, nullptr))
            return false;
        if (!text && real && r->type != T::Float)
            m_code->Op(OP_IntToFloat);
        m_code->Op(text ? OP_StringCompare : real ? OP_FCompare : refs ? OP_RefDiffers : OP_Compare);
        // Indexed by the operator's distance from Less, so the order must follow the operator
        // numbering. The last two are equality and inequality: a comparison result of 0 means
        // equal, which Not turns into 1 and ToBool leaves as 0.
        static const uint8_t tests[] = {OP_IsLess, OP_IsGreater, OP_IsLessEqual, OP_IsGreaterEqual, OP_Not, OP_ToBool};
        m_code->Op(tests[code - Op::Less]);
        return true;
    }
    if (code == Op::Add && n->type == T::String) {
        if (!Convert(l->type, nullptr, T::String, nullptr) || !Value(r) ||
            !Convert(r->type, nullptr, T::String, nullptr))
            return false;
        m_code->Op(OP_StringConcat);
        return true;
    }
    // If the result is a float, an operand of another type is converted as soon as it is pushed.
    const bool real = n->type == T::Float;
    if (real && l->type != T::Float)
        m_code->Op(OP_IntToFloat);
    if (!Value(r))
        return false;
    if (real && r->type != T::Float)
        m_code->Op(OP_IntToFloat);
    switch (code) {
    case Op::Add:
        m_code->Op(real ? OP_FAdd : OP_Add);
        return true;
    case Op::Subtract:
        m_code->Op(real ? OP_FSub : OP_Sub);
        return true;
    case Op::Multiply:
        m_code->Op(real ? OP_FMul : OP_Mul);
        return true;
    case Op::Divide:
        m_code->Op(real ? OP_FDiv : OP_Div);
        return true;
    case Op::Remainder:
        m_code->Op(real ? OP_FMod : OP_Mod);
        return true;
    case Op::ShiftLeft:
        m_code->Op(OP_Shl);
        return true;
    case Op::ShiftRight:
        m_code->Op(OP_Shr);
        return true;
    case Op::BitAnd:
        m_code->Op(OP_And);
        return true;
    case Op::BitXor:
        m_code->Op(OP_Xor);
        return true;
    case Op::BitOr:
        m_code->Op(OP_Or);
        return true;
    default:
        return Fail("Internal compiler error.");
    }
}

// The object goes under the arguments and is counted in argc, so with two arguments argc is 3 and
// self is -2, the object's place seen from the top of the stack. A call without an explicit object
// uses the caller's own, from slot 0.
bool GSCodeGenerator::Call(GSParseNode* n, bool& pushed)
{
    GSParseNode* callee = n->child0;
    const bool inherited = callee && callee->Is(Expression, Identifier) && callee->value.text &&
                           std::strcmp(callee->value.text, "inherited") == 0;
    if ((n->flags & CallOnObject) && IsMemberAccess(callee)) {
        if (!Value(callee->child0))
            return false;
    } else {
        m_code->Op16(OP_LoadLocalRef, 0);
    }
    for (GSParseNode* arg = n->child1; arg; arg = arg->next) {
        if (!Value(arg))
            return false;
    }
    const int32_t argc = n->value.i;
    const uint16_t self = uint16_t(int16_t(1 - argc));
    const bool thread = (n->flags & GSSpecifier::Thread) != 0;
    // A started thread returns nothing to its starter, whatever the function's type.
    pushed = n->type != T::Void && !thread;
    // Must come right before the call opcode, as it records the current position as the
    // instruction's offset.
    m_code->CallSite(pushed ? (IsReferenceType(n->type) ? 2 : 1) : 0);
    if (inherited)
        m_code->Op16(OP_CallInherited, self);
    else if (n->flags & GSSpecifier::Native)
        m_code->Op16x2(OP_CallNative, self, uint16_t(n->slot));
    else if (thread)
        m_code->Op16x2(OP_StartThread, self, uint16_t(n->slot));
    else
        m_code->Op16x2(OP_Call, self, uint16_t(n->slot));
    // Calls count 0 in the stack effect table, so the depth is corrected here: with argc 3 and a
    // result the change is -2.
    m_code->Adjust((pushed ? 1 : 0) - argc);
    return true;
}

// The operands a store needs under the value: member: object; element:
// object, index; range: object, end, start; variables: none.
bool GSCodeGenerator::TargetOperands(GSParseNode* t)
{
    if (t->Is(Expression, Identifier))
        return true;
    if (!t->Is(Expression, Operator))
        return Fail("Internal compiler error.");
    switch (t->subkind) {
    case Op::Member:
        return Value(t->child0);
    case Op::Index:
        return Value(t->child0) && Value(t->child1);
    case Op::Range:
        if (!Value(t->child0))
            return false;
        if (t->child2 ? !Value(t->child2) : (m_code->Op32(OP_PushInt, uint32_t(-1)), false))
            return false;
        if (t->child1 ? !Value(t->child1) : (m_code->Op32(OP_PushInt, uint32_t(-1)), false))
            return false;
        return true;
    default:
        return Fail("Internal compiler error.");
    }
}

// Expects the operands from TargetOperands and the value above them. With used set the Keep form
// leaves the value on the stack, which is what makes a = b = c work; otherwise nothing remains.
bool GSCodeGenerator::Store(GSParseNode* t, bool used)
{
    const bool ref = IsRef(t->type);
    if (t->Is(Expression, Identifier)) {
        if (IsLocal(t))
            m_code->Op16(ref ? (used ? OP_StoreLocalRefKeep : OP_StoreLocalRef)
                             : (used ? OP_StoreLocalKeep : OP_StoreLocal),
                         uint16_t(t->slot));
        else
            m_code->Op16(ref ? (used ? OP_StoreSelfMemberRefKeep : OP_StoreSelfMemberRef)
                             : (used ? OP_StoreSelfMemberKeep : OP_StoreSelfMember),
                         uint16_t(t->slot));
        return true;
    }
    switch (t->subkind) {
    case Op::Member:
        m_code->Op16(ref ? (used ? OP_SetMemberRefKeep : OP_SetMemberRef) : (used ? OP_SetMemberKeep : OP_SetMember),
                     uint16_t(t->child1->slot));
        return true;
    case Op::Index: {
        const int32_t array = t->child0->type;
        if (array == T::String)
            m_code->Op(used ? OP_StringSetKeep : OP_StringSet);
        else if (IsArrayOfRefs(array))
            m_code->Op(used ? OP_ArraySetRefKeep : OP_ArraySetRef);
        else
            m_code->Op(used ? OP_ArraySetKeep : OP_ArraySet);
        return true;
    }
    case Op::Range: {
        const int32_t array = t->child0->type;
        if (array == T::String)
            m_code->Op(used ? OP_StringSetRangeKeep : OP_StringSetRange);
        else if (IsArrayOfRefs(array))
            m_code->Op(used ? OP_RefArraySetRangeKeep : OP_RefArraySetRange);
        else
            m_code->Op(used ? OP_ArraySetRangeKeep : OP_ArraySetRange);
        return true;
    }
    default:
        return Fail("Internal compiler error.");
    }
}

bool GSCodeGenerator::Assign(GSParseNode* n, bool used)
{
    GSParseNode* t = n->child0;
    GSParseNode* v = n->child1;
    if (!TargetOperands(t) || !Value(v) || !Convert(v->type, v->className, t->type, t->className))
        return false;
    if (v->type == T::String && ((v->flags & LValue) || v->Is(Expression, GSNode::Call) ||
                                 (v->Is(Expression, Operator) && v->subkind == Op::Cast)))
        m_code->Op(OP_CopyString);
    return Store(t, used);
}

// Unlike Assign, it copies the value whatever expression it comes from, arrays too, and leaves no
// result. The types are taken as matching: no conversion is made.
bool GSCodeGenerator::Copy(GSParseNode* n)
{
    GSParseNode* t = n->child0;
    GSParseNode* v = n->child1;
    if (!TargetOperands(t) || !Value(v))
        return false;
    m_code->Op(v->type == T::String ? OP_CopyString : OP_ArrayCopy);
    return Store(t, false);
}

// Increments and decrements. A variable keeps its old value under a post
// step; a member or element keeps it in a temporary when it is used.
bool GSCodeGenerator::Step(GSParseNode* n, bool used)
{
    GSParseNode* t = n->child0;
    const bool post = n->subkind == Op::PostIncrement || n->subkind == Op::PostDecrement;
    const bool up = n->subkind == Op::PostIncrement || n->subkind == Op::PreIncrement;
    const bool real = t->type == T::Float;
    const uint8_t step = real ? (up ? OP_FInc : OP_FDec) : (up ? OP_Inc : OP_Dec);
    if (t->Is(Expression, Identifier)) {
        const bool local = IsLocal(t);
        m_code->Op16(local ? OP_LoadLocal : OP_LoadSelfMember, uint16_t(t->slot));
        // With x at 5, x++ goes 5; 5 5; 5 6, stores 6 and leaves 5. ++x stores 6 and leaves it
        // only if used.
        if (post)
            m_code->Op(OP_Dup);
        m_code->Op(step);
        if (post || !used)
            m_code->Op16(local ? OP_StoreLocal : OP_StoreSelfMember, uint16_t(t->slot));
        else
            m_code->Op16(local ? OP_StoreLocalKeep : OP_StoreSelfMemberKeep, uint16_t(t->slot));
        return true;
    }
    const bool member = t->Is(Expression, Operator) && t->subkind == Op::Member;
    const bool element = t->Is(Expression, Operator) && t->subkind == Op::Index;
    if (!member && !element)
        return Fail("Internal compiler error.");
    const bool text = element && t->child0->type == T::String;
    if (member) {
        if (!Value(t->child0))
            return false;
        // One copy of the object is used up by the read and the other by the store, so the object
        // expression runs once, side effects included. An element does the same with its array and
        // index.
        m_code->Op(OP_DupRef);
        m_code->Op16(OP_GetMember, uint16_t(t->child1->slot));
    } else {
        if (!Value(t->child0) || !Value(t->child1))
            return false;
        m_code->Op(OP_Dup2Ref);
        m_code->Op(text ? OP_StringGet : OP_ArrayGet);
    }
    int temp = -1;
    // The old value cannot stay on the stack, since the store needs its operands directly under
    // the new value. With a member at 5, the temporary keeps 5, 6 is stored, and 5 is loaded last.
    if (post && used) {
        temp = Temporary();
        if (temp < 0)
            return Fail(n->line, "expression needs more temporaries than a function has");
        m_code->Op16(OP_StoreLocalKeep, TemporarySlot(temp));
    }
    m_code->Op(step);
    const bool keep = !post && used;
    if (member)
        m_code->Op16(keep ? OP_SetMemberKeep : OP_SetMember, uint16_t(t->child1->slot));
    else
        m_code->Op(text ? (keep ? OP_StringSetKeep : OP_StringSet) : (keep ? OP_ArraySetKeep : OP_ArraySet));
    if (temp >= 0) {
        m_code->Op16(OP_LoadLocal, TemporarySlot(temp));
        FreeTemporary(temp);
    }
    return true;
}

} // namespace GSCompiler
