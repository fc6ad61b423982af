/*
 * Manages a script thread's call frames and pushes operands in the form the stack expects. Frame
 * records form a list from the innermost call outwards, which clearing, backtraces and the context
 * search all follow. Pushes advance top before writing and do not compare it with capacity, so the
 * room must be assured beforehand, as PushFrame does for a function's frameSize. A pushed
 * reference must bring one count: the plain object and array pushes add it, while their New forms
 * take over the caller's.
 */
#include "stack/GSStack.h"
#include "stack/internal/GSStackFrames.h"

#include "context/GSContext.h"
#include "context/GSLog.h"
#include "library/GSFunction.h"
#include "library/GSLibrary.h"
#include "values/GSArray.h"
#include "values/GSObject.h"
#include "values/GSString.h"

#include <cstdio>
#include <cstring>

namespace GSRuntime {

GSStack::GSStack(uint32_t capacity) : capacity(capacity)
{
    base = new uint64_t[capacity]();
    // An empty stack has top one slot below base, which makes Depth 0.
    top = base - 1;
}

GSStack::~GSStack()
{
    // Must come before the delete, since the references to release are read from the slots.
    Clear();
    delete[] base;
}

// Lists the active calls, innermost first. The refused function is not among them, because its
// record is linked only after the size checks pass.
void GSLogFrameOverflow(const GSStack& stack)
{
    GSLog("GSStack overflow...");
    for (uint64_t* f = stack.frame; f; f = reinterpret_cast<uint64_t*>(f[GSStack::kFramePrevious]))
        GSLog("function %s", reinterpret_cast<GSFunction*>(f[GSStack::kFrameFunction])->name);
}

bool GSStack::PushFrame(GSFunction* function, uint64_t offset)
{
    return GSPushFrame(*this, function, offset);
}

void GSStack::ReleaseFrameReferences(uint64_t* record)
{
    GSReleaseFrameReferences(record);
}

// Succeeds only with no operand left above the record. The references are released before that
// check, so a refused return leaves the frame in place with its reference slots zeroed.
bool GSStack::ReturnVoid()
{
    return GSReturnVoid(*this);
}

// The result replaces self in local slot 0 and becomes the caller's top operand. With locals at
// slot 10 and the record at 14 to 17, a result at 18 moves to 10. With allowMissing, an absent
// result counts as 0.
bool GSStack::ReturnValue(bool allowMissing)
{
    return GSReturnValue(*this, allowMissing);
}

void GSStack::Clear()
{
    for (uint64_t* f = frame; f; f = reinterpret_cast<uint64_t*>(f[kFramePrevious]))
        ReleaseFrameReferences(f);
    top = base - 1;
    frame = nullptr;
    returnOffset = 0;
}

void GSStack::FormatBacktrace(void (*line)(void*, const char*), void* user) const
{
    // The innermost frame is reported with line -1, as no record holds its current position.
    int32_t lineNumber = -1;
    char text[512];
    for (uint64_t* f = frame; f; f = reinterpret_cast<uint64_t*>(f[kFramePrevious])) {
        GSFunction* function = reinterpret_cast<GSFunction*>(f[kFrameFunction]);
        std::snprintf(text, sizeof text, "function %s, line %d", function->name, int(lineNumber));
        line(user, text);
        // The caller's line is that of the return offset kept in this record.
        uint64_t* previous = reinterpret_cast<uint64_t*>(f[kFramePrevious]);
        if (previous)
            lineNumber =
                reinterpret_cast<GSFunction*>(previous[kFrameFunction])->LineAt(uint32_t(f[kFrameReturnOffset]));
    }
}

void GSStack::LogBacktrace() const
{
    FormatBacktrace([](void*, const char* text) { GSLog("%s", text); }, nullptr);
}

void GSStack::WriteBacktrace(Zel::String& text) const
{
    text.Clear();
    FormatBacktrace([](void* user, const char* line) { static_cast<Zel::String*>(user)->AppendFormat("%s\n", line); },
                    &text);
}

// Takes the innermost frame whose self yields a context, trying the owner's before the reference's
// own. Frames without a self are passed over; null means that none had one.
GSContext* GSStack::CurrentContext() const
{
    for (uint64_t* f = frame; f; f = reinterpret_cast<uint64_t*>(f[kFramePrevious])) {
        const uint64_t self = reinterpret_cast<uint64_t*>(f[kFrameLocals])[0];
        if (!self)
            continue;
        GSScriptInstance* h = GSHeaderOf(self);
        if (GSContext* context = GSObjectContext(h->owner))
            return context;
        if (GSContext* context = GSReferenceContext(h))
            return context;
    }
    return nullptr;
}

GSScriptInstance* GSStack::SelfHeader() const
{
    if (!frame)
        return nullptr;
    const uint64_t self = Locals()[0];
    return self ? GSHeaderOf(self) : nullptr;
}

void GSStack::PushObject(uint64_t reference, GSClass* cls)
{
    if (reference && cls)
        reference = GSCastReference(GSHeaderOf(reference), cls);
    // Counted after the cast, so the count is taken on the value that is pushed.
    GSAddReference(reference);
    *++top = reference;
}

void GSStack::PushNewObject(uint64_t reference, GSClass* cls)
{
    uint64_t pushed = reference;
    if (reference && cls) {
        pushed = GSCastReference(GSHeaderOf(reference), cls);
        // The slot will hold 0 after a failed cast, so the count handed over is given back here.
        if (!pushed)
            GSReleaseReference(reference);
    }
    *++top = pushed;
}

void GSStack::PushArray(GSArray* array)
{
    const uint64_t r = array ? array->GetInstance() : 0;
    GSAddReference(r);
    *++top = r;
}

void GSStack::PushNewArray(GSArray* array)
{
    *++top = array ? array->GetInstance() : 0;
}

void GSStack::PushNativeObject(GSObjectReference* object, GSClass* cls)
{
    const uint64_t r = object ? object->GetInstance(cls) : 0;
    GSAddReference(r);
    *++top = r;
}

void GSStack::PushNewNativeObject(GSObjectReference* object, GSClass* cls)
{
    *++top = object ? object->GetInstance(cls) : 0;
}

// No count is added: the new string's reference goes straight into the slot.
void GSStack::PushString(GSContext* context, const char* text)
{
    *++top = (new GSString(context, text))->GetInstance();
}

void GSStack::PushStringObject(GSContext* context, const Zel::String& text)
{
    *++top = (new GSString(context, text))->GetInstance();
}

void GSStack::PushFloat(float value)
{
    // The bits fill the low half of the slot and the high half is zero: 1.0f is pushed as
    // 0x3F800000.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    *++top = bits;
}

} // namespace GSRuntime
