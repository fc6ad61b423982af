/*
 * Checks single bytecode instructions by their visible results: each case is a tiny function that
 * leaves a string, a 64-bit slot or a run-time error. Run turns a whole list of cases into methods
 * F0, F1 and so on of one class, loads them as one library and calls them in order on one object.
 * Errors are recognised by the script log, where each case has its own line number. A separate
 * test lets an endless loop run into the execution limit and checks the exact amount charged.
 */
#include "GSRuntimeFixture.h"

#include "interp/GSThread.h"
#include "values/GSString.h"

#include <bit>
#include <tuple>

using namespace gstest;

namespace {

// One assembled function with its outcome. The error is looked at first: if it is not ER_Done the
// call must fail, and neither expected nor text is read.
struct Case
{
    const char* name;
    std::vector<uint8_t> code;
    // Cases that want a slot pass 5, but Run tests only for 4: any other value gives an $int
    // signature with return type 2.
    uint32_t returnType; // 4: the text is compared; otherwise the whole slot
    uint64_t expected = 0;
    std::string text = {};
    int32_t error = ER_Done;
};

class Instructions : public RuntimeTest
{
protected:
    void Run(Lib& lib, std::vector<Case>& cases)
    {
        const std::string file = lib.name;
        Class c;
        c.name = "T";
        // Values come back as int functions' whole slots, texts as strings.
        auto Signature = [&](size_t i) {
            // Serves both the declaration and the call, so the two always agree; a string case at
            // index 0 becomes $string@T::F0().
            return std::string(cases[i].returnType == 4 ? "$string" : "$int") + "@T::F" + std::to_string(i) + "()";
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            Func& f = lib.Method(c, Signature(i), cases[i].code, 1, 2,
                                 cases[i].returnType == 4 ? 4 : 2);
            // Slot 0 is the object itself, so the two extra locals are 1 and 2. They are declared
            // as references because the cases keep their strings and arrays in local 1.
            f.refLocals = {1, 2};
            f.lines = {{0, uint32_t(10 + i)}};
        }
        lib.classes.push_back(c);
        GSLibrary* library = Load(lib);
        ASSERT_NE(library, nullptr);
        GSClass* cls = library->FindClass("T");
        GSContext context;
        GSObject* object = new GSObject();
        ASSERT_TRUE(object->SetScriptClass(cls, &context));
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string sig = Signature(i);
            uint64_t result = 0;
            // Empties the log, so the lines taken after the call belong to this case alone.
            ScriptLog::Take();
            const bool ok = CallForSlot(cls, object->Header(), &context, sig.c_str(), &result);
            const std::vector<std::string> lines = ScriptLog::Take();
            if (cases[i].error != ER_Done) {
                EXPECT_FALSE(ok) << cases[i].name;
                EXPECT_TRUE(ScriptLog::Contains(lines, "File " + file + ", Line " + std::to_string(10 + i) + ", " +
                                                           GSExecResultName(cases[i].error)))
                    << cases[i].name;
                continue;
            }
            ASSERT_TRUE(ok) << cases[i].name;
            if (cases[i].returnType == 4) {
                GSString* s = GSString::FromReference(result);
                ASSERT_NE(s, nullptr) << cases[i].name;
                EXPECT_EQ(std::string(s->text.Text(), s->text.Length()), cases[i].text) << cases[i].name;
                // The returned string comes with a reference that is the caller's to give back,
                // and only after its text has been read.
                GSReleaseReference(result);
            } else {
                EXPECT_EQ(result, cases[i].expected) << cases[i].name;
            }
        }
        delete object;
    }
};

} // namespace

