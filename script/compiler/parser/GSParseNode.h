#pragma once
// One node of a GS parse tree. Nodes live in their translation unit's pool
// and are never freed one by one; the checks annotate them in place and the
// code generator walks them. Which child holds what depends on the category
// and kind (see the kind enums below).

#include <cstdint>

struct GSParseNode;

union GSNodeValue
{
    const char* text;  // names and string constants (in the unit's string pool)
    int32_t i;         // int and bool constants, a call's argument slot count
    float f;           // float constants
    GSParseNode* node; // break, continue, case, default, on: their target statement
    uint64_t raw;      // define values copied whole
};

namespace GSNode {

enum Category : int32_t
{
    Declaration = 0,
    Statement = 1,
    Expression = 2
};

enum DeclarationKind : int32_t
{
    FunctionDefinition = 0,
    FunctionPrototype = 1,
    Include = 2,
    ClassDeclaration = 3,
    VariableDeclaration = 4,
    Declarator = 5,
    TypeSpecifier = 6,
    Parameter = 7,
    Name = 8,
};

enum StatementKind : int32_t
{
    Return = 0,
    Break = 1,
    Continue = 2,
    Goto = 3,
    For = 4,
    While = 5,
    Switch = 6,
    If = 7,
    Default = 8,
    Case = 9,
    Label = 10,
    Compound = 11,
    Wait = 12,
    On = 13,
};

enum ExpressionKind : int32_t
{
    Operator = 0,
    Constant = 1,
    Identifier = 2,
    Call = 3,
    MemberName = 4,
    Me = 5,
    Null = 6,
};

// Constant kinds (the subkind of a Constant).
enum ConstantKind : int32_t
{
    BoolConstant = 0,
    IntConstant = 1,
    FloatConstant = 2,
    StringConstant = 3
};

// Node marks, above the eleven declaration specifier bits.
enum Mark : uint32_t
{
    MemberDeclaration = 0x800,
    FunctionBody = 0x1000,
    ValueDiscarded = 0x2000,
    LValue = 0x4000,
    CallOnObject = 0x8000,
    HasDefault = 0x10000,
    ValueUsedMark = 0x20000,
};

} // namespace GSNode

struct GSParseNode
{
    GSParseNode* child0 = nullptr;
    GSParseNode* child1 = nullptr;
    GSParseNode* child2 = nullptr;
    GSParseNode* child3 = nullptr;
    GSParseNode* next = nullptr;
    GSParseNode* back = nullptr;
    int32_t category = 0;
    GSNodeValue value{};
    int32_t kind = 0;
    int32_t subkind = -1;
    int32_t line = 0;
    uint32_t flags = 0;
    uint32_t slot = 0;
    int32_t type = 12;
    const char* className = nullptr;
    GSParseNode* caseChain = nullptr;
    void* jumpList = nullptr;
    // Parser bookkeeping: a node of this list's chain near its end, so long
    // lists are built in linear time. Always a node reachable through next.
    GSParseNode* listTail = nullptr;

    bool Is(int32_t cat, int32_t k) const { return category == cat && kind == k; }
};
