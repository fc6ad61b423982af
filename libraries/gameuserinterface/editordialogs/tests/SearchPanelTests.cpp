/*
 * Checks the asset search panel from its filter rows down to what the editor is told to select.
 * Search results are compared with a plain predicate run over the same 21 records, so the filter
 * code and the expectation share only the data. The filter store is tested through its saved
 * section, its history and the menu built from both. Asset choice and the pick list run against
 * in-memory fakes, except for one test that sends the list through real index settings. Global
 * text and author services are installed for a test and put back after it.
 */
#include "search/SearchPanelFilters.h"
#include "search/SearchPickList.h"

#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterServices.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDSet.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace search_filter_tests {

// Author names the filters look up: "zed" is user 77; the current user is 500.
class Authors : public KOBFilterServices
{
public:
    // Install returns the services it replaces; the destructor puts those back, so an instance has
    // to stay alive for as long as searches need author names.
    Authors() : m_previous(KOBFilterServices::Install(this)) {}
    ~Authors() override { KOBFilterServices::Install(m_previous); }
    int32_t GetCurrentUserId() override { return 500; }
    // Every name but "zed" gives 0, the same as an author nobody knows.
    int32_t GetAuthorIdByName(const char* name) override { return std::string(name) == "zed" ? 77 : 0; }

private:
    KOBFilterServices* m_previous;
};

class SearchPanelTexts : public ::testing::Test
{
protected:
    // Expected captions such as "Name", "Rating" and "Saved filter" are the US texts from the
    // source tree's data folder, so both language and folder are fixed before each test.
    void SetUp() override
    {
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
    }
    // The text database is global state: without this the next test would start with the folder
    // and texts of this one.
    void TearDown() override
    {
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Clear();
    }
};

// The start of the one day the tests know, in seconds; install times are counted from it.
constexpr uint64_t kDay = 1'000'000;

// Stands in for the panel's date parser. Only "day" is a date; any other text returns false and
// leaves seconds as it was, which is how the "later" row comes to add no condition.
bool DayStart(const std::string& text, uint64_t& seconds)
{
    if (text != "day")
        return false;
    seconds = kDay;
    return true;
}

// 21 assets: barns, sheds and towers by turns; the first ten by the user
// (500), the rest by "zed" (77); every third a track piece, the others
// buildings. Asset 5 may not be listed, 6 too new a build, 7 has no local copy.
class AssetSearch : public SearchPanelTexts
{
protected:
    // Overrides the base set-up, so it has to call it itself for the texts to be there.
    void SetUp() override
    {
        SearchPanelTexts::SetUp();
        const char* names[] = {"Barn", "Shed", "Tower"};
        for (int i = 0; i < 21; ++i) {
            // The content id equals the loop index, so a predicate on i and a KUID name the same
            // asset: 3 is 500:3 and 12 is 77:12.
            AssetIndexRec record(KUID(i < 10 ? 500 : 77, i, 0));
            record.name = CXString::Format("%s %d", names[i % 3], i);
            // Uses the same remainder as the names, so the towers are exactly the track pieces: 2,
            // 5, 8, 11, 14, 17 and 20.
            record.kindCodes = CXString(i % 3 == 2 ? "TK" : "BD");
            record.build = i == 6 ? 5.0f : 3.5f;
            if (i != 7)
                record.localPath = Zel::String("local/asset");
            // Clears only the listing bit and keeps the others. The cast is there because ~ widens
            // its operand to int.
            if (i == 5)
                record.status2 &= uint8_t(~AssetIndexRec::kListingPrivilege);
            record.keywords = CXString(i % 2 == 0 ? "red;old" : "blue");
            // Installs lie 20000 seconds apart: asset 4 comes 80000 seconds into the day, asset 5
            // at 100000 is past the 86400 that a day lasts.
            record.installTime = kDay + uint64_t(i) * 20000;
            m_records.push_back(record);
            ASSERT_TRUE(m_index.AddOrMergeRecord(record, nullptr));
        }
        m_index.SortRecords(false);
    }

