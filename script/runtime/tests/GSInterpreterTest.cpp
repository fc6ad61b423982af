/*
 * Checks the arithmetic, conversion, comparison and switch instructions at the edges of their
 * ranges. Operands are assembled into small functions, RunCases loads them all as methods of one
 * class, and each result is compared as a full 64-bit slot, so stray or missing high bits count as
 * errors. Cases that end in a run-time error are matched by the file, line and error name in the
 * script log. One test stands apart and takes its result through the ordinary typed call.
 */
#include "GSRuntimeFixture.h"

#include "interp/GSThread.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <bit>
#include <climits>
#include <cmath>

using namespace gstest;

namespace {

struct Case
{
    const char* name;
    std::vector<uint8_t> code;
    uint64_t expected = 0;      // the whole 64-bit result slot
    int32_t error = ER_Done;    // or the result that ends the run
    bool returnsString = false; // the expected value is ignored; text compared
    std::string text = {};
};

class Interpreter : public RuntimeTest
{
protected:
    // Runs each case as a function of T and takes the whole slot it returns.
    void RunCases(const std::string& file, std::vector<Case>& cases)
    {
        Lib lib(file);
        Class c;
        c.name = "T";
        // Values come back as int functions' whole slots, texts as strings.
        auto Signature = [&](size_t i) {
            return std::string(cases[i].returnsString ? "$string" : "$int") + "@T::F" + std::to_string(i) + "()";
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            Func& f = lib.Method(c, Signature(i), cases[i].code, 1, 2,
                                 cases[i].returnsString ? 4 : 2);
            f.lines = {{0, uint32_t(100 + i)}};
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
            // Starts from a value no case expects, so a call that leaves the slot untouched cannot
            // pass for one that returned 0.
            uint64_t result = 0xAAAA;
            ScriptLog::Take();
            const bool ok = CallForSlot(cls, object->Header(), &context, sig.c_str(), &result);
            const std::vector<std::string> lines = ScriptLog::Take();
            if (cases[i].error == ER_Done) {
                EXPECT_TRUE(ok) << cases[i].name;
                if (cases[i].returnsString) {
                    GSString* s = GSString::FromReference(result);
                    ASSERT_NE(s, nullptr) << cases[i].name;
                    EXPECT_EQ(std::string(s->text.Text(), s->text.Length()), cases[i].text) << cases[i].name;
                    GSReleaseReference(result);
                } else {
                    EXPECT_EQ(result, cases[i].expected) << cases[i].name;
                }
            } else {
                EXPECT_FALSE(ok) << cases[i].name;
                const std::string line =
                    "File " + file + ", Line " + std::to_string(100 + i) + ", " + GSExecResultName(cases[i].error);
                EXPECT_TRUE(ScriptLog::Contains(lines, line)) << cases[i].name << ": " << line;
            }
        }
        delete object;
    }
};

uint64_t Bits(float f)
{
    // The 32 bits are widened with zeros, so a comparison with this value also requires the upper
    // half of the slot to be 0.
    return std::bit_cast<uint32_t>(f);
}

std::vector<uint8_t> Code(Asm& a)
{
    return a.Finish();
}

} // namespace

TEST_F(Interpreter, OnePlusTwoTimesThreeIsSeven)
{
    Lib lib("seven.gsl");
    Class c;
    c.name = "T";
    Asm a;
    // The operands stack up as 1, 2, 3; Mul takes the top two and leaves 1, 6, and Add makes 7.
    a.PushInt(1).PushInt(2).PushInt(3).Op(OP_Mul).Op(OP_Add).Op(OP_ReturnValue);
    lib.Method(c, "$int@T::F()", a.Finish(), 1, 0, 2);
    lib.classes.push_back(c);
    GSLibrary* library = Load(lib);
    ASSERT_NE(library, nullptr);
    GSContext context;
    GSObject* object = new GSObject();
    ASSERT_TRUE(object->SetScriptClass(library->FindClass("T"), &context));
    int32_t result = 0;
    ASSERT_TRUE(GSCallScriptFunction(library->FindClass("T"), object->Header(), &context, "$int@T::F()", &result));
    EXPECT_EQ(result, 7);
    delete object;
}

