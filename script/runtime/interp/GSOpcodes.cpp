/*
 * Turns result codes and opcode bytes into printable names and measures one encoded instruction.
 * Each function checks its number against the end of the enum before indexing a table, so an
 * unknown value gives a fallback name or length 0 and not a read past the end.
 */
#include "interp/GSOpcodes.h"

#include <cstring>

namespace GSRuntime {

const char* GSExecResultName(int32_t result)
{
    // Indexed by the result's value, so the order must follow GSExecResult, with ER_Timeout last
    // as the upper bound.
    static const char* const names[] = {"ER_Done",
                                        "ER_Blocked",
                                        "ER_IllegalInstruction",
                                        "ER_DivideByZero",
                                        "ER_NullArrayReference",
                                        "ER_ArrayOutOfBounds",
                                        "ER_ArrayRangeError",
                                        "ER_NullStringReference",
                                        "ER_StringOutOfBounds",
                                        "ER_NullReference",
                                        "ER_ClassCreateError",
                                        "ER_NativeCallError",
                                        "ER_StackOverflow",
                                        "ER_NoStackFrame",
                                        "ER_ThreadError",
                                        "ER_StackReturnError",
                                        "ER_Exception",
                                        "ER_LinkError",
                                        "ER_Timeout"};
    return result >= 0 && result <= ER_Timeout ? names[result] : "ER_Unknown";
}

uint32_t GSInstructionLength(const uint8_t* code, uint32_t available)
{
    if (available == 0 || code[0] >= OP_Count)
        return 0;
    const GSOperands operands = kGSInstructions[code[0]].operands;
    uint32_t length = GSFixedLength(operands);
    if (length == 0) {
        // A fixed length of 0 marks an instruction that carries a count: opcode and 16-bit count
        // take 3 bytes.
        if (available < 3)
            return 0;
        int16_t n;
        std::memcpy(&n, code + 1, 2);
        // A negative count would become a huge one in the unsigned arithmetic below.
        if (n < 0)
            return 0;
        // With a count of 2, Wait takes 3 + 16 = 19 bytes and Switch 23.
        length = operands == GSOperands::Wait ? 3 + uint32_t(n) * 8 : 3 + uint32_t(n) * 8 + 4;
    }
    return length <= available ? length : 0;
}

const char* GSOpcodeName(uint8_t op)
{
    return op < OP_Count ? kGSInstructions[op].name : "OP_Illegal";
}

} // namespace GSRuntime
