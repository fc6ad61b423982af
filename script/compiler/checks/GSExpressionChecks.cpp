// Expression checks: types, slots and marks for the code generator, call
// resolution among overloads, argument conversions and constant folding.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "checks/GSChecker.h"
#include "driver/GSTranslationUnit.h"
#include "symbols/GSSymbolTable.h"
#include "types/GSTypes.h"

namespace GSCompiler {

using namespace GSNode;
namespace Op = GSOperator;

namespace {

// Operands that were themselves folded count too, since folding rewrites them into constants; this
// is how 1 + 2 + 3 collapses step by step.
bool IsConstant(const GSParseNode* n)
{
    return n && n->Is(Expression, Constant);
}

// Any type other than bool, int and float is treated as a string constant.
int32_t ConstantKindOf(int32_t type)
{
    switch (type) {
    case GSType::Bool:
        return BoolConstant;
    case GSType::Int:
        return IntConstant;
    case GSType::Float:
        return FloatConstant;
    default:
        return StringConstant;
    }
}

// Rewrites the node in place, so its parent and its neighbours in a list keep valid links. Line,
// flags and slot are left alone; CheckTable relies on the Define flag surviving here.
void MakeConstant(GSParseNode* n, int32_t type, GSNodeValue value)
{
    n->category = Expression;
    n->kind = Constant;
    n->subkind = ConstantKindOf(type);
    n->type = type;
    n->value = value;
    n->child0 = n->child1 = n->child2 = n->child3 = nullptr;
}

GSNodeValue IntValue(int32_t i)
{
    GSNodeValue v{};
    v.i = i;
    return v;
}

GSNodeValue FloatValue(float f)
{
    GSNodeValue v{};
    v.f = f;
    return v;
}

// Callers rule out strings first. Ints are rounded to float precision, so 16777217 becomes
// 16777216.
float AsFloat(const GSParseNode* c)
{
    return c->subkind == FloatConstant ? c->value.f : float(c->value.i);
}

// A constant's truth: its 32-bit value, floats by their bit pattern, string
// constants always true.
bool Truth(const GSParseNode* c)
{
    // A string constant's value holds text, not a number, so it must be settled before the integer
    // is read.
    if (c->subkind == StringConstant)
        return true;
    return c->value.i != 0;
}

int CountList(const GSParseNode* n)
{
    int count = 0;
    for (; n; n = n->next)
        ++count;
    return count;
}

// Class names in parameter texts only mean something for object types, and
// "object" itself names no class.
const char* ParameterClass(int32_t type, const std::string& text)
{
    // The pointer returned belongs to text and is good only as long as that string;
    // ConvertArguments copies it before storing it in the tree.
    if ((type == GSType::Object || type == GSType::ObjectArray) && text != "object")
        return text.c_str();
    return nullptr;
}

} // namespace

// Gives null for a null name, an unknown one, or a global that is not a class, so callers need
// only one test.
GSClassSymbol* GSChecker::ClassNamed(const char* name) const
{
    if (!name)
        return nullptr;
    GSSymbol* s = m_table.FindGlobal(name, false);
    return s && s->symbolKind == kClassSymbol ? static_cast<GSClassSymbol*>(s) : nullptr;
}

// Slot lookups return a number of errors, which is added straight to the unit's count; the check
// of the node itself goes on.
void GSChecker::CountSlotErrors(int errors)
{
    m_unit.errorCount += errors;
}

// Called once the operands have been checked, so their types, classes and flags can be relied on.
// False means an error was found at this node; kinds not listed pass with their type untouched.
bool GSChecker::CheckExpression(GSParseNode* n)
{
    switch (n->kind) {
    case Operator:
        return CheckOperator(n);
    case Constant:
        n->type = n->subkind == BoolConstant    ? GSType::Bool
                  : n->subkind == IntConstant   ? GSType::Int
                  : n->subkind == FloatConstant ? GSType::Float
                                                : GSType::String;
        return true;
    case Identifier:
        return CheckIdentifier(n);
    case Call:
        return CheckCall(n);
    case Me:
        // Outside a class there is no object for the keyword to stand for.
        if (!m_class) {
            Error(n->line, "me keyword invalid in static, line %d.", n->line);
            return false;
        }
        m_table.Lookup(m_class->name, nullptr, true, false);
        n->type = GSType::Object;
        n->className = m_class->name;
        return true;
    case Null:
        n->type = GSType::Null;
        return true;
    default:
        return true;
    }
}

bool GSChecker::CheckIdentifier(GSParseNode* n)
{
    const char* name = n->value.text;
    GSSymbol* s = m_table.Lookup(name, m_class, true, false);
    if (!s) {
        // A function's name need not be found here: as the callee of a call it is left untyped,
        // and CheckCall resolves it once the argument types are known.
        if (n->back && n->back->Is(Expression, Call) && n->back->child0 == n)
            return true;
        Error(n->line, "variable %s not declared, line %d.", name, n->line);
        return false;
    }
    n->type = s->type;
    n->flags |= s->flags;
    if (s->symbolKind == kVariableSymbol) {
        // A define is replaced by its value on the spot, so it never becomes an l-value and gets
        // no slot. Its Define flag was already copied to the node above.
        if (s->flags & GSSpecifier::Define) {
            const int32_t type = s->type;
            MakeConstant(n, type, s->defineValue);
            return true;
        }
        n->flags |= LValue;
        n->className = static_cast<GSVariableSymbol*>(s)->className;
        CountSlotErrors(m_table.SlotOf(m_class, s, n->slot));
        return true;
    }
    if (s->symbolKind == kClassSymbol) {
        // A plain class name is accepted only before a dot, where CheckMember decides whether that
        // use is allowed; elsewhere the class must be static.
        const bool leftOfDot = n->back && IsMemberAccess(n->back) && n->back->child0 == n;
        n->type = GSType::Object;
        n->className = s->name;
        if (!(s->flags & GSSpecifier::Static) && !leftOfDot) {
            Error(n->line, "class %s is not static, line %d.", name, n->line);
            return false;
        }
        // Set even when the class itself is not static. It tells CheckMember that the identifier
        // names a class and not a variable.
        n->flags |= GSSpecifier::Static;
        return true;
    }
    return true;
}

bool GSChecker::CheckOperator(GSParseNode* n)
{
    switch (n->subkind) {
    case Op::Member:
        return CheckMember(n);
    case Op::Index: {
        GSParseNode* a = n->child0;
        if (!IsIndexable(a)) {
            const char* callee = CalleeName(n);
            Error(n->line, "%s not an array type for [] operator, line %d", callee ? callee : "expression", n->line);
            return false;
        }
        if (!n->child1 || n->child1->type != GSType::Int) {
            Error(n->line, "index not integral for [] operator, line %d", n->line);
            return false;
        }
        n->flags |= LValue;
        // Indexing a string yields an int, indexing null yields no type, and an array type minus
        // the offset is its element type: IntArray becomes Int.
        n->type = a->type == GSType::String ? GSType::Int
                  : a->type == GSType::Null ? GSType::None
                                            : a->type - GSType::kArrayOffset;
        n->className = a->className;
        return true;
    }
    case Op::Range: {
        GSParseNode* a = n->child0;
        if (!IsIndexable(a)) {
            const char* callee = CalleeName(n);
            Error(n->line, "%s not an array type for [,] operator, line %d", callee ? callee : "expression", n->line);
            return false;
        }
        // Either bound may be left out. Both are tested before returning, so one pass reports both
        // mistakes.
        bool ok = true;
        if (n->child1 && n->child1->type != GSType::Int) {
            Error(n->line, "left index not integral for [,] operator, line %d", n->line);
            ok = false;
        }
        if (n->child2 && n->child2->type != GSType::Int) {
            Error(n->line, "right index not integral for [,] operator, line %d", n->line);
            ok = false;
        }
        n->flags |= LValue;
        // A range has the type of what it is cut from, unlike a single index, which has the
        // element type.
        n->type = a->type;
        n->className = a->className;
        return ok;
    }
    case Op::Cast:
        return CheckCast(n);
    case Op::Assign:
        return CheckAssign(n);
    case Op::Size:
        if (!IsIndexable(n->child0)) {
            Error(n->line, ".size operator requires an array type, line %d.", n->line);
            return false;
        }
        n->type = GSType::Int;
        return true;
    // The right side is a class name, not a value, so it is looked up as text and has to name a
    // class.
    case Op::IsClass: {
        if (!n->child0 || n->child0->type != GSType::Object) {
            Error(n->line, ".isclass operator requires an object type, line %d.", n->line);
            return false;
        }
        const char* name = n->child1 ? n->child1->value.text : "";
        GSSymbol* c = m_table.Lookup(name, nullptr, true, false);
        if (!c || c->symbolKind != kClassSymbol) {
            Error(n->line, "class %s not declared for .isclass operator, line %d.", name, n->line);
            return false;
        }
        n->type = GSType::Bool;
        return true;
    }
    case Op::Copy:
        if (!IsIndexable(n->child0)) {
            Error(n->line, ".copy operator requires an array type, line %d.", n->line);
            return false;
        }
        if (!IsIndexable(n->child1)) {
            Error(n->line, ".copy expression must be an array type, line %d.", n->line);
            return false;
        }
        if (!SameType(n->child0, n->child1)) {
            Error(n->line, "left and right types incompatible for .copy operator, line %d.", n->line);
            return false;
        }
        // The copy yields no value, so its type is Void even though both sides are arrays.
        n->type = GSType::Void;
        return true;
    case Op::New:
        return CheckNew(n);
    default:
        return CheckTable(n);
    }
}

bool GSChecker::CheckTable(GSParseNode* n)
{
    const int32_t code = n->subkind;
    // Operators without a result table pass unchecked and keep whatever type they have.
    if (!HasResultTable(code))
        return true;
    if (IsUnaryOperator(code)) {
        GSParseNode* a = n->child0;
        // A missing operand is treated like one of the wrong type: no result type, hence the same
        // message.
        const int32_t result = a ? UnaryResultType(code, a->type) : GSType::None;
        if (result == GSType::None) {
            Error(n->line, "illegal types for unary operand %s, line %d", OperatorText(code), n->line);
            return false;
        }
        n->type = result;
        // The four step operators write back to their operand, so a good type is not enough: i++
        // passes, (a + b)++ does not.
        const bool step = code == Op::PostDecrement || code == Op::PostIncrement || code == Op::PreDecrement ||
                          code == Op::PreIncrement;
        if (step && !(a->flags & LValue)) {
            Error(n->line, "expression not an l-value for %s operator, line %d", OperatorText(code), n->line);
            return false;
        }
        if (IsConstant(a) && IsFoldableOperator(code))
            FoldUnary(n);
        return true;
    }
    GSParseNode* l = n->child0;
    GSParseNode* r = n->child1;
    const int32_t result = (l && r) ? BinaryResultType(code, l->type, r->type) : GSType::None;
    if (result == GSType::None) {
        Error(n->line, "illegal types for operand %s, line %d", OperatorText(code), n->line);
        return false;
    }
    n->type = result;
    // Folding may decline, for example for strings or a division by zero. The node then stays an
    // operator with the type set above and is evaluated at run time.
    if (IsConstant(l) && IsConstant(r) && IsFoldableOperator(code) && FoldBinary(n))
        return true;
    if (code == Op::Equal || code == Op::NotEqual) {
        // Stricter than the result table: comparing a string with a define of another type is
        // refused even if the table allows the pair. With a string variable s and an int define N,
        // s == N is an error. Two constants that folded have already returned.
        const bool define = ((l->flags | r->flags) & GSSpecifier::Define) != 0;
        if (define && l->type != r->type && (l->type == GSType::String || r->type == GSType::String)) {
            Error(n->line, "illegal types for operand %s, line %d", OperatorText(code), n->line);
            return false;
        }
    }
    return true;
}

// Folding computes in 32 bits, as the language's constants are; the same
// operators at run time work on 64-bit slots, so 2147483647 + 1 folds to
// -2147483648 here but is 2147483648 in a running script.
void GSChecker::FoldUnary(GSParseNode* n)
{
    const GSParseNode* a = n->child0;
    switch (n->subkind) {
    case Op::UnaryPlus:
        MakeConstant(n, a->type, a->value);
        return;
    case Op::UnaryMinus:
        // Negates in unsigned arithmetic, where overflow is defined: the negative of -2147483648
        // comes out as -2147483648 again.
        if (a->subkind == FloatConstant)
            MakeConstant(n, GSType::Float, FloatValue(-a->value.f));
        else
            MakeConstant(n, GSType::Int, IntValue(int32_t(0u - uint32_t(a->value.i))));
        return;
    case Op::BitNot:
        MakeConstant(n, GSType::Int, IntValue(~a->value.i));
        return;
    case Op::Not: {
        bool result;
        // Compares the value and not the bits, so -0.0 counts as zero here, while Truth goes by
        // the bit pattern.
        if (a->subkind == FloatConstant)
            result = a->value.f == 0.0f;
        else if (a->subkind == StringConstant)
            result = false;
        else
            result = a->value.i == 0;
        MakeConstant(n, GSType::Bool, IntValue(result ? 1 : 0));
        return;
    }
    default:
        return;
    }
}

// Returns false to leave the operation to run time, and touches the node only when it returns
// true.
bool GSChecker::FoldBinary(GSParseNode* n)
{
    const GSParseNode* l = n->child0;
    const GSParseNode* r = n->child1;
    const int32_t code = n->subkind;
    const bool anyString = l->subkind == StringConstant || r->subkind == StringConstant;
    const bool anyFloat = l->subkind == FloatConstant || r->subkind == FloatConstant;
    // Unsigned copies let the integer cases wrap without undefined behaviour. They mean nothing
    // for float or string constants, whose cases do not use them.
    const uint32_t a = uint32_t(l->value.i);
    const uint32_t b = uint32_t(r->value.i);
    switch (code) {
    case Op::Add:
    case Op::Subtract:
    case Op::Multiply:
    case Op::Divide:
    case Op::Remainder: {
        if (anyString)
            return false;
        // One float operand is enough to compute in float: 1 + 0.5 folds to 1.5.
        if (anyFloat) {
            const float x = AsFloat(l);
            const float y = AsFloat(r);
            float v = 0;
            switch (code) {
            case Op::Add:
                v = x + y;
                break;
            case Op::Subtract:
                v = x - y;
                break;
            case Op::Multiply:
                v = x * y;
                break;
            case Op::Divide:
                // No test for zero as in the integer case: a float division by zero folds to an
                // infinity or NaN.
                v = x / y;
                break;
            default:
                // The result takes the sign of the left operand, as the integer remainder does:
                // -5.5 and 2 give -1.5.
                v = std::fmod(x, y);
                break;
            }
            MakeConstant(n, GSType::Float, FloatValue(v));
            return true;
        }
        int32_t v = 0;
        switch (code) {
        case Op::Add:
            v = int32_t(a + b);
            break;
        case Op::Subtract:
            v = int32_t(a - b);
            break;
        case Op::Multiply:
            v = int32_t(a * b);
            break;
        default:
            // No constant result for these: left to run time, which reports
            // the division by zero.
            if (b == 0 || (l->value.i == INT_MIN && r->value.i == -1))
                return false;
            // Integer division drops the fraction toward zero: -7 / 2 gives -3 and -7 % 2 gives
            // -1.
            v = code == Op::Divide ? l->value.i / r->value.i : l->value.i % r->value.i;
            break;
        }
        MakeConstant(n, GSType::Int, IntValue(v));
        return true;
    }
    case Op::ShiftLeft:
    case Op::ShiftRight:
    case Op::BitAnd:
    case Op::BitXor:
    case Op::BitOr: {
        // Only two int constants fold; any other pair the table lets through is left to run time.
        if (l->subkind != IntConstant || r->subkind != IntConstant)
            return false;
        int32_t v = 0;
        switch (code) {
        case Op::ShiftLeft:
            // The count is cut to its low five bits, since shifting by 32 or more is undefined in
            // C++: 1 << 33 becomes 1 << 1, which is 2.
            v = int32_t(a << (b & 31));
            break;
        case Op::ShiftRight:
            // Uses the signed value so that the sign is kept: -8 >> 1 gives -4, where the unsigned
            // copy would give a large positive number.
            v = l->value.i >> (b & 31);
            break;
        case Op::BitAnd:
            v = int32_t(a & b);
            break;
        case Op::BitXor:
            v = int32_t(a ^ b);
            break;
        default:
            v = int32_t(a | b);
            break;
        }
        MakeConstant(n, GSType::Int, IntValue(v));
        return true;
    }
    case Op::Less:
    case Op::Greater:
    case Op::LessEqual:
    case Op::GreaterEqual:
    case Op::Equal:
    case Op::NotEqual: {
        if (anyString)
            return false;
        // One three-way result serves all six operators: -1 for less, 0 for equal, 1 for greater.
        // The extra value 2 fails every test except not-equal.
        int c;
        if (anyFloat) {
            const float x = AsFloat(l);
            const float y = AsFloat(r);
            c = x < y ? -1 : (x > y ? 1 : 0);
            if (std::isnan(x) || std::isnan(y))
                c = 2; // unordered: only != holds
        } else {
            c = l->value.i < r->value.i ? -1 : (l->value.i > r->value.i ? 1 : 0);
        }
        bool v = false;
        switch (code) {
        case Op::Less:
            v = c == -1;
            break;
        case Op::Greater:
            v = c == 1;
            break;
        case Op::LessEqual:
            v = c == -1 || c == 0;
            break;
        case Op::GreaterEqual:
            v = c == 1 || c == 0;
            break;
        case Op::Equal:
            v = c == 0;
            break;
        default:
            v = c != 0;
            break;
        }
        MakeConstant(n, GSType::Bool, IntValue(v ? 1 : 0));
        return true;
    }
    case Op::LogicalAnd:
        // Strings are allowed here, unlike in the cases above, because Truth gives them a value:
        // "a" && 0 folds to false.
        MakeConstant(n, GSType::Bool, IntValue(Truth(l) && Truth(r) ? 1 : 0));
        return true;
    case Op::LogicalOr:
        MakeConstant(n, GSType::Bool, IntValue(Truth(l) || Truth(r) ? 1 : 0));
        return true;
    default:
        return false;
    }
}

// Resolves the right side of a dot in the class of the left side. A variable gets its type and
// slot here, a define turns into a constant, and a function is only prepared for CheckCall.
bool GSChecker::CheckMember(GSParseNode* n)
{
    GSParseNode* object = n->child0;
    GSParseNode* member = n->child1;
    if (!object || !member)
        return false;
    const int32_t t = object->type;
    // The array types are tested as a range, so their numeric order in GSType matters.
    if (!(t == GSType::String || t == GSType::Object || (t >= GSType::VoidArray && t <= GSType::ObjectArray) ||
          t == GSType::Null)) {
        Error(n->line, ". operator cannot be used on a non-reference type, line %d.", n->line);
        return false;
    }
    if (!object->className) {
        Error(n->line, "unknown object class for '.' operator, line %d.", n->line);
        return false;
    }
    GSClassSymbol* c = ClassNamed(object->className);
    if (!c) {
        PlainError("Internal compiler error");
        return false;
    }
    // Parents are resolved before the lookup so that inherited members can be found; units that
    // are only declared skip this.
    if (m_full)
        m_table.ResolveParents(c);
    // True when the left side is the class name itself, as in Foo.x. For a static variable f of
    // class Foo the flag is set as well, but the text "f" differs from "Foo".
    const bool named = object->Is(Expression, Identifier) && (object->flags & GSSpecifier::Static) &&
                       object->className && std::strcmp(object->className, object->value.text) == 0;
    const bool isStatic = (c->flags & GSSpecifier::Static) != 0;
    GSSymbol* m = m_table.Lookup(member->value.text, c, false, true);
    const bool callTarget = n->back && n->back->Is(Expression, Call) && n->back->child0 == n;
    if (m && m->symbolKind == kVariableSymbol) {
        // Access is reported without returning, so the member still gets its type and no follow-on
        // errors arise from an untyped node.
        if (!(m->flags & GSSpecifier::Public) && c != m_class)
            Error(n->line, "member %s not public in object %s, line %d.", member->value.text, c->name, n->line);
        // Comes before the static test, so a define can be read through the name of a class that
        // is not static: it needs no object.
        if (m->flags & GSSpecifier::Define) {
            MakeConstant(n, m->type, m->defineValue);
            return true;
        }
        if (named && !isStatic) {
            Error(n->line, "%s is not a static class or variable within this class, line %d.", member->value.text,
                  n->line);
            return false;
        }
        n->type = member->type = m->type;
        // The slot is stored on the member node, the right child, while type, class and l-value
        // mark go on the dot node.
        CountSlotErrors(m_table.SlotOf(c, m, member->slot));
        n->className = static_cast<GSVariableSymbol*>(m)->className;
        n->flags |= LValue;
        return true;
    }
    if (named && !isStatic) {
        Error(n->line, "%s is not a static class or variable within this class, line %d.", c->name, n->line);
        return false;
    }
    // Whether the function exists is not decided here. The call is marked, and the dot node takes
    // the object's class, which is where CheckCall will search. The parent call must therefore be
    // checked after this node.
    if (callTarget) {
        n->back->flags |= CallOnObject;
        n->type = GSType::Object;
        n->className = c->name;
        return true;
    }
    Error(n->line, "member %s does not exist in object %s, line %d.", member->value.text, c->name, n->line);
    return false;
}

// Tests whether a value may be stored without a cast. If both sides name a class, the source's
// must derive from the destination's; going down from a base class needs an explicit cast, which
// CastCompatible allows.
bool GSChecker::CheckStore(GSParseNode* destination, GSParseNode* source, int line)
{
    if (!IsAssignable(destination->type, source->type)) {
        Error(line, "cannot cast from %s to %s, line %d.", std::string(TypeNameOf(source)).c_str(),
              TypeNameOf(destination), line);
        return false;
    }
    if (source->className && destination->className) {
        GSClassSymbol* c = ClassNamed(source->className);
        if (!c) {
            Error(line, "class %s not defined, line %d.", source->className, line);
            return false;
        }
        if (!m_table.IsDerivedFrom(c, destination->className, nullptr)) {
            Error(line, "cannot cast from object<%s> to object<%s>, line %d.", source->className,
                  destination->className, line);
            return false;
        }
    }
    return true;
}

bool GSChecker::CheckAssign(GSParseNode* n)
{
    GSParseNode* target = n->child0;
    GSParseNode* value = n->child1;
    if (!target || !value)
        return false;
    if (!CheckStore(target, value, n->line))
        return false;
    n->type = target->type;
    n->className = target->className;
    if (target->category != Expression || !(target->flags & LValue)) {
        // The type set above is withdrawn, so the failed assignment does not pass as a typed
        // value.
        n->type = GSType::None;
        Error(n->line, "illegal l-value for assignment, line %d.", n->line);
        return false;
    }
    return true;
}

// Tells whether a cast is possible and, through conversion, whether it changes anything. Overload
// choice counts these conversions, and ConvertArguments inserts a cast for each.
bool GSChecker::CastCompatible(int32_t sourceType, const char* sourceClass, int32_t targetType, const char* targetClass,
                               bool& conversion)
{
    // The name "object" stands for any object, so it is treated like having no class and fits
    // every class.
    if (sourceClass && std::strcmp(sourceClass, "object") == 0)
        sourceClass = nullptr;
    if (targetClass && std::strcmp(targetClass, "object") == 0)
        targetClass = nullptr;
    conversion = false;
    if (!IsAssignable(targetType, sourceType))
        return false;
    if (sourceClass && targetClass) {
        GSClassSymbol* s = ClassNamed(sourceClass);
        GSClassSymbol* t = ClassNamed(targetClass);
        if (!s || !t)
            return false;
        // Related in either direction is enough: with Dog derived from Animal, both Dog to Animal
        // and Animal to Dog pass, but two siblings do not.
        if (!m_table.IsDerivedFrom(s, targetClass, nullptr) && !m_table.IsDerivedFrom(t, sourceClass, nullptr))
            return false;
    }
    // Set when the types differ, when just one side names a class, or when the names differ. Dog
    // to Dog is none of these; Dog to Animal and Dog to plain object both count.
    conversion = sourceType != targetType || (!sourceClass != !targetClass) ||
                 (sourceClass && targetClass && std::strcmp(sourceClass, targetClass) != 0);
    return true;
}

bool GSChecker::CheckCast(GSParseNode* n)
{
    GSParseNode* operand = n->child0;
    GSParseNode* target = n->child1;
    if (!operand || !target)
        return false;
    bool conversion = false;
    // Only the verdict matters here; a cast that changes nothing is accepted like any other.
    if (!CastCompatible(operand->type, operand->className, target->type, target->className, conversion)) {
        if (operand->className && target->className)
            Error(target->line, "cannot cast from %s to %s, line %d.", operand->className, target->className,
                  target->line);
        else
            Error(target->line, "cannot cast from %s to %s, line %d.", std::string(TypeNameOf(operand)).c_str(),
                  TypeNameOf(target), target->line);
        return false;
    }
    n->type = target->type;
    n->className = target->className;
    return true;
}

bool GSChecker::CheckNew(GSParseNode* n)
{
    GSParseNode* spec = n->child0;
    if (!spec)
        return false;
    const int32_t created = spec->type;
    if ((created == GSType::Object || created == GSType::ObjectArray) && !spec->className) {
        Error(n->line, "cannot new unnamed object, line %d.", n->line);
        return false;
    }
    // The array part is a range over GSType values running from BoolArray to ObjectArray, so
    // reordering those values would change what can be created.
    const bool allowed = created == GSType::String || created == GSType::Object ||
                         (created >= GSType::BoolArray && created <= GSType::ObjectArray);
    if (!allowed) {
        Error(n->line, "cannot new type %s, line %d.", TypeName(created), n->line);
        return false;
    }
    // The size and constructor checks record failure and go on, so both can be reported for the
    // same expression.
    bool ok = true;
    if (created >= GSType::BoolArray && (!n->child1 || n->child1->type != GSType::Int)) {
        Error(n->line, "non-integral expression for new[], line %d.", n->line);
        ok = false;
    }
    if (n->child2) {
        Error(n->line, "constructors not yet supported, line %d.", n->line);
        ok = false;
    }
    // Only a single object has its class looked up; for an array of objects the class name alone
    // is enough at this point.
    if (created == GSType::Object) {
        GSSymbol* c = m_table.Lookup(spec->className, nullptr, true, false);
        if (!c || c->symbolKind != kClassSymbol) {
            Error(n->line, "cannot find class %s in this translation unit, line %d.", spec->className, n->line);
            return false;
        }
        if (c->flags & (GSSpecifier::Static | GSSpecifier::Game)) {
            Error(n->line, "cannot new static or game class, line %d.", n->line);
            return false;
        }
    }
    n->type = created;
    n->className = spec->className;
    return ok;
}

// Wraps each argument that needs a conversion in a cast to its parameter.
bool GSChecker::ConvertArguments(GSParseNode* call, const char* signature, bool reportExtra)
{
    size_t position = 0;
    std::string text;
    bool have = FirstParameter(signature, position, text);
    // Points at the link that leads to the current argument, so a cast can be put in front of the
    // first argument in the same way as any later one.
    GSParseNode** link = &call->child1;
    bool ok = true;
    for (GSParseNode* arg = *link; arg; arg = *link) {
        if (!have) {
            // Only the call from CheckInherited asks for this error. CheckCall has already
            // rejected candidates with fewer parameters than arguments.
            if (reportExtra) {
                Error(call->line, "Error in expression, line %d.", call->line);
                ok = false;
            }
            break;
        }
        std::string paramClass;
        const int32_t type = TypeFromText(text.c_str(), &paramClass);
        const char* cls = ParameterClass(type, paramClass);
        bool conversion = false;
        if (!CastCompatible(arg->type, arg->className, type, cls, conversion)) {
            Error(call->line, "Error in expression, line %d.", call->line);
            ok = false;
        } else if (conversion) {
            // Builds the target as a type specifier node, which is the shape CheckCast reads from
            // child1. The types are filled in by hand because the arguments have already been
            // checked.
            GSParseNode* target = m_unit.NewNode(Declaration, TypeSpecifier, type, arg->line);
            target->type = type;
            if (cls) {
                // cls points into paramClass, which ends with this turn of the loop, so the tree
                // needs a copy held by the unit.
                target->className = m_unit.CopyText(cls);
                target->child0 = m_unit.NewNode(Declaration, Name, -1, arg->line);
                target->child0->value.text = target->className;
            }
            GSParseNode* cast = m_unit.NewNode(Expression, Operator, Op::Cast, arg->line);
            cast->child0 = arg;
            cast->child1 = target;
            cast->type = type;
            cast->className = target->className;
            // The cast takes over the argument's place in the list and the argument becomes its
            // operand. Its own next link is cleared, or the rest of the list would hang below the
            // cast as well.
            cast->next = arg->next;
            cast->back = arg->back;
            arg->next = nullptr;
            arg->back = cast;
            *link = cast;
            // Goes on from the cast, because the argument's next link is now null and the loop
            // would end early.
            arg = cast;
        }
        link = &arg->next;
        have = NextParameter(signature, position, text);
    }
    return ok;
}

// Binds to the function being compiled without any overload choice, so the arguments are matched
// against that function's own parameters.
bool GSChecker::CheckInherited(GSParseNode* n)
{
    if (n->flags & CallOnObject) {
        Error(n->line, "'inherited' can only be used on current function, line %d.", n->line);
        return false;
    }
    GSFunctionSymbol* f = m_function;
    if (!f) {
        Error(n->line, "internal compiler error while parsing 'inherited', line %d.", n->line);
        return false;
    }
    if (f->flags & (GSSpecifier::Native | GSSpecifier::Thread)) {
        Error(n->line, "'inherited' can not be used on native or thread function, line %d.", n->line);
        return false;
    }
    CountSlotErrors(m_table.SlotOf(m_class, f, n->slot));
    // The node's value changes meaning here: from now on it holds the argument count of the
    // function called.
    n->value.i = f->argumentCount;
    n->flags |= f->flags;
    n->type = f->type;
    n->className = f->className;
    f->inheritedCalled = true;
    return ConvertArguments(n, f->name, true);
}

// Gathers the functions of that name, picks the one needing the fewest conversions, records its
// slot, type and flags on the node, and finally wraps arguments in casts. CheckMember must have
// run first for calls on an object, as it sets the mark and the class used here.
bool GSChecker::CheckCall(GSParseNode* n)
{
    const char* name = CalleeName(n);
    if (!name) {
        PlainError("Internal compiler error.");
        return false;
    }
    // A call without an object searches the current class; one on an object switches to the class
    // of the left side.
    GSClassSymbol* c = m_class;
    const bool onObject = (n->flags & CallOnObject) != 0;
    if (onObject) {
        const char* className = n->child0 ? n->child0->className : nullptr;
        if (!className) {
            PlainError("Undeclared identifier, line %d", n->line);
            return false;
        }
        c = ClassNamed(className);
        if (!c) {
            PlainError("Internal compiler error.");
            return false;
        }
    }
    if (c && m_full)
        m_table.ResolveParents(c);
    const int argc = CountList(n->child1);
    if (std::strcmp(name, "inherited") == 0)
        return CheckInherited(n);

    // Static, so that 1024 pointers do not sit on the stack. Each call overwrites the array, so
    // its contents hold only until the next one and must not be kept.
    static GSFunctionSymbol* candidates[kCandidates];
    const int count = c ? m_table.FindFunctions(c, name, candidates, kCandidates, argc, true) : 0;
    GSFunctionSymbol* best = nullptr;
    int bestConversions = 0;
    int exact = 0;
    for (int i = 0; i < count; ++i) {
        GSFunctionSymbol* f = candidates[i];
        size_t position = 0;
        std::string text;
        // A function symbol's name carries its parameter list, so the parameter types are read
        // from the text in step with the arguments.
        bool have = FirstParameter(f->name, position, text);
        int conversions = 0;
        bool fits = true;
        for (GSParseNode* arg = n->child1; arg; arg = arg->next) {
            if (!have) {
                fits = false;
                break;
            }
            std::string paramClass;
            const int32_t type = TypeFromText(text.c_str(), &paramClass);
            bool conversion = false;
            if (!CastCompatible(arg->type, arg->className, type, ParameterClass(type, paramClass), conversion)) {
                fits = false;
                break;
            }
            conversions += conversion ? 1 : 0;
            have = NextParameter(f->name, position, text);
        }
        if (!fits)
            continue;
        // Skips a version that the best candidate overrides: same full name, owned by a base
        // class. With Run(int) in Child and in its parent Base, and Child's found first, Base's is
        // not counted, so the call is not called ambiguous.
        if (best && std::strcmp(f->name, best->name) == 0 && best->owner && f->owner &&
            m_table.IsDerivedFrom(static_cast<GSClassSymbol*>(best->owner), f->owner->name, nullptr) &&
            best->owner != f->owner)
            continue; // an overridden version of the best
        // Fewer conversions win and a tie keeps the earlier candidate. For an int argument,
        // Put(int) needs 0 and Put(float) needs 1 if it fits at all, so Put(int) is taken.
        if (!best || conversions < bestConversions) {
            best = f;
            bestConversions = conversions;
        }
        if (conversions == 0)
            ++exact;
    }
    // Lists every function found under the name, including those whose parameters did not fit.
    auto couldBe = [&]() {
        for (int i = 0; i < count; ++i)
            Error(n->line, "(could be %s in %s)", candidates[i]->name,
                  candidates[i]->owner ? candidates[i]->owner->name : "<null>");
    };
    if (!best) {
        if (onObject)
            Error(n->line, "function %s not declared in class %s or derivative, line %d.", name, c->name, n->line);
        else
            Error(n->line, "function %s not declared, line %d.", name, n->line);
        couldBe();
        return false;
    }
    // Only exact matches make a call ambiguous; ties among converted ones are settled silently by
    // order. The best is still used, so the node gets a type.
    if (exact > 1) {
        Error(n->line, "function call %s is ambiguous, line %d.", name, n->line);
        couldBe();
    }
    CountSlotErrors(m_table.SlotOf(c, best, n->slot));
    n->value.i = best->argumentCount;
    n->flags |= best->flags;
    // No class can override the function here, so the call itself is marked final. c cannot be
    // null at this point, since a candidate was found in it.
    if (c->flags & (GSSpecifier::Final | GSSpecifier::Static))
        n->flags |= GSSpecifier::Final;
    n->type = best->type;
    n->className = best->className;
    const char* owner = best->owner && best->owner->symbolKind == kClassSymbol ? best->owner->name : nullptr;
    // Reported without failing the check; inside the same class, a call through an object may
    // reach functions that are not public.
    if (onObject && !(best->flags & GSSpecifier::Public) && c != m_class) {
        if (owner)
            Error(n->line, "function %s not public in object %s, line %d.", name, owner, n->line);
        else
            Error(n->line, "function %s not public, line %d.", name, n->line);
    }
    if (best->flags & GSSpecifier::Obsolete) {
        if (owner)
            m_unit.ReportAtLine(false, true, n->line, "function %s is obsolete in object %s.", name, owner);
        else
            m_unit.ReportAtLine(false, true, n->line, "function %s is obsolete.", name);
    }
    // With an exact match the best candidate needs no conversion, so the arguments can stay as
    // they are.
    if (exact == 0)
        return ConvertArguments(n, best->name, false);
    return true;
}

} // namespace GSCompiler
