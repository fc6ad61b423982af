// Declarations and statements of the checker; the expression side is in
// GSExpressionChecks.cpp.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "checks/GSChecker.h"
#include "driver/GSTranslationUnit.h"
#include "symbols/GSSymbolTable.h"
#include "types/GSTypes.h"

namespace GSCompiler {

using namespace GSNode;

// Checks a script's parse tree and fills the symbol table from it, counting errors in the unit.
// One iterative walk drives everything: on the way down it declares classes, functions, parameters
// and variables and opens scopes, and on the way up it checks expressions and statements once
// their children are done. The current class and function are shared state set on entry and
// cleared on exit, so the body checks depend on that order. A declarations-only run skips function
// bodies and the exit checks, apart from the initialisers of defines. Fatal errors set an abort
// flag that ends the walk.
int RunChecks(GSTranslationUnit* unit, GSSymbolTable* table, bool declarationsOnly)
{
    if (!unit)
        return 1;
    // Reset first, so the returned count covers this run alone. A missing root or table still
    // returns 1, although the unit's own count stays at 0.
    unit->errorCount = 0;
    if (!unit->root || !table)
        return 1;
    table->SetUnit(unit);
    GSChecker checker(*unit, *table, declarationsOnly);
    checker.Walk(unit->root);
    return unit->errorCount;
}

// m_full is the inverse of the flag passed in. It is not constant for the checker's life:
// EnterVariables raises it for a while when it meets a define.
GSChecker::GSChecker(GSTranslationUnit& unit, GSSymbolTable& table, bool declarationsOnly)
    : m_unit(unit), m_table(table), m_full(!declarationsOnly)
{
}

// The message is formatted here and cut to 255 characters plus the terminator. It is then handed
// on through "%s", so a percent sign inside a script name is not read as a format again. Callers
// give the line twice, once as the position and once for the text.
void GSChecker::Error(int line, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_unit.ReportAtLine(true, false, line, "%s", text);
}

// For errors with no source line to point at; in this code that means internal failures.
void GSChecker::PlainError(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_unit.Report(true, false, "%s", text);
}

// Depth-first walk on an explicit stack. Each entry is a cursor over one sibling list: a node is
// entered, its children are pushed, and when they have drained it is exited and the entry moves on
// to the next sibling. Long statement lists therefore cost one entry, not one per statement.
void GSChecker::Walk(GSParseNode* first)
{
    // depth counts the nesting the later passes recurse through; the left
    // operand of a binary operator shares its operator's, since chains that
    // lean left (a + b + c ...) are generated without recursion.
    struct Entry
    {
        GSParseNode* node;
        bool expanded;
        size_t depth;
    };
    std::vector<Entry> stack;
    stack.reserve(kWalkDepth + 4);
    m_open.clear();
    stack.push_back({first, false, 0});
    // Reuses the top entry for the next sibling and sets that sibling's back link to the node
    // before it. So back means the parent for a first child and the previous sibling for the
    // others.
    auto moveOn = [&]() {
        Entry& e = stack.back();
        GSParseNode* next = e.node->next;
        if (next)
            next->back = e.node;
        e.node = next;
        e.expanded = false;
    };
    while (!stack.empty() && !m_abort) {
        GSParseNode* n = stack.back().node;
        if (!n) {
            stack.pop_back();
            continue;
        }
        if (!stack.back().expanded) {
            // Cleared before each entry check. The check sets it when the node's children must not
            // be visited; the node then gets no exit check either.
            m_skip = false;
            CheckDeclarationEntry(n);
            if (m_abort)
                break;
            if (m_skip) {
                moveOn();
                continue;
            }
            // Copied out of the entry because the pushes below may reallocate the vector.
            const size_t depth = stack.back().depth;
            if (depth >= kWalkDepth) {
                m_unit.Report(true, false, "Stack overflow; code nested too deep.");
                ++m_unit.errorCount; // counts as two
                m_abort = true;
                break;
            }
            stack.back().expanded = true;
            if (n->category == Statement &&
                (n->kind == For || n->kind == While || n->kind == Switch || n->kind == Wait))
                m_open.push_back(n);
            // In a + b + c the outer operator at depth 5 has the inner one as child0, which stays
            // at 5, while c gets 6. A long left-leaning chain thus never reaches the limit, but
            // the same nesting on the right does.
            const bool link = n->category == Expression && n->kind == Operator &&
                              ((n->subkind >= GSOperator::Multiply && n->subkind <= GSOperator::NotEqual) ||
                               (n->subkind >= GSOperator::BitAnd && n->subkind <= GSOperator::BitOr));
            // Pushed in reverse so that child0 is on top and is walked first, then child1 and so
            // on. A declaration's earlier parts are finished before its later ones.
            for (GSParseNode* c : {n->child3, n->child2, n->child1, n->child0}) {
                if (c) {
                    c->back = n;
                    stack.push_back({c, false, link && c == n->child0 ? depth : depth + 1});
                }
            }
        } else {
            // By now the children have had their own exits, so their types and flags are set and
            // can be relied on.
            if (m_full)
                CheckNodeExit(n);
            if (!m_open.empty() && m_open.back() == n)
                m_open.pop_back();
            moveOn();
        }
    }
}

// Runs before a node's children, so names, the current class and the open scope are in place when
// the body is reached.
void GSChecker::CheckDeclarationEntry(GSParseNode* n)
{
    if (n->category == Declaration) {
        switch (n->kind) {
        case ClassDeclaration:
            EnterClass(n);
            return;
        case FunctionDefinition:
        case FunctionPrototype:
            EnterFunction(n);
            return;
        case VariableDeclaration:
            EnterVariables(n);
            return;
        default:
            return;
        }
    }
    // A function body is left out because EnterFunction has already opened its scope, the one that
    // holds the parameters.
    if (n->Is(Statement, Compound) && !(n->flags & FunctionBody)) {
        // A block past the deepest level shares its enclosing level; only a
        // block that opened a level closes one.
        n->slot = m_table.PushScope() ? 1 : 0;
    }
}

// Declares the class and makes it the current one. A bad specifier, a name already taken or a
// parent that fails to resolve ends the whole run, since the members that follow need a usable
// class.
void GSChecker::EnterClass(GSParseNode* n)
{
    const uint32_t bits = n->flags & GSSpecifier::All;
    if (bits & ~uint32_t(GSSpecifier::Static | GSSpecifier::Final | GSSpecifier::Game | GSSpecifier::Secured)) {
        Error(n->line, "Class has illegal declaration specifiers, line %d.", n->line);
        m_abort = true;
        return;
    }
    const char* name = n->child0 ? n->child0->value.text : "";
    if (m_table.FindGlobal(name, false)) {
        Error(n->line, "Class %s has already been declared, line %d.", name, n->line);
        m_abort = true;
        return;
    }
    GSClassSymbol* c = m_table.NewClassSymbol(name);
    c->flags = bits;
    if (!m_table.Declare(c, nullptr, false)) {
        PlainError("Internal compiler error.");
        m_table.Release(c);
        m_abort = true;
        return;
    }
    m_class = c;
    // Parents are only noted by name here. A declarations-only run leaves them pending; a full run
    // resolves them at once, before the members look anything up in them.
    for (GSParseNode* p = n->child1; p; p = p->next)
        m_table.AddPendingParent(c, p->value.text, n->line);
    if (m_full && !m_table.ResolveParents(c))
        m_abort = true;
}

// Called early by the declaration code, which needs the type at once, and again when the walk
// exits the specifier node. The className test makes the second call skip the lookup, so an
// undeclared class is reported once.
void GSChecker::CheckTypeSpecifier(GSParseNode* t)
{
    if (!t)
        return;
    t->type = t->subkind;
    if ((t->subkind == GSType::Object || t->subkind == GSType::ObjectArray) && !t->className && t->child0) {
        t->className = t->child0->value.text;
        if (m_full) {
            GSSymbol* s = m_table.Lookup(t->className, nullptr, true, false);
            if (!s || s->symbolKind != kClassSymbol)
                Error(t->line, "object<%s> not declared, line %d.", t->className, t->line);
        }
    }
}

namespace {
// Largest value of an unsigned 16-bit operand, 65535.
constexpr uint32_t kMaxSlot = 0xFFFF;
// An instance holds three words beyond its member slots.
constexpr uint32_t kMaxMemberSlot = 0xFFFF - 3;
// Room kept after the locals: with 8 temporaries the highest index a local may take is 65527, as
// 65527 + 8 is exactly 65535.
constexpr uint32_t kTemporaries = 8;
// The test runs before a parameter is numbered, so index 32767 is still given out and a count of
// 32768 is refused.
constexpr uint32_t kMaxParameters = 0x7FFF;
} // namespace

// Declares a function, or completes an earlier prototype of it, then numbers its parameters. A
// full run on a definition also makes it the current function and opens its scope, which
// ExitCompound closes at the end of the body.
void GSChecker::EnterFunction(GSParseNode* n)
{
    const bool definition = n->kind == FunctionDefinition;
    const uint32_t bits = n->flags & GSSpecifier::All;
    if ((bits & (GSSpecifier::Static | GSSpecifier::Game | GSSpecifier::Define | GSSpecifier::Secured)) ||
        ((bits & GSSpecifier::Native) && (bits & GSSpecifier::Thread)))
        Error(n->line, "Function has illegal declaration specifiers, line %d.", n->line);
    CheckTypeSpecifier(n->child0);
    for (GSParseNode* p = n->child2; p; p = p->next)
        CheckTypeSpecifier(p->child0);
    if (!m_class) {
        PlainError("Internal compiler error.");
        m_abort = true;
        return;
    }
    const std::string symbolName = SignatureText(n, false, nullptr, true);
    // Looked up before the function itself is declared. A hit owned by this same class is a
    // prototype or a duplicate, not an override, and is left to the Declare step.
    GSSymbol* inherited = m_table.Lookup(symbolName.c_str(), m_class, false, false);
    if (inherited && inherited->symbolKind == kFunctionSymbol && inherited->owner != m_class) {
        if (inherited->flags & GSSpecifier::Final)
            Error(n->line, "Cannot override final function, line %d.", n->line);
        else if ((inherited->flags & GSSpecifier::Native) && !(bits & GSSpecifier::Native))
            Error(n->line, "Cannot override native function with non-native function, line %d.", n->line);
    }
    const GSParseNode* returnType = n->child0;
    GSFunctionSymbol* f = m_table.NewFunctionSymbol(symbolName.c_str());
    // A refused name is acceptable only when the existing symbol is still just a prototype. The
    // new symbol is then released and the existing one takes its place, so f must not be used
    // between those two steps.
    if (!m_table.Declare(f, m_class, true)) {
        m_table.Release(f);
        GSSymbol* existing = m_table.FindMember(m_class, symbolName.c_str(), true);
        const char* fname = n->child1 ? n->child1->value.text : "";
        if (!existing || existing->symbolKind != kFunctionSymbol || !(existing->flags & kPrototypeOnly)) {
            Error(n->line, "Function %s already declared, line %d.", fname, n->line);
            m_abort = true;
            return;
        }
        f = static_cast<GSFunctionSymbol*>(existing);
        // Parameters are counted again from 1, since the loop below would otherwise add them to
        // the prototype's count.
        f->argumentCount = 1;
        f->flags &= ~kPrototypeOnly;
        // Must come before f->type and f->className are overwritten below, as they still hold what
        // the prototype declared.
        if (!SameType(returnType, f->type, f->className)) {
            Error(n->line, "Function differs only by return type, line %d.", n->line);
            m_abort = true;
            return;
        }
        if ((f->flags & GSSpecifier::All) != bits)
            Error(n->line, "Function specifiers differ from prototype, line %d.", n->line);
        m_table.currentFunction = f;
    }
    f->type = returnType ? returnType->type : GSType::None;
    // A prototype sets the mark again, so a repeated prototype is accepted and a definition may
    // still follow. A definition leaves it clear, and any later declaration of the same name is
    // then refused.
    f->flags = bits | (definition ? 0u : kPrototypeOnly);
    // One thread function marks the entire class as Game, though Game may not be written on a
    // function itself.
    if (bits & GSSpecifier::Thread) {
        m_class->flags |= GSSpecifier::Game;
        if (f->type != GSType::Void)
            Error(n->line, "thread function must return void, line %d.", n->line);
    }
    f->className = nullptr;
    if (returnType && returnType->className) {
        if (!m_full) {
            f->className = m_table.CopyText(returnType->className);
        } else {
            // If the class is not found, className stays null. ExitReturn then names the plain
            // type in its messages and skips the derivation check.
            GSSymbol* c = m_table.Lookup(returnType->className, nullptr, true, false);
            if (c && c->symbolKind == kClassSymbol)
                f->className = c->name;
        }
    }
    f->signature = m_table.CopyText(SignatureText(n, true, m_class->name, true).c_str());
    if (GSSymbolTable::FunctionSlot(f) > int32_t(kMaxSlot)) {
        Error(n->line, "too many functions in class %s, line %d.", m_class->name, n->line);
        m_abort = true;
        return;
    }
    const bool declareParameters = definition && m_full;
    if (declareParameters) {
        m_function = f;
        m_table.currentFunction = f;
        // Opened before the parameters are declared, so they and the locals at the top of the body
        // share one scope.
        m_table.PushScope();
    }
    for (GSParseNode* p = n->child2; p; p = p->next) {
        GSParseNode* name = p->child1;
        // A call names the object below its arguments by a signed 16-bit position.
        if (uint32_t(f->argumentCount) > kMaxParameters) {
            Error(p->line, "too many parameters, line %d.", p->line);
            m_abort = true;
            return;
        }
        if (!declareParameters) {
            // A prototype's parameters still carry their types: a native's
            // frame gives back the counts of its counted parameters.
            if (name) {
                name->slot = uint32_t(f->argumentCount);
                name->type = p->child0 ? p->child0->type : GSType::None;
                name->className = p->child0 ? p->child0->className : nullptr;
            }
            ++f->argumentCount;
            continue;
        }
        GSVariableSymbol* v = m_table.NewVariableSymbol(name ? name->value.text : "");
        v->type = p->child0 ? p->child0->type : GSType::None;
        v->className = p->child0 ? p->child0->className : nullptr;
        v->index = f->argumentCount++;
        if (name) {
            name->slot = uint32_t(v->index);
            name->type = v->type;
            name->className = v->className;
        }
        // The parameter keeps its index even when its name is a duplicate, so later parameters are
        // numbered as written. The message reads v->name and so has to come before the release.
        if (!m_table.Declare(v, m_class, false)) {
            Error(p->line, "Variable %s already declared in this scope, line %d.", v->name, p->line);
            m_table.Release(v);
        }
    }
    // Without this the walk would go into the body, where nothing has been set up for locals.
    if (!m_full)
        m_skip = true;
}

// Declares every variable of one declaration and then walks the declarators itself. Members may
// carry only Public and Define, locals no specifier.
void GSChecker::EnterVariables(GSParseNode* n)
{
    CheckTypeSpecifier(n->child0);
    const uint32_t bits = n->flags & GSSpecifier::All;
    const bool member = (n->flags & MemberDeclaration) != 0;
    if (member) {
        if (bits & ~uint32_t(GSSpecifier::Public | GSSpecifier::Define))
            Error(n->line, "member declaration has invalid specifiers, line %d.", n->line);
    } else if (bits) {
        Error(n->line, "variable declaration has illegal specifiers, line %d.", n->line);
    }
    const int32_t type = n->child0 ? n->child0->type : GSType::None;
    const char* className = n->child0 ? n->child0->className : nullptr;
    for (GSParseNode* d = n->child1; d; d = d->next) {
        GSParseNode* name = d->child0;
        GSVariableSymbol* v = m_table.NewVariableSymbol(name ? name->value.text : "");
        v->type = type;
        v->className = className;
        v->flags = bits;
        if (name) {
            name->type = type;
            name->className = className;
        }
        // Locals are numbered after the arguments: with argumentCount 3 the first local gets 3 and
        // the next 4. The count goes up before Declare, so a duplicate name still uses up an
        // index.
        if (!member && m_function)
            v->index = m_function->argumentCount + m_function->localVariableCount++;
        // Locals (with the code generator's temporaries after them) and members
        // are named by 16-bit operands.
        const bool tooMany =
            member ? !(bits & GSSpecifier::Define) && m_class &&
                         uint32_t(m_class->variableBase + m_class->variableCount) > kMaxMemberSlot
                   : uint32_t(v->index) + kTemporaries > kMaxSlot;
        if (tooMany) {
            Error(d->line, member ? "too many member variables, line %d." : "too many local variables, line %d.",
                  d->line);
            m_table.Release(v);
            m_abort = true;
            return;
        }
        if (!m_table.Declare(v, m_class, !(bits & GSSpecifier::Define))) {
            Error(d->line, "Variable %s already declared in this scope, line %d.", v->name, d->line);
            m_table.Release(v);
            continue;
        }
        // Hands the specifiers to the name node; ExitDeclarator later reads Define from there. The
        // slot is taken only after Declare has succeeded.
        if (name) {
            name->flags |= v->flags;
            name->slot = uint32_t(GSSymbolTable::VariableSlot(v));
        }
    }
    // The declarators get a walk of their own; a define's initialiser is
    // always checked in full, so its value is known in included files too.
    const bool full = m_full;
    if ((bits & GSSpecifier::Define) && !m_full)
        m_full = true;
    Walk(n->child1);
    m_full = full;
    // Set after the nested walk, because that walk clears it at each node. It keeps the outer walk
    // from visiting the declarators a second time.
    m_skip = true;
}

// The loops, switches and waits the walk is inside are the open ones, so a
// statement finds its enclosing one without walking back over its siblings.
GSParseNode* GSChecker::Enclosing(GSParseNode* n, uint32_t kinds) const
{
    (void)n;
    // Searches from the innermost open statement outwards. kinds is a bit mask indexed by node
    // kind, so one call can accept several kinds.
    for (size_t i = m_open.size(); i-- > 0;)
        if (kinds & (1u << m_open[i]->kind))
            return m_open[i];
    return nullptr;
}

// Dispatches the checks made on the way up. Expressions and declarations return early, so the
// second switch deals with statements.
void GSChecker::CheckNodeExit(GSParseNode* n)
{
    if (n->category == Expression) {
        CheckExpression(n);
        return;
    }
    if (n->category == Declaration) {
        switch (n->kind) {
        case FunctionDefinition:
            // The body has already been exited, so its return and end-of-body checks still saw the
            // current function.
            m_function = nullptr;
            m_table.currentFunction = nullptr;
            return;
        case ClassDeclaration:
            m_class = nullptr;
            return;
        case Declarator:
            ExitDeclarator(n);
            return;
        case TypeSpecifier:
            CheckTypeSpecifier(n);
            return;
        default:
            return;
        }
    }
    switch (n->kind) {
    case Return:
        ExitReturn(n);
        return;
    case Break:
        n->value.node = Enclosing(n, (1u << For) | (1u << While) | (1u << Switch) | (1u << Wait));
        if (!n->value.node)
            Error(n->line, "illegal break, line %d.", n->line);
        return;
    // Switch is missing from this mask, unlike the one for break: a continue inside a switch looks
    // past it to the loop or wait around it.
    case Continue:
        n->value.node = Enclosing(n, (1u << For) | (1u << While) | (1u << Wait));
        if (!n->value.node)
            Error(n->line, "illegal continue, line %d.", n->line);
        return;
    case Case: {
        GSParseNode* sw = Enclosing(n, 1u << Switch);
        n->value.node = sw;
        if (!sw) {
            Error(n->line, "illegal case, line %d.", n->line);
        } else {
            // Each label is put at the head of the chain, so the chain runs backwards: case 1,
            // case 2, default is linked as default, 2, 1.
            n->caseChain = sw->caseChain;
            sw->caseChain = n;
        }
        if (!n->child0 || !n->child0->Is(Expression, Constant) || n->child0->type != GSType::Int)
            Error(n->line, "case expression not constant or integral, line %d.", n->line);
        n->type = GSType::Int;
        return;
    }
    case Default: {
        GSParseNode* sw = Enclosing(n, 1u << Switch);
        n->value.node = sw;
        if (!sw) {
            Error(n->line, "illegal default, line %d.", n->line);
        } else if (sw->flags & HasDefault) {
            // A second default is reported and not linked, so the chain holds at most one.
            Error(n->line, "switch already has default, line %d.", n->line);
        } else {
            sw->flags |= HasDefault;
            n->caseChain = sw->caseChain;
            sw->caseChain = n;
        }
        return;
    }
    case On: {
        GSParseNode* wait = Enclosing(n, 1u << Wait);
        n->value.node = wait;
        auto isText = [](const GSParseNode* c) {
            return c && c->Is(Expression, Constant) && c->subkind == StringConstant;
        };
        if (!isText(n->child0) || !isText(n->child1))
            Error(n->line, "on statement requires string constant for major and minor message types, line %d", n->line);
        if (n->child2 && (n->child2->type != GSType::Object || !(n->child2->flags & LValue)))
            Error(n->line, "on statement requires object type for third parameter, line %d", n->line);
        if (wait) {
            n->caseChain = wait->caseChain;
            wait->caseChain = n;
        }
        return;
    }
    case Wait:
        // The on statements link themselves to the wait when they exit, which happens before the
        // wait's own exit.
        if (!n->caseChain)
            Error(n->line, "wait statement must have at least 1 on statement, line %d.", n->line);
        return;
    case Switch:
        ExitSwitch(n);
        return;
    case If:
        if (!n->child0 || !IsValueType(n->child0->type))
            Error(n->line, "invalid if expression, line %d.", n->line);
        return;
    case While:
        if (!n->child0 || !IsValueType(n->child0->type))
            Error(n->line, "invalid while expression, line %d.", n->line);
        return;
    case For:
        // Unlike if and while, a for may leave its condition out.
        if (n->child0 && !IsValueType(n->child0->type))
            Error(n->line, "invalid for expression, line %d.", n->line);
        return;
    case Compound:
        ExitCompound(n);
        return;
    default:
        return;
    }
}

void GSChecker::ExitDeclarator(GSParseNode* n)
{
    GSParseNode* name = n->child0;
    GSParseNode* init = n->child1;
    if (!name)
        return;
    if (init)
        CheckStore(name, init, n->line);
    // This flag was copied onto the name by EnterVariables. Other variables need no more than the
    // store check above.
    if (!(name->flags & GSSpecifier::Define))
        return;
    if (!init || !init->Is(Expression, Constant)) {
        Error(n->line, "define variable '%s' must have a const assignment, line %d.", name->value.text, n->line);
        return;
    }
    GSSymbol* s = m_table.FindMember(m_class, name->value.text, false);
    if (!s)
        return;
    // String text is copied through the table, as the initialiser's text belongs to the parse
    // node. Other constants are taken over as a plain value.
    if (s->type == GSType::String)
        s->defineValue.text = m_table.CopyText(init->subkind == StringConstant ? init->value.text : "");
    else
        s->defineValue = init->value;
}

// Checks the value against the current function's declared type. For objects it also requires the
// value's class to derive from the declared class; if either side has no class name, that second
// test is skipped.
void GSChecker::ExitReturn(GSParseNode* n)
{
    if (!m_function) {
        PlainError("Internal compiler error.");
        return;
    }
    const char* expected = m_function->className ? m_function->className : TypeName(m_function->type);
    GSParseNode* value = n->child0;
    if (!value) {
        if (m_function->type != GSType::Void)
            Error(n->line, "return type mismatch, expecting %s, line %d.", expected, n->line);
        return;
    }
    if (!SameType(value, m_function->type, m_function->className))
        Error(n->line, "return type mismatch, expecting %s, line %d.", expected, n->line);
    if (value->className && m_function->className) {
        GSClassSymbol* c = ClassNamed(value->className);
        if (!c)
            PlainError("Internal compiler error.");
        else if (!m_table.IsDerivedFrom(c, m_function->className, nullptr))
            Error(n->line, "cannot cast from object<%s> to object<%s>, line %d.", value->className,
                  m_function->className, n->line);
    }
}

// Looks only at the statements directly in the switch body, so a case inside a nested block does
// not count here. At most one error is given: missing case first, then missing default, then a
// non-integer expression.
void GSChecker::ExitSwitch(GSParseNode* n)
{
    bool hasCase = false;
    bool hasDefault = false;
    for (GSParseNode* s = n->child1 ? n->child1->child0 : nullptr; s; s = s->next) {
        hasCase |= s->Is(Statement, Case);
        hasDefault |= s->Is(Statement, Default);
    }
    if (!hasCase)
        Error(n->line, "switch statement without case, line %d.", n->line);
    else if (!hasDefault)
        Error(n->line, "switch statement without default, line %d.", n->line);
    else if (!n->child0 || n->child0->type != GSType::Int)
        Error(n->line, "switch expression not integral, line %d.", n->line);
}

void GSChecker::ExitCompound(GSParseNode* n)
{
    const bool body = (n->flags & FunctionBody) != 0;
    // slot is nonzero only if this block really opened a scope. Popping without that test would
    // release the symbols of the enclosing level.
    if (body || n->slot) {
        while (GSSymbol* s = m_table.PopScopeSymbol())
            m_table.Release(s);
    }
    if (!body || !m_function)
        return;
    GSParseNode* last = n->child0;
    while (last && last->next)
        last = last->next;
    // Only the last top-level statement is looked at. A non-void function ending in an if and else
    // that both return is still reported.
    if (!last || !last->Is(Statement, Return)) {
        if (m_function->type == GSType::Void) {
            // Gives a void function its closing return. The walk has already finished this list,
            // so the new node gets no visit and no check of its own.
            GSParseNode* r = m_unit.NewNode(Statement, Return, -1, n->line);
            if (last)
                last->next = r;
            else
                n->child0 = r;
        } else {
            Error(n->line, "expecting return type of %s, line %d.", TypeName(m_function->type), n->line);
        }
    }
    // Tested at the end of the body, when any call to the inherited version has been seen. Each
    // ancestor holding a mandatory function of the same name gives its own error, so one function
    // can cause several.
    if (!m_function->inheritedCalled && m_class && std::strstr(m_function->name, "::")) {
        for (const GSAncestor& a : m_class->ancestors) {
            GSSymbol* s = a.ancestor->members.Find(m_function->name, -1);
            if (s && s->symbolKind == kFunctionSymbol && (s->flags & GSSpecifier::Mandatory))
                Error(n->line, "'inherited' not yet called within mandatory function, line %d.", n->line);
        }
    }
}

} // namespace GSCompiler
