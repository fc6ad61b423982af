/*
 * Runs a function's code on kinds instead of real values, to prove that plain values and counted
 * references stay apart. A linear scan first checks operands and gives each jump target a stored
 * state; a worklist walk then steps through the code with a working state and merges it into the
 * stored one wherever a target begins. A target is walked again only when a merge changed its
 * state, so the walk ends once nothing changes. Besides its verdict, a run leaves one result in
 * the function: the value-argument mask of each call site, cleared at the start and rebuilt on the
 * way.
 */
#include "library/GSCodeVerifier.h"

#include "interp/GSOpcodes.h"
#include "library/GSFunction.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace GSRuntime {

namespace {

// Abstract contents of a slot. Zero is what a fresh local holds and what
// OP_PushZero pushes: null, false and 0 at once.
enum Kind : uint8_t
{
    kValue,
    kZero,
    kString,
    kArray,
    kObject,
    kReference, // a reference of a kind not known here
    kUnusable,  // a local whose contents may be either (never a stack slot)
};

// Leaves kZero out although null passes as a reference, so code that accepts null has to test for
// kZero as well.
constexpr bool IsReference(uint8_t k)
{
    return k == kString || k == kArray || k == kObject || k == kReference;
}
// Zero counts as a value here and also fits every reference letter in Fits; it is the one kind
// that can go either way.
constexpr bool IsValue(uint8_t k)
{
    return k == kValue || k == kZero;
}

// Whether a slot of kind k may be taken as the letter's kind.
bool Fits(char letter, uint8_t k)
{
    // A kReference passes as string, array or object alike, because its exact kind cannot be
    // refuted here, while a known kString fails for 'a'. A letter without a case is refused, so a
    // new letter in the instruction table makes code fail until it is added.
    switch (letter) {
    case 'v':
        return IsValue(k);
    case 'r':
        return k == kZero || IsReference(k);
    case 's':
        return k == kZero || k == kString || k == kReference;
    case 'a':
        return k == kZero || k == kArray || k == kReference;
    case 'o':
        return k == kZero || k == kObject || k == kReference;
    case '*':
        return k != kUnusable;
    default:
        return false;
    }
}

uint8_t KindOf(char letter)
{
    switch (letter) {
    case 'v':
        return kValue;
    case 'z':
        return kZero;
    case 's':
        return kString;
    case 'a':
        return kArray;
    case 'o':
        return kObject;
    // Any other letter, 'r' included, becomes the widest reference kind.
    default:
        return kReference;
    }
}

// The join of two kinds; kUnusable where a value meets a reference.
uint8_t Join(uint8_t a, uint8_t b)
{
    // Kinds only climb: kZero is lowest, the value and the three exact references lie above it,
    // kReference covers those three, and kUnusable is the top. Zero with string gives string,
    // string with array gives kReference, and value with object gives kUnusable. The longest climb
    // has three steps (zero, string, reference, unusable), which is why repeated merging in a loop
    // must come to an end.
    if (a == b)
        return a;
    if (a == kUnusable || b == kUnusable)
        return kUnusable;
    if (a == kZero)
        return b;
    if (b == kZero)
        return a;
    if (IsReference(a) && IsReference(b))
        return kReference;
    return kUnusable;
}

// The abstract frame just before one instruction. locals has a fixed length, while stack grows and
// shrinks with its top at the back.
struct State
{
    std::vector<uint8_t> locals;
    std::vector<uint8_t> stack;
    // Stays false until the first path arrives; until then the vectors are empty and must not be
    // joined with.
    bool reached = false;
};

// Budget of stored slot states, so a hostile function cannot make the
// verifier itself exhaust memory.
constexpr uint64_t kMaxStoredSlots = uint64_t(1) << 26;

// Serves a single function for a single run. It keeps references to the function and the limits,
// so both must outlive it.
class Verifier
{
public:
    Verifier(GSFunction& f, const GSCodeLimits& limits) : f(f), limits(limits) {}

    bool Run(const char** why);

private:
    // Returns false so that a caller can record the reason and fail in one statement. The reasons
    // are string literals and stay valid after the verifier is gone.
    bool Fail(const char* reason)
    {
        m_why = reason;
        return false;
    }
    // Operands follow a one-byte opcode and may be unaligned, hence the memcpy. There is no range
    // check, so at must lie within an instruction whose length Scan has accepted.
    uint16_t U16(uint32_t at) const
    {
        uint16_t v;
        std::memcpy(&v, f.code + at, 2);
        return v;
    }
    int16_t I16(uint32_t at) const { return int16_t(U16(at)); }
    uint32_t U32(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, f.code + at, 4);
        return v;
    }

