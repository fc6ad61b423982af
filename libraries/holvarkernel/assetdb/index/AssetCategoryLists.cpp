/*
 * Builds the region and era lists as text from an asset's configuration tags. A whole-list tag
 * wins and is returned untouched, even when empty; otherwise Numbered gathers the numbered tags,
 * passing each value through a shape that upper-cases regions or completes decades. Only regions
 * fall back further, to single tags.
 */
#include "index/AssetCategoryLists.h"

#include "index/AssetCategoryCodes.h"
#include "index/KOBCodeList.h"

#include <string>

namespace {

Zel::PString N(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// The text of a tag; false when the tag is missing.
bool TagText(const TagContainer& config, const char* name, std::string& text)
{
    const Zel::PString tag = N(name);
    if (!config.HasTag(tag))
        return false;
    const Zel::PString value = config.GetString(tag);
    text = value.Text() ? value.Text() : "";
    return true;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

CXString Text(const std::string& text)
{
    return CXString(text.data(), text.size());
}

// The numbered tags "<base>-0", "<base>-1" ... up to the first missing or
// empty one, each through shape, merged without repeats.
template <typename Shape>
std::string Numbered(const TagContainer& config, const char* base, Shape shape)
{
    std::string list;
    // The first gap ends the list: with -0, -1 and -3 set, -3 is not read.
    for (int i = 0;; ++i) {
        std::string value;
        const std::string name = std::string(base) + "-" + std::to_string(i);
        if (!TagText(config, name.c_str(), value) || value.empty())
            break;
        KOBCodeList::AddTokens(list, shape(value));
    }
    return list;
}

} // namespace

CXString AssetCategoryLists::Regions(const TagContainer& config)
{
    std::string text;
    if (TagText(config, "category-region", text))
        return Text(text);
    std::string first;
    // Presence alone picks this form: an empty first tag gives an empty list, and the single tags
    // below are not tried.
    if (TagText(config, "category-region-0", first)) {
        std::string list = Numbered(config, "category-region", [](const std::string& v) { return Upper(v); });
        // Compared in whole hundredths: 2.49 becomes 249 and qualifies, 2.5 becomes 250 and does
        // not.
        if (AssetCategoryCodes::BuildHundredths(AssetCategoryCodes::BuildVersion(config)) < 250 && list == "TO")
            list = "00";
        return Text(list);
    }
    for (const char* tag : {"region", "origin"}) {
        if (TagText(config, tag, text)) {
            // A KUID in "region" still leaves "origin" to be tried.
            if (!text.empty() && text[0] == '<')
                continue;
            std::string list;
            KOBCodeList::AddTokens(list, Upper(text));
            return Text(list);
        }
    }
    return CXString();
}

CXString AssetCategoryLists::Eras(const TagContainer& config)
{
    std::string text;
    if (TagText(config, "category-era", text))
        return Text(text);
    // Numbered stops at an empty value before calling the shape, so back() has a character to
    // read.
    return Text(Numbered(config, "category-era", [](const std::string& v) { return v.back() == 's' ? v : v + "s"; }));
}
