#pragma once

#include "text/ZelPString.h"

#include <cstdint>
#include <functional>

// The well-known tag names and texts that depend on the interface language:
// fixed values at start, replaced from the interface string table each time
// the language is set.
class TagLocalisedNames
{
public:
    enum Role : uint32_t
    {
        UserNameTag,        // "username"
        DescriptionTag,     // "description"
        LegacyNameTag,      // "name"
        UnnamedText,        // ""
        CustomText,         // ""
        DefaultText,        // ""
        LanguageWord,       // "english"
        StringTableTag,     // "string-table"
        MultiplayerName,    // ""
        MultiplayerProfile, // ""
        RoleCount
    };

    // The string table's text for a key; a missing key yields the key itself.
    using Lookup = std::function<Zel::PString(const char* key)>;

    // A copy, consistent for the caller's use.
    static Zel::PString Get(Role role);
    static const char* GetKey(Role role);
    // Sets every role from the string table, lower-cased where the role's
    // value is a tag name or a word.
    static void LoadLocalisedTagNames(const Lookup& lookup);
    // Back to the fixed start values.
    static void ResetToDefaults();
};
