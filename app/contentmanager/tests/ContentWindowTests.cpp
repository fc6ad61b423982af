/*
 * Runs the content window against a small fixture database with simulated input, and checks what
 * the list, header, search panel, menus and painted pixels show. A filter or database change marks
 * the list as wanting a refresh; a query then runs on its own thread, and the main thread collects
 * the rows. Tests therefore pump the task host and the posted messages before they look at the
 * list, mostly through Settle. Record locks and release flags hold a query or job at a known point
 * where the timing matters. The fixture closes leftover windows and resets the shared interface
 * texts after each test.
 */
#include "window/HolvarContentWindow.h"
#include "filters/KOBFilterElement.h"
#include "window/ContentSearchPanel.h"

#include "filters/SavedSearchFilters.h"
#include "controls/UISimpleControls.h"
#include "labels/UIIconControl.h"
#include "time/CXTime.h"
#include "draw/CageGraf.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "datanode/DNMemoryValue.h"
#include "settings/CXApplicationSettings.h"
#include "TestSupport.h"
#include "thumbnails/HolvarContentImages.h"
#include "views/UIColumnView.h"
#include "views/UIScrollFrame.h"
#include "scroll/UIScrollBar.h"

#include "list/HolvarContentCommands.h"
#include "results/ResultsLogWindow.h"
#include "list/HolvarContentList.h"
#include "tasks/KOBTaskHolvarContent.h"
#include "assetapi/KOBAssetInfo.h"
#include "shell/CXMenu.h"
#include "shell/CageShellServices.h"

#include "Win32Controls.h"
#include "gdi/WindowSurfaces.h"
#include "kuid/KUIDSet.h"
#include "sheets/UIWindowSheet.h"
#include "native/NativeUIElement.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXTaskHost.h"
#include "threads/CXThread.h"
#include "workers/HolvarWorker.h"

#include "ContentTaskTestSupport.h"
#include "ThreeAssetFixture.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

// Left, top, right and bottom in one string, so a failed comparison shows the whole frame at once.
std::string FrameText(const CageRect& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// Stands in for the pop-up menu: lets the test look at it, and chooses the
// entry with the command when one is set.
class PopupChooser final : public CageShellServices
{
public:
    // Takes over the shell services for as long as it lives, so a test creates it before it opens
    // a menu.
    PopupChooser() { Install(this); }
    ~PopupChooser() override { Install(nullptr); }

    bool TrackPopupMenu(CXMenu& menu, int32_t, int32_t, CXMenu*& chosenMenu, int32_t& chosenIndex) override
    {
        // Runs before a choice is made, and also when none is, so a test can examine a menu
        // without triggering a command.
        if (inspect)
            inspect(menu);
        chose = false;
        if (choose.empty())
            return false;
        // A command missing from the menu gives a negative index. The call then returns false, as
        // if the user had dismissed the menu.
        chosenIndex = menu.FindItemByMessage(CXString(choose.c_str()));
        chosenMenu = &menu;
        chose = chosenIndex >= 0;
        return chose;
    }

    std::function<void(CXMenu&)> inspect;
    std::string choose;
    bool chose = false;
};

// Gives each test registered control classes, a fresh window state and the real interface texts,
// on which the expected captions depend.
class ContentWindowTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        // Drops texts read earlier, so the next lookup uses the folder just set.
        InterfaceTextDB::Invalidate();
        // Created when missing and not removed in TearDown, so later tests in the same process
        // reuse it.
        if (!HolvarWorker::Singleton())
            HolvarWorker::CreateSingleton();
    }
    void TearDown() override
    {
        // Closes from the front, one window a turn. The bound keeps a window that stays open from
        // hanging the whole run.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        Win32Test::TearDown();
    }
    // A click at the middle of an element, through the window.
    void ClickOn(UIWindow& window, UIElement* element)
    {
        ASSERT_NE(element, nullptr);
        // The centre is converted to the window's coordinates, and the frame's corner is then
        // added because the driver clicks in screen coordinates. An element centred at 50, 20 in a
        // window at 100, 100 is clicked at 150, 120.
        const CagePoint at =
            element->LocalToAncestor(CagePoint{element->GetWidth() / 2, element->GetHeight() / 2}, &window);
        driver_->Click(window.GetFrame().left + at.x, window.GetFrame().top + at.y);
        win32test::Pump();
    }
    // Pumps the main thread until the window's query has been shown.
    bool Settle(HolvarContentWindow& window)
    {
        // The query runs on another thread but its rows are collected on this one, so waiting
        // alone would not finish it. Returns false if the window is still querying after ten
        // seconds.
        return win32test::PumpWhileWaiting(
            [&] {
                CXMainTaskHost().Pump();
                CXMessagePostTask::Get().Step();
                return !window.IsQuerying();
            },
            std::chrono::seconds(10), 5);
    }
};

// Follows one window through four states: no filter, a KUID as quick search, a word that matches
// nothing, and no filter again. Each change starts a new query, so each is followed by Settle.
TEST_F(ContentWindowTest, ListsTheInstalledAssetsAndNarrowsThemByTheQuickSearch)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    HolvarContentList* list = window->List();
    ASSERT_EQ(list->GetRowCount(), 3);
    EXPECT_EQ(window->StatusText(), "No assets selected. Showing all 3 assets.");
    // Rows come in name order, Faulty, Platform, Shed, which is why the shed is row 2 here and in
    // the tests below.
    EXPECT_EQ(std::string(list->RecordAt(0)->name.View()), "Fixture Faulty");
    EXPECT_EQ(std::string(list->RecordAt(2)->name.View()), "Fixture Shed");
    EXPECT_NE(std::string(list->GetRowText(2).View()).find("<kuid:400:101>"), std::string::npos);

    // The quick search is a keyword condition: a KUID text finds that asset,
    // a word no asset has as a keyword finds none.
    list->SetRowSelected(2, true);
    window->SetQuickSearch(CXString("<kuid:400:101>"));
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(list->GetRowCount(), 1);
    EXPECT_EQ(list->RecordAt(0)->kuid, KUID(400, 101, 0));
    // The shed was selected as row 2 and now stands at row 0, so the selection is tied to the KUID
    // and not to the row number.
    EXPECT_TRUE(list->IsRowSelected(0)) << "the selection follows the asset";
    EXPECT_EQ(window->StatusText(), "1 asset selected. Showing 1 of 3 assets.");

    window->SetQuickSearch(CXString("nosuchword"));
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(list->GetRowCount(), 0);
    window->SetQuickSearch(CXString());
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(list->GetRowCount(), 3);
}

