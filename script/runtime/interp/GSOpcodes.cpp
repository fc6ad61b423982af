#include "interp/GSOpcodes.h"

#include <cstring>

namespace GSRuntime {

const char* GSExecResultName(int32_t result)
{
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
    if (available == 0)
        return 0;
    const uint8_t op = code[0];
    uint32_t length;
    switch (op) {
    case OP_PushInt:
    case OP_Jump:
    case OP_JumpIfFalse:
    case OP_JumpIfTrue:
    case OP_JumpIfFalseKeep:
    case OP_JumpIfTrueKeep:
    case OP_JumpIfLess:
    case OP_JumpIfLessEqual:
    case OP_JumpIfGreater:
    case OP_JumpIfGreaterEqual:
    case OP_Call:
    case OP_CallNative:
    case OP_StartThread:
        length = 5;
        break;
    case OP_LoadLocal:
    case OP_LoadLocalRef:
    case OP_StoreLocal:
    case OP_StoreLocalKeep:
    case OP_StoreLocalRef:
    case OP_StoreLocalRefKeep:
    case OP_PushString:
    case OP_IsClass:
    case OP_New:
    case OP_GetStatic:
    case OP_Cast:
    case OP_GetMember:
    case OP_GetMemberRef:
    case OP_SetMember:
    case OP_SetMemberKeep:
    case OP_SetMemberRef:
    case OP_SetMemberRefKeep:
    case OP_LoadSelfMember:
    case OP_LoadSelfMemberRef:
    case OP_StoreSelfMember:
    case OP_StoreSelfMemberRef:
    case OP_StoreSelfMemberKeep:
    case OP_StoreSelfMemberRefKeep:
    case OP_CallInherited:
        length = 3;
        break;
    case OP_Wait:
    case OP_Switch: {
        if (available < 3)
            return 0;
        int16_t n;
        std::memcpy(&n, code + 1, 2);
        if (n < 0)
            return 0;
        length = op == OP_Wait ? 3 + uint32_t(n) * 8 : 3 + uint32_t(n) * 8 + 4;
        break;
    }
    default:
        if (op >= OP_Count)
            return 0;
        length = 1;
        break;
    }
    return length <= available ? length : 0;
}

} // namespace GSRuntime
