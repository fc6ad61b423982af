/*
 * Backs the script class "World" with native methods. RegisterNatives binds a table of signatures
 * to members of GSOWorld, and the static factory answers the context's request for its World
 * object with this one. A native reads its arguments from the script stack, asks or commands the
 * host, and pushes its answer. LoadScriptClasses has to come first, since the constructor and
 * RegisterStaticFactory bind nothing until the class is known. Messages run both ways: an incoming
 * Scenario/Quit asks the host to close the driver module, and a track click goes out to the
 * observer a script has chosen.
 */
#include "world/GSOWorld.h"

#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "context/GSContext.h"
#include "frame/GSORestrictedCall.h"
#include "kuids/GSOKUID.h"
#include "library/GSClass.h"
#include "library/GSFunction.h"
#include "library/GSMachine.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "stringtable/GSOStringTable.h"
#include "values/GSScriptInstance.h"
#include "world/GSOWorldHost.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using GSRuntime::GSStack;

namespace GSOWorldLocal {

// Null until LoadScriptClasses has found the class. It is atomic because ScriptClass reads it
// without a lock.
std::atomic<GSRuntime::GSClass*> g_worldClass{nullptr};
std::atomic<size_t> g_registered{0};

using Method = void (GSOWorld::*)(GSStack*);

// One row of the native table. The signature is the key under which the machine finds the method,
// written as return type, class, name and argument types, so overloads such as the CreateTrain
// ones need a row each.
struct Entry
{
    const char* signature;
    Method method;
};


// The class's natives in their fixed order.
const Entry kWorldNatives[] = {
    {"$bool@World::LoadMap(KUID)", &GSOWorld::NativeLoadMap},
    {"$bool@World::RestartSession()", &GSOWorld::NativeRestartSession},
    {"$bool@World::LoadSession(KUID)", &GSOWorld::NativeLoadSession},
    {"$bool@World::LoadMapTSO(Asset,string)", &GSOWorld::NativeEmpty},
    {"$Train@World::CreateTrain(KUID[],TrackMark,bool)", &GSOWorld::NativeCreateTrainAtMark},
    {"$Train@World::CreateTrain(KUID[],string,bool)", &GSOWorld::NativeCreateTrainAtNamedMark},
    {"$Train@World::CreateTrain(KUID[],Buildable,string,float,bool)", &GSOWorld::NativeCreateTrainOnBuildable},
    {"$Train@World::CreateTrain(KUID[],GSTrackSearch,bool)", &GSOWorld::NativeCreateTrainAtSearch},
    {"$void@World::DeleteVehicle(Vehicle)", &GSOWorld::NativeDeleteVehicle},
    {"$void@World::DeleteTrain(Train)", &GSOWorld::NativeDeleteTrain},
    {"$Train@World::GetCurrentTrain()", &GSOWorld::NativeGetCurrentTrain},
    {"$void@World::SetCamera(Train,int)", &GSOWorld::NativeSetCameraToTrain},
    {"$void@World::SetCamera(Vehicle,int)", &GSOWorld::NativeSetCameraToVehicle},
    {"$void@World::SetCamera(Junction)", &GSOWorld::NativeSetCameraToJunction},
    {"$bool@World::SetCamera(MapObject)", &GSOWorld::NativeSetCameraToObject},
    {"$MapObject@World::GetCameraTarget()", &GSOWorld::NativeGetCameraTarget},
    {"$void@World::SetCameraFlags(int)", &GSOWorld::NativeSetCameraFlags},
    {"$int@World::GetCameraFlags()", &GSOWorld::NativeGetCameraFlags},
    {"$void@World::SetCameraMode(int)", &GSOWorld::NativeSetCameraMode},
    {"$int@World::GetCameraMode()", &GSOWorld::NativeGetCameraMode},
    {"$void@World::UserSetCameraMode(int)", &GSOWorld::NativeUserSetCameraMode},
    {"$bool@World::UserSetCamera(GameObject)", &GSOWorld::NativeUserSetCamera},
    {"$float@World::GetGameTime()", &GSOWorld::NativeGetGameTime},
    {"$void@World::SetGameTime(float)", &GSOWorld::NativeSetGameTime},
    {"$int@World::GetGameYear()", &GSOWorld::NativeGetGameYear},
    {"$int@World::GetGameMonth()", &GSOWorld::NativeGetGameMonth},
    {"$int@World::GetGameDate()", &GSOWorld::NativeGetGameDate},
    {"$float@World::GetGameSeason()", &GSOWorld::NativeGetGameSeason},
    {"$void@World::SetGameDate(int,int,int)", &GSOWorld::NativeSetGameDate},
    {"$void@World::SetGameTimeRate(int)", &GSOWorld::NativeSetGameTimeRate},
    {"$int@World::GetWeatherType()", &GSOWorld::NativeGetWeatherType},
    {"$int@World::GetWeatherChangeability()", &GSOWorld::NativeGetWeatherChangeability},
    {"$void@World::SetWeather(int,int)", &GSOWorld::NativeSetWeather},
    {"$void@World::SetCameraAngle(float,float,float)", &GSOWorld::NativeSetCameraAngle},
    {"$float@World::GetCameraYaw()", &GSOWorld::NativeGetCameraYaw},
    {"$float@World::GetCameraPitch()", &GSOWorld::NativeGetCameraPitch},
    {"$float@World::GetCameraZoom()", &GSOWorld::NativeGetCameraZoom},
    {"$float@World::GetCameraPositionX()", &GSOWorld::NativeGetCameraPositionX},
    {"$float@World::GetCameraPositionY()", &GSOWorld::NativeGetCameraPositionY},
    {"$float@World::GetCameraPositionZ()", &GSOWorld::NativeGetCameraPositionZ},
    {"$ScenarioBehavior@World::CreateBehavior(KUID,Soup)", &GSOWorld::NativeCreateBehavior},
    {"$ScenarioBehavior[]@World::GetBehaviors()", &GSOWorld::NativeGetBehaviors},
    {"$GameObject[]@World::GetIndustryList()", &GSOWorld::NativeGetIndustryList},
    {"$Vehicle[]@World::GetVehicleList()", &GSOWorld::NativeGetVehicleList},
    {"$Train[]@World::GetTrainList()", &GSOWorld::NativeGetTrainList},
    {"$Signal[]@World::GetSignalList()", &GSOWorld::NativeGetSignalList},
    {"$TrackMark[]@World::GetTrackMarkList()", &GSOWorld::NativeGetTrackMarkList},
    {"$Trigger[]@World::GetTriggerList()", &GSOWorld::NativeGetTriggerList},
    {"$Junction[]@World::GetJunctionList()", &GSOWorld::NativeGetJunctionList},
    {"$MapObject[]@World::GetCameraTargetList()", &GSOWorld::NativeGetCameraTargetList},
    {"$DriverCharacter[]@World::GetDriverCharacterList()", &GSOWorld::NativeGetDriverCharacterList},
    {"$void@World::RemoveDriverCharacter(DriverCharacter)", &GSOWorld::NativeRemoveDriverCharacter},
    {"$DriverCharacter@World::AddDriverCharacter(Asset)", &GSOWorld::NativeAddDriverCharacter},
    {"$DriverCommand[]@World::GetDriverCommandList()", &GSOWorld::NativeGetDriverCommandList},
    {"$void@World::RemoveDriverCommand(DriverCommand)", &GSOWorld::NativeRemoveDriverCommand},
    {"$DriverCommand@World::AddDriverCommand(Asset)", &GSOWorld::NativeAddDriverCommand},
    {"$DriverCommand@World::FindDriverCommand(Asset)", &GSOWorld::NativeFindDriverCommand},
    {"$void@World::SetTargetObserver(GameObject)", &GSOWorld::NativeSetTargetObserver},
    {"$int@World::GetCurrentModule()", &GSOWorld::NativeGetCurrentModule},
    {"$float@World::GetTimeElapsed()", &GSOWorld::NativeGetTimeElapsed},
    {"$StringTable@World::GetStringTable()", &GSOWorld::NativeGetStringTable},
    {"$void@World::SetLayerVisible(string,bool)", &GSOWorld::NativeSetLayerVisible},
    {"$bool@World::IsLayerVisible(string)", &GSOWorld::NativeIsLayerVisible},
    {"$int@World::GetLayerType(string)", &GSOWorld::NativeGetLayerType},
    {"$string[]@World::GetLayerList(int)", &GSOWorld::NativeGetLayerList},
    {"$Asset@World::GetCurrentProfile()", &GSOWorld::NativeGetCurrentProfile},
    {"$void@World::SetLegacyAllowDriverlessTrains(bool)", &GSOWorld::NativeSetLegacyAllowDriverlessTrains},
    {"$bool@World::IsAssetRestrictionInEffect()", &GSOWorld::NativeIsAssetRestrictionInEffect},
    {"$bool@World::SetWorldEditModeEnabled(int,bool)", &GSOWorld::NativeSetWorldEditModeEnabled},
    {"$void@World::CancelCurrentEditingMode()", &GSOWorld::NativeCancelCurrentEditingMode},
    {"$bool@World::UpdatePositionToGroundHeight(WorldCoordinate)", &GSOWorld::NativeUpdatePositionToGroundHeight},
    {"$bool@World::UpdatePositionToSurfaceHeight(WorldCoordinate)", &GSOWorld::NativeUpdatePositionToSurfaceHeight},
    {"$string@World::GetLocalPlayerName()", &GSOWorld::NativeGetLocalPlayerName},
    {"$float@World::PlaySound(Asset,string,float,float,float,GameObject,string,bool)", &GSOWorld::NativePlaySound},
    {"$string[]@World::GetPlannerSavedConsistList()", &GSOWorld::NativeGetPlannerSavedConsistList},
    {"$Soup@World::GetPlannerSavedConsist(string)", &GSOWorld::NativeGetPlannerSavedConsist},
};

// Adding or removing a row without changing kNativeCount in the class stops the build here.
static_assert(sizeof kWorldNatives / sizeof kWorldNatives[0] == GSOWorld::kNativeCount);

// A script bool travels on the stack as an int, 1 or 0.
void PushBool(GSStack* stack, bool value)
{
    stack->PushInt(value ? 1 : 0);
}

} // namespace GSOWorldLocal

