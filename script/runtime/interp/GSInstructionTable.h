/*
 * Holds the instruction set as one macro list and expands it into kGSInstructions, a table that
 * can be read at compile time. A user of GS_INSTRUCTIONS passes a macro of five arguments (name,
 * operand shape, kinds popped, kinds pushed, handler) and gets one expansion per row, in row
 * order. The two helpers turn a row's text and shape into numbers: GSKindCount gives the stack
 * slots of a kind string, and GSFixedLength the bytes of an instruction. The handler column is not
 * unique: Not and IsZero, for example, share one.
 */
#pragma once
// Every instruction described once: its name, the shape of its operands, the
// kinds it pops and pushes, and the interpreter handler that runs it. The
// opcode enum, the length rule, the loader's verifier, the compiler's depth
// count, the interpreter's dispatch table and the tests' disassembly are all
// expanded from GS_INSTRUCTIONS, so they cannot drift apart.
//
// Operand shapes (bytes after the opcode):
//   None     -                          length 1
//   Local    u16 local slot             length 3
//   String   u16 string index           length 3
//   ClassRef u16 class reference        length 3
//   Slot     u16 member slot            length 3
//   Self     i16 self position          length 3
//   Int      i32 immediate              length 5
//   Target   u32 code offset            length 5
//   Call     i16 self position, u16 method row    length 5
//   Wait     i16 n; n x (u16 major, u16 minor); n x u32 target
//   Switch   i16 n; n x i32 value; n x u32 target; u32 default target
//
// Kinds, one letter per stack slot, bottom first:
//   v  a plain value (int, float, bool)
//   r  a counted reference of any kind     s  a string
//   a  an array                            o  an object
//   z  zero: null, false or 0, good for any kind
//   *  anything (the instruction only tests its bits)
// Null passes for every reference kind. The pops and
// pushes of the instructions that move locals, copy slots, call or return are
// given for the depth count only; the verifier treats them by name.

