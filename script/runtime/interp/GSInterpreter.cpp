// The instruction loop. The top of the stack, the frame's locals, the code and
// the current function live in locals; the stack's own fields are written back
// only where a callee needs them (calls, returns, natives, errors). Every pop
// and push is checked against the frame and the stack's end, so damaged code
// ends its thread instead of reaching outside the stack.
#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "interp/GSOpcodes.h"
#include "interp/GSThread.h"
#include "interp/internal/GSFusedCode.h"
#include "interp/internal/GSThreadRecord.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "natives/GSNativeFunction.h"
#include "router/GSRouter.h"
#include "stack/internal/GSStackFrames.h"
#include "values/GSArray.h"
#include "values/GSObject.h"
#include "values/GSString.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace GSRuntime {

namespace {

// A float occupies the low 32 bits of a 64-bit slot, and whatever is in the upper half is ignored
// here. The bits are reinterpreted, not converted, so the slot 0x3F800000 reads as 1.0.
inline float LowFloat(uint64_t slot)
{
    return std::bit_cast<float>(uint32_t(slot));
}

// Replaces the low half with the float's bits and keeps the upper half of slot. The arithmetic
// handlers pass the left operand's slot, so a result carries that operand's upper half:
// 0x0000000100000000 with 1.0f becomes 0x000000013F800000.
inline uint64_t WithLowFloat(uint64_t slot, float value)
{
    return (slot & 0xFFFFFFFF00000000ull) | std::bit_cast<uint32_t>(value);
}

// Drops the upper half and sign-extends the rest, so 0xFFFFFFFF gives -1 and 0x100000002 gives 2.
// Array indices, lengths and range bounds go through this before they are checked.
inline int64_t Low32(uint64_t slot)
{
    return int32_t(uint32_t(slot));
}

// Operands follow a one-byte opcode and so may sit at an odd address. The copy through memcpy is
// defined for any alignment, where reading through a cast pointer would not be. The bytes are
// taken in the machine's own order.
inline uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Signed, because a call's first operand is the receiver's place relative to the stack top, which
// is zero or negative.
inline int16_t I16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Read as unsigned for jump targets; handlers that need a signed immediate or case value cast the
// result to int32_t before widening it.
inline uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// r must not be zero, since its header is read at once; the handlers test for zero first. The
// owner's kind decides the downcast, so an instance without an owner, or owned by something that
// is not an array, gives null.
inline GSArray* ArrayOf(uint64_t r)
{
    GSObjectReference* o = GSHeaderOf(r)->owner;
    return o && o->kind == GSKindArray ? static_cast<GSArray*>(o) : nullptr;
}

// The string counterpart of ArrayOf, with the same precondition that r is not zero.
inline GSString* StringOf(uint64_t r)
{
    GSObjectReference* o = GSHeaderOf(r)->owner;
    return o && o->kind == GSKindString ? static_cast<GSString*>(o) : nullptr;
}

// Byte order of unsigned characters; null equals the empty string.
int CompareStrings(uint64_t a, uint64_t b)
{
    const GSString* sa = a ? StringOf(a) : nullptr;
    const GSString* sb = b ? StringOf(b) : nullptr;
    const uint32_t la = sa ? sa->text.Length() : 0;
    const uint32_t lb = sb ? sb->text.Length() : 0;
    // The comparison covers the shorter length. The empty literal stands in for a missing string
    // so that memcmp still gets a valid pointer when the length is zero.
    const int c = std::memcmp(sa ? sa->text.Text() : "", sb ? sb->text.Text() : "", la < lb ? la : lb);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // With an equal prefix the shorter text sorts first: "ab" against "abc" matches for two bytes,
    // then 2 < 3 gives -1.
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

// The difference Compare leaves: where it overflows, its sign would lie, so
// the order is kept instead.
inline int64_t CompareValues(uint64_t x, uint64_t y)
{
    const int64_t a = int64_t(x);
    const int64_t b = int64_t(y);
    int64_t d;
    // For example, the most negative integer minus 1 would wrap to a large positive number; the
    // overflow is caught and -1 is left, so a test of the sign still says less.
    if (__builtin_sub_overflow(a, b, &d))
        d = a < b ? -1 : 1;
    return d;
}

// The code the loop runs: with a line hook the function's own, one instruction
// at a time; without one its fused copy.
template <bool Hooked>
inline const uint8_t* CodeOf(const GSFunction* f)
{
    // Offsets taken from either code are used for return and resume positions and for SiteAt and
    // LineAt, so the fused copy has to keep instructions at the offsets they have in the
    // function's own code. A function without a fused copy runs its own bytes.
    if constexpr (!Hooked)
        if (!f->fusedCode.empty())
            return f->fusedCode.data();
    return f->code;
}

// The method-table row that serves an area, checked against the class's
// table (the row word is a member slot and so could hold anything).
const GSClass::MethodRow* RowFor(uint64_t self, GSClass* cls, uint32_t index)
{
    // The second word of the receiver's area is taken as the address of a table row. It is
    // compared as an integer because it may not point into the table, where pointer subtraction
    // would have no defined result.
    const uintptr_t row = uintptr_t(reinterpret_cast<uint64_t*>(self)[1]);
    const uintptr_t first = uintptr_t(cls->methods.data());
    if (row < first)
        return nullptr;
    const uintptr_t offset = row - first;
    if (offset % sizeof(GSClass::MethodRow) != 0)
        return nullptr;
    // The area's first row plus the method's index. If the word points at row 3 and index is 2,
    // row 5 is wanted, and the table must have at least six rows; otherwise null is returned and
    // the call fails.
    const size_t at = offset / sizeof(GSClass::MethodRow) + index;
    return at < cls->methods.size() ? &cls->methods[at] : nullptr;
}

// The callee chosen at run time must leave what the verified caller expects
// and must not count an argument the caller passes as a plain value.
inline bool CalleeFits(const GSFunction* caller, uint32_t offset, const GSFunction* callee, bool thread)
{
    // An offset with no recorded call site is refused. A started thread leaves its result on its
    // own stack, so the result kind is not compared for it. The two masks must share no bit: 0b01
    // against 0b11 overlaps and is refused, because the callee would release a plain value as a
    // reference.
    const GSFunction::CallSite* site = caller->SiteAt(offset);
    return site && (thread || site->result == callee->resultKind) && (site->valueArgs & callee->referenceParams) == 0;
}

// The owning object's own context of an instance, or null.
inline GSContext* OwnContext(const GSScriptInstance* self)
{
    // Null comes back for a null instance, for one without an owner and for owners of other kinds;
    // CONTEXT_ON_TOP then falls back to walking the frames.
    const GSObjectReference* o = self ? self->owner : nullptr;
    if (o && (o->kind == GSKindObject || o->kind == GSKindGameObject))
        return static_cast<const GSObject*>(o)->context;
    return nullptr;
}

// Where a call site's memo lives: eight slots, chosen by the instruction's
// address, and the slot beside it.
inline size_t MemoSlot(const uint8_t* ip)
{
    // The multiplication spreads nearby addresses, and shifting right by 61 keeps the top three
    // bits, a number from 0 to 7. That matches the size of st.calls, and flipping the lowest bit
    // of the result, as the call handler does, stays in range: 6 pairs with 7.
    return size_t((uint64_t(uintptr_t(ip)) * 0x9E3779B97F4A7C15ull) >> 61);
}

} // namespace

// A handler checks the depth its own opcode needs; every opcode it serves
// must need the same (the table says so, or this does not compile).
#define GS_SAME_DEPTH(name, operands, pops, pushes, handler)                                                           \
    static_assert(OP_##handler == OP_Return || OP_##handler == OP_Call || OP_##handler == OP_Wait ||                   \
                      GSKindCount(pops) == GSPops(OP_##handler),                                                       \
                  "OP_" #name " is served by op_" #handler);
// Return, Call and Wait are exempt from the comparison. Call, for one, cannot use a fixed depth:
// it works out what it needs from its own operand.
GS_INSTRUCTIONS(GS_SAME_DEPTH)
#undef GS_SAME_DEPTH

template <bool Hooked>
int32_t GSThread::Run()
{
    // The index is the opcode byte, so the order of GS_INSTRUCTIONS must be the numbering of the
    // opcodes. Several opcodes may share one handler, which then looks at *ip to tell them apart.
    // With 256 entries any byte value leads to a label. op_Hook dispatches through this table
    // after it has called the hook.
    static void* const kTable[256] = {
#define GS_DISPATCH(name, operands, pops, pushes, handler) &&op_##handler,
        GS_INSTRUCTIONS(GS_DISPATCH)
#undef GS_DISPATCH
        // 116 .. 255
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
    };

    // With a line hook installed every opcode goes through the hook first.
    static void* const kHookTable[256] = {
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
        &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook, &&op_Hook,
    };

    // Without a line hook the loop runs a function's fused copy, whose ids past
    // the opcodes are the runs' own handlers.
    static void* const kFusedTable[] = {
#define GS_DISPATCH(name, operands, pops, pushes, handler) &&op_##handler,
        GS_INSTRUCTIONS(GS_DISPATCH)
#undef GS_DISPATCH
#define GS_FUSED_BRANCH_ENTRY(P, C) &&op_##P##Branch##C,
#define GS_FUSED_ARITHMETIC_ENTRY(P, O, S) &&op_##P##O##S,
        GS_FUSED_RUNS(GS_FUSED_BRANCH_ENTRY, GS_FUSED_ARITHMETIC_ENTRY)
#undef GS_FUSED_BRANCH_ENTRY
#undef GS_FUSED_ARITHMETIC_ENTRY
#define GS_FUSED_JUMP_ENTRY(P, C) &&op_##P##Jump##C,
        GS_FUSED_JUMPS(GS_FUSED_JUMP_ENTRY)
#undef GS_FUSED_JUMP_ENTRY
#define GS_FUSED_STEP_ENTRY(name) &&op_##name,
        GS_FUSED_STEPS(GS_FUSED_STEP_ENTRY)
#undef GS_FUSED_STEP_ENTRY
        // The ids no run has yet.
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
        &&op_Illegal,
    };
    // The table's size is not declared, so this catches a list that grew or shrank: adding a run
    // means taking one op_Illegal entry away. A short table would let a high byte jump through
    // memory past its end.
    static_assert(sizeof kFusedTable / sizeof kFusedTable[0] == 256, "one entry per byte");

    // The record is how budget and current context reach code called from the loop. st.budget is
    // the working copy, so it is written to the record before a call that may spend budget and
    // read back afterwards; otherwise one side's count would be lost.
    GSThreadRecord& record = g_threadRecord;
    GSStack* const S = &stack;
    // Only the stack top, the code position, the locals, the frame's floor,
    // the stack's end and the code stay in registers; the rest of the loop's
    // state lives in memory, so the handlers do not spill the hot six.
    struct Cold
    {
        uint64_t* frame;
        GSFunction* fn;
        // Start of the code not yet added to budget. It has to move together with code and pc,
        // because CHARGE subtracts it from ip and both must point into the same function.
        const uint8_t* seg;
        // Counts bytes of code passed, not instructions, and is brought up to date at jumps,
        // calls, returns and exits.
        uint64_t budget;
        uint64_t limit;
        GSContext* ctx;
        // Self of the current frame: its members and how many of them the area reaches.
        uint64_t* selfMembers;
        GSScriptInstance* selfHeader;
        // Slots reachable from the start of self's area: the class's member slots less the area's
        // own first slot. With 10 slots and an area starting at 4, operands 0 to 5 are accepted.
        // It is 0 without a self or class, which makes the self member handlers fail before they
        // touch a null header.
        int64_t selfLimit;
        int64_t selfArea;
        // Callee of a call being made.
        GSFunction* callee;
        // Self as the callee will see it, pointing at the area its method belongs to. It can
        // differ from the pointer the caller pushed, though both lie in the same instance and
        // share its reference count.
        uint64_t calleeSelf;
        GSScriptInstance* calleeHeader;
        // Offset of the instruction after the call. A script call stores it in the new frame as
        // the return position, and a native that blocks the thread makes it the resume position.
        uint32_t nextOffset;
        int32_t result;
        // What this run has already worked out: the function a call site
        // reaches for a class and method-row word, and the instance whose own
        // context ctx is. Only bytecode runs between two uses; everything that
        // leaves it (natives, New, static objects) forgets them, since that is
        // where libraries could be linked or an object's context set.
        struct CallMemo
        {
            // Null marks a free entry, which is all FORGET has to set, since a lookup compares
            // this field first.
            const uint8_t* ip;
            const GSClass* cls;
            // Part of the key besides the class: one class can be entered through different areas
            // whose row words differ, and then the same method index leads to another row.
            uint64_t rowWord;
            GSFunction* callee;
            int32_t selfAdjust;
        } calls[8];
        const GSScriptInstance* ctxHeader;
        // The self the self fields were worked out for (0: none). Its area
        // word and class change only outside bytecode, so a call or return to
        // a frame with the same self keeps them.
        uint64_t selfFor;
    } st{};
    // Hands the address of st to an empty asm that claims to touch memory. The compiler must then
    // assume st can be seen from outside and cannot break it up into registers, which is what the
    // struct is meant to prevent.
    asm volatile("" : : "r"(&st) : "memory");
    st.frame = S->frame;
    st.fn = reinterpret_cast<GSFunction*>(st.frame[GSStack::kFrameFunction]);
    st.budget = record.budget;
    st.limit = BudgetLimit();
    st.ctx = record.currentContext;
    st.result = ER_Done;
    // Address of the last slot that can be used. top may equal it, so a push of n values fails
    // when top + n is beyond it.
    uint64_t* const last = S->base + S->capacity - 1;
    uint64_t* top = S->top;
    uint64_t* locals = reinterpret_cast<uint64_t*>(st.frame[GSStack::kFrameLocals]);
    // A frame's operands begin at frame + 4, so top - floor is the number of values the current
    // function has on the stack. An empty operand stack has top equal to floor, and popping below
    // it would reach the frame's own words.
    uint64_t* floor = st.frame + 3;
    const uint8_t* code = CodeOf<Hooked>(st.fn);
    const uint8_t* pc;
    const uint8_t* ip;

// The shared exit takes the position from ip and the function from st.fn, so ip must already be
// set wherever this is used.
#define FAIL(r)                                                                                                        \
    do {                                                                                                               \
        st.result = (r);                                                                                                  \
        goto fail;                                                                                                     \
    } while (0)
// Compares with the current frame's floor and not the stack's base, so a function cannot pop its
// caller's values.
#define NEED(n)                                                                                                        \
    if (__builtin_expect(top - floor < (n), 0))                                                                        \
    FAIL(ER_IllegalInstruction)
#define ROOM(n)                                                                                                        \
    if (__builtin_expect(top + (n) > last, 0))                                                                         \
    FAIL(ER_StackOverflow)
// Adds the bytes from seg through the current opcode: with seg at offset 10 and a jump at offset
// 22 that is 13. Straight code always ends at some point, so checking the limit at jumps, calls
// and returns is enough to stop an endless loop. Moving seg before the check keeps the fail exit
// from counting the same bytes again.
#define CHARGE()                                                                                                       \
    do {                                                                                                               \
        st.budget += uint64_t(ip + 1 - st.seg);                                                                              \
        st.seg = ip + 1;                                                                                                  \
        if (__builtin_expect(st.budget > st.limit, 0))                                                                       \
            FAIL(ER_Timeout);                                                                                          \
    } while (0)
// The charge comes first because it needs ip and seg as they were before the jump. seg then
// restarts at the target, so the skipped bytes are not counted.
#define JUMP_TO(target)                                                                                                \
    do {                                                                                                               \
        CHARGE();                                                                                                      \
        pc = code + (target);                                                                                          \
        st.seg = pc;                                                                                                      \
    } while (0)
// A handler's duty is to set pc; ip moves here, once the next instruction begins. Until then ip
// names the running instruction, for errors, charging and handlers that look at their own opcode.
#define NEXT()                                                                                                         \
    do {                                                                                                               \
        ip = pc;                                                                                                       \
        goto* (Hooked ? kHookTable : kFusedTable)[*ip];                                                                \
    } while (0)
// Clearing selfFor makes the next script call or return reload the self fields. The fields
// themselves stay usable, so the current function can go on reading its members.
#define FORGET()                                                                                                       \
    do {                                                                                                               \
        for (auto& c_ : st.calls)                                                                                      \
            c_.ip = nullptr;                                                                                           \
        st.ctxHeader = nullptr;                                                                                        \
        st.selfFor = 0;                                                                                                \
    } while (0)
// The stack's current context once the frame of st.selfHeader is on top: the
// owning object's own context when it has one, the frame walk otherwise.
#define CONTEXT_ON_TOP()                                                                                               \
    do {                                                                                                               \
        if (!st.ctxHeader || st.ctxHeader != st.selfHeader) {                                                          \
            st.ctx = OwnContext(st.selfHeader);                                                                        \
            st.ctxHeader = st.ctx ? st.selfHeader : nullptr;                                                           \
            if (!st.ctx)                                                                                               \
                st.ctx = S->CurrentContext();                                                                          \
        }                                                                                                              \
        record.currentContext = st.ctx;                                                                                \
    } while (0)
// Reads self from locals[0], so locals must already belong to the frame that is about to run. A
// null self leaves a null header and a limit of 0.
#define LOAD_SELF()                                                                                                    \
    do {                                                                                                               \
        const uint64_t self_ = locals[0];                                                                              \
        st.selfFor = self_;                                                                                            \
        st.selfMembers = reinterpret_cast<uint64_t*>(self_);                                                              \
        st.selfHeader = self_ ? GSHeaderOf(self_) : nullptr;                                                              \
        st.selfArea = self_ ? GSAreaSlotOf(self_) : 0;                                                                    \
        st.selfLimit =                                                                                                    \
            st.selfHeader && st.selfHeader->scriptClass ? int64_t(st.selfHeader->scriptClass->memberSlotCount) - st.selfArea : 0;  \
    } while (0)

    // A resume position outside the function is refused. ip and seg are set first because the fail
    // exit computes the charge and the error offset from them, and neither has a value yet.
    if (resumeOffset >= st.fn->codeLength) {
        ip = code;
        st.seg = code;
        FAIL(ER_IllegalInstruction);
    }
    pc = code + resumeOffset;
    st.seg = pc;
    ip = pc;
    LOAD_SELF();
    NEXT();

op_Add:
    NEED(GSPops(OP_Add));
    // Slots are unsigned, so addition, subtraction and multiplication wrap at 64 bits with the
    // same bits a signed result would have; signed C++ arithmetic would be undefined on overflow.
    top[-1] = top[-1] + top[0];
    --top;
    pc = ip + 1;
    NEXT();
op_Sub:
    NEED(GSPops(OP_Sub));
    top[-1] = top[-1] - top[0];
    --top;
    pc = ip + 1;
    NEXT();
op_Mul:
    NEED(GSPops(OP_Mul));
    top[-1] = top[-1] * top[0];
    --top;
    pc = ip + 1;
    NEXT();
op_Div : {
    NEED(GSPops(OP_Div));
    const int64_t b = int64_t(top[0]);
    const int64_t a = int64_t(top[-1]);
    if (b == 0)
        FAIL(ER_DivideByZero);
    // The most negative value divided by -1 wraps to itself instead of trapping.
    top[-1] = b == -1 ? 0 - uint64_t(a) : uint64_t(a / b);
    --top;
    pc = ip + 1;
    NEXT();
}
op_Mod : {
    NEED(GSPops(OP_Mod));
    const int64_t b = int64_t(top[0]);
    const int64_t a = int64_t(top[-1]);
    if (b == 0)
        FAIL(ER_DivideByZero);
    // A remainder by -1 is 0 for any value. Computing it for the most negative integer would
    // overflow in the division behind it, so that case is answered directly.
    top[-1] = b == -1 ? 0 : uint64_t(a % b);
    --top;
    pc = ip + 1;
    NEXT();
}
op_Neg:
    NEED(GSPops(OP_Neg));
    top[0] = 0 - top[0];
    pc = ip + 1;
    NEXT();
op_Inc:
    NEED(GSPops(OP_Inc));
    top[0] += 1;
    pc = ip + 1;
    NEXT();
op_Dec:
    NEED(GSPops(OP_Dec));
    top[0] -= 1;
    pc = ip + 1;
    NEXT();
op_IntToFloat:
    NEED(GSPops(OP_IntToFloat));
    // The full 64-bit integer is converted and rounded to what a float can hold: 16777217 becomes
    // 16777216. The upper half of the integer stays in the slot, so -1 ends as 0xFFFFFFFFBF800000,
    // whose low half is -1.0.
    top[0] = WithLowFloat(top[0], float(int64_t(top[0])));
    pc = ip + 1;
    NEXT();
op_Compare : {
    NEED(GSPops(OP_Compare));
    // Leaves a signed difference and not just -1, 0 or 1: 7 against 10 leaves -3. The conditional
    // jumps and the Is handlers test this value against zero, so they are meant to follow it.
    top[-1] = uint64_t(CompareValues(top[-1], top[0]));
    --top;
    pc = ip + 1;
    NEXT();
}
op_PushZero:
    ROOM(GSStackEffect(OP_PushZero));
    *++top = 0;
    pc = ip + 1;
    NEXT();
op_PushOne:
    ROOM(GSStackEffect(OP_PushOne));
    *++top = 1;
    pc = ip + 1;
    NEXT();
op_Not:
    NEED(GSPops(OP_Not));
    top[0] = top[0] == 0;
    pc = ip + 1;
    NEXT();
op_ToBool:
    NEED(GSPops(OP_ToBool));
    top[0] = top[0] != 0;
    pc = ip + 1;
    NEXT();
op_And:
    NEED(GSPops(OP_And));
    top[-1] &= top[0];
    --top;
    pc = ip + 1;
    NEXT();
op_Or:
    NEED(GSPops(OP_Or));
    top[-1] |= top[0];
    --top;
    pc = ip + 1;
    NEXT();
op_Xor:
    NEED(GSPops(OP_Xor));
    top[-1] ^= top[0];
    --top;
    pc = ip + 1;
    NEXT();
op_BitNot:
    NEED(GSPops(OP_BitNot));
    top[0] = ~top[0];
    pc = ip + 1;
    NEXT();
op_Shl:
    NEED(GSPops(OP_Shl));
    // C++ leaves shifts of 64 or more undefined, so the count is reduced to its low six bits: a
    // shift by 65 moves by 1.
    top[-1] = top[-1] << (top[0] & 63);
    --top;
    pc = ip + 1;
    NEXT();
op_Shr:
    NEED(GSPops(OP_Shr));
    // The slot is unsigned, so zeros come in from the left, also for a negative number: -1 shifted
    // by 1 gives 0x7FFFFFFFFFFFFFFF.
    top[-1] = top[-1] >> (top[0] & 63);
    --top;
    pc = ip + 1;
    NEXT();
op_FAdd:
    NEED(GSPops(OP_FAdd));
    top[-1] = WithLowFloat(top[-1], LowFloat(top[-1]) + LowFloat(top[0]));
    --top;
    pc = ip + 1;
    NEXT();
op_FSub:
    NEED(GSPops(OP_FSub));
    top[-1] = WithLowFloat(top[-1], LowFloat(top[-1]) - LowFloat(top[0]));
    --top;
    pc = ip + 1;
    NEXT();
op_FMul:
    NEED(GSPops(OP_FMul));
    top[-1] = WithLowFloat(top[-1], LowFloat(top[-1]) * LowFloat(top[0]));
    --top;
    pc = ip + 1;
    NEXT();
op_FDiv:
    NEED(GSPops(OP_FDiv));
    if (top[0] == 0)
        FAIL(ER_DivideByZero);
    top[-1] = WithLowFloat(top[-1], LowFloat(top[-1]) / LowFloat(top[0]));
    --top;
    pc = ip + 1;
    NEXT();
op_FMod:
    NEED(GSPops(OP_FMod));
    if (top[0] == 0)
        FAIL(ER_DivideByZero);
    top[-1] = WithLowFloat(top[-1], std::fmod(LowFloat(top[-1]), LowFloat(top[0])));
    --top;
    pc = ip + 1;
    NEXT();
op_FNeg:
    NEED(GSPops(OP_FNeg));
    // Flips the float's sign bit, bit 31, and leaves the other bits alone, so zero becomes
    // negative zero and the upper half of the slot is kept.
    top[0] ^= 0x80000000u;
    pc = ip + 1;
    NEXT();
op_FInc:
    NEED(GSPops(OP_FInc));
    top[0] = WithLowFloat(top[0], LowFloat(top[0]) + 1.0f);
    pc = ip + 1;
    NEXT();
op_FDec:
    NEED(GSPops(OP_FDec));
    top[0] = WithLowFloat(top[0], LowFloat(top[0]) - 1.0f);
    pc = ip + 1;
    NEXT();
op_FloatToInt : {
    NEED(GSPops(OP_FloatToInt));
    const float f = LowFloat(top[0]);
    // Out of range (and NaN) gives the most negative 32-bit integer.
    const int32_t i = (f >= -2147483648.0f && f < 2147483648.0f) ? int32_t(f) : INT32_MIN;
    top[0] = uint64_t(int64_t(i));
    pc = ip + 1;
    NEXT();
}
op_FCompare : {
    NEED(GSPops(OP_FCompare));
    // The sign of the difference becomes 1, 0 or -1 as a whole 64-bit integer, so the integer
    // jumps can test it: 1.5 against 2.0 differs by -0.5 and leaves -1. A NaN difference passes
    // neither test and leaves 0.
    const float d = LowFloat(top[-1]) - LowFloat(top[0]);
    top[-1] = d > 0 ? 1 : (d < 0 ? uint64_t(-1) : 0);
    --top;
    pc = ip + 1;
    NEXT();
}
// The four operand bytes are sign-extended to 64 bits, so 0xFFFFFFFF pushes -1. One opcode byte
// and four operand bytes make the step of 5.
op_PushInt : {
    ROOM(GSStackEffect(OP_PushInt));
    *++top = uint64_t(int64_t(int32_t(U32(ip + 1))));
    pc = ip + 5;
    NEXT();
}
op_LoadLocal:
    ROOM(GSStackEffect(OP_LoadLocal));
    *++top = locals[U16(ip + 1)];
    pc = ip + 3;
    NEXT();

// The fused runs. A pair gives a and b, the instruction after it (at) and
// how many stack values it takes; where the singles would fail, the first
// instruction runs alone and the rest follow from their own entries.
#define GS_PAIR_LocalLocal                                                                                             \
    if (__builtin_expect(top + 2 > last, 0))                                                                           \
        goto op_LoadLocal;                                                                                             \
    const uint64_t a_ = locals[U16(ip + 1)];                                                                           \
    const uint64_t b_ = locals[U16(ip + 4)];                                                                           \
    const uint8_t* const at_ = ip + 6;                                                                                 \
    constexpr int taken_ = 0;
// LoadLocal takes three bytes, so the second opcode is at ip + 3, its integer at ip + 4 and the
// next instruction at ip + 8. The check asks for two free slots although nothing is pushed,
// because the separate instructions would need them and the stack must overflow at the same point
// either way.
#define GS_PAIR_LocalInt                                                                                               \
    if (__builtin_expect(top + 2 > last, 0))                                                                           \
        goto op_LoadLocal;                                                                                             \
    const uint64_t a_ = locals[U16(ip + 1)];                                                                           \
    const uint64_t b_ = uint64_t(int64_t(int32_t(U32(ip + 4))));                                                       \
    const uint8_t* const at_ = ip + 8;                                                                                 \
    constexpr int taken_ = 0;
// The constant has no operand, so the pair is 3 + 1 = 4 bytes long.
#define GS_PAIR_LocalConstant(k)                                                                                       \
    if (__builtin_expect(top + 2 > last, 0))                                                                           \
        goto op_LoadLocal;                                                                                             \
    const uint64_t a_ = locals[U16(ip + 1)];                                                                           \
    const uint64_t b_ = (k);                                                                                           \
    const uint8_t* const at_ = ip + 4;                                                                                 \
    constexpr int taken_ = 0;
#define GS_PAIR_LocalOne GS_PAIR_LocalConstant(1)
#define GS_PAIR_LocalZero GS_PAIR_LocalConstant(0)
// Here a is already on the stack and just b would have been pushed, so one free slot and one
// operand are checked. taken_ is 1 because the run consumes a.
#define GS_PAIR_OnTop(alone, k, length)                                                                                \
    if (__builtin_expect(top + 1 > last || top - floor < 1, 0))                                                        \
        goto alone;                                                                                                    \
    const uint64_t a_ = top[0];                                                                                        \
    const uint64_t b_ = (k);                                                                                           \
    const uint8_t* const at_ = ip + (length);                                                                          \
    constexpr int taken_ = 1;
#define GS_PAIR_Int GS_PAIR_OnTop(op_PushInt, uint64_t(int64_t(int32_t(U32(ip + 1)))), 5)
#define GS_PAIR_One GS_PAIR_OnTop(op_PushOne, 1, 1)
#define GS_PAIR_Zero GS_PAIR_OnTop(op_PushZero, 0, 1)
// Both values are on the stack and Compare itself is the first instruction, so at_ is ip and two
// values are taken.
#define GS_PAIR_Compare                                                                                                \
    if (__builtin_expect(top - floor < 2, 0))                                                                          \
        goto op_Compare;                                                                                               \
    const uint64_t a_ = top[-1];                                                                                       \
    const uint64_t b_ = top[0];                                                                                        \
    const uint8_t* const at_ = ip;                                                                                     \
    constexpr int taken_ = 2;
// The instruction that runs alone where a pair's checks fail.
#define GS_ALONE_LocalLocal op_LoadLocal
#define GS_ALONE_LocalInt op_LoadLocal
#define GS_ALONE_LocalOne op_LoadLocal
#define GS_ALONE_Int op_PushInt
#define GS_ALONE_One op_PushOne
// Compare's difference keeps the order of a and b even where it overflows.
#define GS_CONDITION_Less int64_t(a_) < int64_t(b_)
#define GS_CONDITION_LessEqual int64_t(a_) <= int64_t(b_)
#define GS_CONDITION_Greater int64_t(a_) > int64_t(b_)
#define GS_CONDITION_GreaterEqual int64_t(a_) >= int64_t(b_)
#define GS_CONDITION_Equal a_ == b_
#define GS_CONDITION_NotEqual a_ != b_
// Between at_ and the jump lie two one-byte instructions. ip is moved onto the jump before
// JUMP_TO, so the charge covers the run up to the jump's opcode, as it would for separate
// instructions. After two locals the jump is at ip + 8, and the run falls through to ip + 13. The
// operands are popped whichever way it goes.
#define GS_FUSED_BRANCH_HANDLER(P, C)                                                                                  \
    op_##P##Branch##C : {                                                                                              \
        GS_PAIR_##P                                                                                                    \
        top -= taken_;                                                                                                 \
        ip = at_ + 2;                                                                                                  \
        if (GS_CONDITION_##C)                                                                                          \
            JUMP_TO(U32(ip + 1));                                                                                      \
        else                                                                                                           \
            pc = ip + 5;                                                                                               \
        NEXT();                                                                                                        \
    }
// A zero divisor is the single Div's or Mod's to report.
#define GS_OPERATION_Add(alone) r_ = a_ + b_;
#define GS_OPERATION_Sub(alone) r_ = a_ - b_;
#define GS_OPERATION_Mul(alone) r_ = a_ * b_;
// The zero test comes before the stack is changed, so going to the first instruction's own handler
// replays the run from an untouched state and the error is reported at the division itself.
#define GS_OPERATION_Div(alone)                                                                                        \
    if (b_ == 0)                                                                                                       \
        goto alone;                                                                                                    \
    r_ = int64_t(b_) == -1 ? 0 - a_ : uint64_t(int64_t(a_) / int64_t(b_));
#define GS_OPERATION_Mod(alone)                                                                                        \
    if (b_ == 0)                                                                                                       \
        goto alone;                                                                                                    \
    r_ = int64_t(b_) == -1 ? 0 : uint64_t(int64_t(a_) % int64_t(b_));
#define GS_OPERATION_FAdd(alone) r_ = WithLowFloat(a_, LowFloat(a_) + LowFloat(b_));
#define GS_OPERATION_FSub(alone) r_ = WithLowFloat(a_, LowFloat(a_) - LowFloat(b_));
#define GS_OPERATION_FMul(alone) r_ = WithLowFloat(a_, LowFloat(a_) * LowFloat(b_));
// at_ is the arithmetic opcode, so the store's opcode is at at_ + 1, its local's index at at_ + 2
// and the next instruction at at_ + 4. The result goes straight to the local and never onto the
// stack.
#define GS_RESULT_Store                                                                                                \
    top -= taken_;                                                                                                     \
    locals[U16(at_ + 2)] = r_;                                                                                         \
    pc = at_ + 4;
// Net change of the stack: with nothing taken it grows by one slot, and with one operand taken the
// result overwrites that operand in place.
#define GS_RESULT_Push                                                                                                 \
    top += 1 - taken_;                                                                                                 \
    top[0] = r_;                                                                                                       \
    pc = at_ + 1;
#define GS_FUSED_ARITHMETIC_HANDLER(P, O, S)                                                                           \
    op_##P##O##S : {                                                                                                   \
        GS_PAIR_##P                                                                                                    \
        uint64_t r_;                                                                                                   \
        GS_OPERATION_##O(GS_ALONE_##P)                                                                                 \
        GS_RESULT_##S                                                                                                  \
        NEXT();                                                                                                        \
    }
    // Expands the same list that fills kFusedTable, so a run added to the list gets its table
    // entry and its label together; an entry without a label would not compile.
    GS_FUSED_RUNS(GS_FUSED_BRANCH_HANDLER, GS_FUSED_ARITHMETIC_HANDLER)
#define GS_FUSED_JUMP_HANDLER(P, C)                                                                                    \
    op_##P##Jump##C : {                                                                                                \
        GS_PAIR_##P                                                                                                    \
        top -= taken_;                                                                                                 \
        ip = at_ + 1;                                                                                                  \
        if (GS_CONDITION_##C)                                                                                          \
            JUMP_TO(U32(ip + 1));                                                                                      \
        else                                                                                                           \
            pc = ip + 5;                                                                                               \
        NEXT();                                                                                                        \
    }
    GS_FUSED_JUMPS(GS_FUSED_JUMP_HANDLER)
// The jump is counted as it counts alone; the head's run then goes on at once.
op_JumpToLocalLocalBranch:
    // After the jump ip is set to the head by hand, because the handler entered next reads its
    // operands from ip, and so does op_LoadLocal if that handler falls back to it. The jump's
    // target must hold the run named here, as its opcode is not looked at again.
    JUMP_TO(U32(ip + 1));
    ip = pc;
    goto op_LocalLocalBranchGreaterEqual;
op_JumpToLocalIntBranch:
    JUMP_TO(U32(ip + 1));
    ip = pc;
    goto op_LocalIntBranchGreaterEqual;
// The local and its copy would take two slots for a moment.
op_LocalIncrement:
    if (__builtin_expect(top + 2 > last, 0))
        goto op_LoadLocal;
    // The source local's index is at ip + 1 and the store's at ip + 6; the whole run is 9 bytes
    // long. The two indices are read separately, so the result may go to a different local.
    locals[U16(ip + 6)] = locals[U16(ip + 1)] + 1;
    pc = ip + 9;
    NEXT();
op_LocalDecrement:
    if (__builtin_expect(top + 2 > last, 0))
        goto op_LoadLocal;
    locals[U16(ip + 6)] = locals[U16(ip + 1)] - 1;
    pc = ip + 9;
    NEXT();
// A for loop's step, then its jump back to the head: nothing is counted until the jump.
// The head reads the counted local from the step's own result, not back from the locals.
op_LocalIncrementJumpToLocalLocalBranch : {
    if (__builtin_expect(top + 2 > last, 0))
        goto op_LoadLocal;
    const uint16_t into = U16(ip + 6);
    const uint64_t counted = locals[U16(ip + 1)] + 1;
    locals[into] = counted;
    // Moves to the jump that follows the step, so the charge covers the step's 9 bytes and the
    // jump's opcode. A timeout here is reported at the jump, with the local already updated.
    ip += 9;
    JUMP_TO(U32(ip + 1));
    ip = pc;
    const uint16_t first = U16(ip + 1);
    const uint64_t a = first == into ? counted : locals[first];
    // The step's store is already done, so this read is right even when the second local is the
    // counted one. The room check above still holds for the head, since top has not moved.
    const uint64_t b = locals[U16(ip + 4)];
    // Steps over the head's two loads and its compare to the conditional jump. seg stands at the
    // head, so leaving the loop charges 8 + 1 = 9 bytes.
    ip += 8;
    if (int64_t(a) >= int64_t(b))
        JUMP_TO(U32(ip + 1));
    else
        pc = ip + 5;
    NEXT();
}
op_LocalIncrementJumpToLocalIntBranch:
    if (__builtin_expect(top + 2 > last, 0))
        goto op_LoadLocal;
    locals[U16(ip + 6)] = locals[U16(ip + 1)] + 1;
    ip += 9;
    goto op_JumpToLocalIntBranch;
// The frame's self, whose header the loop holds already.
op_SelfRef:
    // selfFor is 0 after FORGET, and a store may have put something else in locals[0]. In either
    // case the held header may not belong to the value being loaded, so the general handler does
    // the work; it also reports a full stack.
    if (__builtin_expect(top + 1 > last || !st.selfFor || locals[0] != st.selfFor, 0))
        goto op_LoadLocalRef;
    ++st.selfHeader->referenceCount;
    *++top = st.selfFor;
    pc = ip + 3;
    NEXT();
// Self, then the run after it at once.
#define GS_SELF_THEN(run)                                                                                              \
    op_SelfRef##run:                                                                                                   \
    if (__builtin_expect(top + 1 > last || !st.selfFor || locals[0] != st.selfFor, 0))                                 \
        goto op_LoadLocalRef;                                                                                          \
    ++st.selfHeader->referenceCount;                                                                                   \
    *++top = st.selfFor;                                                                                               \
    ip += 3;                                                                                                           \
    goto op_##run;
    GS_SELF_THEN(LocalOneAddPush)
    GS_SELF_THEN(LocalOneSubPush)
    GS_SELF_THEN(LocalIntAddPush)
    GS_SELF_THEN(LocalIntSubPush)
#undef GS_SELF_THEN
op_LocalReturnValue:
    // Pushes the value and then enters op_Return with ip on the return opcode. That matters
    // because op_Return reads *ip to tell a value return from a void one and charges up to ip.
    if (__builtin_expect(top + 1 > last, 0))
        goto op_LoadLocal;
    *++top = locals[U16(ip + 1)];
    ip += 3;
    goto op_Return;
op_AddReturnValue:
    if (__builtin_expect(top - floor < 2, 0))
        goto op_Add;
    top[-1] = top[-1] + top[0];
    --top;
    ip += 1;
    goto op_Return;

// The copy on the stack gets a count of its own, so storing over the local later does not take the
// object away from the operand.
op_LoadLocalRef : {
    ROOM(GSStackEffect(OP_LoadLocalRef));
    const uint64_t v = locals[U16(ip + 1)];
    GSAddReference(v);
    *++top = v;
    pc = ip + 3;
    NEXT();
}
op_StoreLocal:
    NEED(GSPops(OP_StoreLocal));
    locals[U16(ip + 1)] = *top--;
    pc = ip + 3;
    NEXT();
op_StoreLocalKeep:
    NEED(GSPops(OP_StoreLocalKeep));
    locals[U16(ip + 1)] = *top;
    pc = ip + 3;
    NEXT();
// The stack's count moves into the local, so nothing is added. The old value is released last,
// when the slot already holds the new one: a release may destroy an object, and by then the local
// no longer names it.
op_StoreLocalRef : {
    NEED(GSPops(OP_StoreLocalRef));
    uint64_t& slot = locals[U16(ip + 1)];
    const uint64_t old = slot;
    slot = *top--;
    GSReleaseReference(old);
    pc = ip + 3;
    NEXT();
}
// The value stays on the stack as well, so the local needs a count of its own. It is added before
// the old value is released; if both are the same object, the reverse order could bring its count
// to zero.
op_StoreLocalRefKeep : {
    NEED(GSPops(OP_StoreLocalRefKeep));
    uint64_t& slot = locals[U16(ip + 1)];
    const uint64_t old = slot;
    GSAddReference(*top);
    slot = *top;
    GSReleaseReference(old);
    pc = ip + 3;
    NEXT();
}
op_Pop:
    NEED(GSPops(OP_Pop));
    --top;
    pc = ip + 1;
    NEXT();
op_PopRef : {
    NEED(GSPops(OP_PopRef));
    const uint64_t v = *top--;
    GSReleaseReference(v);
    pc = ip + 1;
    NEXT();
}
op_Dup:
    NEED(GSPops(OP_Dup));
    ROOM(GSStackEffect(OP_Dup));
    top[1] = top[0];
    ++top;
    pc = ip + 1;
    NEXT();
op_DupRef:
    NEED(GSPops(OP_DupRef));
    ROOM(GSStackEffect(OP_DupRef));
    top[1] = top[0];
    GSAddReference(top[0]);
    ++top;
    pc = ip + 1;
    NEXT();
// Repeats a reference and the plain value above it: r, i becomes r, i, r, i. The reference copy is
// counted and the plain one is not. An update such as a[i] += 1 can read with one pair and store
// with the other.
op_Dup2Ref:
    NEED(GSPops(OP_Dup2Ref));
    ROOM(GSStackEffect(OP_Dup2Ref));
    top[1] = top[-1];
    top[2] = top[0];
    GSAddReference(top[-1]);
    top += 2;
    pc = ip + 1;
    NEXT();
op_Swap : {
    NEED(GSPops(OP_Swap));
    const uint64_t t = top[0];
    top[0] = top[-1];
    top[-1] = t;
    pc = ip + 1;
    NEXT();
}
op_Jump:
    JUMP_TO(U32(ip + 1));
    NEXT();
// The value is popped in the condition itself, so it is gone whether or not the jump is taken. Not
// jumping continues at ip + 5, after the opcode and its four-byte target.
op_JumpIfFalse:
    NEED(GSPops(OP_JumpIfFalse));
    if (*top-- == 0)
        JUMP_TO(U32(ip + 1));
    else
        pc = ip + 5;
    NEXT();
op_JumpIfTrue:
    NEED(GSPops(OP_JumpIfTrue));
    if (*top-- != 0)
        JUMP_TO(U32(ip + 1));
    else
        pc = ip + 5;
    NEXT();
// The Keep forms leave the tested value in place on both paths, so it can serve as the result of a
// short-circuit expression; code that does not want it has to pop it.
op_JumpIfFalseKeep:
    NEED(GSPops(OP_JumpIfFalseKeep));
    if (*top == 0)
        JUMP_TO(U32(ip + 1));
    else
        pc = ip + 5;
    NEXT();
op_JumpIfTrueKeep:
    NEED(GSPops(OP_JumpIfTrueKeep));
    if (*top != 0)
        JUMP_TO(U32(ip + 1));
    else
        pc = ip + 5;
    NEXT();
// Meant for what a compare leaves: 3 against 5 leaves -2, which is below zero, so the jump is
// taken.
op_JumpIfLess:
    NEED(GSPops(OP_JumpIfLess));
    if (int64_t(*top--) < 0)
        JUMP_TO(U32(ip + 1));
    else
        pc = ip + 5;
    NEXT();
op_JumpIfLessEqual:
    NEED(GSPops(OP_JumpIfLessEqual));
    if (int64_t(*top--) <= 0)
        JUMP_TO(U32(ip + 1));
    else
        pc = ip + 5;
    NEXT();
op_JumpIfGreater:
    NEED(GSPops(OP_JumpIfGreater));
    if (int64_t(*top--) > 0)
        JUMP_TO(U32(ip + 1));
    else
        pc = ip + 5;
    NEXT();
op_JumpIfGreaterEqual:
    NEED(GSPops(OP_JumpIfGreaterEqual));
    if (int64_t(*top--) >= 0)
        JUMP_TO(U32(ip + 1));
    else
        pc = ip + 5;
    NEXT();
op_IsLess:
    NEED(GSPops(OP_IsLess));
    top[0] = int64_t(top[0]) < 0;
    pc = ip + 1;
    NEXT();
op_IsLessEqual:
    NEED(GSPops(OP_IsLessEqual));
    top[0] = int64_t(top[0]) <= 0;
    pc = ip + 1;
    NEXT();
op_IsGreater:
    NEED(GSPops(OP_IsGreater));
    top[0] = int64_t(top[0]) > 0;
    pc = ip + 1;
    NEXT();
op_IsGreaterEqual:
    NEED(GSPops(OP_IsGreaterEqual));
    top[0] = int64_t(top[0]) >= 0;
    pc = ip + 1;
    NEXT();

op_NewArray : {
    NEED(GSPops(OP_NewArray));
    const int64_t n = Low32(top[0]);
    GSArray* array = new GSArray(st.ctx, *ip == OP_NewRefArray);
    // A zero or negative length skips Resize and leaves the array as constructed. When Resize
    // refuses, the array has not reached the stack yet, so it is deleted here.
    if (n > 0 && !array->Resize(n)) {
        delete array;
        FAIL(ER_ArrayOutOfBounds);
    }
    top[0] = array->GetInstance();
    pc = ip + 1;
    NEXT();
}
op_ArraySize : {
    NEED(GSPops(OP_ArraySize));
    const uint64_t r = top[0];
    GSArray* a = r ? ArrayOf(r) : nullptr;
    if (!a)
        FAIL(ER_NullArrayReference);
    // The length is read before the release below, because that may drop the last reference and
    // destroy the array.
    top[0] = uint64_t(int64_t(a->length));
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_ArrayCopy : {
    NEED(GSPops(OP_ArrayCopy));
    const uint64_t r = top[0];
    GSArray* a = r ? ArrayOf(r) : nullptr;
    if (!a)
        FAIL(ER_NullArrayReference);
    GSArray* copy = new GSArray(st.ctx, a->holdsReferences != 0);
    // The source stays on the stack until the copy has succeeded, so a failure has just the new
    // array to delete. The copy was made with the same holdsReferences, which keeps its elements
    // counted in the same way.
    if (!a->CopyRange(0, -1, copy)) {
        delete copy;
        FAIL(ER_ArrayOutOfBounds);
    }
    top[0] = copy->GetInstance();
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_ArrayGet : {
    NEED(GSPops(OP_ArrayGet));
    const uint64_t r = top[-1];
    GSArray* a = r ? ArrayOf(r) : nullptr;
    if (!a)
        FAIL(ER_NullArrayReference);
    const int64_t i = Low32(top[0]);
    // Valid indices run from 0 to length - 1. The index was sign-extended from its low half, so a
    // negative one is caught by the first test.
    if (i < 0 || i >= a->length)
        FAIL(ER_ArrayOutOfBounds);
    const uint64_t v = a->items[i];
    if (*ip == OP_ArrayGetRef) {
        // A plain element taken as a reference would be an address made up.
        if (!a->holdsReferences)
            FAIL(ER_IllegalInstruction);
        // The element is counted before the array is released below. If the stack held the array's
        // last reference, releasing it first could destroy the element along with the array.
        GSAddReference(v);
    }
    --top;
    top[0] = v;
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_ArraySet : {
    NEED(GSPops(OP_ArraySet));
    const uint64_t r = top[-2];
    GSArray* a = r ? ArrayOf(r) : nullptr;
    if (!a)
        FAIL(ER_NullArrayReference);
    // A plain store into an array of references would bypass the counts of both the old and the
    // new element, so such arrays are refused here and must go through op_ArraySetRef.
    if (a->holdsReferences)
        FAIL(ER_IllegalInstruction);
    const uint64_t v = top[0];
    if (!a->SetValue(Low32(top[-1]), v))
        FAIL(ER_ArrayOutOfBounds);
    // Operands from the bottom are array, index and value. The Keep form leaves the value in the
    // array's slot as the result of the assignment, so two slots go instead of three.
    if (*ip == OP_ArraySetKeep) {
        top -= 2;
        top[0] = v;
    } else {
        top -= 3;
    }
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_ArraySetRef : {
    NEED(GSPops(OP_ArraySetRef));
    const uint64_t r = top[-2];
    GSArray* a = r ? ArrayOf(r) : nullptr;
    if (!a)
        FAIL(ER_NullArrayReference);
    if (!a->holdsReferences)
        FAIL(ER_IllegalInstruction);
    const bool keep = *ip == OP_ArraySetRefKeep;
    const uint64_t v = top[0];
    const int64_t index = Low32(top[-1]);
    // The stack is settled before the element is replaced. From here r is held by the local
    // variable alone, which is why the failing path below has to release it as well. keep is
    // passed on because the value then stays on the stack besides going into the array.
    top -= keep ? 2 : 3;
    if (keep)
        top[0] = v;
    if (!a->SetReference(index, v, keep, nullptr)) {
        GSReleaseReference(r);
        FAIL(ER_ArrayOutOfBounds);
    }
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_ArrayRange : {
    NEED(GSPops(OP_ArrayRange));
    const uint64_t r = top[-2];
    GSArray* a = r ? ArrayOf(r) : nullptr;
    if (!a)
        FAIL(ER_NullArrayReference);
    GSArray* part = new GSArray(st.ctx, a->holdsReferences != 0);
    // The two bounds go in reverse of their order on the stack: the top slot is the first argument
    // and the one below it the second. The result replaces the array's slot, and the source is
    // released last.
    if (!a->CopyRange(Low32(top[0]), Low32(top[-1]), part)) {
        delete part;
        FAIL(ER_ArrayOutOfBounds);
    }
    top -= 2;
    top[0] = part->GetInstance();
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_ArraySetRange : {
    NEED(GSPops(OP_ArraySetRange));
    const uint64_t r = top[-3];
    GSArray* a = r ? ArrayOf(r) : nullptr;
    if (!a)
        FAIL(ER_NullArrayReference);
    const uint64_t src = top[0];
    GSArray* s = src ? ArrayOf(src) : nullptr;
    // A null source is passed on as null, but a reference that is not an array is refused. Nothing
    // has been popped at this point, so a failure leaves the operands on the stack.
    if ((src && !s) || !a->ReplaceRange(Low32(top[-1]), Low32(top[-2]), s))
        FAIL(ER_ArrayOutOfBounds);
    const bool keep = *ip == OP_ArraySetRangeKeep || *ip == OP_RefArraySetRangeKeep;
    // With Keep, src stays as the result and its count stays with it. Without Keep, src leaves the
    // stack and that count has to be released here.
    if (keep) {
        top -= 3;
        top[0] = src;
    } else {
        top -= 4;
        GSReleaseReference(src);
    }
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}

op_NewString:
    ROOM(GSStackEffect(OP_NewString));
    *++top = (new GSString(st.ctx))->GetInstance();
    pc = ip + 1;
    NEXT();
// The operand indexes the string constants of the library the running function belongs to. Each
// execution makes a new string object, so passing the same instruction twice pushes two separate
// strings.
op_PushString : {
    ROOM(GSStackEffect(OP_PushString));
    const uint16_t i = U16(ip + 1);
    *++top = (new GSString(st.ctx, st.fn->library->stringConstants[i]))->GetInstance();
    pc = ip + 3;
    NEXT();
}
op_IntToString : {
    NEED(GSPops(OP_IntToString));
    // The same digits as "%d", without a formatted print's parsing and locale.
    char text[16];
    // Converts the low 32 bits as a signed number. The longest result, -2147483648, has 11
    // characters, so 16 are enough. to_chars writes no terminator, so the length is passed along.
    const char* const end = std::to_chars(text, text + sizeof text, int32_t(uint32_t(top[0]))).ptr;
    top[0] = (new GSString(st.ctx, text, uint32_t(end - text)))->GetInstance();
    pc = ip + 1;
    NEXT();
}
op_BoolToString:
    NEED(GSPops(OP_BoolToString));
    top[0] = (new GSString(st.ctx, top[0] ? "true" : "false"))->GetInstance();
    pc = ip + 1;
    NEXT();
op_FloatToString : {
    NEED(GSPops(OP_FloatToString));
    char text[64];
    // snprintf returns the length it wanted, which could exceed the buffer, hence the cap on the
    // next line. The largest finite float has 39 digits before the point, so sign, point and six
    // decimals make 47 characters. 1.5 becomes "1.500000".
    const int n = std::snprintf(text, sizeof text, "%f", double(LowFloat(top[0])));
    top[0] = (new GSString(st.ctx, text, uint32_t(n < int(sizeof text) ? n : int(sizeof text) - 1)))->GetInstance();
    pc = ip + 1;
    NEXT();
}
op_CopyString : {
    NEED(GSPops(OP_CopyString));
    const uint64_t r = top[0];
    // A null string stays null without an error; a reference to something that is not a string
    // fails.
    if (r) {
        GSString* s = StringOf(r);
        if (!s)
            FAIL(ER_NullStringReference);
        top[0] = (new GSString(st.ctx, s->text))->GetInstance();
        GSReleaseReference(r);
    }
    pc = ip + 1;
    NEXT();
}
op_StringSize : {
    NEED(GSPops(OP_StringSize));
    const uint64_t r = top[0];
    GSString* s = r ? StringOf(r) : nullptr;
    if (!s)
        FAIL(ER_NullStringReference);
    top[0] = s->text.Length();
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_StringGet : {
    NEED(GSPops(OP_StringGet));
    const uint64_t r = top[-1];
    GSString* s = r ? StringOf(r) : nullptr;
    if (!s)
        FAIL(ER_NullStringReference);
    const int64_t i = int64_t(top[0]);
    if (i < 0 || i >= int64_t(s->text.Length()))
        FAIL(ER_StringOutOfBounds);
    --top;
    // The byte is sign-extended, so 0x41 gives 65 and 0xFF gives -1. It is read before the string
    // is released, which may free the text.
    top[0] = uint64_t(int64_t(int8_t(s->text.Text()[i])));
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_StringSet : {
    NEED(GSPops(OP_StringSet));
    const uint64_t r = top[-2];
    GSString* s = r ? StringOf(r) : nullptr;
    if (!s)
        FAIL(ER_NullStringReference);
    const uint64_t c = top[0];
    // Just the low byte of the value is stored, while the Keep form leaves the whole slot c on the
    // stack, so the kept value can be wider than the character written.
    if (!s->SetChar(int64_t(top[-1]), char(uint8_t(c))))
        FAIL(ER_StringOutOfBounds);
    if (*ip == OP_StringSetKeep) {
        top -= 2;
        top[0] = c;
    } else {
        top -= 3;
    }
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_StringRange : {
    NEED(GSPops(OP_StringRange));
    const uint64_t r = top[-2];
    GSString* s = r ? StringOf(r) : nullptr;
    if (!s)
        FAIL(ER_NullStringReference);
    GSString* part = new GSString(st.ctx);
    // As with array ranges, the top slot is the first bound and the slot below it the second. The
    // new string is deleted here on failure because it has not been pushed.
    if (!s->Substring(Low32(top[0]), Low32(top[-1]), part)) {
        delete part;
        FAIL(ER_ArrayOutOfBounds);
    }
    top -= 2;
    top[0] = part->GetInstance();
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_StringSetRange : {
    NEED(GSPops(OP_StringSetRange));
    const uint64_t r = top[-3];
    GSString* s = r ? StringOf(r) : nullptr;
    if (!s)
        FAIL(ER_NullStringReference);
    const uint64_t t = top[0];
    GSString* source = t ? StringOf(t) : nullptr;
    // A null source is allowed and passed on; an object that is not a string is refused before the
    // target is changed.
    if ((t && !source) || !s->ReplaceRange(Low32(top[-1]), Low32(top[-2]), source))
        FAIL(ER_ArrayOutOfBounds);
    if (*ip == OP_StringSetRangeKeep) {
        top -= 3;
        top[0] = t;
    } else {
        top -= 4;
        GSReleaseReference(t);
    }
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_StringCompare : {
    NEED(GSPops(OP_StringCompare));
    const uint64_t a = top[-1];
    const uint64_t b = top[0];
    // CompareStrings treats a missing string as empty, so a reference to another kind of object
    // would pass for "". It is refused here first. The comparison is finished before either
    // operand is released.
    if ((a && !StringOf(a)) || (b && !StringOf(b)))
        FAIL(ER_NullStringReference);
    const int c = CompareStrings(a, b);
    --top;
    top[0] = uint64_t(int64_t(c));
    GSReleaseReference(a);
    GSReleaseReference(b);
    pc = ip + 1;
    NEXT();
}
op_StringConcat : {
    NEED(GSPops(OP_StringConcat));
    const uint64_t a = top[-1];
    const uint64_t b = top[0];
    GSString* sa = a ? StringOf(a) : nullptr;
    GSString* sb = b ? StringOf(b) : nullptr;
    if ((a && !sa) || (b && !sb))
        FAIL(ER_NullStringReference);
    uint64_t out;
    if (sa && sb) {
        const uint32_t la = sa->text.Length();
        const uint32_t lb = sb->text.Length();
        // The sum is taken in 64 bits because two 32-bit lengths could wrap: 0xFFFFFFFF + 1 would
        // come out as 0 and pass the check.
        if (uint64_t(la) + lb > GSString::kMaxLength)
            FAIL(ER_StringOutOfBounds);
        GSString* joined;
        if (la + lb == 0) {
            joined = new GSString(st.ctx, "", 0);
        } else {
            // Both texts go straight into the result's own bytes.
            joined = new GSString(st.ctx);
            // The length is set first so that MutableText has room for la + lb bytes. The result
            // is a separate object, so joining a string with itself copies the same text twice
            // without overlap; the operands are released only after both copies.
            joined->text.SetLength(la + lb);
            char* t = joined->MutableText();
            std::memcpy(t, sa->text.Text(), la);
            std::memcpy(t + la, sb->text.Text(), lb);
        }
        out = joined->GetInstance();
        GSReleaseReference(a);
        GSReleaseReference(b);
    } else if (sa || sb) {
        out = sa ? a : b; // the other operand itself, its count moving to the result
    } else {
        out = (new GSString(st.ctx))->GetInstance();
    }
    --top;
    top[0] = out;
    pc = ip + 1;
    NEXT();
}
op_IsClass : {
    NEED(GSPops(OP_IsClass));
    const uint64_t r = top[0];
    if (!r)
        FAIL(ER_NullReference);
    GSClass* cls = st.fn->library->classImports[U16(ip + 1)].cls;
    GSClass* own = GSHeaderOf(r)->scriptClass;
    // An import without a class or an instance without one answers false, while a null reference
    // was already an error above.
    top[0] = own && cls && own->DerivesFrom(cls);
    GSReleaseReference(r);
    pc = ip + 3;
    NEXT();
}
op_New : {
    ROOM(GSStackEffect(OP_New));
    GSClass* cls = st.fn->library->classImports[U16(ip + 1)].cls;
    if (!cls || !st.ctx)
        FAIL(ER_ClassCreateError);
    GSObject* object = cls->isGameObjectClass ? static_cast<GSObject*>(new GSGameObject()) : new GSObject();
    // Creating an instance can run code outside this loop that uses the stack and spends budget,
    // so both are written back first and read again afterwards. FORGET follows because what the
    // loop had cached may no longer hold.
    S->top = top;
    record.budget = st.budget;
    const bool made = GSClass::CreateInstance(cls, object, st.ctx);
    st.budget = record.budget;
    FORGET();
    top = S->top;
    if (!made) {
        delete object;
        FAIL(ER_ClassCreateError);
    }
    if (cls->isGameObjectClass && st.ctx->router)
        st.ctx->router->AddNode(static_cast<GSGameObject*>(object));
    *++top = object->instance;
    pc = ip + 3;
    NEXT();
}
op_GetStatic : {
    ROOM(GSStackEffect(OP_GetStatic));
    GSClass* cls = st.fn->library->classImports[U16(ip + 1)].cls;
    GSObject* object = (cls && st.ctx) ? st.ctx->GetStaticObject(cls) : nullptr;
    FORGET();
    if (!object || !object->instance)
        FAIL(ER_NativeCallError);
    // The object comes from the context and is not made for this push, so the stack takes a count
    // of its own; op_New pushes its fresh instance without adding one.
    GSAddReference(object->instance);
    *++top = object->instance;
    pc = ip + 3;
    NEXT();
}
op_Cast : {
    NEED(GSPops(OP_Cast));
    GSClass* cls = st.fn->library->classImports[U16(ip + 1)].cls;
    if (!cls)
        FAIL(ER_LinkError);
    const uint64_t r = top[0];
    if (r) {
        const uint64_t cast = GSCastReference(GSHeaderOf(r), cls);
        if (!cast)
            GSReleaseReference(r);
        // A successful cast keeps the stack's count, since the result refers to the same instance,
        // possibly at another area. A failed cast pushes null, so the old reference was released
        // above. Null casts to null.
        top[0] = cast;
    }
    pc = ip + 3;
    NEXT();
}
op_RefDiffers : {
    NEED(GSPops(OP_RefDiffers));
    const uint64_t a = top[-1];
    const uint64_t b = top[0];
    // Headers are compared and not the references, since two references to one instance can point
    // at different areas of it. Two nulls count as the same.
    const bool same = (!a && !b) || (a && b && GSHeaderOf(a) == GSHeaderOf(b));
    --top;
    top[0] = same ? 0 : 1;
    GSReleaseReference(a);
    GSReleaseReference(b);
    pc = ip + 1;
    NEXT();
}
op_IsNull : {
    NEED(GSPops(OP_IsNull));
    const uint64_t r = top[0];
    top[0] = r == 0;
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}
op_IsNotNull : {
    NEED(GSPops(OP_IsNotNull));
    const uint64_t r = top[0];
    top[0] = r != 0;
    GSReleaseReference(r);
    pc = ip + 1;
    NEXT();
}

// Serves Call, CallNative and StartThread. p is the receiver's place relative to top and m the
// method's index: with p = -2 the receiver is at top[-2] with two arguments above it, and three
// values are needed. A positive p would point above the top and is refused.
op_Call : {
    const int16_t p = I16(ip + 1);
    const uint16_t m = U16(ip + 3);
    if (p > 0)
        FAIL(ER_IllegalInstruction);
    NEED(1 - p);
    const uint64_t self = top[p];
    if (!self)
        FAIL(ER_NullReference);
    // A call on the current self reuses the header already held; any other receiver has its header
    // looked up.
    st.calleeHeader = self == st.selfFor ? st.selfHeader : GSHeaderOf(self);
    GSClass* cls = st.calleeHeader->scriptClass;
    if (!cls)
        FAIL(ER_NullReference);
    const uint64_t rowWord = reinterpret_cast<uint64_t*>(self)[1];
    // Two ways a site may take, so two sites whose slots meet do not keep
    // pushing each other out.
    const size_t way = MemoSlot(ip);
    auto* memo = &st.calls[way];
    if (memo->ip != ip)
        memo = &st.calls[way ^ 1];
    int32_t selfAdjust;
    // The class and row word are part of the match, so a site that meets a receiver of another
    // class looks its method up again. A hit skips the checks below because they passed for the
    // same site, class and row when the entry was written.
    if (memo->ip == ip && memo->cls == cls && memo->rowWord == rowWord) {
        st.callee = memo->callee;
        selfAdjust = memo->selfAdjust;
    } else {
        const GSClass::MethodRow* row = RowFor(self, cls, m);
        if (!row || !row->import || !row->import->function)
            FAIL(ER_NullReference);
        st.callee = row->import->function;
        // The callee finds its locals at localsOffset from the stack top, so it must equal the p
        // the caller pushed for, or self and arguments would land in the wrong slots. The unsigned
        // cast makes a negative selfAdjust fail the same test as one past the last member.
        if (st.callee->localsOffset != p || uint32_t(row->selfAdjust) >= cls->memberSlotCount)
            FAIL(ER_IllegalInstruction);
        if (!CalleeFits(st.fn, uint32_t(ip - code), st.callee, *ip == OP_StartThread))
            FAIL(ER_IllegalInstruction);
        selfAdjust = row->selfAdjust;
        // Only script calls are remembered: the others leave the loop's code.
        // The site's own way, else a free one, else the second.
        if (*ip == OP_Call) {
            if (memo->ip != ip)
                memo = !st.calls[way].ip ? &st.calls[way] : &st.calls[way ^ 1];
            *memo = {ip, cls, rowWord, st.callee, selfAdjust};
        }
    }
    // selfAdjust counts slots from the start of the instance's members, so this does not depend on
    // which area the caller's reference pointed at.
    st.calleeSelf = reinterpret_cast<uint64_t>(st.calleeHeader->Members() + selfAdjust);
    st.nextOffset = uint32_t(ip + 5 - code);
    if (*ip == OP_CallNative) {
        if (GSNativeTraceOn()) {
            std::string text = std::string("Calling native: ") + st.callee->name;
            GSCallTraceHook(this, st.frame, st.fn->LineAt(uint32_t(ip - code)), text.c_str());
        }
        goto call_native;
    }
    if (*ip == OP_StartThread) {
        GSObjectReference* owner = st.calleeHeader->owner;
        GSGameObject* go = owner && owner->kind == GSKindGameObject
                               ? static_cast<GSGameObject*>(static_cast<GSObject*>(owner))
                               : nullptr;
        // Only a game object that has a router can start a thread. The stack test covers the
        // callee's frame plus self and arguments: with p = -2 that is frameSize + 3 slots.
        GSThread* started = go && go->router ? go->StartThread() : nullptr;
        if (!started || st.callee->codeLength == 0 ||
            int64_t(st.callee->frameSize) + 1 - p > int64_t(started->stack.capacity))
            FAIL(ER_ThreadError);
        GSStack& other = started->stack;
        other.PushValue(st.calleeSelf); // the caller's count moves with it
        // Copies the arguments from the lowest to the highest, so the new stack has self and
        // arguments in the order a call would have left them before its frame is pushed.
        for (int k = p + 1; k <= 0; ++k)
            other.PushValue(top[k]);
        if (!other.PushFrame(st.callee, 0)) {
            other.Clear();
            // Self and arguments were handed to the other stack, so they leave this one without
            // being released here, on failure as on success. With p = -2, top drops by three.
            top += p - 1;
            FAIL(ER_ThreadError);
        }
        top += p - 1;
        pc = ip + 5;
        NEXT();
    }
    // Charged while ip, seg and code still belong to the caller; call_script replaces them.
    CHARGE();
    goto call_script;
}
op_CallInherited : {
    const int16_t p = I16(ip + 1);
    if (p > 0)
        FAIL(ER_IllegalInstruction);
    NEED(1 - p);
    const uint64_t self = top[p];
    if (!self)
        FAIL(ER_NullReference);
    // The target comes from the running function and not from the receiver's class, so an override
    // in a derived class is not chosen, which is the point of an inherited call.
    st.callee = st.fn->inherited;
    if (!st.callee)
        FAIL(ER_NullReference);
    st.calleeHeader = GSHeaderOf(self);
    // The offset may move self either way, so the resulting area is checked against both ends of
    // the instance's members.
    if (!st.calleeHeader->scriptClass || st.callee->localsOffset != p ||
        GSAreaSlotOf(self) + st.fn->inheritedAreaOffset >= int64_t(st.calleeHeader->scriptClass->memberSlotCount) ||
        GSAreaSlotOf(self) + st.fn->inheritedAreaOffset < 0)
        FAIL(ER_IllegalInstruction);
    if (!CalleeFits(st.fn, uint32_t(ip - code), st.callee, false))
        FAIL(ER_IllegalInstruction);
    // The offset counts 8-byte slots: 4 moves self forward by 32 bytes. The detour through int64_t
    // keeps a negative offset negative.
    st.calleeSelf = self + uint64_t(int64_t(st.fn->inheritedAreaOffset) * 8);
    st.nextOffset = uint32_t(ip + 3 - code);
    CHARGE();
    if (st.callee->IsNative())
        goto call_native;
    goto call_script;
}

call_script:
    if (st.callee->codeLength == 0)
        FAIL(ER_IllegalInstruction);
    // Self and arguments stay where the caller pushed them and become the callee's first locals.
    // nextOffset goes into the frame for op_Return to continue from. A null result means the frame
    // did not fit.
    locals = GSPushFrameFrom(*S, top, last, st.callee, st.nextOffset);
    if (!locals)
        FAIL(ER_StackOverflow);
    st.frame = S->frame;
    // Replaces the pushed receiver with the area the method expects. No count changes, as both
    // pointers belong to the same instance.
    locals[0] = st.calleeSelf;
    floor = st.frame + 3;
    st.fn = st.callee;
    code = CodeOf<Hooked>(st.fn);
    pc = code;
    st.seg = pc;
    // Calls between methods of the same self keep the loaded self fields. Zero means they were
    // forgotten and must be loaded whatever locals[0] holds.
    if (!st.selfFor || locals[0] != st.selfFor)
        LOAD_SELF();
    CONTEXT_ON_TOP();
    NEXT();

call_native : {
    // The native works on the stack object and not on the loop's locals, so the top has to be
    // written back before the frame is pushed.
    S->top = top;
    if (!GSPushFrame(*S, st.callee, 0))
        FAIL(ER_StackOverflow);
    reinterpret_cast<uint64_t*>(S->frame[GSStack::kFrameLocals])[0] = st.calleeSelf;
    record.budget = st.budget;
    GSNativeFunction* native = st.callee->native;
    const bool called = native && native->Call(st.calleeHeader->owner, S);
    st.budget = record.budget;
    // The native may have run other scripts, linked libraries or changed the current context, so
    // the cached lookups are dropped and the context is put back to the one this frame runs in.
    FORGET();
    record.currentContext = st.ctx;
    if (!called) {
        top = S->top;
        FAIL(ER_NativeCallError);
    }
    // The frame is taken off before the thread's state is looked at, so a thread that now waits is
    // left with the caller's frame on top.
    const bool returned = st.callee->ReturnsValue() ? GSReturnValue(*S, true) : GSReturnVoid(*S);
    top = S->top;
    if (!returned)
        FAIL(ER_StackReturnError);
    if (state == kFinished)
        FAIL(ER_Exception);
    // The native put the thread to sleep. Its call is complete, so the next run starts at the
    // instruction after it; the offset is saved because pc does not survive leaving this function.
    if (state == kWaiting) {
        resumeOffset = st.nextOffset;
        st.result = ER_Blocked;
        goto leave;
    }
    pc = code + st.nextOffset;
    NEXT();
}

op_GetMember : {
    NEED(GSPops(OP_GetMember));
    const uint64_t o = top[0];
    if (!o)
        FAIL(ER_NullReference);
    GSScriptInstance* h = GSHeaderOf(o);
    const uint16_t slot = U16(ip + 1);
    // The slot operand is relative to the area o points at, so the area's first slot is added
    // before the check: area 3 and slot 2 make 5, which a class with five member slots refuses.
    if (!h->scriptClass || GSAreaSlotOf(o) + slot >= int64_t(h->scriptClass->memberSlotCount))
        FAIL(ER_IllegalInstruction);
    const uint64_t v = reinterpret_cast<uint64_t*>(o)[slot];
    if (*ip == OP_GetMemberRef) {
        if (!h->scriptClass->IsReferenceSlot(uint32_t(GSAreaSlotOf(o) + slot)))
            FAIL(ER_IllegalInstruction);
        // Counted before o is released below, since that may destroy the object and with it the
        // member's own reference.
        GSAddReference(v);
    }
    top[0] = v;
    GSReleaseReference(o);
    pc = ip + 3;
    NEXT();
}
op_SetMember : {
    NEED(GSPops(OP_SetMember));
    const uint64_t o = top[-1];
    if (!o)
        FAIL(ER_NullReference);
    GSScriptInstance* h = GSHeaderOf(o);
    const uint16_t slot = U16(ip + 1);
    const int64_t absolute = GSAreaSlotOf(o) + slot;
    // Reserved slots can be read but not stored to. The limit is tested first, so IsReservedSlot
    // is asked about slots the class has.
    if (!h->scriptClass || absolute >= int64_t(h->scriptClass->memberSlotCount) ||
        h->scriptClass->IsReservedSlot(uint32_t(absolute)))
        FAIL(ER_IllegalInstruction);
    const uint8_t op = *ip;
    // A store keeps the slot's kind: counted slots take references only.
    if (h->scriptClass->IsReferenceSlot(uint32_t(absolute)) != (op == OP_SetMemberRef || op == OP_SetMemberRefKeep))
        FAIL(ER_IllegalInstruction);
    uint64_t* target = reinterpret_cast<uint64_t*>(o) + slot;
    const uint64_t v = top[0];
    // The plain form moves the stack's count into the slot. The Keep form leaves v on the stack as
    // well, so two holders remain and a different call is used. Plain values need no counting and
    // are written directly.
    if (op == OP_SetMemberRef)
        GSScriptReference::SetMember(h, target, v);
    else if (op == OP_SetMemberRefKeep)
        GSScriptReference::SetMemberDI(h, target, v);
    else
        *target = v;
    if (op == OP_SetMemberKeep || op == OP_SetMemberRefKeep) {
        --top;
        top[0] = v;
    } else {
        top -= 2;
    }
    GSReleaseReference(o);
    pc = ip + 3;
    NEXT();
}
op_LoadSelfMember : {
    ROOM(GSStackEffect(OP_LoadSelfMember));
    const uint16_t slot = U16(ip + 1);
    // Needs no null check: without a self or class selfLimit is 0 and any slot fails. Self is not
    // on the operand stack here, so there is nothing to release afterwards.
    if (slot >= st.selfLimit)
        FAIL(ER_IllegalInstruction);
    const uint64_t v = st.selfMembers[slot];
    if (*ip == OP_LoadSelfMemberRef) {
        if (!st.selfHeader->scriptClass->IsReferenceSlot(uint32_t(st.selfArea + slot)))
            FAIL(ER_IllegalInstruction);
        GSAddReference(v);
    }
    *++top = v;
    pc = ip + 3;
    NEXT();
}
op_StoreSelfMember : {
    NEED(GSPops(OP_StoreSelfMember));
    const uint16_t slot = U16(ip + 1);
    // The limit comes first because it also guards the header: when self is null the limit is 0
    // and the second test is not reached.
    if (slot >= st.selfLimit || st.selfHeader->scriptClass->IsReservedSlot(uint32_t(st.selfArea + slot)))
        FAIL(ER_IllegalInstruction);
    const uint8_t op = *ip;
    if (st.selfHeader->scriptClass->IsReferenceSlot(uint32_t(st.selfArea + slot)) !=
        (op == OP_StoreSelfMemberRef || op == OP_StoreSelfMemberRefKeep))
        FAIL(ER_IllegalInstruction);
    const uint64_t v = top[0];
    if (op == OP_StoreSelfMemberRef)
        GSScriptReference::SetMember(st.selfHeader, st.selfMembers + slot, v);
    else if (op == OP_StoreSelfMemberRefKeep)
        GSScriptReference::SetMemberDI(st.selfHeader, st.selfMembers + slot, v);
    else
        st.selfMembers[slot] = v;
    if (op == OP_StoreSelfMember || op == OP_StoreSelfMemberRef)
        --top;
    pc = ip + 3;
    NEXT();
}

op_Return : {
    // The return helpers and the release of self work on the stack object, so it has to see the
    // current top.
    S->top = top;
    // A value returned to a script caller by a frame whose only reference is its self.
    if (*ip == OP_ReturnValue && top == st.frame + 4 && st.selfFor && locals[0] == st.selfFor &&
        st.fn->referenceLocals.empty() && st.frame[GSStack::kFramePrevious]) {
        const uint64_t result = *top;
        // The slot is cleared before the count can reach zero, so the frame no longer names the
        // instance while it is being destroyed.
        locals[0] = 0;
        if (--st.selfHeader->referenceCount == 0)
            GSDestroyObject(st.selfHeader);
        // The result takes the place where the caller had pushed self, and the arguments above it
        // are dropped. For the caller, self and two arguments, three slots, have become one value.
        locals[0] = result;
        top = locals;
        S->top = top;
        const uint64_t back = st.frame[GSStack::kFrameReturnOffset];
        S->returnOffset = back;
        S->frame = reinterpret_cast<uint64_t*>(st.frame[GSStack::kFramePrevious]);
        // Charged before code, st.fn and seg are switched, so the bytes belong to the function
        // that is returning and a timeout names it.
        CHARGE();
        st.frame = S->frame;
        st.fn = reinterpret_cast<GSFunction*>(st.frame[GSStack::kFrameFunction]);
        locals = reinterpret_cast<uint64_t*>(st.frame[GSStack::kFrameLocals]);
        floor = st.frame + 3;
        code = CodeOf<Hooked>(st.fn);
        pc = code + back;
        st.seg = pc;
        if (!locals[0])
            FAIL(ER_NullReference);
        if (locals[0] != st.selfFor)
            LOAD_SELF();
        CONTEXT_ON_TOP();
        NEXT();
    }
    // The frame's self is released through the header the loop holds for it.
    const bool returned = *ip == OP_Return ? GSReturnVoid(*S, st.selfFor, st.selfHeader)
                                           : GSReturnValue(*S, false, st.selfFor, st.selfHeader);
    if (!returned)
        FAIL(ER_StackReturnError);
    top = S->top;
    // No frame is left, so the thread's outermost function has returned. The last bytes are added
    // without testing the limit, because a thread that has finished should not end in a timeout.
    if (!S->frame) {
        st.budget += uint64_t(ip + 1 - st.seg);
        st.seg = ip + 1;
        st.result = ER_Done;
        goto leave;
    }
    CHARGE();
    st.frame = S->frame;
    st.fn = reinterpret_cast<GSFunction*>(st.frame[GSStack::kFrameFunction]);
    locals = reinterpret_cast<uint64_t*>(st.frame[GSStack::kFrameLocals]);
    floor = st.frame + 3;
    code = CodeOf<Hooked>(st.fn);
    pc = code + S->returnOffset;
    st.seg = pc;
    if (!locals[0])
        FAIL(ER_NullReference);
    // A caller with the same self keeps the loaded fields. Unlike the short path above, selfFor
    // can be zero here, so it is tested as well.
    if (!st.selfFor || locals[0] != st.selfFor)
        LOAD_SELF();
    CONTEXT_ON_TOP();
    NEXT();
}

op_Wait : {
    const int16_t n = I16(ip + 1);
    // Waiting needs an owner with a router to deliver messages, and a thread running synchronously
    // has a caller that cannot be suspended.
    if (!owner || IsSynchronous() || !owner->router)
        FAIL(ER_ThreadError);
    GSRouter* router = owner->router;
    // The table grows in steps of four and does not shrink here: n = 5 gives (5 / 4 + 1) * 4 = 8
    // entries. waitCount, not the size, says how many are in use.
    if (waits.size() < size_t(n))
        waits.resize((size_t(n) / 4 + 1) * 4);
    const uint8_t* pairs = ip + 3;
    // Each pair is two 16-bit string indices, and after the n pairs come n 32-bit targets. With n
    // = 2 the pairs start at ip + 3 and the targets at ip + 11.
    const uint8_t* targets = pairs + size_t(n) * 4;
    for (int k = 0; k < n; ++k) {
        GSWaitEntry& w = waits[size_t(k)];
        w.major = router->InternMessageName(st.fn->library->String(U16(pairs + k * 4)));
        w.minor = router->InternMessageName(st.fn->library->String(U16(pairs + k * 4 + 2)));
        w.target = U32(targets + k * 4);
        owner->Subscribe(w.major);
    }
    waitCount = uint32_t(n);
    state = kWaiting;
    sleepTime = 0;
    S->top = top;
    st.budget += uint64_t(ip + 1 - st.seg);
    st.seg = ip + 1;
    // Messages may already be queued, so they are offered once the entries, count, state and stack
    // top are in place. Offering them earlier would match against an unfinished wait. top is read
    // again because the call may change the stack.
    OfferQueuedMessages();
    top = S->top;
    st.result = ER_Blocked;
    goto leave;
}
op_Switch : {
    NEED(GSPops(OP_Switch));
    const int64_t v = int64_t(*top--);
    const int16_t n = I16(ip + 1);
    const uint8_t* cases = ip + 3;
    const uint8_t* targets = cases + size_t(n) * 4;
    // The layout is n case values, n targets and one default, four bytes each. With n = 3 the
    // cases start at ip + 3, the targets at ip + 15 and the default is at ip + 27.
    uint32_t target = U32(targets + size_t(n) * 4); // the default
    int lo = 0, hi = n - 1;
    // A binary search, so the cases must be in ascending signed order. With cases 1, 5, 9 and v =
    // 9, the middle 5 is too small, lo becomes 2 and the third target is taken. Cases are widened
    // to 64 bits, so a value outside the 32-bit range goes to the default, as does any value when
    // n is 0.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int64_t c = int32_t(U32(cases + mid * 4));
        if (c == v) {
            target = U32(targets + mid * 4);
            break;
        }
        if (c < v)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    JUMP_TO(target);
    NEXT();
}

op_Illegal:
    FAIL(ER_IllegalInstruction);

op_Hook:
    // Called before each instruction, so a line made of several instructions is reported several
    // times. The same opcode is then dispatched through kTable, and the handler's NEXT leads back
    // here for the following one.
    GSCallLineHook(this, st.frame, st.fn->LineAt(uint32_t(ip - code)));
    goto* kTable[*ip];

fail:
    // After a jump or a return seg may already be at the next code while ip is still on the old
    // instruction. Then ip + 1 is not past seg, the bytes were charged before, and nothing is
    // added.
    st.budget += ip + 1 > st.seg ? uint64_t(ip + 1 - st.seg) : 0;
    m_errorFunction = st.fn;
    m_errorOffset = uint32_t(ip - code);
    // Whoever handles the error needs the real top to clean up what the failed instruction left on
    // the stack.
    S->top = top;
    record.budget = st.budget;
    return st.result;

leave:
    // The paths that come here have set the result and, where the thread waits, its state. The top
    // and the budget are what the loop still holds privately.
    S->top = top;
    record.budget = st.budget;
    return st.result;

#undef FAIL
#undef NEED
#undef ROOM
#undef CHARGE
#undef JUMP_TO
#undef NEXT
#undef LOAD_SELF
#undef FORGET
#undef CONTEXT_ON_TOP
}

int32_t GSThread::Execute()
{
    // Asked once on entry, so a hook installed or removed while the loop runs takes effect at the
    // next Execute. Building the loop twice spares the unhooked one a test per instruction.
    return GSThreadHooked() ? Run<true>() : Run<false>();
}

} // namespace GSRuntime
