/*
 * Holds the compiler's rules about types and operators: their texts, the result type of each
 * operation, what may be assigned or compared, and the text form of function signatures. Types and
 * operators are plain integers that index the text tables and are tested by range, so the order of
 * the codes matters throughout. The result functions answer None when the operands don't fit,
 * which leaves reporting to the caller. Signatures are written by SignatureText and taken apart
 * again by NameFromSignature, FirstParameter and NextParameter, so these four must agree on the
 * format.
 */
#include "types/GSTypes.h"

#include <cstring>

#include "parser/GSParseNode.h"

namespace GSCompiler {

namespace {

using namespace GSType;

// Indexed by type code. The five basic types and object come first, then the arrays, then None at
// 12 and Null at 13; the range checks below depend on this order.
const char* const kTypeNames[14] = {"void",   "bool",  "int",     "float",    "string",   "object", "void[]",
                                    "bool[]", "int[]", "float[]", "string[]", "object[]", "",       "null"};

// Indexed by operator code. Some texts occur twice, since the two forms of -- and ++ and the unary
// and binary + and - have codes of their own, so a text doesn't identify an operator.
const char* const kOperatorTexts[GSOperator::Count] = {
    "--", "++", ".", "+",  "-",  "!",  "~",  "--", "++", "[,]", "[]",  "()", "*", "/",    "%",       "+",    "-",  "<<",
    ">>", "<",  ">", "<=", ">=", "==", "!=", "&",  "^",  "|",   "and", "or", "=", "size", "isclass", "copy", "new"};

// Each text ends in a space, so SpecifierText can simply append the entries that apply.
struct SpecifierName
{
    uint32_t bit;
    const char* text;
};
// Dump order: secured comes before define.
const SpecifierName kSpecifierOrder[] = {
    {GSSpecifier::Public, "public "},    {GSSpecifier::Native, "native "},
    {GSSpecifier::Static, "static "},    {GSSpecifier::Final, "final "},
    {GSSpecifier::Thread, "thread "},    {GSSpecifier::Constructor, "constructor "},
    {GSSpecifier::Game, "game "},        {GSSpecifier::Secured, "secured "},
    {GSSpecifier::Define, "define "},    {GSSpecifier::Mandatory, "mandatory "},
    {GSSpecifier::Obsolete, "obsolete "}};

bool IsNumber(int32_t t)
{
    return t == Int || t == Float;
}
bool IsScalar(int32_t t)
{
    return t == Bool || t == Int || t == Float;
}
// The range begins just above VoidArray, which thereby stays out of comparisons, logic, indexing
// and assignment.
bool IsComparableArray(int32_t t)
{
    return t >= BoolArray && t <= ObjectArray;
}
// Operands the logical operators and "!" accept.
bool IsTruthValue(int32_t t)
{
    return (t >= Bool && t <= Object) || IsComparableArray(t);
}

// Int is kept only when both sides are Int; a Float on either side makes the result Float. Bool
// isn't a number here, so Bool with Int gives None.
int32_t ArithmeticResult(int32_t l, int32_t r)
{
    if (!IsNumber(l) || !IsNumber(r))
        return None;
    return (l == Int && r == Int) ? Int : Float;
}

// Tells whether two operand types may meet in a comparison, equality and ordering alike. The rule
// is symmetric, so a case with Null on the right has its mirror with Null on the left.
bool Comparable(int32_t l, int32_t r)
{
    // Any two of Bool, Int, Float and String may be compared, mixed pairs such as Bool with String
    // included.
    const bool lBasic = l >= Bool && l <= String;
    const bool rBasic = r >= Bool && r <= String;
    if (lBasic && rBasic)
        return true;
    if ((l == String && r == Null) || (l == Null && r == String))
        return true;
    if (l == Object && (r == Object || r == Null))
        return true;
    if (IsComparableArray(l) && (r == l || r == Null))
        return true;
    if (l == Null && (r == Object || IsComparableArray(r) || r == Null))
        return true;
    return false;
}

const char* ClassNameTail(const char* className, int32_t type)
{
    // The buffer is reused, so an array name returned earlier changes with the next such call.
    // Copy the result before asking for another, as SignatureText does by turning it into a
    // std::string.
    static std::string buffer;
    if (type != ObjectArray)
        return className;
    buffer = className;
    buffer += "[]";
    return buffer.c_str();
}

} // namespace

const char* TypeName(int32_t type)
{
    // The table holds entries for 0 to Null only, so this check keeps other codes from reading
    // outside it.
    if (type < 0 || type > Null)
        return "illegal type";
    return kTypeNames[type];
}

const char* TypeNameOf(const GSParseNode* node)
{
    if (!node)
        return "illegal type";
    // A class name says more than the generic object and therefore wins: an ObjectArray of class
    // Car reads Car[].
    if (node->className)
        return ClassNameTail(node->className, node->type);
    return TypeName(node->type);
}

// Turns a type as written into its code and, if className is given, the name without brackets:
// Train[] gives ObjectArray and Train. A word that is no built-in type is taken as a class name;
// whether such a class exists isn't checked here.
int32_t TypeFromText(const char* text, std::string* className)
{
    if (!text)
        return None;
    // The loop ends at ObjectArray, which keeps None's entry from being matched as a type; null is
    // handled after it.
    for (int32_t t = Void; t <= ObjectArray; ++t) {
        if (std::strcmp(text, kTypeNames[t]) == 0) {
            if (className) {
                *className = text;
                if (className->size() >= 2 && className->compare(className->size() - 2, 2, "[]") == 0)
                    className->resize(className->size() - 2);
            }
            return t;
        }
    }
    if (std::strcmp(text, "null") == 0)
        return Null;
    const bool array = std::strstr(text, "[]") != nullptr;
    // An array of an unknown class is still recognisable by its brackets, but a bare class name
    // without a place to store it yields None.
    if (!className)
        return array ? ObjectArray : None;
    *className = text;
    if (className->size() >= 2 && className->compare(className->size() - 2, 2, "[]") == 0)
        className->resize(className->size() - 2);
    return array ? ObjectArray : Object;
}

const char* OperatorText(int32_t code)
{
    if (code < 0 || code >= GSOperator::Count)
        return "";
    return kOperatorTexts[code];
}

const char* SpecifierText(uint32_t bits)
{
    // The result stays valid only until the next call, which clears and refills the same buffer.
    static std::string buffer;
    buffer.clear();
    for (const SpecifierName& s : kSpecifierOrder) {
        if (bits & s.bit)
            buffer += s.text;
    }
    return buffer.c_str();
}

bool IsUnaryOperator(int32_t code)
{
    // Codes 0, 1, 7 and 8 are the forms of -- and ++, 3 to 6 are unary plus, minus, ! and ~, and
    // 11 is the cast.
    switch (code) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
        return true;
    default:
        return false;
    }
}

