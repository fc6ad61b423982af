#pragma once

#include "text/ZelString.h"

#include <cstdint>

namespace Zel {
class PString;
}

namespace GSRuntime {

class GSArray;
class GSClass;
class GSContext;
class GSObjectReference;
struct GSFunction;
struct GSScriptInstance;

// A script thread's value stack: a fixed array of slots holding operands, the
// locals of every active call and a four-slot frame record per call
// {function, return offset, previous frame, locals base}. Local slot 0 is self,
// then the arguments, then the function's own locals. A slot that holds a
// reference holds one count.
class GSStack
{
public:
    static constexpr uint32_t kThreadCapacity = 1024;
    static constexpr int kFrameFunction = 0;
    static constexpr int kFrameReturnOffset = 1;
    static constexpr int kFramePrevious = 2;
    static constexpr int kFrameLocals = 3;

    explicit GSStack(uint32_t capacity = kThreadCapacity);
    virtual ~GSStack();
    GSStack(const GSStack&) = delete;
    GSStack& operator=(const GSStack&) = delete;

    // False, logging "GSStack overflow..." and the active functions, when the
    // frame does not fit.
    bool PushFrame(GSFunction* function, uint64_t returnOffset);
    bool ReturnVoid();
    bool ReturnValue(bool allowMissing);
    void Clear();
    void LogBacktrace() const;
    void WriteBacktrace(Zel::String& text) const;
    GSContext* CurrentContext() const;
    GSScriptInstance* SelfHeader() const;

    void PushObject(uint64_t reference, GSClass* cls);
    void PushNewObject(uint64_t reference, GSClass* cls);
    void PushArray(GSArray* array);
    void PushNewArray(GSArray* array);
    void PushNativeObject(GSObjectReference* object, GSClass* cls);
    void PushNewNativeObject(GSObjectReference* object, GSClass* cls);
    void PushString(GSContext* context, const char* text);
    void PushStringObject(GSContext* context, const Zel::String& text);
    void PushValue(uint64_t value) { *++top = value; }
    void PushInt(int64_t value) { *++top = uint64_t(value); }
    void PushFloat(float value);

    // Frame access for natives: local slot i of the innermost frame.
    uint64_t* Locals() const { return frame ? reinterpret_cast<uint64_t*>(frame[kFrameLocals]) : nullptr; }
    GSFunction* Function() const { return frame ? reinterpret_cast<GSFunction*>(frame[kFrameFunction]) : nullptr; }
    bool IsEmpty() const { return top < base; }
    uint32_t Depth() const { return uint32_t(top + 1 - base); }

    uint64_t returnOffset = 0;
    uint64_t* top;
    uint64_t* base;
    uint32_t capacity;
    uint64_t* frame = nullptr;

private:
    static void ReleaseFrameReferences(uint64_t* frame);
    void FormatBacktrace(void (*line)(void*, const char*), void* user) const;
};

} // namespace GSRuntime
