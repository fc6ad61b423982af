/*
 * Drives the new-test dialog by events and direct calls, with no window behind it, and reads back
 * its rows, lists, positions and result. A fake service object supplies texts and courses and
 * records notices and closes. Input arrives as a widget name with a click, as typed text or as a
 * picked type. An accepted "VW_L" runs the callback given at construction, which pulls the course,
 * the duration in seconds and the sections out through GetResult; "VW_R" closes without it.
 */
#include "dialogs/DlgNewTestTrackTest.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Keeps what the dialog asks for, so a test can tell a refused OK (one notice, no close) from an
// accepted one (one close).
class NewTestFakes : public NewTestServices
{
public:
    std::string Localise(const char* key) override
    {
        if (std::string(key) == "$testtrack_dlg_new_length_min_lbl")
            return "$(NUM) minutes";
        // Other keys come back unchanged, so the tests compare against the keys and need no text
        // table.
        return key;
    }
    std::vector<Course> FindCourses() override { return courses; }
    bool GetCourse(const KUID& kuid, int32_t& duration, std::vector<TestTrackTrackSection>& sections) override
    {
        for (const auto& [key, course] : stored)
            if (key == kuid) {
                duration = course.first;
                sections = course.second;
                return true;
            }
        return false;
    }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    void CloseDialog() override { ++closes; }

    // "Gone" is listed here but has no entry in stored, so GetCourse fails for it: a course that
    // can be picked but not read.
    std::vector<Course> courses{{"Hill", KUID(7, 1, 0)}, {"Gone", KUID(7, 2, 0)}};
    // 420 seconds is 7 minutes, which the duration list does not offer, so a result of 420 can
    // come only from the course itself.
    std::vector<std::pair<KUID, std::pair<int32_t, std::vector<TestTrackTrackSection>>>> stored{
        {KUID(7, 1, 0), {420, {{1000.0f, 500.0f, 1.5f}, {3000.0f, 0.0f, -2.0f}}}}};
    std::vector<std::string> notices;
    int closes = 0;
};

struct NewTestResult
{
    KUID course;
    int32_t duration = 0;
    std::vector<TestTrackTrackSection> sections;
};

class NewTestDialogTest : public ::testing::Test
{
protected:
    NewTestDialogTest()
        : dialog(services, [this](DlgNewTestTrackTest& d) {
              ++called;
              d.GetResult(result.course, result.duration, result.sections);
          }, 40.0f)
    {
        dialog.SetPaneHeight(150.0f);
    }
    NewTestFakes services;
    NewTestResult result;
    int called = 0;
    // Declared last: it is built with a reference to services and its callback writes result and
    // called, so those must exist first and outlive it.
    DlgNewTestTrackTest dialog;
};

TEST_F(NewTestDialogTest, StartsCustomAtTenMinutesWithoutRowsAndRefusesOK)
{
    ASSERT_EQ(dialog.GetTypes().size(), 3u);
    EXPECT_EQ(dialog.GetTypes()[0].text, "$testtrack_dlg_new_scenario_custom");
    EXPECT_EQ(dialog.GetTypes()[1].text, "Hill");
    EXPECT_EQ(dialog.GetSelectedType(), 0);
    ASSERT_EQ(dialog.GetDurations().size(), 12u);
    EXPECT_EQ(dialog.GetDurations()[0].text, "5 minutes");
    EXPECT_EQ(dialog.GetDurations()[11].value, 60);
    EXPECT_EQ(dialog.GetDurations()[size_t(dialog.GetSelectedDuration())].value, 10);
    EXPECT_EQ(dialog.GetRowCount(), 0u);
    EXPECT_FLOAT_EQ(dialog.GetAddTop(), 46.0f);

    dialog.OnChildEvent("VW_L", DlgNewTestTrackTest::kClick);
    EXPECT_EQ(services.notices, std::vector<std::string>{"$testtrack_dlg_new_no_sections"});
    EXPECT_EQ(called, 0);
    EXPECT_EQ(services.closes, 0);
}

