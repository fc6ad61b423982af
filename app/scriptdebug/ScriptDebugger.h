#pragma once

#include "HolvarTextConsole.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace GSRuntime {
class GSThread;
}

// The script debugger's console: typed commands stop the running scripts at
// breakpoints or on demand, step them, print a paused thread's call stack,
// switch native-call tracing and filter the scripts' diagnostic output.
//
// It hooks into the script runtime: the print hook from construction on, the
// line hook only while breakpoints exist or a step mode is set (the hook runs
// before every instruction of every script thread, so it stays out otherwise).
// The hooks run on the script's own thread; a stop makes that thread wait in
// the line hook, polling the paused flag every 100 ms, until a command
// resumes it. Commands come on the main thread.
//
// Lock order: the debugger mutex, then the console mutex. The paused flag is
// read by the waiting thread without the mutex. A debugger is meant to live
// for the process: its hooks stay until another debugger replaces them; one
// destroyed removes the hooks it still owns and must have no script thread
// inside them.
class ScriptDebugger : public HolvarTextConsole
{
public:
    enum StepMode : int32_t
    {
        kRun = 0,
        kStopNext = 1, // at the next hook call of the debugged thread (any when none)
        kStepIn = 2,
        kStep = 3,
        kStepOut = 4,
    };

    // Installs this debugger's print hook, replacing any.
    ScriptDebugger();
    ~ScriptDebugger() override;

    void ExecuteCommand(const CXString& text) override;
    // The runtime's line hook: frame position is the innermost frame's place
    // on the thread's value stack (greater for deeper calls).
    virtual void OnScriptLine(GSRuntime::GSThread* thread, uint64_t framePosition, int32_t line);
    // The runtime's print hook: script exceptions and traced native calls.
    virtual void OnScriptPrint(GSRuntime::GSThread* thread, uint64_t framePosition, int32_t line, const CXString& text);

    bool IsPaused() const { return m_paused.load(); }
    int32_t StepModeNow() const;

private:
    using Breakpoint = std::pair<std::string, int32_t>; // -1: every line of the function

    void Print(const std::string& line);
    void PrintUnknown(const std::string& word, const std::string& rest);
    void Breakpoints(const std::string& rest);
    void InstallLineHook();
    void RemoveLineHook();
    void Resume() { m_paused.store(false); }

    mutable std::mutex m_mutex;
    std::atomic<bool> m_paused{false};
    int32_t m_stepMode = kRun;
    GSRuntime::GSThread* m_debuggedThread = nullptr;
    // The thread last stopped, until it leaves the paused frame and line.
    GSRuntime::GSThread* m_holdThread = nullptr;
    uint64_t m_pausedFrame = 0;
    int32_t m_pausedLine = 0;
    std::string m_filter;
    // Ordered by name (byte order), then line.
    std::set<Breakpoint> m_breakpoints;
};
