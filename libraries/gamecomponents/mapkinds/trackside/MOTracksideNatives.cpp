/*
 * Binds the script class "Trackside" to MOTrackside: a table pairs script signatures with member
 * functions, which read their arguments from the call's stack, counted from 1, and push one result
 * unless the signature says void. An object without a stretch or a detector answers null or false
 * instead of raising; only a bad game object argument raises a script exception here. The natives
 * that need the track go through GetAttachedStretch, so a stretch that has let go of the object
 * counts as none.
 */
#include "trackside/MOTrackside.h"

#include "graph/TrackGraphLine.h"
#include "graph/TrackStretch.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "permits/GameMutex.h"
#include "script/TrackScriptNatives.h"
#include "stack/GSStack.h"
#include "values/GSScriptInstance.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace MOTracksideNativesLocal {

using Native = GSRuntime::GSCPPNativeFunction<MOTrackside>;

// Bump angles are held in radians and scripts read degrees: a stored 0.05 is returned as about
// 2.86.
constexpr float kDegreesPerRadian = 180.0f / 3.14159265358979f;
// The shared permit of a trackside object on its line, with the line or against it.
constexpr int32_t kPermitWithLine = -2147483647;
// As bit patterns the two masks are 0x80000001 and 0x80000002: the same top bit, with a different
// low bit for each direction.
constexpr int32_t kPermitAgainstLine = -2147483646;

// The message is cut to fit 96 bytes with its terminator, so a longer format loses its end instead
// of overrunning the buffer.
void Raise(const char* format, int index)
{
    char text[96];
    std::snprintf(text, sizeof text, format, index);
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

// Argument i as a game object: null (with the script exception) when it is
// null or of another kind.
GSRuntime::GSGameObject* ArgGameObject(GSRuntime::GSStack* stack, int i)
{
    // A zero slot is a script null and has no header to look at, so it is tested before
    // GSHeaderOf.
    const uint64_t slot = GSRuntime::GSNativeArg(stack, i);
    if (slot == 0) {
        Raise("null object at parameter %d", i);
        return nullptr;
    }
    // The cast gives null for a missing owner as well as for one of another kind, so both are
    // reported as an incorrect type.
    auto* object = dynamic_cast<GSRuntime::GSGameObject*>(GSRuntime::GSHeaderOf(slot)->owner);
    if (!object)
        Raise("incorrect parameter type at parameter %d", i);
    return object;
}

} // namespace MOTracksideNativesLocal

void MOTrackside::RegisterNatives()
{
    // Later calls register nothing, and a concurrent caller waits until the first has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        using MOTracksideNativesLocal::Native;
        GSMachine& m = GSMachine::Get();
        const char* c = "Trackside";
        const struct
        {
            // Written as "$result@Class::Method(parameters)". The parameter order fixes the
            // indexes the native reads: for RequestTrackPermit the bool is argument 1 and the
            // GameObject argument 2, so change both sides together.
            const char* signature;
            Native::Function function;
        } natives[] = {
            {"$Permit@Trackside::RequestTrackPermit(bool,GameObject)", &MOTrackside::NativeRequestTrackPermit},
            {"$bool@Trackside::ReEnter(int)", &MOTrackside::NativeReEnter},
            {"$bool@Trackside::InnerReEnter(int)", &MOTrackside::NativeInnerReEnter},
            {"$int@Trackside::GetSignalState()", &MOTrackside::NativeGetSignalState},
            {"$int@Trackside::GetSignalStateEx()", &MOTrackside::NativeGetSignalStateEx},
            {"$Track@Trackside::GetTrack()", &MOTrackside::NativeGetTrack},
            {"$float@Trackside::GetSpeedLimit()", &MOTrackside::NativeGetSpeedLimit},
            {"$void@Trackside::SetSpeedLimit(float)", &MOTrackside::NativeSetSpeedLimit},
            {"$GSTrackSearch@Trackside::BeginTrackSearch(bool)", &MOTrackside::NativeBeginTrackSearch},
            {"$bool@Trackside::GetIsSearchLimit()", &MOTrackside::NativeGetIsSearchLimit},
            {"$void@Trackside::NotifyTrackGraphObservers()", &MOTrackside::NativeNotifyTrackGraphObservers},
            {"$float@Trackside::GetTrackBumpPitchAngle()", &MOTrackside::NativeGetTrackBumpPitchAngle},
            {"$float@Trackside::GetTrackBumpRollAngle()", &MOTrackside::NativeGetTrackBumpRollAngle},
            {"$void@Trackside::SetTrackBumpAngles(float,float)", &MOTrackside::NativeSetTrackBumpAngles},
        };
        for (const auto& n : natives)
            m.AddNative(new Native(c, n.signature, n.function));
    });
}

