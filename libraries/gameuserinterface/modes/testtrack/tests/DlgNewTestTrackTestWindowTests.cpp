#include "windows/DlgNewTestTrackTestWindow.h"

#include "controls/IEditBox.h"
#include "droplist/IDropList.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "layout/WidgetLayoutElements.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

namespace {

class NewTestWindowServices : public NewTestServices
{
public:
    std::string Localise(const char* key) override { return InterfaceTextDB::GetString(key, true).TextOrEmpty(); }
    std::vector<Course> FindCourses() override { return {{"Hill", KUID(7, 1, 0)}}; }
    bool GetCourse(const KUID& kuid, int32_t& duration, std::vector<TestTrackTrackSection>& sections) override
    {
        if (kuid != KUID(7, 1, 0))
            return false;
        duration = 900;
        sections = {{1000.0f, 250.0f, 1.0f}};
        return true;
    }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    void CloseDialog() override {}
    std::vector<std::string> notices;
};

class NewTestWindow : public ::testing::Test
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
    static void Click(LayoutDialogWindow&, IElement* element)
    {
        ASSERT_NE(element, nullptr);
        element->OnChildEvent(element, 1);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    NewTestWindowServices services;
};

// The done-means through the window: rows typed out of range start a test
// with them clamped.
TEST_F(NewTestWindow, TheLayoutsRowsStartATestWithClampedValues)
{
    std::vector<TestTrackTrackSection> started;
    int32_t duration = 0;
    auto* window = new DlgNewTestTrackTestWindow(&system, services, [&](DlgNewTestTrackTest& dialog) {
        KUID course;
        dialog.GetResult(course, duration, started);
    });
    ASSERT_TRUE(window->IsShown());
    auto* type = dynamic_cast<IDropList*>(window->Find("TYPE"));
    auto* dura = dynamic_cast<IDropList*>(window->Find("DURA"));
    ASSERT_TRUE(type && dura);
    ASSERT_EQ(type->GetEntryList().RowCount(), 2);
    EXPECT_STREQ(type->GetEntryList().rows[0]->name.TextOrEmpty(), "Custom course");
    ASSERT_EQ(dura->GetEntryList().RowCount(), 12);
    EXPECT_STREQ(dura->GetEntryList().rows[1]->name.TextOrEmpty(), "10 minutes");
    EXPECT_EQ(dura->GetSelectedValue(-1), 10);

    Click(*window, window->Find("VW_L"));
    EXPECT_EQ(services.notices, std::vector<std::string>{"Add at least one track section to the course."});
    EXPECT_FALSE(window->IsWindowClosed());

    Click(*window, window->Find("ADDS"));
    Click(*window, window->Find("ADDS"));
    auto* length = dynamic_cast<IEditBox*>(window->FindInRow(0, "LNGT"));
    auto* gradient = dynamic_cast<IEditBox*>(window->FindInRow(1, "INCL"));
    ASSERT_TRUE(length && gradient);
    EXPECT_EQ(length->GetText(), "2000");
    EXPECT_EQ(gradient->GetText(), "0.00");
    EXPECT_FLOAT_EQ(window->FindInRow(1, "LNGT")->top - length->top, 70.0f);
    length->SetText("5", false);
    window->OnChildEvent(length, IEditBox::kTextChanged);
    gradient->SetText("150", false);
    window->OnChildEvent(gradient, IEditBox::kTextChanged);

    // Removing a row by its own button keeps the other's text.
    Click(*window, window->FindInRow(1, "REMS"));
    ASSERT_EQ(window->GetDialog().GetRowCount(), 1u);
    Click(*window, window->Find("ADDS"));
    gradient = dynamic_cast<IEditBox*>(window->FindInRow(1, "INCL"));
    ASSERT_NE(gradient, nullptr);
    gradient->SetText("150", false);
    window->OnChildEvent(gradient, IEditBox::kTextChanged);

    Click(*window, window->Find("VW_L"));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_FLOAT_EQ(started[0].length, 10.0f);
    EXPECT_FLOAT_EQ(started[1].gradient, 100.0f);
    EXPECT_EQ(duration, 600);
    EXPECT_TRUE(window->IsWindowClosed());
}

TEST_F(NewTestWindow, ChoosingAStoredCourseFillsTheRows)
{
    auto* window = new DlgNewTestTrackTestWindow(&system, services, nullptr);
    auto* type = dynamic_cast<IDropList*>(window->Find("TYPE"));
    ASSERT_NE(type, nullptr);
    type->GetEntryList().selectedEntry = type->GetEntryList().rows[1];
    window->OnChildEvent(type, UIEvent::kValueChanged);
    ASSERT_EQ(window->GetDialog().GetRowCount(), 1u);
    auto* curve = dynamic_cast<IEditBox*>(window->FindInRow(0, "CURV"));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetText(), "250");
    EXPECT_EQ(window->GetDialog().GetChosenCourse(), KUID(7, 1, 0));
    Click(*window, window->Find("VW_R"));
    EXPECT_TRUE(window->IsWindowClosed());
}

} // namespace
