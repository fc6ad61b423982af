// The instruction loop takes a local and a second operand together with the
// compare and branch or the arithmetic after them. Every case here runs twice:
// once as the loop takes it, once with a line hook installed, which sends
// every instruction through its own handler. Both must give the same result,
// the same error and the same count of executed bytes, and the result must be
// the one worked out here.
#include "GSRuntimeFixture.h"

#include "interp/GSThread.h"

#include <bit>
#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace gstest;

namespace {

float F(uint64_t slot)
{
    return std::bit_cast<float>(uint32_t(slot));
}

uint64_t WithF(uint64_t slot, float value)
{
    return (slot & 0xFFFFFFFF00000000ull) | std::bit_cast<uint32_t>(value);
}

// A 64-bit value from 32-bit immediates: hi << 32 | lo (the shifts are not paired).
void Push64(Asm& a, uint64_t v)
{
    a.PushInt(int32_t(uint32_t(v >> 32))).PushInt(32).Op(OP_Shl);
    a.PushInt(int32_t(uint32_t(v))).PushInt(32).Op(OP_Shl).PushInt(32).Op(OP_Shr).Op(OP_Or);
}

enum class Second
{
    Local,
    Int,
    One,
    Zero
};

struct Outcome
{
    bool ok;
    uint64_t slot;
    uint64_t bytes;
    std::vector<std::string> log;
};

class OperandPairs : public RuntimeTest
{
protected:
    // Loads each code as a function of T and runs it with and without the line hook.
    void Check(const std::string& file, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& codes,
               const std::vector<std::function<void(const Outcome&)>>& expect)
    {
        Lib lib(file);
        Class c;
        c.name = "T";
        for (size_t i = 0; i < codes.size(); ++i) {
            Func& f = lib.Method(c, "$int@T::F" + std::to_string(i) + "()", codes[i].second, 1, 3, 2);
            f.lines = {{0, 7}};
            // Every function leaves an int, so every call site expects a value.
            f.calls = VoidCallSites(f.code);
            for (auto& site : f.calls)
                site.second = 1;
        }
        lib.classes.push_back(c);
        GSLibrary* library = Load(lib);
        ASSERT_NE(library, nullptr);
        GSClass* cls = library->FindClass("T");
        GSContext context;
        GSObject* object = new GSObject();
        ASSERT_TRUE(object->SetScriptClass(cls, &context));
        for (size_t i = 0; i < codes.size(); ++i) {
            const std::string sig = "$int@T::F" + std::to_string(i) + "()";
            Outcome runs[2];
            int hooked = 0;
            for (int pass = 0; pass < 2; ++pass) {
                if (pass == 1)
                    GSThread::SetLineHook([&hooked](GSThread*, uint64_t*, int32_t) { ++hooked; });
                uint64_t slot = 0xAAAA;
                const uint64_t before = GSThread::TotalExecuted();
                ScriptLog::Take();
                runs[pass].ok = CallForSlot(cls, object->Header(), &context, sig.c_str(), &slot);
                runs[pass].log = ScriptLog::Take();
                runs[pass].bytes = GSThread::TotalExecuted() - before;
                runs[pass].slot = runs[pass].ok ? slot : 0;
                if (pass == 1)
                    GSThread::SetLineHook(nullptr);
            }
            const std::string& name = codes[i].first;
            EXPECT_GT(hooked, 0) << name;
            EXPECT_EQ(runs[0].ok, runs[1].ok) << name;
            EXPECT_EQ(runs[0].slot, runs[1].slot) << name;
            EXPECT_EQ(runs[0].bytes, runs[1].bytes) << name;
            EXPECT_GT(runs[0].bytes, 0u) << name;
            SCOPED_TRACE(name);
            expect[i](runs[0]);
        }
        delete object;
    }
};

// Local 1 holds a; the second operand is local 2 holding b, or b itself as a constant.
Asm Operands(uint64_t a, Second second, int32_t b)
{
    Asm x;
    Push64(x, a);
    x.Op16(OP_StoreLocal, 1);
    if (second == Second::Local) {
        x.PushInt(b).Op16(OP_StoreLocal, 2);
    }
    x.Op16(OP_LoadLocal, 1);
    if (second == Second::Local)
        x.Op16(OP_LoadLocal, 2);
    else if (second == Second::Int)
        x.PushInt(b);
    else if (second == Second::One)
        x.Op(OP_PushOne);
    else
        x.Op(OP_PushZero);
    return x;
}

// What a test and a jump after Compare decide for a and b.
bool Holds(uint8_t test, int64_t l, int64_t r)
{
    return test == OP_IsLess           ? l < r
           : test == OP_IsLessEqual    ? l <= r
           : test == OP_IsGreater      ? l > r
           : test == OP_IsGreaterEqual ? l >= r
           : test == OP_ToBool         ? l != r
                                       : l == r;
}

} // namespace

