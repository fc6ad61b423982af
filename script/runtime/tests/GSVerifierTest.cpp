/*
 * Checks which bytecode the loader takes and what happens to code that only fails while it runs. A
 * Case is turned by Verifier::Build into a small library around one class T, which the fixture
 * writes to disk and registers. The first test compares the load result and the log, the second
 * calls the loaded function and expects its thread to end with an error. The last test needs no
 * library and compares the instruction table with fixed lengths and stack effects.
 */
#include "GSRuntimeFixture.h"

#include "values/GSString.h"

using namespace gstest;

namespace {

// One function of class T: its signature, code and frame, and whether the
// loader must take the library.
struct Case
{
    const char* name;
    std::string sig;
    uint32_t ret;
    std::vector<uint8_t> code;
    bool loads;
    uint32_t argc = 1;
    uint32_t locals = 2;
    // With the default frame local 1 is counted and local 2 is plain. Many cases depend on this
    // difference, so changing a default changes what they test.
    std::vector<uint32_t> refLocals = {1};
    std::vector<std::pair<uint32_t, uint32_t>> calls = {};
    bool writeCalls = true;
};

// Supplies the class that all cases share; the case itself adds only its function and frame.
class Verifier : public RuntimeTest
{
protected:
    // Class T with members {int n at 2, string s at 3}, a function Take(string)
    // at row 0 and Nothing() at row 1, and the case's function at row 2.
    Lib Build(const Case& c, const std::string& file)
    {
        // The order of the three Method calls below fixes the rows 0, 1 and 2. The tests' kTake
        // and kNothing rely on the first two.
        Lib lib(file);
        Class t;
        t.name = "T";
        t.slots = 4;
        t.members = {{"n", 2, -1, 2}, {"s", 4, -1, 3}};
        t.refMembers = {3};
        {
            Asm a;
            a.Op(OP_Return);
            Func& take = lib.Method(t, "$void@T::Take(string)", a.Finish(), 2);
            // Declares the string parameter as counted, which is what makes a number passed for it
            // an error at run time.
            take.refLocals = {1};
        }
        {
            Asm a;
            a.Op(OP_Return);
            lib.Method(t, "$void@T::Nothing()", a.Finish());
        }
        Func& f = lib.Method(t, c.sig, c.code, c.argc, c.locals, c.ret);
        f.refLocals = c.refLocals;
        f.calls = c.calls;
        f.writeCalls = c.writeCalls;
        f.lines = {{0, 7}};
        lib.classes.push_back(t);
        return lib;
    }
};

std::vector<uint8_t> Code(Asm& a)
{
    return a.Finish();
}

} // namespace