    bool Scan();
    bool Step(uint32_t at, State& s, bool& flowsOn);
    bool MergeInto(uint32_t target, const State& s);

    // A kind that does not fit is left on the stack. The exact kind is handed out when asked for,
    // so that a caller can push it back without widening it.
    bool Pop(State& s, char letter, uint8_t* kind = nullptr)
    {
        if (s.stack.empty())
            return Fail("stack underflow");
        const uint8_t k = s.stack.back();
        if (!Fits(letter, k))
            return Fail(IsReference(k) ? "reference where a value is needed" : "value where a reference is needed");
        s.stack.pop_back();
        if (kind)
            *kind = k;
        return true;
    }
    // The limit is the expression depth the frame reserves; a deeper push would leave the frame at
    // run time.
    bool Push(State& s, uint8_t k)
    {
        if (s.stack.size() >= maxDepth)
            return Fail("expression deeper than the frame");
        s.stack.push_back(k);
        return true;
    }

    GSFunction& f;
    const GSCodeLimits& limits;
    const char* m_why = "";
    // Arguments and locals share one numbering, with self at 0 and the first fresh local at
    // argumentCount.
    uint32_t localCount = 0;
    size_t maxDepth = 0;
    std::vector<uint8_t> listed;   // per local: 1 when it must hold a reference
    std::vector<uint8_t> boundary; // per code byte: 1 at an instruction start
    std::vector<int32_t> stateOf;  // per code byte: index into states, or -1
    std::vector<State> states;
    // Offsets of jump targets whose state changed since they were last walked; queued holds 1 for
    // each offset in this list, which keeps duplicates out.
    std::vector<uint32_t> work;
    std::vector<uint8_t> queued;
};

// Decodes the code front to back, whether or not a path reaches it. It must succeed before Step or
// MergeInto runs, since both read operands, table indices and stateOf without checking them again.
bool Verifier::Scan()
{
    const uint32_t n = f.codeLength;
    boundary.assign(n, 0);
    stateOf.assign(n, -1);
    std::vector<uint32_t> targets;
    size_t callCount = 0;
    for (uint32_t at = 0; at < n;) {
        const uint32_t length = GSInstructionLength(f.code + at, n - at);
        if (length == 0)
            return Fail("bad instruction");
        boundary[at] = 1;
        const uint8_t op = f.code[at];
        switch (kGSInstructions[op].operands) {
        case GSOperands::Local:
            if (U16(at + 1) >= localCount)
                return Fail("local out of range");
            break;
        case GSOperands::String:
            if (U16(at + 1) >= limits.strings)
                return Fail("string out of range");
            break;
        case GSOperands::ClassRef:
            if (U16(at + 1) >= limits.classRefs)
                return Fail("class reference out of range");
            break;
        // Targets are only collected here, because a forward jump's target has no boundary mark
        // until the loop has passed it.
        case GSOperands::Target:
            targets.push_back(U32(at + 1));
            break;
        case GSOperands::Call:
        case GSOperands::Self:
            ++callCount;
            break;
        // A 16-bit count, then count pairs of 16-bit names, then count 32-bit targets. With a
        // count of 2 the names are at at+3, 5, 7 and 9 and the targets at at+11 and at+15.
        case GSOperands::Wait: {
            const uint32_t count = uint32_t(I16(at + 1));
            for (uint32_t k = 0; k < count; ++k) {
                if (U16(at + 3 + k * 4) >= limits.strings || U16(at + 5 + k * 4) >= limits.strings)
                    return Fail("wait name out of range");
                targets.push_back(U32(at + 3 + count * 4 + k * 4));
            }
            break;
        }
        // A 16-bit count, count 32-bit entries, then one target more than count, hence the <=.
        // With a count of 2 the targets are at at+11, 15 and 19.
        case GSOperands::Switch: {
            const uint32_t count = uint32_t(I16(at + 1));
            for (uint32_t k = 0; k <= count; ++k)
                targets.push_back(U32(at + 3 + count * 4 + k * 4));
            break;
        }
        default:
            break;
        }
        at += length;
    }
    for (uint32_t target : targets) {
        if (target >= n || !boundary[target])
            return Fail("jump target outside the code");
        // Jumps to the same offset share one state. No states are added after this loop, so
        // references into the vector stay valid during the walk.
        if (stateOf[target] < 0) {
            stateOf[target] = int32_t(states.size());
            states.emplace_back();
        }
    }
    // Every call names what it leaves on the stack, and only calls do.
    if (f.callSites.size() != callCount)
        return Fail("call sites do not match the calls");
    // Strict order rules out duplicates and allows the binary search in Step. Together with the
    // equal count and the check that each site lies on a call, it pairs every call with exactly
    // one site.
    for (size_t i = 1; i < f.callSites.size(); ++i)
        if (f.callSites[i].offset <= f.callSites[i - 1].offset)
            return Fail("call sites out of order");
    for (const GSFunction::CallSite& site : f.callSites) {
        if (site.offset >= n || !boundary[site.offset])
            return Fail("call site is not a call");
        const GSOperands shape = kGSInstructions[f.code[site.offset]].operands;
        if ((shape != GSOperands::Call && shape != GSOperands::Self) || site.result > GSFunction::kResultReference ||
            (f.code[site.offset] == OP_StartThread && site.result != GSFunction::kResultNone))
            return Fail("call site is not a call");
    }
    // A slot takes one byte, and one state is added for the working copy. With 100 slots per state
    // the budget of 67108864 allows 671088 states in total. The check comes before any state is
    // filled, so nothing large has been allocated for them yet.
    const uint64_t slotsPerState = uint64_t(localCount) + maxDepth;
    if ((uint64_t(states.size()) + 1) * slotsPerState > kMaxStoredSlots)
        return Fail("too large to verify");
    return true;
}

