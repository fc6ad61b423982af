#pragma once

#include "document/HTMLStyle.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One attribute of a tag as written: name and value point into the page's
// text; an attribute written without "=" has a null value of length 0.
struct HTMLAttribute
{
    const char* name = nullptr;
    uint32_t nameLength = 0;
    const char* value = nullptr;
    uint32_t valueLength = 0;
};

// A token of a parsed in-game HTML page: text, an opening or closing tag, a
// declaration or comment, or a character entity. Tokens point into their
// document's text and live exactly as long as it. Only opening tags have
// children. Attribute readers on a token being destroyed log "invalid HTMLToken"
// and act as if the attribute were absent.
class HTMLToken
{
public:
    enum Kind : int32_t
    {
        kText = 0,
        kOpenTag = 1,
        kCloseTag = 2,
        kDeclaration = 3,
        kEntity = 4,
        kInvalid = 5
    };

    HTMLToken() = default;
    virtual ~HTMLToken();
    HTMLToken(const HTMLToken&) = delete;
    HTMLToken& operator=(const HTMLToken&) = delete;

    // Drops layout data cached in this token and its descendants.
    virtual void ResetLayout();

    bool IsTag(const char* name) const; // an opening tag of that name, any case
    bool NameIs(const char* name) const;
    std::string Name() const { return std::string(text, length); }

    bool GetAttribute(const char* name, const char*& value, uint32_t& length) const;
    bool GetAttributeColour(const char* name, float* rgba) const;
    float GetAttributeFloat(const char* name, float fallback) const;
    int32_t GetAttributeInt(const char* name, int32_t fallback) const;
    std::string GetAttributeString(const char* name) const;
    Zel::PString GetAttributeLower(const char* name) const;
    Zel::PString GetAttributeInterned(const char* name) const;
    bool GetAttributeText(const char* name, char* buffer512) const;
    bool GetAttributeLength(const char* name, float reference, float& out, float secondary = 0.0f) const;
    bool HasAttribute(const char* name) const;
    bool IsAttributeAbsolute(const char* name) const;

    int32_t kind = kText;
    const char* text = nullptr;
    uint32_t length = 0;
    HTMLToken* next = nullptr;
    HTMLToken* firstChild = nullptr;
    HTMLToken* parent = nullptr;
    std::vector<HTMLAttribute> attributes;

private:
    const HTMLAttribute* Find(const char* name) const;
};

// A "tr": caches the row height its table measured.
class HTMLTokenRow : public HTMLToken
{
public:
    void ResetLayout() override;
    float rowHeight = 0.0f;
};

// The cached layout of one table (see the table layout in the box).
struct HTMLTableLayout
{
    const HTMLToken* token = nullptr;
    float width = 0.0f;
    std::vector<float> columnWidths;
    std::vector<float> columnMinimums;
    std::vector<uint8_t> columnFixed;
    bool measuring = false;
    bool rowHeightsCached = false;
    float background[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    float padding = 1.0f;
    float spacing = 1.0f;
    std::vector<std::pair<uint32_t, uint32_t>> occupied;
    std::vector<float> pendingHeights;
    std::map<std::pair<uint16_t, uint16_t>, float> contentWidths;
    std::map<std::pair<uint16_t, uint16_t>, float> contentHeights;
    // The style every cell starts from.
    HTMLStyle style;
};

// A "table": holds its cached layout and whether it is current.
class HTMLTokenTable : public HTMLToken
{
public:
    HTMLTokenTable() : layout(std::make_unique<HTMLTableLayout>()) {}
    void ResetLayout() override;
    std::unique_ptr<HTMLTableLayout> layout;
    bool cached = false;
};

// A parsed in-game HTML page. The parser never fails: any bytes give a tree.
// Nesting is bounded (kMaxDepth open elements) so a hostile page cannot make
// the recursive layout run out of stack; deeper tags become leaves.
class HTMLDocument
{
public:
    static constexpr uint32_t kMaxDepth = 200;

    // Takes the buffer (array-allocated) and parses length bytes of it.
    HTMLDocument(char* text, uint32_t length, const Zel::PString& sourceName);
    // Copies the text.
    HTMLDocument(const std::string& text, const Zel::PString& sourceName);
    ~HTMLDocument();
    HTMLDocument(const HTMLDocument&) = delete;
    HTMLDocument& operator=(const HTMLDocument&) = delete;

    void ResetLayout();
    // Leaves in document order: text as written, "br" a line feed, the five
    // known entities their characters.
    std::string GetText() const;

    HTMLToken* First() const { return m_tokens.empty() ? nullptr : m_tokens.front().get(); }
    const std::vector<std::unique_ptr<HTMLToken>>& Tokens() const { return m_tokens; }
    const char* Source() const { return m_text.get(); }
    uint32_t SourceLength() const { return m_length; }
    const Zel::PString& SourceName() const { return m_sourceName; }

    // The next token of the text at cursor; null when nothing remains.
    static std::unique_ptr<HTMLToken> NextToken(const char*& cursor, uint32_t& remaining);

private:
    void Parse();

    std::unique_ptr<char[]> m_text;
    uint32_t m_length = 0;
    Zel::PString m_sourceName;
    std::vector<std::unique_ptr<HTMLToken>> m_tokens;
};

// ASCII case-insensitive, equal lengths only.
bool HTMLNameEquals(const char* a, uint32_t aLength, const char* b);
