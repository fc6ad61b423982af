/*
 * Checks the type and operator helpers directly on codes, texts and hand-made nodes, without a
 * scanner or parser. The tables list the combinations where the rules are least regular, such as
 * bool, null and array operands.
 */
#include <gtest/gtest.h>

#include <string>

#include "parser/GSParseNode.h"
#include "types/GSTypes.h"

namespace {

using namespace GSCompiler;
namespace T = GSType;
namespace O = GSOperator;

TEST(GSTypesTest, NamesAndTextsOfTypes)
{
    EXPECT_STREQ(TypeName(T::Void), "void");
    EXPECT_STREQ(TypeName(T::ObjectArray), "object[]");
    EXPECT_STREQ(TypeName(T::None), "");
    EXPECT_STREQ(TypeName(T::Null), "null");
    // Null is the highest type code, so 14 is the first one out of range.
    EXPECT_STREQ(TypeName(14), "illegal type");
    EXPECT_STREQ(TypeNameOf(nullptr), "illegal type");

    std::string cls;
    EXPECT_EQ(TypeFromText("Train[]", &cls), T::ObjectArray);
    EXPECT_EQ(cls, "Train");
    EXPECT_EQ(TypeFromText("Train", &cls), T::Object);
    EXPECT_EQ(cls, "Train");
    // With nowhere to put the class name, an unknown word can't be reported as an object type.
    EXPECT_EQ(TypeFromText("Train", nullptr), T::None);
    EXPECT_EQ(TypeFromText("int[]", &cls), T::IntArray);
    // The name is filled in for built-in types as well, with the brackets removed.
    EXPECT_EQ(cls, "int");
    EXPECT_EQ(TypeFromText("null", nullptr), T::Null);

    GSParseNode n;
    n.type = T::ObjectArray;
    n.className = "Car";
    EXPECT_STREQ(TypeNameOf(&n), "Car[]");
}

TEST(GSTypesTest, SpecifierAndOperatorTexts)
{
    // The output follows a fixed order, not the order in which the bits are combined.
    EXPECT_STREQ(SpecifierText(GSSpecifier::Define | GSSpecifier::Secured), "secured define ");
    EXPECT_STREQ(SpecifierText(GSSpecifier::Public | GSSpecifier::Obsolete | GSSpecifier::Constructor),
                 "public constructor obsolete ");
    EXPECT_STREQ(SpecifierText(0), "");
    EXPECT_STREQ(OperatorText(O::Range), "[,]");
    EXPECT_STREQ(OperatorText(O::LogicalAnd), "and");
    EXPECT_STREQ(OperatorText(O::New), "new");
    // The operator texts have 35 entries, coded 0 to 34.
    EXPECT_STREQ(OperatorText(35), "");
    EXPECT_TRUE(IsUnaryOperator(O::Cast));
    EXPECT_FALSE(IsUnaryOperator(O::Member));
    EXPECT_TRUE(IsFoldableOperator(O::LogicalOr));
    EXPECT_FALSE(IsFoldableOperator(O::PreIncrement));
}

TEST(GSTypesTest, ResultTables)
{
    struct Case
    {
        int32_t op, left, right, result;
    };
    // Bool joins strings, comparisons and logic but not arithmetic: bool + int has no result,
    // while bool + string is a string. Null may be compared with references but is no truth value.
    // Arrays compare only with their own type or null. None as the result means that the operands
    // don't fit.
    const Case cases[] = {
        {O::Add, T::Bool, T::Int, T::None},
        {O::Add, T::Bool, T::String, T::String},
        {O::Add, T::String, T::Float, T::String},
        {O::Add, T::Int, T::Float, T::Float},
        {O::Remainder, T::Float, T::Float, T::Float},
        {O::Subtract, T::String, T::Int, T::None},
        {O::ShiftLeft, T::Int, T::Float, T::None},
        {O::Equal, T::Null, T::Null, T::Bool},
        {O::Equal, T::Bool, T::String, T::Bool},
        {O::Equal, T::VoidArray, T::VoidArray, T::None},
        {O::Less, T::IntArray, T::Null, T::Bool},
        {O::Less, T::IntArray, T::FloatArray, T::None},
        {O::Equal, T::Object, T::Null, T::Bool},
        {O::LogicalAnd, T::Null, T::Bool, T::None},
        {O::LogicalOr, T::IntArray, T::Object, T::Bool},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BinaryResultType(c.op, c.left, c.right), c.result) << c.op << " " << c.left << " " << c.right;
    EXPECT_EQ(UnaryResultType(O::Not, T::StringArray), T::Bool);
    EXPECT_EQ(UnaryResultType(O::Not, T::VoidArray), T::None);
    EXPECT_EQ(UnaryResultType(O::UnaryMinus, T::Float), T::Float);
    EXPECT_EQ(UnaryResultType(O::BitNot, T::Float), T::None);
    EXPECT_EQ(UnaryResultType(O::PostIncrement, T::Bool), T::None);

    // Assignment converts freely among bool, int and float, but an array accepts only its own type
    // or null.
    EXPECT_TRUE(IsAssignable(T::Float, T::Bool));
    EXPECT_TRUE(IsAssignable(T::String, T::Null));
    EXPECT_FALSE(IsAssignable(T::Object, T::String));
    EXPECT_FALSE(IsAssignable(T::IntArray, T::FloatArray));
    EXPECT_FALSE(IsAssignable(T::Void, T::Void));

    GSParseNode v;
    // IsIndexable looks at the category first, so without this line both checks would be false
    // whatever the type.
    v.category = GSNode::Expression;
    v.type = T::VoidArray;
    EXPECT_FALSE(IsIndexable(&v));
    v.type = T::String;
    EXPECT_TRUE(IsIndexable(&v));
}

TEST(GSTypesTest, SignatureParsing)
{
    std::string name;
    EXPECT_TRUE(NameFromSignature("$void@Str::TrimLeft(string,string)", name));
    EXPECT_EQ(name, "TrimLeft");
    // Without the :: there is nothing to anchor the name, and the call fails.
    EXPECT_FALSE(NameFromSignature("TrimLeft(string)", name));
    size_t at = 0;
    std::string p;
    // In ::f(int,Foo[]) the first type starts at 4 and leaves the position at 8. The second ends
    // at 13 and leaves it at 14, the length of the text, so the third call fails.
    ASSERT_TRUE(FirstParameter("::f(int,Foo[])", at, p));
    EXPECT_EQ(p, "int");
    ASSERT_TRUE(NextParameter("::f(int,Foo[])", at, p));
    EXPECT_EQ(p, "Foo[]");
    EXPECT_FALSE(NextParameter("::f(int,Foo[])", at, p));
    EXPECT_FALSE(FirstParameter("::f()", at, p));
}

} // namespace
