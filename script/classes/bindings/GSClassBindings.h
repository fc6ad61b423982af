#pragma once

#include "natives/GSNativeFunction.h"

class HolvarScriptContext;

// Natives of the game's script classes whose work lies with the library
// classes: the security-token natives of "HolvarGameObject" and the context
// natives of "HolvarScriptBase" (bound to the calling script's context).
namespace GSClassBindings {

void RegisterGameObjectNatives();
void RegisterScriptBaseNatives();

// A native of the game's script context: the object's context seen as one.
class ContextNative : public GSRuntime::GSNativeFunction
{
public:
    using Function = void (*)(HolvarScriptContext* context, GSRuntime::GSStack* stack);
    ContextNative(const char* signature, Function function);
    bool Call(GSRuntime::GSObjectReference* self, GSRuntime::GSStack* stack) override;

private:
    Function m_function;
};

// The time of day as scripts see it: 0.5 at midnight, 1.0 at noon, just
// above 0 right after noon.
float NormalizedTimeOf(int32_t hour, int32_t minute, int32_t second);

// The program's version and build as scripts see them.
inline constexpr float kHolvarVersion = 4.2f;
inline constexpr int32_t kHolvarBuild = 76401;

} // namespace GSClassBindings