    std::vector<KUID> Found(const SearchPanelFilter& filter, const char* category)
    {
        std::vector<KUID> out;
        FindSearchPanelAssets(m_index, filter, category, DayStart, out);
        return out;
    }
    // Works out the answer without the filter code. Collecting into a KUIDSet puts the result in
    // the set's order, and since the vectors are compared element by element, the search has to
    // return its assets in that order too.
    std::vector<KUID> Expected(const char* category, const std::function<bool(int)>& accept)
    {
        KUIDSet set;
        for (int i = 0; i < int(m_records.size()); ++i) {
            // The three barred assets are left out here once, so no predicate in the case table
            // has to mention them.
            const bool usable = i != 5 && i != 6 && i != 7;
            // An empty category accepts all records. Comparing the whole string is enough because
            // each record carries a single code.
            const bool inCategory = *category == 0 || m_records[size_t(i)].kindCodes.View() == category;
            if (usable && inCategory && accept(i))
                set.Insert(m_records[size_t(i)].kuid);
        }
        return std::vector<KUID>(set.begin(), set.end());
    }

    AssetIndex m_index;
    std::vector<AssetIndexRec> m_records;
};

// The value defaults to empty for rows that only join others. In the cases below 30 joins
// alternatives, 28 is "and" and 29 is "and not".
SearchPanelRow Row(int32_t field, const char* value = "")
{
    return SearchPanelRow{field, value};
}

// Runs each filter through the real search and compares the result with the predicate beside it.
TEST_F(AssetSearch, FilterRowsFindTheirAssets)
{
    Authors authors;
    struct Case
    {
        const char* what;
        const char* category;
        SearchPanelFilter filter;
        std::function<bool(int)> accept;
    };
    const auto barn = [](int i) { return i % 3 == 0; };
    const auto shed = [](int i) { return i % 3 == 1; };
    // Alternatives bind tighter than "and": Barn or Shed and not zed reads as (Barn or Shed) and
    // not zed, which leaves 0, 1, 3, 4 and 9 once the barred 6 and 7 are out. Rows with no joiner
    // between them must all hold, so #self with Shed gives 1 and 4. The keyword case has stray
    // spaces and capitals, which must not matter. The KUID case lists asset 5 as well, yet expects
    // only 2 and 11, because naming an asset does not lift the fixed conditions.
    const Case cases[] = {
        {"nothing: every usable asset of the category", "BD", {}, [](int) { return true; }},
        {"a name", "", {"", {Row(19, "barn")}}, barn},
        {"name x or name y and not author z",
         "",
         {"", {Row(19, "Barn"), Row(30), Row(19, "Shed"), Row(29), Row(1, "zed")}},
         [&](int i) { return (barn(i) || shed(i)) && i < 10; }},
        {"terms of a run all hold", "BD", {"", {Row(1, "#self"), Row(19, "Shed")}}, [&](int i) { return shed(i) && i < 10; }},
        {"and joins sets of alternatives",
         "",
         {"", {Row(19, "Barn"), Row(30), Row(19, "Tower"), Row(28), Row(1, "zed")}},
         [&](int i) { return (barn(i) || i % 3 == 2) && i >= 10; }},
        {"keywords", "", {"  RED ", {}}, [](int i) { return i % 2 == 0; }},
        {"installed on a day, both ends included", "", {"", {Row(4, "day")}}, [](int i) { return i * 20000 <= 86400; }},
        {"a date that is none adds nothing", "TK", {"", {Row(5, "later")}}, [](int) { return true; }},
        {"asset KUIDs", "", {"", {Row(0, "<kuid:77:11>, <kuid:500:2>, <kuid:500:5>")}}, [](int i) { return i == 11 || i == 2; }},
    };
    for (const Case& c : cases) {
        const std::vector<KUID> expected = Expected(c.category, c.accept);
        EXPECT_EQ(Found(c.filter, c.category), expected) << c.what;
        // Guards the table itself: a predicate that accepts nothing would agree with a search that
        // finds nothing.
        EXPECT_FALSE(expected.empty()) << c.what;
    }
}

