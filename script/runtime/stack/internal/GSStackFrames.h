#pragma once
// The frame pushes and returns of the value stack, inline so the instruction
// loop's calls and returns do not leave it. GSStack's own members are these.
#include "context/GSLog.h"
#include "library/GSFunction.h"
#include "stack/GSStack.h"
#include "values/GSScriptInstance.h"

#include <cstring>

namespace GSRuntime {

// The logging half of a refused push, kept out of line.
[[gnu::cold]] void GSLogFrameOverflow(const GSStack& stack);

// The new frame above top: its fresh slots cleared (the first four, else the
// record written after, without a call), its record written and made the
// stack's frame. Returns the frame's locals; top is not moved.
inline uint64_t* GSEnterFrame(GSStack& s, uint64_t* top, GSFunction* function, uint64_t offset)
{
    uint64_t* const fresh = top + 1;
    fresh[0] = 0;
    fresh[1] = 0;
    fresh[2] = 0;
    fresh[3] = 0;
    if (__builtin_expect(function->frameAdvance > 8, 0))
        std::memset(fresh + 4, 0, size_t(function->frameAdvance - 8) * 8);
    uint64_t* const record = top + function->frameRecordOffset;
    uint64_t* const locals = top + function->localsOffset;
    record[GSStack::kFrameFunction] = reinterpret_cast<uint64_t>(function);
    record[GSStack::kFrameReturnOffset] = offset;
    record[GSStack::kFramePrevious] = reinterpret_cast<uint64_t>(s.frame);
    record[GSStack::kFrameLocals] = reinterpret_cast<uint64_t>(locals);
    s.frame = record;
    return locals;
}

// ClearAll also zeroes the frame's expression slots, as GSStack::PushFrame
// promises its callers; the instruction loop's verified code writes every
// expression slot before it reads one, so its calls clear the fresh locals only.
template <bool ClearAll = true>
inline bool GSPushFrame(GSStack& s, GSFunction* function, uint64_t offset)
{
    const int64_t topIndex = s.top - s.base;
    // The record (the frame's last advance slot) must lie inside the stack
    // even for a frame without expression slots.
    if (__builtin_expect(function->frameSize < 4 || int64_t(function->frameSize) > int64_t(s.capacity) - topIndex ||
                             topIndex + function->frameAdvance >= int64_t(s.capacity) ||
                             s.top + function->localsOffset < s.base,
                         0)) {
        GSLogFrameOverflow(s);
        return false;
    }
    if constexpr (ClearAll)
        std::memset(s.top + 1, 0, size_t(function->frameSize - 1) * 8);
    GSEnterFrame(s, s.top, function, offset);
    s.top += function->frameAdvance;
    return true;
}

// GSPushFrame<false> for the instruction loop, which keeps the stack's top
// and its last slot in registers: the same checks and the same frame, with
// top moved past it and the new frame's locals returned (null when the frame
// does not fit, logged as GSPushFrame logs it).
inline uint64_t* GSPushFrameFrom(GSStack& s, uint64_t*& top, const uint64_t* last, GSFunction* function,
                                 uint64_t offset)
{
    const int64_t room = last - top;
    if (__builtin_expect(function->frameSize < 4 || int64_t(function->frameSize) - 1 > room ||
                             int64_t(function->frameAdvance) > room || top - s.base + function->localsOffset < 0,
                         0)) {
        s.top = top;
        GSLogFrameOverflow(s);
        return nullptr;
    }
    uint64_t* const locals = GSEnterFrame(s, top, function, offset);
    top += function->frameAdvance;
    s.top = top;
    return locals;
}

// knownSelf, when not 0, is a reference whose header is knownHeader: a self
// equal to it is released without working its header out again.
inline void GSReleaseFrameReferences(uint64_t* record, uint64_t knownSelf = 0, GSScriptInstance* knownHeader = nullptr)
{
    GSFunction* function = reinterpret_cast<GSFunction*>(record[GSStack::kFrameFunction]);
    uint64_t* locals = reinterpret_cast<uint64_t*>(record[GSStack::kFrameLocals]);
    for (size_t i = function->referenceLocals.size(); i-- > 0;) {
        const uint32_t local = function->referenceLocals[i];
        if (local != 0) {
            const uint64_t r = locals[local];
            locals[local] = 0;
            GSReleaseReference(r);
        }
    }
    // Cleared as they go, so a failed return that is then cleared away does
    // not release them twice.
    const uint64_t self = locals[0];
    locals[0] = 0;
    if (knownSelf && self == knownSelf) {
        if (--knownHeader->referenceCount == 0)
            GSDestroyObject(knownHeader);
    } else {
        GSReleaseReference(self);
    }
}

inline bool GSReturnVoid(GSStack& s, uint64_t knownSelf = 0, GSScriptInstance* knownHeader = nullptr)
{
    if (!s.frame)
        return false;
    GSReleaseFrameReferences(s.frame, knownSelf, knownHeader);
    if (s.top != s.frame + 3)
        return false;
    uint64_t* locals = reinterpret_cast<uint64_t*>(s.frame[GSStack::kFrameLocals]);
    s.top = locals - 1;
    s.returnOffset = s.frame[GSStack::kFrameReturnOffset];
    s.frame = reinterpret_cast<uint64_t*>(s.frame[GSStack::kFramePrevious]);
    return true;
}

inline bool GSReturnValue(GSStack& s, bool allowMissing, uint64_t knownSelf = 0,
                          GSScriptInstance* knownHeader = nullptr)
{
    if (!s.frame)
        return false;
    GSReleaseFrameReferences(s.frame, knownSelf, knownHeader);
    uint64_t* locals = reinterpret_cast<uint64_t*>(s.frame[GSStack::kFrameLocals]);
    uint64_t result;
    const int64_t diff = s.top - s.frame;
    if (__builtin_expect(diff == 4, 1))
        result = *s.top;
    else if (diff == 3 && allowMissing)
        result = 0;
    else {
        GSLog("GSStack::ReturnValue> diff=%d", int(diff));
        return false;
    }
    locals[0] = result;
    s.top = locals;
    s.returnOffset = s.frame[GSStack::kFrameReturnOffset];
    s.frame = reinterpret_cast<uint64_t*>(s.frame[GSStack::kFramePrevious]);
    return true;
}

} // namespace GSRuntime