TEST_F(Verifier, HostileCodeIsRefusedAtLoadAndSoundCodeLoads)
{
    const uint16_t kTake = 0, kNothing = 1;
    std::vector<Case> cases;
    auto add = [&](Case c) { cases.push_back(std::move(c)); };
    {
        Asm a;
        a.PushInt(0x41414140).Op(OP_ArraySize).Op(OP_ReturnValue);
        add({"a number as an array", "$int@T::F()", 2, Code(a), false});
    }
    {
        Asm a;
        // Slot 2 exists in T, so only the kind of the value below the instruction can be the
        // reason for refusal.
        a.PushInt(0x1000).Op16(OP_GetMember, 2).Op(OP_ReturnValue);
        add({"a number as an object", "$int@T::F()", 2, Code(a), false});
    }
    {
        Asm a;
        a.PushInt(0x2000).Op(OP_PopRef).Op(OP_Return);
        add({"a number released as a reference", "$void@T::F()", 0, Code(a), false});
    }
    {
        Asm a;
        // LoadLocal copies self without raising its count, and each PopRef would then lower it.
        // LoadLocalRef, used in the accepted cases, takes a count of its own.
        for (int i = 0; i < 4; ++i)
            a.Op16(OP_LoadLocal, 0).Op(OP_PopRef);
        a.Op(OP_Return);
        add({"self copied without a count and released", "$void@T::F()", 0, Code(a), false});
    }
    {
        // One path leaves a number, the other a string, in the slot the join releases.
        Asm a;
        // The frame has one int parameter at slot 1 and no counted locals, so the branch is
        // decided by a plain number.
        int other = a.Label(), join = a.Label();
        a.Op16(OP_LoadLocal, 1).Jump(OP_JumpIfFalse, other).PushInt(0x3000).Jump(OP_Jump, join);
        a.Bind(other).Op16(OP_PushString, 0);
        a.Bind(join).Op(OP_PopRef).Op(OP_Return);
        add({"a value and a reference merged at a jump", "$void@T::F(int)", 0, Code(a), false, 2, 1, {}});
    }
    {
        Asm a;
        int other = a.Label(), join = a.Label();
        a.Op16(OP_LoadLocal, 1).Jump(OP_JumpIfFalse, other).Op(OP_PushOne).Jump(OP_Jump, join);
        // Both labels bind to the same offset: the jump arrives with one value on the stack, the
        // other path with none.
        a.Bind(other);
        a.Bind(join).Op(OP_Pop).Op(OP_Return);
        add({"stack depths differ at a join", "$void@T::F(int)", 0, Code(a), false, 2, 1, {}});
    }
    {
        Asm a;
        // Add needs two values and the stack is empty.
        a.Op(OP_Add).Op(OP_ReturnValue);
        add({"stack underflow", "$int@T::F()", 2, Code(a), false});
    }
    {
        Asm a;
        // Local 1 is counted, so the frame would later release the number as if it were a
        // reference.
        a.PushInt(0x1000).Op16(OP_StoreLocal, 1).Op(OP_Return);
        add({"a number stored in a reference local", "$void@T::F()", 0, Code(a), false});
    }
    {
        Asm a;
        a.PushInt(0x1000).Op(OP_ReturnValue);
        add({"a number returned as an object", "$T@T::F()", 5, Code(a), false});
    }
    {
        Asm a;
        a.Op(OP_Return);
        // The code is a lone return; only the frame is wrong. Slot 1 is the int parameter, and
        // listing it as counted would have the return release a number.
        add({"a counted local for an int parameter", "$void@T::F(int)", 0, Code(a), false, 2, 0, {1}});
    }
    {
        Asm a;
        a.Op(OP_PushOne).Op(OP_Pop);
        add({"code that runs off its end", "$void@T::F()", 0, Code(a), false});
    }
    {
        Asm a;
        // The same two instructions appear in the last case, which loads. The difference is the
        // missing call-site record, without which the loader cannot tell what the call leaves on
        // the stack.
        a.Op16(OP_LoadLocalRef, 0).Call(OP_Call, 0, kNothing).Op(OP_Return);
        add({"a call without its site", "$void@T::F()", 0, Code(a), false, 1, 2, {1}, {}, false});
    }
    {
        // A string moved into a plain local may be taken out once only.
        Asm a;
        // The stored string's count now lives in plain local 2, and the first LoadLocal takes it
        // out again. The second would release a count that is already gone.
        a.Op16(OP_PushString, 0).Op16(OP_StoreLocal, 2).Op16(OP_LoadLocal, 2).Op(OP_PopRef);
        a.Op16(OP_LoadLocal, 2).Op(OP_PopRef).Op(OP_Return);
        add({"a moved reference taken twice", "$void@T::F()", 0, Code(a), false});
    }
    {
        Asm a;
        a.Op16(OP_PushString, 0).Op16(OP_StoreLocal, 2).Op16(OP_LoadLocal, 2).Op(OP_PopRef).Op(OP_Return);
        add({"a moved reference taken once", "$void@T::F()", 0, Code(a), true});
    }
    {
        // Null meets a string: both are references.
        Asm a;
        int other = a.Label(), join = a.Label();
        // PushZero serves as the number zero and as null, so the loader has to let it join with a
        // reference. Slot 2 is the function's own counted local here.
        a.Op16(OP_LoadLocal, 1).Jump(OP_JumpIfFalse, other).Op(OP_PushZero).Jump(OP_Jump, join);
        a.Bind(other).Op16(OP_PushString, 0);
        a.Bind(join).Op16(OP_StoreLocalRef, 2).Op(OP_Return);
        add({"null and a string merged at a jump", "$void@T::F(int)", 0, Code(a), true, 2, 1, {2}});
    }
    {
        Asm a;
        // Take finds its object one below the argument, hence -1, and Nothing finds it on top,
        // hence 0. The sites are derived from the code, at offsets 6 and 14.
        a.Op16(OP_LoadLocalRef, 0).Op16(OP_PushString, 0).Call(OP_Call, -1, kTake);
        a.Op16(OP_LoadLocalRef, 0).Call(OP_Call, 0, kNothing).Op(OP_Return);
        add({"calls with their sites", "$void@T::F()", 0, Code(a), true});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        Lib lib = Build(cases[i], "verify" + std::to_string(i) + ".gsl");
        // Empties the log, so the lines taken after Load belong to this case alone.
        ScriptLog::Take();
        GSLibrary* library = Load(lib);
        const std::vector<std::string> lines = ScriptLog::Take();
        EXPECT_EQ(library != nullptr, cases[i].loads) << cases[i].name;
        if (!cases[i].loads) {
            // Ties the refusal to the reading of class T; a library that failed for another
            // reason, such as a missing file, would not leave this text.
            EXPECT_TRUE(ScriptLog::Contains(lines, "GSClass::Read> class 'T': ")) << cases[i].name;
        }
    }
}

