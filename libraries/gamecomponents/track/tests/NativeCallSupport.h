#pragma once

#include "library/GSFunction.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "script/TrackScriptNatives.h"
#include "stack/GSStack.h"
#include "values/GSObject.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tracktest {

using namespace GSRuntime;

// Calls a registered native on an object with a frame of plain arguments;
// nullopt when the call failed or pushed nothing.
struct NativeCall
{
    GSStack stack{64};
    GSFunction function;
    bool called = false;

    std::optional<uint64_t> Call(GSObjectReference* self, const char* cls, const char* signature,
                                 const std::vector<uint64_t>& args = {})
    {
        TrackScriptNatives::RegisterNatives();
        GSNativeFunction* native = GSMachine::Get().FindNative(cls, signature);
        EXPECT_NE(native, nullptr) << signature;
        if (!native)
            return std::nullopt;
        function.name = signature;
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
        called = native->Call(self, &stack);
        const bool pushed = stack.top > stack.frame + 3;
        EXPECT_TRUE(stack.ReturnValue(true));
        const uint64_t v = *stack.top;
        --stack.top;
        return called && pushed ? std::optional<uint64_t>(v) : std::nullopt;
    }
};

// A script object stand-in with an instance of its own, so that it can be
// passed as an argument; released at the end.
struct Handle
{
    uint64_t reference;
    Handle() : reference((new GSString(nullptr, "stand-in"))->GetInstance()) {}
    ~Handle() { GSReleaseReference(reference); }
    GSObjectReference* Object() const { return GSHeaderOf(reference)->owner; }
};

} // namespace tracktest