// Drives StartQuery and CollectResults by hand, without pumping the task host, so the states
// between them can be checked. While a query runs, new filters leave a refresh pending; after it
// has been collected, one more query serves the latest filter.
TEST_F(ContentWindowTest, QueriesRunOneAtATimeOnTheListsNamedThreadAndTheLastFilterWins)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    // Threads left by earlier tests are cleared first, since the counts below are for the whole
    // process.
    HolvarContentListThread::ReapFinished();
    ASSERT_EQ(HolvarContentListThread::Count(), 0u);
    // The window's step is not pumped here: the test starts and collects.
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    HolvarContentList* list = window->List();
    // Opening the window asks for a refresh but starts no thread; that waits for the next step.
    ASSERT_TRUE(list->IsRefreshWanted());
    ASSERT_EQ(list->QueryThread(), nullptr);

    HolvarContentListThread* first = nullptr;
    {
        // The query needs the shed's record: it waits while the test holds it.
        AssetRecordLock held = AssetIndex::Global().LockRecord(KUID(400, 101, 0), true);
        ASSERT_TRUE(held);
        list->StartQuery();
        first = list->QueryThread();
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(list->IsRefreshWanted());
        EXPECT_EQ(std::string(first->GetName().View()), "HolvarContentList");
        // Gives the thread time to start and to name itself before the name is looked up by its
        // thread id.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(first->IsRunning());
        EXPECT_STREQ(CXThreadNameForId(first->GetThreadId()), "HolvarContentList");

        // Two filters while it runs: no second query, nothing collected.
        window->SetQuickSearch(CXString("nosuchword"));
        // Replaces the word set just before, which no query ever runs with.
        window->SetQuickSearch(CXString("<kuid:400:101>"));
        EXPECT_TRUE(list->IsRefreshWanted());
        // With a query running this call starts nothing and leaves the refresh wanted, so the
        // latest filter is not lost.
        list->StartQuery();
        EXPECT_EQ(list->QueryThread(), first);
        EXPECT_EQ(HolvarContentListThread::Count(), 1u);
        // Collecting from a running query does nothing either: the thread stays attached and the
        // list keeps its zero rows.
        list->CollectResults();
        EXPECT_EQ(list->QueryThread(), first);
        EXPECT_EQ(list->GetRowCount(), 0);
    }
    // The record lock went with the scope above, so the query can now finish. This wait does not
    // step the task host, which leaves the collecting to the test.
    ASSERT_TRUE(win32test::PumpWhileWaiting([&] { return !first->IsRunning(); }, std::chrono::seconds(10), 5));
    // Detaches the finished thread from the list. It may be reaped from here on, so the first
    // pointer is not used again.
    list->CollectResults();
    EXPECT_EQ(list->QueryThread(), nullptr);
    EXPECT_EQ(list->GetRowCount(), 3) << "the first query's filter";
    HolvarContentListThread::ReapFinished();
    EXPECT_EQ(HolvarContentListThread::Count(), 0u);

    // One further query serves the last filter.
    ASSERT_TRUE(list->IsRefreshWanted());
    // Two filters were set during the first query, but a single further one is needed: it takes
    // the filter as it stands now.
    list->StartQuery();
    HolvarContentListThread* second = list->QueryThread();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(win32test::PumpWhileWaiting([&] { return !second->IsRunning(); }, std::chrono::seconds(10), 5));
    list->CollectResults();
    ASSERT_EQ(list->GetRowCount(), 1);
    EXPECT_EQ(list->RecordAt(0)->kuid, KUID(400, 101, 0));
    EXPECT_FALSE(list->IsRefreshWanted());
    EXPECT_FALSE(window->IsQuerying());

    // Without a filter a query lists every asset, in name order; the shed
    // stays selected where it now stands.
    list->SetRowSelected(0, true);
    // No filter object at all, as opposed to a filter with empty clauses; both are expected to
    // list everything.
    list->SetFilter(nullptr);
    list->StartQuery();
    HolvarContentListThread* third = list->QueryThread();
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(win32test::PumpWhileWaiting([&] { return !third->IsRunning(); }, std::chrono::seconds(10), 5));
    list->CollectResults();
    ASSERT_EQ(list->GetRowCount(), 3);
    std::vector<std::string> names;
    for (int32_t row = 0; row < 3; ++row)
        names.push_back(std::string(list->RecordAt(row)->name.View()));
    EXPECT_EQ(names, (std::vector<std::string>{"Fixture Faulty", "Fixture Platform", "Fixture Shed"}));
    // Row 0 of the narrowed list was the shed. In the full list that row is the faulty asset, so
    // the selection must have moved to row 2.
    EXPECT_FALSE(list->IsRowSelected(0));
    EXPECT_TRUE(list->IsRowSelected(2));
    HolvarContentListThread::ReapFinished();
    EXPECT_EQ(HolvarContentListThread::Count(), 0u);
}

// The query thread outlives its window. Closing must neither wait for it nor free it; it stays
// counted until it has ended and ReapFinished removes it.
TEST_F(ContentWindowTest, AQueryOfAClosedWindowRunsToItsEndAndIsReapedWithItsRows)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    HolvarContentListThread::ReapFinished();
    ASSERT_EQ(HolvarContentListThread::Count(), 0u);
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    {
        AssetRecordLock held = AssetIndex::Global().LockRecord(KUID(400, 101, 0), true);
        ASSERT_TRUE(held);
        window->List()->StartQuery();
        ASSERT_NE(window->List()->QueryThread(), nullptr);
        // Closed while the query still waits for the held record. The window and its list must not
        // be touched after this.
        window->RaiseMessage("ForceClose");
        win32test::Pump();
        // Still running for nobody: not reaped yet.
        HolvarContentListThread::ReapFinished();
        EXPECT_EQ(HolvarContentListThread::Count(), 1u);
    }
    // The lock is released by now, so the query can end. Reaping is repeated because the moment it
    // ends is not known.
    EXPECT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            HolvarContentListThread::ReapFinished();
            return HolvarContentListThread::Count() == 0;
        },
        std::chrono::seconds(10), 5));
}

