#pragma once

#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstddef>
#include <vector>

// The builds an asset is meant for, from its "target-platform" tag: device
// families, texture formats and product editions as interned lower-case
// words, with the defaults an incomplete declaration implies.
class TargetPlatformList
{
public:
    // Words of the product editions besides the main one, "holvar".
    static constexpr const char* kMobileEdition = "holvardrive";
    static constexpr const char* kChildrenEdition = "holvarkids";

    TargetPlatformList() = default;

    // ';'-separated words; a null text gives the defaults alone.
    static TargetPlatformList Parse(const char* text);
    // The defaults used where no declaration applies: holvar, dxtc, desktop.
    static const TargetPlatformList& GetDefault();

    bool Contains(const char* word) const;
    bool Contains(const Zel::PString& word) const;
    // The first of "android", "ios" and "desktop" in the list, or the empty word.
    Zel::PString GetPlatform() const;
    // The words joined by "; ".
    CXString ToText() const;

    void Append(const Zel::PString* words, size_t count);
    void Append(const Zel::PString& word) { Append(&word, 1); }
    void Assign(const TargetPlatformList& other);

    size_t GetCount() const { return m_words.size(); }
    const Zel::PString& GetAt(size_t index) const { return m_words[index]; }
    const std::vector<Zel::PString>& GetWords() const { return m_words; }

private:
    bool ContainsAny(std::initializer_list<const char*> words) const;
    void ApplyDefaults();

    std::vector<Zel::PString> m_words;
};
