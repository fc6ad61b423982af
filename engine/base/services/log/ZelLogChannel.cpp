/*
 * Builds log lines per channel and sends each to the outputs that are on. Channels sit in one
 * linked list, are made at the first request for their name and live until LogShutdown deletes
 * them. LogInit sets the start time and the global defaults, then applies the "Log" items to
 * single channels; lines written before it show time 0. The write functions all meet in
 * LogChannel::WriteV, which does not test the level: callers that want filtering ask
 * PassesErrorFilter first. The list and the sink each have their own lock.
 */
#include "log/ZelLogChannel.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

#include "time/CXClock.h"
#include "text/FormattedText.h"
#include "system/ZelParamList.h"
#include "system/ZelThreadId.h"

namespace Zel {

namespace {

// Both tables are indexed by the level as WriteV has limited it, so their order must follow the
// level constants.
const char kLevelMarks[] = " !?+-";
const char* const kLevelNames[] = {"None", "Err ", "Warn", "Diag", "Prog"};

// Every channel, in order of creation.
struct ChannelList
{
    std::mutex lock;
    LogChannel* first = nullptr;
    LogChannel* last = nullptr;
};

ChannelList& Channels()
{
    static ChannelList* list = new ChannelList; // lives to the end of the process
    return *list;
}

std::recursive_mutex& SinkLock()
{
    // Recursive because the sink runs under it: a sink that calls LogSetSink or logs would
    // otherwise block its own thread.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

std::atomic<bool> g_initialised{false};
std::atomic<int64_t> g_startNanos{0};
std::atomic<int32_t> g_standardStream{0};
// Touched only under SinkLock. LogShutdown leaves it installed.
LogSink g_sink = nullptr;
bool g_logFlush = true;
bool g_displayModuleName = true;
std::atomic<LogChannel*> g_exceptionHandler{nullptr};
std::atomic<LogChannel*> g_holvar{nullptr};

// The debugger output of this platform: standard error, one write per line so
// that lines of different threads do not interleave.
void DebuggerOutput(const char* text, size_t length)
{
    while (length > 0) {
        // write may take fewer bytes than asked, so the rest goes out in further calls; a failure
        // drops what is left.
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// One switch of a "Log" item: on without a value, with "=on" and with any
// value but "=off".
void ApplySwitch(LogChannel& channel, const String& field)
{
    const char* text = field.Text();
    const char* equals = std::strchr(text, '=');
    const size_t nameLength = equals ? static_cast<size_t>(equals - text) : std::strlen(text);
    // The compared text starts at the "=" itself: "file=OFF" turns the output off, "file=0" turns
    // it on.
    const bool on = !equals || strcasecmp(equals, "=off") != 0;
    auto is = [&](const char* name) {
        // Without the length test a shortened "fi" would match "file", as strncasecmp looks at
        // nameLength characters only.
        return std::strlen(name) == nameLength && strncasecmp(text, name, nameLength) == 0;
    };
    auto flip = [on](uint8_t bits, uint8_t bit) { return static_cast<uint8_t>(on ? (bits | bit) : (bits & ~bit)); };
    if (is("mono")) {
        channel.SetOutputs(flip(channel.GetOutputs(), LogChannel::OutputMono));
    } else if (is("window")) {
        channel.SetOutputs(flip(channel.GetOutputs(), LogChannel::OutputWindow));
    } else if (is("file")) {
        channel.SetOutputs(flip(channel.GetOutputs(), LogChannel::OutputFile));
    } else if (is("newlines")) {
        channel.SetFormat(flip(channel.GetFormat(), LogChannel::FormatNewlines));
    } else if (is("displaymodulename")) {
        channel.SetFormat(flip(channel.GetFormat(), LogChannel::FormatDisplayModuleName));
    }
}

// Takes an item apart at its colons: "Holvar:Warn:file=off" sets that channel's level, then clears
// its file output. A field that is neither a level nor a known switch changes nothing.
void ApplyItem(String item)
{
    String module = item.TakeToken(":");
    if (module.IsEmpty())
        return;
    // Creates the channel if need be, so the settings are waiting when the module first asks for
    // it.
    LogChannel* channel = GetLogChannel(module.Text());
    static const struct
    {
        const char* name;
        int32_t level;
    } kLevels[] = {{"Err", LogErr}, {"Warn", LogWarn}, {"Diag", LogDiag}, {"Prog", LogProg}, {"None", LogNone}};
    for (;;) {
        String field = item.TakeToken(":");
        if (field.IsEmpty())
            break;
        bool level = false;
        for (const auto& l : kLevels) {
            if (strcasecmp(field.Text(), l.name) == 0) {
                channel->SetLevel(l.level);
                level = true;
                break;
            }
        }
        if (!level)
            ApplySwitch(*channel, field);
    }
}

} // namespace

LogChannel* GetLogChannel(const char* name)
{
    if (!name)
        name = "";
    const size_t length = std::strlen(name);
    ChannelList& list = Channels();
    // Search and insertion share one hold; otherwise two threads could both miss a name and add it
    // twice.
    std::lock_guard<std::mutex> hold(list.lock);
    for (LogChannel* c = list.first; c; c = c->m_next) {
        if (c->m_moduleName.Length() == length && strncasecmp(c->m_moduleName.Text(), name, length) == 0)
            return c;
    }
    auto* c = new LogChannel;
    c->m_moduleName = String(name);
    // Channels made after LogInit get the global default here; its loop brings the earlier ones
    // into line.
    if (g_displayModuleName)
        c->m_format |= LogChannel::FormatDisplayModuleName;
    c->m_previous = list.last;
    if (list.last) {
        list.last->m_next = c;
    } else {
        list.first = c;
    }
    list.last = c;
    return c;
}

LogChannel* ExceptionHandlerChannel()
{
    LogChannel* c = g_exceptionHandler.load();
    // Two threads may both find null, but GetLogChannel gives them the same channel, so storing it
    // twice changes nothing.
    if (!c) {
        c = GetLogChannel("ExceptionHandler");
        g_exceptionHandler.store(c);
    }
    return c;
}

LogChannel* HolvarChannel()
{
    LogChannel* c = g_holvar.load();
    if (!c) {
        c = GetLogChannel("Holvar");
        g_holvar.store(c);
    }
    return c;
}

namespace {

// The start-up initialisers' channels.
struct StartupChannels
{
    StartupChannels()
    {
        // Made during static initialisation; after LogShutdown the two functions make them anew on
        // demand.
        ExceptionHandlerChannel();
        HolvarChannel();
    }
} g_startupChannels;

} // namespace

bool LogIsInitialised()
{
    return g_initialised.load();
}

int32_t LogGetStandardStream()
{
    return g_standardStream.load();
}

void LogInit(ParamList& settings)
{
    if (g_initialised.load())
        return;
    g_startNanos.store(CXClock::MonotonicNanos());
    settings.GetBool("LogFlush", g_logFlush, g_logFlush);
    settings.GetBool("LogDisplayModuleName", g_displayModuleName, g_displayModuleName);
    if (settings.Has("LogStdOut"))
        g_standardStream.store(1);
    // Tested second, so "LogStdErr" wins when both are present.
    if (settings.Has("LogStdErr"))
        g_standardStream.store(2);
    {
        // This block must close before ApplyItem runs, because GetLogChannel takes the same lock,
        // which is not recursive. It also comes first so that an item can override the module-name
        // default for its channel.
        ChannelList& list = Channels();
        std::lock_guard<std::mutex> hold(list.lock);
        for (LogChannel* c = list.first; c; c = c->m_next) {
            if (g_displayModuleName) {
                c->m_format |= LogChannel::FormatDisplayModuleName;
            } else {
                c->m_format &= static_cast<uint8_t>(~LogChannel::FormatDisplayModuleName);
            }
        }
    }
    if (settings.SetItemDelimiters("Log", ",")) {
        String item;
        while (settings.NextItem("Log", item))
            ApplyItem(item);
    }
    // Raised last: until here PassesErrorFilter answers false, whatever the channel's level.
    g_initialised.store(true);
}

bool LogChannel::PassesErrorFilter() const
{
    return g_initialised.load() && m_level >= LogErr && m_outputs != 0;
}

void LogChannel::Write(int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(level, format, args);
    va_end(args);
}

void LogChannel::WriteV(int32_t level, const char* format, va_list args)
{
    // A level outside the tables is shown as LogNone instead of indexing past them.
    const int32_t shown = level >= LogNone && level <= LogProg ? level : LogNone;
    const int64_t start = g_startNanos.load();
    const double t = g_initialised.load() && start != 0 ? (CXClock::MonotonicNanos() - start) / 1e9 : 0.0;
    // Cut to whole minutes, so "%3.0f" has nothing to round: 125.5 seconds give 2 and 5.5.
    const double minutes = static_cast<double>(static_cast<int64_t>(t / 60.0));
    const double seconds = t - 60.0 * minutes;

    std::string line;
    if (m_format & FormatDisplayModuleName) {
        char prefix[128];
        // The module name is padded or cut to 15 characters, which keeps the messages in one
        // column.
        const int n = std::snprintf(prefix, sizeof prefix, "%c %08X %s %3.0f:%04.3f %-15.15s : ", kLevelMarks[shown],
                                    GetCurrentThreadId(), kLevelNames[shown], static_cast<float>(minutes),
                                    static_cast<float>(seconds), m_moduleName.Text());
        // snprintf returns the length it wanted, which may pass the buffer; at most the 127
        // characters it holds are taken.
        if (n > 0)
            line.assign(prefix, static_cast<size_t>(n) < sizeof prefix ? static_cast<size_t>(n) : sizeof prefix - 1);
    }
    FormattedText message(format ? format : "", args);
    line.append(message.Text(), message.Length());
    if (m_format & FormatNewlines)
        line.append("\r\n");

    {
        std::lock_guard<std::recursive_mutex> hold(SinkLock());
        // Called under the lock, so once LogSetSink returns, no other thread is still inside the
        // old sink.
        if (g_sink)
            g_sink(line.c_str(), static_cast<uint32_t>(line.size()));
    }
    if (m_outputs & OutputFile) {
        // The file output has no writer of its own; it only takes its turn at the lock.
        std::lock_guard<std::recursive_mutex> hold(SinkLock());
    }
    if (m_outputs & OutputMono)
        DebuggerOutput(line.data(), line.size());
    switch (g_standardStream.load()) {
    case 1:
        std::fwrite(line.data(), 1, line.size(), stdout);
        break;
    case 2:
        std::fwrite(line.data(), 1, line.size(), stderr);
        break;
    default:
        break;
    }
}

void LogSetSink(LogSink sink)
{
    std::lock_guard<std::recursive_mutex> hold(SinkLock());
    g_sink = sink;
}

void LogFlushSink()
{
    std::lock_guard<std::recursive_mutex> hold(SinkLock());
    // Null text with length 0 is the flush signal, so a sink has to accept it.
    if (g_sink)
        g_sink(nullptr, 0);
}

void LogShutdown()
{
    g_initialised.store(false);
    g_startNanos.store(0);
    g_standardStream.store(0);
    g_logFlush = true;
    g_displayModuleName = true;
    ChannelList& list = Channels();
    std::lock_guard<std::mutex> hold(list.lock);
    // Both cached pointers are dropped before the channels are deleted, or the two functions would
    // hand out freed memory. Pointers that callers got from GetLogChannel end here as well.
    g_exceptionHandler.store(nullptr);
    g_holvar.store(nullptr);
    for (LogChannel* c = list.first; c;) {
        // Read before the delete, which takes the link away with the channel.
        LogChannel* next = c->m_next;
        delete c;
        c = next;
    }
    list.first = list.last = nullptr;
}

void LogWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogWarningV(format, args);
    va_end(args);
}

void LogProgress(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    HolvarChannel()->WriteV(LogProg, format, args);
    va_end(args);
}

void LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    HolvarChannel()->WriteV(LogErr, format, args);
    va_end(args);
}

String LogWarningV(const char* format, va_list args)
{
    String message;
    message.FormatV(format, args);
    // The finished text goes through "%s", so a percent sign in it is not read as a format again.
    HolvarChannel()->Write(LogWarn, "%s", message.Text());
    return message;
}

} // namespace Zel