// Begins with an empty database whose source folders exist but are not installed, so the rows that
// appear can only come from the drop.
TEST_F(ContentWindowTest, FoldersDroppedOnTheListAreInstalledAndListed)
{
    vosktest::ThreeAssetDatabase database(false);
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(window->List()->GetRowCount(), 0);
    win32test::Pump();
    // The list's client area starts at 120, 164 on the screen.
    const DWORD effect = driver_->DropFiles(300, 220, {database.Source() + "/shed", database.Source() + "/platform"});
    // The drop is answered as a copy, not a move, which tells the source that it keeps its
    // folders.
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
            // Both parts are needed: two rows could be shown while a further query is still
            // running, and an idle window could still be waiting for the second asset.
            return window->List()->GetRowCount() == 2 && !window->IsQuerying();
        },
        std::chrono::seconds(10), 5));
    EXPECT_EQ(std::string(window->List()->RecordAt(1)->name.View()), "Fixture Shed");
}

TEST_F(ContentWindowTest, TheContextMenuOffersWhatTheSelectionAllowsAndRunsTheChosenJob)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    HolvarContentList* list = window->List();
    ASSERT_EQ(list->GetRowCount(), 3);

    // A right click shows the menu through the pop-up; this one looks at it
    // and may choose an entry.
    PopupChooser popup;
    const CagePoint at{200, 200};
    // Opens the menu and returns its commands. The callback it leaves in popup refers to the local
    // list, so it must be replaced before the menu is opened again, as happens below.
    auto commands = [&] {
        std::vector<std::string> out;
        popup.inspect = [&](CXMenu& menu) {
            for (int32_t i = 0; i < menu.GetItemCount(); ++i)
                out.push_back(std::string(menu.GetItemCommand(i).View()));
        };
        list->ShowContextMenu(at);
        return out;
    };
    // Without a selection: select-all and a separator only.
    std::vector<std::string> none = commands();
    EXPECT_EQ(none, (std::vector<std::string>{"edit-select-all", "-"}));

    list->SetRowSelected(2, true); // the shed, installed and enabled
    // Every entry is offered; what the selection does not allow is disabled.
    const struct
    {
        const char* command;
        bool enabled;
    } states[] = {{"context-disable-asset", true},         {"context-enable-asset", false},
                  {"context-open-asset-for-editing", true}, {"context-submit-asset-edits", false},
                  {"context-download-asset", true},         {"context-view-asset-in-game", true}};
    // Counts the calls, because the expectations sit inside the callback and would pass unnoticed
    // if the menu were never shown.
    int shown = 0;
    popup.inspect = [&](CXMenu& offered) {
        ++shown;
        for (const auto& state : states) {
            const int32_t item = offered.FindItemByMessage(CXString(state.command));
            // A fatal assertion here leaves the callback and not the test, so the remaining states
            // are skipped but the menu call still returns.
            ASSERT_GE(item, 0) << state.command;
            EXPECT_EQ(offered.IsItemEnabled(item), state.enabled) << state.command;
        }
        EXPECT_FALSE(offered.Choose(offered.FindItemByMessage(CXString("context-enable-asset"))))
            << "a disabled entry cannot be chosen";
    };
    list->ShowContextMenu(at);
    EXPECT_EQ(shown, 1);

    // Chosen in the pop-up, the command reaches the window through the list.
    popup.inspect = nullptr;
    popup.choose = "context-disable-asset";
    // The count is read before the command is chosen, so the wait below cannot miss a job that
    // ends at once.
    const uint64_t before = KOBTaskHolvarContent::CompletedJobCount();
    list->ShowContextMenu(at);
    EXPECT_TRUE(popup.chose);
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
            return KOBTaskHolvarContent::CompletedJobCount() > before;
        },
        std::chrono::seconds(10), 5));
    // Reads the database and not the list, so it proves that the job itself took effect.
    EXPECT_FALSE(KOBIsAssetEnabled(KUID(400, 101, 0)));
    // The change asks for a requery, which has to finish before the row's text can say disabled.
    ASSERT_TRUE(Settle(*window));
    EXPECT_NE(std::string(list->GetRowText(2).View()).find("disabled"), std::string::npos) << "the list refreshed";
    // The shed is still selected after the refresh. The copied text has one line for each record,
    // ending in a newline.
    EXPECT_EQ(HolvarContentCommands::CopyText(window->SelectedRecords()), "<kuid:400:101> Fixture Shed\n");
}

