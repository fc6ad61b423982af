/*
 * Tests the script exception dialog and the motion of a sliding notice without real windows or a
 * clock. The dialog reads its rows from a fake log, reports to a fake host, and is driven by
 * element ids and event codes. The notice is moved by passing times to Advance() and OnPointer(),
 * so phases and positions can be checked exactly at their limits.
 */
#include "exceptions/DlgException.h"
#include "notification/NotificationMotion.h"

#include <gtest/gtest.h>

#include <memory>

namespace exceptionnotificationtests {

// Texts come back as their keys and sizes follow from simple arithmetic: "bad index" has 9
// characters and measures 90.
struct Host : DialogHost
{
    int32_t closes = 0;
    std::string Localise(const std::string& key) const override { return key; }
    float MeasureWidestLine(const std::string& text) const override { return float(text.size()) * 10.0f; }
    float GetLineHeight() const override { return 15.0f; }
    std::vector<std::string> GetBoundCommands(const std::string&, uint32_t) const override { return {}; }
    void CloseWindow() override { ++closes; }
};

struct Log : ScriptExceptionSource
{
    std::vector<ScriptExceptionRecord> records;
    int32_t opened = 0, closed = 0;
    bool open = false;
    // Returns a copy, so a later change to the log shows only to a dialog that asks again.
    std::vector<ScriptExceptionRecord> GetExceptionRecords() override { return records; }
    void SetExceptionDialogOpen(bool on) override
    {
        // Counts both directions besides keeping the state, so a second opening or closing report
        // would show.
        open = on;
        (on ? opened : closed) += 1;
    }
};

TEST(DlgException, RowsCountRepeatsUpToTenThousand)
{
    // The values sit on both sides of the limits: a count up to 1 shows no number, 2 to 10000 show
    // it, and from 10001 on the label stays ">10000".
    const std::pair<int32_t, const char*> cases[] = {
        {0, "bad index"},           {1, "bad index"},           {2, "bad index (2)"},
        {10000, "bad index (10000)"}, {10001, "bad index (>10000)"}, {2000000000, "bad index (>10000)"},
    };
    for (const auto& [count, label] : cases)
        EXPECT_EQ(label, DlgException::RowLabel(ScriptExceptionRecord{"bad index", "", count})) << count;
}

TEST(DlgException, ListsTheLogAndShowsDetailsOfTheSelectionOrTheFirst)
{
    Host host;
    Log log;
    log.records = {{"null object", "at line 12", 1}, {"bad index", "at line 40", 10001}, {"stack", "deep", 3}};
    bool told = false;
    {
        // The inner block ends the dialog's life before the final checks, as the callback and the
        // closing report belong to its destruction.
        DlgException dialog(host, log, [&] { told = true; });
        EXPECT_TRUE(log.open);
        ASSERT_EQ(3u, dialog.GetRows().size());
        EXPECT_EQ("null object", dialog.GetRows()[0].label);
        EXPECT_EQ("bad index (>10000)", dialog.GetRows()[1].label);
        EXPECT_EQ("stack (3)", dialog.GetRows()[2].label);
        // The row's value is its place in the log, 2 for the third record.
        EXPECT_EQ(2, dialog.GetRows()[2].value);
        EXPECT_TRUE(dialog.IsListVisible());
        EXPECT_FALSE(dialog.IsTextVisible());
        EXPECT_FALSE(dialog.IsBackEnabled());

        dialog.OnChildEvent("MORE", 1); // nothing selected: the first
        // Title, an empty line, then the details. The repeat count is left out, as the second
        // record shows further down.
        EXPECT_EQ("null object\r\n\r\nat line 12", dialog.GetText());
        EXPECT_FALSE(dialog.IsListVisible());
        EXPECT_TRUE(dialog.IsTextVisible());
        EXPECT_TRUE(dialog.IsBackEnabled());
        EXPECT_FALSE(dialog.IsMoreEnabled());

        dialog.OnChildEvent("BACK", 1);
        EXPECT_TRUE(dialog.IsListVisible());
        EXPECT_FALSE(dialog.IsTextVisible());
        EXPECT_FALSE(dialog.IsBackEnabled());
        EXPECT_TRUE(dialog.IsMoreEnabled());

        // Selecting alone keeps the list on view; event 3 on the list then acts like MORE.
        dialog.Select(1);
        dialog.OnChildEvent("LIST", 3); // a double click
        EXPECT_EQ("bad index\r\n\r\nat line 40", dialog.GetText());
        dialog.OnChildEvent("BACK", 1);
        dialog.OnChildEvent("LIST", 1); // a single click only selects
        EXPECT_TRUE(dialog.IsListVisible());

        dialog.OnChildEvent("CLOS", 1);
        EXPECT_TRUE(dialog.IsClosed());
        EXPECT_EQ(1, host.closes);
        // A second press must not ask the host to close again.
        dialog.OnChildEvent("CLOS", 1);
        EXPECT_EQ(1, host.closes);
        // Closing is not the end of the dialog: the callback waits for the destructor.
        EXPECT_FALSE(told);
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(log.open);
    EXPECT_EQ(1, log.opened);
    EXPECT_EQ(1, log.closed);
}

TEST(DlgException, AnEmptyLogKeepsTheTextAndAShrunkLogShowsItsFirst)
{
    Host host;
    Log log;
    DlgException empty(host, log, nullptr);
    EXPECT_TRUE(empty.GetRows().empty());
    // The view changes to the text even though there is nothing to show in it.
    empty.OnChildEvent("MORE", 1);
    EXPECT_EQ("", empty.GetText());
    EXPECT_TRUE(empty.IsTextVisible());

    log.records = {{"a", "1", 1}, {"b", "2", 1}};
    DlgException dialog(host, log, nullptr);
    // Row 1 is valid when selected and gone when MORE is pressed, so the dialog must fall back to
    // the first record instead of reading past the end.
    dialog.Select(1);
    log.records.resize(1); // cleared in between
    dialog.OnChildEvent("MORE", 1);
    EXPECT_EQ("a\r\n\r\n1", dialog.GetText());
}

// The two places are 400 wide and 22 high, the second exactly one height below the first.
const NoticeRect kStart{100, 28, 500, 50};
const NoticeRect kEnd{100, 50, 500, 72};

// Made at 100, the notice slides in for 0.5 s, holds for 5 s and slides out for 1 s, so the phases
// change at 100.5 and 105.5 and it closes at 106.5. A limit already belongs to the next phase.
TEST(NotificationMotion, AFiveSecondHoldClosesAtSixAndAHalfSeconds)
{
    int32_t closes = 0;
    NotificationMotion notice(kStart, kEnd, 5.0f, 100.0);
    notice.closeCallback = [&] { ++closes; };
    const std::pair<double, NotificationMotion::Phase> steps[] = {
        {100.25, NotificationMotion::kSlidingIn}, {100.5, NotificationMotion::kHolding},
        {105.49, NotificationMotion::kHolding},   {105.5, NotificationMotion::kSlidingOut},
        {106.49, NotificationMotion::kSlidingOut},
    };
    for (const auto& [at, phase] : steps) {
        notice.Advance(at);
        EXPECT_EQ(phase, notice.GetPhase()) << at;
        EXPECT_FALSE(notice.IsClosed()) << at;
    }
    notice.Advance(106.5);
    EXPECT_TRUE(notice.IsClosed());
    EXPECT_EQ(1, closes);
    // Neither later time nor Close() runs the callback again.
    notice.Advance(107.0);
    notice.Close();
    EXPECT_EQ(1, closes);
}

TEST(NotificationMotion, SlidesEdgeByEdgeAndAMoveHalfWayOutReturnsInAQuarterSecond)
{
    NotificationMotion notice(kStart, kEnd, 5.0f, 0.0);
    // Half of the 0.5 s slide: the top is at 28 + 22 / 2 = 39.
    notice.Advance(0.25);
    EXPECT_EQ((NoticeRect{100, 39, 500, 61}), notice.GetRect());
    notice.Advance(0.5);
    EXPECT_EQ(kEnd, notice.GetRect());
    // The hold now ends at 3 + 5 = 8 s, not at 5.5.
    notice.OnPointer(3.0, 0); // a move restarts the hold
    notice.Advance(5.5);
    EXPECT_EQ(NotificationMotion::kHolding, notice.GetPhase());
    notice.Advance(8.0);
    EXPECT_EQ(NotificationMotion::kSlidingOut, notice.GetPhase());
    notice.Advance(8.5);
    EXPECT_EQ((NoticeRect{100, 39, 500, 61}), notice.GetRect()); // half-way out
    // Half of the way is left and a full slide in takes 0.5 s, so the return needs 0.25 s and ends
    // at 8.75.
    notice.OnPointer(8.5, 0);
    EXPECT_EQ(NotificationMotion::kSlidingIn, notice.GetPhase());
    EXPECT_DOUBLE_EQ(8.75, notice.GetPhaseEnd());
    // 0.1 of 0.25 s is 0.4 of the way, which puts the top at 39 + 4.4 = 43.4.
    notice.Advance(8.6);
    EXPECT_FLOAT_EQ(39.0f + 11.0f * 0.4f, notice.GetRect().top); // on from where it was, twice as fast
    notice.Advance(8.75);
    EXPECT_EQ(kEnd, notice.GetRect());
    EXPECT_EQ(NotificationMotion::kHolding, notice.GetPhase());
}

TEST(NotificationMotion, AClickRunsTheCallbackAndCloses)
{
    std::vector<std::string> calls;
    NotificationMotion notice(kStart, kEnd, 5.0f, 0.0);
    notice.clickCallback = [&] { calls.push_back("click"); };
    notice.closeCallback = [&] { calls.push_back("close"); };
    // The second argument tells a click (1) from a move (0). The click's callback runs before the
    // closing one.
    notice.OnPointer(0.1, 1);
    EXPECT_TRUE(notice.IsClosed());
    EXPECT_EQ((std::vector<std::string>{"click", "close"}), calls);
    // A closed notice ignores clicks, so the count stays at 2.
    notice.OnPointer(0.2, 1);
    EXPECT_EQ(2u, calls.size());
}

TEST(NotificationMotion, NothingAboveTheMenuBarsBottomEdgeIsDrawn)
{
    struct Case
    {
        NoticeRect notice;
        bool bar;
        float bottom;
        NoticeRect clip;
    };
    // The clip is relative to the notice, and its top is the part hidden by the bar: 50 - 28 = 22
    // hides all, 50 - 39 = 11 half. Below the bar it stays at 0 instead of going negative, and
    // without a bar nothing is cut.
    const Case cases[] = {
        {kStart, true, 50, {0, 22, 400, 22}},   // still under the bar
        {{100, 39, 500, 61}, true, 50, {0, 11, 400, 22}},
        {kEnd, true, 50, {0, 0, 400, 22}},
        {{100, 80, 500, 102}, true, 50, {0, 0, 400, 22}},
        {kStart, false, 50, {0, 0, 400, 22}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.clip, NotificationMotion::DrawClip(c.notice, c.bar, c.bottom)) << c.notice.top;
}

} // namespace exceptionnotificationtests
