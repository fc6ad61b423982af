#include "config/ConfigGrammerNew.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/DNTextCharacters.h"
#include "config/ConfigParserCore.h"

namespace {

using T = ConfigParserCore;

bool CarriesText(int32_t code)
{
    return (code >= T::FLOAT && code <= T::INT) || code == T::STRING;
}

float FromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The special floats keep the runtime's bit patterns; the sign comes from
// reading the text as a number.
float SpecialFloat(int32_t code, const std::string& text)
{
    const bool negative = std::strtod(text.c_str(), nullptr) < 0;
    switch (code) {
    case T::FLOATQNAN:
        return FromBits(negative ? 0xFFE00000u : 0x7FE00000u);
    case T::FLOATINF:
        return FromBits(negative ? 0xFF800000u : 0x7F800000u);
    default:
        return FromBits(negative ? 0xFFC00000u : 0x7FC00000u);
    }
}

float FloatOf(int32_t code, const std::string& text)
{
    if (code == T::FLOAT)
        return float(std::strtod(text.c_str(), nullptr));
    return SpecialFloat(code, text);
}

} // namespace

ConfigGrammerNew::ConfigGrammerNew(ConfigNode* root, const Zel::PString& sourceName)
    : m_root(root), m_sourceName(sourceName)
{
    m_levels.push_back(Level{nullptr, {}});
}

ConfigGrammerNew::~ConfigGrammerNew()
{
    for (Level& level : m_levels) {
        for (ConfigNode* node : level.nodes) {
            node->Destroy();
            ConfigNode::Free(node);
        }
        if (level.owner) {
            level.owner->Destroy();
            ConfigNode::Free(level.owner);
        }
    }
}

const char* ConfigGrammerNew::TokenName(int32_t code)
{
    static const char* const names[] = {"$",         "ASSIGN",   "CLOSE",     "COMMA",     "END",    "FLOAT",
                                        "FLOATIND",  "FLOATINF", "FLOATQNAN", "HEXSTRING", "INT",    "OPEN",
                                        "RAWASSIGN", "SC",       "START",     "STRING",    "VERSION"};
    return code >= 0 && code <= 16 ? names[code] : "error";
}

std::string ConfigGrammerNew::FormatMessage(const Zel::PString& sourceName, int32_t line, const std::string& message)
{
    char buffer[1024];
    if (line)
        std::snprintf(buffer, sizeof buffer, "%s(%d): %s", sourceName.TextOrEmpty(), line, message.c_str());
    else
        std::snprintf(buffer, sizeof buffer, "%s: %s", sourceName.TextOrEmpty(), message.c_str());
    return buffer;
}

void ConfigGrammerNew::FailMessage(const std::string& message, int32_t line)
{
    m_failed = true;
    m_error = FormatMessage(m_sourceName, line, message);
}

void ConfigGrammerNew::Fail(int32_t code, const std::string& text, int32_t line)
{
    std::string message = "Syntax error at ";
    if (code == T::End)
        message += "end of file";
    else if (CarriesText(code))
        message += text;
    else
        message += TokenName(code);
    message += ".";
    FailMessage(message, line);
}

bool ConfigGrammerNew::IsItem(int32_t code) const
{
    return code == T::INT || code == T::FLOAT || code == T::FLOATQNAN || code == T::FLOATINF || code == T::FLOATIND ||
           code == T::STRING;
}

ConfigItem ConfigGrammerNew::MakeItem(int32_t code, const std::string& text) const
{
    ConfigItem item;
    if (code == T::INT) {
        item.kind = ConfigItem::KindInt;
        item.intValue = ConfigNode::ParseInt(text.c_str());
    } else if (code == T::STRING) {
        item.kind = ConfigItem::KindString;
        item.stringValue = Zel::PString(text.c_str(), uint32_t(text.size()));
    } else {
        item.kind = ConfigItem::KindFloat;
        item.floatValue = FloatOf(code, text);
    }
    return item;
}

ConfigNode* ConfigGrammerNew::NewValueNode(int32_t line)
{
    ConfigNode* node =
        ConfigNode::Create(m_named ? Zel::PString(m_name.c_str(), uint32_t(m_name.size())) : Zel::PString());
    if (!node)
        FailMessage("out of memory", line);
    return node;
}

void ConfigGrammerNew::FinishNode(ConfigNode* node, int32_t line)
{
    try {
        m_levels.back().nodes.push_back(node);
    } catch (const std::bad_alloc&) {
        node->Destroy();
        ConfigNode::Free(node);
        FailMessage("out of memory", line);
        return;
    }
    m_named = false;
    m_name.clear();
    m_items.clear();
    m_strings.clear();
    m_stringCount = 0;
    m_state = ExpectNode;
}

