/*
 * Drives the message, warning, save and results dialogs without a window system, through a Host
 * that supplies fixed text measures and counts close requests. A test builds a dialog, sends it a
 * button event, a key action or a close, and compares what its callback recorded. Sizes can be
 * worked out by hand from the Host's numbers. Suppressed warnings are kept outside the dialogs and
 * outlive them, so the test that uses them clears them first.
 */
#include "dialogs/DlgMsgBox.h"
#include "dialogs/DlgResults.h"
#include "dialogs/DlgWantSave.h"
#include "dialogs/DlgWarning.h"

#include "results/ResultsLog.h"
#include "state/WorldClock.h"

#include <gtest/gtest.h>

namespace appdialogtests {

// Texts measure 10 px a character (before the dialogs' division by 3), lines are 15 px.
struct Host : DialogHost
{
    int32_t closes = 0;
    std::vector<std::string> bound = {"exit_prompt_save", "exit_prompt_dont_save"};
    std::string Localise(const std::string& key) const override { return key; }
    float MeasureWidestLine(const std::string& text) const override
    {
        size_t widest = 0, run = 0;
        for (char c : text) {
            // A line break starts the count again while the widest run is kept: "one\ntwo\nthree"
            // ends with 5, which measures 50.
            run = c == '\n' ? 0 : run + 1;
            widest = std::max(widest, run);
        }
        return float(widest) * 10.0f;
    }
    float GetLineHeight() const override { return 15.0f; }
    std::vector<std::string> GetBoundCommands(const std::string&, uint32_t mask) const override
    {
        // Commands are reported for mask 2 alone, so a dialog that asks with another mask gets an
        // empty list.
        return mask == 2 ? bound : std::vector<std::string>{};
    }
    void CloseWindow() override { ++closes; }
};

TEST(DlgMsgBox, ButtonSetsAndResults)
{
    struct Case
    {
        uint32_t flags;
        const char* press; // element id or key action
        std::vector<int32_t> results;
    };
    // An empty result list means the box closes without calling back: 0x001 with "BTN1" reports
    // nothing, while 0x121 with the same button reports 1. With flags 0x000 the cancel key also
    // gives 0, and closing a 0x321 box gives 2, apart from both of its buttons.
    const Case cases[] = {
        {0x000, "BTN1", {0}},  {0x000, "std_ok", {0}}, {0x000, "std_cancel", {0}}, {0x001, "BTN1", {}},
        {0x001, "BTN0", {0}},  {0x121, "BTN1", {1}},   {0x321, "std_cancel", {1}}, {0x321, "BTN0", {0}},
        {0x321, "close", {2}}, {0x002, "std_ok", {0}}, {0x102, "std_cancel", {1}},
    };
    for (const Case& c : cases) {
        Host host;
        std::vector<int32_t> results;
        DlgMsgBox box(
            host, "Hello", [&](DlgMsgBox& b) { results.push_back(b.GetResult()); }, c.flags);
        const std::string press = c.press;
        // The table's text picks the way in: "close" calls Close, a "BTN" prefix is a button
        // event, and the rest are key actions.
        if (press == "close")
            box.Close();
        else if (press.rfind("BTN", 0) == 0)
            box.OnChildEvent(press, 1);
        else
            box.OnKeyAction(press);
        EXPECT_EQ(results, c.results) << std::hex << c.flags << " " << press;
        // The window is closed once in every case, including those without a result.
        EXPECT_EQ(host.closes, 1);
        box.Close(); // an already closing box ignores it
        EXPECT_EQ(results.size(), c.results.size());
    }
    Host host;
    // A box with a single button uses button 1 and hides button 0.
    DlgMsgBox ok(host, "x", nullptr, 0);
    EXPECT_FALSE(ok.GetButton(0).visible);
    EXPECT_EQ(ok.GetButton(1).text, "$dlg_msgbox_okay");
}

TEST(DlgMsgBox, SizesToTheMessage)
{
    Host host;
    DlgMsgBox three(host, "one\ntwo\nthree", nullptr, 0x001);
    // Three lines of 15 give 45. The widest line has 5 characters, so 50 px, and a third of that
    // goes into the width.
    EXPECT_FLOAT_EQ(three.GetMessageHeight(), 45.0f);
    EXPECT_FLOAT_EQ(three.GetHeight(), 130.0f + 45.0f);
    EXPECT_FLOAT_EQ(three.GetWidth(), 100.0f + 50.0f / 3.0f + 160.0f);
    // A long single line makes the box taller instead of wider.
    DlgMsgBox wide(host, std::string(90, 'w'), nullptr, 0x001);
    // 90 characters measure 900, and a third is 300. The width is then 100 + 300 without the extra
    // 160 of the box above, while the fixed part of the height grows from 130 to 160.
    EXPECT_FLOAT_EQ(wide.GetHeight(), 160.0f + 15.0f);
    EXPECT_FLOAT_EQ(wide.GetWidth(), 100.0f + 300.0f);
    EXPECT_FLOAT_EQ(wide.GetButton(1).x, wide.GetWidth() - 150.0f);
    DlgMsgBox icon(host, "abc", nullptr, 0x040);
    EXPECT_TRUE(icon.IsIconShown());
    EXPECT_EQ(icon.GetIconImage(), 3);
    EXPECT_FLOAT_EQ(icon.GetMessageX(), 48.0f);
}

TEST(DlgWarning, SuppressedWarningsAnswerAtOnce)
{
    // The suppressed ids are static, so an earlier test or a repeated run could otherwise leave
    // "warn-delete" set.
    DlgWarning::ResetSuppressed();
    Host host;
    std::vector<bool> answers;
    auto record = [&](DlgWarning& w) { answers.push_back(w.IsAccepted()); };
    {
        DlgWarning w(host, "Delete?", record, false, "warn-delete", false);
        EXPECT_TRUE(w.IsDontShowVisible());
        w.OnChildEvent("VW_L", 1); // accepted, box not ticked
    }
    EXPECT_FALSE(DlgWarning::IsSuppressed("warn-delete"));
    {
        DlgWarning w(host, "Delete?", record, false, "warn-delete", false);
        w.SetDontShowTicked(true);
        w.OnChildEvent("VW_R", 1); // cancelling never suppresses
    }
    EXPECT_FALSE(DlgWarning::IsSuppressed("warn-delete"));
    {
        DlgWarning w(host, "Delete?", record, false, "warn-delete", false);
        w.SetDontShowTicked(true);
        w.OnChildEvent("VW_L", 1);
    }
    EXPECT_TRUE(DlgWarning::IsSuppressed("warn-delete"));
    // A suppressed warning calls back as accepted from its constructor and is closed without
    // having been shown.
    DlgWarning later(host, "Delete?", record, false, "warn-delete", false);
    EXPECT_FALSE(later.IsShown());
    EXPECT_TRUE(later.IsClosed());
    // The three entries are the first accept, the accept with the box ticked, and the suppressed
    // warning; the cancel in between added none.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true})) << "a cancel without always-report is silent";
    DlgWarning::ResetSuppressed();
    DlgWarning again(host, "Delete?", record, false, "warn-delete", false);
    EXPECT_TRUE(again.IsShown());
}

TEST(DlgWarning, NoticesAndSizes)
{
    Host host;
    std::vector<bool> answers;
    DlgWarning notice(
        host, "Saved.", [&](DlgWarning& w) { answers.push_back(w.IsAccepted()); }, true, "", false);
    // A notice has no right overlay, yet the right button's event still has to be handled, and it
    // accepts.
    EXPECT_EQ(notice.GetRightOverlay(), DlgWarning::kNone);
    notice.OnChildEvent("VW_R", 1);
    EXPECT_EQ(answers, std::vector<bool>{true}) << "a notice's right button accepts";

    DlgWarning cancelled(
        host, "Sure?", [&](DlgWarning& w) { answers.push_back(w.IsAccepted()); }, false, "", true);
    cancelled.OnChildEvent("VW_R", 1);
    EXPECT_EQ(answers.back(), false) << "always-report tells of the cancel";

    // 12 characters measure 120, a third of which is 40. The next box gets 60 + 150 = 210; the
    // same sum here would be 190, so the minimum of 200 applies.
    DlgWarning narrow(host, std::string(12, 'n'), nullptr, false, "", false); // 40 wide
    EXPECT_FLOAT_EQ(narrow.GetWidth(), 200.0f);
    DlgWarning sixty(host, std::string(18, 'n'), nullptr, false, "", false); // 60 wide
    EXPECT_FLOAT_EQ(sixty.GetWidth(), 210.0f);
    EXPECT_FLOAT_EQ(sixty.GetHeight(), 175.0f);
    DlgWarning empty(host, "", nullptr, false, "id", false);
    // An empty text still takes one line of 15, and having an id adds 20 to the height, compared
    // with the 175 of the box without one.
    EXPECT_FLOAT_EQ(empty.GetHeight(), 15.0f + 160.0f + 20.0f);
}

TEST(DlgWantSave, AnswersAndTheWorldPause)
{
    struct Case
    {
        const char* press;
        int32_t result;
    };
    // Results are 0 for save, 1 for cancel and 2 for leaving without saving. Closing the window
    // counts as a cancel, so it must not give 2.
    const Case cases[] = {{"SAVE", 0}, {"DONT", 2}, {"CNCL", 1}, {"exit_prompt_save", 0}, {"exit_prompt_dont_save", 2},
                          {"close", 1}};
    for (const Case& c : cases) {
        Host host;
        WorldClock clock(nullptr);
        std::vector<int32_t> results;
        {
            // The inner block destroys the prompt before the last checks: the clock must run again
            // by then, and a second report from the destructor would show up in the results, which
            // live outside the block.
            DlgWantSave prompt(
                host, &clock, "Save first?", [&](DlgWantSave& d) { results.push_back(d.GetResult()); }, true);
            EXPECT_TRUE(clock.IsPaused());
            EXPECT_FALSE(prompt.QueryClose());
            const std::string press = c.press;
            if (press == "close")
                prompt.Close();
            else if (press.rfind("exit_", 0) == 0)
                prompt.OnKeyAction(press);
            else
                prompt.OnChildEvent(press, 1);
            // QueryClose refuses while there is no answer and afterwards agrees for result 2
            // alone; after save or cancel it still refuses.
            EXPECT_EQ(prompt.QueryClose(), c.result == 2);
        }
        EXPECT_EQ(results, std::vector<int32_t>{c.result}) << c.press;
        EXPECT_FALSE(clock.IsPaused());
    }

    // Without saving, and with "DONT" hidden, the answer is save or cancel.
    Host host;
    host.bound = {"exit_prompt_save"};
    DlgWantSave prompt(host, nullptr, "Leave?", nullptr, false);
    EXPECT_EQ(prompt.GetLayout(), "DlgNoSave.txt");
    EXPECT_EQ(prompt.GetBoundActions(), std::vector<std::string>{"exit_prompt_save"});
    prompt.SetDontSaveVisible(false);
    // Hiding the button has to disable both ways to the answer, the button event and the bound
    // key.
    prompt.OnChildEvent("DONT", 1);
    prompt.OnKeyAction("exit_prompt_dont_save");
    EXPECT_FALSE(prompt.IsClosed());
    prompt.OnChildEvent("SAVE", 1); // not offered
    EXPECT_FALSE(prompt.IsClosed());
}

TEST(DlgResults, ListsTheLogAndReportsAcceptance)
{
    Host host;
    ResultsLog log;
    log.AddMessage(3, "Missing texture");
    log.AddMessage(2, "Old format");
    log.AddMessage(1, "Checked 4 assets");
    std::vector<bool> answers;
    DlgResults d(
        host, "Line one\nLine two\nLine three", log, [&](DlgResults& r) { answers.push_back(r.IsAccepted()); }, 3,
        false);
    // Building the dialog is enough to mark the log as read; no button is needed.
    EXPECT_TRUE(log.IsRead());
    // Lines keep the order of adding. Levels 3 and 2 get a localised prefix, and level 1 is shown
    // as it is.
    EXPECT_EQ(d.GetLines(), (std::vector<std::string>{"$generic_results_error: Missing texture",
                                                      "$generic_results_warning: Old format", "Checked 4 assets"}));
    EXPECT_FLOAT_EQ(d.GetListOffset(), 28.0f);
    EXPECT_FLOAT_EQ(d.GetListHeight(), 132.0f);
    EXPECT_EQ(d.GetRightOverlay(), 0);
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(answers, std::vector<bool>{false}) << "nothing to accept";

    DlgResults a(
        host, "T", log, [&](DlgResults& r) { answers.push_back(r.IsAccepted()); }, 1, true);
    // With the last argument true there is something to accept: the right button gets an overlay
    // and reports true, while the left one reports false.
    EXPECT_EQ(a.GetRightOverlay(), 7);
    a.OnChildEvent("VW_L", 1);
    DlgResults b(
        host, "T", log, [&](DlgResults& r) { answers.push_back(r.IsAccepted()); }, 1, true);
    b.OnChildEvent("VW_R", 1);
    EXPECT_EQ(answers, (std::vector<bool>{false, true, false}));
}

} // namespace appdialogtests
