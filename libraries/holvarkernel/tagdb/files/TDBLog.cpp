/*
 * Formats each printf-style message into one line, then sends errors and warnings to the current
 * asset log and engine warnings to the sink or the engine log.
 */
#include "files/TDBLog.h"

#include "system/VoskLog.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::atomic<TDBLog::EngineSink> g_engineSink{nullptr};

// Formats at most limit bytes.
std::string FormatLine(size_t limit, const char* format, va_list arguments)
{
    char local[1024];
    // Formatting uses up a va_list: the first try takes a copy, leaving arguments for the second
    // pass.
    va_list copy;
    va_copy(copy, arguments);
    const int n = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // vsnprintf returns the full length without the terminator: 1023 bytes fit here, 1024 go to
    // the second pass.
    if (size_t(n) < sizeof local)
        return std::string(local, size_t(n));
    const size_t length = std::min<size_t>(size_t(n), limit);
    std::string line(length, '\0');
    std::vsnprintf(line.data(), length + 1, format, arguments);
    return line;
}

} // namespace

void TDBLog::Error(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string line = FormatLine(VoskLog::kMaxTextLength, format, arguments);
    va_end(arguments);
    VoskLog::LogToCurrent(3, line.c_str());
}

void TDBLog::Warning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string line = FormatLine(VoskLog::kMaxTextLength, format, arguments);
    va_end(arguments);
    VoskLog::LogToCurrent(2, line.c_str());
}

void TDBLog::EngineWarning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The engine log takes whole dumps of containers as one line.
    const std::string line = FormatLine(SIZE_MAX - 1, format, arguments);
    va_end(arguments);
    // Loaded once, so the pointer tested is the one called even if another thread swaps it.
    if (const TDBLog::EngineSink sink = g_engineSink.load(std::memory_order_acquire))
        sink(line.c_str());
    else
        Zel::LogWarning("%s", line.c_str());
}

TDBLog::EngineSink TDBLog::SetEngineSink(EngineSink sink)
{
    // Another thread may still be calling the previous sink after this returns.
    return g_engineSink.exchange(sink, std::memory_order_acq_rel);
}
