/*
 * Reads a "target-platform" text into a list of normalised words and fills the gaps with defaults.
 * Parse splits, lower-cases, trims and renames each item, and only then applies the defaults,
 * because these depend on the words already present. Look-ups lower-case the word asked for, while
 * Append stores words as they are given.
 */
#include "tables/TargetPlatformList.h"

#include <string>
#include <string_view>

namespace {

constexpr size_t kGrowthStep = 128;

} // namespace

// For " S3TC ;iOS" the items become "dxtc" and "ios"; a format and a device family are then
// present, so only "holvar" is added and the list reads "dxtc; ios; holvar".
TargetPlatformList TargetPlatformList::Parse(const char* text)
{
    TargetPlatformList list;
    std::string_view rest(text ? text : "");
    for (;;) {
        // Runs of ';' are skipped here, so "ios;;android" gives both words, whereas "ios;
        // ;android" stops at the blank item and keeps only "ios".
        const size_t begin = rest.find_first_not_of(';');
        if (begin == std::string_view::npos)
            break;
        rest.remove_prefix(begin);
        // Without a further ';' find returns npos, which min cuts to the rest of the text: the
        // last item.
        const size_t end = std::min(rest.find(';'), rest.size());
        std::string token(rest.substr(0, end));
        rest.remove_prefix(end);
        for (char& c : token) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        const size_t first = token.find_first_not_of(' ');
        if (first == std::string::npos)
            break; // a blank item ends the declaration
        token = token.substr(first, token.find_last_not_of(' ') - first + 1);
        if (token == "s3tc")
            token = "dxtc";
        else if (token == "etc")
            token = "etc1";
        list.Append(Zel::PString(token.c_str()));
    }
    list.ApplyDefaults();
    return list;
}

const TargetPlatformList& TargetPlatformList::GetDefault()
{
    static const TargetPlatformList s_default = Parse("Holvar;DXTC");
    return s_default;
}

// The order matters: the desktop default must come first so that it can bring "dxtc" with it. An
// empty list becomes "desktop; dxtc; holvar" and "ios" becomes "ios; pvrtc; holvar". For
// "ios;desktop" the added "dxtc" already counts as a format, so no "pvrtc" follows. Android alone
// gets no format.
void TargetPlatformList::ApplyDefaults()
{
    static constexpr std::initializer_list<const char*> kFormats = {"atc", "etc1", "pvrtc", "dxtc", "uncompressed"};
    if (!ContainsAny({"desktop", "ios", "android"}))
        Append(Zel::PString("desktop"));
    if (Contains("desktop") && !ContainsAny(kFormats))
        Append(Zel::PString("dxtc"));
    if (Contains("ios") && !ContainsAny(kFormats))
        Append(Zel::PString("pvrtc"));
    if (!ContainsAny({"holvar", kMobileEdition, kChildrenEdition}))
        Append(Zel::PString("holvar"));
}

bool TargetPlatformList::ContainsAny(std::initializer_list<const char*> words) const
{
    for (const char* word : words) {
        if (Contains(word))
            return true;
    }
    return false;
}

bool TargetPlatformList::Contains(const char* word) const
{
    Zel::PString lower(word);
    lower.ToLower();
    return Contains(lower);
}

bool TargetPlatformList::Contains(const Zel::PString& word) const
{
    Zel::PString lower(word);
    lower.ToLower();
    for (const Zel::PString& element : m_words) {
        if (element == lower)
            return true;
    }
    return false;
}

// List order decides, not a ranking: "ios;android" gives "ios".
Zel::PString TargetPlatformList::GetPlatform() const
{
    const Zel::PString android("android");
    const Zel::PString ios("ios");
    const Zel::PString desktop("desktop");
    for (const Zel::PString& element : m_words) {
        if (element == android || element == ios || element == desktop)
            return element;
    }
    return Zel::PString();
}

CXString TargetPlatformList::ToText() const
{
    std::string text;
    for (size_t i = 0; i < m_words.size(); ++i) {
        if (i > 0)
            text += "; ";
        text += m_words[i].TextOrEmpty();
    }
    return CXString(text.data(), text.size());
}

void TargetPlatformList::Append(const Zel::PString* words, size_t count)
{
    // Capacity grows in whole steps of 128: the first word reserves 128 places, the 129th 256.
    if (m_words.size() + count > m_words.capacity())
        m_words.reserve((m_words.size() + count + kGrowthStep - 1) / kGrowthStep * kGrowthStep);
    m_words.insert(m_words.end(), words, words + count);
}

void TargetPlatformList::Assign(const TargetPlatformList& other)
{
    m_words.clear();
    Append(other.m_words.data(), other.m_words.size());
}
