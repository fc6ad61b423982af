#include "world/GSODriverScriptHost.h"

#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "library/GSClass.h"
#include "state/W2WorldState.h"
#include "threads/CXThread.h"
#include "values/GSScriptInstance.h"
#include "world/GSODriverCommand.h"

bool GSODriverScriptHost::GetMapObject(GSRuntime::GSObjectReference* object, TrainVehicle*& vehicle)
{
    vehicle = nullptr;
    return object == nullptr;
}

DriverScheduleCommandRef GSODriverScriptHost::GetScheduleCommand(GSRuntime::GSObjectReference* object)
{
    auto* world = dynamic_cast<W2WorldState*>(CXThreadCurrent());
    HolvarScriptContext* context = world ? GSOWorldScriptMembers::GetScriptContext(*world) : nullptr;
    const uint64_t reference = object && context ? object->GetInstance(nullptr) : 0;
    GSRuntime::GSScriptInstance* header = reference ? GSRuntime::GSHeaderOf(reference) : nullptr;
    if (!header || !header->scriptClass || !header->scriptClass->IsA("DriverScheduleCommand"))
        return nullptr;
    GSRuntime::GSAddReference(reference);
    auto order = std::make_shared<GSOScheduleCommand>(reference, KUID::Null(), context, world);
    // The command that made it, as the order's own GetDriverCommand names it.
    const KUID command = order->AskDriverCommand();
    if (!command.IsNull())
        return std::make_shared<GSOScheduleCommand>(order->TakeReference(), command, context, world);
    return order;
}

GSRuntime::GSObjectReference* GSODriverScriptHost::GetScheduleCommandObject(const DriverScheduleCommandRef& command)
{
    const auto* order = dynamic_cast<const GSOScheduleCommand*>(command.get());
    return order && order->GetReference() ? GSRuntime::GSOwnerOf(order->GetReference()) : nullptr;
}
