/*
 * Feeds a column header the presses, drags, releases and context clicks a user would make, then
 * reads back column order, widths, visibility and sort keys. All but the last test drive the
 * header directly, without opening a window; the last puts it above a scrolled tree in a real one.
 * Layout storage is checked by letting one header save through a settings object and loading the
 * same path into a second object for another header. Menu choices come from a picker installed as
 * the shell services, which must be taken out again before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ViewsTestSupport.h"
#include "datanode/CXMessageDNValueParam.h"
#include "memory/CXAutoReference.h"
#include "settings/CXApplicationSettings.h"
#include "shell/CXMenu.h"
#include "shell/CageShellServices.h"

using cagetest::CageTest;
using win32test::Pump;

namespace {

// The shared width of 100 puts column edges at multiples of 100, and the click positions in the
// tests rest on that: x 150 is in the second visible column and x 250 in the third. Widths cannot
// be dragged below 40.
UIColumnViewColumn Column(int32_t id, const char* title, bool removable = true)
{
    UIColumnViewColumn c;
    c.columnId = id;
    c.title = CXString(title);
    c.width = 100;
    c.minimumWidth = 40;
    c.maximumWidth = 8192;
    c.sortable = true;
    c.removable = removable;
    return c;
}

// A header that hears its own messages.
class HeardHeader : public UIColumnView
{
public:
    // Notes the message name before the base class handles it, so the order in the list is the
    // order of arrival. An icon click also gets its column and flag, as in
    // "UIColumnView-icon-click 7 1".
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        std::string line = message.Name().Text();
        if (message.Is("UIColumnView-icon-click")) {
            auto& params = static_cast<const CXMessageDNValueParam&>(message);
            // Const is dropped for the two lookups below; nothing here writes to the message. Both
            // parameters must be present, as the results of Find are used at once.
            auto& folder = const_cast<CXMessageDNValueParam&>(params);
            line += " " + std::to_string(folder.Find(DNData::FromText("column-id"))->GetValue()->GetInt(-1)) + " " +
                    std::to_string(folder.Find(DNData::FromText("icon-flag"))->GetValue()->GetInt(-1));
        }
        heard.push_back(line);
        UIColumnView::HandleMessage(result, message);
    }
    // Column ids by index. Hidden columns are included, so a result such as 3, 1, 2 says nothing
    // about which of them are visible.
    std::vector<int32_t> Order() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < GetColumnCount(); ++i)
            out.push_back(GetColumn(i)->columnId);
        return out;
    }
    std::vector<std::string> heard;
};

// Makes a new settings object on every call, so a second call with the same path sees what reached
// the file and not what an earlier object held in memory. The file need not exist yet: the first
// call in a new temporary folder has nothing to load.
CXAutoReference<CXApplicationSettings> SettingsAt(const std::string& path)
{
    auto settings = CXAutoReference<CXApplicationSettings>::Adopt(new CXApplicationSettings());
    settings->Load(CXString(path.c_str()));
    return settings;
}

TEST(ColumnView, AStoredOrderOfThreeAndOneReloadsAsThreeOneTwoThroughTheFile)
{
    vosktest::TempFolder folder;
    const std::string path = folder / "settings.dat";
    {
        // The stored layout: columns 3 then 1, 3 narrower and the descending sort key.
        auto settings = SettingsAt(path);
        // Declared after the settings, so it is destroyed before them and its saving destructor
        // still finds them alive.
        HeardHeader writer;
        writer.AddColumn(Column(3, "Three"));
        writer.AddColumn(Column(1, "One"));
        // Attached once the columns exist. The store is still empty at this point, so the
        // arrangement stays as built and does not count as changed.
        writer.SetLayoutStore(CXString("list.UIColumnView"), settings);
        EXPECT_FALSE(writer.IsLayoutChanged());
        // Column 3 was added first and is therefore already the sort key; clicking it again turns
        // ascending into descending.
        writer.MouseEvent(CagePoint{10, 5}, 0, UICustomControl::kPress);
        writer.MouseEvent(CagePoint{10, 5}, 0, UICustomControl::kRelease);
        EXPECT_TRUE(writer.IsLayoutChanged());
        // Resize column 3 (the first) from 100 to 70 by its edge.
        writer.MouseEvent(CagePoint{99, 5}, 0, UICustomControl::kPress);
        // From 99 to 69 is 30 to the left, so the width goes from 100 to 70.
        writer.MouseEvent(CagePoint{69, 5}, 0, UICustomControl::kDrag);
        writer.MouseEvent(CagePoint{69, 5}, 0, UICustomControl::kRelease);
        EXPECT_EQ(writer.GetColumn(0)->width, 70);
    } // the destructor saves
    auto settings = SettingsAt(path);
    HeardHeader reader;
    // The reader starts in a different order and has a column 2 that the stored layout does not
    // know, so a match with the stored order cannot come from the way it was built.
    reader.AddColumn(Column(1, "One"));
    reader.AddColumn(Column(2, "Two"));
    reader.AddColumn(Column(3, "Three", false));
    reader.SetLayoutStore(CXString("list.UIColumnView"), settings);
    // The stored columns come first in their stored order, 3 then 1; the unknown column 2 follows
    // them.
    EXPECT_EQ(reader.Order(), std::vector<int32_t>({3, 1, 2}));
    EXPECT_EQ(reader.GetColumn(0)->width, 70);
    EXPECT_EQ(reader.GetColumn(1)->width, 100);
    // Column 2 is removable and not in the layout: hidden.
    EXPECT_FALSE(reader.GetColumn(2)->visible);
    EXPECT_TRUE(reader.GetColumn(0)->visible);
    std::vector<UIColumnViewSortKey> keys;
    ASSERT_TRUE(reader.GetSortKeys(keys));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].columnId, 3);
    EXPECT_FALSE(keys[0].ascending);
    // 70 for column 3 plus 100 for column 1. The hidden column 2 keeps its place in the order but
    // adds no width.
    EXPECT_EQ(reader.GetTotalWidth(), 170);
    // Nothing changed: the destructor writes nothing, and a second store key
    // with the same value loads nothing anew.
    EXPECT_FALSE(reader.IsLayoutChanged());
}

// Two stores without a usable layout: "k" holds a record with nothing but a version number of 1,
// and "missing" was never set.
TEST(ColumnView, AnotherVersionOrNoRecordLeavesTheArrangement)
{
    vosktest::TempFolder folder;
    auto settings = SettingsAt(folder / "settings.dat");
    DNValueHandle record = DNValueHandle::Adopt(new DNMemoryValue());
    record->SetChild(DNData::FromText("version"), DNData::FromInt(1));
    settings->SetValue("k", record);
    for (const char* key : {"k", "missing"}) {
        HeardHeader view;
        view.AddColumn(Column(1, "One"));
        view.AddColumn(Column(2, "Two"));
        view.SetLayoutStore(CXString(key), settings);
        EXPECT_EQ(view.Order(), std::vector<int32_t>({1, 2})) << key;
        // Column 2 is removable, and an applied layout that lacks a removable column hides it. Its
        // staying visible shows that no layout was applied.
        EXPECT_TRUE(view.GetColumn(1)->visible) << key;
    }
}

// One header goes through all the steps, so each part starts from the widths, order and sort key
// the previous one left. Changing a step shifts the positions used after it.
TEST(ColumnView, ClicksSortResizeZonesAndMoves)
{
    HeardHeader view;
    view.AddColumn(Column(1, "One"));
    UIColumnViewColumn second = Column(2, "Two");
    // Asks to be the sort key as well, but the first column already is, so adding this one clears
    // the flag.
    second.sortKey = true;
    view.AddColumn(second);
    UIColumnViewColumn fixed = Column(3, "Three");
    fixed.sortable = false;
    view.AddColumn(fixed);
    // Only the first column added is the sort key.
    EXPECT_TRUE(view.GetColumn(0)->sortKey);
    EXPECT_FALSE(view.GetColumn(1)->sortKey);
    const auto click = [&](int32_t x) {
        view.MouseEvent(CagePoint{x, 5}, 0, UICustomControl::kPress);
        view.MouseEvent(CagePoint{x, 5}, 0, UICustomControl::kRelease);
    };
    // The first click on another column makes it the key in ascending order; the second click on
    // the same column reverses it.
    click(150);
    EXPECT_TRUE(view.GetColumn(1)->sortKey);
    EXPECT_TRUE(view.GetColumn(1)->ascending);
    EXPECT_FALSE(view.GetColumn(0)->sortKey);
    click(150);
    EXPECT_FALSE(view.GetColumn(1)->ascending);
    // Emptied so that the next check covers just the click on the column that cannot be sorted: it
    // must send no message and leave the key with column 2.
    view.heard.clear();
    click(250);
    EXPECT_TRUE(view.heard.empty());
    EXPECT_TRUE(view.GetColumn(1)->sortKey);
    // Resize zones: 2 left of column 1's edge (at 100), then 2 right of it
    // (now at 110), both resize column 1.
    for (int32_t x : {98, 112}) {
        // Pressing at 98 and dragging to 108 moves the edge from 100 to 110; pressing at 112 and
        // dragging to 122 moves it on to 120. Column 2 is shifted but keeps its width.
        view.MouseEvent(CagePoint{x, 5}, 0, UICustomControl::kPress);
        view.MouseEvent(CagePoint{x + 10, 5}, 0, UICustomControl::kDrag);
        view.MouseEvent(CagePoint{x + 10, 5}, 0, UICustomControl::kRelease);
    }
    EXPECT_EQ(view.GetColumn(0)->width, 120);
    EXPECT_EQ(view.GetColumn(1)->width, 100);
    // Below the minimum the edge stops, and moves again only past where it stopped.
    view.MouseEvent(CagePoint{119, 5}, 0, UICustomControl::kPress);
    // The press at 119 was 1 left of the edge at 120, and that distance is kept, so the width
    // wanted is the pointer's x plus 1. At 0 that is 1 and at 30 it is 31, both held at 40; at 50
    // it is 51.
    view.MouseEvent(CagePoint{0, 5}, 0, UICustomControl::kDrag);
    EXPECT_EQ(view.GetColumn(0)->width, 40);
    view.MouseEvent(CagePoint{30, 5}, 0, UICustomControl::kDrag);
    EXPECT_EQ(view.GetColumn(0)->width, 40);
    view.MouseEvent(CagePoint{50, 5}, 0, UICustomControl::kDrag);
    EXPECT_EQ(view.GetColumn(0)->width, 51);
    view.MouseEvent(CagePoint{50, 5}, 0, UICustomControl::kRelease);
    // A move of 3 pixels is no move; dragging column 1 over column 2 swaps them.
    view.MouseEvent(CagePoint{20, 5}, 0, UICustomControl::kPress);
    view.MouseEvent(CagePoint{23, 5}, 0, UICustomControl::kDrag);
    EXPECT_EQ(view.Order(), std::vector<int32_t>({1, 2, 3}));
    // Column 1 is now 51 wide, so column 2 covers 51 to 150 and 140 lies over it.
    view.MouseEvent(CagePoint{140, 5}, 0, UICustomControl::kDrag);
    EXPECT_EQ(view.Order(), std::vector<int32_t>({2, 1, 3}));
    view.MouseEvent(CagePoint{140, 5}, 0, UICustomControl::kRelease);
    // A move is no sort click.
    EXPECT_TRUE(view.GetColumn(0)->sortKey);
    EXPECT_FALSE(view.GetColumn(0)->ascending);
}

// RemoveColumn takes a column index and hides the column without shifting the others. InsertColumn
// takes a position among the hidden columns that may be inserted, which is a different number.
TEST(ColumnView, RemoveAndInsertColumnsAndTheSortKeyOfAHiddenOne)
{
    HeardHeader view;
    view.AddColumn(Column(1, "One"));
    view.AddColumn(Column(2, "Two"));
    view.AddColumn(Column(3, "Three", false));
    view.AddColumn(Column(4, "Four"));
    // Index 2 is column 3, which is not removable, so the call changes nothing.
    view.RemoveColumn(2);
    EXPECT_TRUE(view.GetColumn(2)->visible);
    view.RemoveColumn(0);
    view.RemoveColumn(3);
    EXPECT_TRUE(view.GetColumn(0)->sortKey);
    std::vector<UIColumnViewSortKey> keys;
    // Hidden column 1 still carries the sort key flag, but a hidden key is not reported: the
    // result is false and the list stays empty.
    EXPECT_FALSE(view.GetSortKeys(keys));
    EXPECT_TRUE(keys.empty());
    // The second hidden insertable column is column 4.
    view.InsertColumn(1);
    EXPECT_TRUE(view.GetColumn(3)->visible);
    EXPECT_FALSE(view.GetColumn(0)->visible);
    // Column 1 is now the one hidden column, so position 5 is past the end and the call is
    // ignored.
    view.InsertColumn(5);
    EXPECT_FALSE(view.GetColumn(0)->visible);
}

// Picks menu items by title instead of showing a menu.
class MenuPicker : public CageShellServices
{
public:
    // Records the titles of the whole menu, then looks for the pick one level at a time, going
    // down into the submenu named by pickIn. With pickIn set, items of the top menu are not
    // accepted. Without a match it returns false and leaves both outputs alone, like a menu that
    // was dismissed.
    bool TrackPopupMenu(CXMenu& menu, int32_t, int32_t, CXMenu*& chosen, int32_t& index) override
    {
        titles.clear();
        List(menu, "");
        for (CXMenu* m = &menu; m;) {
            CXMenu* next = nullptr;
            for (int32_t i = 0; i < m->GetItemCount(); ++i) {
                if (m->GetSubmenu(i)) {
                    if (m->GetItemText(i).View() == pickIn)
                        next = m->GetSubmenu(i);
                } else if (m->GetItemText(i).View() == pick && (pickIn.empty() || m != &menu)) {
                    chosen = m;
                    index = i;
                    return true;
                }
            }
            m = next;
        }
        return false;
    }
    // Lists an entry before the contents of its submenu and joins the titles with a slash, as in
    // "Insert Column/Two".
    void List(CXMenu& menu, const std::string& prefix)
    {
        for (int32_t i = 0; i < menu.GetItemCount(); ++i) {
            titles.push_back(prefix + std::string(menu.GetItemText(i).View()));
            if (CXMenu* sub = menu.GetSubmenu(i))
                List(*sub, prefix + std::string(menu.GetItemText(i).View()) + "/");
        }
    }
    std::string pick;
    std::string pickIn;
    std::vector<std::string> titles;
};

TEST(ColumnView, TheContextMenuRemovesAndInsertsColumns)
{
    MenuPicker picker;
    // The picker is a local object that the shell does not own, so the last line of the test puts
    // the defaults back while it still exists.
    CageShellServices::Install(&picker);
    HeardHeader view;
    view.AddColumn(Column(1, "One"));
    view.AddColumn(Column(2, "Two"));
    view.AddColumn(Column(3, "Three"));
    view.AddColumn(Column(4, "Four", false));
    picker.pick = "Remove Column";
    view.ContextClick(CagePoint{150, 5}, CagePoint{0, 0});
    EXPECT_EQ(picker.titles, std::vector<std::string>({"Remove Column"}));
    EXPECT_FALSE(view.GetColumn(1)->visible);
    // With column 2 hidden, column 3 has moved under x 150, so the same click now removes that
    // one.
    view.ContextClick(CagePoint{150, 5}, CagePoint{0, 0});
    EXPECT_FALSE(view.GetColumn(2)->visible);
    // Column 4 is not removable: no item for it, only the submenu.
    picker.pick = "";
    view.ContextClick(CagePoint{150, 5}, CagePoint{0, 0});
    EXPECT_EQ(picker.titles, std::vector<std::string>({"Insert Column", "Insert Column/Two", "Insert Column/Three"}));
    // "Three" is the second entry of the submenu and brings back the second hidden column, while
    // column 2 stays hidden.
    picker.pickIn = "Insert Column";
    picker.pick = "Three";
    view.ContextClick(CagePoint{150, 5}, CagePoint{0, 0});
    EXPECT_TRUE(view.GetColumn(2)->visible);
    EXPECT_FALSE(view.GetColumn(1)->visible);
    EXPECT_EQ(view.GetPressedColumn(), -1);
    CageShellServices::Install(nullptr);
}

TEST(ColumnView, IconSpansFollowTheTitle)
{
    HeardHeader view;
    // With an empty title the icon positions do not depend on the width of any text.
    UIColumnViewColumn c = Column(7, "");
    // Bit 2 is left out and gets no gap. Icons are 16 wide with 8 before each: 13 + 8 gives 21 to
    // 36 for bit 1, then 45 to 60 for bit 4 and 69 to 84 for bit 8.
    c.icons = 1 | 4 | 8;
    c.width = 400;
    view.AddColumn(c);
    // An empty title ends at inset + 8 = 13.
    const struct
    {
        int32_t x;
        uint32_t bit;
    } cases[] = {{20, 0}, {21, 1}, {36, 1}, {37, 0}, {45, 4}, {60, 4}, {61, 0}, {69, 8}, {84, 8}, {85, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(view.IconAt(0, k.x), k.bit) << "x " << k.x;
    EXPECT_EQ(view.IconAt(-1, 21), 0u);
    // Press and release differ by a pixel but lie on the same icon, so this still counts as a
    // click on it.
    view.MouseEvent(CagePoint{25, 5}, 0, UICustomControl::kPress);
    view.MouseEvent(CagePoint{26, 5}, 0, UICustomControl::kRelease);
    ASSERT_FALSE(view.heard.empty());
    EXPECT_EQ(view.heard.back(), "UIColumnView-icon-click 7 1");
}

TEST_F(CageTest, AHeaderAboveTheListWidensTheViewAndScrollsWithIt)
{
    auto* window = OpenWindow(50, 50, 400, 300);
    auto* tree = new cagetest::RecordingTree();
    cagetest::ScrolledList list;
    list.Build(window, tree, 300, 200, true);
    for (int32_t i = 0; i < 4; ++i)
        list.header->AddColumn(Column(i, "Col"));
    list.frame->Layout();
    tree->Fill(5);
    Pump();
    EXPECT_EQ(list.header->GetFrame().top, 0);
    EXPECT_EQ(list.header->GetFrame().bottom, 24);
    EXPECT_EQ(list.panorama->GetFrame().top, 24);
    // 400 of columns in 300: the horizontal bar, and the view as wide as the columns.
    EXPECT_TRUE(list.frame->IsHorizontalBarShown());
    EXPECT_FALSE(list.frame->IsVerticalBarShown());
    EXPECT_EQ(tree->GetWidth(), 400);
    // The range ends at what does not fit: 400 of columns less 300 of view.
    EXPECT_EQ(list.horizontal->range.Upper(), 100);
    list.horizontal->range.SetValue(60);
    EXPECT_EQ(list.header->horizontalRange.Value(), 60);
    // Scrolled by 60, x 50 in the view is 110 in the columns, inside the second one.
    EXPECT_EQ(list.header->ColumnAt(50, false), 1);
}

} // namespace
