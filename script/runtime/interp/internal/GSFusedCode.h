#pragma once
// Runs of instructions the loop takes as one. When a function is loaded, its
// verified code is copied and the opcode byte of each run's first instruction
// in the copy is replaced by the id of a handler made for exactly that run;
// every operand byte and every other opcode stays as it is, so offsets, jump
// targets and operands read the same in both. The copy is written once before
// the library is linked and only read afterwards, so threads share it freely.
//
// The loop without a line hook runs the copy; with a hook it runs the code
// itself, one instruction at a time. A run's handler checks only what depends
// on the values met (stack room and depth, a zero divisor); where those do not
// hold it runs the first instruction alone and the rest follow one by one, so
// stack, results, errors and counted bytes are those of the single instructions.
//
// Runs (the id says which, so the handler needs no decoding):
//   pair:   a local, then a local, an int, one or zero (LocalLocal, LocalInt,
//           LocalOne, LocalZero); or an int, one or zero against the value on
//           top of the stack (Int, One, Zero); or Compare on the two values on top
//   branch: a pair, Compare, a test (IsLess .. IsGreaterEqual, Not, IsZero,
//           ToBool) and JumpIfFalse or JumpIfTrue; the id names the condition
//           on the difference under which the jump is taken
//   arithmetic: a pair but Compare and the zeros, then Add, Sub, Mul, Div, Mod,
//           FAdd, FSub or FMul (a one only Add or Sub), then StoreLocal (Store)
//           or nothing (Push)
//   jump:   LocalLocal or LocalInt, Compare, then JumpIfLess .. JumpIfGreaterEqual
//           on the difference itself
//   step:   LoadLocal, Dup, Inc or Dec, StoreLocal, Pop: a local counted up or
//           down as a statement (LocalIncrement, LocalDecrement)
//   loop:   Jump to a LocalLocal or LocalInt branch that leaves while a < b, as a
//           while or for loop's head does (JumpToLocalLocalBranch, JumpToLocalIntBranch);
//           a step straight before such a jump, as a for loop's i++ is, goes on
//           into it (LocalIncrementJumpTo..)
//   self:   LoadLocalRef 0, self pushed for a call on itself, counted through
//           the header the loop already holds for the frame's self (SelfRef),
//           going on into a local plus or minus a one or an int pushed after it,
//           as an argument worked out for the call (SelfRefLocalOneAddPush ..)
//   return: LoadLocal or Add, then ReturnValue (LocalReturnValue, AddReturnValue)
#include "interp/GSOpcodes.h"

#include <cstdint>

