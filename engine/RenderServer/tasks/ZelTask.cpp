/*
 * Ties a task to the process-wide list: construction registers it, destruction removes it, and
 * Enable and Disable set a flag, then leave the linking to a later pump.
 */
#include "tasks/ZelTask.h"

#include "log/ZelLogChannel.h"
#include "system/ZelParamList.h"
#include "tasks/ZelTaskList.h"
#include "threads/ZelClock.h"

namespace Zel {

Task::Task(const PString& name, float priority, bool enabled)
    : m_name(name), m_lastUpdate(double(GetMilliseconds()) / 1000.0 - 1.0), m_priority(priority),
      m_flags(enabled ? kEnabled : 0)
{
    TaskList::Get().AddTask(this);
}

Task::~Task()
{
    TaskList::Get().RemoveTask(this);
}

bool Task::Init(ParamList*)
{
    SetFlag(kInitialised, true);
    return true;
}

int32_t Task::Step(float)
{
    return kKeepRunning;
}

void Task::Enable()
{
    SetFlag(kEnabled, true);
    TaskList::Get().ScheduleChange(this);
}

void Task::Disable()
{
    SetFlag(kEnabled, false);
    TaskList::Get().ScheduleChange(this);
}

void Task::SetInRunList(bool inList)
{
    SetFlag(kActive, inList);
}

// Starts disabled yet is still initialised, since the list runs Init on pending tasks before it
// looks at the enabled flag.
LogTask::LogTask() : Task(PString("Log"), 0.0f, false) {}

bool LogTask::Init(ParamList* settings)
{
    if (settings)
        LogInit(*settings);
    return Task::Init(settings);
}

} // namespace Zel
