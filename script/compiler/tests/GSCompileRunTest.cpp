/*
 * Compiles one script program to a library, loads it into the runtime and checks the values its
 * functions return. Program() extends the fixed script text with generated functions, and the
 * fixture compiles the result anew for each test and creates a Prog object in its own context.
 * Tests then call script functions by full signature, passing a place for the result ahead of the
 * arguments. References that are handed in or returned are counted by hand in the tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestSupport.h"
#include "context/GSContext.h"
#include "driver/GSCLibrary.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "values/GSObject.h"
#include "values/GSString.h"

namespace {

using namespace GSRuntime;

// Prog has to stay the last class, because Program() inserts its functions before the final
// closing brace. Sum and Mixed add to s without setting it first, so their results also depend on
// int locals starting at zero.
const char* const kProgram = R"(
class Base {
  int Value() { return 1; }
  public int Twice() { return Value() * 2; }
};
class Derived isclass Base {
  int Value() { return 21; }
};
class Counter { public int n; public int Get() { return n; } };
class Box {
  public int[] kept;
  public void Keep() { kept = new int[1]; }
};
class Prog {
  int Sum(int n) { int i, s; for (i = 1; i <= n; i++) s = s + i; return s; }
  int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }
  string Build(int n) { string s = ""; int i; for (i = 0; i < n; i++) s = s + i; return s; }
  int Squares(int n) {
    int[] a = new int[n];
    int i;
    for (i = 0; i < n; i++) a[i] = i * i;
    return a[n - 1] + a.size();
  }
  int Pick(int x) {
    switch (x) { case 1: return 10; case 5: return 50; default: return -1; }
    return 0;
  }
  int Virtual() { Base b = new Derived(); return b.Twice(); }
  int Count() { Counter c = new Counter(); c.n++; c.n++; return c.n++; }
  float Half(int x) { return x / 2.0; }
  int Loop(int n) { int i = 0; while (1) { if (++i >= n) break; } return i; }
  string Text(int x) { string s = "v=" + x; s[0] = 'V'; return s + (x > 2) + s[1, 2]; }
  // A member of self read after a call on another object has returned.
  int own;
  int Across() { own = 7; Counter c = new Counter(); c.n = 3; int a = c.Get(); int b = c.Get(); return own * 100 + a * 10 + b; }
  // One call site meeting instances of two classes in turn.
  int Mixed(int n) {
    Base[] items = new Base[4];
    items[0] = new Base(); items[1] = new Derived(); items[2] = new Derived(); items[3] = new Base();
    int i, s;
    for (i = 0; i < n; i++) s = s * 3 + items[i % 4].Twice();
    return s;
  }
  // Calls at the same sites on objects of two other contexts, with an array of its own between them.
  int Alternate(Box a, Box b, int n) {
    int i; int[] own;
    for (i = 0; i < n; i++) { a.Keep(); b.Keep(); own = new int[1]; }
    return n;
  }
};
)";

// The program with functions whose operator chains lean left for thousands
// of terms: long sums and string concatenations are ordinary code.
std::string Program()
{
    // One term here and 69 from the loop make 70 ones, the expected result of Chain.
    std::string sum = "1";
    for (int i = 1; i < 70; ++i)
        sum += "+1";
    std::string pairs = "\"k=\" + x";
    for (int i = 1; i < 40; ++i)
        pairs += " + \"k=\" + x";
    // The 1500 odd steps each add x and the 1499 even ones add nothing on balance, which leaves
    // 1501 * x: 4503 for x = 3.
    std::string wide = "x";
    for (int i = 1; i < 3000; ++i)
        wide += i % 2 ? " + x" : " - x + x";
    std::string text = kProgram;
    // The last "};" closes Prog, so the text lands inside that class. The inserted functions end
    // in "; }", with a space, and so do not disturb the second search.
    text.insert(text.rfind("};"), "  int Chain() { return " + sum + "; }\n  string Pairs(int x) { return " + pairs +
                                      "; }\n  int Wide(int x) { return " + wide + "; }\n");
    // A member initialiser that calls: its call sites go with the initialiser.
    text.insert(text.rfind("};"), "  int Seed() { return 6; }\n  int seeded = Seed() + 1;\n"
                                  "  int Seeded() { return seeded; }\n");
    return text;
}

class CompileRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ofstream(temp / "prog.gs") << Program();
        auto* accessor = new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("t"));
        GSAddSearchPath(accessor, CXString(""));
        GSCompileMessageList messages;
        const int result = GSCompileLibrary("prog.gs", (temp / "prog.gsl").c_str(), &messages);
        // The path is cleared before the result is checked, so a failed assertion cannot leave it
        // set for later tests.
        GSClearSearchPath();
        accessor->Release();
        // Messages are reported before the assertion on the result, which would otherwise end
        // SetUp without giving the reason.
        for (const GSCompileMessage& m : messages)
            ADD_FAILURE() << m.text.Text();
        ASSERT_EQ(result, 0);
        GSLibraryIdentity id;
        // Registration fills in id, and the library is then looked up by that identity rather than
        // by name.
        ASSERT_TRUE(GSMachine::Get().RegisterLibraryFile(Zel::PString(), CXString(temp.Path().c_str()),
                                                         CXString("prog.gsl"), &id));
        library = GSMachine::Get().GetLibrary(id);
        ASSERT_NE(library, nullptr);
        prog = library->FindClass("Prog");
        ASSERT_NE(prog, nullptr);
        object = new GSObject();
        ASSERT_TRUE(object->SetScriptClass(prog, &context));
    }
    // Runs before the fixture's members are destroyed, so the object goes while its context is
    // alive; a null pointer after a failed SetUp is harmless.
    void TearDown() override { delete object; }

    int32_t Int(const char* signature, int32_t argument)
    {
        // No case expects this value, so a call that never stores a result cannot pass by chance.
        // Signatures without parameters, such as Count(), are given an argument as well.
        int32_t result = -12345;
        EXPECT_TRUE(GSCallScriptFunction(prog, object->Header(), &context, signature, &result, argument)) << signature;
        return result;
    }

    vosktest::TempFolder temp{"gs-compile-run"};
    GSContext context;
    GSLibrary* library = nullptr;
    GSClass* prog = nullptr;
    GSObject* object = nullptr;
};

TEST_F(CompileRun, CompiledProgramsRunWithTheirResults)
{
    struct Case
    {
        const char* signature;
        int32_t argument;
        int32_t result;
    };
    // Squares(5) is 4 * 4 plus the array size 5, so 21. Count yields 2 because the third c.n++
    // returns the value from before its increment. Virtual doubles the 21 of Derived although
    // Twice belongs to Base. Across is 7 * 100 + 3 * 10 + 3 = 733, which fails if own is read from
    // the Counter. Seeded gives 7 only if the initialiser's call to Seed ran when the object was
    // set up.
    const Case cases[] = {
        {"$int@Prog::Sum(int)", 100, 5050}, {"$int@Prog::Fib(int)", 15, 610}, {"$int@Prog::Squares(int)", 5, 21},
        {"$int@Prog::Pick(int)", 5, 50},    {"$int@Prog::Pick(int)", 1, 10},  {"$int@Prog::Pick(int)", 3, -1},
        {"$int@Prog::Virtual()", 0, 42},    {"$int@Prog::Count()", 0, 2},     {"$int@Prog::Loop(int)", 7, 7},
        {"$int@Prog::Chain()", 0, 70},      {"$int@Prog::Wide(int)", 3, 3 * 1501}, {"$int@Prog::Seeded()", 0, 7},
        {"$int@Prog::Across()", 0, 733},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Int(c.signature, c.argument), c.result) << c.signature << "(" << c.argument << ")";
    // Called directly because Int() stores into a 32-bit integer. 5 / 2.0 has to be divided as
    // floats; integer division would give 2.
    float half = 0;
    ASSERT_TRUE(GSCallScriptFunction(prog, object->Header(), &context, "$float@Prog::Half(int)", &half, 5));
    EXPECT_FLOAT_EQ(half, 2.5f);
}

TEST_F(CompileRun, CallSitesFollowTheClassAndTheContextOfEachCall)
{
    int32_t want = 0;
    // Twice gives 2 on a Base and 42 on a Derived, in the order in which Mixed fills its array.
    const int32_t twice[] = {2, 42, 42, 2};
    // Multiplying by 3 makes the order count: the total runs 2, 48, 186, 560. A call site that
    // kept using the class it met first would give another number.
    for (int i = 0; i < 11; ++i)
        want = want * 3 + twice[i % 4];
    EXPECT_EQ(Int("$int@Prog::Mixed(int)", 11), want);

    // Each box keeps an array made while its own method runs, so in its own context.
    GSClass* box = library->FindClass("Box");
    ASSERT_NE(box, nullptr);
    // Each box gets a context apart from the fixture's. Both contexts outlive the boxes, which are
    // deleted at the end of the test.
    GSContext first, second;
    GSObject* a = new GSObject();
    GSObject* b = new GSObject();
    ASSERT_TRUE(a->SetScriptClass(box, &first));
    ASSERT_TRUE(b->SetScriptClass(box, &second));
    // Taken after the boxes are set up, so that only objects made by the call itself change the
    // counts.
    const size_t before[] = {context.objectTracker.TrackedCount(), first.objectTracker.TrackedCount(),
                             second.objectTracker.TrackedCount()};
    const uint64_t ra = a->Header()->MainReference();
    const uint64_t rb = b->Header()->MainReference();
    // The call gives back its counted arguments when it returns, so a reference is added for each;
    // without it the call would use up one that the box itself relies on.
    GSAddReference(ra);
    GSAddReference(rb);
    int32_t result = 0;
    ASSERT_TRUE(GSCallScriptFunction(prog, object->Header(), &context, "$int@Prog::Alternate(Box,Box,int)", &result, ra,
                                     rb, 5));
    EXPECT_EQ(result, 5);
    // The five arrays assigned to own are gone again: four were replaced and the last was released
    // with the local.
    EXPECT_EQ(context.objectTracker.TrackedCount(), before[0]);
    // Keep ran five times on each box, but every new array replaces the one before, so one array
    // more than before remains in each box's context.
    EXPECT_EQ(first.objectTracker.TrackedCount(), before[1] + 1);
    EXPECT_EQ(second.objectTracker.TrackedCount(), before[2] + 1);
    delete a;
    delete b;
}

TEST_F(CompileRun, StringsBuildAndIndex)
{
    struct Case
    {
        const char* signature;
        int32_t argument;
        const char* text;
    };
    // Text(3) builds "v=3", changes its first letter to give "V=3", then appends "true" for 3 > 2
    // and s[1, 2], which is "=" because the end index is not included. Pairs repeats "k=7" forty
    // times, one from the first term and 39 from the loop in Program().
    const Case cases[] = {
        {"$string@Prog::Build(int)", 5, "01234"},
        {"$string@Prog::Text(int)", 3, "V=3true="},
        // Numbers become their decimal digits, with a minus sign at the ends
        // of the range too.
        {"$string@Prog::Text(int)", 0, "V=0false="},
        {"$string@Prog::Text(int)", -7, "V=-7false="},
        {"$string@Prog::Text(int)", 2147483647, "V=2147483647true="},
        {"$string@Prog::Text(int)", -2147483647 - 1, "V=-2147483648false="},
        {"$string@Prog::Pairs(int)", 7,
         "k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7k=7"
         "k=7k=7k=7"},
    };
    for (const Case& c : cases) {
        // A string comes back as a 64-bit reference, and starting from 0 keeps the variable
        // defined if nothing is stored.
        uint64_t result = 0;
        ASSERT_TRUE(GSCallScriptFunction(prog, object->Header(), &context, c.signature, &result, c.argument));
        GSString* s = GSString::FromReference(result);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->text.Text(), c.text) << c.signature;
        // The caller owns the returned reference. It is released only after the comparison, which
        // still reads the text inside the string.
        GSReleaseReference(result);
    }
}

} // namespace