TEST_F(Instructions, StringsArraysAndComparisonsOfMixedKinds)
{
    Lib lib("strings.gsl");
    // The string constants first, so their indices are known to the code.
    auto strings = [](Lib& lib) {
        lib.Str("abc");
        lib.Str("hello");
        lib.Str("");
        lib.Str("a");
        lib.Str("ab");
        lib.Str("b");
        lib.Str("Hello World");
        lib.Str("My ");
    };
    strings(lib);
    enum : uint16_t
    {
        // These values repeat the order of the Str calls above, from 0 for ABC to 7 for MY; a
        // string added in one place needs the same position in the other.
        ABC,
        HELLO,
        EMPTY,
        A,
        AB,
        B,
        HELLOWORLD,
        MY
    };
    std::vector<Case> cases;
    {
        Asm x;
        // The text has length 3, so writing index 5 first fills 3 and 4 with spaces. The change is
        // seen through local 1, since StringSet consumes the reference it is given.
        x.Op16(OP_PushString, ABC).Op16(OP_StoreLocalRef, 1).Op16(OP_LoadLocalRef, 1).PushInt(5).PushInt('x');
        x.Op(OP_StringSet).Op16(OP_LoadLocalRef, 1).Op(OP_ReturnRef);
        cases.push_back({"StringSet pads with spaces", x.Finish(), 4, 0, "abc  x"});
    }
    {
        Asm x;
        // The previous case turned its string into "abc  x", yet this one starts from "abc" again,
        // because each PushString yields a string of its own. A shared constant would end as "aZc
        // x" here.
        x.Op16(OP_PushString, ABC).Op16(OP_StoreLocalRef, 1).Op16(OP_LoadLocalRef, 1).PushInt(1).PushInt('Z');
        x.Op(OP_StringSetKeep).Op(OP_Pop).Op16(OP_LoadLocalRef, 1).Op(OP_ReturnRef);
        cases.push_back({"StringSet in place", x.Finish(), 4, 0, "aZc"});
    }
    {
        Asm x;
        // The index is 1 << 40, whose low 32 bits are 0. Cut to 32 bits it would write at index 0
        // and succeed, so the error shows that the whole slot is checked.
        x.Op16(OP_PushString, ABC).PushInt(1).PushInt(40).Op(OP_Shl).PushInt('x').Op(OP_StringSet);
        x.Op(OP_PushZero).Op(OP_ReturnValue);
        cases.push_back({"StringSet beyond the cap", x.Finish(), 5, 0, "", ER_StringOutOfBounds});
    }
    {
        Asm x;
        // (1 << 32) | 1 is 4294967297, and only its low 32 bits, which hold 1, reach the text.
        x.PushInt(1).PushInt(32).Op(OP_Shl).Op(OP_PushOne).Op(OP_Or).Op(OP_IntToString).Op(OP_ReturnRef);
        cases.push_back({"IntToString of 4294967297", x.Finish(), 4, 0, "1"});
    }
    {
        Asm x;
        x.PushInt(5).Op(OP_BoolToString).Op(OP_ReturnRef);
        cases.push_back({"BoolToString", x.Finish(), 4, 0, "true"});
    }
    {
        Asm x;
        x.PushFloat(1.5f).Op(OP_FloatToString).Op(OP_ReturnRef);
        cases.push_back({"FloatToString", x.Finish(), 4, 0, "1.500000"});
    }
    {
        Asm x;
        // The end is pushed before the start, and -1 means the end of the string. In the next case
        // the end 2 therefore lies before the start 3, which is an error rather than an empty
        // result.
        x.Op16(OP_PushString, HELLO).PushInt(-1).PushInt(1).Op(OP_StringRange).Op(OP_ReturnRef);
        cases.push_back({"StringRange 1 to the end", x.Finish(), 4, 0, "ello"});
    }
    {
        Asm x;
        x.Op16(OP_PushString, HELLO).PushInt(2).PushInt(3).Op(OP_StringRange).Op(OP_ReturnRef);
        cases.push_back({"StringRange inverted", x.Finish(), 4, 0, "", ER_ArrayOutOfBounds});
    }
    {
        Asm x;
        // Both bounds are 6, just behind "Hello ", so no character is replaced and the new text is
        // inserted there.
        x.Op16(OP_PushString, HELLOWORLD).Op16(OP_StoreLocalRef, 1).Op16(OP_LoadLocalRef, 1).PushInt(6).PushInt(6);
        x.Op16(OP_PushString, MY).Op(OP_StringSetRange).Op16(OP_LoadLocalRef, 1).Op(OP_ReturnRef);
        cases.push_back({"StringSetRange inserts", x.Finish(), 4, 0, "Hello My World"});
    }
    {
        Asm x;
        x.Op(OP_PushZero).Op16(OP_PushString, AB).Op(OP_StringConcat).Op(OP_ReturnRef);
        cases.push_back({"StringConcat with null", x.Finish(), 4, 0, "ab"});
    }
    {
        Asm x;
        x.Op16(OP_PushString, A).Op16(OP_PushString, B).Op(OP_StringConcat).Op(OP_ReturnRef);
        cases.push_back({"StringConcat", x.Finish(), 4, 0, "ab"});
    }
    // Joins with an empty side, of a string with itself, and of a text
    // doubled to four kilobytes.
    for (auto [left, right, want] : {std::tuple<uint16_t, uint16_t, const char*>{EMPTY, EMPTY, ""},
                                     {HELLO, EMPTY, "hello"},
                                     {EMPTY, HELLO, "hello"},
                                     {HELLO, HELLO, "hellohello"}}) {
        Asm x;
        // An equal pair goes through local 1, which puts one and the same object on both sides.
        // Pushing the constant twice would give two objects, as the RefDiffers case shows.
        if (left == right)
            x.Op16(OP_PushString, left).Op16(OP_StoreLocalRef, 1).Op16(OP_LoadLocalRef, 1).Op16(OP_LoadLocalRef, 1);
        else
            x.Op16(OP_PushString, left).Op16(OP_PushString, right);
        x.Op(OP_StringConcat).Op(OP_ReturnRef);
        cases.push_back({"StringConcat joins its sides", x.Finish(), 4, 0, want});
    }
    {
        // s = "ab"; s = s + s, eleven times; then s + "a"
        Asm x;
        x.Op16(OP_PushString, AB).Op16(OP_StoreLocalRef, 1);
        // Each round doubles the text, giving 2 * 2^11 = 4096 bytes, the same as the 2048 pairs
        // built below; the last join makes it 4097.
        for (int i = 0; i < 11; ++i)
            x.Op16(OP_LoadLocalRef, 1).Op16(OP_LoadLocalRef, 1).Op(OP_StringConcat).Op16(OP_StoreLocalRef, 1);
        x.Op16(OP_LoadLocalRef, 1).Op16(OP_PushString, A).Op(OP_StringConcat).Op(OP_ReturnRef);
        std::string want;
        for (int i = 0; i < 2048; ++i)
            want += "ab";
        cases.push_back({"StringConcat of long texts", x.Finish(), 4, 0, want + "a"});
    }
    {
        Asm x;
        x.Op(OP_PushZero).Op16(OP_PushString, EMPTY).Op(OP_StringCompare).Op(OP_ReturnValue);
        cases.push_back({"null equals empty", x.Finish(), 5, 0});
    }
    {
        Asm x;
        x.Op16(OP_PushString, EMPTY).Op16(OP_PushString, A).Op(OP_StringCompare).Op(OP_IsLess).Op(OP_ReturnValue);
        cases.push_back({"empty below non-empty", x.Finish(), 5, 1});
    }
    {
        Asm x;
        x.Op16(OP_PushString, B).Op16(OP_PushString, AB).Op(OP_StringCompare).Op(OP_ReturnValue);
        cases.push_back({"b above ab", x.Finish(), 5, 1});
    }
    {
        Asm x;
        x.Op16(OP_PushString, A).Op16(OP_PushString, AB).Op(OP_StringCompare).Op(OP_ReturnValue);
        // The comparison covers the whole slot, so -1 must be extended to all 64 bits.
        cases.push_back({"a prefix is smaller", x.Finish(), 5, uint64_t(int64_t(-1))});
    }
    {
        Asm x;
        // A string of length 5 can be read at 0 to 4. Reading past that fails, whereas StringSet
        // past the end extends the string.
        x.Op16(OP_PushString, HELLO).PushInt(5).Op(OP_StringGet).Op(OP_ReturnValue);
        cases.push_back({"StringGet at the length", x.Finish(), 5, 0, "", ER_StringOutOfBounds});
    }
    {
        Asm x;
        x.PushInt(2).Op(OP_NewArray).Op16(OP_StoreLocalRef, 1).Op16(OP_LoadLocalRef, 1).PushInt(10).PushInt(5);
        // Writing index 10 stretches an array of two to 11 elements; reading past the end, as a
        // later case does, is an error instead.
        x.Op(OP_ArraySet).Op16(OP_LoadLocalRef, 1).Op(OP_ArraySize).Op(OP_ReturnValue);
        cases.push_back({"ArraySet grows the array", x.Finish(), 5, 11});
    }
    {
        Asm x;
        x.PushInt(3).Op(OP_NewRefArray).Op16(OP_StoreLocalRef, 1).Op16(OP_LoadLocalRef, 1).PushInt(1);
        x.Op16(OP_PushString, HELLO).Op(OP_ArraySetRef).Op16(OP_LoadLocalRef, 1).PushInt(1).Op(OP_ArrayGetRef);
        x.Op(OP_ReturnRef);
        cases.push_back({"reference elements", x.Finish(), 4, 0, "hello"});
    }
    {
        Asm x;
        x.PushInt(2).Op(OP_NewArray).PushInt(2).Op(OP_ArrayGet).Op(OP_ReturnValue);
        cases.push_back({"ArrayGet beyond the end", x.Finish(), 5, 0, "", ER_ArrayOutOfBounds});
    }
    {
        Asm x;
        x.PushInt(1 << 30).Op(OP_NewArray).Op(OP_ArraySize).Op(OP_ReturnValue);
        cases.push_back({"an array beyond the cap", x.Finish(), 5, 0, "", ER_ArrayOutOfBounds});
    }
    {
        Asm x;
        x.Op(OP_PushZero).Op(OP_ArraySize).Op(OP_ReturnValue);
        cases.push_back({"size of null", x.Finish(), 5, 0, "", ER_NullArrayReference});
    }
    {
        Asm x;
        // The string comes back out of an array, so only the run can tell it is no array.
        x.Op(OP_PushOne).Op(OP_NewRefArray).Op16(OP_StoreLocalRef, 1);
        x.Op16(OP_LoadLocalRef, 1).Op(OP_PushZero).Op16(OP_PushString, A).Op(OP_ArraySetRef);
        x.Op16(OP_LoadLocalRef, 1).Op(OP_PushZero).Op(OP_ArrayGetRef).Op(OP_ArraySize).Op(OP_ReturnValue);
        cases.push_back({"a string is not an array", x.Finish(), 5, 0, "", ER_NullArrayReference});
    }
    {
        Asm x;
        x.Op(OP_PushZero).Op(OP_PushZero).Op(OP_RefDiffers).Op16(OP_PushString, A).Op16(OP_PushString, A);
        // Two nulls give 0 and two separately pushed strings give 1, so the sum is 0 + 1 * 2 = 2.
        // The factor keeps both answers apart in one result.
        x.Op(OP_RefDiffers).PushInt(2).Op(OP_Mul).Op(OP_Add).Op(OP_ReturnValue);
        cases.push_back({"RefDiffers", x.Finish(), 5, 2});
    }
    {
        Asm x;
        x.Op(OP_PushZero).PushInt(3).Op(OP_StringGet).Op(OP_ReturnValue);
        cases.push_back({"StringGet on null", x.Finish(), 5, 0, "", ER_NullStringReference});
    }
    {
        Asm x;
        // 7 against 7 compares as 0, which Not turns into 1; 3 against 9 is negative, so IsLess
        // gives 1; 2.0 against 1.0 is positive, so IsGreater gives 1. Both And steps thus join
        // ones.
        x.PushInt(7).PushInt(7).Op(OP_Compare).Op(OP_Not).PushInt(3).PushInt(9).Op(OP_Compare).Op(OP_IsLess);
        x.Op(OP_And).PushFloat(2.0f).PushFloat(1.0f).Op(OP_FCompare).Op(OP_IsGreater).Op(OP_And).Op(OP_ReturnValue);
        cases.push_back({"int and float comparisons", x.Finish(), 5, 1});
    }
    Run(lib, cases);
}

