#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "commands/DriverCommands.h"
#include "kuid/KUID.h"

namespace GSRuntime {
class GSObjectReference;
}
class DriverCommands;
class DriverScript;
class TrackObject;
class TrainVehicle;

// What the "DriverCharacter" and "DriverCommands" natives need of the world's
// script layer: the script objects of vehicles, queues, orders and KUIDs they
// hand back, what the objects they are given stand for, and the multiplayer
// answers. Without a host the object natives answer null, objects given to
// them count as none and every call counts as allowed (a single-player world).
//
// Called on the world thread, from the natives, without the natives' lock.
class DriverScriptHost
{
public:
    virtual ~DriverScriptHost() = default;

    // The map object behind a "GameObject" argument; false when the object is
    // some other game object (null objects are none, and true).
    virtual bool GetMapObject(GSRuntime::GSObjectReference* object, TrainVehicle*& vehicle) = 0;
    virtual GSRuntime::GSObjectReference* GetVehicleObject(TrainVehicle& vehicle) = 0;
    // The destination behind an "Industry", "Vehicle" or "Trackside" argument;
    // null when the object is not of that class.
    enum class DestinationClass
    {
        Industry,
        Vehicle,
        Trackside
    };
    virtual TrackObject* GetDestination(GSRuntime::GSObjectReference* object, DestinationClass cls) = 0;
    // An order's script object as the queue keeps it, and back; null for none.
    virtual DriverScheduleCommandRef GetScheduleCommand(GSRuntime::GSObjectReference* object) = 0;
    virtual GSRuntime::GSObjectReference* GetScheduleCommandObject(const DriverScheduleCommandRef& command) = 0;
    // The script object of a queue (made and bound on first use).
    virtual GSRuntime::GSObjectReference* GetQueueObject(const std::shared_ptr<DriverCommands>& queue) = 0;
    // A "KUID" script object's KUID (false: not a KUID), and a new one's reference (one count).
    virtual bool GetKUID(GSRuntime::GSObjectReference* object, KUID& kuid) = 0;
    virtual uint64_t NewKUIDObject(const KUID& kuid) = 0;

    // The replication manager: a restricted call of the driver (null: one
    // with no node, only the server may make it); false refuses.
    virtual bool CheckRestrictedCall(DriverScript* driver) = 0;
    virtual bool HasReplicationManager() const { return false; }
    virtual bool HasAuthority(const DriverScript& /*driver*/) const { return true; }
    virtual bool SetNodeOwner(DriverScript& /*driver*/, const std::string& /*owner*/) { return false; }
    virtual std::string GetLocalPlayerName() const { return std::string(); }
};

// The natives of the script classes "DriverCharacter" (26) and
// "DriverCommands" (6), registered once with the script machine by their
// signature texts. "DriverCharacter" has six more that the installed class
// declares: the schedule calls a script makes of a driver
// (DriverBeginIssueSchedule, DriverDriveForever, DriverTurnAround(bool),
// DriverNullCommand, DriverIssueSchedule), each the driver's own schedule
// call (DriverScript::CallBeginIssueSchedule ...), so an order's script
// drives the train through the side that drives it; and
// AddDriverScheduleCommand(GSObject), the order named by the base class. The world's script layer binds each driver's and each
// queue's script object; a native called on an object bound to nothing
// fails as a native call, and a driver or queue that goes unbinds itself.
//
// Lock: the drivers' and the queues' bindings have a mutex each, held for a
// lookup or a change only.
class DriverScriptNatives
{
public:
    static constexpr size_t kDriverNativeCount = 26;
    static constexpr size_t kQueueNativeCount = 6;
    static constexpr size_t kInstalledNativeCount = 6;

    static void RegisterNatives();
    static size_t CountRegistered();
    static void SetHost(DriverScriptHost* host);

    static void Bind(GSRuntime::GSObjectReference* object, DriverScript* driver);
    static void Bind(GSRuntime::GSObjectReference* object, const std::shared_ptr<DriverCommands>& queue);
    static void Unbind(GSRuntime::GSObjectReference* object);
    static void UnbindTarget(const DriverScript* driver);
    static DriverScript* DriverOf(GSRuntime::GSObjectReference* object);
    static std::shared_ptr<DriverCommands> QueueOf(GSRuntime::GSObjectReference* object);
};