// Pins the positions in the tree as well as its contents, since the checks below reach the
// elements by index.
TEST_F(AssetSearch, TheTreeHoldsTheFixedConditionsThenTheRows)
{
    const SearchPanelFilter filter{"", {Row(19, "x"), Row(30), Row(19, "y"), Row(29), Row(1, "zed")}};
    const auto tree = BuildSearchPanelTree(filter, "BD", DayStart);
    // Five status tests, the category, not obsolete, then two sets of alternatives.
    ASSERT_EQ(tree->GetCount(), 9u);
    EXPECT_EQ(std::string(tree->GetElement(5)->GetFieldName().TextOrEmpty()), "category-list");
    // The casts are unchecked and rely on the fixed order: 0 to 4 status, 5 category, 6 the
    // negated obsolete group, 7 and 8 the row sets. The count asserted above stops the test before
    // an index could run past the end.
    const auto* obsolete = static_cast<const KOBFilterElementGroup*>(tree->GetElement(6));
    EXPECT_EQ(obsolete->GetNegate(), 1);
    EXPECT_EQ(std::string(obsolete->GetElement(0)->GetFieldName().TextOrEmpty()), "obsolete");
    const auto* first = static_cast<const KOBFilterElementGroup*>(tree->GetElement(7));
    const auto* second = static_cast<const KOBFilterElementGroup*>(tree->GetElement(8));
    // Match-all is off because either of the two names is enough.
    EXPECT_EQ(first->GetMatchAll(), 0);
    EXPECT_EQ(first->GetCount(), 2u);
    ASSERT_EQ(second->GetCount(), 1u);
    // The "and not" is kept as a negated group around the author term, inside a set of
    // alternatives that has just this one member.
    EXPECT_EQ(static_cast<const KOBFilterElementGroup*>(second->GetElement(0))->GetNegate(), 1);
    EXPECT_TRUE(filter.IsActive());
    EXPECT_FALSE(SearchPanelFilter{}.IsActive());
}

// Keywords come first, then the rows in their order. A joiner or a row with an empty value leaves
// no trace, not even a comma. A flag that is True shows its name alone, while False is written
// out, as in "Faulty:False".
TEST_F(SearchPanelTexts, TheDescriptionNamesRowsWithValues)
{
    const SearchPanelFilter filter{"red", {Row(19, "Barn"), Row(2, "True"), Row(7, "False"), Row(30), Row(1, ""),
                                           Row(23, "5 stars"), Row(4, "")}};
    EXPECT_EQ(DescribeSearchPanelFilter(filter), "red, Name:Barn, Built-in, Faulty:False, Rating:5 stars");
    EXPECT_EQ(DescribeSearchPanelFilter(SearchPanelFilter{}), "");
    EXPECT_EQ(DescribeSearchPanelFilter(SearchPanelFilter{"", {Row(30)}}), "");
}

// Reduces a menu to its ids for comparison. A separator is recognised by its name and stands as
// "-" whatever its id is.
std::vector<std::string> Ids(const std::vector<SearchPanelMenuItem>& items)
{
    std::vector<std::string> ids;
    for (const SearchPanelMenuItem& item : items)
        ids.push_back(item.name == "-" ? "-" : item.id);
    return ids;
}

// The defaults are created twice on purpose: the second call must find the "defaults-created" mark
// and add nothing. That mark sits among the saved filters but must not turn up in the menu.
TEST_F(SearchPanelTexts, TheDefaultsExistOnceAndTheLoadMenuComesOutInOrder)
{
    SearchPanelFilterStore store;
    store.CreateDefaultFilters();
    store.CreateDefaultFilters();
    EXPECT_EQ(store.Saved().GetInt(Zel::PString("defaults-created"), 0), 1);
    EXPECT_EQ(Ids(store.LoadMenu()), (std::vector<std::string>{"favourites", "my assets", "today", "-", "___delete"}));

    SearchPanelFilter today;
    // The second argument picks the section: false reads the saved filters, true the history.
    ASSERT_TRUE(store.LoadFilter("today", false, today));
    ASSERT_EQ(today.rows.size(), 3u);
    EXPECT_EQ(today.rows[0].field, 4);
    EXPECT_EQ(today.rows[1].field, 30);
    EXPECT_EQ(today.rows[2].field, 5);
    SearchPanelFilter fave;
    ASSERT_TRUE(store.LoadFilter("favourites", false, fave));
    ASSERT_EQ(fave.rows.size(), 1u);
    EXPECT_EQ(fave.rows[0].field, 23);
    EXPECT_EQ(fave.rows[0].value, "5 stars");

    // One history entry puts a section of its own above the saved filters, closed by a separator.
    // That makes menu[1] the separator and menu[2] the first saved filter.
    store.RecordHistory(SearchPanelFilter{"old", {}});
    const auto menu = store.LoadMenu();
    EXPECT_EQ(Ids(menu), (std::vector<std::string>{"0", "-", "favourites", "my assets", "today", "-", "___delete"}));
    EXPECT_TRUE(menu[0].fromHistory);
    EXPECT_EQ(menu[0].name, "old");
    EXPECT_EQ(menu[0].caption, "Recent filter");
    EXPECT_EQ(menu[2].caption, "Saved filter");
}