// One window goes through presets, custom rows, an added row and a saved filter. The stages build
// on each other: the row count after each one depends on the rows left by the one before.
TEST_F(ContentWindowTest, TheSearchPanelsPresetsAndRowsDecideWhatTheListShows)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    ContentSearchPanel* panel = window->SearchPanel();
    ASSERT_NE(panel, nullptr);
    HolvarContentList* list = window->List();

    // The built-in "Installed" preset is chosen at first; the menu's own
    // items carry the content manager's texts.
    const int32_t presets = static_cast<int32_t>(panel->Presets().size());
    ASSERT_GT(presets, 0);
    CXMenu& menu = panel->GetFilterChoice()->GetMenu();
    // The menu holds all content at 0, the presets from 1, then custom, a separator and edit. With
    // two presets that makes six items: custom at 3, the separator at 4 and edit at 5.
    ASSERT_EQ(menu.GetItemCount(), presets + 4);
    EXPECT_EQ(std::string(menu.GetItemText(0).View()), "All content");
    EXPECT_EQ(std::string(menu.GetItemText(panel->GetCurrentChoice()).View()), "Installed");
    EXPECT_EQ(std::string(menu.GetItemText(presets + 1).View()), "Custom filter\xE2\x80\xA6");
    EXPECT_EQ(std::string(menu.GetItemText(presets + 3).View()), "Edit filters\xE2\x80\xA6");
    // The drop-down shows the menu's "-" as a separator row, not as a choice.
    HWND choice = panel->GetFilterChoice()->GetHWND();
    ASSERT_EQ(SendMessageW(choice, CB_GETCOUNT, 0, 0), presets + 4);
    // The separator row has no text, so it can neither be read as a choice nor be found by
    // searching for a dash.
    EXPECT_EQ(SendMessageW(choice, CB_GETLBTEXTLEN, static_cast<WPARAM>(presets + 2), 0), 0);
    EXPECT_EQ(SendMessageW(choice, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"-")),
              CB_ERR);
    EXPECT_EQ(list->GetRowCount(), 3);

    // "Custom" starts with the asset-id, name and installed rows; the list
    // sits below the taller panel.
    panel->SelectFilter(presets + 1);
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(panel->GetRows().size(), 3u);
    // Field 0 is the asset id, 19 the name and 13 the installed flag; the positions in GetRows are
    // used below to reach the editors.
    EXPECT_EQ(panel->GetRows()[0]->GetConditionField(), 0);
    EXPECT_EQ(panel->GetRows()[1]->GetConditionField(), 19);
    EXPECT_EQ(panel->GetRows()[2]->GetConditionField(), 13);
    EXPECT_EQ(std::string(panel->GetRows()[2]->GetConditionValue().View()), "True");
    // The list starts ten pixels under the panel, so its top follows the number of rows.
    EXPECT_EQ(window->ScrollFrame()->GetFrame().top, panel->GetPanelHeight() + 10);
    // The id and name rows are still empty and do not narrow the list, which leaves the installed
    // condition that the three assets meet.
    EXPECT_EQ(list->GetRowCount(), 3);

    // A name typed into the name row narrows the list to that asset.
    win32test::Pump();
    // The click gives the editor the keyboard focus; without it the typed text would go elsewhere.
    ClickOn(*window, panel->GetRows()[1]->GetTextValue());
    driver_->TypeText(u"Fixture Shed");
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
            // Several queries may run while the name is being typed, so the wait asks for the
            // final row count and for an idle window.
            return !window->IsQuerying() && list->GetRowCount() == 1;
        },
        std::chrono::seconds(10), 5));
    EXPECT_EQ(list->RecordAt(0)->kuid, KUID(400, 101, 0));

    // A row added after the last one, set to the asset id of another asset:
    // its clause must match as well, so nothing is left.
    // (What the row's add icon sends; its click arrives as a posted message,
    // which the main task host's pump would deliver inside its own lock.)
    panel->GetRows()[2]->RaiseMessage("UISearchFilterPanelRow::add");
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(panel->GetRows().size(), 4u);
    // Fetched anew, since the row did not exist before the message was handled.
    UISearchFilterPanelRow* added = panel->GetRows()[3];
    added->SetConditionField(0);
    // Changing the field may exchange the row's editor, so the text editor is asked for after the
    // change and not before.
    ASSERT_NE(added->GetTextValue(), nullptr);
    win32test::Pump();
    ClickOn(*window, added->GetTextValue());
    // This is the platform's id, while the name row still says Fixture Shed. No asset meets both,
    // so the list goes from one row to none.
    driver_->TypeText(u"<kuid2:400:102:1>");
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
            return !window->IsQuerying() && list->GetRowCount() == 0;
        },
        std::chrono::seconds(10), 5));

    // Saved under a name, the rows come back as a preset of that name (in
    // name order) once the change notice arrives; choosing it lists what
    // the rows match.
    const std::vector<SearchFilterRow> saved = panel->CurrentRows(false);
    // Counts the stored form of the rows, which is compared again after saving to show that saving
    // leaves the panel's own rows alone.
    ASSERT_EQ(saved.size(), 4u);
    // The last argument is the name the filter is saved under.
    panel->RaiseMessage(CXMessage(CXString("search-filter-save"), panel, {CXString("Shed only")}));
    // Delivers the posted change notice; until then the panel still shows its old presets.
    CXMessagePostTask::Get().Step();
    ASSERT_EQ(static_cast<int32_t>(panel->Presets().size()), presets + 1);
    EXPECT_EQ(std::string(menu.GetItemText(presets + 1).View()), "Shed only");
    // The new preset takes the place that custom had, at presets + 1, so the same custom choice is
    // now one further down.
    EXPECT_EQ(panel->GetCurrentChoice(), presets + 2) << "the unnamed rows stay custom rows";
    EXPECT_EQ(panel->CurrentRows(false), saved);
    panel->SelectFilter(0);
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(list->GetRowCount(), 3) << "all content";
    // Another choice was made in between, so the four rows have to come back from the saved
    // filter.
    ASSERT_TRUE(panel->SelectFilterByName(CXString("Shed only")));
    ASSERT_TRUE(Settle(*window));
    // The saved rows still ask for the shed's name and the platform's id together, so an empty
    // list shows that both conditions were restored.
    EXPECT_EQ(list->GetRowCount(), 0);
}

// Ids 0 to 30 would be 31 columns; leaving out 16 makes 30. The cases check for some of them which
// editor kind they have and whether they offer choices.
TEST(ContentSearchPanelFields, OneColumnPerSearchFieldWithTheEditorOfItsKind)
{
    const std::vector<UIColumnViewColumn> columns = ContentSearchPanel::FieldColumns();
    // Ids 0 to 30 without 16, which no field has.
    ASSERT_EQ(columns.size(), 30u);
    struct Case
    {
        int32_t id;
        const char* kind;
        bool hasChoices;
    };
    const Case cases[] = {{0, "", false},     {2, "list", true},   {3, "list", true},   {4, "date", false},
                          {5, "date", false}, {11, "", false},     {13, "list", true},  {19, "", false},
                          {23, "list", true}, {28, "null", false}, {29, "null", false}, {30, "null", false}};
    for (const Case& c : cases) {
        const auto found = std::find_if(columns.begin(), columns.end(),
                                        [&](const UIColumnViewColumn& column) { return column.columnId == c.id; });
        // Fatal, because the iterator is dereferenced on the next line.
        ASSERT_NE(found, columns.end()) << c.id;
        EXPECT_EQ(std::string(found->filterKind.View()), c.kind) << c.id;
        EXPECT_EQ(!found->choices.empty(), c.hasChoices) << c.id;
    }
    EXPECT_TRUE(
        std::none_of(columns.begin(), columns.end(), [](const UIColumnViewColumn& c) { return c.columnId == 16; }));
    // Strictly rising ids also rule out duplicates, which the lookups by id above would not
    // notice.
    for (size_t i = 1; i < columns.size(); ++i)
        EXPECT_LT(columns[i - 1].columnId, columns[i].columnId) << "in id order";
    // A date row starts at today's local midnight, in milliseconds.
    const auto date =
        std::find_if(columns.begin(), columns.end(), [](const UIColumnViewColumn& c) { return c.columnId == 4; });
    const int64_t midnight = UISearchFilterPanelRow::StartOfDayMillis(CXUnixTimeMillis());
    EXPECT_EQ(std::string(date->defaultFilterValue.View()), std::to_string(midnight));
}

