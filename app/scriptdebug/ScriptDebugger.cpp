/*
 * Runs a script debugger from typed commands and two runtime hooks. The constructor takes the
 * print hook; the line hook is installed when a break, a step or a new breakpoint needs it.
 * Commands change the step mode, breakpoints and filter under m_mutex, and OnScriptLine reads them
 * for each reported line. A stop keeps the script's thread inside that hook until a command
 * resumes it. Locks nest with m_mutex first, then g_ownerMutex or the console's own mutex.
 */
#include "ScriptDebugger.h"

#include "interp/GSThread.h"
#include "library/GSFunction.h"
#include "text/ZelString.h"

#include <chrono>
#include <cstdio>
#include <thread>

using GSRuntime::GSThread;

namespace {

// Which debugger owns each runtime hook, so one destroyed removes only its own.
std::mutex g_ownerMutex;
ScriptDebugger* g_lineOwner = nullptr;
ScriptDebugger* g_printOwner = nullptr;

constexpr auto kPausePoll = std::chrono::milliseconds(100);

// Gives an empty name when there is no thread, no current function or no name, so callers can
// compare and print the result without a check.
std::string FunctionName(GSThread* thread)
{
    if (!thread)
        return {};
    GSRuntime::GSFunction* function = thread->stack.Function();
    return function && function->name ? function->name : "";
}

// The frame's offset from the stack's base in 64-bit slots, 0 when either pointer is null. A
// callee's frame has the larger offset, which is what the step modes compare.
uint64_t FramePosition(GSThread* thread, uint64_t* frame)
{
    return thread && frame ? uint64_t(frame - thread->stack.base) : 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string TrimLeft(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

// Word and rest at the first space; the rest loses its leading blanks.
void SplitWord(const std::string& text, std::string& word, std::string& rest)
{
    const size_t space = text.find(' ');
    if (space == std::string::npos) {
        word = text;
        rest.clear();
        return;
    }
    word = text.substr(0, space);
    rest = TrimLeft(text.substr(space + 1));
}

// An optional minus and digits only, of value 0 or more; empty is every line (-1).
bool ParseLine(const std::string& text, int32_t& line)
{
    if (text.empty()) {
        line = -1;
        return true;
    }
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value stays far from overflowing its 64 bits however long
        // the text: 2147483647 passes, 2147483648 is refused.
        if (value > INT32_MAX)
            return false;
    }
    if (text[0] == '-' && value != 0)
        return false;
    line = int32_t(value);
    return true;
}

// "<prefix><a> <b>": the error lines keep the space even when b is empty.
std::string Pair(const char* prefix, const std::string& a, const std::string& b)
{
    return prefix + a + " " + b;
}

std::string Describe(const char* prefix, const std::string& name, int32_t line)
{
    // A line of -1 is left out: "Main" with 12 ends in "Main : 12", with -1 in just "Main".
    char text[64];
    std::snprintf(text, sizeof text, " : %d", int(line));
    return std::string(prefix) + name + (line == -1 ? "" : text);
}

} // namespace

ScriptDebugger::ScriptDebugger()
{
    std::lock_guard<std::mutex> hold(g_ownerMutex);
    // The newest debugger takes the print hook over from an earlier one, whose destructor then
    // leaves it alone.
    g_printOwner = this;
    GSThread::SetTraceHook([this](GSThread* thread, uint64_t* frame, int32_t line, const char* text) {
        OnScriptPrint(thread, FramePosition(thread, frame), line, CXString(text ? text : ""));
    });
}

ScriptDebugger::~ScriptDebugger()
{
    std::lock_guard<std::mutex> hold(g_ownerMutex);
    if (g_printOwner == this) {
        GSThread::SetTraceHook(nullptr);
        g_printOwner = nullptr;
    }
    if (g_lineOwner == this) {
        GSThread::SetLineHook(nullptr);
        g_lineOwner = nullptr;
    }
}

int32_t ScriptDebugger::StepModeNow() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_stepMode;
}

void ScriptDebugger::Print(const std::string& line)
{
    AddTextLine(CXString(line.c_str()));
}

void ScriptDebugger::PrintUnknown(const std::string& word, const std::string& rest)
{
    Print(Pair("Error: Unknown command or bad parameters: ", word, rest));
}

// Safe to repeat: each call just makes this debugger the owner and sets the hook again. Callers
// hold m_mutex, so g_ownerMutex must never be held while taking m_mutex.
void ScriptDebugger::InstallLineHook()
{
    std::lock_guard<std::mutex> hold(g_ownerMutex);
    g_lineOwner = this;
    GSThread::SetLineHook([this](GSThread* thread, uint64_t* frame, int32_t line) {
        OnScriptLine(thread, FramePosition(thread, frame), line);
    });
}

