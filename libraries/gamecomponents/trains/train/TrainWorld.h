#pragma once

#include <cstdint>
#include <string>

class TrainControls;

// A driver seated in a vehicle of a train.
class TrainDriver
{
public:
    virtual ~TrainDriver() = default;
    virtual std::string GetName() const = 0;
    // The player who owns the driver in a multiplayer session.
    virtual std::string GetOwnerName() const { return std::string(); }
    virtual void OnBecameActiveDriver(TrainControls& /*train*/) {}
};

// What a train needs of its world: the layer table, the session and multiplayer
// state, the script calls and messages, and the list hooks. The world subsystem
// implements it; the defaults are a single-player world where every layer is
// shown and unlocked and no script runs.
class TrainWorld
{
public:
    enum class Caller
    {
        Local,
        ReplicationManager
    };

    virtual ~TrainWorld() = default;

    virtual bool IsLayerVisible(uint8_t /*layer*/) const { return true; }
    virtual bool IsLayerLocked(uint8_t /*layer*/) const { return false; }
    virtual bool IsMultiplayerConnected() const { return false; }
    virtual bool IsServer() const { return false; }
    virtual bool UsesSimplePhysics() const { return false; }
    virtual bool UnattendedTrainsDriveThemselves() const { return false; }
    // Calls a script method of the train by its signature text ("$bool@Train::IsBusy()");
    // false when there is no script instance or the call fails.
    virtual bool CallScriptBool(TrainControls& /*train*/, const char* /*signature*/, bool& /*result*/) { return false; }
    virtual bool CallScriptVoid(TrainControls& /*train*/, const char* /*signature*/) { return false; }
    // A message from the train: to itself, or to every listener of the major.
    virtual void PostMessage(TrainControls& /*train*/, const char* /*major*/, const char* /*minor*/, bool /*toSelf*/) {}
    virtual void OnTrainEntersList(TrainControls& /*train*/) {}
    virtual void OnTrainLeavesList(TrainControls& /*train*/) {}
};