// The first half sorts by clicking a header title, the second closes the window and opens another
// to see what was kept. A temporary settings file keeps the stored layout away from other tests.
TEST_F(ContentWindowTest, TheColumnHeaderSortsTheListAndTheLayoutAndPlacementAreKept)
{
    // Declared before the database, so the folder is the last of the two to be destroyed.
    vosktest::TempFolder home("vosk-cm-settings");
    CXApplicationSettings::Get()->Load(CXString((home / "vosk-settings.dat").c_str()));
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    HolvarContentList* list = window->List();
    UIColumnView* header = window->ColumnHeader();
    ASSERT_EQ(header->GetColumnCount(), 10);
    EXPECT_EQ(FrameText(window->GetFrame()), "100 100 800 600") << "the default frame without a saved one";
    // Reads the rows afresh at each call through the list pointer, so it must not be called once
    // the first window is closed.
    auto names = [&] {
        std::vector<std::string> out;
        for (const KOBAssetInfo& record : list->Records())
            out.push_back(std::string(record.name.View()));
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Fixture Faulty", "Fixture Platform", "Fixture Shed"}));
    list->SetRowSelected(2, true);

    // A click on the asset id's title sorts by it, a second one the other way;
    // the selected asset stays selected wherever it goes.
    const int32_t idColumn = header->FindColumn(HolvarContentListSearchInfo::kAssetId);
    ASSERT_GE(idColumn, 0);
    // A point inside the title, 30 pixels from the column's left edge and halfway down. It is
    // reused for the second click, so the columns must not move in between.
    const CagePoint title =
        header->LocalToAncestor(CagePoint{header->ColumnLeft(idColumn) + 30, header->GetHeight() / 2}, window);
    driver_->Click(window->GetFrame().left + title.x, window->GetFrame().top + title.y);
    win32test::Pump();
    // The fixture's ids run against its names: the shed is 101, the platform 102 and the faulty
    // asset 103. Ascending ids therefore give exactly the reverse of the name order.
    EXPECT_EQ(names(), (std::vector<std::string>{"Fixture Shed", "Fixture Platform", "Fixture Faulty"}));
    EXPECT_TRUE(list->IsRowSelected(0));
    EXPECT_EQ(list->GetSortKeys().front().columnId, HolvarContentListSearchInfo::kAssetId);
    driver_->Click(window->GetFrame().left + title.x, window->GetFrame().top + title.y);
    win32test::Pump();
    // Descending by id gives 103, 102, 101, which reads the same as the name order.
    EXPECT_EQ(names(), (std::vector<std::string>{"Fixture Faulty", "Fixture Platform", "Fixture Shed"}));
    EXPECT_TRUE(list->IsRowSelected(2));
    // The selected asset moved twice, and no stale row number was left selected behind it.
    EXPECT_EQ(list->CountSelectedRows(), 1);

    // A requery keeps the header's order.
    window->Requery();
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(names(), (std::vector<std::string>{"Fixture Faulty", "Fixture Platform", "Fixture Shed"}));

    // Moved, with the status column hidden: the next window comes back so.
    header->RemoveColumn(header->FindColumn(HolvarContentListSearchInfo::kStatus));
    // Differs from the default 100 100 800 600 in each edge, so a window that ignored the saved
    // placement could not pass.
    window->SetAnchors(200, 150, 900, 650, 0, 0);
    win32test::Pump();
    window->RaiseMessage("ForceClose");
    win32test::Pump();
    HolvarContentWindow* again = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*again));
    EXPECT_EQ(FrameText(again->GetFrame()), "200 150 900 650");
    // Removing a column hides it and does not erase it, so the new header still finds it by id,
    // with visible off.
    const UIColumnViewColumn* status =
        again->ColumnHeader()->GetColumn(again->ColumnHeader()->FindColumn(HolvarContentListSearchInfo::kStatus));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->visible);
    std::vector<UIColumnViewSortKey> keys;
    ASSERT_TRUE(again->ColumnHeader()->GetSortKeys(keys));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].columnId, HolvarContentListSearchInfo::kAssetId);
    // The direction has to be checked here, since the row order alone looks the same as sorting by
    // name.
    EXPECT_FALSE(keys[0].ascending) << "the sort key is part of the layout";
    again->RaiseMessage("ForceClose");
    win32test::Pump();
    CXApplicationSettings::Get()->Load(CXString());
}

// The setting is changed before each window is opened, and the second window must follow the new
// value even though the first one was opened in the other mode.
TEST_F(ContentWindowTest, InThumbnailModeTheHeaderIsHiddenAndRowsAreTall)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    ASSERT_TRUE(KOBSetSettingBool("holvarcontent", "manage_content_as_thumbnails", true));
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    EXPECT_TRUE(window->List()->IsThumbnailMode());
    EXPECT_FALSE(window->ColumnHeader()->IsVisible());
    EXPECT_EQ(window->List()->GetRowHeight(0), HolvarContentList::kThumbnailRowHeight);
    EXPECT_EQ(window->List()->GetRowCount(), 3);
    // Drawn rows ask the loader for their pictures; the fixture's assets
    // have none, so each is cached as without one.
    HolvarContentImages::Global().ClearAll();
    // Counted after clearing, so that the increase of three below comes from this window's rows.
    const size_t before = HolvarContentImages::Global().CachedCount();
    // Loading is driven by painting: rows that are not drawn would not ask for their pictures.
    window->Invalidate();
    win32test::Pump();
    // The loader works in the background, so the cache is counted after it has run out of
    // requests.
    ASSERT_TRUE(HolvarContentImages::Global().WaitUntilIdle(5000));
    EXPECT_EQ(HolvarContentImages::Global().CachedCount(), before + 3);
    EXPECT_EQ(HolvarContentImages::Global().WatchedCount(), 1u);
    HolvarContentImages::ShutdownGlobal();
    ASSERT_TRUE(KOBSetSettingBool("holvarcontent", "manage_content_as_thumbnails", false));
    HolvarContentWindow* plain = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*plain));
    EXPECT_FALSE(plain->List()->IsThumbnailMode());
    EXPECT_TRUE(plain->ColumnHeader()->IsVisible());
    EXPECT_EQ(plain->List()->GetRowHeight(0), HolvarContentList::kListRowHeight);
}

