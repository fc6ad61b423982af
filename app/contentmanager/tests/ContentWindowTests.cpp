#include "window/HolvarContentWindow.h"
#include "window/ContentSearchPanel.h"

#include "filters/SavedSearchFilters.h"
#include "controls/UISimpleControls.h"
#include "labels/UIIconControl.h"
#include "time/CXTime.h"
#include "views/UIColumnView.h"

#include "list/HolvarContentCommands.h"
#include "list/HolvarContentList.h"
#include "tasks/KOBTaskHolvarContent.h"
#include "assetapi/KOBAssetInfo.h"
#include "shell/CXMenu.h"

#include "Win32Controls.h"
#include "native/NativeUIElement.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXTaskHost.h"
#include "threads/CXThread.h"
#include "workers/HolvarWorker.h"

#include "ThreeAssetFixture.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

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
        InterfaceTextDB::Invalidate();
        if (!HolvarWorker::Singleton())
            HolvarWorker::CreateSingleton();
    }
    void TearDown() override
    {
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
        const CagePoint at =
            element->LocalToAncestor(CagePoint{element->GetWidth() / 2, element->GetHeight() / 2}, &window);
        driver_->Click(window.GetFrame().left + at.x, window.GetFrame().top + at.y);
        win32test::Pump();
    }
    // Pumps the main thread until the window's query has been shown.
    bool Settle(HolvarContentWindow& window)
    {
        return win32test::PumpWhileWaiting(
            [&] {
                CXMainTaskHost().Pump();
                CXMessagePostTask::Get().Step();
                return !window.IsQuerying();
            },
            std::chrono::seconds(10), 5);
    }
};