void ScriptDebugger::RemoveLineHook()
{
    std::lock_guard<std::mutex> hold(g_ownerMutex);
    g_lineOwner = nullptr;
    GSThread::SetLineHook(nullptr);
}

void ScriptDebugger::ExecuteCommand(const CXString& text)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    std::string word, rest;
    SplitWord(TrimLeft(std::string(text.View())), word, rest);
    // Commands without parameters require this, so "step now" falls through to the unknown-command
    // error, while "step " with a trailing space still runs.
    const bool none = rest.empty();
    const char* const kNotPaused = "Error: Script execution is not currently paused";

    auto step = [&](int32_t mode) {
        if (!m_paused.load()) {
            Print(kNotPaused);
            return;
        }
        // Mode and hook are in place before the thread is let go, so its next line is judged by
        // the new mode. m_debuggedThread stays as it is, which keeps the step on the paused
        // thread.
        m_stepMode = mode;
        InstallLineHook();
        Resume();
    };

    if (word == "help") {
        for (const char* line :
             {"RuvoZeradu Debugger", "Available commands:", " * break", " * continue", " * backtrace", " * step",
              " * stepopcode", " * stepin", " * stepout", " * tracenatives [<bool>]", " * breakpoint add <line>",
              " * breakpoint delete <line>", " * breakpoint list", " * filteroutput <text>", " "})
            Print(line);
    } else if ((word == "break" || word == "pause") && none) {
        // With no thread singled out, the first one to report a line stops.
        m_debuggedThread = nullptr;
        m_stepMode = kStopNext;
        InstallLineHook();
    } else if ((word == "continue" || word == "resume") && none) {
        if (!m_paused.load()) {
            Print("Error: Script execution is not currently paused.");
            return;
        }
        // With no breakpoints left and the mode going back to kRun, nothing needs line reports;
        // otherwise the hook stays for the breakpoints.
        if (m_breakpoints.empty())
            RemoveLineHook();
        m_stepMode = kRun;
        m_debuggedThread = nullptr;
        Resume();
    } else if ((word == "bt" || word == "b" || word == "backtrace") && none) {
        if (!m_paused.load() || !m_debuggedThread) {
            Print(kNotPaused);
            return;
        }
        Zel::String trace;
        // The paused thread is waiting in OnScriptLine, so its stack holds still while it is
        // written out.
        m_debuggedThread->stack.WriteBacktrace(trace);
        Print(trace.Text());
    } else if ((word == "step" || word == "s") && none) {
        step(kStep);
    } else if (word == "stepopcode" && none) {
        step(kStopNext);
    } else if ((word == "stepin" || word == "si" || word == "i" || word == "in") && none) {
        step(kStepIn);
    } else if ((word == "stepout" || word == "so" || word == "o" || word == "out") && none) {
        step(kStepOut);
    } else if (word == "tracenatives") {
        // Without a value the command only reports the state. "YES" is lowered to "yes" and turns
        // tracing on; a value other than 1, yes or true turns it off.
        if (!rest.empty()) {
            std::string value = rest;
            for (char& c : value)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            GSThread::SetNativeTrace(value == "1" || value == "yes" || value == "true");
        }
        Print(CXString::Format("tracenatives: %d", GSThread::NativeTraceOn() ? 1 : 0).Text());
    } else if ((word == "breakpoint" || word == "bp" || word == "b") && !none) {
        // "b" gets here only with parameters; alone it was already taken as a backtrace.
        Breakpoints(rest);
    } else if (word == "filteroutput") {
        // An empty rest clears the filter, and all output passes again.
        m_filter = rest;
        Print("filtering output: " + m_filter);
    } else {
        PrintUnknown(word, rest);
    }
}