// Sorts four records by a list of keys, where a later key decides between rows that are equal
// under the earlier ones. The column ids used are 0 for the name, 2 for the KUID, 4 for the size
// and 5 for the modified time.
TEST(ContentListOrder, KeysInTurnThenTheName)
{
    HolvarContentListSearchInfo cells;
    auto record = [](const char* name, KUID kuid, int32_t size, int64_t modified) {
        KOBAssetInfo r;
        r.valid = 1;
        r.name = CXString(name);
        r.kuid = kuid;
        r.size = size;
        r.modified = modified;
        return r;
    };
    // Chosen so that plain text order, signed numbers and case would each give another result: 9
    // against 10, a user id of -3, a size of -1, and wagon beside Wagon.
    const std::vector<KOBAssetInfo> rows = {
        record("Wagon 10", KUID(7, 2, 0), 500, 30), record("wagon 9", KUID(7, 10, 0), -1, 10),
        record("Van", KUID(-3, 1, 0), 500, 20), record("Wagon 9b", KUID(7, 2, 1), 100, 0)};
    struct Case
    {
        // Each key is a column id and whether it sorts ascending.
        std::vector<HolvarContentSortKey> keys;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Natural order: digit runs by value, letters without case.
        {{{0, true}}, {"Van", "wagon 9", "Wagon 9b", "Wagon 10"}},
        {{{0, false}}, {"Wagon 10", "Wagon 9b", "wagon 9", "Van"}},
        // KUIDs as unsigned numbers: user -3 is the largest.
        {{{2, true}, {0, true}}, {"Wagon 10", "Wagon 9b", "wagon 9", "Van"}},
        // No size (-1) is the largest unsigned size; ties go by name.
        {{{4, true}, {0, true}}, {"Wagon 9b", "Van", "Wagon 10", "wagon 9"}},
        {{{4, false}, {0, true}}, {"wagon 9", "Van", "Wagon 10", "Wagon 9b"}},
        {{{5, true}, {0, true}}, {"Wagon 9b", "wagon 9", "Van", "Wagon 10"}},
    };
    for (const Case& c : cases) {
        // Sorting happens in place, so each case works on its own copy and starts from the same
        // order.
        std::vector<KOBAssetInfo> sorted = rows;
        HolvarContentSortRows(cells, c.keys, nullptr, sorted);
        std::vector<std::string> names;
        for (const KOBAssetInfo& r : sorted)
            names.push_back(std::string(r.name.View()));
        EXPECT_EQ(names, c.expected) << "first key " << c.keys.front().columnId;
    }
}

// A row's state is the first that applies: 1 when selected, 2 when obsolete, 3 for an installed
// asset with a fault in itself or its dependencies, 4 when installed, 5 when faulty but not
// installed, 6 otherwise listed online. The first two records are equal, so selection alone turns
// 2 into 1.
TEST(ContentListRows, StateColoursAndStatusLine)
{
    auto record = [](uint8_t s0, uint8_t s1) {
        KOBAssetInfo r;
        r.valid = 1;
        r.status[0] = s0;
        r.status[1] = s1;
        return r;
    };
    struct Case
    {
        KOBAssetInfo record;
        bool selected;
        int32_t state;
    };
    const Case cases[] = {
        {record(KOBAssetInfo::kObsolete | KOBAssetInfo::kLocal, KOBAssetInfo::kFaulty), true, 1},
        {record(KOBAssetInfo::kObsolete | KOBAssetInfo::kLocal, KOBAssetInfo::kFaulty), false, 2},
        {record(KOBAssetInfo::kLocal, KOBAssetInfo::kFaulty), false, 3},
        {record(KOBAssetInfo::kLocal, KOBAssetInfo::kMissingDependencies), false, 3},
        {record(KOBAssetInfo::kLocal, KOBAssetInfo::kFaultyDependencies), false, 3},
        {record(KOBAssetInfo::kLocal, 0), false, 4},
        {record(0, KOBAssetInfo::kFaulty), false, 5},
        {record(0, KOBAssetInfo::kOnTessary), false, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HolvarContentList::RowState(c.record, c.selected), c.state) << c.state;
    const CXColor faulty = HolvarContentList::StateColour(3);
    EXPECT_FLOAT_EQ(faulty.r, 0.7f);
    EXPECT_FLOAT_EQ(faulty.g, 0.0f);

    // This test has no window fixture, so it sets the text folder itself and puts it back at the
    // end.
    InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
    InterfaceTextDB::Invalidate();
    // The line has separate wordings for none, one and several selected, and says "all 5" when
    // nothing is filtered out but "2 of 5" otherwise.
    EXPECT_EQ(HolvarContentWindow::StatusLine(0, 5, 5), "No assets selected. Showing all 5 assets.");
    EXPECT_EQ(HolvarContentWindow::StatusLine(1, 2, 5), "1 asset selected. Showing 2 of 5 assets.");
    EXPECT_EQ(HolvarContentWindow::StatusLine(12, 12, 40), "12 assets selected. Showing 12 of 40 assets.");
    InterfaceTextDB::SetFolder(CXString());
    InterfaceTextDB::Invalidate();
}

} // namespace

namespace {

// The window's client pixels (0xRRGGBB) as its surface holds them.
struct ClientPixels
{
    // The size is that of the whole window's surface, borders included, while dx and dy say where
    // the client area begins in it.
    int width = 0;
    int height = 0;
    int dx = 0;
    int dy = 0;
    std::vector<uint32_t> px;
    bool Read(HWND hwnd)
    {
        RECT outer{};
        GetWindowRect(hwnd, &outer);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        // A window whose frame starts at 100, 100 and whose client area starts at 104, 126 on the
        // screen gives offsets of 4 and 26.
        dx = origin.x - outer.left;
        dy = origin.y - outer.top;
        return win32::WindowSurfaces::Read(hwnd, &width, &height, &px);
    }
    uint32_t At(int x, int y) const
    {
        // Turns client coordinates into surface coordinates, since the pixel array covers the
        // whole window.
        x += dx;
        y += dy;
        // The value outside the surface has its top byte set, which a masked pixel cannot have, so
        // it never passes for a colour.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0xFFFFFFFFu;
        return px[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu;
    }
};

// Repaints the whole window and its children now, as a fresh exposure would.
void RepaintAll(HWND hwnd)
{
    // Paints inside the call, erasing the background and including the child controls, so the
    // result owes nothing to what was on the surface before.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    win32test::Pump();
}

// Pixels of the client rectangle that differ between two readings, as "x,y" texts (at most a few).
std::vector<std::string> Differences(const ClientPixels& a, const ClientPixels& b, const CageRect& area)
{
    // Samples every second pixel in both directions and stops at five findings, which keeps a
    // failure message short. An empty result means that the samples agree.
    std::vector<std::string> out;
    for (int y = area.top; y < area.bottom && out.size() < 5; y += 2) {
        for (int x = area.left; x < area.right && out.size() < 5; x += 2) {
            if (a.At(x, y) != b.At(x, y))
                out.push_back(std::to_string(x) + "," + std::to_string(y));
        }
    }
    return out;
}

} // namespace

// Switching to custom rows grows the bar over what the list showed, and a
// wider window gives the rows new area: each is painted as a full repaint
// paints it (no stale list, no black), the rows' drop-downs included.
TEST_F(ContentWindowTest, CustomFilterRowsPaintOverTheListAndWhenTheWindowWidens)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    HWND hwnd = window->GetHWND();
    // The list has to be painted once before the switch, otherwise there would be no old pixels
    // that could show through.
    RepaintAll(hwnd);
    ContentSearchPanel* panel = window->SearchPanel();
    // The bar's colour in the form that At returns; shifting binds tighter than the or, so this is
    // 0xD6D1CC.
    const uint32_t background = 214u << 16 | 209u << 8 | 204u;

