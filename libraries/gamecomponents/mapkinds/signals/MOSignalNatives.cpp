/*
 * Binds the script class "Signal" to MOSignal and holds the state setters behind those bindings. A
 * state native checks authority, raises a script exception for a bad value and then calls its
 * setter, which repeats both checks silently. Requests are kept in two fields, the basic and the
 * extended state, and -2 in the basic one marks that the extended one was set last.
 */
#include "signals/MOSignal.h"
#include "signals/MOSignalAssetSpec.h"

#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "script/TrackScriptNatives.h"
#include "stack/GSStack.h"
#include "values/GSScriptInstance.h"

#include <cstdio>
#include <mutex>

namespace MOSignalNativesLocal {

using Native = GSRuntime::GSCPPNativeFunction<MOSignal>;

void Raise(const char* text)
{
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

void RaiseAt(const char* format, int index)
{
    char text[96];
    std::snprintf(text, sizeof text, format, index);
    Raise(text);
}

std::string ArgText(GSRuntime::GSStack* stack, int i)
{
    const char* text = GSRuntime::GSNativeArgText(stack, i);
    return text ? text : "";
}

} // namespace MOSignalNativesLocal

// Returns null for an accepted state (-1 to 2) and the exception text otherwise, so callers can
// use the result both as a test and as the message.
const char* MOSignal::RefuseSignalState(int32_t state)
{
    return state < -1 || state > 2 ? "Signal.SetSignalState> invalid signal state specified" : nullptr;
}

// Same contract as RefuseSignalState; the range 0 to 39 matches the 40 entries of the spec's light
// table.
const char* MOSignal::RefuseSignalStateEx(int32_t state)
{
    return state < 0 || state > 39 ? "Signal.SetSignalStateEx> invalid extended signal state specified" : nullptr;
}

void MOSignal::SetSignalState(int32_t state, const std::string& reason)
{
    if (!HasAuthority() || RefuseSignalState(state))
        return;
    // Compares with the last request, not with the state shown. After SetSignalStateEx the stored
    // request is -2, which no accepted state equals, so a basic request that follows is never
    // mistaken for a repeat.
    if (state == m_requestedState && reason == m_reason)
        return;
    m_requestedState = state;
    m_reason = reason;
    // -1 applies no state here: the request and reason are stored and the observer flag is raised,
    // with the extended request left as it was and no message posted from this function.
    if (state == -1) {
        TrackGraphObserver::SetFlags(kOwnerChanged);
        return;
    }
    const bool told = ApplySignalState(state);
    // Read back after ApplySignalState, so that the extended request follows the basic state just
    // applied.
    m_requestedStateEx = int32_t(GetSignalStateEx());
    UpdateLights();
    // One message for one change: a new state was told already, a new reason alone is told here.
    if (!told)
        PostStateChanged();
}

void MOSignal::SetSignalStateEx(int32_t state, const std::string& reason)
{
    if (!HasAuthority() || RefuseSignalStateEx(state))
        return;
    // The -2 test matters because SetSignalState also fills m_requestedStateEx. If a basic request
    // left 8 there, an extended request for 8 with the same reason must still go through to take
    // over as the latest request.
    if (state == m_requestedStateEx && m_requestedState == -2 && reason == m_reason)
        return;
    m_requestedStateEx = state;
    m_requestedState = -2;
    // The basic state is passed in as it stands; only the extended value is new.
    StoreSignalState(uint8_t(GetSignalState()), uint8_t(state));
    m_reason = reason;
    UpdateLights();
    PostStateChanged();
}

void MOSignal::SetAutopilotHintObject(MapKindBase* object)
{
    // Keeps the object's id instead of a pointer, with -1 for no hint, so the field itself cannot
    // dangle when the object goes away.
    if (HasAuthority())
        m_autopilotHintObject = object ? int32_t(object->GetId()) : -1;
}

void MOSignal::RegisterNatives()
{
    static std::once_flag once;
    // However often registration is asked for, the table is added to the machine once per process.
    std::call_once(once, [] {
        using MOSignalNativesLocal::Native;
        GSMachine& m = GSMachine::Get();
        const char* c = "Signal";
        const struct
        {
            const char* signature;
            Native::Function function;
        } natives[] = {
            {"$void@Signal::SetSignalState(int,string)", &MOSignal::NativeSetSignalState},
            {"$void@Signal::SetSignalStateEx(int,string)", &MOSignal::NativeSetSignalStateEx},
            {"$void@Signal::LightSignal(bool)", &MOSignal::NativeLightSignal},
            {"$bool@Signal::GetSignalLit()", &MOSignal::NativeGetSignalLit},
            {"$bool@Signal::GetIsDistant()", &MOSignal::NativeGetIsDistant},
            {"$bool@Signal::GetIsHome()", &MOSignal::NativeGetIsHome},
            {"$bool@Signal::GetIsRepeater()", &MOSignal::NativeGetIsRepeater},
            {"$void@Signal::ForceUpdate()", &MOSignal::NativeForceUpdate},
            {"$void@Signal::SetAutopilotHintObj(MapObject)", &MOSignal::NativeSetAutopilotHintObj},
            {"$void@Signal::SetAutopilotJunction(JunctionBase)", &MOSignal::NativeSetAutopilotJunction},
        };
        for (const auto& n : natives)
            m.AddNative(new Native(c, n.signature, n.function));
    });
}

void MOSignal::NativeSetSignalState(GSRuntime::GSStack* stack)
{
    // Authority is tested before the argument, so without it even an invalid state is ignored and
    // raises no exception. Script parameters count from 1 here.
    if (!HasAuthority())
        return;
    const int32_t state = GSRuntime::GSNativeArgInt(stack, 1);
    if (const char* refused = RefuseSignalState(state)) {
        MOSignalNativesLocal::Raise(refused);
        return;
    }
    SetSignalState(state, MOSignalNativesLocal::ArgText(stack, 2));
}

void MOSignal::NativeSetSignalStateEx(GSRuntime::GSStack* stack)
{
    if (!HasAuthority())
        return;
    const int32_t state = GSRuntime::GSNativeArgInt(stack, 1);
    if (const char* refused = RefuseSignalStateEx(state)) {
        MOSignalNativesLocal::Raise(refused);
        return;
    }
    SetSignalStateEx(state, MOSignalNativesLocal::ArgText(stack, 2));
}

void MOSignal::NativeLightSignal(GSRuntime::GSStack* stack)
{
    LightSignal(GSRuntime::GSNativeArgInt(stack, 1) != 0);
}

void MOSignal::NativeGetSignalLit(GSRuntime::GSStack* stack)
{
    stack->PushInt(m_lit ? 1 : 0);
}

void MOSignal::NativeGetIsDistant(GSRuntime::GSStack* stack)
{
    // A signal without a spec answers false, as in the home and repeater natives.
    stack->PushInt(m_spec && m_spec->IsDistant() ? 1 : 0);
}

void MOSignal::NativeGetIsHome(GSRuntime::GSStack* stack)
{
    stack->PushInt(m_spec && m_spec->IsHome() ? 1 : 0);
}

void MOSignal::NativeGetIsRepeater(GSRuntime::GSStack* stack)
{
    stack->PushInt(m_spec && m_spec->IsRepeater() ? 1 : 0);
}

void MOSignal::NativeForceUpdate(GSRuntime::GSStack*)
{
    ForceUpdate();
}

void MOSignal::NativeSetAutopilotHintObj(GSRuntime::GSStack* stack)
{
    if (!HasAuthority())
        return;
    const uint64_t slot = GSRuntime::GSNativeArg(stack, 1);
    // Slot 0 is a null script reference and clears the hint. It must be handled before GSHeaderOf,
    // which needs a real object's slot.
    if (slot == 0) {
        SetAutopilotHintObject(nullptr);
        return;
    }
    // The cast gives null both for an owner of another type and for a missing owner, so the two
    // end in the same exception and the earlier hint stays.
    auto* object = dynamic_cast<MapKindBase*>(GSRuntime::GSHeaderOf(slot)->owner);
    if (!object) {
        MOSignalNativesLocal::RaiseAt("incorrect parameter type at parameter %d", 1);
        return;
    }
    SetAutopilotHintObject(object);
}

void MOSignal::NativeSetAutopilotJunction(GSRuntime::GSStack* stack)
{
    if (!HasAuthority())
        return;
    const uint64_t slot = GSRuntime::GSNativeArg(stack, 1);
    if (slot == 0) {
        SetAutopilotJunction(nullptr);
        return;
    }
    // Follows the same steps as the hint object, except that the track natives' helper resolves
    // the owner to a junction.
    JunctionBase* junction = TrackScriptNatives::JunctionOf(GSRuntime::GSHeaderOf(slot)->owner);
    if (!junction) {
        MOSignalNativesLocal::RaiseAt("incorrect parameter type at parameter %d", 1);
        return;
    }
    SetAutopilotJunction(junction);
}
