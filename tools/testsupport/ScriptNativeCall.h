#pragma once
// Calls a registered native outside a script: a frame with the arguments as
// plain slots (local 1 is the first), the native run on its object, and the
// slot it pushed. For test programs that link the script runtime.

#include "library/GSFunction.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vosktest {

// What running a native did: whether it ran, whether it pushed a slot, the slot.
struct NativeCallOutcome
{
    bool called = false;
    bool pushed = false;
    uint64_t value = 0;
};

inline NativeCallOutcome RunNative(GSRuntime::GSNativeFunction* native, GSRuntime::GSObjectReference* self,
                                   const std::vector<uint64_t>& args = {})
{
    NativeCallOutcome outcome;
    if (!native)
        return outcome;
    GSRuntime::GSStack stack(64);
    GSRuntime::GSFunction function;
    function.name = native->signature.TextOrEmpty();
    function.argumentCount = uint32_t(args.size() + 1);
    function.localsOffset = 1 - int32_t(function.argumentCount);
    function.localCount = 0;
    function.frameAdvance = 4;
    function.frameRecordOffset = 1;
    function.frameSize = 8;
    stack.PushValue(0);
    for (uint64_t a : args)
        stack.PushValue(a);
    EXPECT_TRUE(stack.PushFrame(&function, 0));
    outcome.called = native->Call(self, &stack);
    outcome.pushed = stack.top > stack.frame + 3;
    EXPECT_TRUE(stack.ReturnValue(true));
    outcome.value = *stack.top;
    return outcome;
}

// The slot the native pushed, or nullopt when the call failed or pushed nothing.
inline std::optional<uint64_t> CallNative(GSRuntime::GSNativeFunction* native, GSRuntime::GSObjectReference* self,
                                          const std::vector<uint64_t>& args = {})
{
    const NativeCallOutcome outcome = RunNative(native, self, args);
    return outcome.called && outcome.pushed ? std::optional<uint64_t>(outcome.value) : std::nullopt;
}

} // namespace vosktest
