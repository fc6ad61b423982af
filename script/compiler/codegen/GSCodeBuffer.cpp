#include "codegen/GSCodeBuffer.h"

namespace GSCompiler {

namespace {

// Indexed by opcode; calls, waits and inherited calls count 0 here.
const int8_t kStackEffects[OP_Count] = {
    -1, -1, -1, -1, -1, 0,  0,  0,  0,  -1, // Add .. Compare
    1,  1,  0,  -1, -1, -1, 0,  -1, -1, -1, // PushZero .. FAdd
    -1, -1, -1, -1, 0,  0,  0,  0,  -1, 0,  // FSub .. IsZero
    1,  1,  1,  -1, 0,  -1, 0,  -1, -1, 1,  // PushInt .. Dup
    1,  2,  0,  0,  -1, -1, 0,  0,  -1, -1, // DupRef .. JumpIfLessEqual
    -1, -1, 0,  0,  0,  0,  0,  0,  0,  0,  // JumpIfGreater .. ArrayCopy
    -1, -3, -2, -1, -3, -2, -2, -4, -3, -2, // ArrayGet .. RefArrayRange
    -4, -3, 1,  1,  0,  0,  0,  0,  0,  -1, // RefArraySetRange .. StringGet
    -3, -2, -2, -4, -3, -1, -1, 0,  1,  1,  // StringSet .. GetStatic
    0,  -1, 0,  0,  0,  0,  0,  0,  0,  -2, // Cast .. SetMember
    -1, -2, -1, 1,  1,  -1, -1, 0,  0,  0,  // SetMemberKeep .. Return
    -1, -1, 0,  -1, 0,  0,                  // ReturnValue .. ToBool
};

} // namespace

int32_t GSStackEffect(uint8_t op)
{
    return op < OP_Count ? kStackEffects[op] : 0;
}

} // namespace GSCompiler