// The history is limited to four entries, and a filter it already holds is not recorded again.
TEST_F(SearchPanelTexts, TheHistoryKeepsFourNewFiltersOldestFirst)
{
    SearchPanelFilterStore store;
    store.CreateDefaultFilters();
    // Empty, or identical to a saved filter: nothing recorded.
    store.RecordHistory(SearchPanelFilter{});
    // The defaults are the only saved filters at this point, so one of them has to consist of
    // exactly this row for the call to be ignored.
    store.RecordHistory(SearchPanelFilter{"", {Row(1, "#self")}});
    EXPECT_EQ(store.History().GetTagCount(), 0u);
    // a, b, c and d take the keys 0 to 3. The second b changes nothing, not even its place. Then e
    // pushes out a, the oldest, and takes over its key 0.
    for (const char* words : {"a", "b", "c", "d", "b", "e"})
        store.RecordHistory(SearchPanelFilter{words, {Row(19, "x")}});
    ASSERT_EQ(store.History().GetTagCount(), 4u);
    std::vector<std::string> order;
    // Walks by position, not by key: age is given by the place in the container, so the reused key
    // 0 comes last.
    for (uint64_t i = 0; i < 4; ++i)
        order.push_back(std::string(store.History().GetTagName(i).TextOrEmpty()) + "=" +
                        store.History().GetSoupAt(i).GetString(Zel::PString("keywords")).TextOrEmpty());
    EXPECT_EQ(order, (std::vector<std::string>{"1=b", "2=c", "3=d", "0=e"}));
    SearchPanelFilter e;
    ASSERT_TRUE(store.LoadFilter("0", true, e));
    EXPECT_EQ(e.keywords, "e");
    // The description is stored along with the filter, under "filtername".
    EXPECT_EQ(std::string(store.History().GetSoup(Zel::PString("0")).GetString(Zel::PString("filtername")).TextOrEmpty()),
              "e, Name:x");
}

// The key of a saved filter is its name in lower case, so names that differ only in case are the
// same filter.
TEST_F(SearchPanelTexts, SavedNamesAreKeyedWithoutCaseAndSomeAreRefused)
{
    SearchPanelFilterStore store;
    const SearchPanelFilter filter{"k", {Row(19, "Barn"), Row(29), Row(1, "zed")}};
    EXPECT_TRUE(store.SaveFilter("My Barns", filter, false));
    EXPECT_TRUE(store.HasSaved("my barns"));
    // Saving under a key in use is refused rather than replacing the old filter.
    EXPECT_FALSE(store.SaveFilter("MY BARNS", filter, false));
    // The load menu uses "___delete" and "-" for its own entries, so a filter of that name could
    // not be told apart from them.
    for (const char* refused : {"", "___delete", "-"})
        EXPECT_FALSE(store.SaveFilter(refused, filter, false)) << refused;
    EXPECT_FALSE(store.IsNewFilter(filter));

    SearchPanelFilter loaded;
    ASSERT_TRUE(store.LoadFilter("my barns", false, loaded));
    EXPECT_EQ(loaded.keywords, "k");
    ASSERT_EQ(loaded.rows.size(), 3u);
    EXPECT_EQ(loaded.rows[2].value, "zed");
    // A failed load leaves the output alone: the three rows are still those of the load before.
    EXPECT_FALSE(store.LoadFilter("nothing", false, loaded));
    EXPECT_EQ(loaded.rows.size(), 3u);

    // A stored row outside the field table is dropped on loading.
    TagContainer stored = store.Saved().GetSoup(Zel::PString("my barns"));
    // The soup obtained from the store shares its contents, so this write reaches the stored
    // filter. With one of the three rows now invalid, the next load returns the other two.
    stored.SetInt(Zel::PString("type1"), 40);
    ASSERT_TRUE(store.LoadFilter("my barns", false, loaded));
    EXPECT_EQ(loaded.rows.size(), 2u);

    // Replacing: the old one goes, the new one is saved under the same key.
    EXPECT_TRUE(store.RemoveSaved("MY BARNS"));
    EXPECT_TRUE(store.SaveFilter("MY BARNS", SearchPanelFilter{"new", {}}, false));
    ASSERT_TRUE(store.LoadFilter("my barns", false, loaded));
    EXPECT_EQ(loaded.keywords, "new");
}