// Covers the operators that compute a value without changing an operand: unary 3 to 6, and binary
// 12 to 29, from * to or. The -- and ++ forms and assignment fall outside.
bool IsFoldableOperator(int32_t code)
{
    return (code >= 3 && code <= 6) || (code >= 12 && code <= 29);
}

// True for exactly the codes that UnaryResultType or BinaryResultType has a case for. A new case
// there needs a matching change here.
bool HasResultTable(int32_t code)
{
    if (code < 0 || code >= GSOperator::Count)
        return false;
    return !(code == 2 || code == 9 || code == 10 || code == 11 || code >= 30);
}

// Steps and signs keep the operand's type, so Float stays Float. The operator ! turns any truth
// value, strings and arrays included, into Bool.
int32_t UnaryResultType(int32_t code, int32_t t)
{
    switch (code) {
    case GSOperator::PostDecrement:
    case GSOperator::PostIncrement:
    case GSOperator::PreDecrement:
    case GSOperator::PreIncrement:
    case GSOperator::UnaryPlus:
    case GSOperator::UnaryMinus:
        return IsNumber(t) ? t : None;
    case GSOperator::Not:
        return IsTruthValue(t) ? Bool : None;
    case GSOperator::BitNot:
        return t == Int ? Int : None;
    default:
        return None;
    }
}

