/*
 * Translates between the script object references the driver natives pass around and the game's
 * own objects, in both directions. The kinds are told apart by dynamic_cast, so a null or foreign
 * object ends in a null or false answer instead of an error. Where a script context is needed it
 * is found anew from the current thread. Schedule commands are the part with ownership:
 * GetScheduleCommand wraps a counted script reference, and GetScheduleCommandObject goes back from
 * that wrapper to the script object.
 */
#include "world/GSODriverScriptHost.h"

#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "library/GSClass.h"
#include "state/W2WorldState.h"
#include "threads/CXThread.h"
#include "values/GSScriptInstance.h"
#include "world/GSODriverCommand.h"
#include "world/GSODriverQueueObject.h"
#include "kuids/GSOKUID.h"
#include "objects/MapKindBase.h"
#include "scenery/MOIndustry.h"
#include "trackside/MOTrackside.h"
#include "train/TrainVehicle.h"

namespace GSODriverScriptHostLocal {

// The calling world's script context (null off a world's thread).
HolvarScriptContext* CallingContext()
{
    // A dynamic_cast of null is null, so a thread without a CXThread and a thread of another kind
    // both end in the null answer.
    auto* world = dynamic_cast<W2WorldState*>(CXThreadCurrent());
    return world ? GSOWorldScriptMembers::GetScriptContext(*world) : nullptr;
}

} // namespace GSODriverScriptHostLocal

bool GSODriverScriptHost::GetMapObject(GSRuntime::GSObjectReference* object, TrainVehicle*& vehicle)
{
    // Cleared before the checks, so a caller that ignores a false answer still finds no stale
    // vehicle.
    vehicle = nullptr;
    if (!object)
        return true;
    // Two casts keep two answers apart: a placed industry gives true with a null vehicle, an
    // object that is not placed gives false.
    auto* placed = dynamic_cast<MapKindBase*>(object);
    if (!placed)
        return false;
    vehicle = dynamic_cast<TrainVehicle*>(placed);
    return true;
}

GSRuntime::GSObjectReference* GSODriverScriptHost::GetVehicleObject(TrainVehicle& vehicle)
{
    return dynamic_cast<MapKindBase*>(&vehicle);
}

TrackObject* GSODriverScriptHost::GetDestination(GSRuntime::GSObjectReference* object, DestinationClass cls)
{
    auto* placed = dynamic_cast<MapKindBase*>(object);
    if (!placed)
        return nullptr;
    // Stays false for a class value the switch does not name, which then answers null.
    bool ofClass = false;
    switch (cls) {
    case DestinationClass::Industry:
        ofClass = dynamic_cast<MOIndustry*>(placed) != nullptr;
        break;
    case DestinationClass::Vehicle:
        ofClass = dynamic_cast<TrainVehicle*>(placed) != nullptr;
        break;
    case DestinationClass::Trackside:
        // A vehicle that is also an MOTrackside is kept out here, so it counts as a destination
        // only when the call asks for a vehicle.
        ofClass = dynamic_cast<MOTrackside*>(placed) != nullptr && dynamic_cast<TrainVehicle*>(placed) == nullptr;
        break;
    }
    return ofClass ? dynamic_cast<TrackObject*>(placed) : nullptr;
}

GSRuntime::GSObjectReference* GSODriverScriptHost::GetQueueObject(const std::shared_ptr<DriverCommands>& queue)
{
    // The object is borrowed: the context's cache holds its count, so a caller that keeps it takes
    // one of its own.
    return GSODriverQueueObject::ForQueue(GSODriverScriptHostLocal::CallingContext(), queue);
}

bool GSODriverScriptHost::GetKUID(GSRuntime::GSObjectReference* object, KUID& kuid)
{
    const auto* given = dynamic_cast<const GSOKUID*>(object);
    // On false the caller's kuid is left as it was.
    if (!given)
        return false;
    kuid = *given;
    return true;
}

uint64_t GSODriverScriptHost::NewKUIDObject(const KUID& kuid)
{
    HolvarScriptContext* context = GSODriverScriptHostLocal::CallingContext();
    return context ? GSOKUID::NewReference(context, kuid) : 0;
}

DriverScheduleCommandRef GSODriverScriptHost::GetScheduleCommand(GSRuntime::GSObjectReference* object)
{
    auto* world = dynamic_cast<W2WorldState*>(CXThreadCurrent());
    HolvarScriptContext* context = world ? GSOWorldScriptMembers::GetScriptContext(*world) : nullptr;
    // Stays 0 without an object or a context, and the checks below then end in null before a count
    // is taken.
    const uint64_t reference = object && context ? object->GetInstance(nullptr) : 0;
    GSRuntime::GSScriptInstance* header = reference ? GSRuntime::GSHeaderOf(reference) : nullptr;
    if (!header || !header->scriptClass || !header->scriptClass->IsA("DriverScheduleCommand"))
        return nullptr;
    // This count belongs to the order made next; a null KUID stands in until the script has been
    // asked for its command.
    GSRuntime::GSAddReference(reference);
    auto order = std::make_shared<GSOScheduleCommand>(reference, KUID::Null(), context, world);
    // The command that made it, as the order's own GetDriverCommand names it.
    const KUID command = order->AskDriverCommand();
    // The order is made again with the command's KUID. TakeReference hands on the one count taken
    // above, so no second one is added.
    if (!command.IsNull())
        return std::make_shared<GSOScheduleCommand>(order->TakeReference(), command, context, world);
    return order;
}

GSRuntime::GSObjectReference* GSODriverScriptHost::GetScheduleCommandObject(const DriverScheduleCommandRef& command)
{
    // A null command, or one that is no GSOScheduleCommand, has no script object to give.
    const auto* order = dynamic_cast<const GSOScheduleCommand*>(command.get());
    return order && order->GetReference() ? GSRuntime::GSOwnerOf(order->GetReference()) : nullptr;
}
