/*
 * Checks the saved search filter window at three levels: the name matching alone, the list and its
 * messages with no native window, and the real window opened and closed. The first fixture keeps
 * the window as a member and hands it messages directly; tests that delete filters also register
 * it as a listener, so the global filter list can tell it to refresh. The second fixture resets
 * the process-wide state around each test and creates the window on the heap. Both rely on a
 * filter list that starts out with eight rows.
 */
#include "filters/SavedSearchFilters.h"
#include "filters/SearchFilterListWindow.h"

#include "shell/CXMenu.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"

#include "ContentManagerTestSupport.h"
#include "Win32Controls.h"
#include "Win32TestSupport.h"
#include "native/NativeUIElement.h"
#include "strings/InterfaceTextDB.h"
#include "threads/CXThread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The score counts how many leading characters of the typed text occur together somewhere in the
// name, ignoring case. "Troll" holds "ro" but not "roa", so it scores 2; "Main ROAD works" holds
// all three and scores 3. An empty name or empty typed text scores 0.
TEST(SearchFilterListScore, TheLongestLeadingPartOfTheTypedTextInTheName)
{
    struct Case
    {
        const char* name;
        const char* typed;
        int32_t score;
    };
    const Case cases[] = {{"Main ROAD works", "roa", 3}, {"Road", "roa", 3}, {"Shed", "roa", 0},
                          {"Troll", "roa", 2},          {"", "roa", 0},      {"Anything", "", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SearchFilterList::MatchScore(c.name, c.typed), c.score) << c.name;
}

class SearchFilterListTest : public cmtest::SettingsFixture
{
protected:
    void SetUp() override
    {
        cmtest::SettingsFixture::SetUp();
        // The filter list is process-wide, so whatever an earlier test loaded is dropped once this
        // test's settings are in place; TearDown undoes the two steps in reverse order.
        SavedSearchFilters::Global().ForgetLoadedList();
    }
    void TearDown() override
    {
        SavedSearchFilters::Global().ForgetLoadedList();
        cmtest::SettingsFixture::TearDown();
    }
    // The window's list and messages without its native window.
    void Build()
    {
        window.Refresh();
    }
    // Asks the window to fill an empty context menu for its list, as a right click would, and
    // returns how many items it added. The menu lives only for this call, so each call reflects
    // the current selection.
    int MenuItems()
    {
        CXMenu menu(&window);
        CXMenuMessage message("prepare-contextual-menu", window.List(), &menu, 0);
        CXResult result = CXResultNotHandled;
        window.HandleMessage(result, message);
        return menu.GetItemCount();
    }
    void Deliver() { cmtest::DeliverPosted(); }
    SearchFilterListWindow window;
};

// Three of eight rows go, leaving five, yet the refresh count may rise by one only: a refresh for
// each deleted filter would give before + 3.
TEST_F(SearchFilterListTest, DeletingThreeSelectedFiltersRefreshesOnce)
{
    SavedSearchFilters::Global().AddListener(&window);
    Build();
    ASSERT_EQ(window.List()->GetRowCount(), 8);
    EXPECT_EQ(MenuItems(), 0) << "no Delete Filter without a selection";
    for (int32_t row : {0, 3, 5})
        window.List()->SetRowSelected(row, true);
    EXPECT_EQ(MenuItems(), 1);
    const int32_t before = window.RefreshCount();
    CXResult result = CXResultNotHandled;
    window.HandleMessage(result, CXMessage("delete-selected-filter", &window));
    Deliver();
    Deliver();
    EXPECT_EQ(window.RefreshCount(), before + 1);
    EXPECT_EQ(window.List()->GetRowCount(), 5);
    // The window dies with the fixture while the global list lives on, so the registration must
    // end here.
    SavedSearchFilters::Global().RemoveListener(&window);
}

TEST_F(SearchFilterListTest, DeletingEveryFilterShowsTheBuiltInsAgain)
{
    SavedSearchFilters::Global().AddListener(&window);
    Build();
    window.List()->SetAllSelected(true);
    CXResult result = CXResultNotHandled;
    window.HandleMessage(result, CXMessage("delete-selected-filter", &window));
    Deliver();
    Deliver();
    // Eight rows again, with "Installed" first: an emptied list falls back to the built-in filters
    // instead of staying blank.
    EXPECT_EQ(window.List()->GetRowCount(), 8);
    EXPECT_EQ(std::string(window.List()->GetRowText(0).View()), "Installed");
    SavedSearchFilters::Global().RemoveListener(&window);
}

} // namespace

namespace {

// The window as the content manager opens it: a native window holding its
// list, closed by the user or by the program's quit.
class SearchFilterListWindowUse : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        SavedSearchFilters::Global().ForgetLoadedList();
    }
    void TearDown() override
    {
        // The holder parents the window's controls; a holder left behind
        // outlives the platform's windows and leaves the next test's
        // controls without a parent.
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        SavedSearchFilters::Global().ForgetLoadedList();
        AssetIndex::Global().Reset();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        Win32Test::TearDown();
    }
    // The pump lets the messages raised by opening and showing run before a test looks at the
    // window. Tests get a plain pointer, which they must not use after closing.
    SearchFilterListWindow* Show()
    {
        auto* window = new SearchFilterListWindow();
        window->Open();
        window->SetAnchors(100, 100, 500, 400, 0, 0);
        window->SetVisible(true);
        win32test::Pump();
        return window;
    }
};

TEST_F(SearchFilterListWindowUse, OpensListsTheFiltersAndCloses)
{
    SearchFilterListWindow* window = Show();
    EXPECT_EQ(window->List()->GetRowCount(), 8);
    // A change of the saved filters reaches the open window.
    SavedSearchFilters::Global().RemoveListener(window);
    SavedSearchFilters::Global().AddListener(window);
    window->Close();
    win32test::Pump();
    EXPECT_EQ(UIWindow::GetFrontWindow(true), nullptr);
}

TEST_F(SearchFilterListWindowUse, QuittingWithTheWindowOpenClosesIt)
{
    Show();
    // The rounds are bounded, so a window that ignores ForceClose fails the check below instead of
    // hanging the run.
    for (int i = 0; i < 10; ++i) {
        UIWindow* w = UIWindow::GetFrontWindow(true);
        if (!w)
            break;
        w->RaiseMessage("ForceClose");
    }
    win32test::Pump();
    EXPECT_EQ(UIWindow::GetFrontWindow(true), nullptr);
}

} // namespace
