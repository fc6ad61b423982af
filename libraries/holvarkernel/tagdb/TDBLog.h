#pragma once

#include <cstdint>

// Log lines of the configuration containers. Error and warning lines go to
// the calling thread's asset log (VoskLog); engine lines go to the engine log
// through a replaceable sink, standard error until one is installed.
class TDBLog
{
public:
    using EngineSink = void (*)(const char* text);

    static void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // One warning line of the engine log.
    static void EngineWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Installs the engine-log sink (null restores standard error); returns the previous one.
    static EngineSink SetEngineSink(EngineSink sink);
};