TEST_F(NewTestDialogTest, AddedRowsShowDefaultsSeventyApartAndScrollToTheEnd)
{
    dialog.OnChildEvent("ADDS", DlgNewTestTrackTest::kClick);
    dialog.OnChildEvent("ADDS", DlgNewTestTrackTest::kClick);
    dialog.OnChildEvent("ADDS", DlgNewTestTrackTest::kClick);
    ASSERT_EQ(dialog.GetRowCount(), 3u);
    EXPECT_EQ(dialog.GetRow(0).length.GetText(), "2000");
    EXPECT_EQ(dialog.GetRow(0).curve.GetText(), "0");
    EXPECT_EQ(dialog.GetRow(0).gradient.GetText(), "0.00");
    EXPECT_FLOAT_EQ(dialog.GetRow(0).top, 46.0f);
    EXPECT_FLOAT_EQ(dialog.GetRow(1).top, 116.0f);
    EXPECT_FLOAT_EQ(dialog.GetRow(2).top, 186.0f);
    // The button follows the rows at 46 + 3 * 70 = 256; 24 more for the button gives a content
    // height of 280, and the 150 pane leaves 130 to scroll.
    EXPECT_FLOAT_EQ(dialog.GetAddTop(), 256.0f);
    EXPECT_FLOAT_EQ(dialog.GetContentHeight(), 280.0f);
    EXPECT_FLOAT_EQ(dialog.GetScroll(), 280.0f - 150.0f);
}

// The done-means: typed values out of range come back at their limits.
TEST_F(NewTestDialogTest, OKClampsEntriesAndStartsTheTest)
{
    // Each case types one entry into a fresh dialog, so the other two must keep the defaults 2000,
    // 0 and 0. An empty length ends at the lower limit of 10, and -3.456, being in range, is only
    // rounded to two decimals.
    struct NewTestCase
    {
        const char* entry;
        const char* text;
        float length, curve, gradient;
    } cases[] = {
        {"LNGT", "5", 10.0f, 0.0f, 0.0f},          {"INCL", "150", 2000.0f, 0.0f, 100.0f},
        {"LNGT", "25000", 20000.0f, 0.0f, 0.0f},   {"CURV", "-60000", 2000.0f, -50000.0f, 0.0f},
        {"INCL", "-3.456", 2000.0f, 0.0f, -3.46f}, {"LNGT", "", 10.0f, 0.0f, 0.0f},
    };
    for (const NewTestCase& c : cases) {
        NewTestFakes fresh;
        NewTestResult out;
        DlgNewTestTrackTest d(fresh, [&out](DlgNewTestTrackTest& dd) { dd.GetResult(out.course, out.duration, out.sections); });
        d.OnChildEvent("ADDS", DlgNewTestTrackTest::kClick);
        d.Type(0, c.entry, c.text);
        d.OnChildEvent("VW_L", DlgNewTestTrackTest::kClick);
        SCOPED_TRACE(std::string(c.entry) + " " + c.text);
        ASSERT_EQ(out.sections.size(), 1u);
        EXPECT_FLOAT_EQ(out.sections[0].length, c.length);
        EXPECT_FLOAT_EQ(out.sections[0].curveRadius, c.curve);
        EXPECT_FLOAT_EQ(out.sections[0].gradient, c.gradient);
        EXPECT_TRUE(out.course.IsNull());
        EXPECT_EQ(out.duration, 600);
        EXPECT_EQ(fresh.closes, 1);
    }
}

TEST_F(NewTestDialogTest, AStoredCourseGivesItsOwnDurationUntilARowIsEdited)
{
    dialog.PickType(1);
    EXPECT_EQ(dialog.GetChosenCourse(), KUID(7, 1, 0));
    EXPECT_EQ(dialog.GetSelectedType(), 1);
    ASSERT_EQ(dialog.GetRowCount(), 2u);
    EXPECT_EQ(dialog.GetRow(0).curve.GetText(), "500");
    EXPECT_EQ(dialog.GetRow(1).gradient.GetText(), "-2.00");
    // Two rows need 46 + 140 + 24 = 210, which is 60 more than the pane, yet choosing a course
    // stays at the top where adding a row would scroll to the end.
    EXPECT_FLOAT_EQ(dialog.GetScroll(), 0.0f);

    dialog.OnChildEvent("VW_L", DlgNewTestTrackTest::kClick);
    ASSERT_EQ(called, 1);
    EXPECT_EQ(result.course, KUID(7, 1, 0));
    EXPECT_EQ(result.duration, 420);
    ASSERT_EQ(result.sections.size(), 2u);
    EXPECT_FLOAT_EQ(result.sections[1].length, 3000.0f);

    // One edit drops the course but keeps both rows; from here the duration comes from the list,
    // and the course's 420 seconds no longer count.
    dialog.Type(1, "LNGT", "1234");
    EXPECT_TRUE(dialog.GetChosenCourse().IsNull());
    EXPECT_EQ(dialog.GetSelectedType(), 0);
    EXPECT_EQ(dialog.GetRowCount(), 2u);
    dialog.OnChildEvent("VW_L", DlgNewTestTrackTest::kClick);
    EXPECT_TRUE(result.course.IsNull());
    EXPECT_EQ(result.duration, dialog.GetDurations()[size_t(dialog.GetSelectedDuration())].value * 60);
    ASSERT_EQ(result.sections.size(), 2u);
    EXPECT_FLOAT_EQ(result.sections[1].length, 1234.0f);
}

