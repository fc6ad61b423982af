/*
 * Collects log lines in file-level storage, because the sink is a lambda without captures. That
 * storage is shared, so captures must not overlap: a new one empties the list, and ending one
 * removes the sink.
 */
#include "TerrainTestSupport.h"

#include "log/ZelLogChannel.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<std::string> g_lines;
} // namespace

LogCapture::LogCapture()
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_lines.clear();
    }
    // Never while holding g_lock: the sink runs under the log's own lock.
    Zel::LogSetSink([](const char* text, uint32_t length) {
        if (text == nullptr)
            return;
        std::lock_guard<std::mutex> hold(g_lock);
        g_lines.emplace_back(text, length);
    });
}

LogCapture::~LogCapture()
{
    Zel::LogSetSink(nullptr);
}

std::vector<std::string> LogCapture::Lines()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lines;
}

size_t LogCapture::Count(const std::string& part)
{
    size_t n = 0;
    // Searches a copy, so g_lock is not held here; a line holding the text twice counts once.
    for (const std::string& l : Lines())
        n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}
