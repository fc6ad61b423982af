/*
 * Runs a parse from text or reader and owns its result. ParseText only wraps the bytes and passes
 * them to ParseStream, which builds a fresh scanner and root, then lets the core hang the parsed
 * nodes under that root. The old tree goes before the new one is built, so node pointers taken
 * from an earlier GetRoot dangle after the next parse.
 */
#include "config/ConfigParser.h"

#include "config/ConfigNode.h"
#include "config/ConfigParserCore.h"
#include "log/ZelLogChannel.h"
#include "io/ZelMemoryBuffer.h"

ConfigParser::ConfigParser() = default;

ConfigParser::~ConfigParser()
{
    DestroyTree();
}

void ConfigParser::DestroyTree()
{
    if (m_root) {
        m_root->Destroy();
        ConfigNode::Free(m_root);
        m_root = nullptr;
    }
}

int32_t ConfigParser::ParseText(const char* sourceName, const char* text, uint32_t length)
{
    Zel::MemoryBuffer reader;
    reader.Wrap(text, length); // an empty text scans as the end of input
    return ParseStream(sourceName, reader);
}

int32_t ConfigParser::ParseStream(const char* sourceName, Zel::MemoryBuffer& reader)
{
    m_sourceName = Zel::PString(sourceName);
    m_error.clear();
    m_version = 0.0;
    m_core = std::make_unique<ConfigParserCore>(reader, m_sourceName);
    DestroyTree();
    m_root = ConfigNode::Create(m_sourceName);
    if (!m_root) {
        m_error = "out of memory";
        Zel::LogWarning("ConfigParser::ParseStream> %s: out of memory", m_sourceName.TextOrEmpty());
        return ResultFailed;
    }
    const int32_t result = m_core->Run(m_root, m_version, m_error);
    if (result != ResultOK) {
        // The core can fail without a message, when the grammar reports no error but has not
        // accepted the text either.
        if (m_error.empty())
            m_error = m_sourceName.TextOrEmpty() + std::string(": Syntax error.");
        Zel::LogWarning("ConfigParser::ParseStream> %s", m_error.c_str());
    }
    return result;
}
