/*
 * Builds and edits the semicolon lists that describe an asset, and works out which KUIDs an asset
 * replaces and how its name is cleaned. The list operations walk one list item by item, test each
 * item against another list through the index's matcher and append to the caller's builder, so the
 * items keep their order. The class lookups pass to the category tables, with null text taken as
 * empty. No state is kept between calls.
 */
#include "assetapi/KOBListPatterns.h"

#include "containers/TagContainer.h"
#include "filters/KOBCategoryTables.h"
#include "filters/KOBMatchListFilter.h"
#include "helpers/KOBKUIDLists.h"
#include "kuid/KUIDSet.h"
#include "text/CXTextBuilder.h"

#include <cstring>
#include <string>

namespace {

bool IsListEnd(char c)
{
    // The terminating 0 counts as an end, so the scanning loops need no separate test for it.
    return c == ';' || c == '|' || c == 0;
}

// Calls f with each item of a list up to its end or first '|'.
template <typename F>
void ForEachItem(const char* list, F f)
{
    if (!list)
        return;
    const char* c = list;
    // Separators are stepped over one at a time, so ";;a;b|c" yields "a" and "b": f gets no empty
    // item, and the '|' ends the walk.
    while (*c && *c != '|') {
        if (*c == ';') {
            ++c;
            continue;
        }
        const char* start = c;
        while (!IsListEnd(*c))
            ++c;
        f(std::string_view(start, size_t(c - start)));
    }
}

bool ListHolds(std::string_view list, std::string_view item)
{
    return KOBMatchListPattern(list, item);
}

void AppendItem(CXTextBuilder& out, std::string_view item)
{
    if (!out.IsEmpty())
        out.AppendChar(';');
    out.AppendBytes(item.data(), item.size());
}

bool IsBlank(uint8_t c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

} // namespace

void KOBAppendFirstToken(const char* text, CXTextBuilder& builder)
{
    if (!text || IsListEnd(*text))
        return;
    const char* end = text;
    while (!IsListEnd(*end))
        ++end;
    AppendItem(builder, std::string_view(text, size_t(end - text)));
}

// A text that starts with ';' gives an empty string, because the scan stops at once and does not
// look for a later item.
CXString KOBFirstListToken(const char* text)
{
    if (!text)
        return CXString();
    const char* end = text;
    while (!IsListEnd(*end))
        ++end;
    return CXString(text, uint64_t(end - text));
}

void KOBNormaliseTagList(const char* text, CXTextBuilder& out)
{
    out.Clear();
    bool lastWasSeparator = true; // nothing at the start
    for (const char* c = text ? text : ""; *c; ++c) {
        // strchr would also match the terminating 0, but the loop ends before *c can be 0.
        if (std::strchr("\t\n\r \"'(),|", *c)) {
            if (!lastWasSeparator)
                out.AppendChar(';');
            lastWasSeparator = true;
            continue;
        }
        // Only ASCII letters are lowered, so the bytes of a UTF-8 character pass unchanged.
        out.AppendChar(*c >= 'A' && *c <= 'Z' ? char(*c - 'A' + 'a') : *c);
        lastWasSeparator = false;
    }
}

// The text of first must not lie in out, which is cleared before first is read.
void KOBMergeLists(std::string_view first, const char* second, CXTextBuilder& out)
{
    out.Clear();
    out.AppendBytes(first.data(), first.size());
    // out is viewed anew for each item, so an item repeated in second is added once: "a;b" merged
    // with "b;c;c" gives "a;b;c".
    ForEachItem(second, [&](std::string_view item) {
        if (!ListHolds(out.View(), item))
            AppendItem(out, item);
    });
}

void KOBMergePrefixedList(std::string_view first, const char* second, const char* prefix, CXTextBuilder& out)
{
    out.Clear();
    out.AppendBytes(first.data(), first.size());
    const std::string_view head = prefix ? prefix : "";
    ForEachItem(second, [&](std::string_view item) {
        std::string prefixed(head);
        prefixed.append(item);
        // The test uses the prefixed form: with prefix "x-", item "a" is left out if the list
        // holds "x-a", but not if it holds just "a".
        if (!ListHolds(out.View(), prefixed))
            AppendItem(out, prefixed);
    });
}

void KOBListDifference(std::string_view first, const char* second, CXTextBuilder& out)
{
    out.Clear();
    // The copy supplies the ending 0 that ForEachItem scans for; a string_view need not have one.
    const std::string firstText(first);
    const std::string_view other = second ? second : "";
    // Items are tested against second alone, so repeats in first stay: "a;b;a" without "b" is
    // "a;a".
    ForEachItem(firstText.c_str(), [&](std::string_view item) {
        if (!ListHolds(other, item))
            AppendItem(out, item);
    });
}

void KOBCollectKUIDTags(const TagContainer& container, KUIDSet& out)
{
    CollectKUIDTags(container, out);
}

CXString KOBLookupKindClass(const char* kind, const char* list)
{
    const std::string text = KOBGetCategoryForKind(kind ? kind : "", list ? list : "");
    return CXString(text.data(), text.size());
}

CXString KOBFindKindForClass(const char* list)
{
    const std::string text = KOBGetKindForCategory(list ? list : "");
    return CXString(text.data(), text.size());
}

CXString KOBTranslateLegacyCategory(const char* kind, const char* legacyCode)
{
    const std::string text = KOBGetCategoryForLegacyClass(kind ? kind : "", legacyCode ? legacyCode : "");
    return CXString(text.data(), text.size());
}

void KOBGetObsoletedKUIDs(const KUID& kuid, const TagContainer& config, KUIDSet& out)
{
    out.Clear();
    KUIDSet named;
    KOBCollectKUIDTags(config.GetSoup(TagContainer::MakeTagName("obsolete-table")), named);
    const int32_t u = kuid.userId;
    const int32_t n = kuid.contentId;
    for (const KUID& entry : named) {
        // An asset does not list its own versions; an author replaces only
        // that author's own assets.
        if (entry.IsNull() || (entry.userId == u && entry.contentId == n))
            continue;
        if (u >= 0 && entry.userId != u)
            continue;
        // A positive user id is spread over versions 0 to 127, whatever version the table names;
        // an id of 0 or below goes in as written.
        if (entry.userId > 0) {
            for (int32_t version = 0; version < 128; ++version)
                out.Insert(KUID(entry.userId, entry.contentId, version));
        } else {
            out.Insert(entry);
        }
    }
    // The asset's own version is left out: version 3 adds 0, 1 and 2, and version 0 adds nothing.
    if (u >= 0 && u < (1 << 25))
        for (int32_t version = 0; version < kuid.version && version < 127; ++version)
            out.Insert(KUID(u, n, version));
}

int32_t KOBQuoteLength(const char* position, int64_t remaining)
{
    if (!position || remaining == 0)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(position);
    if (*p == '"' || *p == '\'')
        return 1;
    const int64_t size = remaining < 0 ? -remaining : remaining;
    // In Windows-1252 these bytes are whole quotation marks, but in UTF-8 they can be the inner
    // part of a character. They count only when the next byte inward is ASCII, so a one-byte text
    // does not qualify.
    if (*p >= 0x91 && *p <= 0x94 && size >= 2) {
        const uint8_t neighbour = remaining > 0 ? p[1] : p[-1];
        if (neighbour < 0x80)
            return 1;
    }
    if (remaining > 2 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0x98 || p[2] == 0x9C))
        return 3;
    // The closing marks U+2019 and U+201D end at p, so the test looks back two bytes; remaining <
    // -2 ensures that those bytes belong to the text.
    if (remaining < -2 && p[-2] == 0xE2 && p[-1] == 0x80 && (p[0] == 0x99 || p[0] == 0x9D))
        return 3;
    return 0;
}

CXString KOBTrimAssetName(const char* text)
{
    std::string_view name = text ? text : "";
    while (!name.empty() && IsBlank(uint8_t(name.front())))
        name.remove_prefix(1);
    while (!name.empty() && IsBlank(uint8_t(name.back())))
        name.remove_suffix(1);
    // Blanks had to go first, since a mark is looked for only at the very edge. Blanks inside the
    // marks stay.
    if (!name.empty())
        name.remove_prefix(size_t(KOBQuoteLength(name.data(), int64_t(name.size()))));
    // The opening mark may have been the whole name, so emptiness is tested again before the last
    // byte is addressed. The negative size makes KOBQuoteLength look backwards.
    if (!name.empty())
        name.remove_suffix(size_t(KOBQuoteLength(name.data() + name.size() - 1, -int64_t(name.size()))));
    if (name.empty()) {
        const CXTextBuilder untitled = CXTextBuilder::InitFromTextTag("$cm_general_untitled");
        return CXString(untitled.View().data(), untitled.View().size());
    }
    return CXString(name.data(), name.size());
}
