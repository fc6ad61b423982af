/*
 * Parses whole sources held in strings and checks the resulting node tree, the parse result and
 * the messages. Parsed does the work in its constructor: it sets up a scanner and a translation
 * unit, makes both current, runs the parser and detaches them again. The tests then walk the tree
 * from unit.root, where child0 to child3 lead down and next leads to the following sibling. What a
 * child slot means depends on the kind of node, so the tests also document the tree's layout. A
 * result of 0 is success, 1 a syntax or scanner error and 2 an exhausted parser stack.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/GSTranslationUnit.h"
#include "lexer/yyFlexLexer.h"
#include "parser/GSParser.h"
#include "types/GSTypes.h"

namespace {

using namespace GSNode;

// The unit is given a pointer to messages, so messages is declared first: it is then built before
// the unit and destroyed after it.
struct Parsed
{
    GSCompileMessageList messages;
    GSTranslationUnit unit{nullptr, &messages, true};
    // None of the tests expects -1, so it can't be mistaken for an expected outcome if the parse
    // was not reached.
    int result = -1;

    explicit Parsed(const std::string& source)
    {
        unit.SetSourceName("test.gs");
        std::istringstream in(source);
        yyFlexLexer lexer;
        yy_buffer_state* buffer = lexer.yy_create_buffer(&in, yyFlexLexer::kBufferSize);
        lexer.yy_switch_to_buffer(buffer);
        // Parse takes no arguments and works on the current scanner and unit, so both must be set
        // before the call. They are cleared afterwards because the scanner is a local that dies
        // with this constructor, while the tree lives on in unit.
        GSCompiler::SetCurrentScanner(&lexer);
        GSCompiler::SetCurrentUnit(&unit);
        result = GSCompiler::Parse();
        GSCompiler::SetCurrentScanner(nullptr);
        GSCompiler::SetCurrentUnit(nullptr);
        lexer.yy_delete_buffer(buffer);
    }
    // Tolerates an index past the end, so that a failing assertion can print the first message
    // even when there is none.
    std::string Text(size_t i) const { return i < messages.size() ? messages[i].text.Text() : "<none>"; }
};

// Length of a sibling list starting at n; a null list counts as 0.
int Count(const GSParseNode* n)
{
    int c = 0;
    for (; n; n = n->next)
        ++c;
    return c;
}

TEST(GSParserTest, IncludesThenClassesWithTheirDeclarations)
{
    Parsed p("include \"Lib/Mixed.GS\"\n"
             "include L\"two.gs\"\n"
             "game class Train isclass Vehicle, Thing {\n"
             "  public define int SPEED = 5, LIMIT = 7;\n"
             "  mandatory void Init(int a, Foo[] b);\n"
             "  native string Name(void);\n"
             "  thread void Run() { int i; i = 1; }\n"
             "};\n"
             "class Empty {};\n");
    ASSERT_EQ(p.result, 0) << p.Text(0);
    const GSParseNode* n = p.unit.root;
    // Includes and classes share one sibling list at the top: two includes, then Train and Empty.
    ASSERT_EQ(Count(n), 4);
    ASSERT_TRUE(n->Is(Declaration, Include));
    // The parser stores include names in lower case, and the second one shows that the L prefix of
    // a literal is dropped.
    EXPECT_STREQ(n->child0->value.text, "lib/mixed.gs");
    EXPECT_STREQ(n->next->child0->value.text, "two.gs");
    const GSParseNode* train = n->next->next;
    ASSERT_TRUE(train->Is(Declaration, ClassDeclaration));
    EXPECT_EQ(train->flags, GSSpecifier::Game);
    EXPECT_STREQ(train->child0->value.text, "Train");
    EXPECT_TRUE(train->child0->Is(Declaration, Name));
    ASSERT_EQ(Count(train->child1), 2);
    EXPECT_STREQ(train->child1->next->value.text, "Thing");
    const GSParseNode* member = train->child2;
    ASSERT_EQ(Count(member), 4);
    EXPECT_TRUE(member->Is(Declaration, VariableDeclaration));
    // Flags combine the written specifiers with marks set by the parser. MemberDeclaration tells
    // this variable from the local one in Run, which is checked further down to lack it.
    EXPECT_EQ(member->flags, GSSpecifier::Public | GSSpecifier::Define | MemberDeclaration);
    EXPECT_EQ(member->child0->subkind, GSType::Int);
    ASSERT_EQ(Count(member->child1), 2);
    // One declaration node carries both variables: child1 lists the names, and each name's own
    // child1 is its initial value, here the 7 of LIMIT.
    EXPECT_EQ(member->child1->next->child1->value.i, 7);
    const GSParseNode* init = member->next;
    EXPECT_TRUE(init->Is(Declaration, FunctionPrototype));
    EXPECT_EQ(init->flags, GSSpecifier::Mandatory);
    EXPECT_EQ(GSCompiler::SignatureText(init, true, "Train", true), "$void@Train::Init(int,Foo[])");
    EXPECT_EQ(GSCompiler::SignatureText(init, false, nullptr, false), "::Init(int,object[])");
    const GSParseNode* name = init->next;
    EXPECT_EQ(name->flags, GSSpecifier::Native);
    // A parameter list written as (void) leaves no parameter nodes.
    EXPECT_EQ(name->child2, nullptr);
    const GSParseNode* run = name->next;
    ASSERT_TRUE(run->Is(Declaration, FunctionDefinition));
    EXPECT_TRUE(run->child3->flags & FunctionBody);
    const GSParseNode* body = run->child3->child0;
    ASSERT_EQ(Count(body), 2);
    EXPECT_TRUE(body->Is(Declaration, VariableDeclaration));
    EXPECT_FALSE(body->flags & MemberDeclaration);
    EXPECT_TRUE(body->next->Is(Expression, Operator));
    EXPECT_EQ(body->next->subkind, GSOperator::Assign);
    // An expression used as a statement is marked because nothing takes its value.
    EXPECT_TRUE(body->next->flags & ValueDiscarded);
    EXPECT_EQ(body->next->line, 7);
}

TEST(GSParserTest, ErrorCorpusReportsTheFirstSyntaxErrorOnly)
{
    struct Case
    {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"", "test.gs(1) : parse error, line 1"},
        {"include \"a.gs\"\n", "test.gs(2) : parse error, line 2"},
        {"class A {};\ninclude \"a.gs\"\n", "test.gs(2) : parse error, line 2"},
        {"class A {}\n", "test.gs(2) : parse error, line 2"},
        {"class A { void f() { int x; x = (A) x; } };", "test.gs(1) : parse error, line 1"},
        {"class A { void f() { x = a ? b : c; } };", "test.gs(1) : parse error, line 1"},
        {"class A { void f() {\n x = a && b;\n y = ?; } };", "test.gs(2) : parse error, line 2"},
        {"class A { void f() { x = a || b; } };", "test.gs(1) : parse error, line 1"},
        {"class A { void f() { do { } while (1); } };", "test.gs(1) : parse error, line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Parsed p(c.source);
        EXPECT_EQ(p.result, 1);
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.Text(0), c.message);
        EXPECT_EQ(p.messages[0].errorMark, 1);
        EXPECT_EQ(p.unit.errorCount, 1);
    }
}

// Steps from the first top-level node to its first member, that function's body and the first
// statement in it. Nothing is checked on the way, so the source must begin with a class whose
// first member has a body, and the parse must have succeeded.
const GSParseNode* FirstStatement(const Parsed& p)
{
    return p.unit.root->child2->child3->child0;
}

TEST(GSParserTest, StatementsAndExpressionsBuildTheirNodes)
{
    Parsed p("class A { void f() { ;;; a, b, c; for (i = 0, j = 0; i < 3; i++, j++) x: ; "
             "switch (k) { case 1: default: break; } wait() { on \"A\", \"B\", m: ; } "
             "if (a) if (b) c = 1; else c = 2; } };");
    ASSERT_EQ(p.result, 0) << p.Text(0);
    const GSParseNode* s = FirstStatement(p);
    // The three empty statements vanish; the comma list marks all three.
    ASSERT_TRUE(s->Is(Expression, Identifier));
    EXPECT_STREQ(s->value.text, "a");
    EXPECT_TRUE(s->flags & ValueDiscarded);
    EXPECT_TRUE(s->next->flags & ValueDiscarded);
    EXPECT_TRUE(s->next->next->flags & ValueDiscarded);
    const GSParseNode* loop = s->next->next->next;
    ASSERT_TRUE(loop->Is(Statement, For));
    EXPECT_EQ(Count(loop->child0), 2);
    // The condition's value decides the loop, so it stays unmarked, while the start and step
    // expressions are marked as discarded.
    EXPECT_FALSE(loop->child1->flags & ValueDiscarded);
    EXPECT_EQ(loop->child1->subkind, GSOperator::Less);
    EXPECT_EQ(Count(loop->child3), 2);
    EXPECT_TRUE(loop->child3->flags & ValueDiscarded);
    EXPECT_TRUE(loop->child2->Is(Statement, Label));
    // The empty statement after the label x adds no node, so the label stands alone as the loop
    // body.
    EXPECT_EQ(loop->child2->next, nullptr);
    const GSParseNode* sw = loop->next;
    ASSERT_TRUE(sw->Is(Statement, Switch));
    const GSParseNode* c = sw->child1->child0;
    // Case and default are plain entries in the block's statement list, followed by the statements
    // they lead to, rather than parents of those statements.
    ASSERT_TRUE(c->Is(Statement, Case));
    ASSERT_TRUE(c->next->Is(Statement, Default));
    EXPECT_TRUE(c->next->next->Is(Statement, Break));
    const GSParseNode* wait = sw->next;
    ASSERT_TRUE(wait->Is(Statement, Wait));
    const GSParseNode* on = wait->child0->child0;
    ASSERT_TRUE(on->Is(Statement, On));
    EXPECT_STREQ(on->child0->value.text, "A");
    // The label m is the statement that the on clause guards; it hangs at child2, beside the list
    // of strings at child0.
    EXPECT_STREQ(on->child2->value.text, "m");
    const GSParseNode* outer = wait->next;
    ASSERT_TRUE(outer->Is(Statement, If));
    EXPECT_EQ(outer->child2, nullptr); // else binds to the nearest if
    ASSERT_TRUE(outer->child1->Is(Statement, If));
    EXPECT_NE(outer->child1->child2, nullptr);
}

TEST(GSParserTest, ConstantsConvertAsTheLanguageSays)
{
    Parsed p("class A { void f() { x = 0xFFFFFFFF; x = 2147483648; x = -2147483648; x = 'ab'; "
             "x = '\\n'; x = 1.5f; x = \"a\\tb\\0c\"; x = \"q\\z\"; x = true; x = false; "
             "x = (int[]) y; x = new Foo[3]; x = cast<Foo> y; x = a.b.size(); } };");
    ASSERT_EQ(p.result, 0) << p.Text(0);
    const GSParseNode* s = FirstStatement(p);
    // Returns the right side of the i-th assignment, counted from 0 in the order of the source
    // above.
    auto rhs = [&](int i) {
        const GSParseNode* n = s;
        while (i--)
            n = n->next;
        return n->child1;
    };
    // Integer literals too large for 32 signed bits are clamped to 2147483647, in hex as in
    // decimal.
    EXPECT_EQ(rhs(0)->value.i, 2147483647);
    EXPECT_EQ(rhs(1)->value.i, 2147483647);
    // The minus is an operator of its own, so the literal under it has already been clamped before
    // any sign applies.
    EXPECT_EQ(rhs(2)->subkind, GSOperator::UnaryMinus);
    EXPECT_EQ(rhs(2)->child0->value.i, 2147483647);
    // A character constant with several characters takes the value of the first.
    EXPECT_EQ(rhs(3)->value.i, 'a');
    EXPECT_EQ(rhs(4)->value.i, '\n');
    EXPECT_EQ(rhs(5)->subkind, FloatConstant);
    EXPECT_FLOAT_EQ(rhs(5)->value.f, 1.5f);
    // The \0 escape ends the text for C string functions, so the c behind it doesn't show. In the
    // next check an unknown escape such as \z just loses its backslash.
    EXPECT_STREQ(rhs(6)->value.text, "a\tb");
    EXPECT_STREQ(rhs(7)->value.text, "qz");
    EXPECT_EQ(rhs(8)->subkind, BoolConstant);
    EXPECT_EQ(rhs(8)->value.i, 1);
    EXPECT_EQ(rhs(9)->value.i, 0);
    EXPECT_EQ(rhs(10)->subkind, GSOperator::Cast);
    // A cast keeps its operand at child0 and the target type at child1, whereas new has the type
    // at child0 and the element count at child1.
    EXPECT_EQ(rhs(10)->child1->subkind, GSType::IntArray);
    EXPECT_EQ(rhs(11)->subkind, GSOperator::New);
    EXPECT_EQ(rhs(11)->child0->subkind, GSType::ObjectArray);
    EXPECT_STREQ(rhs(11)->child0->child0->value.text, "Foo");
    EXPECT_EQ(rhs(11)->child1->value.i, 3);
    EXPECT_EQ(rhs(12)->child1->subkind, GSType::Object);
    EXPECT_EQ(rhs(13)->subkind, GSOperator::Size);
    // size applies to the whole a.b, so the member access sits beneath it.
    EXPECT_EQ(rhs(13)->child0->subkind, GSOperator::Member);
    EXPECT_TRUE(rhs(13)->child0->child1->Is(Expression, MemberName));
}

TEST(GSParserTest, HostileSourcesEndInAnErrorNotACrash)
{
    {
        // 10,000 nested parentheses exhaust the parser's stack.
        Parsed p("class A { void f() { x = " + std::string(10000, '(') + "1" + std::string(10000, ')') + "; } };");
        // Result 2 sets an exhausted stack apart from a syntax error, which gives 1.
        EXPECT_EQ(p.result, 2);
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.Text(0), "test.gs(1) : parser stack overflow, line 1");
    }
    {
        // A megabyte line of short tokens parses; left recursion keeps the stack flat.
        std::string line = "class A { void f() { x = 1";
        while (line.size() < (1u << 20))
            line += " + 1";
        Parsed p(line + "; } };");
        EXPECT_EQ(p.result, 0) << p.Text(0);
    }
    {
        // A megabyte string literal is more than one match may hold.
        Parsed p("class A { void f() { x = \"" + std::string(1 << 20, 's') + "\"; } };");
        EXPECT_EQ(p.result, 1);
        ASSERT_EQ(p.messages.size(), 1u);
        // The scanner's own failure text takes the place of the usual parse error, and there is
        // still just one message.
        EXPECT_EQ(p.Text(0),
                  "test.gs(1) : input buffer overflow, can't enlarge buffer because scanner uses REJECT, line 1");
    }
}

} // namespace