int32_t BinaryResultType(int32_t code, int32_t l, int32_t r)
{
    switch (code) {
    case GSOperator::Multiply:
    case GSOperator::Divide:
    case GSOperator::Remainder:
    case GSOperator::Subtract:
        return ArithmeticResult(l, r);
    case GSOperator::Add:
        // The string cases come first because ArithmeticResult rejects strings. One String operand
        // is enough if the other is Bool, Int, Float or String; String with Null passes both tests
        // and ends as None.
        if (l == String && (IsScalar(r) || r == String))
            return String;
        if (r == String && IsScalar(l))
            return String;
        return ArithmeticResult(l, r);
    case GSOperator::ShiftLeft:
    case GSOperator::ShiftRight:
    case GSOperator::BitAnd:
    case GSOperator::BitXor:
    case GSOperator::BitOr:
        // Unlike arithmetic, shifts and bit operators don't widen: a Float on either side gives
        // None.
        return (l == Int && r == Int) ? Int : None;
    case GSOperator::Less:
    case GSOperator::Greater:
    case GSOperator::LessEqual:
    case GSOperator::GreaterEqual:
    case GSOperator::Equal:
    case GSOperator::NotEqual:
        return Comparable(l, r) ? Bool : None;
    case GSOperator::LogicalAnd:
    case GSOperator::LogicalOr:
        return (IsTruthValue(l) && IsTruthValue(r)) ? Bool : None;
    default:
        return None;
    }
}

// Tells whether a source value may go into a destination of the given type. Only type codes are
// compared, so for objects the classes themselves play no part in the answer.
bool IsAssignable(int32_t destination, int32_t source)
{
    switch (destination) {
    case Bool:
    case Int:
    case Float:
        return IsScalar(source);
    case String:
        // A String destination takes Bool, Int and Float too, but the reverse isn't allowed: the
        // numeric destinations above accept no String.
        return IsScalar(source) || source == String || source == Null;
    case Object:
        return source == Object || source == Null;
    case BoolArray:
    case IntArray:
    case FloatArray:
    case StringArray:
    case ObjectArray:
        return source == destination || source == Null;
    // Null as the destination accepts the reference types, but neither Bool, Int and Float nor
    // another Null.
    case Null:
        return source == String || source == Object || IsComparableArray(source);
    default:
        return false;
    }
}

bool IsIndexable(const GSParseNode* node)
{
    if (!node || node->category != GSNode::Expression)
        return false;
    // Strings can be indexed like arrays, and so can a value of type Null, while VoidArray can't.
    return node->type == String || IsComparableArray(node->type) || node->type == Null;
}

bool IsValueType(int32_t type)
{
    return type != Void && type != VoidArray && type != None;
}

bool IsReferenceType(int32_t type)
{
    return type == String || type == Object || IsComparableArray(type) || type == Null;
}

// Tells whether a node has the given type, and for Object also the given class. It is stricter
// than IsAssignable: Int and Float differ here.
bool SameType(const GSParseNode* a, int32_t type, const char* className)
{
    if (!a)
        return false;
    // Null and Object match in either direction whatever the class. This goes before the plain
    // comparison, which would reject the pair.
    if ((a->type == Null && type == Object) || (a->type == Object && type == Null))
        return true;
    if (a->type != type)
        return false;
    if (type == Object) {
        // Two objects without a class name are the same type, but a named and an unnamed one are
        // not.
        if (!a->className || !className)
            return !a->className && !className;
        return std::strcmp(a->className, className) == 0;
    }
    // Class names are compared for Object alone, so two ObjectArray types match whatever their
    // element classes.
    return true;
}

bool SameType(const GSParseNode* a, const GSParseNode* b)
{
    if (!b)
        return false;
    return SameType(a, b->type, b->className);
}

bool IsMemberAccess(const GSParseNode* node)
{
    return node && node->Is(GSNode::Expression, GSNode::Operator) && node->subkind == GSOperator::Member;
}

// Answers whether nothing uses the node's value. With mark set it also records ValueUsedMark on
// the node, but only if the value was discarded; other nodes stay untouched.
bool IsValueDiscarded(GSParseNode* node, bool mark)
{
    if (!node || !(node->flags & GSNode::ValueDiscarded))
        return false;
    if (mark)
        node->flags |= GSNode::ValueUsedMark;
    return true;
}

