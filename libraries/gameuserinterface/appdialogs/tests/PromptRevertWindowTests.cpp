/*
 * Exercises the revert prompt in its two forms, made by the same constructor with a different
 * number argument: a confirmation, and a shorter notice that lists assets. The first window is
 * closed to supply the height the second is measured against. The notice's details are then opened
 * and shut with one button, and its callback reports how it ended.
 */
#include "sessionprompts/DlgPromptRevertWindow.h"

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

namespace promptrevertwindowtests {

class PromptRevertWindowTest : public ::testing::Test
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

TEST_F(PromptRevertWindowTest, TheNoticeIsShorterOffersOkayAndListsTheAssets)
{
    const KUID missing(7, 3, 0);
    // Finds no record for any asset, which is what makes the row below read as not installed.
    const auto lookup = [](const KUID&) -> std::optional<RestrictedAsset> { return std::nullopt; };
    bool cancelled = false;
    auto* revert = new DlgPromptRevertWindow(&system, nullptr, {}, 1, lookup);
    // Kept as a number because the window is closed and Update run before the notice exists to be
    // compared with it.
    const float fullHeight = revert->Height();
    Click(*revert, "CONF");
    EXPECT_TRUE(revert->IsWindowClosed());
    // Read before the Update below; revert is not used after it.
    EXPECT_FALSE(revert->GetPrompt().IsCancelled());
    system.Update();

    auto* notice = new DlgPromptRevertWindow(
        &system, [&](DlgPromptRevert& p) { cancelled = p.IsCancelled(); }, {missing}, 0, lookup);
    EXPECT_FLOAT_EQ(fullHeight - 50.0f, notice->Height());
    EXPECT_FALSE(notice->Find("CONF")->IsVisible());
    auto* caption = dynamic_cast<IStatic*>(notice->Find("CAPT"));
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(InterfaceTextDB::GetString("$menu_prompt_sessionunofficial", false).TextOrEmpty(),
                 caption->GetText().TextOrEmpty());
    auto* list = dynamic_cast<IDropList*>(notice->Find("LIST"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsVisible());
    Click(*notice, "DTLS");
    EXPECT_TRUE(list->IsVisible());
    ASSERT_EQ(1, list->GetEntryList().RowCount());
    // The KUID was made with a third part of 0, and the text shows just the first two.
    EXPECT_STREQ("<kuid:7:3>, not installed", list->GetEntryList().RowAt(0)->name.TextOrEmpty());
    EXPECT_FALSE(notice->Find("CNCL")->IsVisible());
    Click(*notice, "DTLS");
    Click(*notice, "DTLS");
    EXPECT_EQ(1, list->GetEntryList().RowCount()); // not added twice
    // Four presses in all. CNCL was not visible after the first, so the details are toggled an
    // even number of times before CNCL is pressed.
    Click(*notice, "DTLS");
    Click(*notice, "CNCL");
    EXPECT_TRUE(notice->IsWindowClosed());
    EXPECT_TRUE(cancelled);
}

} // namespace promptrevertwindowtests