// Brings the state of one incoming path to a jump target. The first path is copied, later ones are
// joined slot by slot, and the target is queued only if that told it something new.
bool Verifier::MergeInto(uint32_t target, const State& s)
{
    State& into = states[size_t(stateOf[target])];
    bool changed = false;
    if (!into.reached) {
        into = s;
        into.reached = true;
        changed = true;
    } else {
        if (into.stack.size() != s.stack.size())
            return Fail("stack depths differ where paths join");
        // An unusable stack slot fails at once, since a stack slot is never allowed to be
        // ambiguous. An unusable local is tolerated below, because the code may never load it
        // again or may store to it first.
        for (size_t i = 0; i < s.stack.size(); ++i) {
            const uint8_t j = Join(into.stack[i], s.stack[i]);
            if (j == kUnusable)
                return Fail("a value and a reference meet in one stack slot");
            if (j != into.stack[i]) {
                into.stack[i] = j;
                changed = true;
            }
        }
        for (size_t i = 0; i < s.locals.size(); ++i) {
            const uint8_t j = Join(into.locals[i], s.locals[i]);
            if (j != into.locals[i]) {
                into.locals[i] = j;
                changed = true;
            }
        }
    }
    // A target that is already queued needs no second entry: its state is read when it is taken
    // from the list and then includes this merge.
    if (changed && !queued[target]) {
        queued[target] = 1;
        work.push_back(target);
    }
    return true;
}