void ConfigGrammerNew::FinishScalar(int32_t line)
{
    ConfigNode* node = NewValueNode(line);
    if (!node)
        return;
    switch (m_scalarCode) {
    case T::INT:
        node->SetInt(ConfigNode::ParseInt(m_scalarText.c_str()));
        break;
    case T::HEXSTRING: {
        std::vector<uint8_t> bytes(m_scalarText.size() / 2);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(DNHexDigitValue(m_scalarText[2 * i]) << 4 | DNHexDigitValue(m_scalarText[2 * i + 1]));
        if (!node->SetBytes(bytes.data(), int32_t(bytes.size()))) {
            node->Destroy();
            ConfigNode::Free(node);
            FailMessage("out of memory", line);
            return;
        }
        break;
    }
    case T::STRING:
        node->SetString(Zel::PString(m_strings.c_str(), uint32_t(m_strings.size())));
        break;
    default:
        node->SetFloat(FloatOf(m_scalarCode, m_scalarText));
        break;
    }
    FinishNode(node, line);
}

void ConfigGrammerNew::FinishArray(int32_t line)
{
    ConfigNode* node = NewValueNode(line);
    if (!node)
        return;
    if (!node->SetArrayFromItems(m_items)) {
        node->Destroy();
        ConfigNode::Free(node);
        FailMessage("out of memory", line);
        return;
    }
    FinishNode(node, line);
}

void ConfigGrammerNew::OpenCompound(ConfigNode* owner, int32_t line)
{
    if (!owner)
        return;
    if (m_levels.size() > MaxDepth) {
        owner->Destroy();
        ConfigNode::Free(owner);
        FailMessage("Syntax error at START: nesting too deep.", line);
        return;
    }
    try {
        m_levels.push_back(Level{owner, {}});
    } catch (const std::bad_alloc&) {
        owner->Destroy();
        ConfigNode::Free(owner);
        FailMessage("out of memory", line);
        return;
    }
    m_named = false;
    m_name.clear();
    m_state = ExpectNode;
}

void ConfigGrammerNew::CloseCompound(int32_t line)
{
    Level level = std::move(m_levels.back());
    m_levels.pop_back();
    ConfigNode* owner = level.owner;
    for (size_t i = 0; i < level.nodes.size(); ++i) {
        if (!owner->AddChild(level.nodes[i])) {
            for (size_t j = i; j < level.nodes.size(); ++j) {
                level.nodes[j]->Destroy();
                ConfigNode::Free(level.nodes[j]);
            }
            owner->Destroy();
            ConfigNode::Free(owner);
            FailMessage("out of memory", line);
            return;
        }
    }
    FinishNode(owner, line);
}

void ConfigGrammerNew::Accept()
{
    Level& top = m_levels.front();
    size_t i = 0;
    for (; i < top.nodes.size(); ++i) {
        if (!m_root || !m_root->AddChild(top.nodes[i]))
            break;
    }
    if (i < top.nodes.size()) {
        top.nodes.erase(top.nodes.begin(), top.nodes.begin() + long(i));
        FailMessage("out of memory", 0);
        return;
    }
    top.nodes.clear();
    m_accepted = true;
}

// The first token of a value (dataNode).
void ConfigGrammerNew::StartValue(int32_t code, std::string& text, int32_t line)
{
    switch (code) {
    case T::INT:
    case T::FLOAT:
    case T::FLOATQNAN:
    case T::FLOATINF:
    case T::FLOATIND:
        m_scalarCode = code;
        m_scalarText.swap(text);
        m_state = AfterScalar;
        break;
    case T::HEXSTRING:
        m_scalarCode = code;
        m_scalarText.swap(text);
        m_state = AfterHex;
        break;
    case T::STRING:
        m_strings.swap(text);
        m_stringCount = 1;
        m_state = AfterStrings;
        break;
    case T::OPEN:
        m_state = AfterOpen;
        break;
    default:
        Fail(code, text, line);
        break;
    }
}