    panel->SelectFilter(static_cast<int32_t>(panel->Presets().size()) + 1);
    ASSERT_TRUE(Settle(*window));
    // Carries out the paints that are already pending and those they cause. Nothing is invalidated
    // here on purpose: a forced repaint would cover up an area that the panel forgot to refresh.
    for (int i = 0; i < 5; ++i) {
        UpdateWindow(hwnd);
        win32test::Pump();
    }
    ASSERT_EQ(panel->GetRows().size(), 3u);
    const int32_t rowsTop = UISearchFilterPanel::kBarHeight;
    const int32_t rowsBottom = panel->GetPanelHeight();
    ClientPixels shown;
    ASSERT_TRUE(shown.Read(hwnd));
    // Beside the rows' controls: the bar's background, not the list's white.
    for (int32_t y = rowsTop + 2; y < rowsBottom; y += UISearchFilterPanel::kRowHeight) {
        // Two sample points for each row, one at the far left and one in the gap between the
        // controls, both where no control paints.
        EXPECT_EQ(shown.At(5, y), background) << "left of row at " << y;
        EXPECT_EQ(shown.At(206, y + 10), background) << "between the field and the value at " << y;
    }
    // Read after shown, because RepaintAll replaces the surface that shown was copied from.
    ClientPixels fresh;
    RepaintAll(hwnd);
    ASSERT_TRUE(fresh.Read(hwnd));
    const CageRect rows = CageRect::Make(0, rowsTop, window->GetWidth(), rowsBottom);
    EXPECT_EQ(Differences(shown, fresh, rows), std::vector<std::string>{}) << "custom rows as first painted";

    // Wider: the new part of the rows is the bar's background.
    const CageRect frame = window->GetFrame();
    // Moves the right edge out by 300 and leaves the other three, so the change under test is new
    // area beside the existing rows.
    window->SetAnchors(frame.left, frame.top, frame.right + 300, frame.bottom, 0, 0);
    for (int i = 0; i < 5; ++i) {
        UpdateWindow(hwnd);
        win32test::Pump();
    }
    ClientPixels wider;
    ASSERT_TRUE(wider.Read(hwnd));
    // Six pixels inside the new right edge, an area that did not exist before the resize.
    EXPECT_EQ(wider.At(window->GetWidth() - 6, rowsTop + 2), background) << "the widened part of a row";
    ClientPixels widerFresh;
    RepaintAll(hwnd);
    ASSERT_TRUE(widerFresh.Read(hwnd));
    // Measured again, because the comparison has to take in the widened part too.
    const CageRect widerRows = CageRect::Make(0, rowsTop, window->GetWidth(), rowsBottom);
    EXPECT_EQ(Differences(wider, widerFresh, widerRows), std::vector<std::string>{}) << "rows after widening";
}

// The view commands list what they find in a new content window; direct
// dependencies that are not there say so over the asking window instead.
TEST_F(ContentWindowTest, TheViewCommandsListTheirAssetsInANewWindow)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* first = HolvarContentWindow::OpenNew();
    // The first window stays open throughout: it is the one the commands are run from, and it must
    // be the one left at the end.
    ASSERT_TRUE(Settle(*first));
    const KUID shed(400, 101, 0);
    const KUID platform(400, 102, 1);
    const KUID faulty(400, 103, 0);
    // The platform needs the shed; nothing needs the faulty asset.
    ASSERT_TRUE(HolvarContentCommands::Dependants(KUIDSet{faulty}).IsEmpty());

    struct Case
    {
        const char* command;
        std::vector<KUID> selection;
        // Whether a new window is expected; when it is not, the sheet about missing dependencies
        // must appear instead.
        bool window;
        std::vector<KUID> listed;
    };
    // An empty result is treated in two ways: dependencies that do not exist bring up the sheet,
    // while dependants that do not exist open an empty window. The versions command goes by the
    // asset and not its exact version, so asking for 400:102 version 0 finds the installed version
    // 1.
    const Case cases[] = {
        {"context-view-asset-dependencies", {platform}, true, {shed}},
        {"context-view-asset-dependencies-recursive", {platform}, true, {shed}},
        {"context-view-asset-dependencies", {shed}, false, {}},
        {"context-view-asset-dependencies-recursive", {shed, faulty}, false, {}},
        {"context-view-asset-dependants", {shed}, true, {platform}},
        {"context-view-asset-dependants", {faulty}, true, {}},
        {"context-view-asset-versions", {platform}, true, {platform}},
        {"context-view-asset-versions", {KUID(400, 102, 0)}, true, {platform}},
        {"context-view-asset-in-new-window", {faulty, shed}, true, {shed, faulty}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " of " + std::to_string(c.selection.size()));
        // The window a command opens is found by comparing the open windows before and after it.
        const std::vector<HolvarContentWindow*> before = HolvarContentWindow::OpenWindows();
        ASSERT_TRUE(HolvarContentCommands::Run(CXString(c.command), c.selection, {}, first));
        std::vector<HolvarContentWindow*> opened;
        for (HolvarContentWindow* w : HolvarContentWindow::OpenWindows()) {
            if (std::find(before.begin(), before.end(), w) == before.end())
                opened.push_back(w);
        }
        if (!c.window) {
            EXPECT_TRUE(opened.empty());
            // The sheet is expected as the front window, which holds as long as the windows of
            // earlier cases have been closed.
            auto* sheet = dynamic_cast<TextPromptSheet*>(UIWindow::GetFrontWindow(true));
            ASSERT_NE(sheet, nullptr) << "the no-dependencies sheet";
            ASSERT_NE(sheet->GetPrompt(), nullptr);
            EXPECT_EQ(std::string(sheet->GetPrompt()->GetLabel().View()), "The selected assets have no dependencies.");
            // Closed before the next case, or it would still be in front and could be taken for
            // that case's own sheet.
            sheet->RaiseMessage("ForceClose");
            win32test::Pump();
            continue;
        }
        ASSERT_EQ(opened.size(), 1u);
        HolvarContentWindow* window = opened.front();
        ASSERT_TRUE(Settle(*window));
        std::vector<KUID> listed;
        for (int32_t i = 0; i < window->List()->GetRowCount(); ++i)
            listed.push_back(window->List()->RecordAt(i)->kuid);
        // The window lists by name and the cases in any order, so both sides are sorted by KUID
        // before they are compared.
        std::sort(listed.begin(), listed.end());
        std::vector<KUID> expected = c.listed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
        EXPECT_TRUE(window->IsVisible());
        window->RaiseMessage("ForceClose");
        win32test::Pump();
    }
    EXPECT_EQ(HolvarContentWindow::OpenWindows().size(), 1u);
}

