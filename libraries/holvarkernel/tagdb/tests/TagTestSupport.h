/*
 * Lets the tag tests catch log lines and build binary files by hand. The capture class redirects
 * both logs into one static list, which its Take methods empty. The builders nest: payload helpers
 * feed Record, Cat joins records into a body, and File puts the header in front, after which Read
 * passes the bytes to the binary reader. Since the bytes are laid out here and not by the writer,
 * a test can also form broken files.
 */
#pragma once

#include "system/VoskLog.h"
#include "files/TDBLog.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "streams/CXStreamStaticBuffer.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// Collects the asset-log and engine-log lines written while it is alive.
class TagLogCapture
{
public:
    // The sinks get no object to write to, so the lines live in a static list. It is cleared here
    // because lines left by an earlier capture would otherwise show up; a second capture made
    // while this one lives clears this one's lines too.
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
    // A copy's destructor would put the previous sinks back a second time, possibly while another
    // capture is active.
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
        // The swap hands over the lines and leaves the shared list empty, so the next call returns
        // just what was logged since.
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

// Builders of "BCS$" files byte by byte, for tests of the binary form.
namespace tagbinary {

using Bytes = std::vector<uint8_t>;

// Low byte first on any host: 0x01020304 becomes 04 03 02 01.
inline void Word(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// One record: size, name length, name and NUL, type, payload.
inline Bytes Record(const std::string& name, uint8_t type, const Bytes& payload)
{
    Bytes r;
    // The size leaves out its own four bytes: name "ab" with a 4-byte payload gives 1 + 2 + 1 + 1
    // + 4 = 9 in a record of 13 bytes.
    Word(r, uint32_t(1 + name.size() + 1 + 1 + payload.size()));
    // The length counts the NUL and has one byte, so a name can have at most 254 characters.
    r.push_back(uint8_t(name.size() + 1));
    r.insert(r.end(), name.begin(), name.end());
    r.push_back(0);
    r.push_back(type);
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The header and body; a body length other than the body's own makes a lying header.
inline Bytes File(const Bytes& body, uint32_t version = 1, int64_t bodyLength = -1)
{
    Bytes f = {'B', 'C', 'S', '$'};
    Word(f, version);
    Word(f, 0);
    Word(f, uint32_t(bodyLength < 0 ? body.size() : uint64_t(bodyLength)));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

inline Bytes Text(const char* s, bool nul = true)
{
    Bytes b(s, s + std::strlen(s));
    if (nul)
        b.push_back(0);
    return b;
}

inline Bytes IntBytes(int32_t v)
{
    Bytes b;
    Word(b, uint32_t(v));
    return b;
}

inline bool Read(const Bytes& file, TagContainer& c)
{
    CXStreamStaticBuffer stream;
    stream.Attach(const_cast<uint8_t*>(file.data()), file.size(), file.size());
    return TagDatabaseFile::ReadBinary(c, stream);
}

inline Bytes Write(const TagContainer& c)
{
    Bytes bytes;
    TagDatabaseFile::WriteBinaryToBuffer(c, bytes);
    return bytes;
}

} // namespace tagbinary
