#pragma once
// The compiler's shared vocabulary: type codes and their names, declaration
// specifier bits, operator codes with their texts and result-type tables,
// assignment compatibility, and the function signature text that names
// functions in symbol tables, libraries and the native registry
// ("$void@Str::TrimLeft(string,string)"). Constant data and pure functions,
// except the two texts built in process-wide buffers (TypeNameOf of a class
// array, SpecifierText), which the next call overwrites.

#include <cstdint>
#include <string>

struct GSParseNode;

namespace GSType {
enum : int32_t
{
    Void = 0,
    Bool = 1,
    Int = 2,
    Float = 3,
    String = 4,
    Object = 5,
    VoidArray = 6,
    BoolArray = 7,
    IntArray = 8,
    FloatArray = 9,
    StringArray = 10,
    ObjectArray = 11,
    None = 12,
    Null = 13,
};
constexpr int32_t kArrayOffset = 6;
} // namespace GSType

namespace GSSpecifier {
enum : uint32_t
{
    Public = 0x1,
    Native = 0x2,
    Static = 0x4,
    Final = 0x8,
    Thread = 0x10,
    Constructor = 0x20,
    Game = 0x40,
    Define = 0x80,
    Secured = 0x100,
    Mandatory = 0x200,
    Obsolete = 0x400,
    All = 0x7FF,
};
} // namespace GSSpecifier

namespace GSOperator {
enum : int32_t
{
    PostDecrement = 0,
    PostIncrement = 1,
    Member = 2,
    UnaryPlus = 3,
    UnaryMinus = 4,
    Not = 5,
    BitNot = 6,
    PreDecrement = 7,
    PreIncrement = 8,
    Range = 9,
    Index = 10,
    Cast = 11,
    Multiply = 12,
    Divide = 13,
    Remainder = 14,
    Add = 15,
    Subtract = 16,
    ShiftLeft = 17,
    ShiftRight = 18,
    Less = 19,
    Greater = 20,
    LessEqual = 21,
    GreaterEqual = 22,
    Equal = 23,
    NotEqual = 24,
    BitAnd = 25,
    BitXor = 26,
    BitOr = 27,
    LogicalAnd = 28,
    LogicalOr = 29,
    Assign = 30,
    Size = 31,
    IsClass = 32,
    Copy = 33,
    New = 34,
    Count = 35,
};
} // namespace GSOperator

namespace GSCompiler {

const char* TypeName(int32_t type);
// "illegal type" for no node; a class name (with "[]" for object[]) when the
// node has one; else TypeName of the node's type.
const char* TypeNameOf(const GSParseNode* node);
// Codes 0-11 and "null" exactly; any other text is a class (11 with "[]",
// else 5). className, when given, receives the text without a trailing "[]";
// without it a plain class name gives 12.
int32_t TypeFromText(const char* text, std::string* className);
const char* OperatorText(int32_t code);
const char* SpecifierText(uint32_t bits);

bool IsUnaryOperator(int32_t code);
bool IsFoldableOperator(int32_t code);
bool HasResultTable(int32_t code);
// The result type of an operator with a table; None (12) for an illegal pair.
int32_t UnaryResultType(int32_t code, int32_t operand);
int32_t BinaryResultType(int32_t code, int32_t left, int32_t right);
// May a value of the source type be stored into the destination type?
bool IsAssignable(int32_t destination, int32_t source);

bool IsIndexable(const GSParseNode* node);
bool IsValueType(int32_t type);
bool IsReferenceType(int32_t type);
bool SameType(const GSParseNode* a, const GSParseNode* b);
bool SameType(const GSParseNode* a, int32_t type, const char* className);
bool IsMemberAccess(const GSParseNode* node);
bool IsValueDiscarded(GSParseNode* node, bool mark);
const char* CalleeName(const GSParseNode* call);

// Signature text of a FunctionDefinition or FunctionPrototype node; empty for
// any other node.
std::string SignatureText(const GSParseNode* function, bool withReturn, const char* className, bool declaredTypeNames);
// The text between "::" and the following "("; false when either is missing.
bool NameFromSignature(const char* signature, std::string& name);
// Parameter texts one by one: position starts at 0; false when the text
// there is empty (so "()" has none).
bool FirstParameter(const char* signature, size_t& position, std::string& type);
bool NextParameter(const char* signature, size_t& position, std::string& type);

} // namespace GSCompiler
