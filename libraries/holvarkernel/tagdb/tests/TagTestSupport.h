#pragma once

#include "system/VoskLog.h"
#include "files/TDBLog.h"
#include "containers/TagContainer.h"

#include <mutex>
#include <string>
#include <vector>

// Collects the asset-log and engine-log lines written while it is alive.
class TagLogCapture
{
public:
    TagLogCapture()
        : m_previous(VoskLog::SetSink(&TagLogCapture::AssetSink)),
          m_previousEngine(TDBLog::SetEngineSink(&TagLogCapture::EngineSink))
    {
        std::lock_guard<std::mutex> hold(Mutex());
        Lines().clear();
    }
    ~TagLogCapture()
    {
        VoskLog::SetSink(m_previous);
        TDBLog::SetEngineSink(m_previousEngine);
    }
    TagLogCapture(const TagLogCapture&) = delete;
    TagLogCapture& operator=(const TagLogCapture&) = delete;

    struct Line
    {
        int32_t level; // 0 for the engine log
        std::string text;
        bool operator==(const Line& other) const { return level == other.level && text == other.text; }
    };

    std::vector<Line> Take()
    {
        std::lock_guard<std::mutex> hold(Mutex());
        std::vector<Line> lines;
        lines.swap(Lines());
        return lines;
    }

    std::vector<std::string> TakeTexts()
    {
        std::vector<std::string> texts;
        for (auto& line : Take())
            texts.push_back(line.text);
        return texts;
    }

private:
    static void AssetSink(int32_t level, const char* text)
    {
        std::lock_guard<std::mutex> hold(Mutex());
        Lines().push_back(Line{level, text});
    }
    static void EngineSink(const char* text)
    {
        std::lock_guard<std::mutex> hold(Mutex());
        Lines().push_back(Line{0, text});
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
    TDBLog::EngineSink m_previousEngine;
};

inline std::string FixturePath(const char* name)
{
    return std::string(VOSK_SOURCE_DIR) + "/libraries/holvarkernel/tagdb/tests/data/" + name;
}
