/*
 * Checks that the interface language picks the text table, and that moving to another language
 * drops saved search filters and marks localised names stale. The index, the settings and the text
 * database are process-wide, so the fixture clears them on both sides of the test. The single test
 * runs as one sequence: apply with nothing stored, change to French, then set French again, each
 * step building on the state the last one left.
 */
#include "index/AssetIndex.h"
#include "index/HolvarSettings.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

namespace {

class LanguageSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        HolvarSettings::ResetForTests();
    }
    void TearDown() override
    {
        HolvarSettings::ResetForTests();
        InterfaceTextDB::SetLanguage("US");
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
    }
    static void SaveAFilter()
    {
        TagContainer filters = TagContainer::MakeNew();
        filters.SetInt(TagContainer::MakeTagName("one"), 1);
        KOBSetSettingsSection("SavedSearchFilters", filters);
    }
    static bool HasSavedFilters() { return KOBGetSettingsSection("SavedSearchFilters").GetTagCount() > 0; }
};

TEST_F(LanguageSettings, TheStoredLanguageIsAppliedOnceAndAChangeDropsWhatDependsOnTheOldOne)
{
    // Nothing stored: the texts are the English ones.
    InterfaceTextDB::SetLanguage("DE");
    // The table was just set to "DE", so finding "core" below shows that the apply step really
    // switched it. The filter is there to be dropped.
    SaveAFilter();
    HolvarSettings::ApplyStoredLanguage();
    EXPECT_EQ(InterfaceTextDB::GetTableName(), CXString("core"));
    EXPECT_FALSE(HasSavedFilters());
    EXPECT_FALSE(AssetIndex::Global().AreLocalisedNamesStale()); // the first language of the process

    HolvarSettings::SetLanguage(Zel::PString("fr"));
    EXPECT_STREQ(KOBGetSettingString("interface", "language").Text(), "fr");
    EXPECT_EQ(InterfaceTextDB::GetTableName(), CXString("core_french"));
    EXPECT_TRUE(AssetIndex::Global().AreLocalisedNamesStale());

    // The same language again changes nothing.
    AssetIndex::Global().SetLocalisedNamesStale(false);
    // The filter section has been empty since the first apply and the stale flag was raised by the
    // change, so both are set up afresh to show that a repeated "fr" touches neither.
    SaveAFilter();
    HolvarSettings::SetLanguage(Zel::PString("fr"));
    EXPECT_TRUE(HasSavedFilters());
    EXPECT_FALSE(AssetIndex::Global().AreLocalisedNamesStale());
}

} // namespace
