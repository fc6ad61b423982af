/*
 * Installs a static sink that appends the engine log's messages to one process-wide list under a
 * mutex; Take empties that list and Count searches it. The list outlives each capture and is
 * shared by them, so captures must not overlap: a second one empties it, and the first to end
 * removes the sink.
 */
#pragma once

#include "log/ZelLogChannel.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// Collects the engine log's lines (without their line ends) while alive.
class EngineLogCapture
{
public:
    EngineLogCapture()
    {
        // Drops lines an earlier capture left in the static list.
        Take();
        Zel::LogSetSink(&EngineLogCapture::Sink);
    }
    ~EngineLogCapture() { Zel::LogSetSink(nullptr); }
    EngineLogCapture(const EngineLogCapture&) = delete;
    EngineLogCapture& operator=(const EngineLogCapture&) = delete;

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(Mutex());
        std::vector<std::string> lines;
        // Count then sees only lines logged after this call.
        lines.swap(Lines());
        return lines;
    }

    // How many lines taken so far contain the text (the lines stay).
    size_t Count(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(Mutex());
        return static_cast<size_t>(std::count_if(Lines().begin(), Lines().end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

private:
    static void Sink(const char* text, uint32_t length)
    {
        if (!text)
            return;
        std::string line(text, length);
        // "a\r\n" is kept as "a", and "\n" alone as an empty line.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        std::lock_guard<std::mutex> hold(Mutex());
        Lines().push_back(line);
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};
