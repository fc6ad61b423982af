/*
 * Formats script messages and hands them to one process-wide callback held in an atomic. GSLogV
 * loads it once, so the pointer it tests is the pointer it calls, even if another thread swaps it
 * meanwhile.
 */
#include "context/GSLog.h"

#include "system/VoskLog.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {
std::atomic<GSLogCallback> g_callback{nullptr};
}

void GSSetLogCallback(GSLogCallback callback)
{
    g_callback.store(callback);
}

GSLogCallback GSGetLogCallback()
{
    return g_callback.load();
}

void GSLogV(const char* format, va_list args)
{
    GSLogCallback callback = g_callback.load();
    if (!callback)
        return;
    char small[1024];
    va_list copy;
    // vsnprintf consumes the list it is given, so the first attempt gets a copy and args stays
    // fresh for the long-text pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    if (size_t(n) < sizeof small) {
        callback(small);
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(size_t(n));
    callback(big.c_str());
}

void GSLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    GSLogV(format, args);
    va_end(args);
}

void GSLogToVoskLog(const char* text)
{
    VoskLog::LogToCurrent(1, text);
}