TEST_F(SearchPanelTexts, TheDeletePromptNamesFiltersByKey)
{
    SearchPanelFilterStore store;
    store.SaveFilter("Bravo", SearchPanelFilter{"b", {}}, false);
    store.SaveFilter("Delta", SearchPanelFilter{"d", {}}, false);
    // Taken before the next save, like the choices of a prompt that is already open.
    const auto choices = store.DeleteChoices();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].name, "Delta");
    // A save while the prompt is open comes before it in order; the choice
    // still names Delta.
    store.SaveFilter("Alpha", SearchPanelFilter{"a", {}}, false);
    // Removing by position would hit the wrong filter: with Alpha added, index 1 is Bravo. The key
    // still means Delta.
    EXPECT_TRUE(store.RemoveSaved(choices[1].key));
    EXPECT_TRUE(store.HasSaved("alpha"));
    EXPECT_TRUE(store.HasSaved("bravo"));
    EXPECT_FALSE(store.HasSaved("delta"));
}

// ---- pick list and asset choice ----

class FakeAssets : public SearchPanelAssets
{
public:
    // An unknown KUID returns false and leaves both strings untouched.
    bool GetAssetInfo(const KUID& kuid, std::string& name, std::string& categories) override
    {
        for (const auto& [k, info] : assets)
            if (k == kuid) {
                name = info.first;
                categories = info.second;
                return true;
            }
        return false;
    }
    // Asking for a section that was never set adds a default-constructed container under that name
    // and returns it.
    TagContainer GetSettingsSection(const char* section) override { return settings[section]; }
    void SetSettingsSection(const char* section, TagContainer container) override { settings[section] = container; }

    std::vector<std::pair<KUID, std::pair<std::string, std::string>>> assets;
    std::map<std::string, TagContainer> settings;
};

// Logs both kinds of call in one list, so a test can check their order as well as their arguments.
class RecordingEditor : public SearchPanelEditor
{
public:
    void SelectTool(int32_t tab, int32_t tool) override { calls.push_back("tool " + std::to_string(tab) + " " + std::to_string(tool)); }
    void SetTabAsset(int32_t tab, const KUID& kuid) override
    {
        calls.push_back("asset " + std::to_string(tab) + " " + std::to_string(kuid.contentId));
    }
    std::vector<std::string> calls;
};

// The tool has to be selected before the asset is set on its tab, and an asset with no matching
// category must cause no call at all.
TEST(SearchPanelChoice, AnAssetPicksTheTabAndToolOfItsCategory)
{
    FakeAssets assets;
    struct Case
    {
        const char* categories;
        int32_t tab; // 0: nothing chosen
        int32_t tool;
    };
    // A category string may hold several codes, as in "TX;ENV;GRND", and still leads to one tab
    // and tool. MESH belongs to no tab, hence the zeros.
    const Case table[] = {
        {"TX;ENV;GRND", 2, 17}, {"BD", 3, 21}, {"SCEN", 3, 21}, {"SPLN", 4, 28},
        {"TK", 5, 43},          {"TO", 6, 61}, {"TR;TV", 11, 96}, {"BRSH", 1, 10}, {"MESH", 0, 0},
    };
    int id = 0;
    for (const Case& c : table) {
        // The id rises before use, so the cases get 1 to 9 and each looks up the asset just added.
        assets.assets.push_back({KUID(9, ++id, 0), {"asset", c.categories}});
        RecordingEditor editor;
        EXPECT_EQ(ChooseSearchPanelAsset(KUID(9, id, 0), assets, editor), c.tab != 0) << c.categories;
        std::vector<std::string> expected;
        if (c.tab != 0)
            expected = {"tool " + std::to_string(c.tab) + " " + std::to_string(c.tool),
                        "asset " + std::to_string(c.tab) + " " + std::to_string(id)};
        EXPECT_EQ(editor.calls, expected) << c.categories;
    }
    RecordingEditor editor;
    // Neither an id outside the table nor a null KUID may reach the editor.
    EXPECT_FALSE(ChooseSearchPanelAsset(KUID(9, 99, 0), assets, editor));
    EXPECT_FALSE(ChooseSearchPanelAsset(KUID(), assets, editor));
    EXPECT_TRUE(editor.calls.empty());
}