#define GS_INSTRUCTIONS(X)                                                                                             \
    X(Add, None, "vv", "v", Add)                                                                                       \
    X(Sub, None, "vv", "v", Sub)                                                                                       \
    X(Mul, None, "vv", "v", Mul)                                                                                       \
    X(Div, None, "vv", "v", Div)                                                                                       \
    X(Mod, None, "vv", "v", Mod)                                                                                       \
    X(Neg, None, "v", "v", Neg)                                                                                        \
    X(Inc, None, "v", "v", Inc)                                                                                        \
    X(Dec, None, "v", "v", Dec)                                                                                        \
    X(IntToFloat, None, "v", "v", IntToFloat)                                                                          \
    X(Compare, None, "vv", "v", Compare)                                                                               \
    X(PushZero, None, "", "z", PushZero)                                                                               \
    X(PushOne, None, "", "v", PushOne)                                                                                 \
    X(Not, None, "v", "v", Not)                                                                                        \
    X(And, None, "vv", "v", And)                                                                                       \
    X(Or, None, "vv", "v", Or)                                                                                         \
    X(Xor, None, "vv", "v", Xor)                                                                                       \
    X(BitNot, None, "v", "v", BitNot)                                                                                  \
    X(Shl, None, "vv", "v", Shl)                                                                                       \
    X(Shr, None, "vv", "v", Shr)                                                                                       \
    X(FAdd, None, "vv", "v", FAdd)                                                                                     \
    X(FSub, None, "vv", "v", FSub)                                                                                     \
    X(FMul, None, "vv", "v", FMul)                                                                                     \
    X(FDiv, None, "vv", "v", FDiv)                                                                                     \
    X(FMod, None, "vv", "v", FMod)                                                                                     \
    X(FNeg, None, "v", "v", FNeg)                                                                                      \
    X(FInc, None, "v", "v", FInc)                                                                                      \
    X(FDec, None, "v", "v", FDec)                                                                                      \
    X(FloatToInt, None, "v", "v", FloatToInt)                                                                          \
    X(FCompare, None, "vv", "v", FCompare)                                                                             \
    X(IsZero, None, "v", "v", Not)                                                                                     \
    X(PushInt, Int, "", "v", PushInt)                                                                                  \
    X(LoadLocal, Local, "", "v", LoadLocal)                                                                            \
    X(LoadLocalRef, Local, "", "r", LoadLocalRef)                                                                      \
    X(StoreLocal, Local, "v", "", StoreLocal)                                                                          \
    X(StoreLocalKeep, Local, "v", "v", StoreLocalKeep)                                                                 \
    X(StoreLocalRef, Local, "r", "", StoreLocalRef)                                                                    \
    X(StoreLocalRefKeep, Local, "r", "r", StoreLocalRefKeep)                                                           \
    X(Pop, None, "v", "", Pop)                                                                                         \
    X(PopRef, None, "r", "", PopRef)                                                                                   \
    X(Dup, None, "v", "vv", Dup)                                                                                       \
    X(DupRef, None, "r", "rr", DupRef)                                                                                 \
    X(Dup2Ref, None, "rv", "rvrv", Dup2Ref)                                                                            \
    X(Swap, None, "**", "**", Swap)                                                                                    \
    X(Jump, Target, "", "", Jump)                                                                                      \
    X(JumpIfFalse, Target, "v", "", JumpIfFalse)                                                                       \
    X(JumpIfTrue, Target, "v", "", JumpIfTrue)                                                                         \
    X(JumpIfFalseKeep, Target, "*", "*", JumpIfFalseKeep)                                                              \
    X(JumpIfTrueKeep, Target, "*", "*", JumpIfTrueKeep)                                                                \
    X(JumpIfLess, Target, "v", "", JumpIfLess)                                                                         \
    X(JumpIfLessEqual, Target, "v", "", JumpIfLessEqual)                                                               \
    X(JumpIfGreater, Target, "v", "", JumpIfGreater)                                                                   \
    X(JumpIfGreaterEqual, Target, "v", "", JumpIfGreaterEqual)                                                         \
    X(IsLess, None, "v", "v", IsLess)                                                                                  \
    X(IsLessEqual, None, "v", "v", IsLessEqual)                                                                        \
    X(IsGreater, None, "v", "v", IsGreater)                                                                            \
    X(IsGreaterEqual, None, "v", "v", IsGreaterEqual)                                                                  \
    X(NewArray, None, "v", "a", NewArray)                                                                              \
    X(NewRefArray, None, "v", "a", NewArray)                                                                           \
    X(ArraySize, None, "a", "v", ArraySize)                                                                            \
    X(ArrayCopy, None, "a", "a", ArrayCopy)                                                                            \
    X(ArrayGet, None, "av", "v", ArrayGet)                                                                             \
    X(ArraySet, None, "avv", "", ArraySet)                                                                             \
    X(ArraySetKeep, None, "avv", "v", ArraySet)                                                                        \
    X(ArrayGetRef, None, "av", "r", ArrayGet)                                                                          \
    X(ArraySetRef, None, "avr", "", ArraySetRef)                                                                       \
    X(ArraySetRefKeep, None, "avr", "r", ArraySetRef)                                                                  \
    X(ArrayRange, None, "avv", "a", ArrayRange)                                                                        \
    X(ArraySetRange, None, "avva", "", ArraySetRange)                                                                  \
    X(ArraySetRangeKeep, None, "avva", "a", ArraySetRange)                                                             \
    X(RefArrayRange, None, "avv", "a", ArrayRange)                                                                     \
    X(RefArraySetRange, None, "avva", "", ArraySetRange)                                                               \
    X(RefArraySetRangeKeep, None, "avva", "a", ArraySetRange)                                                          \
    X(NewString, None, "", "s", NewString)                                                                             \
    X(PushString, String, "", "s", PushString)                                                                         \
    X(IntToString, None, "v", "s", IntToString)                                                                        \
    X(BoolToString, None, "v", "s", BoolToString)                                                                      \
    X(FloatToString, None, "v", "s", FloatToString)                                                                    \
    X(CopyString, None, "s", "s", CopyString)                                                                          \
    X(StringSize, None, "s", "v", StringSize)                                                                          \
    X(StringGet, None, "sv", "v", StringGet)                                                                           \
    X(StringSet, None, "svv", "", StringSet)                                                                           \
    X(StringSetKeep, None, "svv", "v", StringSet)                                                                      \
    X(StringRange, None, "svv", "s", StringRange)                                                                      \
    X(StringSetRange, None, "svvs", "", StringSetRange)                                                                \
    X(StringSetRangeKeep, None, "svvs", "s", StringSetRange)                                                           \
    X(StringCompare, None, "ss", "v", StringCompare)                                                                   \
    X(StringConcat, None, "ss", "s", StringConcat)                                                                     \
    X(IsClass, ClassRef, "o", "v", IsClass)                                                                            \
    X(New, ClassRef, "", "o", New)                                                                                     \
    X(GetStatic, ClassRef, "", "o", GetStatic)                                                                         \
    X(Cast, ClassRef, "o", "o", Cast)                                                                                  \
    X(RefDiffers, None, "rr", "v", RefDiffers)                                                                         \
    X(IsNull, None, "r", "v", IsNull)                                                                                  \
    X(IsNotNull, None, "r", "v", IsNotNull)                                                                            \
    X(Call, Call, "", "", Call)                                                                                        \
    X(CallNative, Call, "", "", Call)                                                                                  \
    X(StartThread, Call, "", "", Call)                                                                                 \
    X(GetMember, Slot, "o", "v", GetMember)                                                                            \
    X(GetMemberRef, Slot, "o", "r", GetMember)                                                                         \
    X(SetMember, Slot, "ov", "", SetMember)                                                                            \
    X(SetMemberKeep, Slot, "ov", "v", SetMember)                                                                       \
    X(SetMemberRef, Slot, "or", "", SetMember)                                                                         \
    X(SetMemberRefKeep, Slot, "or", "r", SetMember)                                                                    \
    X(LoadSelfMember, Slot, "", "v", LoadSelfMember)                                                                   \
    X(LoadSelfMemberRef, Slot, "", "r", LoadSelfMember)                                                                \
    X(StoreSelfMember, Slot, "v", "", StoreSelfMember)                                                                 \
    X(StoreSelfMemberRef, Slot, "r", "", StoreSelfMember)                                                              \
    X(StoreSelfMemberKeep, Slot, "v", "v", StoreSelfMember)                                                            \
    X(StoreSelfMemberRefKeep, Slot, "r", "r", StoreSelfMember)                                                         \
    X(Return, None, "", "", Return)                                                                                    \
    X(ReturnValue, None, "v", "", Return)                                                                              \
    X(ReturnRef, None, "r", "", Return)                                                                                \
    X(Wait, Wait, "", "", Wait)                                                                                        \
    X(Switch, Switch, "v", "", Switch)                                                                                 \
    X(CallInherited, Self, "", "", CallInherited)                                                                      \
    X(ToBool, None, "v", "v", ToBool)

