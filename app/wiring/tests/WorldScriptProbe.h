#pragma once

#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "library/GSClass.h"
#include "router/GSRouter.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <memory>

namespace wiringtest {

// A probe object of a compiled script class, routed in a real world's
// script context, and its calls. World thread (a posted job) only.
struct WorldScriptProbe
{
    GSRuntime::GSClass* cls = nullptr;
    HolvarScriptContext* context = nullptr;
    std::unique_ptr<GSRuntime::GSGameObject> object;

    bool Start(W2WorldState& world)
    {
        context = GSOWorldScriptMembers::GetScriptContext(world);
        object = std::make_unique<GSRuntime::GSGameObject>();
        return cls && context && object->SetScriptClass(cls, context) && context->router->AddNode(object.get());
    }
    void Stop() { context->router->RemoveNode(object.get()); }

    // The script function of the signature with its arguments (ints as
    // int32_t, floats as double); false when it could not be called.
    template <typename... Args>
    bool Run(const char* signature, Args... args)
    {
        return GSRuntime::GSCallScriptFunction(cls, object->Header(), context, signature, args...);
    }
    int32_t Int(const char* signature)
    {
        int32_t result = -99;
        EXPECT_TRUE(Run(signature, &result)) << signature;
        return result;
    }
    float Float(const char* signature)
    {
        float result = -99.0f;
        EXPECT_TRUE(Run(signature, &result)) << signature;
        return result;
    }
    void WithInt(const char* signature, int32_t value) { EXPECT_TRUE(Run(signature, value)) << signature; }
};

} // namespace wiringtest
