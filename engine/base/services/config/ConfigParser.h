#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "text/ZelPString.h"

class ConfigNode;
class ConfigParserCore;

namespace Zel {
class MemoryBuffer;
}

// The front end of the configuration data language: runs scanner and grammar
// over a text and keeps the resulting tree (a root named after the source
// with the parsed nodes as children) and the header's version until the next
// parse. Belongs to one thread at a time.
class ConfigParser
{
public:
    static constexpr int32_t ResultOK = 0;
    static constexpr int32_t ResultFailed = 3;

    ConfigParser();
    ~ConfigParser();
    ConfigParser(const ConfigParser&) = delete;
    ConfigParser& operator=(const ConfigParser&) = delete;

    // 0 on success, 3 on failure (with the message in GetError and a log line).
    int32_t ParseText(const char* sourceName, const char* text, uint32_t length);
    // Parses the reader's bytes from its cursor; the previous tree is destroyed first.
    int32_t ParseStream(const char* sourceName, Zel::MemoryBuffer& reader);

    // The root after a parse (null before the first one). After a failed
    // parse it has no children.
    ConfigNode* GetRoot() const { return m_root; }
    double GetVersion() const { return m_version; }
    // "source(line): Syntax error at ..." for the last failed parse, else empty.
    const std::string& GetError() const { return m_error; }

private:
    void DestroyTree();

    std::unique_ptr<ConfigParserCore> m_core;
    Zel::PString m_sourceName;
    ConfigNode* m_root = nullptr;
    double m_version = 0.0;
    std::string m_error;
};
