#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kuid/KUID.h"

class CXStream;
class DriverScheduleCommand;
class DriverScript;
class TagContainer;

// A live driver command: the scripted object of a "drivercommand" asset that
// offers one kind of order. The script layer makes them; tests make their own.
class DriverCommand
{
public:
    virtual ~DriverCommand() = default;
    // The asset's KUID, kept from creation (also once the spec is gone).
    virtual KUID GetKUID() const = 0;
    // Its script made an instance (a command without one is never kept).
    virtual bool HasScriptInstance() const = 0;
    // A schedule entry for a driver (null: none) from properties.
    virtual std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer& properties) = 0;
    // The spec's "supports-null-driver-character": the command offers orders with no driver.
    virtual bool SupportsNullDriver() const { return false; }
    // "$void@DriverCommand::AddCommandMenuItem(DriverCharacter,Menu)" for the
    // driver (null: none) and the order menu's script object.
    virtual void AddCommandMenuItem(DriverScript* /*driver*/, void* /*menu*/) {}
};

// Makes the command of an asset; null when the asset is no driver command.
using DriverCommandFactory = std::function<std::shared_ptr<DriverCommand>(const KUID&)>;

// The driver commands a session offers, oldest first, each at most once, and
// the game's switch for replicating drivers' order lists. A replication node
// of its own: the server sends the list (level 2) to every other player.
//
// World thread only; no lock.
class DriverCommandList
{
public:
    static constexpr uint32_t kServerToOthers = 4097;

    explicit DriverCommandList(DriverCommandFactory factory) : m_factory(std::move(factory)) {}

    // The command of the asset: the one held, else a new one (kept only when
    // its script made an instance); null when none can be had.
    std::shared_ptr<DriverCommand> AddCommand(const KUID& kuid);
    std::shared_ptr<DriverCommand> FindCommand(const KUID& kuid) const;
    void RemoveCommand(const std::shared_ptr<DriverCommand>& command);
    void Clear();
    const std::vector<std::shared_ptr<DriverCommand>>& GetCommands() const { return m_commands; }
    // The driver order menu's commands: all of them in the route editor,
    // those the driver's filter allows, and without a driver those that
    // offer orders with no driver.
    void AddMenuItems(DriverScript* driver, void* menu, bool inRouteEditor);

    bool GetAllowDriverOrderListReplication() const { return m_allow; }
    // Switching it off on a connected client clears the queues of the other
    // players' drivers (the callback does it).
    void SetAllowDriverOrderListReplication(bool allow);
    std::function<bool()> isConnectedClient;
    std::function<void()> clearRemoteDriversQueues;
    // Told on every change (the list's replication node marks itself for sending).
    std::function<void()> onChanged;

    bool IsRelevant(uint32_t kind, int32_t level) const { return kind == kServerToOthers && level == 2; }
    bool WriteReplicationData(uint32_t kind, int32_t level, CXStream& stream) const;
    bool SetReplicationData(uint32_t kind, int32_t level, CXStream& stream);
    // Set on every change until the manager sends the list.
    bool IsDirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = false; }

private:
    void MarkChanged();

    DriverCommandFactory m_factory;
    std::vector<std::shared_ptr<DriverCommand>> m_commands;
    bool m_allow = true;
    bool m_dirty = false;
};
