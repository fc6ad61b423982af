#pragma once

#include "script/DriverScriptNatives.h"

// What the "DriverCharacter" and "DriverCommands" natives reach of a world's
// scripts: an order a script hands a driver ("DriverScheduleCommand" object)
// is kept as a GSOScheduleCommand of the calling script's world (its thread
// is the world's), executed with the world's drivers' script objects; the
// command that made it is the one its script's GetDriverCommand names. Map objects,
// destinations, queues and KUIDs are no script objects of this host's: they
// answer none, a game object given as a place counts as no map object.
// Single player: every restricted call is allowed.
//
// Called on a world's thread from the natives; holds no state, no lock.
class GSODriverScriptHost final : public DriverScriptHost
{
public:
    bool GetMapObject(GSRuntime::GSObjectReference* object, TrainVehicle*& vehicle) override;
    GSRuntime::GSObjectReference* GetVehicleObject(TrainVehicle&) override { return nullptr; }
    TrackObject* GetDestination(GSRuntime::GSObjectReference*, DestinationClass) override { return nullptr; }
    // Null for a null object, one that is no "DriverScheduleCommand" or a call off a world's thread.
    DriverScheduleCommandRef GetScheduleCommand(GSRuntime::GSObjectReference* object) override;
    GSRuntime::GSObjectReference* GetScheduleCommandObject(const DriverScheduleCommandRef& command) override;
    GSRuntime::GSObjectReference* GetQueueObject(const std::shared_ptr<DriverCommands>&) override { return nullptr; }
    bool GetKUID(GSRuntime::GSObjectReference*, KUID&) override { return false; }
    uint64_t NewKUIDObject(const KUID&) override { return 0; }
    bool CheckRestrictedCall(DriverScript*) override { return true; }
};
