/*
 * Builds a function's fusedCode: a copy of its byte code, equally long, in which the opcode byte
 * that starts a recognised run is replaced by the id of one combined operation. GSBuildFusedCode
 * works in four passes; the first classifies the operands as a Pair and adds a condition or
 * operation number to the pair's first id. Later passes match ids that earlier ones wrote, so
 * their order matters. Operand bytes stay as they were, so an offset means the same place in both
 * copies, and lengths are measured on the plain code.
 */
#include "interp/internal/GSFusedCode.h"

#include "library/GSFunction.h"

#include <cstring>

namespace GSRuntime {

namespace {

// Says where a run's two operands come from. The Local pairs push both themselves; Int, One and
// Zero push the right one and find the left on the stack; Compare finds both there.
enum class Pair
{
    None,
    LocalLocal,
    LocalInt,
    LocalOne,
    LocalZero,
    Int,
    One,
    Zero,
    Compare
};

// The condition a test and jump after Compare branch on: 0 .. 5 as
// GS_FUSED_CONDITIONS lists them, or -1.
int ConditionOf(uint8_t test, uint8_t jump)
{
    enum
    {
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        Equal,
        NotEqual
    };
    // For Compare, IsLess, JumpIfFalse the jump is taken when the test left 0, so the result is
    // fails, GreaterEqual, which is 3.
    int holds; // where the test leaves 1
    int fails; // where it leaves 0
    switch (test) {
    case OP_IsLess:
        holds = Less, fails = GreaterEqual;
        break;
    case OP_IsLessEqual:
        holds = LessEqual, fails = Greater;
        break;
    case OP_IsGreater:
        holds = Greater, fails = LessEqual;
        break;
    case OP_IsGreaterEqual:
        holds = GreaterEqual, fails = Less;
        break;
    case OP_Not:
    case OP_IsZero:
        holds = Equal, fails = NotEqual;
        break;
    case OP_ToBool:
        holds = NotEqual, fails = Equal;
        break;
    default:
        return -1;
    }
    if (jump == OP_JumpIfTrue)
        return holds;
    if (jump == OP_JumpIfFalse)
        return fails;
    return -1;
}

// The numbers follow the order of ids inside an arithmetic block. A pair that joins only some
// operations joins a prefix of them: with 2 it takes Add and Sub, and Mul, at 2, is already out of
// range.
int OperationOf(uint8_t op)
{
    switch (op) {
    case OP_Add:
        return 0;
    case OP_Sub:
        return 1;
    case OP_Mul:
        return 2;
    case OP_Div:
        return 3;
    case OP_Mod:
        return 4;
    case OP_FAdd:
        return 5;
    case OP_FSub:
        return 6;
    case OP_FMul:
        return 7;
    default:
        return -1;
    }
}

// The first id of each pair's branches and of its arithmetic (stores, then pushes).
struct PairIds
{
    int branch = -1;
    int arithmetic = -1;
    int operations = 0; // how many of OperationOf's, from the first, the pair joins
};

// Each list of pairs expands into the cases of one switch. A pair absent from a list keeps the
// default, -1 or 0 operations, which the caller tests before using the ids.
PairIds IdsOf(Pair pair)
{
    PairIds ids;
    switch (pair) {
#define GS_PAIR_BRANCH(P, unused)                                                                                      \
    case Pair::P:                                                                                                      \
        ids.branch = GSF_##P##BranchLess;                                                                              \
        break;
        GS_FUSED_BRANCH_PAIRS(GS_PAIR_BRANCH, )
#undef GS_PAIR_BRANCH
    default:
        break;
    }
    switch (pair) {
#define GS_PAIR_ARITHMETIC(P, unused)                                                                                  \
    case Pair::P:                                                                                                      \
        ids.arithmetic = GSF_##P##AddStore;                                                                            \
        ids.operations = GSF_##P##AddPush - GSF_##P##AddStore;                                                         \
        break;
        GS_FUSED_ARITHMETIC_PAIRS(GS_PAIR_ARITHMETIC, )
#undef GS_PAIR_ARITHMETIC
    default:
        break;
    }
    return ids;
}

// The ids within a pair's block must follow the order the lists give.
static_assert(GSF_LocalLocalBranchNotEqual - GSF_LocalLocalBranchLess == 5);
// For Int the push block starts 8 after the store block, and FMul is operation 7, so its push id
// lies 8 + 7 = 15 after the first.
static_assert(GSF_IntAddPush - GSF_IntAddStore == 8 && GSF_IntFMulPush - GSF_IntAddStore == 15);
static_assert(GSF_OneAddPush - GSF_OneAddStore == 2 && GSF_OneSubPush - GSF_OneAddStore == 3);
static_assert(GSF_LocalOneAddPush - GSF_LocalOneAddStore == 2 && GSF_LocalOneSubPush - GSF_LocalOneAddStore == 3);
static_assert(GSF_LocalLocalJumpGreaterEqual - GSF_LocalLocalJumpLess == 3 &&
              GSF_LocalIntJumpGreaterEqual - GSF_LocalIntJumpLess == 3);

} // namespace

void GSBuildFusedCode(GSFunction& f)
{
    // Cleared before the early return, so a function without code ends up with an empty fusedCode
    // and not the result of an earlier build.
    f.fusedCode.clear();
    if (!f.code || f.codeLength == 0)
        return;
    const uint8_t* const code = f.code;
    const uint32_t n = f.codeLength;
    f.fusedCode.assign(code, code + n);
    // The starts of the instructions from one on: up to five of them are looked at.
    auto next = [&](uint32_t at) -> uint32_t {
        // Lengths come from code, since fusedCode may already hold ids in place of opcodes. A
        // length of 0 makes next return n, which ends every walk instead of looping on the same
        // offset.
        const uint32_t length = at < n ? GSInstructionLength(code + at, n - at) : 0;
        return length ? at + length : n;
    };
    // Moves on by one plain instruction even after a match, so instructions inside a run are
    // looked at as starts too, and a jump into the middle of a run still lands on an instruction
    // of its own.
    for (uint32_t at = 0; at < n; at = next(at)) {
        const uint8_t op = code[at];
        if (op == OP_LoadLocalRef) {
            uint16_t local;
            std::memcpy(&local, code + at + 1, 2);
            if (local == 0 && next(at) == at + 3)
                f.fusedCode[at] = GSF_SelfRef;
            continue;
        }
        if ((op == OP_LoadLocal || op == OP_Add) && next(at) < n && code[next(at)] == OP_ReturnValue) {
            f.fusedCode[at] = op == OP_Add ? GSF_AddReturnValue : GSF_LocalReturnValue;
            continue;
        }
        if (op == OP_LoadLocal) {
            // LoadLocal x, Dup, Inc|Dec, StoreLocal y, Pop: nine bytes, all plain.
            const uint32_t dup = next(at);
            const uint32_t step = dup < n ? next(dup) : n;
            const uint32_t store = step < n ? next(step) : n;
            const uint32_t pop = store < n ? next(store) : n;
            // The slots x and y are not compared, so y = x + 1 matches as well as x = x + 1. The
            // last test also makes sure that Pop lies wholly within the code.
            if (pop < n && code[dup] == OP_Dup && (code[step] == OP_Inc || code[step] == OP_Dec) &&
                code[store] == OP_StoreLocal && code[pop] == OP_Pop && next(pop) == at + 9) {
                f.fusedCode[at] = code[step] == OP_Inc ? GSF_LocalIncrement : GSF_LocalDecrement;
                continue;
            }
        }
        Pair pair = Pair::None;
        uint32_t after = next(at); // the instruction after the pair
        if (op == OP_LoadLocal && after < n) {
            const uint8_t second = code[after];
            pair = second == OP_LoadLocal  ? Pair::LocalLocal
                   : second == OP_PushInt  ? Pair::LocalInt
                   : second == OP_PushOne  ? Pair::LocalOne
                   : second == OP_PushZero ? Pair::LocalZero
                                           : Pair::None;
            if (pair != Pair::None)
                after = next(after);
        } else if (op == OP_PushInt || op == OP_PushOne || op == OP_PushZero) {
            pair = op == OP_PushInt ? Pair::Int : op == OP_PushOne ? Pair::One : Pair::Zero;
        } else if (op == OP_Compare) {
            pair = Pair::Compare;
            // Compare pushes no operands, so it is itself the instruction after the pair, and the
            // branch test below finds it there.
            after = at;
        }
        if (pair == Pair::None || after >= n)
            continue;
        const PairIds ids = IdsOf(pair);
        if (code[after] == OP_Compare && (pair == Pair::LocalLocal || pair == Pair::LocalInt)) {
            // A jump on the difference itself, straight after Compare.
            const uint32_t jump = next(after);
            const uint8_t j = jump < n ? code[jump] : 0;
            const int condition = j == OP_JumpIfLess           ? 0
                                  : j == OP_JumpIfLessEqual    ? 1
                                  : j == OP_JumpIfGreater      ? 2
                                  : j == OP_JumpIfGreaterEqual ? 3
                                                               : -1;
            // At the end of the code jump is n, next(n) is n, and the length test fails, so a
            // missing jump is rejected here too.
            if (condition >= 0 && next(jump) == jump + 5) {
                f.fusedCode[at] =
                    uint8_t((pair == Pair::LocalLocal ? GSF_LocalLocalJumpLess : GSF_LocalIntJumpLess) + condition);
                continue;
            }
        }
        if (code[after] == OP_Compare && ids.branch >= 0) {
            const uint32_t test = next(after);
            const uint32_t jump = test < n ? next(test) : n;
            if (jump < n && next(jump) == jump + 5) {
                // LoadLocal, LoadLocal, Compare, IsLess, JumpIfFalse gives condition 3, so the
                // first byte becomes GSF_LocalLocalBranchLess + 3,
                // GSF_LocalLocalBranchGreaterEqual: leave the loop once a >= b. The second pass
                // looks for this id.
                const int condition = ConditionOf(code[test], code[jump]);
                if (condition >= 0)
                    f.fusedCode[at] = uint8_t(ids.branch + condition);
            }
            continue;
        }
        const int operation = OperationOf(code[after]);
        // A pair without arithmetic has 0 operations, so this also keeps its arithmetic of -1 from
        // being used.
        if (operation < 0 || operation >= ids.operations)
            continue;
        const uint32_t store = next(after);
        const bool stored = store < n && code[store] == OP_StoreLocal && next(store) == store + 3;
        // PushInt, Sub, StoreLocal yields offset 0 + 1; without the store it yields 8 + 1, the
        // form that leaves the result on the stack.
        f.fusedCode[at] = uint8_t(ids.arithmetic + (stored ? 0 : ids.operations) + operation);
    }
    // Jumps to a loop's head, once every head has its run.
    for (uint32_t at = 0; at < n; at = next(at)) {
        if (code[at] != OP_Jump || next(at) != at + 5)
            continue;
        uint32_t target;
        std::memcpy(&target, code + at + 1, 4);
        if (target >= n)
            continue;
        // The target is an offset from the start of the code, so it indexes fusedCode directly. It
        // usually points backwards, but it may point forwards to a head, which is why this needs
        // the first pass finished.
        if (f.fusedCode[target] == GSF_LocalLocalBranchGreaterEqual)
            f.fusedCode[at] = GSF_JumpToLocalLocalBranch;
        else if (f.fusedCode[target] == GSF_LocalIntBranchGreaterEqual)
            f.fusedCode[at] = GSF_JumpToLocalIntBranch;
    }
    // Self pushed for a call, then an argument worked out from a local.
    for (uint32_t at = 0; at + 3 < n; at = next(at)) {
        if (f.fusedCode[at] != GSF_SelfRef)
            continue;
        // LoadLocalRef is three bytes long, so at + 3 is the next instruction. Its id was not yet
        // known when the first pass stood at this one.
        const uint8_t then = f.fusedCode[at + 3];
        f.fusedCode[at] = then == GSF_LocalOneAddPush   ? GSF_SelfRefLocalOneAddPush
                          : then == GSF_LocalOneSubPush ? GSF_SelfRefLocalOneSubPush
                          : then == GSF_LocalIntAddPush ? GSF_SelfRefLocalIntAddPush
                          : then == GSF_LocalIntSubPush ? GSF_SelfRefLocalIntSubPush
                                                        : GSF_SelfRef;
    }
    // A step whose next instruction is such a jump goes on into it (its run is nine bytes).
    for (uint32_t at = 0; at < n; at = next(at)) {
        // Runs after the jump pass because it matches the ids written there. Only the increment
        // has joined forms; a decrement keeps its plain id.
        if (f.fusedCode[at] != GSF_LocalIncrement || at + 9 >= n)
            continue;
        if (f.fusedCode[at + 9] == GSF_JumpToLocalLocalBranch)
            f.fusedCode[at] = GSF_LocalIncrementJumpToLocalLocalBranch;
        else if (f.fusedCode[at + 9] == GSF_JumpToLocalIntBranch)
            f.fusedCode[at] = GSF_LocalIncrementJumpToLocalIntBranch;
    }
}

} // namespace GSRuntime
