/*
 * Exercises functions that change state around the process-wide AssetIndex: interface language,
 * product builds, repair level, single record fields, patch notices, online settings and the
 * string pool sweep. Each test starts from a reset index with empty settings. Besides results and
 * stored values, many checks look at the index's dirty flags; the tests drain these with
 * TakeDirtyFlags first, so that GetDirtyFlags afterwards shows only what the call under test
 * marked.
 */
#include "dbtasks/KOBDatabaseStatus.h"

#include "containers/TagLocalisedNames.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "packages/KOBInstallAsset.h"
#include "strings/InterfaceTextDB.h"
#include "threads/ZelThread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

class DatabaseStatus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
    }
    // The index, the interface texts and the localised tag names are shared by the whole process.
    // They are reset here so that later tests do not inherit a language or a table folder from
    // this one.
    void TearDown() override
    {
        AssetIndex::Global().Reset();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::Invalidate();
        TagLocalisedNames::ResetToDefaults();
    }

    // A record with a rating, size and the newly-installed bit set.
    static void AddRecord(const KUID& kuid, uint8_t rating, int32_t size)
    {
        AssetRecordLock record = AssetIndex::Global().CreateRecord(kuid, "Station");
        // A failed ASSERT returns from this helper only, before the record is dereferenced; the
        // calling test goes on.
        ASSERT_TRUE(record);
        record->localRating = rating;
        // A size of -1 counts as unknown, which is what KOBSetAssetSizeIfUnknown looks for.
        record->totalSize = size;
        record->status2 |= AssetIndexRec::kNewlyInstalled;
    }
    static AssetIndexRec* Find(const KUID& kuid)
    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        return record.Record();
    }
};

// Writes a table with a single entry: "core_german" becomes strings/core_german.txt under the
// folder. The username is given with a capital, and the test expects it back in lower case as the
// user name tag.
void WriteTable(const std::filesystem::path& folder, const char* table, const char* username)
{
    std::filesystem::create_directories(folder / "strings");
    std::ofstream out(folder / "strings" / (std::string(table) + ".txt"));
    out << "$main_username_language \"" << username << "\"\n";
}

TEST_F(DatabaseStatus, TheLanguageSettingPicksTheTableAndDropsSavedFilters)
{
    vosktest::TempFolder temp("vosk-language");
    WriteTable(temp.Path(), "core", "Username");
    WriteTable(temp.Path(), "core_german", "Benutzername");
    InterfaceTextDB::SetFolder(CXString(temp.Path().c_str()));

    struct Case
    {
        const char* language; // null: no setting
        const char* table;
        const char* usernameTag;
    };
    // The German rows stand between core ones, so a table left over from the row before would be
    // noticed. "DE" and "de" pick the same table, while a missing, empty or "US" setting gives
    // core.
    const Case cases[] = {
        {"DE", "core_german", "benutzername"},
        {nullptr, "core", "username"},
        {"", "core", "username"},
        {"de", "core_german", "benutzername"},
        {"US", "core", "username"},
    };
    AssetIndex& index = AssetIndex::Global();
    for (const Case& c : cases) {
        // Without this the null row would still find the language that the row before had set.
        index.DeleteSettingsSection("interface");
        if (c.language)
            index.SetSettingString("interface", "language", Zel::PString(c.language));
        // Planted anew for each row, because applying the language is expected to empty the
        // section every time, even when the table stays the same.
        index.SetSettingString("SavedSearchFilters", "filter-0", Zel::PString("Lokomotive"));
        index.SetLocalisedNamesStale(false);

        KOBApplyInterfaceLanguage(false);

        EXPECT_STREQ(InterfaceTextDB::GetTableName().Text(), c.table) << (c.language ? c.language : "(none)");
        EXPECT_STREQ(TagLocalisedNames::Get(TagLocalisedNames::UserNameTag).TextOrEmpty(), c.usernameTag);
        EXPECT_EQ(index.GetSettingsSection("SavedSearchFilters").GetTagCount(), 0u);
        // A missing setting may be read back as null or as an empty string; both count as gone.
        EXPECT_TRUE(index.GetSettingString("SavedSearchFilters", "filter-0").IsNull() ||
                    index.GetSettingString("SavedSearchFilters", "filter-0").Length() == 0);
        EXPECT_FALSE(KOBAreLocalisedNamesStale());
    }
    // The argument decides the stale mark: false left it clear in the loop above, true sets it.
    KOBApplyInterfaceLanguage(true);
    EXPECT_TRUE(KOBAreLocalisedNamesStale());
}

