#pragma once

#include "interp/GSInstructionTable.h"

#include <cstdint>

namespace GSRuntime {

// The bytecode: one opcode byte and little-endian, unaligned operands.
enum GSOpcode : uint8_t
{
#define GS_OPCODE_ENUM(name, operands, pops, pushes, handler) OP_##name,
    GS_INSTRUCTIONS(GS_OPCODE_ENUM)
#undef GS_OPCODE_ENUM
    OP_Count
};
static_assert(OP_Count == 116, "116 opcodes");
static_assert(OP_PushInt == 30 && OP_New == 88 && OP_Call == 94 && OP_Wait == 112 && OP_ToBool == 115, "opcode numbers are the file format");

// Execution results.
enum GSExecResult : int32_t
{
    ER_Done,
    ER_Blocked,
    ER_IllegalInstruction,
    ER_DivideByZero,
    ER_NullArrayReference,
    ER_ArrayOutOfBounds,
    ER_ArrayRangeError,
    ER_NullStringReference,
    ER_StringOutOfBounds,
    ER_NullReference,
    ER_ClassCreateError,
    ER_NativeCallError,
    ER_StackOverflow,
    ER_NoStackFrame,
    ER_ThreadError,
    ER_StackReturnError,
    ER_Exception,
    ER_LinkError,
    ER_Timeout
};

const char* GSExecResultName(int32_t result);

// Encoded length of the instruction at code[0] (Wait and Switch read their
// counts), or 0 when it does not fit in the available bytes or the opcode is unknown.
uint32_t GSInstructionLength(const uint8_t* code, uint32_t available);

// "OP_Add" ..., or "OP_Illegal" above the last opcode.
const char* GSOpcodeName(uint8_t op);

// How many slots an opcode takes off the stack (calls, waits and returns
// are counted by the interpreter itself).
constexpr uint32_t GSPops(uint8_t op)
{
    return op < OP_Count ? GSKindCount(kGSInstructions[op].pops) : 0;
}

// The change of expression depth the compiler counts for an opcode; calls,
// waits and inherited calls count 0 (the code generator adjusts for them).
constexpr int32_t GSStackEffect(uint8_t op)
{
    return op < OP_Count ? int32_t(GSKindCount(kGSInstructions[op].pushes)) -
                               int32_t(GSKindCount(kGSInstructions[op].pops))
                         : 0;
}

} // namespace GSRuntime
