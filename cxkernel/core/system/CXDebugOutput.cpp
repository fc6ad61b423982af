#include "system/CXDebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void ToDebugger(const char* text, size_t n)
{
    std::fwrite(text, 1, n, stderr);
    std::fflush(stderr);
}

} // namespace

void CXDebugPrint(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (n < 0)
        text[0] = 0;
    text[sizeof text - 1] = 0;
    const size_t length = std::strlen(text);
    ToDebugger(text, length);
    ToDebugger("\n", 1);
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
}

void CXDebugPrintLong(const char* format, ...)
{
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    // One byte is kept for the line feed.
    const int n = std::vsnprintf(text, sizeof text - 1, format, arguments);
    va_end(arguments);
    if (n < 0)
        text[0] = 0;
    size_t length = std::strlen(text);
    text[length++] = '\n';
    ToDebugger(text, length);
    std::fwrite(text, 1, length, stdout);
}
