#pragma once
// Failure lines of the window layer. They go to standard error unless a sink
// is installed (the engine log installs one at start-up).

#include <functional>
#include <string>

namespace win32 {

class Log
{
public:
    using Sink = std::function<void(const std::string& line)>;
    // Replaces the sink; an empty sink restores standard error.
    static void SetSink(Sink sink);
    // printf-style; the line should begin with "Call> ".
    static void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

} // namespace win32
