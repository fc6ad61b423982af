/*
 * Drives DlgSearchPanel without a window or a running editor. The panel asks fake services for
 * time, settings, messages and bookmarks and tells a fake editor which tool and asset to use; both
 * write plain strings, so a test compares a whole run of calls, order included, with one list.
 * Time moves only when a test assigns services.now, and a search that has come due runs in the
 * following Update(). A separate test at the end reads the window's layout file and checks the
 * element names in it.
 */
#include "search/DlgSearchPanel.h"

#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace search_panel_tests {

// The editor and application around the panel, recording what they are asked.
class FakeServices : public SearchPanelServices
{
public:
    explicit FakeServices(AssetIndex& index) : m_assets(index) {}
    bool GetAssetInfo(const KUID& kuid, std::string& name, std::string& categories) override
    {
        return m_assets.GetAssetInfo(kuid, name, categories);
    }
    TagContainer GetSettingsSection(const char* section) override { return m_assets.GetSettingsSection(section); }
    void SetSettingsSection(const char* section, TagContainer container) override
    {
        m_assets.SetSettingsSection(section, std::move(container));
    }
    double Now() override { return now; }
    void RefreshAssetLists() override { ++refreshes; }
    KUID GetCurrentTabAsset() override { return tabAsset; }
    // Text and style share one string, so a single comparison covers both: style 16 ends the entry
    // in "/16".
    void ShowMessage(const std::string& text, int32_t style) override { messages.push_back(text + "/" + std::to_string(style)); }
    void RunEditorCommand(const char* command) override { commands.push_back(command); }
    bool IsBookmarkSet(int32_t bookmark) override { return set[size_t(bookmark)]; }
    // The bookmark must lie in 0 to 9, because it indexes the array unchecked. Go is only logged;
    // Set and Clear also change what IsBookmarkSet answers next, which is how the panel's buttons
    // come to follow its own menu commands.
    void Bookmark(int32_t bookmark, BookmarkOp op) override
    {
        bookmarks.push_back(std::to_string(bookmark) + (op == BookmarkOp::Go ? " go" : op == BookmarkOp::Set ? " set" : " clear"));
        if (op != BookmarkOp::Go)
            set[size_t(bookmark)] = op == BookmarkOp::Set;
    }

    void FocusEditorLayer() override { ++editorFocus; }

    // Starts above zero, as the panel reports a deadline of 0 when nothing is pending.
    double now = 100.0;
    int editorFocus = 0;
    int refreshes = 0;
    KUID tabAsset;
    std::vector<std::string> messages;
    std::vector<std::string> commands;
    std::vector<std::string> bookmarks;
    // Tests may also write this directly, to set a bookmark without leaving an entry in the log.
    std::array<bool, 10> set{};

private:
    SearchPanelIndexAssets m_assets;
};

class RecordingEditor : public SearchPanelEditor
{
public:
    void SelectTool(int32_t tab, int32_t tool) override { calls.push_back("tool " + std::to_string(tab) + " " + std::to_string(tool)); }
    // Only the content id is logged after the tab: KUID(9, 2, 0) on tab 2 gives "asset 2 2".
    void SetTabAsset(int32_t tab, const KUID& kuid) override
    {
        calls.push_back("asset " + std::to_string(tab) + " " + std::to_string(kuid.contentId));
    }
    std::vector<std::string> calls;
};

class SearchPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InterfaceTextDB::SetLanguage("US");
        // The path is joined by literal concatenation, so VOSK_SOURCE_DIR has to be defined as a
        // quoted string.
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
        index.StartEmptySettings();
        // A mesh no tool places, then a texture and a tree, all named "Oak ...".
        const char* kinds[] = {"MESH", "TX;ENV;GRND", "SCEN"};
        // Content ids run from 1, one ahead of the kinds index: the mesh is KUID(9, 1, 0), the
        // texture 2 and the tree 3. The tests below refer to the assets by these ids.
        for (int i = 1; i <= 3; ++i) {
            AssetIndexRec record(KUID(9, i, 0));
            record.name = CXString::Format("Oak %d", i);
            record.kindCodes = CXString(kinds[i - 1]);
            record.build = 3.5f;
            record.localPath = Zel::String("local/asset");
            ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
        }
        index.SortRecords(false);
    }
    // The text database is reached through static calls and outlives the fixture, so its folder
    // and texts are reset here or they would carry over into later tests.
    void TearDown() override
    {
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Clear();
    }
    // Stands in for the date parser: empty text is the one accepted date, at second 0, which keeps
    // results independent of the real clock and locale.
    static bool Today(const std::string& text, uint64_t& seconds)
    {
        seconds = 0;
        return text.empty();
    }

    // Declared before the services, which are built from it: members are constructed in this order
    // and destroyed in reverse.
    AssetIndex index;
    FakeServices services{index};
    RecordingEditor editor;
};

