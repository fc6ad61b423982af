#pragma once

#include <cstddef>
#include <cstdint>

#include "state/TrainTarget.h"

namespace GSRuntime {
class GSObjectReference;
}
class TrackGraphLine;
class TrackObject;
class TrainControls;
class TrainDriver;
class TrainVehicle;

// What the "Train" natives need of the world's script layer: the script
// objects of vehicles, drivers and map objects they hand back, what the
// objects they are given stand for, the replication manager's restricted-call
// check and the obsolete-function warning. Without a host the object natives
// answer null, objects given to them count as none, and every call counts as
// allowed (a single-player world).
//
// Called on the world thread, from the natives, without the natives' lock.
class TrainScriptHost
{
public:
    virtual ~TrainScriptHost() = default;
    // "Vehicle" (or "Locomotive") object of a vehicle, "DriverCharacter" of a driver,
    // "MapObject" of an object on the track; null when it has none.
    virtual GSRuntime::GSObjectReference* GetVehicleObject(TrainVehicle& vehicle) = 0;
    virtual GSRuntime::GSObjectReference* GetDriverObject(TrainDriver& driver) = 0;
    virtual GSRuntime::GSObjectReference* GetMapObject(TrackObject& object) = 0;
    // Only the server or the train's owner may change it; false refuses (the
    // manager reports why).
    virtual bool CheckRestrictedCall(TrainControls& train) = 0;
    // Logs a text once per text.
    virtual void WarnObsolete(const char* text) = 0;
    // An object argument as an autopilot target: a trackside object, a track
    // line or a junction (false when it is none of the kind), and a named
    // trigger of a buildable (false when it has no trigger of that name).
    enum class TargetKind
    {
        Trackside,
        Track,
        Junction
    };
    virtual bool GetTarget(GSRuntime::GSObjectReference* object, TargetKind kind, TrainTarget& target) = 0;
    virtual bool GetNamedTrigger(GSRuntime::GSObjectReference* buildable, const char* name, TrainTarget& target) = 0;
    // The track object of a trackside script object (track marks); null when it is none.
    virtual TrackObject* GetTracksideObject(GSRuntime::GSObjectReference* object) = 0;
    // The track line a permit refers to; null when it refers to something else.
    virtual TrackGraphLine* GetPermitLine(GSRuntime::GSObjectReference* permit) = 0;
};

// The natives of the script class "Train", registered once with the script
// machine by their signature texts. The world's script layer binds each
// train's script object to the train; a native called on an object that is
// bound to no train fails as a native call, and a train that goes unbinds
// itself.
//
// Lock: one mutex over the bindings, held for a lookup or a change only.
class TrainScriptNatives
{
public:
    static constexpr size_t kNativeCount = 82;

    static void RegisterNatives();
    static size_t CountRegistered();
    static void SetHost(TrainScriptHost* host);
    static TrainScriptHost* GetHost();

    static void Bind(GSRuntime::GSObjectReference* object, TrainControls* train);
    static void Unbind(GSRuntime::GSObjectReference* object);
    static void UnbindTarget(const TrainControls* train);
    static TrainControls* TrainOf(GSRuntime::GSObjectReference* object);
    static GSRuntime::GSObjectReference* ObjectOf(const TrainControls* train);
};