TEST_F(Interpreter, ArithmeticEdgeCasesAreDefined)
{
    auto bin = [](int64_t a, int64_t b, uint8_t op) {
        // 64-bit operands are built from 32-bit immediates: a = hi << 32 | lo.
        Asm x;
        auto push64 = [&x](int64_t v) {
            // PushInt takes 32 bits, so the upper half is pushed as a number and moved up by 32.
            x.PushInt(int32_t(uint32_t(uint64_t(v) >> 32))).PushInt(32).Op(OP_Shl);
            // A low half with its top bit set is pushed as a negative number with ones above it.
            // Shifting it up and down again clears them: for -1 this leaves 0xFFFFFFFF, which Or
            // can join to the upper half. It depends on Shr filling with zeros.
            x.PushInt(int32_t(uint32_t(uint64_t(v)))).PushInt(32).Op(OP_Shl).PushInt(32).Op(OP_Shr).Op(OP_Or);
        };
        push64(a);
        push64(b);
        x.Op(op).Op(OP_ReturnValue);
        return x.Finish();
    };
    Asm fdivHigh, ftoi1, ftoi2, ftoiHuge, ftoiNan, itof, fcmpNan, fneg, fmod, sw5, sw6, cmpOverflow, div0, fdiv0;
    // The divisor's slot is 1 << 32: as a float its low 32 bits are 0.0, but the slot is not zero.
    // The error is raised only for an all-zero slot, as in fdiv0 below, so this division goes
    // through.
    fdivHigh.PushFloat(1.0f).PushInt(1).PushInt(32).Op(OP_Shl).Op(OP_FDiv).Op(OP_ReturnValue);
    ftoi1.PushFloat(3.9f).Op(OP_FloatToInt).Op(OP_ReturnValue);
    ftoi2.PushFloat(-3.9f).Op(OP_FloatToInt).Op(OP_ReturnValue);
    ftoiHuge.PushFloat(1e20f).Op(OP_FloatToInt).Op(OP_ReturnValue);
    ftoiNan.PushFloat(std::bit_cast<float>(0x7FC00000u)).Op(OP_FloatToInt).Op(OP_ReturnValue);
    // 2^32 + 5 converted keeps the integer's high half.
    itof.PushInt(1).PushInt(32).Op(OP_Shl).PushInt(5).Op(OP_Or).Op(OP_IntToFloat).Op(OP_ReturnValue);
    fcmpNan.PushFloat(std::bit_cast<float>(0x7FC00000u)).PushFloat(1.0f).Op(OP_FCompare).Op(OP_ReturnValue);
    fneg.PushFloat(2.5f).Op(OP_FNeg).Op(OP_ReturnValue);
    fmod.PushFloat(7.5f).PushFloat(2.0f).Op(OP_FMod).Op(OP_ReturnValue);
    {
        int one = sw5.Label(), five = sw5.Label(), nine = sw5.Label(), other = sw5.Label();
        sw5.PushInt(5).Switch({1, 5, 9}, {one, five, nine}, other);
        sw5.Bind(one).PushInt(10).Op(OP_ReturnValue).Bind(five).PushInt(50).Op(OP_ReturnValue);
        sw5.Bind(nine).PushInt(90).Op(OP_ReturnValue).Bind(other).PushInt(-1).Op(OP_ReturnValue);
    }
    {
        int one = sw6.Label(), five = sw6.Label(), nine = sw6.Label(), other = sw6.Label();
        // 6 lies between the keys 5 and 9, inside their range without being one of them, and must
        // go to the default.
        sw6.PushInt(6).Switch({1, 5, 9}, {one, five, nine}, other);
        sw6.Bind(one).PushInt(10).Op(OP_ReturnValue).Bind(five).PushInt(50).Op(OP_ReturnValue);
        sw6.Bind(nine).PushInt(90).Op(OP_ReturnValue).Bind(other).PushInt(-1).Op(OP_ReturnValue);
    }
    div0.PushInt(1).Op(OP_PushZero).Op(OP_Div).Op(OP_ReturnValue);
    fdiv0.PushFloat(1.0f).Op(OP_PushZero).Op(OP_FDiv).Op(OP_ReturnValue);

    // Shift counts are taken modulo 64: 65 shifts by 1 and gives 2, 64 + 60 shifts by 60 and
    // leaves 0xF. Division rounds toward zero, so -7 is -3 * 2 - 1. Compare returns the
    // difference, 7 - 3 = 4, but INT64_MIN - 1 would wrap to a positive number, so there the
    // result is -1. The row patched below is addressed by its position, 9; a row inserted before
    // it shifts that index.
    std::vector<Case> cases = {
        {"min / -1", bin(INT64_MIN, -1, OP_Div), uint64_t(INT64_MIN)},
        {"min % -1", bin(INT64_MIN, -1, OP_Mod), 0},
        {"-7 / 2", bin(-7, 2, OP_Div), uint64_t(int64_t(-3))},
        {"-7 % 2", bin(-7, 2, OP_Mod), uint64_t(int64_t(-1))},
        {"shl 65", bin(1, 65, OP_Shl), 2},
        {"shr 64 zero fill", bin(-1, 64 + 60, OP_Shr), 0xF},
        {"max + 1 wraps", bin(INT64_MAX, 1, OP_Add), uint64_t(INT64_MIN)},
        {"compare overflow keeps order", bin(INT64_MIN, 1, OP_Compare), uint64_t(int64_t(-1))},
        {"compare difference", bin(7, 3, OP_Compare), 4},
        {"fdiv by 0.0 with high bits", Code(fdivHigh), Bits(1.0f) | 0, ER_Done},
        {"float to int 3.9", Code(ftoi1), 3},
        {"float to int -3.9", Code(ftoi2), uint64_t(int64_t(-3))},
        {"float to int out of range", Code(ftoiHuge), uint64_t(int64_t(INT32_MIN))},
        {"float to int NaN", Code(ftoiNan), uint64_t(int64_t(INT32_MIN))},
        {"int to float keeps high half", Code(itof), (uint64_t(1) << 32) | Bits(4294967296.0f + 5.0f)},
        {"fcompare NaN", Code(fcmpNan), 0},
        {"fneg", Code(fneg), Bits(-2.5f)},
        {"fmod", Code(fmod), Bits(1.5f)},
        {"switch hit", Code(sw5), 50},
        {"switch miss", Code(sw6), uint64_t(int64_t(-1))},
        {"div by zero", Code(div0), 0, ER_DivideByZero},
        {"fdiv by zero slot", Code(fdiv0), 0, ER_DivideByZero},
    };
    // 1.0 / (a zero float whose slot has high bits) is an IEEE infinity.
    cases[9].expected = Bits(INFINITY);
    RunCases("arith.gsl", cases);
}
