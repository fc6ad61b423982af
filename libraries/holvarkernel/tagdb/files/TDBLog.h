#pragma once

#include <cstdint>

// Log lines of the configuration containers. Error and warning lines go to
// the calling thread's asset log (VoskLog); engine lines are warnings of the
// engine log (Zel::LogWarning) unless a sink is installed in its place.
class TDBLog
{
public:
    using EngineSink = void (*)(const char* text);

    static void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // One warning line of the engine log.
    static void EngineWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Installs a sink for the engine lines (null restores the engine log);
    // returns the previous one, null for the engine log.
    static EngineSink SetEngineSink(EngineSink sink);
};
