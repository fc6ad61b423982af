#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/ConfigNode.h"

// The grammar of the configuration data language, fed one token at a time
// (the scanner's codes; a final 0 completes the parse). It builds ConfigNode
// trees as rules complete and attaches the top-level nodes to the root when
// the whole text is accepted; on failure no node reaches the root and every
// node built so far is destroyed. No rule recovers from a syntax error.
class ConfigGrammerNew
{
public:
    // Compound nodes nested deeper than this fail as a syntax error.
    static constexpr uint32_t MaxDepth = 160;

    ConfigGrammerNew(ConfigNode* root, const Zel::PString& sourceName);
    ~ConfigGrammerNew();
    ConfigGrammerNew(const ConfigGrammerNew&) = delete;
    ConfigGrammerNew& operator=(const ConfigGrammerNew&) = delete;

    // Takes the token's text (left empty). Ignored once the parse failed or completed.
    void Feed(int32_t code, std::string& text, int32_t line);

    bool Failed() const { return m_failed; }
    bool Accepted() const { return m_accepted; }
    double Version() const { return m_version; }
    const std::string& Error() const { return m_error; }

    // "$" for the end of input, else the token's name.
    static const char* TokenName(int32_t code);
    // "%s(%d): %s" with the source name and line, "%s: %s" when the line is 0.
    static std::string FormatMessage(const Zel::PString& sourceName, int32_t line, const std::string& message);

private:
    enum State
    {
        ExpectVersion,
        ExpectVersionNumber,
        ExpectNode,
        AfterAssign,     // ASSIGN, a value follows
        AfterName,       // STRING at the start of a node
        AfterNameAssign, // STRING ASSIGN
        AfterRawAssign,  // STRING ASSIGN RAWASSIGN
        AfterNameOpen,   // STRING OPEN
        AfterNameValue,  // STRING OPEN STRING
        AfterNameClose,  // STRING OPEN STRING CLOSE
        AfterScalar,     // a number: ";" or "," follow
        AfterHex,
        AfterStrings,      // one or more STRING of a value
        ExpectItem,        // after "," of an unbracketed array
        AfterArray,        // an unbracketed array: "," or ";"
        AfterOpen,         // "(" of a value
        AfterOpenItem,     // "(" item
        ExpectInnerItem,   // after "," inside brackets
        AfterInnerArray,   // inside brackets: "," or ")"
        AfterOpenOpen,     // "(" "("
        AfterOpenOpenItem, // "(" "(" item
        ExpectArrayEnd,    // "(" array ")", then ";"
    };

    struct Level
    {
        ConfigNode* owner; // null for the top level
        std::vector<ConfigNode*> nodes;
    };

    void Fail(int32_t code, const std::string& text, int32_t line);
    void FailMessage(const std::string& message, int32_t line);
    bool IsItem(int32_t code) const;
    ConfigItem MakeItem(int32_t code, const std::string& text) const;
    void StartValue(int32_t code, std::string& text, int32_t line);
    // The node of the value being finished, named when a name was given.
    ConfigNode* NewValueNode(int32_t line);
    void FinishNode(ConfigNode* node, int32_t line);
    void FinishScalar(int32_t line);
    void FinishArray(int32_t line);
    void OpenCompound(ConfigNode* owner, int32_t line);
    void CloseCompound(int32_t line);
    void Accept();

    ConfigNode* m_root;
    Zel::PString m_sourceName;
    State m_state = ExpectVersion;
    std::vector<Level> m_levels;
    bool m_failed = false;
    bool m_accepted = false;
    double m_version = 0.0;
    std::string m_error;

    // The node being read.
    bool m_named = false;
    std::string m_name;
    std::string m_nameValue;
    int32_t m_scalarCode = 0;
    std::string m_scalarText;
    std::string m_strings;
    uint32_t m_stringCount = 0;
    ConfigItemList m_items;
};
