#pragma once

// printf-style lines for the debugger's output (standard error on this
// platform) and the standard output.

// At most 255 characters survive.
void CXDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// At most 4,094 characters survive.
void CXDebugPrintLong(const char* format, ...) __attribute__((format(printf, 1, 2)));
