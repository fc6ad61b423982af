/*
 * Drives a search filter panel inside a test window and checks its menu, condition rows, layout
 * and messages. The fixture builds a column header first, because the panel is built from it, and
 * puts both in an owner window that records the messages reaching it. Tests choose a filter by
 * menu index, by name or by applying one, then read the outcome from the rows, the assembled
 * filter and the owner's record. Menu indices shift as filters are saved: Unfiltered is 0, saved
 * filters follow from 1, and Custom comes after them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ViewsTestSupport.h"
#include "controls/UIDateTimeControl.h"
#include "controls/UISimpleControls.h"
#include "filters/UISearchFilterPanel.h"
#include "labels/UIIconControl.h"
#include "shell/CXMenu.h"
#include "time/CXTime.h"

using cagetest::CageTest;
using win32test::Pump;

namespace {

// The kind decides which value control a condition row gets for this column: an empty string gives
// a text field, "list" a choice among the column's choices, and "date" a date control.
UIColumnViewColumn FilterColumn(int32_t id, const char* title, const char* kind)
{
    UIColumnViewColumn c;
    c.columnId = id;
    c.title = CXString(title);
    c.maximumWidth = 8192;
    c.filterKind = CXString(kind);
    return c;
}

// Each condition pairs a column id with a value, so {2, "track"} asks for track in the fixture's
// Kind column.
UISearchFilter Saved(int32_t id, const char* name, std::vector<UISearchFilterCondition> conditions)
{
    UISearchFilter f;
    f.id = id;
    f.name = CXString(name);
    f.conditions = std::move(conditions);
    return f;
}

// The panel's owner: counts what climbs to it and may answer the custom request.
class Owner : public UIWindow
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        // Recorded before any handling, so a message the owner answers itself is counted too.
        heard.push_back(message.Name().Text());
        if (message.Is("search-filter-save"))
            saved.push_back(message.GetParameter(0).Text());
        // Returning early with CXResultOK is what counts as an answer. With the flag off the
        // request goes on to UIWindow, and the panel then adds a row of its own.
        if (message.Is("configure-custom-search-filter") && handlesCustom) {
            result = CXResultOK;
            return;
        }
        UIWindow::HandleMessage(result, message);
    }
    int Count(const char* name) const { return static_cast<int>(std::count(heard.begin(), heard.end(), name)); }
    std::vector<std::string> heard;
    std::vector<std::string> saved;
    bool handlesCustom = false;
};

class FilterPanel : public CageTest
{
protected:
    void SetUp() override
    {
        CageTest::SetUp();
        owner = OpenWindow<Owner>(50, 50, 600, 400);
        header = new UIColumnView();
        header->Open();
        owner->AddChild(header);
        header->AddColumn(FilterColumn(1, "Name", ""));
        UIColumnViewColumn kind = FilterColumn(2, "Kind", "list");
        kind.choices = {CXString("scenery"), CXString("track")};
        header->AddColumn(kind);
        // This column cannot be filtered on, so new rows step over id 3 and use 1, 2 and 4.
        UIColumnViewColumn hidden = FilterColumn(3, "Hidden", "");
        hidden.filterable = false;
        header->AddColumn(hidden);
        header->AddColumn(FilterColumn(4, "Date", "date"));
        panel = new UISearchFilterPanel();
        panel->BuildPanel(header, true);
        owner->AddChild(panel);
        panel->SetAnchors(0, 30, 500, 200, 0, 0);
        Pump();
        // Building and laying out may already have sent messages; the tests count from an empty
        // record.
        owner->heard.clear();
    }
    // Reads the menu afresh on each call, because its items change when filters are added or
    // cleared and when saving is switched on. A separator reads as "-".
    std::vector<std::string> MenuTexts()
    {
        std::vector<std::string> out;
        CXMenu& menu = panel->GetFilterChoice()->GetMenu();
        for (int32_t i = 0; i < menu.GetItemCount(); ++i)
            out.push_back(menu.GetItemText(i).Text());
        return out;
    }
    Owner* owner = nullptr;
    UIColumnView* header = nullptr;
    UISearchFilterPanel* panel = nullptr;
};

TEST_F(FilterPanel, TheMenuListsTheSavedFiltersAndEditFiltersOnlyWhenSaving)
{
    EXPECT_EQ(MenuTexts(), std::vector<std::string>({"Unfiltered", "Custom\xE2\x80\xA6"}));
    panel->AddSavedFilter(Saved(1, "Mine", {{1, CXString("a")}}));
    panel->AddSavedFilter(Saved(2, "Theirs", {}));
    // -1 means there is no such item: two filters are saved, but saving is still off.
    EXPECT_EQ(panel->GetEditItem(), -1);
    panel->SetSavingEnabled(true);
    EXPECT_EQ(MenuTexts(), std::vector<std::string>({"Unfiltered", "Mine", "Theirs", "Custom\xE2\x80\xA6", "-",
                                                     "Edit Filters\xE2\x80\xA6"}));
    // Unfiltered is 0, the saved filters 1 and 2, Custom 3 and the separator 4, which leaves 5.
    EXPECT_EQ(panel->GetEditItem(), 5);
    panel->ClearSavedFilters();
    // Saving is still enabled here, so the edit item also needs at least one saved filter, and the
    // separator goes with it.
    EXPECT_EQ(MenuTexts(), std::vector<std::string>({"Unfiltered", "Custom\xE2\x80\xA6"}));
    EXPECT_EQ(panel->GetEditItem(), -1);
}

TEST_F(FilterPanel, SelectingClampsAndCustomWithoutAnAnswerGivesOneRow)
{
    panel->AddSavedFilter(Saved(1, "Mine", {{1, CXString("a")}, {2, CXString("track")}}));
    panel->AddSavedFilter(Saved(2, "Theirs", {}));
    // An index past the end is clamped to the last choice, which is Custom at 3 with two saved
    // filters.
    panel->SelectFilter(99);
    EXPECT_EQ(panel->GetCurrentChoice(), 3);
    ASSERT_EQ(panel->GetRows().size(), 1u);
    EXPECT_EQ(panel->GetRows()[0]->GetConditionField(), 1);
    EXPECT_TRUE(panel->GetDisclosureButton()->IsOpen());
    // The bar takes 28 and each row 30, so one open row gives 58.
    EXPECT_EQ(panel->GetPanelHeight(), 58);
    EXPECT_EQ(owner->Count("configure-custom-search-filter"), 1);
    EXPECT_GE(owner->Count("search-filter-changed"), 1);
    // An owner that answers fills the rows itself: none are added.
    owner->handlesCustom = true;
    // Leaving Custom and entering it again repeats the request, this time with an owner that
    // answers it.
    panel->SelectFilter(0);
    panel->SelectFilter(3);
    EXPECT_TRUE(panel->GetRows().empty());
    // A saved filter sets its rows and is the current filter.
    panel->SelectFilter(1);
    ASSERT_EQ(panel->GetRows().size(), 2u);
    EXPECT_EQ(panel->GetRows()[1]->GetConditionField(), 2);
    EXPECT_EQ(panel->GetRows()[1]->GetConditionValue().View(), "track");
    // Unedited rows give back a filter equal to the saved one. The argument -1 names no column for
    // the search text, so no condition is added for it.
    EXPECT_EQ(panel->GetCurrentFilter(-1), Saved(1, "Mine", {{1, CXString("a")}, {2, CXString("track")}}));
    // A saved filter starts with its rows folded away, whereas Custom opened them. The button
    // stays visible because there are rows to unfold.
    EXPECT_FALSE(panel->GetDisclosureButton()->IsOpen());
    EXPECT_TRUE(panel->GetDisclosureButton()->IsVisible());
    EXPECT_TRUE(panel->SelectFilterByName(CXString("Theirs")));
    EXPECT_EQ(panel->GetCurrentChoice(), 2);
    EXPECT_FALSE(panel->SelectFilterByName(CXString("nobody")));
}

TEST_F(FilterPanel, TheSearchTextIsOneMoreCondition)
{
    panel->GetSearchField()->SetText(CXString("abc"));
    panel->SelectFilter(0);
    // The argument is the column id given to the search text. The header has no column 11, so the
    // panel uses the id as passed without looking it up there.
    const UISearchFilter filter = panel->GetCurrentFilter(11);
    ASSERT_EQ(filter.conditions.size(), 1u);
    EXPECT_EQ(filter.conditions[0], (UISearchFilterCondition{11, CXString("abc")}));
    EXPECT_EQ(filter.id, -1);
    EXPECT_TRUE(panel->GetCurrentFilter(-1).conditions.empty());
    // A user's typing in the field is a change of the filter.
    owner->heard.clear();
    panel->GetSearchField()->RaiseMessage("UIEditTextControl::text-changed");
    EXPECT_EQ(owner->Count("search-filter-changed"), 1);
    auto* disabled = new UISearchFilterPanel();
    // A panel built with false adds no search condition, even with text in the field and a column
    // id given.
    disabled->BuildPanel(header, false);
    owner->AddChild(disabled);
    disabled->GetSearchField()->SetText(CXString("abc"));
    EXPECT_TRUE(disabled->GetCurrentFilter(11).conditions.empty());
}

TEST_F(FilterPanel, RowsAddDeleteAndTheLastDeletionUnfilters)
{
    panel->SelectFilter(1); // custom: no saved filters
    ASSERT_EQ(panel->GetRows().size(), 1u);
    UISearchFilterPanelRow* first = panel->GetRows()[0];
    first->GetAddIcon()->RaiseMessage("click");
    ASSERT_EQ(panel->GetRows().size(), 2u);
    // The new row goes after the clicked one and the existing row object is kept, so this pointer
    // can still be used below.
    EXPECT_EQ(panel->GetRows()[0], first);
    // Successive rows start on successive filterable columns (Name, Kind, Date).
    EXPECT_EQ(panel->GetRows()[1]->GetConditionField(), 2);
    EXPECT_NE(panel->GetRows()[1]->GetListValue(), nullptr);
    EXPECT_EQ(panel->GetPanelHeight(), 88);
    // The second row starts where the first one ends: 28 + 30.
    EXPECT_EQ(panel->GetRows()[1]->GetFrame().top, 58);
    panel->GetRows()[1]->SetConditionValue(CXString("scenery"));
    first->GetTextValue()->SetText(CXString("bridge"));
    const UISearchFilter built = panel->GetCurrentFilter(-1);
    ASSERT_EQ(built.conditions.size(), 2u);
    EXPECT_EQ(built.conditions[0], (UISearchFilterCondition{1, CXString("bridge")}));
    EXPECT_EQ(built.conditions[1], (UISearchFilterCondition{2, CXString("scenery")}));
    owner->heard.clear();
    panel->GetRows()[1]->GetRemoveIcon()->RaiseMessage("click");
    EXPECT_EQ(panel->GetRows().size(), 1u);
    EXPECT_EQ(owner->Count("search-filter-changed"), 1);
    // Removing the only remaining row also returns the choice to Unfiltered, hides the disclosure
    // button and shrinks the panel to the bar's 28.
    panel->GetRows()[0]->GetRemoveIcon()->RaiseMessage("click");
    EXPECT_TRUE(panel->GetRows().empty());
    EXPECT_EQ(panel->GetCurrentChoice(), 0);
    EXPECT_FALSE(panel->GetDisclosureButton()->IsVisible());
    EXPECT_EQ(panel->GetPanelHeight(), 28);
}

TEST_F(FilterPanel, ApplyingTheCurrentFilterChangesNothing)
{
    UISearchFilter custom;
    custom.conditions = {{1, CXString("x")}, {2, CXString("track")}};
    panel->ApplyFilter(custom);
    // The filter carries no saved filter's name, so it lands on Custom, which is index 1 while
    // nothing is saved.
    EXPECT_EQ(panel->GetCurrentChoice(), 1);
    EXPECT_EQ(panel->GetCurrentFilter(-1), custom);
    EXPECT_GE(owner->Count("search-filter-changed"), 1);
    owner->heard.clear();
    panel->ApplyFilter(custom);
    EXPECT_TRUE(owner->heard.empty());
    // No conditions: unfiltered; a saved name: that filter.
    panel->AddSavedFilter(Saved(7, "Seven", {{4, CXString("0")}}));
    // The name alone picks the filter: empty conditions do not make it Unfiltered when a saved
    // name matches. Index 1 is now Seven, since Custom has moved to 2.
    panel->ApplyFilter(Saved(-1, "Seven", {}));
    EXPECT_EQ(panel->GetCurrentChoice(), 1);
    panel->ApplyFilter(UISearchFilter{});
    EXPECT_EQ(panel->GetCurrentChoice(), 0);
}

TEST_F(FilterPanel, TheBarLaysOutByItsWidth)
{
    // At width 500 the choice ends 180 before the right edge, but it ends at 200 in the narrow
    // case and at 400 in the wide one. At width 300 the search field would start at 300 and end at
    // 296, so it is hidden.
    struct Case
    {
        int32_t width;
        int32_t choiceRight;
        int32_t searchLeft;
        bool searchShown;
    } cases[] = {{500, 320, 420, true}, {300, 200, 300, false}, {1000, 400, 700, true}};
    for (const Case& c : cases) {
        panel->SetAnchors(0, 30, c.width, 200, 0, 0);
        const CageRect choice = panel->GetFilterChoice()->GetFrame();
        EXPECT_EQ(choice.left, 80) << c.width;
        EXPECT_EQ(choice.right, c.choiceRight) << c.width;
        EXPECT_EQ(panel->GetSearchField()->GetFrame().left, c.searchLeft) << c.width;
        EXPECT_EQ(panel->GetSearchField()->IsVisible(), c.searchShown) << c.width;
        if (c.searchShown) {
            EXPECT_EQ(panel->GetSearchField()->GetFrame().right, c.width - 4) << c.width;
        }
        EXPECT_EQ(panel->GetSaveButton()->GetFrame().left, c.choiceRight + 20) << c.width;
    }
}

TEST_F(FilterPanel, ADateRowTakesTodayAndNowAndNumbers)
{
    panel->SelectFilter(1);
    UISearchFilterPanelRow* row = panel->GetRows()[0];
    // Moving the row to a date column replaces its text field with a date control.
    row->SetConditionField(4);
    ASSERT_NE(row->GetDateValue(), nullptr);
    EXPECT_EQ(row->GetTextValue(), nullptr);
    const int64_t now = CXUnixTimeMillis();
    row->SetConditionValue(CXString("today"));
    const int64_t midnight = UISearchFilterPanelRow::StartOfDayMillis(now);
    EXPECT_EQ(row->GetConditionValue().View(), std::to_string(midnight));
    EXPECT_LE(midnight, now);
    // A day lasts 25 hours when the clocks go back, hence the extra hour on top of 86400000 ms.
    EXPECT_GT(midnight, now - 86400000 - 3600000);
    row->SetConditionValue(CXString("1600000000000"));
    EXPECT_EQ(row->GetConditionValue().View(), "1600000000000");
    // Input that is not made of digits alone falls back to the current time, and that includes a
    // negative number and an empty string.
    for (const char* notANumber : {"now", "12x", "-5", ""}) {
        row->SetConditionValue(CXString(notANumber));
        const int64_t shown = std::stoll(std::string(row->GetConditionValue().View()));
        // The allowance of a minute leaves room for a value cut down to the whole minute.
        EXPECT_GE(shown, now - 60000) << notANumber;
    }
}

TEST_F(FilterPanel, SavingAsksForATitleAndSendsIt)
{
    panel->SetSavingEnabled(true);
    panel->SelectFilter(1);
    EXPECT_TRUE(panel->GetSaveButton()->IsVisible());
    // This is the reply that carries the chosen title as parameter 0. The panel passes the title
    // on to its owner in search-filter-save.
    CXMessage reply(CXString("save-current-custom-search-filter-with-title"), nullptr, {CXString("My filter")});
    CXResult result = CXResultNotHandled;
    panel->HandleMessage(result, reply);
    EXPECT_EQ(result, CXResultOK);
    EXPECT_EQ(owner->saved, std::vector<std::string>({"My filter"}));
}

} // namespace