TEST_F(OperandPairs, CompareAndBranchTakeTheBranchTheTestGives)
{
    const uint64_t as[] = {7, uint64_t(int64_t(-3)), uint64_t(INT64_MIN), uint64_t(INT64_MAX), 1};
    const int32_t bs[] = {7, 1, INT32_MIN, INT32_MAX, -1};
    const uint8_t tests[] = {OP_IsLess, OP_IsLessEqual, OP_IsGreater, OP_IsGreaterEqual, OP_Not, OP_IsZero, OP_ToBool};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> codes;
    std::vector<std::function<void(const Outcome&)>> expect;
    for (Second second : {Second::Local, Second::Int, Second::One, Second::Zero})
        for (uint64_t a : as)
            for (int32_t b0 : bs)
                for (uint8_t test : tests)
                    for (uint8_t jump : {uint8_t(OP_JumpIfFalse), uint8_t(OP_JumpIfTrue)}) {
                        const int32_t b = second == Second::One ? 1 : second == Second::Zero ? 0 : b0;
                        Asm x = Operands(a, second, b);
                        const int taken = x.Label();
                        x.Op(OP_Compare).Op(test).Jump(jump, taken).PushInt(1).Op(OP_ReturnValue);
                        x.Bind(taken).PushInt(2).Op(OP_ReturnValue);
                        const int64_t l = int64_t(a), r = int64_t(b);
                        const bool holds = Holds(test, l, r);
                        const uint64_t want = holds == (jump == OP_JumpIfTrue) ? 2 : 1;
                        codes.push_back({std::to_string(int(second)) + " " + std::to_string(l) + " " +
                                             GSOpcodeName(test) + " " + std::to_string(r) + " " + GSOpcodeName(jump),
                                         x.Finish()});
                        expect.push_back([want](const Outcome& run) {
                            EXPECT_TRUE(run.ok);
                            EXPECT_EQ(run.slot, want);
                        });
                    }
    Check("branches.gsl", codes, expect);
}