// What depends on the object met at run time ends the thread, never the process.
TEST_F(Verifier, RunTimeKindsAreCheckedWhereTheLoaderCannotKnowThem)
{
    const uint16_t kTake = 0, kNothing = 1;
    std::vector<Case> cases;
    {
        Asm a;
        // Which function the call reaches depends on the object, so the loader cannot compare the
        // argument with Take's counted parameter. The zero return after it is there only to make
        // the code complete.
        a.Op16(OP_LoadLocalRef, 0).PushInt(0x1000).Call(OP_Call, -1, kTake).Op(OP_PushZero).Op(OP_ReturnValue);
        cases.push_back({"a number passed for a counted parameter", "$int@T::G()", 2, Code(a), true});
    }
    {
        Asm a;
        a.Op16(OP_LoadLocalRef, 0).Call(OP_Call, 0, kNothing).Op(OP_ReturnValue);
        Case c{"a call said to leave a value that leaves none", "$int@T::G()", 2, Code(a), true};
        // The call lies at offset 3, after the three-byte LoadLocalRef. The 1 claims a value, so
        // the loader expects one for ReturnValue although Nothing leaves none.
        c.calls = {{0x3, 1}};
        cases.push_back(c);
    }
    {
        Asm a;
        // Slot 2 is the int n; the string s in slot 3 would be a valid reference.
        a.Op16(OP_LoadLocalRef, 0).Op16(OP_GetMemberRef, 2).Op(OP_PopRef).Op(OP_PushZero).Op(OP_ReturnValue);
        cases.push_back({"a plain member taken as a reference", "$int@T::G()", 2, Code(a), true});
    }
    {
        Asm a;
        a.Op16(OP_LoadSelfMemberRef, 2).Op(OP_PopRef).Op(OP_PushZero).Op(OP_ReturnValue);
        cases.push_back({"a plain self member taken as a reference", "$int@T::G()", 2, Code(a), true});
    }
    {
        Asm a;
        // The reverse direction: slot 3 is counted, and a stored number would later be released as
        // a reference.
        a.Op16(OP_LoadLocalRef, 0).PushInt(0x1000).Op16(OP_SetMember, 3).Op(OP_PushZero).Op(OP_ReturnValue);
        cases.push_back({"a number stored in a counted member", "$int@T::G()", 2, Code(a), true});
    }
    {
        Asm a;
        a.PushInt(0x1000).Op16(OP_StoreSelfMember, 3).Op(OP_PushZero).Op(OP_ReturnValue);
        cases.push_back({"a number stored in a counted self member", "$int@T::G()", 2, Code(a), true});
    }
    {
        Asm a;
        // Makes an array of one plain element in counted local 1. Storing the number is allowed;
        // reading it back with ArrayGetRef is the step that must fail.
        a.Op(OP_PushOne).Op(OP_NewArray).Op16(OP_StoreLocalRef, 1);
        a.Op16(OP_LoadLocalRef, 1).Op(OP_PushZero).PushInt(0x1000).Op(OP_ArraySet);
        a.Op16(OP_LoadLocalRef, 1).Op(OP_PushZero).Op(OP_ArrayGetRef).Op(OP_PopRef);
        a.Op(OP_PushZero).Op(OP_ReturnValue);
        cases.push_back({"a plain element taken as a reference", "$int@T::G()", 2, Code(a), true});
    }
    {
        Asm a;
        // With a counted array the store itself has to fail, so no read follows.
        a.Op(OP_PushOne).Op(OP_NewRefArray).Op16(OP_StoreLocalRef, 1);
        a.Op16(OP_LoadLocalRef, 1).Op(OP_PushZero).PushInt(0x1000).Op(OP_ArraySet);
        a.Op(OP_PushZero).Op(OP_ReturnValue);
        cases.push_back({"a number stored in a counted array", "$int@T::G()", 2, Code(a), true});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string file = "runtime" + std::to_string(i) + ".gsl";
        Lib lib = Build(cases[i], file);
        GSLibrary* library = Load(lib);
        // These libraries must load, otherwise the checks below would say nothing about run time.
        ASSERT_NE(library, nullptr) << cases[i].name;
        GSClass* cls = library->FindClass("T");
        GSContext context;
        GSObject* object = new GSObject();
        ASSERT_TRUE(object->SetScriptClass(cls, &context));
        // Drops the lines from loading and from attaching the class, leaving only those of the
        // call.
        ScriptLog::Take();
        uint64_t result = 0;
        // False alone could also mean that the signature was not found, so the log line below has
        // to confirm the cause. Each case must use exactly this signature.
        EXPECT_FALSE(CallForSlot(cls, object->Header(), &context, "$int@T::G()", &result)) << cases[i].name;
        const std::vector<std::string> lines = ScriptLog::Take();
        EXPECT_TRUE(ScriptLog::Contains(lines, "File " + file + ", Line 7, ER_IllegalInstruction")) << cases[i].name;
        // Deleted while the context is still alive, since the context goes only at the end of the
        // loop body.
        delete object;
    }
}

