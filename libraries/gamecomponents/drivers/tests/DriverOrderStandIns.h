#pragma once

#include "commands/DriverCommandList.h"
#include "commands/DriverCommands.h"
#include "driver/DriverScript.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// Driver commands as their scripts would give them, for worlds that run no
// scripts: each command's orders do one thing when they begin. Drive-on
// drives forever, stop issues an empty schedule, turn turns round and
// drives on. The orders keep their settings; every begin is counted per
// command over all worlds (any thread).
namespace vosktest {

enum class StandInOrderKind
{
    kDriveOn,
    kStop,
    kTurn
};

class StandInOrdersBegun
{
public:
    static void Clear()
    {
        std::lock_guard<std::mutex> hold(Lock());
        Counts().clear();
    }
    static int32_t Count(const KUID& command)
    {
        std::lock_guard<std::mutex> hold(Lock());
        const auto found = Counts().find(command);
        return found == Counts().end() ? 0 : found->second;
    }
    static void Add(const KUID& command)
    {
        std::lock_guard<std::mutex> hold(Lock());
        ++Counts()[command];
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::map<KUID, int32_t>& Counts()
    {
        static std::map<KUID, int32_t> counts;
        return counts;
    }
};

class StandInOrder final : public DriverScheduleCommand
{
public:
    StandInOrder(const KUID& command, StandInOrderKind kind, const TagContainer& properties)
        : m_command(command), m_kind(kind), m_properties(properties)
    {
    }
    KUID GetCommandKUID() const override { return m_command; }
    TagContainer GetProperties() const override { return m_properties; }
    void SetProperties(const TagContainer& properties) override { m_properties = properties; }
    bool BeginExecute(DriverScript& driver) override
    {
        StandInOrdersBegun::Add(m_command);
        driver.CallBeginIssueSchedule();
        if (m_kind == StandInOrderKind::kTurn)
            driver.CallTurnAround(false);
        if (m_kind != StandInOrderKind::kStop)
            driver.CallDriveForever();
        driver.CallIssueSchedule();
        return true;
    }
    bool EndExecute(DriverScript&) override { return true; }

private:
    KUID m_command;
    StandInOrderKind m_kind;
    TagContainer m_properties;
};

class StandInCommand final : public DriverCommand
{
public:
    StandInCommand(const KUID& kuid, StandInOrderKind kind) : m_kuid(kuid), m_kind(kind) {}
    KUID GetKUID() const override { return m_kuid; }
    bool HasScriptInstance() const override { return true; }
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer& properties) override
    {
        return std::make_shared<StandInOrder>(m_kuid, m_kind, properties);
    }

private:
    KUID m_kuid;
    StandInOrderKind m_kind;
};

// The command of the kuid when the table names it, else none (a command
// the program cannot make).
inline std::shared_ptr<DriverCommand> MakeStandInCommand(const std::map<KUID, StandInOrderKind>& table,
                                                         const KUID& kuid)
{
    const auto found = table.find(kuid);
    if (found == table.end())
        return nullptr;
    return std::make_shared<StandInCommand>(kuid, found->second);
}

} // namespace vosktest
