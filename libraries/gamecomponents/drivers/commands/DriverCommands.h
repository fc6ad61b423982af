#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

class CXStream;
class DriverCommands;
class DriverScript;

// The script object of one order ("DriverScheduleCommand"), as the queue and
// the driver see it: the KUID of the driver command asset that made it, its
// properties, and the script methods that execute it. The script layer wraps
// its objects in these; tests make their own. A method whose call cannot run
// (no instance, a failed call) answers false.
class DriverScheduleCommand
{
public:
    virtual ~DriverScheduleCommand() = default;
    // The null KUID when the command's spec is gone.
    virtual KUID GetCommandKUID() const = 0;
    virtual TagContainer GetProperties() const = 0;
    virtual void SetProperties(const TagContainer& properties) = 0;

    virtual bool HasScriptInstance() const { return true; }
    // SetDriverCharacter(driver), then BeginExecute(driver): the latter's answer.
    virtual bool BeginExecute(DriverScript& /*driver*/) { return false; }
    virtual bool UpdateExecute(DriverScript& /*driver*/) { return false; }
    virtual bool EndExecute(DriverScript& /*driver*/) { return false; }
    virtual bool FailExecute(DriverScript& /*driver*/) { return false; }
    // What the script's GetIcon() answered: a map object or a driver command
    // (with the KUID of its asset), or anything else.
    enum class IconAnswer
    {
        Other,
        MapObject,
        DriverCommand
    };
    virtual IconAnswer GetIcon(KUID& /*asset*/) { return IconAnswer::Other; }
    // False when the call fails or answers no string.
    virtual bool GetTooltip(std::string& /*text*/) { return false; }
};
using DriverScheduleCommandRef = std::shared_ptr<DriverScheduleCommand>;

// One queued order: a counted reference to its script object and the number
// it was given when queued. A copy shares the object and keeps the number;
// its icon and tooltip caches start empty.
struct DriverScheduleEntry
{
    DriverScheduleCommandRef command;
    uint32_t number = 0;

    DriverScheduleEntry() = default;
    DriverScheduleEntry(DriverScheduleCommandRef c, uint32_t n) : command(std::move(c)), number(n) {}
    DriverScheduleEntry(const DriverScheduleEntry& other) : command(other.command), number(other.number) {}
    DriverScheduleEntry& operator=(const DriverScheduleEntry& other)
    {
        command = other.command;
        number = other.number;
        iconCache.clear();
        tooltipCache.clear();
        tooltipTime = -1.0;
        return *this;
    }

    std::string iconCache;
    std::string tooltipCache;
    double tooltipTime = -1.0;
};

// A place in a queue that stays on the same entry while entries are inserted
// and removed before it; none once its entry goes. Owned by whoever embeds it.
class DriverCommandsPosition
{
public:
    DriverCommandsPosition() = default;
    // Attached only for an index of an existing entry.
    DriverCommandsPosition(DriverCommands& queue, int32_t index);
    DriverCommandsPosition(const DriverCommandsPosition& other);
    DriverCommandsPosition& operator=(const DriverCommandsPosition& other);
    ~DriverCommandsPosition();

    bool IsValid() const { return m_queue != nullptr; }
    DriverCommands* GetQueue() const { return m_queue; }
    int32_t GetIndex() const { return m_index; }
    // The entry it names; null when none.
    DriverScheduleEntry* GetEntry() const;
    void Reset();

private:
    friend class DriverCommands;
    void Attach(DriverCommands* queue, int32_t index);
    DriverCommands* m_queue = nullptr;
    int32_t m_index = -1;
};

// Told about a queue: its contents changed, its front entry is about to
// change and has changed, and it has orders again after being empty.
class DriverCommandsObserver
{
public:
    virtual ~DriverCommandsObserver();
    virtual void OnChanged(DriverCommands& /*queue*/) {}
    virtual void OnBeforeChange(DriverCommands& /*queue*/) {}
    virtual void OnAfterChange(DriverCommands& /*queue*/) {}
    virtual void OnCommandsAvailable(DriverCommands& /*queue*/) {}

private:
    friend class DriverCommands;
    DriverCommands* m_queue = nullptr;
};

// How a received order is made again: the world's command list finds the
// driver command of a KUID and lets it make an entry for the driver.
class DriverCommandMaker
{
public:
    virtual ~DriverCommandMaker() = default;
    virtual DriverScheduleCommandRef CreateScheduleCommand(const KUID& command, const TagContainer& properties) = 0;
};

// A driver's ordered queue of orders, front first: the front entry is the
// order being executed. Observers hear of every change, with the front's
// change announced before and after; positions follow their entries. The
// replication record (levels 0 and 6) carries the numbers, commands and
// properties of the entries; a peer's record is applied only once it has been
// read whole.
//
// World thread only; no lock.
class DriverCommands
{
public:
    DriverCommands();
    ~DriverCommands();
    DriverCommands(const DriverCommands&) = delete;
    DriverCommands& operator=(const DriverCommands&) = delete;

    void AddCommand(const DriverScheduleEntry& entry);
    // Before the entry at the position; an empty position appends.
    void InsertCommand(const DriverScheduleEntry& entry, const DriverCommandsPosition& position);
    void RemoveCommand(const DriverCommandsPosition& position);
    void Clear();
    void RotateFront();
    void PopFront();
    void SetInsertPosition(const DriverCommandsPosition& position) { m_insert = position; }
    const DriverCommandsPosition& GetInsertPosition() const { return m_insert; }
    void AddObserver(DriverCommandsObserver& observer);
    void RemoveObserver(DriverCommandsObserver& observer);

    // What the scripts' AddDriverScheduleCommand does: a new number, then the
    // insert position (used once) or the back.
    void QueueNew(DriverScheduleCommandRef command);
    // "ProceedToNextCommand": rotate with repeat, else pop.
    void ProceedToNextCommand();
    uint32_t TakeNumber() { return m_nextNumber++; }
    uint32_t GetNextNumber() const { return m_nextNumber; }
    void SetNextNumber(uint32_t n) { m_nextNumber = n; }
    bool GetRepeat() const { return m_repeat; }
    void SetRepeat(bool repeat) { m_repeat = repeat; }

    const std::vector<DriverScheduleEntry>& GetEntries() const { return m_entries; }
    std::vector<DriverScheduleEntry>& GetEntries() { return m_entries; }
    size_t Count() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }

    bool WriteReplicationData(int32_t level, CXStream& stream) const;
    bool SetReplicationData(int32_t level, CXStream& stream, DriverCommandMaker& maker);

private:
    friend class DriverCommandsPosition;
    void Attach(DriverCommandsPosition* p) { m_positions.push_back(p); }
    void Detach(DriverCommandsPosition* p);
    // Keep the positions on their entries: one inserted at, one removed from an index.
    void ShiftForInsert(int32_t index);
    void ShiftForRemove(int32_t index);
    void EraseAt(int32_t index);
    void InsertAt(int32_t index, const DriverScheduleEntry& entry);
    template <typename F>
    void Notify(F call);

    std::vector<DriverScheduleEntry> m_entries;
    DriverCommandsPosition m_insert;
    uint32_t m_nextNumber = 1;
    std::vector<DriverCommandsPosition*> m_positions;
    std::vector<DriverCommandsObserver*> m_observers;
    bool m_repeat = false;
};
