/*
 * Runs small scripts through the compiler's front end and compares the messages, symbol tables and
 * parse trees that result. A test writes its include files through the Sources fixture, then calls
 * Check, which stores the given text as main.gs, compiles it and returns the message texts in
 * order. The library, the unit and the error count of that run stay readable in the fixture until
 * the next Check replaces them. Tests of layout look symbols up in the library, while tests of
 * folding and casts walk the tree from the unit's root. The source search path is shared by the
 * whole process, so the tests keep one Sources alive at a time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "driver/GSCLibrary.h"
#include "driver/GSTranslationUnit.h"
#include "files/TagFolderAccessor.h"
#include "symbols/GSSymbolTable.h"
#include "types/GSTypes.h"

namespace {

using namespace GSCompiler;

// Sources in a temporary folder on the search path, checked as a library's
// main file and its includes.
class Sources
{
public:
    // m_folder must be declared before m_accessor: members are initialised in declaration order,
    // and the accessor is built from the folder's path.
    Sources() : m_accessor(new TagFolderAccessor(CXString(m_folder.Path().c_str()), CXString("t")))
    {
        GSAddSearchPath(m_accessor, CXString(""));
    }
    ~Sources()
    {
        // The path was given this accessor, so it is emptied before the reference is released. The
        // call takes no argument and clears whatever is registered, so a second live Sources would
        // lose its folder too.
        GSClearSearchPath();
        m_accessor->Release();
    }
    void Write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the bytes as given, which the byte order mark and line number cases
        // rely on. The stream is a temporary, so the file is closed, and its text written out,
        // before the statement ends.
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }
    void Link(const std::string& name, const std::string& target)
    {
        // The target is stored as given. A relative one is resolved against the folder holding the
        // link, an absolute one may lead out of it.
        std::filesystem::create_symlink(target, m_folder / name);
    }
    // Checks main.gs; the messages' texts in order.
    std::vector<std::string> Check(const std::string& text)
    {
        // Replaces main.gs alone. Files written earlier stay in the folder, so a test can check
        // several main files against the same includes.
        Write("main.gs", text);
        // Library and messages are reused between calls, so both are emptied before the new unit
        // is handed their addresses. Otherwise classes and texts of the last run would mix with
        // this one.
        library.Reset();
        messages.clear();
        // The new unit is built before the assignment destroys the old one. Tree nodes taken from
        // an earlier Check must not be used after this point.
        unit = std::make_unique<GSTranslationUnit>(&library, &messages, true);
        errors = library.CompileFile("main.gs", unit.get(), true);
        std::vector<std::string> out;
        for (const GSCompileMessage& m : messages)
            out.push_back(m.text.Text());
        return out;
    }

    GSCLibrary library;
    GSCompileMessageList messages;
    // Holds pointers to library and messages, so it is declared after them and thereby destroyed
    // first.
    std::unique_ptr<GSTranslationUnit> unit;
    // What CompileFile returned for the last Check; 0 for a source that checks clean.
    int errors = 0;

private:
    vosktest::TempFolder m_folder{"gscheck"};
    TagFolderAccessor* m_accessor;
};

using Texts = std::vector<std::string>;

TEST(GSCheckTest, DeclarationsOfIncludedFilesAreThoseTheSourcesName)
{
    Sources s;
    s.Write("base.gs", "class Base {\n  public int a, b;\n  mandatory void Init(int x) { a = x; }\n"
                       "  native string Name();\n  public define string TAG = \"base\";\n};\n"
                       "static class Tools { public int Twice(int v) { return v * 2; } };\n");
    // The include is spelt with a capital B while the file was written as base.gs, so the lookup
    // has to succeed despite the difference in case.
    EXPECT_EQ(s.Check("include \"Base.gs\"\nclass Derived isclass Base {\n  int c;\n"
                      "  void Init(int x) { inherited(x); c = a + b + Tools.Twice(x); }\n"
                      "  string Tag() { return TAG; }\n};\n"),
              Texts{});
    EXPECT_EQ(s.errors, 0);
    auto* base = static_cast<GSClassSymbol*>(s.library.FindGlobal("Base", false));
    auto* derived = static_cast<GSClassSymbol*>(s.library.FindGlobal("Derived", false));
    ASSERT_NE(base, nullptr);
    ASSERT_NE(derived, nullptr);
    // TAG is a define and takes no variable slot, so a and b make the 2. Init and Name both count
    // as functions, though Name is native and has no body.
    EXPECT_EQ(base->variableCount, 2);
    EXPECT_EQ(base->functionCount, 2);
    ASSERT_EQ(derived->ancestors.size(), 1u);
    EXPECT_EQ(derived->ancestors[0].ancestor, base);
    // Slots 0 and 1 of Derived are reserved, so Base's area starts at 2. It covers two reserved
    // slots plus a and b, slots 2 to 5, which puts Derived's first own member at 6.
    EXPECT_EQ(derived->ancestors[0].variableOffset, 2);
    EXPECT_EQ(derived->variableBase, 6); // 2 + base's 2 + its 2
    // Functions are keyed by name and parameter types, so overloads are separate entries. The
    // return type is not part of the key, but it does lead the signature checked below.
    GSSymbol* name = s.library.FindMember(base, "::Name()", true);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->flags & GSSpecifier::Native);
    EXPECT_STREQ(static_cast<GSFunctionSymbol*>(name)->signature, "$string@Base::Name()");
    GSSymbol* init = s.library.FindMember(base, "::Init(int)", true);
    ASSERT_NE(init, nullptr);
    EXPECT_TRUE(init->flags & GSSpecifier::Mandatory);
    EXPECT_NE(s.library.FindGlobal("base.gs", false), nullptr);
    EXPECT_NE(s.library.FindGlobal("main.gs", false), nullptr);
}

TEST(GSCheckTest, ErrorCorpusGivesTheExactDiagnostics)
{
    struct Case
    {
        const char* source;
        // The complete list in order. An empty list means that the source must check clean.
        Texts messages;
    };
    const Case cases[] = {
        {"class A {};\nclass A {};\n", {"main.gs(2) : Class A has already been declared, line 2."}},
        {"public class A {};\n", {"main.gs(1) : Class has illegal declaration specifiers, line 1."}},
        {"class A {\n int x;\n float x;\n};\n", {"main.gs(3) : Variable x already declared in this scope, line 3."}},
        {"class A {\n void f() {}\n void f() {}\n};\n", {"main.gs(3) : Function f already declared, line 3."}},
        {"class A {\n Foo x;\n};\n", {"main.gs(2) : object<Foo> not declared, line 2."}},
        {"class A isclass B {};\n", {"main.gs(1) : Class B has not been declared, line 1."}},
        {"class A isclass A {};\n", {"main.gs(1) : Class A and A causes cyclic derivation, line 1."}},
        {"static class S {};\nclass A isclass S {};\n", {"main.gs(2) : Cannot extend static class S, line 2."}},
        {"class B { mandatory void f() {} };\nclass C isclass B { void f() { } };\n",
         {"main.gs(2) : 'inherited' not yet called within mandatory function, line 2."}},
        {"class A { int f() { } };\n", {"main.gs(1) : expecting return type of int, line 1."}},
        {"class A { float f() { return 1; } };\n", {"main.gs(1) : return type mismatch, expecting float, line 1."}},
        {"class A { void f() { int x; x = \"s\"; } };\n", {"main.gs(1) : cannot cast from string to int, line 1."}},
        {"class A { void f() { switch (1) { case 1: break; } } };\n",
         {"main.gs(1) : switch statement without default, line 1."}},
        {"class A { void f() { switch (1) { default: break; } } };\n",
         {"main.gs(1) : switch statement without case, line 1."}},
        {"class A { void f() { switch (1) { case 1: continue; default: break; } } };\n",
         {"main.gs(1) : illegal continue, line 1."}},
        {"class A { void f() { break; } };\n", {"main.gs(1) : illegal break, line 1."}},
        {"class A { void f() { wait() { } } };\n",
         {"main.gs(1) : wait statement must have at least 1 on statement, line 1."}},
        {"class A { void f() { wait() { on true, \"b\": break; } } };\n",
         {"main.gs(1) : on statement requires string constant for major and minor message types, line 1"}},
        // An ill-typed operand goes on into the checks above it.
        {"class A { void f() { y = 1; } };\n",
         {"main.gs(1) : variable y not declared, line 1.", "main.gs(1) : cannot cast from int to , line 1."}},
        {"class A { void f() { g(1); } };\n", {"main.gs(1) : function g not declared, line 1."}},
        {"class A { public define string S = \"x\"; void f() { bool b = S == 1; } };\n",
         {"main.gs(1) : illegal types for operand ==, line 1"}},
        {"class A { public define int N = y; };\n",
         {"main.gs(1) : variable y not declared, line 1.", "main.gs(1) : cannot cast from  to int, line 1.",
          "main.gs(1) : define variable 'N' must have a const assignment, line 1."}},
        {"class A { void f() { int[] a = new int[1.5]; } };\n",
         {"main.gs(1) : non-integral expression for new[], line 1."}},
        {"static class S {};\nclass A { void f() { object o = new S(); } };\n",
         {"main.gs(2) : cannot new static or game class, line 2.",
          "main.gs(2) : cannot cast from  to object, line 2."}},
        {"class B {};\nclass D isclass B {};\nclass A { void f() { B b; D d = b; } };\n",
         {"main.gs(3) : cannot cast from object<B> to object<D>, line 3."}},
        {"class A { void f(int x) {} void f(float x) {} void g() { f(true); } };\n", {}},
        {"class Base {};\nclass Left isclass Base {};\nclass Right isclass Base {};\n"
         "class Bottom isclass Left,\n Right {};\n",
         {"main.gs(5) : Class Right and Base causes cyclic derivation, line 5."}},
        {"final class F {};\nclass A isclass F {};\n", {"main.gs(2) : Cannot extend final class F, line 2."}},
        {"class B { final void f() {} };\nclass C isclass B { void f() {} };\n",
         {"main.gs(2) : Cannot override final function, line 2."}},
        {"class B { native void f(); };\nclass C isclass B { void f() {} };\n",
         {"main.gs(2) : Cannot override native function with non-native function, line 2."}},
        {"class A { void f(); public void f() {} };\n",
         {"main.gs(1) : Function specifiers differ from prototype, line 1."}},
        {"class A { int f(); void f() {} };\n", {"main.gs(1) : Function differs only by return type, line 1."}},
        {"class A { void f() { int x; int x; } };\n",
         {"main.gs(1) : Variable x already declared in this scope, line 1."}},
        {"class A { void f() { int x; { int x; } } };\n", {}},
        {"class A { int x; void f() { int x; x = 1; } };\n", {}},
        {"class A { void f() { me.g(); } };\nclass B { void g() { int x = cast<int> 1.5; } };\n",
         {"main.gs(1) : function g not declared in class A or derivative, line 1."}},
        {"class L { void f(int x) {} };\nclass R { void f(int x) {} };\n"
         "class X isclass L, R { void g() { f(1); } };\n",
         {"main.gs(3) : function call f is ambiguous, line 3.", "main.gs(3) : (could be ::f(int) in L)",
          "main.gs(3) : (could be ::f(int) in R)"}},
        // A body sees the functions declared before it.
        {"class A { void f() { me.g(); } void g() {} };\n",
         {"main.gs(1) : function g not declared in class A or derivative, line 1."}},
        {"class A { void g() {} void f() { me.g(); } };\nclass B { void h(A a) { a.g(); } };\n",
         {"main.gs(2) : function g not public in object A, line 2."}},
        {"class A { void f() { int i; i = (1 + 1; } };\n", {"main.gs(1) : parse error, line 1"}},
        {"class A { thread int f() { } };\n",
         {"main.gs(1) : thread function must return void, line 1.",
          "main.gs(1) : expecting return type of int, line 1."}},
        {"class A { static void f() {} };\n", {"main.gs(1) : Function has illegal declaration specifiers, line 1."}},
        // A library needs a class: an empty file, or one of blank lines, does not parse.
        {"", {"main.gs(1) : parse error, line 1"}},
        {"\n\n", {"main.gs(3) : parse error, line 3"}},
    };
    for (const Case& c : cases) {
        // Names the failing source in the test output, since all cases share the one assertion
        // below.
        SCOPED_TRACE(c.source);
        // A new folder and library for each case, so no class or file carries over to the next.
        Sources s;
        EXPECT_EQ(s.Check(c.source), c.messages);
    }
}

TEST(GSCheckTest, ConstantsFoldIn32Bits)
{
    struct Case
    {
        const char* expression;
        // The constant's own kind. It is expected unchanged even though x, the target of the
        // assignment, is a float in each case.
        int32_t kind;
        // Expected value for int and bool kinds, a bool being 0 or 1; f is compared for the float
        // kind alone.
        int32_t i;
        float f;
    };
    // 1 << 33 gives 2 because the count is taken modulo 32, leaving a shift by 1. -8 >> 1 gives
    // -4, so the sign is kept, and 7 % -3 gives 1, with the sign of the left operand. 2147483647 +
    // 1 wraps round to the smallest int.
    const Case cases[] = {
        {"7 / 2", GSNode::IntConstant, 3, 0},        {"7 % -3", GSNode::IntConstant, 1, 0},
        {"1.0 / 2", GSNode::FloatConstant, 0, 0.5f}, {"1 << 33", GSNode::IntConstant, 2, 0},
        {"-8 >> 1", GSNode::IntConstant, -4, 0},     {"2147483647 + 1", GSNode::IntConstant, INT32_MIN, 0},
        {"!0.0", GSNode::BoolConstant, 1, 0},        {"3 < 2.5", GSNode::BoolConstant, 0, 0},
        {"1 and 0", GSNode::BoolConstant, 0, 0},     {"-(-5)", GSNode::IntConstant, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Sources s;
        ASSERT_EQ(s.Check(std::string("class A { float x; void f() { x = ") + c.expression + "; } };"), Texts{});
        // From class A (root) to its first member x (child2), on to f (next), into its body
        // (child3) and to the first statement (child0). Adding a member before f in the source
        // above would break this path.
        const GSParseNode* assign = s.unit->root->child2->next->child3->child0;
        const GSParseNode* folded = assign->child1;
        // Stops here if the expression was not folded, as the subkind and value read next have
        // this meaning only on a constant node.
        ASSERT_TRUE(folded->Is(GSNode::Expression, GSNode::Constant));
        EXPECT_EQ(folded->subkind, c.kind);
        if (c.kind == GSNode::FloatConstant)
            EXPECT_FLOAT_EQ(folded->value.f, c.f);
        else
            EXPECT_EQ(folded->value.i, c.i);
    }
    // Division by a constant zero is left to run time.
    Sources s;
    EXPECT_EQ(s.Check("class A { int x; void f() { x = 1 / 0; } };"), Texts{});
    // The same path as above, ending at the assigned value: the division is still an operator
    // node, and no message was given for it.
    EXPECT_TRUE(s.unit->root->child2->next->child3->child0->child1->Is(GSNode::Expression, GSNode::Operator));
}

TEST(GSCheckTest, AnIncludeCycleCompilesEachFileOnceSoTheirClassesNameEachOther)
{
    // main.gs's M returns an A; a.gs's A, declared first, returns an M.
    Sources s;
    s.Write("a.gs", "include \"main.gs\"\nclass A { M Other() { return null; } };\n");
    // Compiling main.gs pulls in a.gs, which names main.gs again. That second include must neither
    // loop nor declare M twice, and A must accept M as a return type although M's declaration
    // comes later.
    EXPECT_EQ(s.Check("include \"a.gs\"\nclass M { A Other() { return null; } };\n"), Texts{});
    EXPECT_EQ(s.errors, 0);
    // The main file still checks its own names: an unknown class is an error.
    EXPECT_EQ(s.Check("include \"a.gs\"\nclass M { B Other() { return null; } };\n"),
              (Texts{"main.gs(2) : object<B> not declared, line 2."}));
}

TEST(GSCheckTest, MissingAndBrokenIncludesAreErrors)
{
    Sources s;
    // An include that fails gives two texts, the reason and then the file being compiled, and
    // neither carries a main.gs line prefix.
    EXPECT_EQ(s.Check("include \"missing.gs\"\nclass M {};\n"),
              (Texts{"Could not read file  : missing.gs.", ".. while compiling 'missing.gs'"}));
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the c of class is one.
    s.Write("bom.gs", "\xEF\xBB\xBF"
                      "class B {};\n");
    EXPECT_EQ(s.Check("include \"bom.gs\"\nclass M {};\n"),
              (Texts{"'bom.gs' appears to be UTF-8 encoded, please resave as ANSI.", ".. while compiling 'bom.gs'"}));

    // A link is followed only while it stays inside the folder.
    vosktest::TempFolder outside{"gscheck-outside"};
    std::ofstream(outside / "secret.gs") << "class Secret {};\n";
    // The target exists and can be read, so the refusal comes from its place outside the folder.
    // It is reported just like a missing file.
    s.Link("away.gs", outside / "secret.gs");
    EXPECT_EQ(s.Check("include \"away.gs\"\nclass M {};\n"),
              (Texts{"Could not read file  : away.gs.", ".. while compiling 'away.gs'"}));
    EXPECT_GT(s.errors, 0);
    s.Write("near.gs", "class Near {};\n");
    // The relative target resolves to near.gs in the same folder, so this link is followed and the
    // include compiles.
    s.Link("alias.gs", "near.gs");
    EXPECT_EQ(s.Check("include \"alias.gs\"\nclass M {};\n"), Texts{});
}

TEST(GSCheckTest, DeepNestingIsReportedNotRecursed)
{
    Sources s;
    std::string body;
    // Builds 200 nested ifs around one empty statement.
    for (int i = 0; i < 200; ++i)
        body += "if (1) ";
    body += ";";
    const Texts messages = s.Check("class A { void f() { " + body + " } };");
    // Must stop the test on an empty list, since back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Stack overflow; code nested too deep.");
    // Two errors for 200 levels: the report is not repeated for each level on the way back out.
    EXPECT_EQ(s.errors, 2);

    // 5,000 operators deep parses (the tree is that deep) and stops the walk,
    // in a function body and in a member's initialiser alike.
    std::string deep;
    // The space keeps neighbouring minus signs apart, so that each is an operator of its own and
    // the tree gains one level per sign.
    for (int i = 0; i < 5000; ++i)
        deep += "- ";
    deep += "1";
    EXPECT_EQ(s.Check("class A { void f() { int x = " + deep + "; } };").back(),
              "Stack overflow; code nested too deep.");
    EXPECT_EQ(s.Check("class A { int x = " + deep + "; };").back(), "Stack overflow; code nested too deep.");
}

} // namespace

namespace {

TEST(GSCheckTest, SlotsOfInheritedMembersAndHiddenOverloads)
{
    Sources s;
    // The argument of f(1) is an int, which would match A's overload exactly, so the call shows
    // whether hiding comes before the choice of the best match.
    EXPECT_EQ(s.Check("class A { int a, b, c; void f(int x) {} };\n"
                      "class B isclass A { int d; void f(float x) {} void g() { f(1); d = a; } };\n"),
              Texts{});
    auto* a = static_cast<GSClassSymbol*>(s.library.FindGlobal("A", false));
    auto* b = static_cast<GSClassSymbol*>(s.library.FindGlobal("B", false));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->variableBase, 7); // 2 + A's 2 + A's 3
    EXPECT_EQ(b->ancestors[0].variableOffset, 2);
    // Room for four candidates, with ancestors searched: a result of 1 then shows that A's f was
    // left out as hidden, not cut off by the capacity.
    GSFunctionSymbol* found[4];
    // B's f(float) hides A's f(int): the call converts its argument.
    ASSERT_EQ(s.library.FindFunctions(b, "f", found, 4, 1, true), 1);
    EXPECT_EQ(found[0]->owner, b);
    // Here the path starts at root->next, class B. Its members are d, f and g in that order, so
    // two steps of next reach g, whose body's first statement is the call.
    const GSParseNode* call = s.unit->root->next->child2->next->next->child3->child0;
    ASSERT_TRUE(call->Is(GSNode::Expression, GSNode::Call));
    // child1 is the argument. The constant 1 is wrapped in a cast to float, as the chosen f(float)
    // requires.
    ASSERT_TRUE(call->child1->Is(GSNode::Expression, GSNode::Operator));
    EXPECT_EQ(call->child1->subkind, GSOperator::Cast);
    EXPECT_EQ(call->child1->type, GSType::Float);
    // The second statement, d = a. In a B object slots 0 and 1 are reserved, 2 and 3 are reserved
    // for A's area, 4 to 6 hold a, b and c, and 7 holds d.
    const GSParseNode* store = call->next;
    EXPECT_EQ(store->child0->slot, 7u); // d: B's own first member
    EXPECT_EQ(store->child1->slot, 4u); // a: A's area at 2, its members from 2 more
}

} // namespace

namespace {

// True if some text contains part, and false for an empty list. Used where a message is recognised
// by its wording, leaving its line number and any further messages open.
bool Mentions(const Texts& texts, const std::string& part)
{
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

// Member slots and locals are 16-bit operands and a call's self position a
// signed 16-bit one: what does not fit is refused where it is declared.
TEST(GSCheckTest, DeclarationsBeyondTheOperandsAreRefused)
{
    // 40 classes of 1,700 members each, derived one from the next, pass 65,535 slots.
    auto chain = [](int classes) {
        std::string text;
        for (int i = 0; i < classes; ++i) {
            // The first class has no parent; each later one names the class just before it, which
            // is already declared by then.
            text += "class K" + std::to_string(i) + (i ? " isclass K" + std::to_string(i - 1) : "") + " {\n";
            // With its two reserved slots a class takes 1,702. 38 classes need 64,676 slots and
            // fit below 65,535, while 40 need 68,080.
            for (int j = 0; j < 1700; ++j)
                text += " int m" + std::to_string(i) + "_" + std::to_string(j) + ";\n";
            text += "};\n";
        }
        return text;
    };
    // Locals in sibling blocks keep their own slots.
    auto blocks = [](int count) {
        std::string text = "class A { void f() {\n";
        for (int i = 0; i < count; ++i) {
            text += "{\n";
            // 65 blocks need 65,000 slots and fit, 66 need 66,000 and do not. If sibling blocks
            // shared slots, both sources would need just 1,000.
            for (int j = 0; j < 1000; ++j)
                text += " int l" + std::to_string(i) + "_" + std::to_string(j) + ";\n";
            text += "}\n";
        }
        return text + "} };\n";
    };
    auto parameters = [](int count) {
        std::string text = "class A { void f(";
        // The separator goes before every parameter but the first. The refused count, 32,768, is
        // one more than a signed 16-bit operand can hold.
        for (int i = 0; i < count; ++i)
            text += std::string(i ? ", " : "") + "int p" + std::to_string(i);
        return text + ") {} };\n";
    };
    struct Case
    {
        // Owns its text, because these sources are generated at run time and not literals.
        std::string source;
        const char* message; // null: the source checks clean
    };
    const Case cases[] = {
        {chain(38), nullptr},
        {chain(40), "too many member variables"},
        {blocks(65), nullptr},
        {blocks(66), "too many local variables"},
        {parameters(200), nullptr},
        {parameters(32768), "too many parameters"},
    };
    for (const Case& c : cases) {
        Sources s;
        const Texts messages = s.Check(c.source);
        if (c.message) {
            EXPECT_TRUE(Mentions(messages, c.message)) << c.message;
            EXPECT_GT(s.errors, 0);
        } else {
            // Prints just the start of the source, since the generated ones run to tens of
            // thousands of lines.
            EXPECT_EQ(messages, Texts{}) << c.source.substr(0, 40);
        }
    }
}

// Each class of a long derivation chain finds its ancestors in one step.
TEST(GSCheckTest, ALongDerivationChainResolves)
{
    std::string text = "class K0 { int a; };\n";
    // Makes 500 classes, K0 to K499, so the last has 499 ancestors and stays below kMaxAncestors,
    // which is 512.
    for (int i = 1; i < 500; ++i)
        text += "class K" + std::to_string(i) + " isclass K" + std::to_string(i - 1) + " {};\n";
    Sources s;
    EXPECT_EQ(s.Check(text), Texts{});
    auto* last = static_cast<GSClassSymbol*>(s.library.FindGlobal("K499", false));
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->ancestors.size(), 499u);
    // Ancestors are listed nearest first: index 0 is the parent K498 and index 498 the root K0.
    // The direct flag tells the named parent from one inherited through it.
    EXPECT_STREQ(last->ancestors[0].ancestor->name, "K498");
    EXPECT_TRUE(last->ancestors[0].direct);
    EXPECT_STREQ(last->ancestors[498].ancestor->name, "K0");
    EXPECT_FALSE(last->ancestors[498].direct);
    // Every area is two reserved slots; K0 adds its member.
    EXPECT_EQ(last->variableBase, 2 + 498 * 2 + 3);
    GSAncestor record;
    EXPECT_TRUE(s.library.IsDerivedFrom(last, "K0", &record));
    // K499's own two reserved slots, then two for each of K498 down to K1, put K0's area at 998.
    // Its two reserved slots and a fill 998 to 1000, which agrees with the variableBase of 1001
    // above.
    EXPECT_EQ(record.variableOffset, 2 + 498 * 2);
}
