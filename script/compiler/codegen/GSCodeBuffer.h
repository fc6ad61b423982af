#pragma once
// Bytecode being emitted: the bytes, the expression-stack depth the code
// reaches (each opcode adds its stack effect) and an observer told of every
// opcode before it is written (function bodies build their line tables so).

#include <cstdint>
#include <functional>

#include "pools/GSByteBuffer.h"

namespace GSCompiler {

// Opcode numbers of the instruction set.
enum GSOp : uint8_t
{
    OP_Add,
    OP_Sub,
    OP_Mul,
    OP_Div,
    OP_Mod,
    OP_Neg,
    OP_Inc,
    OP_Dec,
    OP_IntToFloat,
    OP_Compare,
    OP_PushZero,
    OP_PushOne,
    OP_Not,
    OP_And,
    OP_Or,
    OP_Xor,
    OP_BitNot,
    OP_Shl,
    OP_Shr,
    OP_FAdd,
    OP_FSub,
    OP_FMul,
    OP_FDiv,
    OP_FMod,
    OP_FNeg,
    OP_FInc,
    OP_FDec,
    OP_FloatToInt,
    OP_FCompare,
    OP_IsZero,
    OP_PushInt,
    OP_LoadLocal,
    OP_LoadLocalRef,
    OP_StoreLocal,
    OP_StoreLocalKeep,
    OP_StoreLocalRef,
    OP_StoreLocalRefKeep,
    OP_Pop,
    OP_PopRef,
    OP_Dup,
    OP_DupRef,
    OP_Dup2Ref,
    OP_Swap,
    OP_Jump,
    OP_JumpIfFalse,
    OP_JumpIfTrue,
    OP_JumpIfFalseKeep,
    OP_JumpIfTrueKeep,
    OP_JumpIfLess,
    OP_JumpIfLessEqual,
    OP_JumpIfGreater,
    OP_JumpIfGreaterEqual,
    OP_IsLess,
    OP_IsLessEqual,
    OP_IsGreater,
    OP_IsGreaterEqual,
    OP_NewArray,
    OP_NewRefArray,
    OP_ArraySize,
    OP_ArrayCopy,
    OP_ArrayGet,
    OP_ArraySet,
    OP_ArraySetKeep,
    OP_ArrayGetRef,
    OP_ArraySetRef,
    OP_ArraySetRefKeep,
    OP_ArrayRange,
    OP_ArraySetRange,
    OP_ArraySetRangeKeep,
    OP_RefArrayRange,
    OP_RefArraySetRange,
    OP_RefArraySetRangeKeep,
    OP_NewString,
    OP_PushString,
    OP_IntToString,
    OP_BoolToString,
    OP_FloatToString,
    OP_CopyString,
    OP_StringSize,
    OP_StringGet,
    OP_StringSet,
    OP_StringSetKeep,
    OP_StringRange,
    OP_StringSetRange,
    OP_StringSetRangeKeep,
    OP_StringCompare,
    OP_StringConcat,
    OP_IsClass,
    OP_New,
    OP_GetStatic,
    OP_Cast,
    OP_RefDiffers,
    OP_IsNull,
    OP_IsNotNull,
    OP_Call,
    OP_CallNative,
    OP_StartThread,
    OP_GetMember,
    OP_GetMemberRef,
    OP_SetMember,
    OP_SetMemberKeep,
    OP_SetMemberRef,
    OP_SetMemberRefKeep,
    OP_LoadSelfMember,
    OP_LoadSelfMemberRef,
    OP_StoreSelfMember,
    OP_StoreSelfMemberRef,
    OP_StoreSelfMemberKeep,
    OP_StoreSelfMemberRefKeep,
    OP_Return,
    OP_ReturnValue,
    OP_ReturnRef,
    OP_Wait,
    OP_Switch,
    OP_CallInherited,
    OP_ToBool,
    OP_Count
};
static_assert(OP_Count == 116, "116 opcodes");

// The change of expression depth the compiler counts for an opcode (calls
// adjust the depth themselves).
int32_t GSStackEffect(uint8_t op);

class GSCodeBuffer
{
public:
    GSCodeBuffer() { bytes.Init(1024); }

    uint32_t Offset() const { return bytes.Position(); }
    bool Empty() const { return bytes.Size() == 0; }

    void Op(uint8_t op)
    {
        Begin(op);
        bytes.WriteU8(op);
    }
    void Op16(uint8_t op, uint16_t a)
    {
        Begin(op);
        bytes.WriteU8(op);
        bytes.WriteU16(a);
    }
    void Op16x2(uint8_t op, uint16_t a, uint16_t b)
    {
        Begin(op);
        bytes.WriteU8(op);
        bytes.WriteU16(a);
        bytes.WriteU16(b);
    }
    void Op32(uint8_t op, uint32_t a)
    {
        Begin(op);
        bytes.WriteU8(op);
        bytes.WriteU32(a);
    }
    void OpF32(uint8_t op, float a)
    {
        Begin(op);
        bytes.WriteU8(op);
        bytes.WriteF32(a);
    }
    // Writes a 32-bit value at an earlier position and comes back to the end.
    void Patch32(uint32_t at, uint32_t value)
    {
        const uint32_t end = bytes.Position();
        bytes.Seek(at);
        bytes.WriteU32(value);
        bytes.Seek(end);
    }
    void Adjust(int32_t delta)
    {
        depth += delta;
        if (depth > maxDepth)
            maxDepth = depth;
    }

    GSByteBuffer bytes;
    std::function<void(uint32_t, uint8_t)> observer;
    int32_t depth = 0;
    int32_t maxDepth = 0;

private:
    void Begin(uint8_t op)
    {
        if (observer)
            observer(bytes.Position(), op);
        Adjust(GSStackEffect(op));
    }
};

} // namespace GSCompiler