// A drop is refused when the asset is already listed or when the asset source does not know it.
TEST(SearchPanelPickList, DropsKeepOneEntryAndRemovalTakesTheSelected)
{
    FakeAssets assets;
    assets.assets = {{KUID(9, 1, 0), {"Oak", "SCEN"}}, {KUID(9, 2, 0), {"Elm", "SCEN"}}};
    SearchPickList list;
    EXPECT_TRUE(list.Drop(KUID(9, 1, 0), assets));
    EXPECT_TRUE(list.Drop(KUID(9, 2, 0), assets));
    EXPECT_FALSE(list.Drop(KUID(9, 1, 0), assets));
    EXPECT_FALSE(list.Drop(KUID(9, 3, 0), assets));
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Selected(), 0);
    list.SortByName(true);
    EXPECT_EQ(list.Entries()[0].name, "Elm");
    list.SortByName(false);
    EXPECT_EQ(list.Entries()[0].name, "Oak");
    // The list is in descending order here, Oak then Elm, so index 1 is Elm. Removing it leaves
    // nothing selected, which is why the second removal fails.
    list.Select(1);
    EXPECT_TRUE(list.RemoveSelected());
    EXPECT_FALSE(list.RemoveSelected());
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.Entries()[0].name, "Oak");
}

// Saves through one index and loads through another that knows only two of the three assets.
TEST(SearchPanelPickList, TheSectionSurvivesASettingsWriteAndReadBack)
{
    AssetIndex index;
    index.StartEmptySettings();
    for (int i = 1; i <= 3; ++i) {
        AssetIndexRec record(KUID(9, i, 0));
        record.name = CXString::Format("Asset %d", i);
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }
    SearchPanelIndexAssets assets(index);
    SearchPickList list;
    // Dropped out of numeric order, so that a list sorted by id on the way would be noticed.
    for (int i : {3, 1, 2})
        list.Drop(KUID(9, i, 0), assets);
    list.Save(assets);

    // The settings as the database writes them, read into another index.
    AssetIndex reopened;
    reopened.LoadSettings(index.CopySettings());
    AssetIndexRec kept(KUID(9, 3, 0));
    kept.name = CXString("Asset 3");
    ASSERT_TRUE(reopened.AddOrMergeRecord(kept, nullptr));
    AssetIndexRec other(KUID(9, 2, 0));
    other.name = CXString("Asset 2");
    ASSERT_TRUE(reopened.AddOrMergeRecord(other, nullptr));
    SearchPanelIndexAssets reopenedAssets(reopened);
    SearchPickList loaded;
    loaded.Load(reopenedAssets);
    // Asset 1 is unknown there: skipped without ending the walk.
    ASSERT_EQ(loaded.Entries().size(), 2u);
    EXPECT_EQ(loaded.Entries()[0].kuid, KUID(9, 3, 0));
    EXPECT_EQ(loaded.Entries()[1].kuid, KUID(9, 2, 0));
    EXPECT_EQ(loaded.Entries()[1].name, "Asset 2");
    // Loading leaves the stored section as it is. Keys count from 0 in drop order 3, 1, 2, so "1"
    // still names asset 1 although the loaded list skipped it.
    const TagContainer section = reopened.GetSettingsSection("picklist");
    EXPECT_EQ(section.GetAsKUID(Zel::PString("1"), KUID()), KUID(9, 1, 0));
}

} // namespace search_filter_tests
