/*
 * Writes a token tree back out as HTML text, replacing selected parts on the way. Writer copies
 * each token's bytes from the original source, recurses into its children and adds the closing
 * tag. Without a rule it swaps the contents of generic-locale font tags for localised text; with
 * one it rewrites property links instead. A token without an end or nesting that is too deep stops
 * the whole walk, and the caller gets false and an empty string.
 */
#include "box/IHTMLBox.h"

#include "strings/InterfaceTextDB.h"
#include "system/VoskLog.h"

#include <cctype>
#include <cstring>

namespace {

// A tag's text begins just after its opening bracket, so the start is one byte earlier.
const char* TokenStart(const HTMLToken* t)
{
    return (t->kind == HTMLToken::kOpenTag || t->kind == HTMLToken::kCloseTag) ? t->text - 1 : t->text;
}

// The end of the token in the source; null when it has none.
const char* TokenEnd(const HTMLToken* t, const char* sourceEnd)
{
    // The semicolon is optional in the source and is included when present.
    if (t->kind == HTMLToken::kEntity) {
        const char* end = t->text + t->length;
        return (end < sourceEnd && *end == ';') ? end + 1 : end;
    }
    if (t->kind == HTMLToken::kText) {
        for (const char* p = t->text; p < sourceEnd; ++p)
            if (*p == '<' || *p == '&')
                return p;
        return nullptr;
    }
    // A closing bracket inside quotes or closing a nested opening bracket does not end the tag: in
    // <a title="x>y"> only the last one does.
    int32_t open = 0;
    char quote = 0;
    for (const char* p = t->text; p < sourceEnd; ++p) {
        if (quote) {
            if (*p == quote)
                quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '<') {
            ++open;
        } else if (*p == '>') {
            if (open == 0)
                return p + 1;
            --open;
        }
    }
    return nullptr;
}

// The token's name may be shorter than word, as long as it matches from the start; an empty name
// never agrees. Only the token is lower-cased, so word must be lower case already.
bool NameAgrees(const HTMLToken* t, const char* word)
{
    const size_t n = std::strlen(word);
    if (t->length > n || t->length == 0)
        return false;
    for (uint32_t i = 0; i < t->length; ++i)
        if (std::tolower(uint8_t(t->text[i])) != word[i])
            return false;
    return true;
}

int32_t HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only the searched text is lower-cased, so word must be given in lower case. Returns null when it
// does not occur before end.
const char* FindNoCase(const char* from, const char* end, const char* word)
{
    const size_t n = std::strlen(word);
    for (const char* p = from; p + n <= end; ++p) {
        size_t i = 0;
        while (i < n && std::tolower(uint8_t(p[i])) == word[i])
            ++i;
        if (i == n)
            return p;
    }
    return nullptr;
}

// Holds the state of one walk. The output is a reference to the caller's string, and sourceEnd
// bounds the scans for token ends.
struct Writer
{
    HTMLLocaleSource* source;
    const char* sourceEnd;
    std::string& out;
    HTMLRuleProperties* rule = nullptr;

    bool WriteOpening(const HTMLToken* t)
    {
        const char* end = TokenEnd(t, sourceEnd);
        if (!end)
            return false;
        // Puts back the bracket that precedes a tag's text; text and entities have none.
        if (t->kind != HTMLToken::kText && (t->length == 0 || (t->text[0] != '<' && t->text[0] != '&')) &&
            t->kind != HTMLToken::kEntity)
            out.push_back('<');
        out.append(t->text, size_t(end - t->text));
        return true;
    }

    std::string Localise(const std::string& key)
    {
        std::string text = source ? source->GetLocalisedString(key)
                                  : std::string(InterfaceTextDB::GetString(("$" + key).c_str(), false).TextOrEmpty());
        // A key with no translation is shown as it is.
        if (text.empty())
            text = key;
        if (text.size() <= 1)
            return text;
        std::string result;
        for (size_t i = 0; i < text.size(); ++i) {
            // A dollar sign and a hex digit stand for a parameter, so "$a" inserts parameter 10.
            // With any other character, or without a source, both characters are dropped; a dollar
            // sign at the very end is kept.
            if (text[i] == '$' && i + 1 < text.size()) {
                const int32_t index = HexValue(text[i + 1]);
                if (index >= 0 && source)
                    result += source->GetParameter(uint32_t(index));
                ++i;
                continue;
            }
            result.push_back(text[i]);
        }
        return result;
    }