// Sets up in a fixed order: message ids, script instance, router. Without a world none of these is
// set up; without a router the object can still get its instance but takes part in no messages.
GSOWorld::GSOWorld(GSOWorldHost& host, GSRuntime::GSContext* world) : m_host(host)
{
    GSRouter* router = world ? world->router : nullptr;
    if (router) {
        m_scenarioId = router->InternMessageName("Scenario");
        m_quitId = router->InternMessageName("Quit");
    }
    // The class is no GameObject in script: the instance binds as that of a
    // plain object.
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && world)
        GSObject::SetScriptClass(cls, world);
    // Joined last, so that the ids and the instance are in place before a message can arrive. The
    // node is added before it subscribes under its own name in the router.
    if (router) {
        router->AddNode(this);
        router->Subscribe(this, m_scenarioId);
    }
}

// Gives back the count held on the observer, then takes this object out of the context's static
// slot so that the slot does not point at a destroyed world.
GSOWorld::~GSOWorld()
{
    if (m_targetObserver)
        GSRuntime::GSReleaseReference(m_targetObserver);
    m_targetObserver = 0;
    ForgetStaticSlot();
}

void GSOWorld::ForgetStaticSlot()
{
    // An object that was never bound has no context and therefore no slot to clear.
    if (context)
        context->ForgetStaticObject(ScriptClass(), this);
}