void ConfigGrammerNew::Feed(int32_t code, std::string& text, int32_t line)
{
    if (m_failed || m_accepted)
        return;
    switch (m_state) {
    case ExpectVersion:
        if (code == T::VERSION)
            m_state = ExpectVersionNumber;
        else
            Fail(code, text, line);
        break;
    case ExpectVersionNumber:
        if (code == T::FLOAT) {
            m_version = std::strtod(text.c_str(), nullptr);
            m_state = ExpectNode;
        } else {
            Fail(code, text, line);
        }
        break;
    case ExpectNode:
        m_named = false;
        if (code == T::ASSIGN) {
            m_state = AfterAssign;
        } else if (code == T::STRING) {
            m_name.swap(text);
            m_state = AfterName;
        } else if (code == T::END && m_levels.size() > 1) {
            CloseCompound(line);
        } else if (code == T::End && m_levels.size() == 1 && !m_levels.front().nodes.empty()) {
            Accept();
        } else if (code == T::End || code == T::END) {
            Fail(code, text, line);
        } else {
            StartValue(code, text, line);
        }
        break;
    case AfterAssign:
    case AfterRawAssign:
        StartValue(code, text, line);
        break;
    case AfterName:
        switch (code) {
        case T::ASSIGN:
            m_named = true;
            m_state = AfterNameAssign;
            break;
        case T::START:
            m_named = true;
            OpenCompound(NewValueNode(line), line);
            break;
        case T::OPEN:
            m_named = true;
            m_state = AfterNameOpen;
            break;
        case T::STRING:
            m_strings = m_name + text;
            m_stringCount = 2;
            m_state = AfterStrings;
            break;
        case T::SC:
            m_strings.swap(m_name);
            m_scalarCode = T::STRING;
            FinishScalar(line);
            break;
        case T::COMMA:
            m_items.push_back(MakeItem(T::STRING, m_name));
            m_state = ExpectItem;
            break;
        default:
            Fail(code, text, line);
            break;
        }
        break;
    case AfterNameAssign:
        if (code == T::SC) {
            if (ConfigNode* node = NewValueNode(line))
                FinishNode(node, line);
        } else if (code == T::RAWASSIGN) {
            m_state = AfterRawAssign;
        } else {
            StartValue(code, text, line);
        }
        break;
    case AfterNameOpen:
        if (code == T::STRING) {
            m_nameValue.swap(text);
            m_state = AfterNameValue;
        } else {
            Fail(code, text, line);
        }
        break;
    case AfterNameValue:
        if (code == T::CLOSE)
            m_state = AfterNameClose;
        else
            Fail(code, text, line);
        break;
    case AfterNameClose:
        if (code == T::START) {
            ConfigNode* node = NewValueNode(line);
            if (node)
                node->SetString(Zel::PString(m_nameValue.c_str(), uint32_t(m_nameValue.size())));
            OpenCompound(node, line);
        } else {
            Fail(code, text, line);
        }
        break;
    case AfterScalar:
        if (code == T::SC) {
            FinishScalar(line);
        } else if (code == T::COMMA) {
            m_items.push_back(MakeItem(m_scalarCode, m_scalarText));
            m_state = ExpectItem;
        } else {
            Fail(code, text, line);
        }
        break;
    case AfterHex:
        if (code == T::SC)
            FinishScalar(line);
        else
            Fail(code, text, line);
        break;
    case AfterStrings:
        if (code == T::SC) {
            m_scalarCode = T::STRING;
            FinishScalar(line);
        } else if (code == T::STRING) {
            m_strings += text;
            ++m_stringCount;
        } else if (code == T::COMMA && m_stringCount == 1) {
            m_items.push_back(MakeItem(T::STRING, m_strings));
            m_state = ExpectItem;
        } else {
            Fail(code, text, line);
        }
        break;
    case ExpectItem:
    case ExpectInnerItem:
    case AfterOpen:
    case AfterOpenOpen:
        if (IsItem(code)) {
            m_items.push_back(MakeItem(code, text));
            m_state = m_state == ExpectItem        ? AfterArray
                      : m_state == ExpectInnerItem ? AfterInnerArray
                      : m_state == AfterOpen       ? AfterOpenItem
                                                   : AfterOpenOpenItem;
        } else if (m_state == AfterOpen && code == T::OPEN) {
            m_state = AfterOpenOpen;
        } else {
            Fail(code, text, line);
        }
        break;
    case AfterArray:
        if (code == T::COMMA)
            m_state = ExpectItem;
        else if (code == T::SC)
            FinishArray(line);
        else
            Fail(code, text, line);
        break;
    case AfterOpenItem:
        if (code == T::CLOSE)
            m_state = AfterArray;
        else if (code == T::COMMA)
            m_state = ExpectInnerItem;
        else
            Fail(code, text, line);
        break;
    case AfterInnerArray:
        if (code == T::COMMA)
            m_state = ExpectInnerItem;
        else if (code == T::CLOSE)
            m_state = ExpectArrayEnd;
        else
            Fail(code, text, line);
        break;
    case AfterOpenOpenItem:
        if (code == T::CLOSE)
            m_state = AfterInnerArray;
        else
            Fail(code, text, line);
        break;
    case ExpectArrayEnd:
        if (code == T::SC)
            FinishArray(line);
        else
            Fail(code, text, line);
        break;
    }
    text.clear();
}