// The list follows product numbers and not the order of the calls: setting 3, 0 and 7 gives
// "100,200,300,", with a comma after each build. It depends on product 0. If that is missing or
// set to -1, the whole list is "76401," and product 3's build 200 is not shown.
TEST_F(DatabaseStatus, ProductBuildListStartsWithProductZero)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> builds;
        const char* list;
    };
    const Case cases[] = {
        {"products 0 and 3", {{0, 100}, {3, 200}}, "100,200,"},
        {"product 3 set first", {{3, 200}, {0, 100}, {7, 300}}, "100,200,300,"},
        {"empty", {}, "76401,"},
        {"product 3 only", {{3, 200}}, "76401,"},
        {"product 0 unset (-1)", {{0, -1}, {3, 200}}, "76401,"},
        {"negative product ignored", {{0, 100}, {-2, 5}}, "100,"},
    };
    for (const Case& c : cases) {
        // Drops the builds of the row before; the "empty" row relies on it.
        AssetIndex::Global().Reset();
        for (const auto& [product, build] : c.builds)
            KOBSetProductBuild(product, build);
        EXPECT_STREQ(KOBGetProductBuildList().Text(), c.list) << c.name;
    }
}

TEST_F(DatabaseStatus, RepairLevelRequestsOnlyRaiseIt)
{
    struct Step
    {
        int32_t request;
        int32_t pending;
    };
    // The steps build on one another, since the pending level is the highest one requested so far:
    // 50 after 100 leaves 100, and -1 after 150 leaves 150.
    const Step steps[] = {{0, 0}, {100, 100}, {50, 100}, {150, 150}, {-1, 150}, {150, 150}};
    EXPECT_EQ(KOBGetPendingRepairLevel(), 0);
    for (const Step& s : steps) {
        KOBRequestRepairLevel(s.request);
        EXPECT_EQ(KOBGetPendingRepairLevel(), s.pending) << s.request;
    }
}

