/*
 * Drives the multiplayer join dialog through a real window system and the installed layouts, with
 * a fake download list in place of real transfers. Each test builds the window, presses its
 * buttons by layout id and reads the captions back through the interface text keys. The window and
 * the test share the fake: the test sets its flags beforehand, and the window's calls change them.
 * A callback records the outcome at the close, so the tests check both the value and that it was
 * reported exactly once.
 */
#include "sessionprompts/DlgMultiplayerJoinWindow.h"

#include "droplist/IDropList.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "layout/WidgetLayoutElements.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

namespace multiplayerjoinwindowtests {

// DownloadAll only raises active and CloseList only drops it, so a download runs until the window
// stops it; finished changes solely when a test sets it.
struct Downloads : JoinDownloads
{
    bool finished = false, active = false;
    int32_t closed = 0;
    bool AllFinished() override { return finished; }
    bool AnyFailed() override { return false; }
    bool AnyQueuedOrActive() override { return active; }
    void DownloadAll() override { active = true; }
    void CloseList() override
    {
        ++closed;
        active = false;
    }
};

class MultiplayerJoinWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
    }
    void TearDown() override
    {
        // The tests never delete the windows they make with new. This Update runs after they are
        // closed, while the layouts, faces and clock are still alive.
        system.Update();
    }
    static void Click(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        // A failed ASSERT returns from Click alone, not from the calling test, so the test runs on
        // after a missing id.
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }
    static std::string Text(const char* key) { return InterfaceTextDB::GetString(key, false).TextOrEmpty(); }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    double now = 0;
};

TEST_F(MultiplayerJoinWindowTest, NothingMissingOffersToContinue)
{
    Downloads downloads;
    downloads.finished = true;
    std::vector<bool> reports;
    auto* window = new DlgMultiplayerJoinWindow(
        &system, downloads, [&](DlgMultiplayerJoin& d) { reports.push_back(d.IsCompleted()); }, {}, [this] { return now; });
    window->UpdateFrame();
    auto* caption = dynamic_cast<IStatic*>(window->Find("CAPT"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(Text("$dlg_multiplayer_download_complete"), caption->GetText().TextOrEmpty());
    EXPECT_FALSE(window->Find("CNCL")->IsEnabled());
    Click(*window, "DWNL");
    EXPECT_TRUE(window->IsWindowClosed());
    // One element also proves that the callback ran once, not again on a later step of the close.
    EXPECT_EQ((std::vector<bool>{true}), reports);
}

TEST_F(MultiplayerJoinWindowTest, AFrameCloseWhileDownloadingOnlyStopsThemAndTheNextCloses)
{
    Downloads downloads;
    std::vector<bool> reports;
    auto* window = new DlgMultiplayerJoinWindow(
        &system, downloads, [&](DlgMultiplayerJoin& d) { reports.push_back(d.IsCompleted()); },
        {"Express engine", "Coal wagon"}, [this] { return now; });
    auto* list = dynamic_cast<IDropList*>(window->Find("LIST"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(2, list->GetEntryList().RowCount());
    Click(*window, "DWNL");
    EXPECT_FALSE(window->Find("DWNL")->IsEnabled());
    // DownloadAll left active true, so this first Close goes to CloseList, which counts to 1 and
    // clears active. The second Close below finds nothing running.
    window->Close(); // the frame's close
    EXPECT_FALSE(window->IsWindowClosed());
    EXPECT_EQ(1, downloads.closed);
    auto* caption = dynamic_cast<IStatic*>(window->Find("CAPT"));
    EXPECT_EQ(Text("$dlg_multiplayer_download_cancelling"), caption->GetText().TextOrEmpty());
    EXPECT_TRUE(reports.empty());
    window->Close();
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ((std::vector<bool>{false}), reports);
}

} // namespace multiplayerjoinwindowtests
