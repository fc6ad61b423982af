#pragma once

#include <cstddef>
#include <cstdint>

// The kernel's way into the content database's log. The kernel cannot link the
// database layer, so it writes through a replaceable sink that the database
// layer installs at start-up; until then lines go to standard error.
// The kernel only ever logs with the null asset id, so the sink carries just
// the level and the text.
class VoskLog
{
public:
    using Sink = void (*)(int32_t level, const char* text);

    // Longest text handed to the sink; longer texts are cut.
    static constexpr size_t kMaxTextLength = 16384;

    // Sends one line to the current sink. A null text logs "".
    static void LogToCurrent(int32_t level, const char* text);

    // Installs a sink (null restores the standard-error sink) and returns the
    // one it replaces, so a caller can put it back.
    static Sink SetSink(Sink sink);

    // Writes the line and a line feed to standard error.
    static void StandardErrorSink(int32_t level, const char* text);
};