#include <cstdint>
#include <cstring>

namespace GSRuntime {

// The enumerators are spelled exactly as the second column of GS_INSTRUCTIONS, because the table
// below writes GSOperands:: in front of that column. A row with an unknown shape therefore fails
// to compile. A new shape needs an enumerator here and, if its size is fixed, a case in
// GSFixedLength.
enum class GSOperands : uint8_t
{
    None,
    // Shared by the loads and stores of locals, both plain and reference. GSBuildFusedCode reads
    // the slot with memcpy from the byte after the opcode, since operands follow it without
    // padding and may be unaligned.
    Local,
    String,
    ClassRef,
    Slot,
    // Used by CallInherited alone, which carries a self position but no method row, so it is two
    // bytes shorter than a Call.
    Self,
    // Used by PushInt alone; 0 and 1 also have the one-byte forms PushZero and PushOne, which
    // GSBuildFusedCode treats as pairs of their own.
    Int,
    // The offset counts from the start of the function's code, not from the jump: GSBuildFusedCode
    // compares it with codeLength and uses it as an index. Inserting or removing bytes in a
    // function therefore means adjusting its targets.
    Target,
    // Two 16-bit operands, so it is as long as an Int or a Target although it is read differently.
    // Call, CallNative and StartThread have this shape and name the same handler.
    Call,
    // The length follows from the count: 1 + 2 + 4n + 4n bytes, or 3 + 8n. With n = 2 that is 19.
    // All the message pairs come before the first target, so target i starts at 3 + 4n + 4i from
    // the opcode.
    Wait,
    // One target more than there are values, for the default: 1 + 2 + 4n + 4n + 4 bytes, or 7 +
    // 8n. With n = 3 that is 31, and with n = 0 it is 7, leaving just the default target.
    Switch
};

// One row of the list without its handler. The strings are literals, so they live as long as the
// program and nobody has to free them; copying an entry copies only the pointers.
struct GSInstructionInfo
{
    // Built by joining "OP_" to the row's name in the preprocessor, so renaming a row also changes
    // this text.
    const char* name; // "OP_Add"
    // Pass this to GSFixedLength for the size; a result of 0 means the count in the code has to be
    // read as well.
    GSOperands operands;
    // The last letter is the top of the stack. ArraySetRef has "avr": the array lies deepest, the
    // index above it, and the reference to store on top. An empty string means that nothing is
    // popped, and the pointer is never null in this table.
    const char* pops;   // kinds, bottom first
    // The change in depth is the count of pushes less the count of pops. Dup2Ref goes from "rv" to
    // "rvrv", so 4 - 2 = +2; ArraySet goes from "avv" to nothing, -3, while ArraySetKeep leaves
    // the stored value, 1 - 3 = -2. A Keep form thus differs from its plain form by the one slot
    // it leaves behind.
    const char* pushes; // kinds, bottom first
};

// The index of an entry is the position of its row: Add is 0, Sub 1, Mul 2. Looking up by opcode
// relies on the opcodes being numbered in the same order, so a row inserted in the middle shifts
// the index of every row after it. The handler argument is accepted, because each row passes five,
// but not stored. Being inline, the table is one object shared by all sources that include it.
inline constexpr GSInstructionInfo kGSInstructions[] = {
#define GS_INSTRUCTION_INFO(name, operands, pops, pushes, handler) {"OP_" #name, GSOperands::operands, pops, pushes},
    GS_INSTRUCTIONS(GS_INSTRUCTION_INFO)
#undef GS_INSTRUCTION_INFO
};

// Counts one slot per letter up to the terminating zero: "avva" gives 4 and "" gives 0. Which
// kinds the letters stand for makes no difference, so "z" and "*" count like the rest. It is
// constexpr, so depths can be worked out at compile time. The pointer must not be null.
constexpr uint32_t GSKindCount(const char* kinds)
{
    uint32_t n = 0;
    while (kinds[n])
        ++n;
    return n;
}

// Length of an instruction with fixed-size operands; 0 for Wait and Switch.
constexpr uint32_t GSFixedLength(GSOperands operands)
{
    // The result includes the opcode byte, so adding it to an instruction's offset gives the
    // offset of the next one.
    switch (operands) {
    case GSOperands::None:
        return 1;
    case GSOperands::Local:
    case GSOperands::String:
    case GSOperands::ClassRef:
    case GSOperands::Slot:
    case GSOperands::Self:
        // One opcode byte and one 16-bit operand. The nine-byte step in GSBuildFusedCode rests on
        // this: LoadLocal 3, Dup 1, Inc 1, StoreLocal 3, Pop 1.
        return 3;
    case GSOperands::Int:
    case GSOperands::Target:
    case GSOperands::Call:
        // One opcode byte and four operand bytes, either one 32-bit value or, for Call, two 16-bit
        // ones. GSBuildFusedCode checks its jumps against this same 5.
        return 5;
    default:
        // Zero is a signal and not a length: a loop that added it to its offset would stay on the
        // same instruction for ever, so callers must test for it first. A fixed-size shape that is
        // missing from the cases above also ends up here, and the default label keeps the compiler
        // from warning about it.
        return 0;
    }
}

} // namespace GSRuntime