TEST_F(Verifier, EveryOpcodeHasOneDescription)
{
    struct Row
    {
        uint8_t op;
        const char* name;
        uint32_t length;
        int32_t effect;
    };
    // Lengths and depth changes as the instruction set gives them.
    const Row rows[] = {
        {OP_Add, "OP_Add", 1, -1},          {OP_PushZero, "OP_PushZero", 1, 1},
        {OP_PushInt, "OP_PushInt", 5, 1},   {OP_LoadLocalRef, "OP_LoadLocalRef", 3, 1},
        {OP_Dup2Ref, "OP_Dup2Ref", 1, 2},   {OP_JumpIfTrueKeep, "OP_JumpIfTrueKeep", 5, 0},
        {OP_ArraySet, "OP_ArraySet", 1, -3}, {OP_StringSetRange, "OP_StringSetRange", 1, -4},
        {OP_Call, "OP_Call", 5, 0},         {OP_SetMember, "OP_SetMember", 3, -2},
        {OP_ReturnValue, "OP_ReturnValue", 1, -1}, {OP_CallInherited, "OP_CallInherited", 3, 0},
        {OP_ToBool, "OP_ToBool", 1, 0},
    };
    for (const Row& r : rows) {
        // Eight bytes are enough for the longest row, which has five.
        uint8_t code[8] = {r.op, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_STREQ(GSOpcodeName(r.op), r.name);
        EXPECT_EQ(GSInstructionLength(code, sizeof code), r.length) << r.name;
        // One byte too few must give 0 and not a shorter length, since code that walks
        // instructions stops on 0.
        EXPECT_EQ(GSInstructionLength(code, r.length - 1), 0u) << r.name << ": cut short";
        EXPECT_EQ(GSStackEffect(r.op), r.effect) << r.name;
    }
    // Switch: count, values, targets and the default; Wait: count, name pairs and targets.
    const uint8_t sw[] = {OP_Switch, 2, 0};
    // Two cases need 3 + 16 + 4 = 23 bytes, and 22 are refused. The array holds just the opcode
    // and the count, so the function may read no further than those, whatever size it is told.
    EXPECT_EQ(GSInstructionLength(sw, 3 + 2 * 8 + 4), 3u + 2 * 8 + 4);
    EXPECT_EQ(GSInstructionLength(sw, 3 + 2 * 8 + 3), 0u);
    const uint8_t wait[] = {OP_Wait, 1, 0};
    // One name pair and one target after the three head bytes: 3 + 4 + 4.
    EXPECT_EQ(GSInstructionLength(wait, 11), 11u);
    // A value outside the instruction set has length 0 but still has a name, so messages can print
    // it.
    const uint8_t illegal[] = {116};
    EXPECT_EQ(GSInstructionLength(illegal, 1), 0u);
    EXPECT_STREQ(GSOpcodeName(116), "OP_Illegal");
}
