/*
 * Runs the settings window with its real layout, browsers and user settings. Links are followed in
 * the page list and the general page, buttons are clicked by their ids, and the results are read
 * both from the HTML shown and from the stored settings. The settings live in the global asset
 * index, which outlasts a single test, so the fixture empties them before and after each one. A
 * closed window remains a child of the window system until its next update, which is why the tests
 * update before they count children.
 */
#include "dialogwindows/DlgSettingsWindow.h"
#include "settings/UserSettingsServices.h"

#include "browser/IBrowser.h"
#include "containers/TagContainer.h"
#include "dialog/LayoutElements.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

namespace settingswindowtests {

IElement* MakeBrowser(const LayoutElementRequest&)
{
    return new IBrowser();
}

// The installation's layout and strings; the user settings of the asset
// database, emptied; "htmlbox" makes a browser, as in the program.
class SettingsWindowTest : public ::testing::Test
{
protected:
    static constexpr const char* kSections[] = {"internet", "general", "screenshot", "interface"};
    void SetUp() override
    {
        // Has to come before a window is built, because the layout asks for its "htmlbox" elements
        // by this name during construction.
        RegisterLayoutElement("htmlbox", &MakeBrowser);
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        for (const char* section : kSections)
            AssetIndex::Global().DeleteSettingsSection(section);
        system.SetScreenSize(1024, 768);
    }
    void TearDown() override
    {
        // Lets the closed windows go first, while the settings and the element factory they were
        // built with are still in place.
        system.Update();
        for (const char* section : kSections)
            AssetIndex::Global().DeleteSettingsSection(section);
        RegisterLayoutElement("htmlbox", nullptr);
    }
    // A link clicked in one of the window's browsers.
    static void Follow(DlgSettingsWindow& window, const char* browser, const char* link)
    {
        IBrowser* element = window.GetBrowser(browser);
        ASSERT_NE(element, nullptr) << browser;
        CXURL url;
        url.Parse(link);
        // Navigating takes the same way as a click on the link, through the browser to the window
        // and on to the dialog.
        element->Navigate(url);
    }
    static void Click(DlgSettingsWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }
    static bool Shown(DlgSettingsWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        // An id that the layout does not have counts as not shown, so a false answer alone does
        // not prove that the element exists.
        return element && element->IsVisible();
    }
    // The general page's row for a link name, as its check box shows it.
    static std::string Row(const std::string& link, bool ticked)
    {
        // Only the start of the row, up to the image's KUID: that is where a ticked box differs
        // from a clear one. The size attributes after it are left out, so the text can be searched
        // for in the page.
        return "<a href=live://property/" + link + ">" +
               (ticked ? "<img kuid='<kuid:-3:10202>' " : "<img kuid='<kuid:-3:10203>' ");
    }
    // Tells whether the key is stored at all. Reading the setting cannot show this, because a
    // missing key gives the fallback.
    static bool Stored(const char* group, const char* key)
    {
        const TagContainer section = KOBGetSettingsSection(group);
        return !section.IsNull() && section.HasTag(TagContainer::MakeTagName(key));
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    UserSettingsServices services{UserSettingsServices::Wiring{}};
};

TEST_F(SettingsWindowTest, TheGeneralPageShowsTheStoredSettingsAndOkSavesOnlyWhatChanged)
{
    // Stored before the window is built, so a ticked row further down proves that the page was
    // filled from the settings.
    ASSERT_TRUE(KOBSetSettingBool("general", "show-kuids", true));
    int32_t closes = 0;
    // This hook belongs to the services. The counter must stay at zero, because the window has its
    // own way to close.
    services.SetCloseWindow([&closes] { ++closes; });
    auto* window = new DlgSettingsWindow(&system, services);
    ASSERT_TRUE(window->IsShown());
    ASSERT_NE(window->GetBrowser("TABS"), nullptr);
    EXPECT_EQ(window->GetId(), LayoutDialogWindow::IdOf("SETT"));
    // The first page is the first fixed one (not installed here): the property page shows.
    EXPECT_EQ(window->GetSettings().GetCurrentPage(), KUID(30501, 1021, 0));
    EXPECT_TRUE(Shown(*window, "SETS"));
    EXPECT_FALSE(Shown(*window, "GSET"));
    EXPECT_EQ(window->GetShownPageList(), window->GetSettings().GetPageList());
    // None of the listed pages' assets is installed here, so the list falls back to this text.
    EXPECT_NE(window->GetShownPageList().find("No description"), std::string::npos);

    // The list's second entry is the general page, filled from the settings.
    Follow(*window, "TABS", "live://behavior/1");
    EXPECT_EQ(window->GetSettings().GetCurrentPage(), DlgSettings::kGeneralPage);
    EXPECT_TRUE(Shown(*window, "GSET"));
    EXPECT_FALSE(Shown(*window, "SETS"));
    EXPECT_EQ(window->GetShownPageList(), window->GetSettings().GetPageList()) << "the list shown again";
    const std::string& page = window->GetShownGeneralPage();
    EXPECT_NE(page.find(Row("show-kuids", true)), std::string::npos) << page;
    EXPECT_NE(page.find(Row("show-location", false)), std::string::npos) << page;
    EXPECT_NE(page.find(Row("multiplayer-names", true)), std::string::npos) << "its default";

    // A click on a check box ticks it on the page, and OK stores it.
    Follow(*window, "GSET", "live://property/show-location");
    EXPECT_NE(window->GetShownGeneralPage().find(Row("show-location", true)), std::string::npos);
    EXPECT_FALSE(KOBGetSettingBool("general", "show-location", false)) << "nothing is written before OK";
    Click(*window, "OKAY");
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ(closes, 0) << "the window closes itself, not the services'";
    EXPECT_TRUE(KOBGetSettingBool("general", "show-location", false));
    EXPECT_TRUE(KOBGetSettingBool("general", "show-kuids", false));
    // These keys were not stored before. They must still be absent after OK, even
    // multiplayer-names, which the page showed ticked by its default.
    for (const char* untouched : {"multiplayer-names", "conc-downloads", "disable-undo"})
        EXPECT_FALSE(Stored("general", untouched)) << untouched << " was written";
    system.Update();
    EXPECT_EQ(system.GetChildCount(), 0u);
}

// Cancel, the frame's close and a close from outside keep the stored values;
// Escape does not close the window at all.
TEST_F(SettingsWindowTest, CancelOrAnyOtherCloseKeepsTheStoredValues)
{
    struct Case
    {
        const char* how;
    };
    // Two buttons and a direct call to Close, each with a new window and the same two toggles.
    const Case cases[] = {{"CNCL"}, {"VW_R"}, {"outside"}};
    for (const Case& c : cases) {
        auto* window = new DlgSettingsWindow(&system, services);
        Follow(*window, "TABS", "live://behavior/1");
        Follow(*window, "GSET", "live://property/show-location");
        Follow(*window, "GSET", "live://property/debug-mode");
        // Makes sure that the toggle took effect; otherwise the unchanged settings below would
        // prove nothing.
        EXPECT_TRUE(window->GetSettings().GetGeneralPage()->GetValue("show-location")) << c.how;
        system.OnKey(UIKeyEvent{27});
        EXPECT_FALSE(window->IsWindowClosed()) << c.how << ": Escape";
        // Made a string so that the comparison below is of the text and not of two pointers.
        const std::string how = c.how;
        if (how == "outside")
            window->Close();
        else
            Click(*window, c.how);
        EXPECT_TRUE(window->IsWindowClosed()) << c.how;
        EXPECT_FALSE(KOBGetSettingBool("general", "show-location", false)) << c.how;
        // Checks for the key as well as the value, since a stored false would pass the line above.
        EXPECT_FALSE(Stored("general", "show-location")) << c.how;
        // The debug mode is kept in another section and under another spelling than its link name.
        EXPECT_FALSE(KOBGetSettingBool("interface", "debug_mode", false)) << c.how;
        system.Update();
        EXPECT_EQ(system.GetChildCount(), 0u) << c.how;
    }
}

TEST_F(SettingsWindowTest, TheWindowStaysTwentyInsideTheScreensRightAndBottomEdges)
{
    // This first window only serves to measure the size that the layout gives.
    auto* sized = new DlgSettingsWindow(&system, services);
    const float width = sized->Width(), height = sized->Height();
    sized->Close();
    system.Update();
    // Centred on a screen 30 larger, the window would end nearer than 20 to its edges.
    system.SetScreenSize(int32_t(width) + 30, int32_t(height) + 30);
    auto* window = new DlgSettingsWindow(&system, services);
    // Centred, the right edge would be at width + 15, only 15 from the screen's edge at width +
    // 30. The limit of 20 moves it to width + 10, and the bottom edge goes the same way.
    EXPECT_FLOAT_EQ(window->right, width + 10.0f);
    EXPECT_FLOAT_EQ(window->bottom, height + 10.0f);
    // The window is moved, not shrunk, so its size must match the first one's.
    EXPECT_FLOAT_EQ(window->Width(), width);
    EXPECT_FLOAT_EQ(window->Height(), height);
    // Closed here so that the update in TearDown can let it go.
    window->Close();
}

} // namespace settingswindowtests