// Each step runs only if the one before gave something, so a missing stretch, requester, node,
// line, permit or host all end in one pushed null.
void MOTrackside::NativeRequestTrackPermit(GSRuntime::GSStack* stack)
{
    const bool aligned = GSRuntime::GSNativeArgInt(stack, 1) != 0;
    TrackStretch* stretch = GetAttachedStretch();
    // The requester is looked at only when there is a stretch; on an unattached object even a null
    // requester raises no exception.
    GSRuntime::GSGameObject* requester = stretch ? MOTracksideNativesLocal::ArgGameObject(stack, 2) : nullptr;
    TrackGraphLine* line =
        requester && requester->nodeId != GSRuntime::GSNode::kNotAttached ? stretch->EnsureGraphLine() : nullptr;
    // The script's direction is relative to the object, the mask to the line. An object facing
    // against its line (false) that is asked for false compares equal and gets the with-line mask.
    const int32_t mask = IsAlignedWithTrackLine() == aligned ? MOTracksideNativesLocal::kPermitWithLine
                                                             : MOTracksideNativesLocal::kPermitAgainstLine;
    // Owned here until it is moved into the script object; with no host to make one, the permit is
    // destroyed on return.
    std::unique_ptr<GamePermit> permit(line ? line->RequestPermit(requester->nodeId, mask) : nullptr);
    TrackScriptHost* host = TrackScriptNatives::GetHost();
    stack->PushNewNativeObject(permit && host ? host->MakePermitObject(std::move(permit)) : nullptr, nullptr);
}

void MOTrackside::NativeReEnter(GSRuntime::GSStack* stack)
{
    // Without a detector the answer is false and the argument is not read.
    TriggerBase* trigger = GetTrigger();
    stack->PushInt(trigger && trigger->ReEnter(GSRuntime::GSNativeArgInt(stack, 1)) ? 1 : 0);
}

void MOTrackside::NativeInnerReEnter(GSRuntime::GSStack* stack)
{
    TriggerBase* trigger = GetTrigger();
    stack->PushInt(trigger && trigger->InnerReEnter(GSRuntime::GSNativeArgInt(stack, 1)) ? 1 : 0);
}

void MOTrackside::NativeGetSignalState(GSRuntime::GSStack* stack)
{
    stack->PushInt(m_signalState);
}

void MOTrackside::NativeGetSignalStateEx(GSRuntime::GSStack* stack)
{
    stack->PushInt(int64_t(m_signalStateEx));
}

void MOTrackside::NativeGetTrack(GSRuntime::GSStack* stack)
{
    TrackStretch* stretch = GetAttachedStretch();
    TrackGraphLine* line = stretch ? stretch->EnsureGraphLine() : nullptr;
    // The line's script object comes from ObjectOf and is pushed with PushNativeObject; permits
    // and searches, made for the call, use PushNewNativeObject.
    stack->PushNativeObject(line ? TrackScriptNatives::ObjectOf(line) : nullptr, nullptr);
}

void MOTrackside::NativeGetSpeedLimit(GSRuntime::GSStack* stack)
{
    // 0 stands for no limit: GetSpeedLimit tests the flag first, so a value left in the parameters
    // does not show.
    stack->PushFloat(GetSpeedLimit());
}

void MOTrackside::NativeSetSpeedLimit(GSRuntime::GSStack* stack)
{
    SetSpeedLimit(GSRuntime::GSNativeArgFloat(stack, 1));
}

void MOTrackside::NativeBeginTrackSearch(GSRuntime::GSStack* stack)
{
    // A copy, so that reversing the start of the search leaves the object's own facing alone.
    Trackpos start = m_trackpos;
    if (GSRuntime::GSNativeArgInt(stack, 1) == 0 && start.GetStretch())
        start.Reverse();
    TrackScriptHost* host = TrackScriptNatives::GetHost();
    stack->PushNewNativeObject(host ? host->MakeTrackSearchObject(start, this) : nullptr, nullptr);
}

void MOTrackside::NativeGetIsSearchLimit(GSRuntime::GSStack* stack)
{
    stack->PushInt(HasFlagBit(MOTracksideSpecParams::kBitSearchLimit) ? 1 : 0);
}

void MOTrackside::NativeNotifyTrackGraphObservers(GSRuntime::GSStack*)
{
    NotifyTrackGraphObservers(this);
}

void MOTrackside::NativeGetTrackBumpPitchAngle(GSRuntime::GSStack* stack)
{
    stack->PushFloat(m_bumpPitch * MOTracksideNativesLocal::kDegreesPerRadian);
}

void MOTrackside::NativeGetTrackBumpRollAngle(GSRuntime::GSStack* stack)
{
    stack->PushFloat(m_bumpRoll * MOTracksideNativesLocal::kDegreesPerRadian);
}

void MOTrackside::NativeSetTrackBumpAngles(GSRuntime::GSStack* stack)
{
    // Degrees are passed on as they are, since SetTrackBumpAngles takes degrees; converting here
    // as the getters do would scale them twice.
    SetTrackBumpAngles(GSRuntime::GSNativeArgFloat(stack, 1), GSRuntime::GSNativeArgFloat(stack, 2));
}
