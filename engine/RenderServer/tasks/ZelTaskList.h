#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Zel {

class DynamicLibrary;
class ParamList;
class Task;

// The process-wide list of the engine's tasks. Each pump (Run) applies the
// pending activations, then steps every active task once in ascending
// priority, ending at the "Frame End" sentinel, which is never stepped.
// Run, StartList and StopList belong to the pumping thread. Tasks registered
// on other threads than the main one wait, under a lock, for the next pump;
// registration on the main thread, removal and enabling are the pumping
// thread's alone.
class TaskList
{
public:
    static TaskList& Get();
    // Deletes the process-wide list (the engine's exit routine, and tests).
    static void Destroy();

    void AddTask(Task* task);
    void RemoveTask(Task* task);
    void ScheduleChange(Task* task);

    void StartList(ParamList* settings);
    // One pump; false once the list has stopped.
    bool Run(float elapsedSeconds);
    void StopList();

    bool IsStarted() const { return (m_flags & kStarted) != 0; }
    bool IsStopRequested() const { return m_stopRequested; }
    // The active tasks in run order, "Frame End" last (for tests and the monitor).
    std::vector<Task*> RunOrder() const;
    Task* FindTask(const char* name) const;

    ~TaskList();

private:
    static constexpr uint8_t kStarted = 1;
    static constexpr uint8_t kChangesPending = 2;

    TaskList() = default;
    bool Start();
    void Stop();
    void TakeInCrossThreadAdditions();
    bool ApplyPendingChanges();
    void InsertByPriority(Task* task);
    void Unlink(Task* task);
    Task* PopFront();
    void PushBack(Task* task);
    void LoadWaveServer();
    void UnloadWaveServer();

    ParamList* m_settings = nullptr;
    uint8_t m_flags = 0;
    std::unique_ptr<Task> m_frameEnd;
    std::vector<Task*> m_registry;
    std::vector<Task*> m_pending;
    Task* m_head = nullptr;
    Task* m_tail = nullptr;
    uint32_t m_count = 0;
    std::vector<Task*> m_crossThread;
    std::mutex m_crossThreadLock;
    std::unique_ptr<DynamicLibrary> m_waveServer;
    bool m_stopRequested = false;
};

// The engine's process set-up: main thread, interned strings, processor
// detection, the task list, the log task and the exit routine. Safe to call
// again. EngineShutdown undoes it.
void EngineStartup();
void EngineShutdown();

} // namespace Zel