TEST_F(NewTestDialogTest, ACourseWhoseSpecIsGoneLeavesTheDialogClearedAndCustom)
{
    dialog.OnChildEvent("ADDS", DlgNewTestTrackTest::kClick);
    dialog.PickType(2);
    EXPECT_TRUE(dialog.GetChosenCourse().IsNull());
    EXPECT_EQ(dialog.GetRowCount(), 0u);

    // A chosen course that goes away before OK falls back to the rows.
    dialog.SelectCourse(KUID(7, 1, 0));
    // With the store emptied after the choice, GetCourse fails at OK: the sections come from the
    // rows already filled in, while the chosen KUID is still reported.
    services.stored.clear();
    dialog.OnChildEvent("VW_L", DlgNewTestTrackTest::kClick);
    EXPECT_EQ(result.course, KUID(7, 1, 0));
    EXPECT_EQ(result.sections.size(), 2u);
    // The course's 7 minutes matched no entry's text: the first entry.
    EXPECT_EQ(result.duration, 300);
}

TEST_F(NewTestDialogTest, FillCustomSelectsTheBestMatchingDuration)
{
    // 750 seconds is 12.5 minutes, which has no entry and must settle on 10; the others match an
    // entry exactly, as 1500 / 60 = 25.
    struct NewTestCase
    {
        float seconds;
        int32_t minutes;
    } cases[] = {{600.0f, 10}, {750.0f, 10}, {1500.0f, 25}, {3600.0f, 60}, {300.0f, 5}};
    for (const NewTestCase& c : cases) {
        NewTestFakes fresh;
        NewTestResult out;
        DlgNewTestTrackTest d(fresh, [&out](DlgNewTestTrackTest& dd) { dd.GetResult(out.course, out.duration, out.sections); });
        d.FillCustom(c.seconds, {{100.0f, 0.0f, 0.0f}});
        d.OnChildEvent("VW_L", DlgNewTestTrackTest::kClick);
        EXPECT_EQ(out.duration, c.minutes * 60) << c.seconds;
    }
}

TEST_F(NewTestDialogTest, RemovingRowsRelaysThemAndIgnoresStrangers)
{
    dialog.OnChildEvent("ADDS", DlgNewTestTrackTest::kClick);
    dialog.OnChildEvent("ADDS", DlgNewTestTrackTest::kClick);
    // Marks the second row to show which one survives: removing row 0 moves it to index 0 with its
    // text kept and its top back from 116 to 46.
    dialog.Type(1, "LNGT", "777");
    dialog.ClickRemove(0);
    ASSERT_EQ(dialog.GetRowCount(), 1u);
    EXPECT_EQ(dialog.GetRow(0).length.GetText(), "777");
    EXPECT_FLOAT_EQ(dialog.GetRow(0).top, 46.0f);
    // The last argument tells which row the click came from; 999 belongs to none, so nothing may
    // be removed.
    dialog.OnChildEvent("REMS", DlgNewTestTrackTest::kClick, 999);
    EXPECT_EQ(dialog.GetRowCount(), 1u);
    dialog.ClickRemove(0);
    EXPECT_EQ(dialog.GetRowCount(), 0u);
    EXPECT_FLOAT_EQ(dialog.GetAddTop(), 46.0f);

    dialog.OnChildEvent("VW_R", DlgNewTestTrackTest::kClick);
    EXPECT_EQ(services.closes, 1);
    EXPECT_EQ(called, 0);
}

} // namespace
