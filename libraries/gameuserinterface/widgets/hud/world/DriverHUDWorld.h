#pragma once

#include "containers/TagContainer.h"
#include "element/IElement.h"

#include <cstdint>
#include <string>
#include <vector>

class DisplayInterface;
class DriverCommands;
class DriverScheduleCommand;
class DriverScript;
class TrainControls;
class TrainVehicle;

// What the driving HUD's elements (order menu, order bar, driver bar) read of
// their world and the few calls through which they change it. The driving
// module adapts its world state, replication manager and script layer to it;
// tests use a recording fake. Every default is what a single-player world
// without a driving module answers.
//
// World thread only; no lock.
class DriverHUDWorld
{
public:
    virtual ~DriverHUDWorld() = default;

    // Multiplayer: the replication manager is connected; the local player
    // owns the driver; this machine has authority over its node; the player
    // names the manager knows (any order); the owner of a driver ("": none);
    // a new owner ("": none; the server applies it).
    virtual bool IsMultiplayerConnected() const { return false; }
    virtual bool IsLocallyOwned(const DriverScript& /*driver*/) const { return true; }
    virtual bool HasAuthority(const DriverScript& /*driver*/) const { return true; }
    virtual std::vector<std::string> GetPlayerNames() const { return {}; }
    virtual std::string GetDriverOwner(const DriverScript& driver) const;
    virtual void SetDriverOwner(DriverScript& /*driver*/, const std::string& /*owner*/) {}

    // The driver whose own queue a command list is; null for a queue of no
    // driver (a test-track course, a script's list).
    virtual DriverScript* FindDriverOfCommands(const DriverCommands& /*commands*/) const { return nullptr; }
    // A queue was edited here by a machine without authority over its driver:
    // the change goes to the server, which applies and replicates it.
    virtual void OnCommandsEdited(DriverCommands& /*commands*/) {}

    // The driving module: present; its train-selection mode entered for a
    // driver (the driver hears the pick) and left; the world's editing state.
    virtual bool HasDrivingModule() const { return false; }
    virtual void EnterTrainSelectionMode(DriverScript& /*driver*/) {}
    virtual void LeaveTrainSelectionMode() {}
    virtual bool IsEditing() const { return false; }
    // The module's state (1: the HUD's driver bar stays away) and the
    // device form factor scripts read (2: no driver bar).
    virtual int32_t GetDrivingModuleState() const { return 0; }
    virtual int32_t GetDeviceFormFactor() const { return 0; }
    // The camera pointed at a train (the module's train selection) or at a
    // vehicle's object.
    virtual void FocusOnTrain(TrainControls& /*train*/) {}
    virtual void FocusOnVehicle(TrainVehicle& /*vehicle*/) {}

    // Drivers: the driver drives its own train (its train's active driver is
    // itself); its script's IsRunningCommand(); the world's driver list in
    // order, empty slots left out.
    virtual bool DrivesOwnTrain(const DriverScript& driver) const;
    virtual bool IsRunningCommand(DriverScript& driver) const;
    virtual std::vector<DriverScript*> GetDrivers() const { return {}; }

    // Vehicles: the map object id, a train vehicle's train script answering
    // HasTrainTimetable(), the hidden flag, names and train-vehicle kind.
    virtual uint32_t GetObjectId(const TrainVehicle& /*vehicle*/) const { return 0; }
    virtual bool HasTrainTimetable(const TrainVehicle& /*vehicle*/) const { return false; }
    virtual bool IsVehicleHidden(const TrainVehicle& /*vehicle*/) const { return false; }
    virtual bool IsTrainVehicle(const TrainVehicle& /*vehicle*/) const { return true; }
    virtual std::string GetDisplayName(const TrainVehicle& /*vehicle*/) const { return std::string(); }
    virtual std::string GetRunningNumber(const TrainVehicle& /*vehicle*/) const { return std::string(); }

    // Scripts: a message (major, minor) to the game object of an id, posted
    // from the driver's script object, or from the command list's when there
    // is no driver; the world's driver commands add their menu items to an
    // item list through a script menu object: those the driver (null: none)
    // may use, all of them while the world is being edited.
    virtual void PostScriptMessage(DriverScript* /*from*/, DriverCommands* /*list*/, uint32_t /*target*/,
                                   const std::string& /*major*/, const std::string& /*minor*/)
    {
    }
    virtual void AddDriverCommandItems(DriverScript* /*driver*/, TagContainer& /*items*/) {}
    // Whether the order menu offers an item of this id ("drive", "reverse",
    // "stop", "move-to-train", ...): a world whose drivers cannot carry one
    // out leaves it out rather than offer an item that does nothing.
    virtual bool OffersMenuItem(const std::string& /*id*/) const { return true; }

    // The text of a string-table key: the interface text tables, which log
    // a missing key and answer the key itself.
    virtual std::string GetText(const char* key) const;

    // Images the HUD draws but does not own: a command's icon, a driver's
    // portrait and a vehicle's thumbnail (size 32) over a local rectangle;
    // false when there is none to draw.
    virtual bool DrawCommandIcon(DisplayInterface& /*display*/, DriverScheduleCommand& /*command*/,
                                 const IRect2& /*rect*/, float /*alpha*/)
    {
        return false;
    }
    virtual bool DrawPortrait(DisplayInterface& /*display*/, DriverScript& /*driver*/, const IRect2& /*rect*/)
    {
        return false;
    }
    virtual bool DrawVehicleThumbnail(DisplayInterface& /*display*/, TrainVehicle& /*vehicle*/, const IRect2& /*rect*/)
    {
        return false;
    }
    // The application clock in seconds.
    virtual double Now() const;
};
