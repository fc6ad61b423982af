/*
 * Opens the script error window on a fake exception source and drives it by sending button events
 * straight to its elements. The fake supplies the records and keeps the open flag the window sets,
 * so the test sees both ends of that exchange. Closing takes two steps: the window is marked
 * closed, and the window system's next Update deletes it.
 */
#include "exceptions/DlgExceptionWindow.h"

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

namespace exceptionwindowtests {

struct Log : ScriptExceptionSource
{
    std::vector<ScriptExceptionRecord> records;
    bool open = false;
    std::vector<ScriptExceptionRecord> GetExceptionRecords() override { return records; }
    void SetExceptionDialogOpen(bool on) override { open = on; }
};

class ExceptionWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
    }
    void TearDown() override
    {
        system.Update();
    }
    // Sends event 1 from the element itself, so pointer position plays no part. ASSERT_NE returns
    // from this helper alone; the calling test goes on.
    static void Click(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
};

TEST_F(ExceptionWindowTest, TheListShowsCountsAndMoreShowsTheDetailsInItsPlace)
{
    Log log;
    // 10001 is just past the display limit, so the second row reads (>10000) in place of the
    // number.
    log.records = {{"null object", "at line 12", 1}, {"bad index", "at line 40", 10001}};
    bool told = false;
    auto* window = new DlgExceptionWindow(&system, log, [&] { told = true; });
    EXPECT_TRUE(log.open);
    auto* list = dynamic_cast<IDropList*>(window->Find("LIST"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(2, list->GetEntryList().RowCount());
    EXPECT_STREQ("bad index (>10000)", list->GetEntryList().RowAt(1)->name.TextOrEmpty());
    auto* text = dynamic_cast<IStatic*>(window->Find("TEXT"));
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->IsVisible());
    EXPECT_FALSE(window->Find("BACK")->IsEnabled());

    Click(*window, "MORE"); // nothing selected: the first
    EXPECT_TRUE(text->IsVisible());
    EXPECT_FALSE(list->IsVisible());
    EXPECT_STREQ("null object\r\n\r\nat line 12", text->GetText().TextOrEmpty());
    EXPECT_TRUE(window->Find("BACK")->IsEnabled());
    EXPECT_FALSE(window->Find("MORE")->IsEnabled());
    Click(*window, "BACK");
    EXPECT_TRUE(list->IsVisible());
    EXPECT_TRUE(window->Find("MORE")->IsEnabled());

    Click(*window, "CLOS");
    EXPECT_TRUE(window->IsWindowClosed());
    // The window was given log and told, both locals, so it has to be gone before the test body
    // ends; the Update in TearDown would come too late.
    system.Update(); // the window system deletes it
    EXPECT_TRUE(told);
    EXPECT_FALSE(log.open);
}

} // namespace exceptionwindowtests
