/*
 * Turns page text into a tree of tokens and reads typed values from tag attributes. Parse pulls
 * tokens one at a time from NextToken, drops declarations and blank text, and links the rest
 * through next, firstChild and parent, while m_tokens owns them in the order they were parsed.
 * Tokens and attributes are pointer and length pairs into m_text, so the buffer must stay in place
 * and unchanged while they exist. Layout data held by rows and tables is cleared by a ResetLayout
 * walk over the same tree.
 */
#include "document/HTMLDocument.h"

#include "log/ZelLogChannel.h"

#include <cstring>

namespace {

bool IsSpace(char c)
{
    return c == 9 || c == 10 || c == 13 || c == 32;
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

int32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

bool IsLeafTag(const HTMLToken& token)
{
    return token.NameIs("br") || token.NameIs("hr") || token.NameIs("img") || token.NameIs("meta");
}

// Digits with an optional leading "-"; anything else reads as 0.
int32_t ReadInt(const char* value, uint32_t length)
{
    uint32_t i = 0;
    bool negative = false;
    if (i < length && value[i] == '-') {
        negative = true;
        ++i;
    }
    int64_t result = 0;
    for (; i < length; ++i) {
        if (value[i] < '0' || value[i] > '9')
            return 0;
        // Stops growing once past the 32-bit limit, so the 64-bit total cannot overflow however
        // many digits follow. The remaining characters are still checked, and one bad character
        // makes the whole value 0: "99999999999" ends as 2147483647, and "40px" as 0.
        if (result < 0x7fffffff)
            result = result * 10 + (value[i] - '0');
    }
    if (result > 0x7fffffff)
        result = 0x7fffffff;
    return int32_t(negative ? -result : result);
}

} // namespace

bool HTMLNameEquals(const char* a, uint32_t aLength, const char* b)
{
    if (!a || !b || std::strlen(b) != aLength)
        return false;
    for (uint32_t i = 0; i < aLength; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

HTMLToken::~HTMLToken()
{
    kind = kInvalid;
}

void HTMLToken::ResetLayout()
{
    for (HTMLToken* child = firstChild; child; child = child->next)
        child->ResetLayout();
}

void HTMLTokenRow::ResetLayout()
{
    HTMLToken::ResetLayout();
    rowHeight = 0.0f;
}

void HTMLTokenTable::ResetLayout()
{
    HTMLToken::ResetLayout();
    cached = false;
    // The old layout object is destroyed here, so no pointer to it may be kept across a reset.
    layout = std::make_unique<HTMLTableLayout>();
}

bool HTMLToken::NameIs(const char* name) const
{
    return HTMLNameEquals(text, length, name);
}

bool HTMLToken::IsTag(const char* name) const
{
    return kind == kOpenTag && NameIs(name);
}

const HTMLAttribute* HTMLToken::Find(const char* name) const
{
    if (kind < 0 || kind >= kInvalid) {
        Zel::LogWarning("HTMLToken::GetAttribute> invalid HTMLToken (%s)", name);
        return nullptr;
    }
    // The first match wins: a tag that gives width=10 and then width=20 has width 10.
    for (const HTMLAttribute& a : attributes)
        if (HTMLNameEquals(a.name, a.nameLength, name))
            return &a;
    return nullptr;
}

bool HTMLToken::GetAttribute(const char* name, const char*& value, uint32_t& valueLength) const
{
    const HTMLAttribute* a = Find(name);
    // An attribute written without "=" returns true with a null value, while a missing one returns
    // false with the same outputs, so callers must check the result to tell them apart.
    value = a ? a->value : nullptr;
    valueLength = a ? a->valueLength : 0;
    return a != nullptr;
}

bool HTMLToken::HasAttribute(const char* name) const
{
    return Find(name) != nullptr;
}

bool HTMLToken::GetAttributeColour(const char* name, float* rgba) const
{
    const HTMLAttribute* a = Find(name);
    // Accepts "#" with six or eight digits. The output is left untouched on failure, so a caller
    // can fill in a default first.
    if (!a || a->valueLength == 0 || a->value[0] != '#' || (a->valueLength != 7 && a->valueLength != 9))
        return false;
    const uint32_t channels = a->valueLength == 7 ? 3 : 4;
    // Each channel is a digit pair over 255: "#ff8000" gives 1, 128 / 255 and 0, with alpha set to
    // 1 below.
    for (uint32_t c = 0; c < channels; ++c)
        rgba[c] = float(HexDigit(a->value[1 + 2 * c]) * 16 + HexDigit(a->value[2 + 2 * c])) / 255.0f;
    if (channels == 3)
        rgba[3] = 1.0f;
    return true;
}

float HTMLToken::GetAttributeFloat(const char* name, float fallback) const
{
    const HTMLAttribute* a = Find(name);
    if (!a || a->valueLength == 0)
        return fallback;
    uint32_t i = 0;
    bool negative = false;
    if (a->value[0] == '-') {
        negative = true;
        ++i;
    }
    double whole = 0.0, scale = 0.0;
    bool point = false;
    for (; i < a->valueLength; ++i) {
        const char c = a->value[i];
        if (c == '.' && !point) {
            point = true;
            scale = 0.1;
        } else if (c >= '0' && c <= '9') {
            if (point) {
                whole += (c - '0') * scale;
                scale /= 10.0;
            } else {
                whole = whole * 10.0 + (c - '0');
            }
        } else {
            // A unit, an exponent or a second point makes the whole value 0, not the fallback,
            // which is kept for absent or empty attributes.
            return 0.0f;
        }
    }
    return float(negative ? -whole : whole);
}

int32_t HTMLToken::GetAttributeInt(const char* name, int32_t fallback) const
{
    const HTMLAttribute* a = Find(name);
    if (!a || a->valueLength == 0)
        return fallback;
    return ReadInt(a->value, a->valueLength);
}

std::string HTMLToken::GetAttributeString(const char* name) const
{
    const HTMLAttribute* a = Find(name);
    return a && a->value ? std::string(a->value, a->valueLength) : std::string();
}

Zel::PString HTMLToken::GetAttributeInterned(const char* name) const
{
    std::string value = GetAttributeString(name);
    const size_t nul = value.find('\0');
    if (nul != std::string::npos)
        value.resize(nul);
    return Zel::PString(value.c_str());
}

Zel::PString HTMLToken::GetAttributeLower(const char* name) const
{
    std::string value = GetAttributeString(name);
    const size_t nul = value.find('\0');
    if (nul != std::string::npos)
        value.resize(nul);
    for (char& c : value)
        c = Lower(c);
    return Zel::PString(value.c_str());
}

bool HTMLToken::GetAttributeText(const char* name, char* buffer) const
{
    const HTMLAttribute* a = Find(name);
    buffer[0] = '\0';
    if (!a || a->valueLength == 0)
        return false;
    // The caller's buffer must hold 512 bytes: longer values are cut to 511 plus the terminator,
    // which may split a multi-byte character.
    const uint32_t n = a->valueLength < 511 ? a->valueLength : 511;
    std::memcpy(buffer, a->value, n);
    buffer[n] = '\0';
    return true;
}

bool HTMLToken::GetAttributeLength(const char* name, float reference, float& out, float secondary) const
{
    const HTMLAttribute* a = Find(name);
    out = 0.0f;
    if (!a || a->valueLength == 0)
        return false;
    // With no reference size the secondary one stands in, so "50%" with 0 and 300 gives 150.
    if (reference == 0.0f)
        reference = secondary;
    if (a->value[a->valueLength - 1] == '%') {
        const float p = float(ReadInt(a->value, a->valueLength - 1)) / 100.0f;
        out = p * reference;
        // Percentages above 130 are halved when a secondary size is given: "200%" of 400 gives 400
        // instead of 800.
        if (p > 1.3f && secondary > 0.0f)
            out *= 0.5f;
    } else {
        out = float(ReadInt(a->value, a->valueLength));
    }
    return true;
}

bool HTMLToken::IsAttributeAbsolute(const char* name) const
{
    const HTMLAttribute* a = Find(name);
    return a && a->valueLength > 0 && a->value[a->valueLength - 1] != '%';
}

std::unique_ptr<HTMLToken> HTMLDocument::NextToken(const char*& p, uint32_t& n)
{
    if (n == 0)
        return nullptr;
    auto token = std::make_unique<HTMLToken>();
    auto advance = [&](uint32_t k) {
        p += k;
        n -= k;
    };
    if (p[0] == '<' && (n < 2 || p[1] != '!')) {
        advance(1);
        // A close tag keeps its "/" as the first character of text. A lone "<" at the end of the
        // input becomes a close tag of length 0, which Parse skips.
        token->kind = (n > 0 && p[0] != '/') ? HTMLToken::kOpenTag : HTMLToken::kCloseTag;
        token->text = p;
        while (n > 0 && p[0] != '>' && !IsSpace(p[0]))
            advance(1);
        token->length = uint32_t(p - token->text);
        while (n > 0 && IsSpace(p[0]))
            advance(1);
        // Each pass consumes at least one character, since the name loop stops only at ">", a
        // space or "=", and the last two are skipped, so odd input cannot stall the loop.
        while (n > 0 && p[0] != '>') {
            HTMLAttribute a;
            a.name = p;
            while (n > 0 && p[0] != '>' && !IsSpace(p[0]) && p[0] != '=')
                advance(1);
            a.nameLength = uint32_t(p - a.name);
            while (n > 0 && IsSpace(p[0]))
                advance(1);
            if (n > 0 && p[0] == '=') {
                advance(1);
                while (n > 0 && IsSpace(p[0]))
                    advance(1);
                if (n > 0 && (p[0] == '"' || p[0] == '\'')) {
                    const char quote = p[0];
                    advance(1);
                    a.value = p;
                    // Only the same quote character ends the value, so it may hold ">" or the
                    // other quote; without a closing quote it runs to the end of the text.
                    while (n > 0 && p[0] != quote)
                        advance(1);
                    a.valueLength = uint32_t(p - a.value);
                    if (n > 0)
                        advance(1);
                } else {
                    a.value = p;
                    while (n > 0 && p[0] != '>' && !IsSpace(p[0]))
                        advance(1);
                    a.valueLength = uint32_t(p - a.value);
                }
            }
            token->attributes.push_back(a);
            while (n > 0 && IsSpace(p[0]))
                advance(1);
        }
        if (n > 0)
            advance(1);
        return token;
    }
    if (p[0] == '<') { // "<!"
        advance(1);
        token->kind = HTMLToken::kDeclaration;
        token->text = p;
        // Counts nested brackets, so a comment around a whole tag ends at its own ">" and not at
        // the tag's.
        int32_t depth = 0;
        while (n > 0) {
            if (p[0] == '<')
                ++depth;
            else if (p[0] == '>') {
                if (depth == 0)
                    break;
                --depth;
            }
            advance(1);
        }
        token->length = uint32_t(p - token->text);
        if (n > 0)
            advance(1);
        return token;
    }
    if (p[0] == '&') {
        token->kind = HTMLToken::kEntity;
        token->text = p;
        // The ";" is consumed but left out of the length, which is why the names GetText compares
        // with have none. A "<" also ends the entity and is left for the next call.
        while (n > 0 && p[0] != ';' && p[0] != '<')
            advance(1);
        token->length = uint32_t(p - token->text);
        if (n > 0 && p[0] == ';')
            advance(1);
        return token;
    }
    token->kind = HTMLToken::kText;
    token->text = p;
    while (n > 0 && p[0] != '<' && p[0] != '&')
        advance(1);
    token->length = uint32_t(p - token->text);
    return token;
}

HTMLDocument::HTMLDocument(char* text, uint32_t length, const Zel::PString& sourceName)
    : m_text(text), m_length(text ? length : 0), m_sourceName(sourceName)
{
    Parse();
}

HTMLDocument::HTMLDocument(const std::string& text, const Zel::PString& sourceName)
    : m_text(new char[text.size() + 1]), m_length(uint32_t(text.size())), m_sourceName(sourceName)
{
    std::memcpy(m_text.get(), text.data(), text.size());
    m_text[text.size()] = '\0';
    Parse();
}

HTMLDocument::~HTMLDocument()
{
    // Children before parents is not needed: tokens hold only bare links.
    m_tokens.clear();
}

void HTMLDocument::Parse()
{
    const char* cursor = m_text.get();
    uint32_t remaining = m_length;
    // current is the innermost open element, last the newest child under it (null if it has none
    // yet), and depth the number of elements from current up to the top.
    HTMLToken* current = nullptr;
    HTMLToken* last = nullptr;
    HTMLToken* lastTop = nullptr;
    uint32_t depth = 0;
    m_tokens.reserve(128);

    auto append = [&](std::unique_ptr<HTMLToken> token, HTMLToken* parent, HTMLToken* after) -> HTMLToken* {
        HTMLToken* t = token.get();
        t->parent = parent;
        if (after) {
            t->next = after->next;
            after->next = t;
        } else if (parent) {
            t->next = parent->firstChild;
            parent->firstChild = t;
        } else if (lastTop) {
            lastTop->next = t;
        }
        if (!parent)
            lastTop = t;
        // Growing the vector moves only the owning pointers, so the raw links between tokens stay
        // valid.
        if (m_tokens.size() == m_tokens.capacity())
            m_tokens.reserve(m_tokens.size() + 128);
        m_tokens.push_back(std::move(token));
        return t;
    };

    while (std::unique_ptr<HTMLToken> token = NextToken(cursor, remaining)) {
        switch (token->kind) {
        case HTMLToken::kText: {
            bool visible = false;
            // Text made only of bytes up to 32 is dropped, so line breaks and indentation between
            // tags add no tokens; bytes above 127 count as visible because of the unsigned cast.
            for (uint32_t i = 0; i < token->length && !visible; ++i)
                visible = uint8_t(token->text[i]) > 32;
            if (visible)
                last = append(std::move(token), current, last);
            break;
        }
        case HTMLToken::kEntity:
            last = append(std::move(token), current, last);
            break;
        case HTMLToken::kDeclaration:
            break;
        case HTMLToken::kOpenTag: {
            // Leaves are linked in but current does not move, so what follows becomes their
            // sibling.
            if (IsLeafTag(*token) || depth >= kMaxDepth) {
                last = append(std::move(token), current, last);
                break;
            }
            std::unique_ptr<HTMLToken> made;
            if (token->NameIs("tr"))
                made = std::make_unique<HTMLTokenRow>();
            else if (token->NameIs("table"))
                made = std::make_unique<HTMLTokenTable>();
            // Rows and tables need their own class for the layout cache, so the plain token's
            // contents move into one before any link to it is made.
            if (made) {
                made->kind = token->kind;
                made->text = token->text;
                made->length = token->length;
                made->attributes = std::move(token->attributes);
                token = std::move(made);
            }
            HTMLToken* parent = current;
            HTMLToken* after = last;
            if (token->NameIs("tr")) {
                // A new row attaches to the nearest open table. With table, tr and td open, onPath
                // ends as the tr, so the new row follows it as a sibling, depth falls from 3 to 1
                // and then rises to 2.
                HTMLToken* onPath = nullptr;
                for (HTMLToken* t = current; t; onPath = t, t = t->parent) {
                    if (t->IsTag("table")) {
                        parent = t;
                        after = onPath ? onPath : last;
                        break;
                    }
                }
                // Closing the cells and rows between the table and the current element.
                for (HTMLToken* t = current; t && t != parent; t = t->parent)
                    --depth;
            }
            HTMLToken* t = append(std::move(token), parent, after);
            current = t;
            last = nullptr;
            ++depth;
            break;
        }
        case HTMLToken::kCloseTag: {
            const char* name = token->text + 1;
            const uint32_t nameLength = token->length ? token->length - 1 : 0;
            if (token->length == 0)
                break;
            uint32_t levels = 0;
            // Finds the nearest open element of that name and closes it with everything opened
            // inside it: closing b while i is open within it gives levels 2. A name that matches
            // nothing leaves the state unchanged.
            for (HTMLToken* t = current; t; t = t->parent) {
                ++levels;
                if (t->length == nameLength) {
                    bool same = true;
                    for (uint32_t i = 0; i < nameLength && same; ++i)
                        same = Lower(t->text[i]) == Lower(name[i]);
                    if (same) {
                        current = t->parent;
                        last = t;
                        depth -= levels;
                        break;
                    }
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

void HTMLDocument::ResetLayout()
{
    for (HTMLToken* t = First(); t; t = t->next)
        t->ResetLayout();
}

std::string HTMLDocument::GetText() const
{
    std::string out;
    const HTMLToken* t = First();
    while (t) {
        if (t->firstChild) {
            t = t->firstChild;
            continue;
        }
        if (t->kind == HTMLToken::kText)
            out.append(t->text, t->length);
        else if (t->kind == HTMLToken::kOpenTag && t->NameIs("br"))
            out.push_back('\n');
        else if (t->kind == HTMLToken::kEntity) {
            static const char* const names[] = {"&nbsp", "&gt", "&lt", "&amp", "&quot", "&#39", "&apos"};
            static const char chars[] = {' ', '>', '<', '&', '"', '\'', '\''};
            // The comparison is case-sensitive, and an entity that is not in the list adds nothing
            // to the text.
            for (int i = 0; i < 7; ++i)
                if (t->length == std::strlen(names[i]) && std::memcmp(t->text, names[i], t->length) == 0)
                    out.push_back(chars[i]);
        }
        // Climbs until an ancestor has a following sibling; after the last top-level branch t
        // becomes null and the walk ends.
        while (t && !t->next)
            t = t->parent;
        if (t)
            t = t->next;
    }
    return out;
}