// The first operand pushed by an instruction that pairs with nothing: a
// constant against it, or Compare of two such values, then a test and a jump.
TEST_F(OperandPairs, ConstantsAndComparesOfPushedValuesTakeTheBranchTheTestGives)
{
    const uint64_t as[] = {7, uint64_t(int64_t(-3)), uint64_t(INT64_MAX), uint64_t(-1), 0};
    const int32_t bs[] = {8, 1, INT32_MIN, INT32_MAX, 0};
    const uint8_t tests[] = {OP_IsLess, OP_IsLessEqual, OP_IsGreater, OP_IsGreaterEqual, OP_Not, OP_IsZero, OP_ToBool};
    enum class Right
    {
        Int,
        One,
        Zero,
        Pushed // local 2 plus one, so Compare meets two values already on the stack
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> codes;
    std::vector<std::function<void(const Outcome&)>> expect;
    for (Right right : {Right::Int, Right::One, Right::Zero, Right::Pushed})
        for (uint64_t a : as)
            for (int32_t b0 : bs)
                for (uint8_t test : tests)
                    for (uint8_t jump : {uint8_t(OP_JumpIfFalse), uint8_t(OP_JumpIfTrue)}) {
                        const int32_t b = right == Right::One ? 1 : right == Right::Zero ? 0 : b0;
                        Asm x;
                        Push64(x, a);
                        x.Op16(OP_StoreLocal, 1);
                        x.PushInt(b).Op16(OP_StoreLocal, 2);
                        // The left value is local 1 plus one (wrapping at the top).
                        x.Op16(OP_LoadLocal, 1).Op(OP_Inc);
                        int64_t r = b;
                        if (right == Right::Int)
                            x.PushInt(b);
                        else if (right == Right::One)
                            x.Op(OP_PushOne);
                        else if (right == Right::Zero)
                            x.Op(OP_PushZero);
                        else {
                            x.Op16(OP_LoadLocal, 2).Op(OP_Inc);
                            r = int64_t(b) + 1;
                        }
                        const int taken = x.Label();
                        x.Op(OP_Compare).Op(test).Jump(jump, taken).PushInt(1).Op(OP_ReturnValue);
                        x.Bind(taken).PushInt(2).Op(OP_ReturnValue);
                        const int64_t l = int64_t(a + 1);
                        const uint64_t want = Holds(test, l, r) == (jump == OP_JumpIfTrue) ? 2 : 1;
                        codes.push_back({std::to_string(int(right)) + " " + std::to_string(l) + " " +
                                             GSOpcodeName(test) + " " + std::to_string(r) + " " + GSOpcodeName(jump),
                                         x.Finish()});
                        expect.push_back([want](const Outcome& run) {
                            EXPECT_TRUE(run.ok);
                            EXPECT_EQ(run.slot, want);
                        });
                    }
    Check("pushed.gsl", codes, expect);
}

TEST_F(OperandPairs, ArithmeticStoresOrPushesWhatItsHandlerComputes)
{
    // A float local whose slot carries high bits keeps them through the arithmetic.
    const uint64_t highFloat = (uint64_t(0x12345678) << 32) | std::bit_cast<uint32_t>(2.5f);
    struct Value
    {
        uint64_t a;
        int32_t b;
    };
    const Value ints[] = {{5, 3},
                          {uint64_t(INT64_MAX), 1},
                          {uint64_t(int64_t(-4)), -6},
                          {1ull << 40, 1 << 30},
                          {uint64_t(INT64_MIN), -1},
                          {uint64_t(int64_t(-7)), 2}};
    const Value floats[] = {{std::bit_cast<uint32_t>(1.5f), int32_t(std::bit_cast<uint32_t>(0.25f))},
                            {highFloat, int32_t(std::bit_cast<uint32_t>(-4.0f))}};
    const uint8_t ops[] = {OP_Add, OP_Sub, OP_Mul, OP_Div, OP_Mod, OP_FAdd, OP_FSub, OP_FMul};
    auto compute = [](uint8_t op, uint64_t a, uint64_t b) -> uint64_t {
        switch (op) {
        case OP_Add:
            return a + b;
        case OP_Sub:
            return a - b;
        case OP_Mul:
            return a * b;
        case OP_Div: // the most negative value divided by -1 wraps to itself
            return int64_t(b) == -1 ? 0 - a : uint64_t(int64_t(a) / int64_t(b));
        case OP_Mod:
            return int64_t(b) == -1 ? 0 : uint64_t(int64_t(a) % int64_t(b));
        case OP_FAdd:
            return WithF(a, F(a) + F(b));
        case OP_FSub:
            return WithF(a, F(a) - F(b));
        default:
            return WithF(a, F(a) * F(b));
        }
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> codes;
    std::vector<std::function<void(const Outcome&)>> expect;
    for (uint8_t op : ops) {
        const bool isFloat = op >= OP_FAdd;
        for (const Value& v : isFloat ? std::vector<Value>(std::begin(floats), std::end(floats))
                                      : std::vector<Value>(std::begin(ints), std::end(ints)))
            for (Second second : {Second::Local, Second::Int, Second::One})
                for (int shape = 0; shape < 4; ++shape) {
                    // 0: stored in a local; 1: pushed and returned; 2: a constant
                    // into the arithmetic after another instruction, stored; 3: the same, pushed.
                    const int32_t b = second == Second::One ? 1 : v.b;
                    Asm x;
                    uint64_t want;
                    if (shape < 2) {
                        x = Operands(v.a, second, b);
                        want = compute(op, v.a, uint64_t(int64_t(b)));
                    } else {
                        Push64(x, v.a);
                        x.Op16(OP_StoreLocal, 1).Op16(OP_LoadLocal, 1).Op(OP_Inc);
                        if (second == Second::One)
                            x.Op(OP_PushOne);
                        else
                            x.PushInt(b);
                        want = compute(op, v.a + 1, uint64_t(int64_t(b)));
                    }
                    x.Op(op);
                    if (shape % 2 == 0)
                        x.Op16(OP_StoreLocal, 3).Op16(OP_LoadLocal, 3);
                    x.Op(OP_ReturnValue);
                    codes.push_back({std::string(GSOpcodeName(op)) + " shape " + std::to_string(shape) + " second " +
                                         std::to_string(int(second)) + " a " + std::to_string(v.a),
                                     x.Finish()});
                    expect.push_back([want](const Outcome& run) {
                        EXPECT_TRUE(run.ok);
                        EXPECT_EQ(run.slot, want);
                    });
                }
    }
    Check("arithmetic.gsl", codes, expect);
}

// A local counted up or down as a statement, into itself or another local,
// with the values around the ends of the range.
TEST_F(OperandPairs, LocalsCountedAsStatementsTakeTheirNewValue)
{
    const uint64_t values[] = {0, 41, uint64_t(INT64_MAX), uint64_t(INT64_MIN), uint64_t(-1)};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> codes;
    std::vector<std::function<void(const Outcome&)>> expect;
    for (uint8_t step : {uint8_t(OP_Inc), uint8_t(OP_Dec)})
        for (uint64_t v : values)
            for (uint16_t into : {uint16_t(1), uint16_t(2)}) {
                Asm x;
                Push64(x, v);
                x.Op16(OP_StoreLocal, 1).PushInt(5).Op16(OP_StoreLocal, 2);
                x.Op16(OP_LoadLocal, 1).Op(OP_Dup).Op(step).Op16(OP_StoreLocal, into).Op(OP_Pop);
                // Both locals back as one value: the counted one times 8 plus the other.
                x.Op16(OP_LoadLocal, into).PushInt(8).Op(OP_Mul).Op16(OP_LoadLocal, into == 1 ? 2 : 1).Op(OP_Add);
                x.Op(OP_ReturnValue);
                const uint64_t counted = step == OP_Inc ? v + 1 : v - 1;
                const uint64_t other = into == 1 ? 5 : v;
                const uint64_t want = counted * 8 + other;
                codes.push_back(
                    {std::string(GSOpcodeName(step)) + " " + std::to_string(v) + " into " + std::to_string(into),
                     x.Finish()});
                expect.push_back([want](const Outcome& run) {
                    EXPECT_TRUE(run.ok);
                    EXPECT_EQ(run.slot, want);
                });
            }
    Check("steps.gsl", codes, expect);
}

// A while loop whose back jump lands on its head: the bound in a local or as
// a constant, the head's test leaving at a < b or at another test.
TEST_F(OperandPairs, LoopsJumpingBackToTheirHeadCountAsTheirSingleInstructions)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> codes;
    std::vector<std::function<void(const Outcome&)>> expect;
    for (int32_t n : {0, 1, 5, -3, 40})
        for (bool constant : {false, true})
            for (uint8_t test : {uint8_t(OP_IsLess), uint8_t(OP_IsLessEqual)})
                for (bool fromSum : {false, true})
                    for (uint16_t tested : {uint16_t(1), uint16_t(2)}) {
                        // s = 0; i = 0; while ((tested == 1 ? i : s) test n) { s = s + i; i = (fromSum ? s : i) + 1; }
                        // return s
                        Asm x;
                        x.PushInt(n).Op16(OP_StoreLocal, 3).Op(OP_PushZero).Op16(OP_StoreLocal, 1);
                        x.Op(OP_PushZero).Op16(OP_StoreLocal, 2);
                        const int head = x.Label(), done = x.Label();
                        x.Bind(head).Op16(OP_LoadLocal, tested);
                        if (constant)
                            x.PushInt(n);
                        else
                            x.Op16(OP_LoadLocal, 3);
                        x.Op(OP_Compare).Op(test).Jump(OP_JumpIfFalse, done);
                        x.Op16(OP_LoadLocal, 2).Op16(OP_LoadLocal, 1).Op(OP_Add).Op16(OP_StoreLocal, 2);
                        x.Op16(OP_LoadLocal, fromSum ? 2 : 1).Op(OP_Dup).Op(OP_Inc).Op16(OP_StoreLocal, 1).Op(OP_Pop);
                        x.Jump(OP_Jump, head);
                        x.Bind(done).Op16(OP_LoadLocal, 2).Op(OP_ReturnValue);
                        int64_t want = 0;
                        for (int64_t i = 0; test == OP_IsLess ? (tested == 1 ? i : want) < n
                                                              : (tested == 1 ? i : want) <= n;) {
                            want += i;
                            i = (fromSum ? want : i) + 1;
                        }
                        codes.push_back({std::string(GSOpcodeName(test)) + " " + std::to_string(n) +
                                             (constant ? " constant" : " local") + (fromSum ? " from the sum" : "") +
                                             (tested == 1 ? "" : ", the sum tested"),
                                         x.Finish()});
                        expect.push_back([want](const Outcome& run) {
                            EXPECT_TRUE(run.ok);
                            EXPECT_EQ(run.slot, uint64_t(want));
                        });
                    }
    Check("loops.gsl", codes, expect);
}

// Calls on self and returns of a local or a sum: F0 returns a local, the
// next ones call the functions before them on self, F8 calls itself.
TEST_F(OperandPairs, CallsOnSelfAndReturnsGiveTheCalledFunctionsResults)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> codes;
    std::vector<std::function<void(const Outcome&)>> expect;
    auto add = [&](const std::string& name, Asm x, uint64_t want) {
        codes.push_back({name, x.Finish()});
        expect.push_back([want](const Outcome& run) {
            EXPECT_TRUE(run.ok);
            EXPECT_EQ(run.slot, want);
        });
    };
    {
        Asm x;
        x.PushInt(7).Op16(OP_StoreLocal, 1).Op16(OP_LoadLocal, 1).Op(OP_ReturnValue);
        add("a local returned", x, 7);
    }
    {
        Asm x;
        x.Op16(OP_LoadLocalRef, 0).Call(OP_Call, 0, 0).Op16(OP_LoadLocalRef, 0).Call(OP_Call, 0, 0);
        x.Op(OP_Add).Op(OP_ReturnValue);
        add("a sum of two calls returned", x, 14);
    }
    {
        Asm x;
        x.Op16(OP_LoadLocalRef, 0).Call(OP_Call, 0, 1).PushInt(-20).Op(OP_Add).Op(OP_ReturnValue);
        add("a call's result and a constant", x, uint64_t(int64_t(-6)));
    }
    {
        // s = 0; for (i = 0; i < 4; i++) s = s + F1(); return s + i
        Asm x;
        const int head = x.Label(), done = x.Label();
        x.Op(OP_PushZero).Op16(OP_StoreLocal, 1).Op(OP_PushZero).Op16(OP_StoreLocal, 2);
        x.Bind(head).Op16(OP_LoadLocal, 1).PushInt(4).Op(OP_Compare).Op(OP_IsLess).Jump(OP_JumpIfFalse, done);
        x.Op16(OP_LoadLocal, 2).Op16(OP_LoadLocalRef, 0).Call(OP_Call, 0, 1).Op(OP_Add).Op16(OP_StoreLocal, 2);
        x.Op16(OP_LoadLocal, 1).Op(OP_Dup).Op(OP_Inc).Op16(OP_StoreLocal, 1).Op(OP_Pop).Jump(OP_Jump, head);
        x.Bind(done).Op16(OP_LoadLocal, 2).Op16(OP_LoadLocal, 1).Op(OP_Add).Op(OP_ReturnValue);
        add("calls in a counted loop", x, 4 * 14 + 4);
    }
    // Self pushed, then a local plus or minus a constant worked out above it
    // (swapped under self for the call): local 1 = 30, F0 gives 7.
    for (uint8_t op : {uint8_t(OP_Add), uint8_t(OP_Sub)})
        for (int32_t k : {1, 5}) {
            Asm x;
            x.PushInt(30).Op16(OP_StoreLocal, 1).Op16(OP_LoadLocalRef, 0).Op16(OP_LoadLocal, 1);
            if (k == 1)
                x.Op(OP_PushOne);
            else
                x.PushInt(k);
            x.Op(op).Op(OP_Swap).Call(OP_Call, 0, 0).Op(OP_Add).Op(OP_ReturnValue);
            add(std::string("self then ") + GSOpcodeName(op) + " " + std::to_string(k), x,
                uint64_t((op == OP_Add ? 30 + k : 30 - k) + 7));
        }
    {
        // Calls without end run out of stack at the same call in both runs.
        Asm x;
        x.Op16(OP_LoadLocalRef, 0).Call(OP_Call, 0, 8).Op(OP_ReturnValue);
        codes.push_back({"endless calls", x.Finish()});
        expect.push_back([](const Outcome& run) {
            EXPECT_FALSE(run.ok);
            EXPECT_TRUE(ScriptLog::Contains(run.log, "GSStack overflow..."));
        });
    }
    Check("calls.gsl", codes, expect);
}