// Applies one instruction to s and merges s into any target it may jump to. flowsOn becomes false
// when control cannot reach the next instruction, and the caller must then stop using s.
bool Verifier::Step(uint32_t at, State& s, bool& flowsOn)
{
    const uint8_t op = f.code[at];
    const GSInstructionInfo& info = kGSInstructions[op];
    flowsOn = true;
    auto local = [&]() { return U16(at + 1); };
    switch (op) {
    case OP_LoadLocal: {
        const uint16_t i = local();
        // A plain copy of a counted local would be a reference without a count.
        if (listed[i])
            return Fail("plain load of a reference local");
        const uint8_t k = s.locals[i];
        if (k == kUnusable)
            return Fail("load of a local that may hold either kind");
        if (IsReference(k))
            s.locals[i] = kUnusable; // its count moves to the stack
        return Push(s, k);
    }
    case OP_LoadLocalRef: {
        const uint8_t k = s.locals[local()];
        // The local keeps its kind, so unlike a plain load this one can be repeated.
        if (k != kZero && !IsReference(k))
            return Fail("value where a reference is needed");
        return Push(s, k);
    }
    case OP_StoreLocal:
    case OP_StoreLocalKeep: {
        const uint16_t i = local();
        if (listed[i])
            return Fail("plain store to a reference local");
        if (s.stack.empty())
            return Fail("stack underflow");
        const uint8_t k = s.stack.back();
        if (op == OP_StoreLocal) {
            s.stack.pop_back();
            s.locals[i] = k;
        } else {
            // The copy carries no count of its own.
            s.locals[i] = IsReference(k) ? uint8_t(kUnusable) : k;
        }
        return true;
    }
    case OP_StoreLocalRef:
    case OP_StoreLocalRefKeep: {
        const uint16_t i = local();
        if (i == 0)
            return Fail("store to self");
        // The store releases what the local held, so the old contents must be null or a reference,
        // never a plain value.
        const uint8_t old = s.locals[i];
        if (old != kZero && !IsReference(old))
            return Fail("reference store over a value");
        uint8_t k;
        if (!Pop(s, 'r', &k))
            return false;
        s.locals[i] = k;
        return op == OP_StoreLocalRefKeep ? Push(s, k) : true;
    }
    case OP_Dup: {
        uint8_t k;
        if (!Pop(s, 'v', &k))
            return false;
        return Push(s, k) && Push(s, k);
    }
    case OP_DupRef: {
        uint8_t k;
        if (!Pop(s, 'r', &k))
            return false;
        return Push(s, k) && Push(s, k);
    }
    // Turns r, i into r, i, r, i, with i on top.
    case OP_Dup2Ref: {
        uint8_t i, r;
        if (!Pop(s, 'v', &i) || !Pop(s, 'r', &r))
            return false;
        return Push(s, r) && Push(s, i) && Push(s, r) && Push(s, i);
    }
    case OP_Swap:
        if (s.stack.size() < 2)
            return Fail("stack underflow");
        std::swap(s.stack[s.stack.size() - 1], s.stack[s.stack.size() - 2]);
        return true;
    case OP_Call:
    case OP_CallNative:
    case OP_StartThread:
    case OP_CallInherited: {
        // The operand is zero or negative, and 1 - p slots are taken, self included. With p = -2
        // and five slots on the stack, first is 2: self is slot 2, and the arguments in slots 3
        // and 4 get bits 0 and 1.
        const int32_t p = I16(at + 1);
        if (p > 0 || s.stack.size() < size_t(1 - p))
            return Fail("call without its arguments");
        auto site = std::lower_bound(f.callSites.begin(), f.callSites.end(), at,
                                     [](const GSFunction::CallSite& c, uint32_t o) { return c.offset < o; });
        if (site == f.callSites.end() || site->offset != at)
            return Fail("call site is not a call");
        const size_t first = s.stack.size() - size_t(1 - p);
        if (!Fits('o', s.stack[first]))
            return Fail("call on a value");
        uint64_t valueArgs = 0;
        // Zero is not recorded, as it is valid for either kind of parameter. Arguments from the
        // 64th on share bit 63.
        for (size_t k = first + 1; k < s.stack.size(); ++k)
            if (s.stack[k] == kValue)
                valueArgs |= uint64_t(1) << std::min<size_t>(k - first - 1, 63);
        site->valueArgs |= valueArgs; // joined over every path that reaches the call
        s.stack.resize(first);
        // The callee is not known here, so the result kind comes from the library's call site; a
        // returned reference has no exact kind.
        if (site->result == GSFunction::kResultValue)
            return Push(s, kValue);
        if (site->result == GSFunction::kResultReference)
            return Push(s, kReference);
        return true;
    }
    case OP_Return:
    case OP_ReturnValue:
    case OP_ReturnRef:
        flowsOn = false;
        if (op == OP_Return) {
            if (f.resultKind != GSFunction::kResultNone)
                return Fail("return without the function's value");
            if (!s.stack.empty())
                return Fail("return leaves values on the stack");
            return true;
        }
        if (f.resultKind == GSFunction::kResultNone)
            return Fail("value returned from a void function");
        // Exactly one slot may remain, the result itself; anything below it would be left behind
        // by the return.
        if (s.stack.size() != 1)
            return Fail("return finds the wrong number of values");
        return Pop(s, f.resultKind == GSFunction::kResultReference ? 'r' : 'v');
    case OP_Jump:
        flowsOn = false;
        return MergeInto(U32(at + 1), s);
    case OP_Switch: {
        flowsOn = false;
        if (!Pop(s, 'v'))
            return false;
        const uint32_t count = uint32_t(I16(at + 1));
        for (uint32_t k = 0; k <= count; ++k)
            if (!MergeInto(U32(at + 3 + count * 4 + k * 4), s))
                return false;
        return true;
    }
    case OP_Wait: {
        flowsOn = false;
        // A matching message resumes the thread with the message on the stack.
        const uint32_t count = uint32_t(I16(at + 1));
        // The message goes onto a copy and needs a free slot within the frame's depth. Control
        // never falls through to the next instruction.
        State resumed = s;
        if (!Push(resumed, kObject))
            return false;
        for (uint32_t k = 0; k < count; ++k)
            if (!MergeInto(U32(at + 3 + count * 4 + k * 4), resumed))
                return false;
        return true;
    }
    default:
        break;
    }
    // The keeping jumps test the top's bits and leave it as it was.
    if (info.pops[0] == '*' && info.pushes[0] == '*' && info.operands == GSOperands::Target) {
        // Handled apart because the general path would push KindOf('*'), which is kReference, and
        // so lose the kind of the top slot.
        if (s.stack.empty())
            return Fail("stack underflow");
        return MergeInto(U32(at + 1), s);
    }
    // Everything else pops and pushes exactly what the table says.
    const uint32_t pops = GSKindCount(info.pops);
    if (s.stack.size() < pops)
        return Fail("stack underflow");
    // The table lists kinds from the bottom up, so popping starts at the last letter and pushing
    // at the first.
    for (uint32_t k = pops; k-- > 0;)
        if (!Pop(s, info.pops[k]))
            return false;
    for (const char* p = info.pushes; *p; ++p)
        if (!Push(s, KindOf(*p)))
            return false;
    // Here the jump target and the next instruction receive the same state, taken after the pops
    // and pushes.
    if (info.operands == GSOperands::Target)
        return MergeInto(U32(at + 1), s);
    return true;
}