void ScriptDebugger::Breakpoints(const std::string& rest)
{
    std::string sub, arguments, name, lineText;
    SplitWord(rest, sub, arguments);
    // "add Main 12" splits into sub "add", name "Main" and line text "12"; "add Main" leaves the
    // line text empty, which ParseLine turns into -1, the whole function.
    SplitWord(arguments, name, lineText);
    int32_t line = -1;
    const bool validLine = ParseLine(lineText, line);
    // Neither paused nor stepping. Only then may deleting the last breakpoint drop the line hook,
    // since a step in progress still depends on it.
    const bool idle = !m_paused.load() && m_stepMode == kRun;

    if (sub == "add" || sub == "a") {
        if (!validLine) {
            Print(Pair("Error: Unknown command or bad parameters: breakpoint add ", name, lineText));
            return;
        }
        m_breakpoints.insert({name, line});
        Print(Describe("Breakpoint added: ", name, line));
        InstallLineHook();
    } else if (sub == "delete" || sub == "del" || sub == "d") {
        // Given a line as well, "all" is taken as a function's name.
        if ((name == "all" || name == "a") && lineText.empty()) {
            m_breakpoints.clear();
            if (idle)
                RemoveLineHook();
            Print("All breakpoints deleted.");
            return;
        }
        if (!validLine) {
            Print(Pair("Error: Unknown command or bad parameters: breakpoint add ", name, lineText));
            return;
        }
        // Name and line must both match: deleting "Main" removes the whole-function entry and
        // leaves "Main : 12" in place.
        if (!m_breakpoints.erase({name, line})) {
            Print("No matching breakpoint found.");
            return;
        }
        Print(Describe("Breakpoint deleted: ", name, line));
        if (m_breakpoints.empty() && idle)
            RemoveLineHook();
    } else if ((sub == "list" || sub == "l") && arguments.empty()) {
        for (const Breakpoint& b : m_breakpoints)
            Print(Describe(" breakpoint: ", b.first, b.second));
    } else {
        Print(Pair("Error: Unknown command or bad parameters: breakpoint ", sub, arguments));
    }
}

void ScriptDebugger::OnScriptLine(GSThread* thread, uint64_t framePosition, int32_t line)
{
    std::unique_lock<std::mutex> hold(m_mutex);
    // While one thread is being debugged, the others run on past breakpoints and steps.
    if (m_debuggedThread && m_debuggedThread != thread)
        return;
    const std::string name = FunctionName(thread);

    // A thread resumed from a stop passes the rest of that line's instructions
    // in that frame without meeting its breakpoint again.
    const bool same = framePosition == m_pausedFrame && line == m_pausedLine;
    // The hold ends as soon as the thread reports another line or frame, so a loop that comes back
    // to the line meets its breakpoint again.
    if (m_holdThread == thread && !same)
        m_holdThread = nullptr;
    bool stop = false;
    if (!m_breakpoints.empty() && m_holdThread != thread) {
        // The exact line is tried before the whole function. A report with line -1 skips this
        // test, as it would match the whole-function entry.
        if (line != -1 && m_breakpoints.count({name, line})) {
            Print(Describe("Reached breakpoint ", name, line));
            stop = true;
        } else if (m_breakpoints.count({name, -1})) {
            Print(Describe("Reached breakpoint ", name, -1));
            stop = true;
        }
    }
    if (!stop) {
        switch (m_stepMode) {
        case kRun:
            break;
        case kStepIn:
            // Any change of line or frame stops, so a called function is entered.
            stop = !same;
            break;
        case kStep:
            stop = framePosition <= m_pausedFrame && !same;
            break;
        case kStepOut:
            // Back in a caller: its frame lies below the paused one.
            stop = framePosition < m_pausedFrame;
            break;
        default:
            // kStopNext has no case of its own and lands here: it stops at the very next report,
            // even on the same line.
            stop = true;
            break;
        }
    }
    if (!stop)
        return;

    char where[64];
    std::snprintf(where, sizeof where, " : %d", int(line));
    Print("Script execution paused at " + name + where);
    m_debuggedThread = thread;
    m_holdThread = thread;
    // The frame and line of this stop are what the next step and the breakpoint hold compare
    // against.
    m_pausedFrame = framePosition;
    m_pausedLine = line;
    m_paused.store(true);
    // ExecuteCommand needs m_mutex to resume the script, so waiting with it held would never end.
    hold.unlock();
    // The script's thread sleeps here inside the hook and looks every 100 ms, so a resume can take
    // about that long to show.
    while (m_paused.load())
        std::this_thread::sleep_for(kPausePoll);
    Print("Script execution resumed.");
}

void ScriptDebugger::OnScriptPrint(GSThread* thread, uint64_t, int32_t line, const CXString& text)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    char number[32];
    std::snprintf(number, sizeof number, " : %d : ", int(line));
    const std::string entry = FunctionName(thread) + number + std::string(text.View());
    // The filter is a case-sensitive search of the whole entry, name and line included: for "Main
    // : 12 : hello", both "hello" and "Main : 12" let it through.
    if (m_filter.empty() || entry.find(m_filter) != std::string::npos)
        Print(entry);
}
