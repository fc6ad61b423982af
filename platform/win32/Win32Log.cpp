#include "Win32Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace win32 {

namespace {

std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

Log::Sink& CurrentSink()
{
    static Log::Sink sink;
    return sink;
}

} // namespace

void Log::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    CurrentSink() = std::move(sink);
}

void Log::Write(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (CurrentSink()) {
        CurrentSink()(buffer);
    } else {
        fprintf(stderr, "%s\n", buffer);
    }
}

} // namespace win32