const char* CalleeName(const GSParseNode* call)
{
    if (!call)
        return nullptr;
    // Operators are accepted besides calls because some, such as size, are written like a call and
    // keep what they apply to at child0.
    if (!(call->Is(GSNode::Expression, GSNode::Call) || call->Is(GSNode::Expression, GSNode::Operator)))
        return nullptr;
    const GSParseNode* callee = call->child0;
    if (!callee)
        return nullptr;
    if (callee->Is(GSNode::Expression, GSNode::Identifier))
        return callee->value.text;
    // For a member access the name on the right counts, so a.Run() gives Run. The text belongs to
    // the node and isn't copied.
    if (IsMemberAccess(callee) && callee->child1)
        return callee->child1->value.text;
    return nullptr;
}

// Writes a function as $return@Class::Name(type,type), with the $ and @ parts optional. With
// declared names, void Init(int a, Foo[] b) in Train gives $void@Train::Init(int,Foo[]); without
// them Foo[] becomes object[]. A node that isn't a function gives an empty text.
std::string SignatureText(const GSParseNode* function, bool withReturn, const char* className, bool declaredTypeNames)
{
    std::string text;
    if (!function || function->category != GSNode::Declaration ||
        (function->kind != GSNode::FunctionDefinition && function->kind != GSNode::FunctionPrototype))
        return text;
    auto typeText = [&](const GSParseNode* spec) -> std::string {
        if (!spec)
            return TypeName(GSType::None);
        if (declaredTypeNames) {
            // The class name recorded on the type node is preferred. Failing that, the name
            // written in the source is taken from child0 and gets its brackets back if the type is
            // an array.
            if (spec->className)
                return ClassNameTail(spec->className, spec->subkind);
            if (spec->child0 && spec->child0->value.text) {
                std::string name = spec->child0->value.text;
                if (spec->subkind == ObjectArray)
                    name += "[]";
                return name;
            }
        }
        return TypeName(spec->subkind);
    };
    if (withReturn && function->child0) {
        text += '$';
        text += typeText(function->child0);
    }
    if (className) {
        text += '@';
        text += className;
    }
    // Written even without a class, because NameFromSignature looks for it to find the start of
    // the name.
    text += "::";
    if (function->child1 && function->child1->value.text)
        text += function->child1->value.text;
    text += '(';
    bool first = true;
    for (const GSParseNode* p = function->child2; p; p = p->next) {
        if (!first)
            text += ',';
        first = false;
        text += typeText(p->child0);
    }
    text += ')';
    return text;
}

// Takes the text between the :: and the next parenthesis, so $void@Str::TrimLeft(string,string)
// gives TrimLeft. On failure name keeps its old value.
bool NameFromSignature(const char* signature, std::string& name)
{
    if (!signature)
        return false;
    const char* colons = std::strstr(signature, "::");
    if (!colons)
        return false;
    const char* open = std::strchr(colons + 2, '(');
    if (!open)
        return false;
    name.assign(colons + 2, size_t(open - colons - 2));
    return true;
}

// Reads the type that starts at position and moves position past the comma or parenthesis behind
// it. Start with FirstParameter and pass the same position on with each call.
bool NextParameter(const char* signature, size_t& position, std::string& type)
{
    if (!signature)
        return false;
    const size_t length = std::strlen(signature);
    if (position >= length)
        return false;
    size_t end = position;
    while (end < length && signature[end] != ',' && signature[end] != ')')
        ++end;
    // An empty stretch means there is no parameter, which is how () ends at once.
    if (end == position)
        return false;
    type.assign(signature + position, end - position);
    // Stepping over the closing parenthesis puts position at the end of the text, so the length
    // check above stops the next call.
    position = end < length ? end + 1 : end;
    return true;
}

bool FirstParameter(const char* signature, size_t& position, std::string& type)
{
    if (!signature)
        return false;
    const char* open = std::strchr(signature, '(');
    if (!open)
        return false;
    // The position is set here from the opening parenthesis, so whatever value the caller passed
    // in doesn't matter.
    position = size_t(open - signature) + 1;
    return NextParameter(signature, position, type);
}

} // namespace GSCompiler
