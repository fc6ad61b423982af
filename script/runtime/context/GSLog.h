#pragma once

#include <cstdarg>

// The script runtime's process-wide log sink. Until start-up installs one,
// script messages are dropped (and not even formatted).
using GSLogCallback = void (*)(const char* text);

void GSSetLogCallback(GSLogCallback callback);
GSLogCallback GSGetLogCallback();
// Formats and passes the text to the installed callback.
void GSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GSLogV(const char* format, va_list args);
// The callback start-up installs: each line to the calling thread's content log, level 1.
void GSLogToVoskLog(const char* text);