// The machine is shared by the whole program, so the table is entered once, however many worlds
// are made and on whichever threads.
void GSOWorld::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const GSOWorldLocal::Entry& e : GSOWorldLocal::kWorldNatives) {
            // A signature the machine already has keeps its present native. It is not counted
            // either, so CountRegistered can be lower than kNativeCount.
            if (machine.FindNative("World", e.signature))
                continue;
            machine.AddNative(new GSRuntime::GSCPPNativeFunction<GSOWorld>("World", e.signature, e.method));
            ++GSOWorldLocal::g_registered;
        }
    });
}

size_t GSOWorld::CountRegistered()
{
    return GSOWorldLocal::g_registered.load();
}

bool GSOWorld::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("world.gsl", "World", cls);
    // Stored even when the lookup fails, so a failed reload does not leave the class of an earlier
    // load in place.
    GSOWorldLocal::g_worldClass.store(cls);
    return found;
}

GSRuntime::GSClass* GSOWorld::ScriptClass()
{
    return GSOWorldLocal::g_worldClass.load();
}

// Lets the context ask for the World object instead of making one. The factory captures this
// object, so it may be asked only while the world lives.
void GSOWorld::RegisterStaticFactory()
{
    if (!context || !ScriptClass())
        return;
    context->RegisterStaticClassFactory(ScriptClass(), [this](GSRuntime::GSClass*, GSRuntime::GSContext*) {
        // The context keeps the count it is handed; the world keeps its own.
        if (instance)
            GSRuntime::GSAddReference(instance);
        return static_cast<GSRuntime::GSObject*>(this);
    });
}

