#pragma once

#include "text/ZelPString.h"

#include <cstdint>

namespace Zel {

class ParamList;

// A periodic service of the engine, stepped by the engine task list in order
// of ascending priority. Construction registers it with the list, destruction
// takes it off. Enable asks for it to run from the next pump on.
class Task
{
public:
    static constexpr uint8_t kEnabled = 1; // wants to run
    static constexpr uint8_t kActive = 2;  // in the run list
    static constexpr uint8_t kInitialised = 4;

    // Step results.
    static constexpr int32_t kKeepRunning = 0;
    static constexpr int32_t kFinished = 1; // leaves the run list
    static constexpr int32_t kStopAll = 2;  // stops the whole list

    Task(const PString& name, float priority, bool enabled);
    virtual ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    virtual const PString& GetName() const { return m_name; }
    // The base marks the task initialised.
    virtual bool Init(ParamList* settings);
    virtual void Shutdown() {}
    virtual int32_t Step(float elapsedSeconds);

    void Enable();
    void Disable();
    void SetInRunList(bool inList);

    float GetPriority() const { return m_priority; }
    uint8_t GetFlags() const { return m_flags; }
    bool IsEnabled() const { return (m_flags & kEnabled) != 0; }
    bool IsActive() const { return (m_flags & kActive) != 0; }
    bool IsInitialised() const { return (m_flags & kInitialised) != 0; }

    // The run list's links.
    Task* m_next = nullptr;
    Task* m_previous = nullptr;

protected:
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? uint8_t(m_flags | flag) : uint8_t(m_flags & ~flag); }

private:
    PString m_name;
    double m_lastUpdate;
    float m_priority;
    uint8_t m_flags;
};

// The engine log configured from the settings when the first pump applies it.
class LogTask final : public Task
{
public:
    LogTask();
    bool Init(ParamList* settings) override;
};

} // namespace Zel