TEST_F(OperandPairs, PairsWithNothingToJoinRunAsBefore)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> codes;
    std::vector<std::function<void(const Outcome&)>> expect;
    auto add = [&](const std::string& name, Asm x, std::function<void(const Outcome&)> e) {
        codes.push_back({name, x.Finish()});
        expect.push_back(std::move(e));
    };
    // Both operands pushed for an instruction the pair does not join.
    {
        Asm x = Operands(10, Second::Local, 3);
        x.Op(OP_Swap).Op(OP_Sub).Op(OP_ReturnValue);
        add("swap after the pair", x, [](const Outcome& r) {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.slot, uint64_t(int64_t(-7)));
        });
    }
    // A division or remainder by zero is the handler's to report, in both runs.
    for (uint8_t op : {uint8_t(OP_Div), uint8_t(OP_Mod)})
        for (Second second : {Second::Local, Second::Int}) {
            Asm x = Operands(9, second, 0);
            x.Op(op).Op(OP_ReturnValue);
            add(std::string(GSOpcodeName(op)) + " by zero", x, [](const Outcome& r) { EXPECT_FALSE(r.ok); });
        }
    // The same with the zero against a value another instruction pushed.
    for (uint8_t op : {uint8_t(OP_Div), uint8_t(OP_Mod)})
        for (bool zero : {false, true}) {
            Asm x;
            x.PushInt(9).Op16(OP_StoreLocal, 1).Op16(OP_LoadLocal, 1).Op(OP_Inc);
            if (zero)
                x.Op(OP_PushZero);
            else
                x.PushInt(0);
            x.Op(op).Op16(OP_StoreLocal, 2).Op16(OP_LoadLocal, 2).Op(OP_ReturnValue);
            add(std::string(GSOpcodeName(op)) + " of a pushed value by zero", x,
                [](const Outcome& r) { EXPECT_FALSE(r.ok); });
        }
    // A compare left on the stack, and one whose test is not followed by a jump.
    {
        Asm x = Operands(2, Second::Int, 9);
        x.Op(OP_Compare).Op(OP_ReturnValue);
        add("compare kept", x, [](const Outcome& r) {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.slot, uint64_t(int64_t(-7)));
        });
    }
    {
        Asm x = Operands(2, Second::One, 1);
        x.Op(OP_Compare).Op(OP_IsGreater).Op(OP_ReturnValue);
        add("test kept", x, [](const Outcome& r) {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.slot, 1u);
        });
    }
    // A jump on the difference itself, not on a test, for each pair and jump.
    const uint8_t jumps[] = {OP_JumpIfLess, OP_JumpIfLessEqual, OP_JumpIfGreater, OP_JumpIfGreaterEqual};
    for (Second second : {Second::Local, Second::Int, Second::One})
        for (uint8_t jump : jumps)
            for (auto [a, b] : {std::pair<uint64_t, int32_t>{2, 5},
                                {5, 5},
                                {7, 5},
                                {uint64_t(INT64_MIN), 1},
                                {uint64_t(INT64_MAX), -1}}) {
                const int32_t r = second == Second::One ? 1 : b;
                Asm x = Operands(a, second, r);
                const int taken = x.Label();
                x.Op(OP_Compare).Jump(jump, taken).PushInt(1).Op(OP_ReturnValue);
                x.Bind(taken).PushInt(2).Op(OP_ReturnValue);
                const int64_t l = int64_t(a);
                const bool holds = jump == OP_JumpIfLess        ? l < r
                                   : jump == OP_JumpIfLessEqual ? l <= r
                                   : jump == OP_JumpIfGreater   ? l > r
                                                                : l >= r;
                const uint64_t want = holds ? 2 : 1;
                add(std::string(GSOpcodeName(jump)) + " " + std::to_string(int(second)) + " " + std::to_string(l) +
                        " " + std::to_string(r),
                    x, [want](const Outcome& run) {
                        EXPECT_TRUE(run.ok);
                        EXPECT_EQ(run.slot, want);
                    });
            }
    // A compare with two values already pushed, branching backwards until done.
    {
        Asm x;
        const int top = x.Label(), done = x.Label();
        x.PushInt(5).Op16(OP_StoreLocal, 1);
        x.Bind(top).Op16(OP_LoadLocal, 1).Op(OP_Dup).Op(OP_Dec).Op16(OP_StoreLocal, 1).Op(OP_PushZero);
        x.Op(OP_Compare).Op(OP_IsGreater).Jump(OP_JumpIfTrue, top);
        x.Op16(OP_LoadLocal, 1).Op(OP_ReturnValue);
        (void)done;
        add("loop on a compare of pushed values", x, [](const Outcome& r) {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.slot, uint64_t(int64_t(-1)));
        });
    }
    Check("unpaired.gsl", codes, expect);
}