TEST_F(SearchPanel, EditsScheduleTheSearchAndTheHistory)
{
    DlgSearchPanel panel(services, editor, index, Today);
    EXPECT_FALSE(panel.HasActiveFilter());
    EXPECT_EQ(panel.Title(), "Asset filter");
    panel.AddFilterRow();
    ASSERT_EQ(panel.Filter().rows.size(), 1u);
    EXPECT_EQ(panel.Filter().rows[0].field, 19);
    // Adding the row is enough to make the filter active; no value has been entered yet.
    EXPECT_TRUE(panel.HasActiveFilter());

    panel.OnFilterValueChanged(0, "Oak");
    // An edit at 100.0 puts the search one second ahead and the history entry twenty.
    EXPECT_DOUBLE_EQ(panel.SearchDeadline(), 101.0);
    EXPECT_DOUBLE_EQ(panel.HistoryDeadline(), 120.0);
    services.now = 100.5;
    panel.Update();
    EXPECT_EQ(services.refreshes, 0);
    // A deadline is due at its exact time: 100.5 did nothing, 101.0 refreshes. The history still
    // waits for 120.0.
    services.now = 101.0;
    panel.Update();
    EXPECT_EQ(services.refreshes, 1);
    EXPECT_EQ(panel.SearchDeadline(), 0.0);
    EXPECT_EQ(panel.Store().History().GetTagCount(), 0u);
    services.now = 120.0;
    panel.Update();
    EXPECT_EQ(panel.Store().History().GetTagCount(), 1u);
    EXPECT_EQ(panel.HistoryDeadline(), 0.0);

    // A yes/no field takes its default choice; a field the type list does not offer is refused.
    panel.OnFilterTypeChanged(0, 7);
    EXPECT_EQ(panel.Filter().rows[0].value, "True");
    panel.OnFilterTypeChanged(0, 16);
    EXPECT_EQ(panel.Filter().rows[0].field, 7);

    // Clear records the filter first, empties everything and refreshes at once.
    panel.OnKeywordsChanged("red");
    panel.Clear();
    EXPECT_EQ(panel.Store().History().GetTagCount(), 2u);
    EXPECT_FALSE(panel.HasActiveFilter());
    // The keywords edit at 120.0 would have waited until 121.0; Clear makes it due now, so the
    // next Update() refreshes without the clock moving.
    EXPECT_DOUBLE_EQ(panel.SearchDeadline(), 120.0);
    panel.Update();
    EXPECT_EQ(services.refreshes, 2);
}

TEST_F(SearchPanel, ADraggedRowLandsWhereItIsDropped)
{
    DlgSearchPanel panel(services, editor, index, Today);
    for (int i = 0; i < 3; ++i) {
        panel.AddFilterRow();
        panel.OnFilterValueChanged(size_t(i), std::string(1, char('a' + i)));
    }
    EXPECT_EQ(panel.RowTops(), (std::vector<float>{60, 90, 120}));
    EXPECT_FLOAT_EQ(panel.FixedElementsOffset(), 90.0f);
    // Reads the rows afresh at each call, giving their values as one word, "abc" at the start.
    auto order = [&] {
        std::string s;
        for (const SearchPanelRow& row : panel.Filter().rows)
            s += row.value;
        return s;
    };
    struct Case
    {
        size_t row;
        float pointer;
        const char* order;
    };
    // The cases build on each other, each starting from the order the last one left: abc, cab,
    // abc, abc, bac. The dragged row's top is the pointer less 13, so 103 gives 90, the second
    // row's own place, and 118 gives 105, halfway between 90 and 120.
    const Case cases[] = {
        {2, 0.0f, "cab"},    // above the first row: first
        {0, 500.0f, "abc"},  // below the last row: last
        {1, 103.0f, "abc"},  // back where it was
        {0, 118.0f, "bac"},  // between the second and the third
    };
    for (const Case& c : cases) {
        panel.StartRowDrag(c.row);
        EXPECT_TRUE(panel.IsDragging());
        EXPECT_FLOAT_EQ(panel.FixedElementsOffset(), 120.0f);
        panel.DragRow(c.pointer);
        panel.DropRow();
        EXPECT_FALSE(panel.IsDragging());
        EXPECT_EQ(order(), c.order) << c.row << " to " << c.pointer;
        EXPECT_EQ(panel.RowTops(), (std::vector<float>{60, 90, 120}));
        EXPECT_FLOAT_EQ(panel.FixedElementsOffset(), 90.0f);
    }
    // Heights: 30 per row and one more while dragging, capped by the screen.
    EXPECT_FLOAT_EQ(panel.GetWantedHeight(120.0f, 40.0f), 120.0f + 40.0f + 90.0f + 198.0f);
    EXPECT_FLOAT_EQ(panel.GetWindowHeight(120.0f, 40.0f, 1080.0f), 448.0f);
    // The cap is the screen's height less 100: 500 leaves 400, below the wanted 448, while 1080
    // leaves room for all of it.
    EXPECT_FLOAT_EQ(panel.GetWindowHeight(120.0f, 40.0f, 500.0f), 400.0f);
    // While dragged, the others open a gap where it would land.
    panel.StartRowDrag(0);
    EXPECT_FLOAT_EQ(panel.GetWantedHeight(120.0f, 40.0f), 478.0f);
    panel.DragRow(88.0f); // top 75
    // With the row's top at 75 its landing place is still the first, so the other two stay at 90
    // and 120 and the drop changes nothing.
    EXPECT_EQ(panel.RowTops(), (std::vector<float>{75, 90, 120}));
    panel.DropRow();
    EXPECT_EQ(order(), "bac");
}

