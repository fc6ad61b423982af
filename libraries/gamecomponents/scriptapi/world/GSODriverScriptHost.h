#pragma once

#include "script/DriverScriptNatives.h"

// What the "DriverCharacter" and "DriverCommands" natives reach of a world's
// scripts: an order a script hands a driver ("DriverScheduleCommand" object)
// is kept as a GSOScheduleCommand of the calling script's world (its thread
// is the world's), executed with the world's drivers' script objects; the
// command that made it is the one its script's GetDriverCommand names. A
// driver's queue is the calling world's one object of it
// (GSODriverQueueObject::ForQueue); a map object is the object placed in the
// world behind the script object (a vehicle among them is the train's
// vehicle); a destination is a map object of the kind the call names (an
// industry, a vehicle or an object on the track) that stands on the track;
// KUIDs are the context's "KUID" objects (GSOKUID). Single player: every
// restricted call is allowed.
//
// Called on a world's thread from the natives; holds no state, no lock.
class GSODriverScriptHost final : public DriverScriptHost
{
public:
    // True for a null object (no vehicle) and for a placed object (its
    // vehicle, or null when it is none); false for other game objects.
    bool GetMapObject(GSRuntime::GSObjectReference* object, TrainVehicle*& vehicle) override;
    // The vehicle's own script object (null when the vehicle is no placed object).
    GSRuntime::GSObjectReference* GetVehicleObject(TrainVehicle& vehicle) override;
    // Null for an object of another kind or one that stands on no track.
    TrackObject* GetDestination(GSRuntime::GSObjectReference* object, DestinationClass cls) override;
    // Null for a null object, one that is no "DriverScheduleCommand" or a call off a world's thread.
    DriverScheduleCommandRef GetScheduleCommand(GSRuntime::GSObjectReference* object) override;
    GSRuntime::GSObjectReference* GetScheduleCommandObject(const DriverScheduleCommandRef& command) override;
    // Null without a queue, off a world's thread or without the class "DriverCommands".
    GSRuntime::GSObjectReference* GetQueueObject(const std::shared_ptr<DriverCommands>& queue) override;
    bool GetKUID(GSRuntime::GSObjectReference* object, KUID& kuid) override;
    // 0 off a world's thread or without the class "KUID".
    uint64_t NewKUIDObject(const KUID& kuid) override;
    bool CheckRestrictedCall(DriverScript*) override { return true; }
};