// A long job lists what it has installed as it goes, not only at its end.
TEST_F(ContentWindowTest, AssetsInstalledByAJobStillRunningAreListedAsTheyLand)
{
    vosktest::ThreeAssetDatabase database(false);
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(window->List()->GetRowCount(), 0);
    // Shared with the job and not a plain local, so the flag stays valid if the test ends before
    // the job does.
    auto release = std::make_shared<std::atomic<bool>>(false);
    const std::string shed = database.Source() + "/shed";
    // Installs one asset and then stays busy until released. The wait is bounded at 1000 times 10
    // milliseconds, so an aborted test leaves no job running for good.
    KOBTaskHolvarContent::StartWithWindow(CXString("Install"), new cmtest::LambdaJob([release, shed](KOBTask&) {
                                              vosktest::InstallFixtureFolder(shed);
                                              for (int i = 0; i < 1000 && !release->load(); ++i)
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                          }),
                                          false);
    // Gives up after five seconds, before the job's own ten-second bound, so a row that appears in
    // time was listed while the job was still waiting.
    const bool listed = win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
            return window->List()->GetRowCount() == 1 && !window->IsQuerying();
        },
        std::chrono::seconds(5), 5);
    const bool stillRunning = !release->load();
    // Released before the assertion, so a failure does not leave the job waiting out its bound.
    release->store(true);
    ASSERT_TRUE(listed) << "the installed asset was not listed while the job ran";
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(std::string(window->List()->RecordAt(0)->name.View()), "Fixture Shed");
    // Also waits for the job to end, before the database it installs into is destroyed with the
    // test.
    EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(3000), 0u);
}

// A job's progress window opened before the content manager (the install
// option at start-up) stays in front of it.
TEST_F(ContentWindowTest, ARunningJobsWindowStaysOverAContentWindowOpenedLater)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    // Uses the real results window, since the stacking order can only be read from windows that
    // exist on the desktop.
    ContentTaskWindowFactory::Install(&ResultsLogWindow::Factory());
    auto release = std::make_shared<std::atomic<bool>>(false);
    CXMessageTarget* target = KOBTaskHolvarContent::StartWithWindow(
        CXString("Install"), new cmtest::LambdaJob([release](KOBTask&) {
            // The job does nothing but keep its window open, for ten seconds at most, while the
            // content window is opened.
            for (int i = 0; i < 1000 && !release->load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }),
        true);
    // The task returns its window as a message target; the cast checks that it is the real results
    // window and gives access to its handle.
    auto* progress = dynamic_cast<ResultsLogWindow*>(target);
    ASSERT_NE(progress, nullptr);
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    // Top-level windows from the top of the stacking order down.
    int progressAt = -1;
    int windowAt = -1;
    int at = 0;
    // The walk starts at the topmost window and goes down, so a smaller number means further up.
    // Both start at -1, which the assertions below read as not found.
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT), ++at) {
        if (h == progress->GetHWND())
            progressAt = at;
        if (h == window->GetHWND())
            windowAt = at;
    }
    // The order has been read by now, so the job may end; releasing it before the assertions lets
    // it finish even if one of them fails.
    release->store(true);
    ASSERT_GE(progressAt, 0);
    ASSERT_GE(windowAt, 0);
    EXPECT_LT(progressAt, windowAt) << "the progress window is under the content window";
    EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(3000), 0u);
    // Uninstalled after the jobs have ended, so none of them can still ask for a window.
    ContentTaskWindowFactory::Install(nullptr);
}

// At the default size the shown columns are wider than the list: a
// horizontal bar scrolls the list and its header together to the last one.
TEST_F(ContentWindowTest, ColumnsWiderThanTheWindowScrollSideways)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    // The default frame (a saved placement would replace it).
    window->SetAnchors(100, 100, 800, 600, 0, 0);
    win32test::Pump();
    UIScrollFrame* frame = window->ScrollFrame();
    UIColumnView* header = window->ColumnHeader();
    // The precondition of the whole test: if the columns fitted, no bar would be shown and the
    // rest would have nothing to scroll.
    ASSERT_GT(header->GetTotalWidth(), frame->GetWidth());
    ASSERT_TRUE(frame->IsHorizontalBarShown());
    UIScrollBar* bar = window->HorizontalScrollBar();
    ASSERT_NE(bar, nullptr);
    // Set through the bar's range, without the mouse, so the checks below are about how the header
    // follows it.
    bar->range.SetValue(bar->range.Upper());
    win32test::Pump();
    // Rules out the case where bar and header agree because both stayed at zero.
    EXPECT_GT(header->horizontalRange.Value(), 0.0);
    EXPECT_EQ(header->horizontalRange.Value(), bar->range.Value()) << "the header follows";
    // The last column's right edge is in view.
    EXPECT_GE(header->horizontalRange.Value() + header->GetWidth(), double(header->GetTotalWidth()) - 1.0);
}
