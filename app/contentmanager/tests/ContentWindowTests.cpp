#include "window/HolvarContentWindow.h"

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

} // namespace
