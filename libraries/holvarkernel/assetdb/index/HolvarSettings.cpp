/*
 * Stores the interface language and applies it to texts, saved filters and asset names.
 * ApplyLanguage reads the language back from the settings, so SetLanguage has to store the code
 * first.
 */
#include "index/HolvarSettings.h"

#include "index/AssetIndex.h"
#include "strings/InterfaceTextDB.h"

#include <atomic>

namespace {

std::atomic<bool> g_languageSet{false};

void ApplyLanguage(bool setBefore)
{
    const Zel::PString stored = KOBGetSettingString("interface", "language");
    InterfaceTextDB::SetLanguage(stored.Length() > 0 ? stored.Text() : "US");
    InterfaceTextDB::Invalidate();
    KOBDeleteSettingsSection("SavedSearchFilters");
    if (setBefore)
        AssetIndex::Global().SetLocalisedNamesStale(true);
}

} // namespace

void HolvarSettings::SetLanguage(const Zel::PString& code)
{
    if (g_languageSet.load() && KOBGetSettingString("interface", "language") == code)
        return;
    // False for the first language of the process, when ApplyLanguage leaves the localised asset
    // names as they are.
    const bool setBefore = g_languageSet.exchange(true);
    KOBSetSettingString("interface", "language", code);
    ApplyLanguage(setBefore);
}

void HolvarSettings::ApplyStoredLanguage()
{
    SetLanguage(KOBGetSettingString("interface", "language"));
}

void HolvarSettings::ResetForTests()
{
    g_languageSet.store(false);
}