TEST_F(SearchPanel, SavingAsksBeforeReplacingAndRefusesReservedNames)
{
    DlgSearchPanel panel(services, editor, index, Today);
    panel.OnKeywordsChanged("oak");
    panel.OnSaveButton();
    // An empty name is ignored without a message and the prompt stays open for another try.
    panel.OnSaveNameEntered(0, "");
    EXPECT_TRUE(panel.IsSavePromptOpen());
    EXPECT_TRUE(services.messages.empty());
    // The load menu's own delete item carries this id.
    panel.OnSaveNameEntered(0, "___delete");
    EXPECT_EQ(services.messages.back(), "This name cannot be used for a filter./16");
    panel.OnSaveNameEntered(0, "Trees");
    EXPECT_FALSE(panel.IsSavePromptOpen());
    EXPECT_EQ(panel.Title(), "Trees");

    panel.OnKeywordsChanged("elm");
    panel.OnSaveButton();
    // Names are compared without regard to case, so this meets the stored "Trees". Nothing is
    // replaced until OnReplaceConfirmed(), and the prompt stays open meanwhile.
    panel.OnSaveNameEntered(0, "TREES");
    EXPECT_EQ(services.messages.back(), "A filter of this name exists. Replace it?/33");
    EXPECT_TRUE(panel.IsSavePromptOpen());
    panel.OnReplaceConfirmed();
    EXPECT_FALSE(panel.IsSavePromptOpen());
    SearchPanelFilter stored;
    ASSERT_TRUE(panel.Store().LoadFilter("trees", false, stored));
    EXPECT_EQ(stored.keywords, "elm");
    // A reply after the prompt closed does nothing.
    panel.OnReplaceConfirmed();
    panel.OnSaveNameEntered(0, "Other");
    EXPECT_FALSE(panel.Store().HasSaved("other"));

    // Loading from the menu: a saved filter shows its name, a history entry the title.
    panel.OnMenuItem("today", false, "Today", -1);
    ASSERT_EQ(panel.Filter().rows.size(), 3u);
    EXPECT_EQ(panel.Title(), "Today");
    // An empty id loads nothing, so the three rows of "Today" remain.
    panel.OnMenuItem("", false, "ignored", -1);
    EXPECT_EQ(panel.Filter().rows.size(), 3u);
    panel.OnDeleteChosen("trees");
    EXPECT_FALSE(panel.Store().HasSaved("trees"));
    EXPECT_EQ(panel.Title(), "Asset filter");
}

TEST_F(SearchPanel, EnterInTheKeywordsOffersResultsUntilOneIsTaken)
{
    DlgSearchPanel panel(services, editor, index, Today);
    panel.OnKeywordsChanged("");
    panel.AddFilterRow();
    panel.OnFilterValueChanged(0, "Oak");
    // The mesh is refused; the texture selects ground painting.
    panel.OnKeywordsEntered();
    // All three assets match "Oak" and are offered in turn until one is taken: Oak 2 is, so Oak 3
    // never reaches the editor. The tool is selected before the asset is set.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"tool 2 17", "asset 2 2"}));
    // A tab that already has an asset keeps it.
    editor.calls.clear();
    services.tabAsset = KUID(9, 3, 0);
    panel.OnKeywordsEntered();
    EXPECT_TRUE(editor.calls.empty());
}