// Returns true when the message was dealt with. The base class goes first; after it, only
// Scenario/Quit is of interest here.
bool GSOWorld::HandleMessage(GSRuntime::GSMessage* message)
{
    if (GSGameObject::HandleMessage(message))
        return true;
    // Id 0 means that no router gave out the names. Without that test, a message with both ids 0
    // would match the unset ids and pass for a quit.
    if (!message || m_scenarioId == 0 || message->major != m_scenarioId || message->minor != m_quitId)
        return false;
    // A quit that comes with no driver module running, or where restricted calls are refused, is
    // reported as unhandled.
    if (!m_host.IsDriverModuleRunning() || !Allowed())
        return false;
    m_host.RequestCloseDriverModule();
    return true;
}

// Remembers the place and tells the observer, if there is one. The position is stored first, so it
// is up to date even when nobody is told.
void GSOWorld::OnTrackClicked(const Trackpos& position)
{
    m_lastClickedTrack = position;
    if (!m_targetObserver)
        return;
    // The count held on the reference keeps its header readable, but the object behind it may be
    // gone or be no game object; observer is then null and no message is sent.
    auto* observer = dynamic_cast<GSRuntime::GSGameObject*>(GSRuntime::GSHeaderOf(m_targetObserver)->owner);
    GSRuntime::GSNode* track = observer ? m_host.GetRailTrackNode(position) : nullptr;
    if (!track)
        return;
    // The message is sent from the track's node to the observer's node, so the script sees the
    // clicked track as the sender.
    if (GSRuntime::GSMessage* message = track->RequestMessageByName("Track", "LeftClick", observer->nodeId, 0)) {
        track->PostMessage(message);
        // Drops this method's own count, after the post.
        message->Release();
    }
}

// The gate in front of natives that restricted callers may not use. A native that is refused
// returns at once and pushes no value.
bool GSOWorld::Allowed() const
{
    return GSOCheckRestrictedCall(m_host.GetReplicationRoles(), nullptr, true);
}

// Answers whether the host can load the KUID as a route. A missing, wrong or null argument pushes
// nothing, which differs from pushing false.
void GSOWorld::NativeLoadMap(GSStack* stack)
{
    if (!Allowed())
        return;
    GSOKUID* kuid = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, kuid, true) || !kuid)
        return;
    GSOWorldLocal::PushBool(stack, m_host.LoadsAsRoute(kuid->Value()));
}

void GSOWorld::NativeRestartSession(GSStack* stack)
{
    if (!Allowed())
        return;
    KUID held;
    // Both conditions are needed: a running driver module, and a held spec that names the session
    // to reload. If one fails, the script gets false and nothing is posted.
    if (!m_host.IsDriverModuleRunning() || !m_host.GetHeldSpec(held))
        return GSOWorldLocal::PushBool(stack, false);
    // Both jobs run on the world thread after this step, the reload first.
    const bool posted = m_host.PostCommand({GSOWorldCommand::Kind::ReloadSession, held}) &&
                        m_host.PostCommand({GSOWorldCommand::Kind::LoadDriverUserInterface, KUID::Null()});
    // True only if both jobs were posted. A failed first post skips the second; a failed second
    // post gives false although the reload is already posted.
    GSOWorldLocal::PushBool(stack, posted);
}

// A valid KUID gets false whatever the check finds; a refused call or a bad argument pushes
// nothing.
void GSOWorld::NativeLoadSession(GSStack* stack)
{
    if (!Allowed())
        return;
    GSOKUID* kuid = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, kuid, false))
        return;
    // The session is checked, never loaded from here.
    m_host.LoadsAsSession(kuid->Value());
    GSOWorldLocal::PushBool(stack, false);
}