// Each setter returns true for a known asset and false for an unknown one, and must not create a
// record on the way. The checks run in sequence on one record, so later expectations rest on
// earlier calls.
TEST_F(DatabaseStatus, RecordSettersChangeOneFieldAndIgnoreUnknownAssets)
{
    const KUID kuid(500, 20, 0);
    const KUID unknown(500, 21, 0);
    AddRecord(kuid, 3, -1);
    EXPECT_EQ(KOBGetAssetCount(), 1u);
    AssetIndex& index = AssetIndex::Global();

    struct RatingCase
    {
        const char* name;
        bool (*set)(const KUID&);
        bool result;
        uint8_t rating;
    };
    // Ratings from 0 to 5 are accepted; -1, 6 and 7 are refused and leave the old value. The rows
    // share the record, so the last one expects 3 because the row before it stored 3. The lambdas
    // capture nothing, which lets them convert to the plain function pointer in RatingCase.
    const RatingCase ratings[] = {
        {"rating 7 ignored", [](const KUID& k) { return KOBSetAssetRating(k, 7); }, false, 3},
        {"rating -1 ignored", [](const KUID& k) { return KOBSetAssetRating(k, -1); }, false, 3},
        {"rating 0", [](const KUID& k) { return KOBSetAssetRating(k, 0); }, true, 0},
        {"rating 5", [](const KUID& k) { return KOBSetAssetRating(k, 5); }, true, 5},
        {"rating 3", [](const KUID& k) { return KOBSetAssetRating(k, 3); }, true, 3},
        {"rating 6 ignored", [](const KUID& k) { return KOBSetAssetRating(k, 6); }, false, 3},
    };
    for (const RatingCase& c : ratings) {
        index.TakeDirtyFlags();
        EXPECT_EQ(c.set(kuid), c.result) << c.name;
        EXPECT_EQ(Find(kuid)->localRating, c.rating) << c.name;
        // The records flag must appear exactly when the rating was accepted, so a refused call
        // causes no save mark.
        EXPECT_EQ((index.GetDirtyFlags() & AssetIndex::kDirtyRecords) != 0, c.result) << c.name;
    }

    EXPECT_TRUE(KOBSetAssetEnabled(kuid, false));
    EXPECT_EQ(Find(kuid)->status0 & AssetIndexRec::kLocallyEnabled, 0);
    EXPECT_NE(Find(kuid)->status0 & AssetIndexRec::kInArchiveKnown, 0); // other bits kept
    EXPECT_TRUE(KOBSetAssetEnabled(kuid, true));
    EXPECT_NE(Find(kuid)->status0 & AssetIndexRec::kLocallyEnabled, 0);

    // Keywords are stored as given and also reach the search tags, where "express" is found.
    EXPECT_TRUE(KOBSetAssetKeywords(kuid, CXString("steam;express")));
    EXPECT_STREQ(Find(kuid)->keywords.Text(), "steam;express");
    EXPECT_NE(Find(kuid)->SearchTags().View().find("express"), std::string_view::npos);

    EXPECT_TRUE(KOBSetAssetLocalisedName(kuid, CXString("Bahnhof Nord")));
    EXPECT_STREQ(Find(kuid)->DisplayName().Text(), "Bahnhof Nord");
    // The search tags hold the name in lower case, hence "bahnhof" for "Bahnhof Nord".
    EXPECT_NE(Find(kuid)->SearchTags().View().find("bahnhof"), std::string_view::npos);

    EXPECT_TRUE(KOBSetAssetServiceDescription(kuid, CXString("A station from the service")));
    EXPECT_STREQ(Find(kuid)->description.Text(), "A station from the service");

    index.TakeDirtyFlags();
    // The record was added with size -1, so this first size is taken.
    EXPECT_TRUE(KOBSetAssetSizeIfUnknown(kuid, 4096));
    EXPECT_EQ(Find(kuid)->totalSize, 4096);
    index.TakeDirtyFlags();
    EXPECT_TRUE(KOBSetAssetSizeIfUnknown(kuid, 8192)); // known: kept, still marked
    EXPECT_EQ(Find(kuid)->totalSize, 4096);
    EXPECT_NE(index.GetDirtyFlags() & AssetIndex::kDirtyRecords, 0u);

    index.TakeDirtyFlags();
    EXPECT_TRUE(KOBClearNewlyInstalled(kuid));
    EXPECT_EQ(Find(kuid)->status2 & AssetIndexRec::kNewlyInstalled, 0);
    // Unlike the rating and size setters, clearing this bit leaves no dirty flag behind.
    EXPECT_EQ(index.GetDirtyFlags(), 0u);

    // One drain covers all seven calls below: none of them may mark the index.
    index.TakeDirtyFlags();
    EXPECT_FALSE(KOBSetAssetRating(unknown, 2));
    EXPECT_FALSE(KOBSetAssetEnabled(unknown, false));
    EXPECT_FALSE(KOBSetAssetKeywords(unknown, CXString("x")));
    EXPECT_FALSE(KOBSetAssetLocalisedName(unknown, CXString("x")));
    EXPECT_FALSE(KOBSetAssetServiceDescription(unknown, CXString("x")));
    EXPECT_FALSE(KOBSetAssetSizeIfUnknown(unknown, 1));
    EXPECT_FALSE(KOBClearNewlyInstalled(unknown));
    EXPECT_EQ(index.GetDirtyFlags(), 0u);
    EXPECT_FALSE(AssetIndex::Global().IsKnown(unknown));
}

// The pin shares the rating field, with 255 for unrated and 5 for pinned. The earlier rating of 3
// is not remembered, so switching the pin off and on again ends at 5.
TEST_F(DatabaseStatus, PinnedOffMeansUnratedWhateverTheRatingWas)
{
    const KUID kuid(500, 30, 0);
    AddRecord(kuid, 3, 10);
    EXPECT_TRUE(KOBSetAssetPinned(kuid, false));
    EXPECT_EQ(Find(kuid)->localRating, 255);
    EXPECT_TRUE(KOBSetAssetPinned(kuid, true));
    EXPECT_EQ(Find(kuid)->localRating, 5);
}

// Builds the soup in the shape of a received list: a version, then one container per pair named
// patch-0, patch-1 and so on. {{76401, 76500}} gives a patch-0 with patch-from 76401 and patch-to
// 76500.
TagContainer PatchList(std::initializer_list<std::pair<int32_t, int32_t>> patches)
{
    TagContainer list = TagContainer::MakeNew();
    list.SetInt(Name("version"), 0);
    int i = 0;
    for (const auto& [from, to] : patches) {
        TagContainer patch = TagContainer::MakeNew();
        patch.SetInt(Name("patch-from"), from);
        patch.SetInt(Name("patch-to"), to);
        list.SetSoup(Name(CXString::Format("patch-%d", i++).Text()), patch);
    }
    return list;
}

