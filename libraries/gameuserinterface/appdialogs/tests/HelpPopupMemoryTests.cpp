/*
 * Checks the stored don't-show-again choices for help popups, and the plain rules that size a
 * popup and recognise HTML. Choices live in one settings section, by group and then item, where
 * the value 1 means do not show. The settings belong to the global asset index, so the fixture
 * empties the section before and after each of its tests; the rule tests touch no settings and
 * need no fixture.
 */
#include "helppopups/HelpPopupMemory.h"

#include "containers/TagContainer.h"
#include "index/AssetIndex.h"

#include <gtest/gtest.h>

namespace helppopupmemorytests {

class HelpPopupMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        AssetIndex::Global().DeleteSettingsSection(HelpPopup::kSection);
    }
    void TearDown() override { AssetIndex::Global().DeleteSettingsSection(HelpPopup::kSection); }
    // Reads the raw value without going through HelpPopup; -1 marks a missing item, which keeps it
    // apart from a stored 0.
    static int32_t Stored(const char* group, const char* item)
    {
        return KOBGetSettingsSection(HelpPopup::kSection)
            .GetSoup(TagContainer::MakeTagName(group))
            .GetInt(TagContainer::MakeTagName(item), -1);
    }
};

TEST_F(HelpPopupMemoryTest, DontStoresOneOnCloseAndResetAllClearsIt)
{
    EXPECT_TRUE(HelpPopup::MayOpen("Press F1", "<kuid:12:34>", "Intro"));
    {
        HelpPopup::DontShowAgain box("<KUID:12:34>", "Intro");
        box.OnClose(); // unticked: nothing written
    }
    EXPECT_FALSE(KOBGetSettingsSection(HelpPopup::kSection).IsAssigned() &&
                 !KOBGetSettingsSection(HelpPopup::kSection).IsNull());
    HelpPopup::DontShowAgain box("<KUID:12:34>", "Intro");
    box.SetTicked(true);
    box.OnClose();
    // Closing also clears the tick once it has been saved.
    EXPECT_FALSE(box.IsTicked());
    EXPECT_EQ(1, Stored("<kuid:12:34>", "intro"));
    EXPECT_FALSE(HelpPopup::ShouldShow("<kuid:12:34>", "INTRO")); // case does not matter
    EXPECT_FALSE(HelpPopup::MayOpen("Press F1", "<kuid:12:34>", "intro"));
    EXPECT_TRUE(HelpPopup::ShouldShow("<kuid:12:34>", "outro"));
    EXPECT_TRUE(HelpPopup::ShouldShow("<kuid:12:35>", "intro"));

    // Marking has to add to the stored group; writing a fresh group would lose intro.
    HelpPopup::MarkShown("<kuid:12:34>", "outro"); // a second item joins the group
    EXPECT_EQ(1, Stored("<kuid:12:34>", "intro"));
    EXPECT_EQ(1, Stored("<kuid:12:34>", "outro"));

    HelpPopup::ResetAll();
    EXPECT_TRUE(HelpPopup::ShouldShow("<kuid:12:34>", "intro"));
    EXPECT_TRUE(HelpPopup::ShouldShow("<kuid:12:34>", "outro"));
}

TEST_F(HelpPopupMemoryTest, EmptyTextsOrKeysShowNothingAndValuesOtherThanOneShow)
{
    EXPECT_FALSE(HelpPopup::MayOpen("", "g", "i"));
    EXPECT_FALSE(HelpPopup::MayOpen("t", "", "i"));
    EXPECT_FALSE(HelpPopup::MayOpen("t", "g", ""));
    HelpPopup::MarkShown("", "i");
    HelpPopup::MarkShown("g", "");
    EXPECT_TRUE(KOBGetSettingsSection(HelpPopup::kSection).IsNull() ||
                KOBGetSettingsSection(HelpPopup::kSection).GetTagCount() == 0);

    // Writes the section directly to plant values other than 1. Both 2 and 0 still show, and
    // marking two turns its 2 into 1 while zero keeps its 0.
    TagContainer section = TagContainer::MakeNew();
    TagContainer group = TagContainer::MakeNew();
    group.SetInt(TagContainer::MakeTagName("two"), 2);
    group.SetInt(TagContainer::MakeTagName("zero"), 0);
    section.SetSoup(TagContainer::MakeTagName("g"), group);
    ASSERT_TRUE(KOBSetSettingsSection(HelpPopup::kSection, section));
    EXPECT_TRUE(HelpPopup::ShouldShow("g", "two"));
    EXPECT_TRUE(HelpPopup::ShouldShow("g", "zero"));
    HelpPopup::MarkShown("g", "two");
    EXPECT_EQ(1, Stored("g", "two"));
    EXPECT_EQ(0, Stored("g", "zero"));
}

TEST(HelpPopupRules, HtmlMarkersInAnyCaseAndTheAssetsBase)
{
    EXPECT_TRUE(HelpPopup::IsHTML("<HTML><body>x</Html>"));
    EXPECT_TRUE(HelpPopup::IsHTML("<html></html>"));
    EXPECT_FALSE(HelpPopup::IsHTML("<html> only an opening"));
    EXPECT_FALSE(HelpPopup::IsHTML("plain"));
    EXPECT_EQ("file://holvar/asset/<kuid:123:456>/.", HelpPopup::BaseURL(KUID(123, 456, 0)));
    EXPECT_EQ("", HelpPopup::BaseURL(KUID::Null()));
}

// Width is the larger of the request and the text plus 48, but a sum above two thirds of the
// screen gives that limit plus 24. So 752 + 48 equals 800 and stays, while 2000 + 48 passes it and
// yields 824. Height works alike with 30: 580 + 30 = 610 passes 600, so the result is 600 + 30 =
// 630, though 580 alone would fit.
TEST(HelpPopupRules, WidthAndHeightKeepInsideTwoThirdsOfTheScreen)
{
    // 1200 x 900 screen: two thirds are 800 x 600.
    EXPECT_FLOAT_EQ(300.0f, HelpPopup::PlainTextWidth(300, 100, 1200));  // the request
    EXPECT_FLOAT_EQ(448.0f, HelpPopup::PlainTextWidth(300, 400, 1200));  // text + 48
    EXPECT_FLOAT_EQ(800.0f, HelpPopup::PlainTextWidth(300, 752, 1200));  // exactly at the limit
    EXPECT_FLOAT_EQ(824.0f, HelpPopup::PlainTextWidth(300, 2000, 1200)); // two thirds + 24
    EXPECT_FLOAT_EQ(200.0f, HelpPopup::WindowHeight(200, 100, 900));
    EXPECT_FLOAT_EQ(430.0f, HelpPopup::WindowHeight(200, 400, 900));
    EXPECT_FLOAT_EQ(630.0f, HelpPopup::WindowHeight(200, 580, 900)); // capped content + 30
}

} // namespace helppopupmemorytests
