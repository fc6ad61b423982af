/*
 * Keeps one process-wide set of language-dependent texts behind a mutex. A constant table, indexed
 * by role, gives each text's start value, lookup key and case rule, and the mutable set is filled
 * from it on first use. Loading builds a complete replacement first and swaps it in under the
 * lock, so a reader never meets a half-loaded set.
 */
#include "containers/TagLocalisedNames.h"

#include <array>
#include <mutex>

namespace {

struct RoleInfo
{
    const char* initial;
    const char* key;
    bool lower;
};

// The role is the index into this table, so its rows must keep the order of the Role enumerators.
constexpr std::array<RoleInfo, TagLocalisedNames::RoleCount> kRoles = {{
    {"username", "$main_username_language", true},
    {"description", "$main_description_language", true},
    {"name", "$main_defunct_name_language", true},
    {"", "$misc_noname", true},
    {"", "$misc_custom", true},
    {"", "$misc_default", false},
    {"english", "$main_language", true},
    {"string-table", "$main_stringtable_language", true},
    {"", "$nwmp_name_default", false},
    {"", "$nwmp_profile_default", false},
}};

struct Names
{
    std::mutex mutex;
    std::array<Zel::PString, TagLocalisedNames::RoleCount> values;

    Names() { Reset(); }
    void Reset()
    {
        for (size_t i = 0; i < kRoles.size(); ++i)
            values[i] = kRoles[i].initial[0] ? Zel::PString(kRoles[i].initial) : Zel::PString();
    }
};

Names& TheNames()
{
    static Names names;
    return names;
}

} // namespace

Zel::PString TagLocalisedNames::Get(Role role)
{
    if (role >= RoleCount)
        return Zel::PString();
    Names& names = TheNames();
    std::lock_guard<std::mutex> hold(names.mutex);
    return names.values[role];
}

const char* TagLocalisedNames::GetKey(Role role)
{
    return role < RoleCount ? kRoles[role].key : "";
}

void TagLocalisedNames::LoadLocalisedTagNames(const Lookup& lookup)
{
    std::array<Zel::PString, RoleCount> fresh;
    for (size_t i = 0; i < kRoles.size(); ++i) {
        // The callback runs before the lock is taken, so a lookup that itself calls Get does not
        // deadlock.
        Zel::PString text = lookup ? lookup(kRoles[i].key) : Zel::PString(kRoles[i].key);
        if (kRoles[i].lower)
            text.ToLower();
        fresh[i] = std::move(text);
    }
    Names& names = TheNames();
    std::lock_guard<std::mutex> hold(names.mutex);
    // The old texts end up in fresh, which is declared before the lock and so destroyed after its
    // release.
    names.values.swap(fresh);
}

void TagLocalisedNames::ResetToDefaults()
{
    Names& names = TheNames();
    std::lock_guard<std::mutex> hold(names.mutex);
    names.Reset();
}