TEST_F(Instructions, ABackwardLoopTimesOutWithItsLine)
{
    Lib lib("timeout.gsl");
    Class c;
    c.name = "T";
    Asm x;
    int top = x.Label();
    x.Bind(top).PushInt(1).Op(OP_Pop).Jump(OP_Jump, top); // 11 bytes, 7 charged a round
    Func& f = lib.Method(c, "$void@T::Spin()", x.Finish());
    f.lines = {{0, 5}};
    lib.classes.push_back(c);
    GSLibrary* library = Load(lib);
    ASSERT_NE(library, nullptr);
    GSContext context;
    GSObject* object = new GSObject();
    ASSERT_TRUE(object->SetScriptClass(library->FindClass("T"), &context));
    // The counter keeps running across calls, so only the difference belongs to this one.
    const uint64_t before = GSThread::TotalExecuted();
    EXPECT_FALSE(GSCallScriptFunction(library->FindClass("T"), object->Header(), &context, "$void@T::Spin()"));
    const uint64_t charged = GSThread::TotalExecuted() - before;
    EXPECT_GT(charged, 1048576u);
    // 1048576 / 7 gives 149796 whole rounds, which stay below the limit; one more makes 149797 * 7
    // = 1048579. The run therefore stops with the first full round that exceeds 1048576.
    EXPECT_EQ(charged, (1048576u / 7 + 1) * 7);
    const std::vector<std::string> lines = ScriptLog::Take();
    EXPECT_TRUE(ScriptLog::Contains(lines, "File timeout.gsl, Line 5, ER_Timeout"));
    EXPECT_TRUE(ScriptLog::Contains(lines, "Stack Dump..."));
    EXPECT_TRUE(ScriptLog::Contains(lines, "function $void@T::Spin(), line -1"));
    delete object;
}
