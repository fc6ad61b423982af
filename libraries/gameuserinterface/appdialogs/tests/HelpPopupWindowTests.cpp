/*
 * Opens help popups through ShowHelpPopup and checks the real window: what its tick box leaves in
 * the settings, how it treats page links and how wide it becomes. The call returns whether a popup
 * opened, not the window, so tests look it up among the window system's children. The choice is
 * saved when a popup closes, but the window lives until the next Update, after which a pointer to
 * it must be fetched again.
 */
#include "helppopups/DlgHelpPopupWindow.h"

#include "controls/IRadio.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "layout/WidgetLayoutElements.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "LogCapture.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

namespace helppopupwindowtests {

class HelpPopupWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        AssetIndex::Global().DeleteSettingsSection(HelpPopup::kSection);
        system.SetScreenSize(1024, 768);
    }
    void TearDown() override
    {
        // The popups are collected first, because closing one during the walk could disturb the
        // sibling chain being followed.
        std::vector<DlgHelpPopupWindow*> open;
        for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
            if (auto* popup = dynamic_cast<DlgHelpPopupWindow*>(child))
                open.push_back(popup);
        for (DlgHelpPopupWindow* popup : open)
            popup->Close();
        system.Update();
        // This comes last, since closing a ticked popup above writes to the section.
        AssetIndex::Global().DeleteSettingsSection(HelpPopup::kSection);
    }
    // Returns the last popup in child order, or null when there is none.
    DlgHelpPopupWindow* Latest()
    {
        DlgHelpPopupWindow* found = nullptr;
        for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
            if (auto* popup = dynamic_cast<DlgHelpPopupWindow*>(child))
                found = popup;
        return found;
    }

    // Members are destroyed in reverse order, so the window system goes before the layouts and
    // faces its windows were built with.
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
};

TEST_F(HelpPopupWindowTest, ATickedBoxClosedByTheFrameIsRememberedAndTheNextCallShowsNothing)
{
    ASSERT_TRUE(HelpPopup::ShowHelpPopup(&system, "Drive slowly here.", "<kuid:12:34>", "Intro", 300, 120,
                                         KUID(12, 34, 0)));
    DlgHelpPopupWindow* popup = Latest();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->IsHTML());
    popup->Close(); // unticked
    // Read before Update, which shows that the choice is settled by the close and not by the later
    // deletion.
    EXPECT_TRUE(HelpPopup::ShouldShow("<kuid:12:34>", "intro"));
    system.Update();

    ASSERT_TRUE(HelpPopup::ShowHelpPopup(&system, "Drive slowly here.", "<kuid:12:34>", "Intro", 300, 120,
                                         KUID(12, 34, 0)));
    popup = Latest();
    auto* dont = dynamic_cast<IRadio*>(popup->Find("DONT"));
    ASSERT_NE(dont, nullptr);
    // The box starts 24 units above the popup's bottom edge.
    EXPECT_FLOAT_EQ(popup->Height() - 24.0f, dont->top);
    dont->SetChecked(true);
    popup->Close(); // the frame's close
    EXPECT_FALSE(HelpPopup::ShouldShow("<kuid:12:34>", "INTRO"));
    system.Update();
    EXPECT_FALSE(HelpPopup::ShowHelpPopup(&system, "Drive slowly here.", "<kuid:12:34>", "intro", 300, 120,
                                          KUID(12, 34, 0)));
    // Without a window system there is nowhere to open a popup, and the call reports false.
    EXPECT_FALSE(HelpPopup::ShowHelpPopup(nullptr, "x", "g", "i", 300, 120, KUID()));
    HelpPopup::ResetAll();
    EXPECT_TRUE(HelpPopup::ShowHelpPopup(&system, "Drive slowly here.", "<kuid:12:34>", "intro", 300, 120,
                                         KUID(12, 34, 0)));
}

TEST_F(HelpPopupWindowTest, PagesGetTheirAssetsBaseAndTheirLinksAreNeverFollowed)
{
    ASSERT_TRUE(HelpPopup::ShowHelpPopup(&system, "<HTML><body><a href='live://property/x'>x</a></Html>", "g", "i",
                                         300, 200, KUID(12, 34, 0)));
    DlgHelpPopupWindow* popup = Latest();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->IsHTML());
    EXPECT_STREQ("file://holvar/asset/<kuid:12:34>/.", popup->GetHTMLBox()->GetBaseURL().Format().Text());
    EXPECT_FLOAT_EQ(300.0f, popup->Width()); // HTML keeps the requested width
    // Capturing starts before the link is sent, so that the log line written on refusal is caught.
    LogCapture log;
    HTMLBrowserLink link;
    link.url.Parse("live://property/x");
    EXPECT_TRUE(popup->OnBrowserLink(link));
    EXPECT_EQ(1, popup->RefusedLinks());
    EXPECT_FALSE(log.Take().empty());
}

// The width limit is 1024 * 2 / 3 + 24, about 706.67, and centring then puts the left edge at
// (1024 - 706.67) / 2, about 158.67.
TEST_F(HelpPopupWindowTest, APlainTextWiderThanTwoThirdsOfTheScreenIsCut)
{
    ASSERT_TRUE(HelpPopup::ShowHelpPopup(&system, std::string(3000, 'w'), "g", "wide", 100, 100, KUID()));
    DlgHelpPopupWindow* popup = Latest();
    ASSERT_NE(popup, nullptr);
    EXPECT_NEAR(1024.0f * 2.0f / 3.0f + 24.0f, popup->Width(), 0.01f);
    EXPECT_NEAR((1024.0f - popup->Width()) / 2.0f, popup->left, 0.01f);
}

} // namespace helppopupwindowtests