// Chooses the object that OnTrackClicked tells about clicks, replacing the one before. A null
// argument is accepted and clears the observer; an argument of the wrong type leaves the present
// one.
void GSOWorld::NativeSetTargetObserver(GSStack* stack)
{
    GSRuntime::GSGameObject* observer = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, observer, true))
        return;
    if (m_targetObserver)
        GSRuntime::GSReleaseReference(m_targetObserver);
    // The script reference is kept, not the object's pointer, so the object may go before the
    // world does. An object without an instance gives 0, which means no observer.
    m_targetObserver = observer ? observer->instance : 0;
    if (m_targetObserver)
        GSRuntime::GSAddReference(m_targetObserver);
}

void GSOWorld::NativeGetCurrentModule(GSStack* stack)
{
    // The driver module is asked first, so it decides the answer if both run: driver gives 2,
    // editor alone gives 1, neither gives 0.
    stack->PushInt(m_host.IsDriverModuleRunning() ? 2 : m_host.IsEditorModuleRunning() ? 1 : 0);
}

void GSOWorld::NativeGetTimeElapsed(GSStack* stack)
{
    stack->PushFloat(float(m_host.GetElapsedSessionTime()));
}

void GSOWorld::NativeGetStringTable(GSStack* stack)
{
    auto* table = new GSOStringTable(context, m_host.GetSessionStringTable(), TagContainer());
    // Without an instance there is no reference to push, so the table is deleted here and the
    // script gets no value.
    if (!table->instance) {
        delete table;
        return;
    }
    // The table's only count passes to the script.
    stack->PushValue(table->instance);
}

void GSOWorld::NativeGetCurrentProfile(GSStack* stack)
{
    KUID held;
    // This is the same held spec that RestartSession reloads. Without one, or without a script
    // asset for it, nothing is pushed.
    if (!m_host.GetHeldSpec(held))
        return;
    if (const uint64_t asset = GSOAsset::ScriptAsset(context, held))
        stack->PushValue(asset);
}

void GSOWorld::NativeSetLegacyAllowDriverlessTrains(GSStack* stack)
{
    if (!Allowed())
        return;
    // Only the low byte of the argument counts as the bool: 1 is true, while 256 has a low byte of
    // 0 and is false.
    m_host.SetLegacyAllowDriverlessTrains((GSRuntime::GSNativeArgInt(stack, 1) & 0xff) != 0);
}

void GSOWorld::NativeIsAssetRestrictionInEffect(GSStack* stack)
{
    GSOWorldLocal::PushBool(stack, m_host.IsAssetRestrictionInEffect());
}

// Switches a set of edit modes on or off and then reads the state back, so the answer reflects
// what the host's modes accepted, not what was asked.
void GSOWorld::NativeSetWorldEditModeEnabled(GSStack* stack)
{
    GSOWorldEditModes* modes = m_host.GetEditModes();
    // A host without edit modes cannot switch one, so the answer is false whichever way was asked.
    if (!modes)
        return GSOWorldLocal::PushBool(stack, false);
    const uint32_t bits = uint32_t(GSRuntime::GSNativeArgInt(stack, 1));
    const bool enable = (GSRuntime::GSNativeArgInt(stack, 2) & 0xff) != 0;
    modes->SetEditModeEnabled(bits, enable);
    // True when every asked bit is on. With bits 6 and only 2 enabled afterwards, 2 & 6 is 2 and
    // not 6: enabling then answers false, and disabling answers true because not all of the bits
    // are still on.
    const bool allOn = (modes->GetEnabledEditModes() & bits) == bits;
    GSOWorldLocal::PushBool(stack, enable ? allOn : !allOn);
}

void GSOWorld::NativeCancelCurrentEditingMode(GSStack*)
{
    // A host without edit modes has nothing to cancel, so the call passes without effect.
    if (GSOWorldEditModes* modes = m_host.GetEditModes())
        modes->SetCurrentEditMode(0, true);
}

void GSOWorld::NativeGetLocalPlayerName(GSStack* stack)
{
    stack->PushStringObject(context, m_host.GetLocalPlayerName());
}

// Bound to LoadMapTSO in the table: the signature resolves to a native, but the call does nothing
// and pushes no value.
void GSOWorld::NativeEmpty(GSStack*) {}