namespace GSRuntime {

struct GSFunction;

#define GS_FUSED_BRANCH_PAIRS(X, ...)                                                                                  \
    X(LocalLocal, __VA_ARGS__)                                                                                         \
    X(LocalInt, __VA_ARGS__)                                                                                           \
    X(LocalOne, __VA_ARGS__)                                                                                           \
    X(LocalZero, __VA_ARGS__)                                                                                          \
    X(Int, __VA_ARGS__)                                                                                                \
    X(One, __VA_ARGS__)                                                                                                \
    X(Zero, __VA_ARGS__)                                                                                               \
    X(Compare, __VA_ARGS__)

#define GS_FUSED_ARITHMETIC_PAIRS(X, ...)                                                                              \
    X(LocalLocal, __VA_ARGS__)                                                                                         \
    X(LocalInt, __VA_ARGS__)                                                                                           \
    X(LocalOne, __VA_ARGS__)                                                                                           \
    X(Int, __VA_ARGS__)                                                                                                \
    X(One, __VA_ARGS__)

// Conditions on the difference a - b under which a branch jumps.
#define GS_FUSED_CONDITIONS(X, P)                                                                                      \
    X(P, Less)                                                                                                         \
    X(P, LessEqual)                                                                                                    \
    X(P, Greater)                                                                                                      \
    X(P, GreaterEqual)                                                                                                 \
    X(P, Equal)                                                                                                        \
    X(P, NotEqual)

#define GS_FUSED_OPERATIONS(X, P, S)                                                                                   \
    X(P, Add, S)                                                                                                       \
    X(P, Sub, S)                                                                                                       \
    X(P, Mul, S)                                                                                                       \
    X(P, Div, S)                                                                                                       \
    X(P, Mod, S)                                                                                                       \
    X(P, FAdd, S)                                                                                                      \
    X(P, FSub, S)                                                                                                      \
    X(P, FMul, S)

// Every run: X_BRANCH(pair, condition) and X_ARITHMETIC(pair, operation, Store|Push).
#define GS_FUSED_BRANCH_OF_PAIR(P, X_BRANCH) GS_FUSED_CONDITIONS(X_BRANCH, P)
#define GS_FUSED_ARITHMETIC_OF_PAIR(P, X_ARITHMETIC)                                                                   \
    GS_FUSED_OPERATIONS_OF_##P(X_ARITHMETIC, P, Store) GS_FUSED_OPERATIONS_OF_##P(X_ARITHMETIC, P, Push)
// A one on the right is worth joining only to count up or down: a product,
// quotient or remainder by one is rare and a float of those bits is no float
// a script writes.
#define GS_FUSED_COUNT_OPERATIONS(X, P, S)                                                                             \
    X(P, Add, S)                                                                                                       \
    X(P, Sub, S)
#define GS_FUSED_OPERATIONS_OF_LocalLocal GS_FUSED_OPERATIONS
#define GS_FUSED_OPERATIONS_OF_LocalInt GS_FUSED_OPERATIONS
#define GS_FUSED_OPERATIONS_OF_Int GS_FUSED_OPERATIONS
#define GS_FUSED_OPERATIONS_OF_LocalOne GS_FUSED_COUNT_OPERATIONS
#define GS_FUSED_OPERATIONS_OF_One GS_FUSED_COUNT_OPERATIONS
#define GS_FUSED_RUNS(X_BRANCH, X_ARITHMETIC)                                                                          \
    GS_FUSED_BRANCH_PAIRS(GS_FUSED_BRANCH_OF_PAIR, X_BRANCH)                                                           \
    GS_FUSED_ARITHMETIC_PAIRS(GS_FUSED_ARITHMETIC_OF_PAIR, X_ARITHMETIC)
#define GS_FUSED_JUMP_CONDITIONS(X, P)                                                                                 \
    X(P, Less)                                                                                                         \
    X(P, LessEqual)                                                                                                    \
    X(P, Greater)                                                                                                      \
    X(P, GreaterEqual)
#define GS_FUSED_JUMPS(X_JUMP)                                                                                         \
    GS_FUSED_JUMP_CONDITIONS(X_JUMP, LocalLocal)                                                                       \
    GS_FUSED_JUMP_CONDITIONS(X_JUMP, LocalInt)
// The runs without a pair, after those above.
#define GS_FUSED_STEPS(X)                                                                                              \
    X(LocalIncrement)                                                                                                  \
    X(LocalDecrement)                                                                                                  \
    X(JumpToLocalLocalBranch)                                                                                          \
    X(JumpToLocalIntBranch)                                                                                            \
    X(LocalIncrementJumpToLocalLocalBranch)                                                                            \
    X(LocalIncrementJumpToLocalIntBranch)                                                                              \
    X(SelfRef)                                                                                                         \
    X(LocalReturnValue)                                                                                                \
    X(AddReturnValue)                                                                                                  \
    X(SelfRefLocalOneAddPush)                                                                                          \
    X(SelfRefLocalOneSubPush)                                                                                          \
    X(SelfRefLocalIntAddPush)                                                                                          \
    X(SelfRefLocalIntSubPush)

enum GSFusedId : int
{
    GSF_Before = OP_Count - 1,
#define GS_FUSED_BRANCH_ID(P, C) GSF_##P##Branch##C,
#define GS_FUSED_ARITHMETIC_ID(P, O, S) GSF_##P##O##S,
    GS_FUSED_RUNS(GS_FUSED_BRANCH_ID, GS_FUSED_ARITHMETIC_ID)
#define GS_FUSED_JUMP_ID(P, C) GSF_##P##Jump##C,
        GS_FUSED_JUMPS(GS_FUSED_JUMP_ID)
#define GS_FUSED_STEP_ID(name) GSF_##name,
            GS_FUSED_STEPS(GS_FUSED_STEP_ID)
#undef GS_FUSED_JUMP_ID
#undef GS_FUSED_BRANCH_ID
#undef GS_FUSED_ARITHMETIC_ID
#undef GS_FUSED_STEP_ID
                GSF_End
};
static_assert(GSF_End <= 256, "every run's id fits the opcode byte");

// Fills function.fusedCode from its verified code (left empty without code).
void GSBuildFusedCode(GSFunction& function);

} // namespace GSRuntime