    bool Chain(const HTMLToken* first, uint32_t depth)
    {
        for (const HTMLToken* t = first; t; t = t->next)
            if (!One(t, depth))
                return false;
        return true;
    }

    bool One(const HTMLToken* t, uint32_t depth)
    {
        // Bounds the recursion; going deeper fails the whole rewrite.
        if (depth > HTMLDocument::kMaxDepth + 1)
            return false;
        if (rule)
            return PropertyLink(t, depth);
        if (t->firstChild && t->kind == HTMLToken::kOpenTag && NameAgrees(t, "font") &&
            std::strcmp(t->GetAttributeLower("locale").TextOrEmpty(), "generic") == 0) {
            // The key is the raw source up to the next closing font tag, including any markup in
            // it, so the children are not visited.
            const char* keyStart = TokenStart(t->firstChild);
            const char* keyEnd = FindNoCase(keyStart, sourceEnd, "</font>");
            if (!keyEnd || !WriteOpening(t))
                return false;
            out += Localise(std::string(keyStart, size_t(keyEnd - keyStart)));
            out += "</font>";
            return true;
        }
        return Plain(t, depth);
    }

    bool PropertyLink(const HTMLToken* t, uint32_t depth)
    {
        static const char kPrefix[] = "live://property/";
        if (t->firstChild && t->kind == HTMLToken::kOpenTag && NameAgrees(t, "a")) {
            const std::string lower = t->GetAttributeLower("href").TextOrEmpty();
            std::string bound;
            // The prefix is matched in lower case, but the property name is cut from the original
            // attribute, which keeps its case.
            if (lower.rfind(kPrefix, 0) == 0 &&
                rule->GetBoundTemplateProperty(t->GetAttributeString("href").substr(sizeof(kPrefix) - 1), bound)) {
                const bool missing = !rule->TemplateHasProperty(bound);
                if (missing)
                    out += "<font color=#E50000>";
                out.push_back('<');
                // Copies the opening tag up to its first child, then replaces the contents: a
                // bound name of "speed" gives "$(speed)". A property the template lacks is wrapped
                // in red.
                out.append(t->text, size_t(TokenStart(t->firstChild) - t->text));
                out += "$(" + bound + ")</a>";
                if (missing)
                    out += "</font>";
                return true;
            }
        }
        return Plain(t, depth);
    }

    bool Plain(const HTMLToken* t, uint32_t depth)
    {
        if (!WriteOpening(t))
            return false;
        if (!Chain(t->firstChild, depth + 1))
            return false;
        if (t->kind == HTMLToken::kOpenTag) {
            const std::string name(t->text, t->length);
            // These tags take no closing tag, and neither do names starting with an exclamation
            // mark.
            if (name != "br" && name != "hr" && name != "img" && name != "meta" && name.rfind('!', 0) != 0)
                out += "</" + name + ">";
        }
        return true;
    }
};

} // namespace

// On failure builder is left empty, so partial output never reaches the caller.
bool ReplaceLocaleTokens(HTMLLocaleSource* source, const HTMLDocument& document, const HTMLToken* first,
                         std::string& builder)
{
    builder.clear();
    Writer writer{source, document.Source() + document.SourceLength(), builder};
    if (writer.Chain(first, 0))
        return true;
    VoskLog::LogToCurrent(3, "ReplaceLocaleTokens> Poorly formed HTML");
    builder.clear();
    return false;
}

bool RewritePropertyLinks(HTMLRuleProperties* rule, const HTMLDocument& document, const HTMLToken* first,
                          std::string& builder)
{
    builder.clear();
    if (!rule)
        return false;
    // The source can be null because a walk with a rule never reaches Localise.
    Writer writer{nullptr, document.Source() + document.SourceLength(), builder, rule};
    if (writer.Chain(first, 0))
        return true;
    VoskLog::LogToCurrent(3, "ReplaceLocaleTokens> Poorly formed HTML");
    builder.clear();
    return false;
}