bool Verifier::Run(const char** why)
{
    localCount = f.argumentCount + f.localCount;
    // With 3 locals frameAdvance is 7, and a frameSize of 12 leaves a depth of 5. A frame with no
    // room gives 0, and then every push fails.
    maxDepth = f.frameSize > f.frameAdvance ? size_t(f.frameSize - f.frameAdvance) : 0;
    listed.assign(localCount, 0);
    // Self always counts as a reference. This needs argumentCount to be at least 1 and every
    // listed local to be below localCount.
    listed[0] = 1;
    for (uint32_t l : f.referenceLocals)
        listed[l] = 1;
    // Step only adds bits to the masks, so they have to start empty.
    for (GSFunction::CallSite& site : f.callSites)
        site.valueArgs = 0;
    bool ok = Scan();
    if (ok) {
        queued.assign(f.codeLength, 0);
        // Entry: self, the parameters as the reference list says, fresh locals zero.
        State entry;
        entry.locals.assign(localCount, kZero);
        entry.locals[0] = kObject;
        for (uint32_t i = 1; i < f.argumentCount; ++i)
            entry.locals[i] = listed[i] ? kReference : kValue;
        State s = entry;
        uint32_t at = 0;
        bool walking = true;
        // If the code jumps back to offset 0, the entry state must take part in the joins there,
        // so it goes through the worklist like that of any other target.
        if (stateOf[0] >= 0) {
            ok = MergeInto(0, entry);
            walking = false;
        }
        while (ok) {
            if (!walking) {
                if (work.empty())
                    break;
                at = work.back();
                work.pop_back();
                queued[at] = 0;
                // A copy, since Step changes s while the stored state must keep the joined kinds.
                s = states[size_t(stateOf[at])];
                walking = true;
            }
            bool flowsOn = false;
            if (!Step(at, s, flowsOn)) {
                ok = false;
                break;
            }
            if (!flowsOn) {
                walking = false;
                continue;
            }
            at += GSInstructionLength(f.code + at, f.codeLength - at);
            if (at >= f.codeLength) {
                ok = Fail("code runs off its end");
                break;
            }
            // The walk stops at a target even when it falls into it. If the merge brought anything
            // new the target is queued and continues from the joined state; if not, the code from
            // there on has already been covered.
            if (stateOf[at] >= 0) {
                ok = MergeInto(at, s);
                walking = false;
            }
        }
    }
    if (!ok && why)
        *why = m_why;
    return ok;
}

} // namespace

// A function without code passes at once, with why and its call sites left untouched. On failure
// the masks may be only partly filled and should not be used.
bool GSVerifyCode(GSFunction& function, const GSCodeLimits& limits, const char** why)
{
    if (function.codeLength == 0)
        return true;
    Verifier v(function, limits);
    return v.Run(why);
}

} // namespace GSRuntime
