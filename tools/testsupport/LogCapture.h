/*
 * Routes the kernel log into a static, mutex-guarded list of levels and texts, then reinstates the
 * sink that SetSink returned at the start. Nested captures must end in reverse order for that to
 * work, and they share the list, so an inner one clears the outer's lines.
 */
#pragma once

#include "system/VoskLog.h"

#include <mutex>
#include <string>
#include <vector>

// Collects the lines sent to the kernel's log while it is alive.
class LogCapture
{
public:
    LogCapture() : m_previous(VoskLog::SetSink(&LogCapture::Sink)) { Lines().clear(); }
    ~LogCapture() { VoskLog::SetSink(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Line
    {
        int32_t level;
        std::string text;
    };

    std::vector<Line> Take()
    {
        std::lock_guard<std::mutex> hold(Mutex());
        std::vector<Line> lines;
        // Leaves the shared list empty, so each line is handed out once.
        lines.swap(Lines());
        return lines;
    }

private:
    static void Sink(int32_t level, const char* text)
    {
        std::lock_guard<std::mutex> hold(Mutex());
        Lines().push_back(Line{level, text});
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Line>& Lines()
    {
        static std::vector<Line> lines;
        return lines;
    }

    VoskLog::Sink m_previous;
};
