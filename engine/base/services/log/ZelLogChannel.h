#pragma once

#include <cstdarg>
#include <cstdint>

#include "text/ZelString.h"

namespace Zel {

class ParamList;

enum LogLevel : int32_t
{
    LogNone = 0,
    LogErr = 1,
    LogWarn = 2,
    LogDiag = 3,
    LogProg = 4,
};

// A named log channel with a level and output switches. A line is formatted
// once and goes to the registered sink (under the sink lock), to the debugger
// output (standard error here) when mono is on, and to the standard stream the
// settings chose. Write does not filter by level: callers compare first.
class LogChannel
{
public:
    // Output switches.
    static constexpr uint8_t OutputFile = 1;
    static constexpr uint8_t OutputMono = 2;
    static constexpr uint8_t OutputWindow = 8;
    // Format switches.
    static constexpr uint8_t FormatNewlines = 1;
    static constexpr uint8_t FormatDisplayModuleName = 2;

    void Write(int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void WriteV(int32_t level, const char* format, va_list args);

    const String& GetModuleName() const { return m_moduleName; }
    int32_t GetLevel() const { return m_level; }
    void SetLevel(int32_t level) { m_level = level; }
    uint8_t GetOutputs() const { return m_outputs; }
    void SetOutputs(uint8_t outputs) { m_outputs = outputs; }
    uint8_t GetFormat() const { return m_format; }
    void SetFormat(uint8_t format) { m_format = format; }

    // The error-level filter: the log is initialised, the level is at least
    // Err and some output is on.
    bool PassesErrorFilter() const;

private:
    friend LogChannel* GetLogChannel(const char* name);
    friend void LogInit(ParamList& settings);
    friend void LogShutdown();
    LogChannel() = default;
    ~LogChannel() = default;

    LogChannel* m_next = nullptr;
    LogChannel* m_previous = nullptr;
    String m_moduleName;
    String m_reserved;
    int32_t m_level = LogWarn;
    uint8_t m_outputs = OutputFile | OutputMono;
    uint8_t m_format = FormatNewlines;
};

// The channel of that module name (ignoring case), created with the defaults
// when there is none. Never null.
LogChannel* GetLogChannel(const char* name);
// Configures the log from the engine settings ("Log", "LogFlush",
// "LogDisplayModuleName", "LogStdOut", "LogStdErr") once; later calls do nothing.
void LogInit(ParamList& settings);
bool LogIsInitialised();

// Receives each emitted line; a call with a null text and length 0 asks it to flush.
using LogSink = void (*)(const char* text, uint32_t length);
void LogSetSink(LogSink sink);
void LogFlushSink();
// Clears the initialised flag and destroys every channel.
void LogShutdown();

// A warning line on the "Holvar" channel.
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A progress line (level Prog: what the program is doing, nothing wrong) and
// an error line (level Err: something failed) on the same channel. Like
// LogWarning they are not filtered by the channel's level.
void LogProgress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with a va_list; returns the message it wrote.
String LogWarningV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The two channels every process has.
LogChannel* ExceptionHandlerChannel();
LogChannel* HolvarChannel();

// Where the standard-stream copy of each line goes: 0 none, 1 standard output,
// 2 standard error.
int32_t LogGetStandardStream();

} // namespace Zel