// At namespace scope so that the store callback, a lambda without captures, can reach them.
TagContainer g_stored;
int g_storeCalls = 0;

TEST_F(DatabaseStatus, AReceivedPatchListIsAdoptedWhenItDiffersAndAlwaysStored)
{
    g_storeCalls = 0;
    KOBPatchSoupStore previous = KOBSetPatchSoupStore([](const TagContainer& soup) {
        g_stored = soup;
        ++g_storeCalls;
    });
    AssetIndex& index = AssetIndex::Global();
    EXPECT_FALSE(KOBIsPatchAvailable());
    EXPECT_FALSE(KOBIsPatchReminderDue());

    index.TakeDirtyFlags();
    const TagContainer received = PatchList({{76401, 76500}});
    KOBOnPatchListReceived(received);
    EXPECT_NE(index.GetDirtyFlags() & AssetIndex::kDirtyPatchNotices, 0u);
    EXPECT_TRUE(KOBIsPatchAvailable());
    EXPECT_TRUE(KOBIsPatchReminderDue()); // never prompted
    EXPECT_EQ(g_storeCalls, 1);
    EXPECT_EQ(g_stored.GetSoup(Name("patch-0")).GetInt(Name("patch-to"), 0), 76500);

    // The reminder far ahead: not due; in the past: due again.
    KOBSetPatchReminder(4102444800ull);
    EXPECT_FALSE(KOBIsPatchReminderDue());
    KOBSetPatchReminder(1000);
    EXPECT_TRUE(KOBIsPatchReminderDue());

    KOBClearPatchList();
    EXPECT_FALSE(KOBIsPatchAvailable());
    EXPECT_FALSE(KOBIsPatchReminderDue());

    // A list whose patches go nowhere is no patch available, but is stored.
    KOBOnPatchListReceived(PatchList({{76401, 76401}}));
    EXPECT_FALSE(KOBIsPatchAvailable());
    // Two received lists, two stores: clearing the list in between did not call the store.
    EXPECT_EQ(g_storeCalls, 2);
    KOBSetPatchSoupStore(previous);
    g_stored = TagContainer();
}

// A high water mark of -1 means a closed database, where nothing is marked or changed. In an open
// one both flags are set even for an older revision, but the mark only rises: 9 with an incoming 4
// stays 9, and 0 with 5 becomes 5.
TEST_F(DatabaseStatus, OnlineSettingsChangesMarkOnlyAnOpenDatabase)
{
    AssetIndex& index = AssetIndex::Global();
    struct Case
    {
        const char* name;
        int32_t highWater;
        int32_t value;
        uint32_t expectedDirty;
        int32_t expectedHighWater;
    };
    const uint32_t marked = AssetIndex::kDirtyRecordsAdded | AssetIndex::kDirtyOnlineSettings;
    const Case cases[] = {
        {"closed database", -1, 5, 0u, -1},
        {"closed database, unset revision", -1, -1, 0u, -1},
        {"open, newer revision", 0, 5, marked, 5},
        {"open, older revision", 9, 4, marked, 9},
        {"open, same revision", 3, 3, marked, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        index.SetOnlineHighWater(c.highWater);
        index.TakeDirtyFlags();
        KOBOnOnlineSettingsChanged(c.value);
        // Compared as a whole and not bit by bit, so an extra flag would fail too.
        EXPECT_EQ(index.GetDirtyFlags(), c.expectedDirty);
        EXPECT_EQ(index.GetOnlineHighWater(), c.expectedHighWater);
    }
    index.SetOnlineHighWater(-1);
    index.TakeDirtyFlags();
}

TEST_F(DatabaseStatus, OnlyTheMainThreadSweepsTheStringPool)
{
    // A main thread of the test's own: once it ends the process has none,
    // as the tests after this one expect.
    std::thread main([] {
        Zel::SetMainThread();
        std::thread other([] { KOBRequestStringPoolSweep(); });
        // Joined before the check, so the other thread's request has surely been made. It can only
        // leave the sweep pending; the main thread's own request then clears it.
        other.join();
        EXPECT_TRUE(KOBIsStringPoolSweepPending());
        KOBRequestStringPoolSweep();
        EXPECT_FALSE(KOBIsStringPoolSweepPending());
    });
    main.join();
}

} // namespace