TEST_F(SearchPanel, ThePickListLastsInTheSettingsAndChoosesItsAsset)
{
    {
        DlgSearchPanel panel(services, editor, index, Today);
        // The repeated asset is kept once, at its first place, so entry 0 is Oak 3.
        panel.OnAssetsDropped({KUID(9, 3, 0), KUID(9, 2, 0), KUID(9, 3, 0)});
        EXPECT_EQ(panel.PickList().Entries().size(), 2u);
        panel.PickList().Select(0);
        panel.OnPickListClicked();
        EXPECT_EQ(editor.calls, (std::vector<std::string>{"tool 3 21", "asset 3 3"}));
        // The item names the view it would switch to, not the one shown, and its id stays the same
        // in both.
        EXPECT_EQ(panel.PickListMenu()[0].id, "___thumb_view");
        EXPECT_EQ(panel.PickListMenu()[0].name, "Thumbnail view");
        panel.OnMenuItem("___thumb_view", false, "", -1);
        EXPECT_EQ(panel.PickListMenu()[0].name, "List view");
        panel.OnMenuItem("___name_asc", false, "", -1);
        EXPECT_EQ(panel.PickList().Entries()[0].name, "Oak 2");
    }
    // The first panel is gone by now, so the entries and their sorted order can only come from the
    // settings.
    DlgSearchPanel reopened(services, editor, index, Today);
    ASSERT_EQ(reopened.PickList().Entries().size(), 2u);
    EXPECT_EQ(reopened.PickList().Entries()[0].kuid, KUID(9, 2, 0));
    reopened.PickList().Select(1);
    // The second argument decides whether the key acts on the pick list; with false the selected
    // entry stays.
    EXPECT_FALSE(reopened.OnKey(46, false));
    EXPECT_TRUE(reopened.OnKey(46, true));
    EXPECT_EQ(reopened.PickList().Entries().size(), 1u);
}

TEST_F(SearchPanel, BookmarkButtonsJumpOrOpenTheirMenu)
{
    // Set before the panel is built, since its buttons already show the editor's bookmarks on
    // construction.
    services.set[4] = true;
    DlgSearchPanel panel(services, editor, index, Today);
    EXPECT_TRUE(panel.BookmarkButtons()[4]);
    EXPECT_FALSE(panel.BookmarkButtons()[3]);
    // The result says whether the caller should open the bookmark's menu. The second argument
    // tells the clicks apart: 1 jumps to a set bookmark but asks for the menu on an unset one, 2
    // asks for the menu even when set.
    EXPECT_FALSE(panel.OnBookmarkClicked(4, 1)); // set: jumps, no menu
    EXPECT_EQ(services.bookmarks, (std::vector<std::string>{"4 go"}));
    EXPECT_TRUE(panel.OnBookmarkClicked(4, 2));
    EXPECT_TRUE(panel.OnBookmarkClicked(3, 1));
    EXPECT_EQ(panel.BookmarkMenu(3).size(), 1u);
    ASSERT_EQ(panel.BookmarkMenu(4).size(), 3u);
    EXPECT_EQ(panel.BookmarkMenu(4)[2].id, "___bmk_clear");
    // The menu ids are the same for every bookmark, so the last argument has to say which one is
    // meant.
    panel.OnMenuItem("___bmk_set", false, "", 3);
    EXPECT_TRUE(panel.BookmarkButtons()[3]);
    panel.OnMenuItem("___bmk_clear", false, "", 4);
    EXPECT_FALSE(panel.BookmarkButtons()[4]);
    EXPECT_EQ(services.bookmarks, (std::vector<std::string>{"4 go", "3 set", "4 clear"}));

    EXPECT_FALSE(panel.OnKey(27, false));
    panel.SetSearchMode(true);
    EXPECT_TRUE(panel.OnKey(27, false));
    EXPECT_EQ(services.commands, (std::vector<std::string>{"com_menu_search_panel"}));
}

} // namespace search_panel_tests

namespace search_panel_layout_tests {

// The installation's layout names every element the panel's window reaches.
TEST(SearchPanelLayout, TheLayoutHoldsEveryElementThePanelUses)
{
    std::ifstream file(VOSK_SOURCE_DIR "/data/Interface/planner/DlgSearchPanel.txt");
    ASSERT_TRUE(file.good());
    std::set<std::string> ids;
    std::string line;
    // Only lines starting with "com " count, and the whole rest of the line is the id, so trailing
    // characters would make it a different name.
    while (std::getline(file, line))
        if (line.rfind("com ", 0) == 0)
            ids.insert(line.substr(4));
    std::vector<std::string> wanted{"KEYW", "ADDF", "SAVF", "CLER", "LDMN", "FLBL", "PANE", "BKLB",
                                    "BKFL", "PKLB", "PKFL", "PKMN", "PKLS", "SCRL"};
    for (char digit = '0'; digit <= '9'; ++digit)
        wanted.push_back(std::string("BMK") + digit);
    // Checks with EXPECT rather than ASSERT, so one run lists every absent name. A set holds a
    // name once, so repeats in the layout go unnoticed.
    for (const std::string& id : wanted)
        EXPECT_EQ(ids.count(id), 1u) << id;
}

} // namespace search_panel_layout_tests