TEST_F(ContentWindowTest, ListsTheInstalledAssetsAndNarrowsThemByTheQuickSearch)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_TRUE(Settle(*window));
    HolvarContentList* list = window->List();
    ASSERT_EQ(list->GetRowCount(), 3);
    EXPECT_EQ(window->StatusText(), "3 assets");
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
    EXPECT_TRUE(list->IsRowSelected(0)) << "the selection follows the asset";
    EXPECT_EQ(window->StatusText(), "1 assets");

    window->SetQuickSearch(CXString("nosuchword"));
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(list->GetRowCount(), 0);
    window->SetQuickSearch(CXString());
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(list->GetRowCount(), 3);
}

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
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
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

    auto commands = [&] {
        CXMenu menu(list);
        CXMenuMessage message("prepare-contextual-menu", list, &menu, 0);
        list->RaiseMessage(message);
        std::vector<std::string> out;
        for (int32_t i = 0; i < menu.GetItemCount(); ++i)
            out.push_back(std::string(menu.GetItemCommand(i).View()));
        return out;
    };
    auto has = [](const std::vector<std::string>& items, const char* command) {
        return std::find(items.begin(), items.end(), command) != items.end();
    };
    std::vector<std::string> none = commands();
    EXPECT_EQ(none, std::vector<std::string>{"edit-select-all"});

    list->SetRowSelected(2, true); // the shed, installed and enabled
    std::vector<std::string> items = commands();
    EXPECT_TRUE(has(items, "context-disable-asset"));
    EXPECT_FALSE(has(items, "context-enable-asset"));
    EXPECT_TRUE(has(items, "context-open-asset-for-editing"));
    EXPECT_FALSE(has(items, "context-submit-asset-edits"));

    CXMenu menu(list);
    CXMenuMessage message("prepare-contextual-menu", list, &menu, 0);
    list->RaiseMessage(message);
    int32_t disable = -1;
    for (int32_t i = 0; i < menu.GetItemCount(); ++i)
        if (menu.GetItemCommand(i).EqualsText("context-disable-asset"))
            disable = i;
    ASSERT_GE(disable, 0);
    const uint64_t before = KOBTaskHolvarContent::CompletedJobCount();
    ASSERT_TRUE(menu.Choose(disable));
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
            return KOBTaskHolvarContent::CompletedJobCount() > before;
        },
        std::chrono::seconds(10), 5));
    EXPECT_FALSE(KOBIsAssetEnabled(KUID(400, 101, 0)));
    ASSERT_TRUE(Settle(*window));
    EXPECT_NE(std::string(list->GetRowText(2).View()).find("disabled"), std::string::npos) << "the list refreshed";
    EXPECT_EQ(HolvarContentCommands::CopyText(window->SelectedRecords()), "<kuid:400:101> Fixture Shed\n");
}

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
    ASSERT_EQ(menu.GetItemCount(), presets + 4);
    EXPECT_EQ(std::string(menu.GetItemText(0).View()), "All content");
    EXPECT_EQ(std::string(menu.GetItemText(panel->GetCurrentChoice()).View()), "Installed");
    EXPECT_EQ(std::string(menu.GetItemText(presets + 1).View()), "Custom filter\xE2\x80\xA6");
    EXPECT_EQ(std::string(menu.GetItemText(presets + 3).View()), "Edit filters\xE2\x80\xA6");
    EXPECT_EQ(list->GetRowCount(), 3);

    // "Custom" starts with the asset-id, name and installed rows; the list
    // sits below the taller panel.
    panel->SelectFilter(presets + 1);
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(panel->GetRows().size(), 3u);
    EXPECT_EQ(panel->GetRows()[0]->GetConditionField(), 0);
    EXPECT_EQ(panel->GetRows()[1]->GetConditionField(), 19);
    EXPECT_EQ(panel->GetRows()[2]->GetConditionField(), 13);
    EXPECT_EQ(std::string(panel->GetRows()[2]->GetConditionValue().View()), "True");
    EXPECT_EQ(list->GetFrame().top, panel->GetPanelHeight() + 10);
    EXPECT_EQ(list->GetRowCount(), 3);

    // A name typed into the name row narrows the list to that asset.
    win32test::Pump();
    ClickOn(*window, panel->GetRows()[1]->GetTextValue());
    driver_->TypeText(u"Fixture Shed");
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
            return !window->IsQuerying() && list->GetRowCount() == 1;
        },
        std::chrono::seconds(10), 5));
    EXPECT_EQ(list->RecordAt(0)->kuid, KUID(400, 101, 0));

    // A row added after the last one, set to the asset id of another asset:
    // its clause must match as well, so nothing is left.
    win32test::Pump();
    ClickOn(*window, panel->GetRows()[2]->GetAddIcon());
    ASSERT_TRUE(Settle(*window));
    ASSERT_EQ(panel->GetRows().size(), 4u);
    UISearchFilterPanelRow* added = panel->GetRows()[3];
    added->SetConditionField(0);
    ASSERT_NE(added->GetTextValue(), nullptr);
    win32test::Pump();
    ClickOn(*window, added->GetTextValue());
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
    ASSERT_EQ(saved.size(), 4u);
    panel->RaiseMessage(CXMessage(CXString("search-filter-save"), panel, {CXString("Shed only")}));
    CXMessagePostTask::Get().Step();
    ASSERT_EQ(static_cast<int32_t>(panel->Presets().size()), presets + 1);
    EXPECT_EQ(std::string(menu.GetItemText(presets + 1).View()), "Shed only");
    EXPECT_EQ(panel->GetCurrentChoice(), presets + 2) << "the unnamed rows stay custom rows";
    EXPECT_EQ(panel->CurrentRows(false), saved);
    panel->SelectFilter(0);
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(list->GetRowCount(), 3) << "all content";
    ASSERT_TRUE(panel->SelectFilterByName(CXString("Shed only")));
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(list->GetRowCount(), 0);
}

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
        ASSERT_NE(found, columns.end()) << c.id;
        EXPECT_EQ(std::string(found->filterKind.View()), c.kind) << c.id;
        EXPECT_EQ(!found->choices.empty(), c.hasChoices) << c.id;
    }
    EXPECT_TRUE(
        std::none_of(columns.begin(), columns.end(), [](const UIColumnViewColumn& c) { return c.columnId == 16; }));
    for (size_t i = 1; i < columns.size(); ++i)
        EXPECT_LT(columns[i - 1].columnId, columns[i].columnId) << "in id order";
    // A date row starts at today's local midnight, in milliseconds.
    const auto date =
        std::find_if(columns.begin(), columns.end(), [](const UIColumnViewColumn& c) { return c.columnId == 4; });
    const int64_t midnight = UISearchFilterPanelRow::StartOfDayMillis(CXUnixTimeMillis());
    EXPECT_EQ(std::string(date->defaultFilterValue.View()), std::to_string(midnight));
}

} // namespace
