/*
 * Checks keyboard navigation in dialogs: Tab order, arrow keys within a group, Enter and Escape as
 * commands, and which messages IsDialogMessageW takes. A fixture builds one dialog with a mix of
 * reachable and unreachable controls and hooks the recorder to answer WM_GETDLGCODE. Tests then
 * either ask the GetNextDlg functions directly or type keys through the driver and pump them with
 * the dialog as argument. Results are read from the focus and from the recorded messages, so
 * several tests clear the recorder after setting the focus.
 */
#include <gtest/gtest.h>

#include "Win32TestSupport.h"

using win32test::Kinds;
using win32test::Pump;
using win32test::Record;
using win32test::Recorder;
using win32test::Win32Test;

namespace {

// Tab stops in walking order are e1, p1, p2 and e2. The label, the disabled control and the hidden
// one stand between e1 and the panel to show that they are passed over.
class DialogNavigation : public Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        dialog = TopLevel(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
        // Creation order is z-order and so tab order.
        e1 = Child(dialog, 10, 0, 0, 50, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        label = Child(dialog, 11, 0, 30, 50, 20);
        disabled = Child(dialog, 12, 0, 60, 50, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED);
        hidden = Child(dialog, 13, 0, 90, 50, 20, WS_CHILD | WS_TABSTOP);
        panel = Child(dialog, 14, 100, 0, 200, 200, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT);
        p1 = Child(panel, 20, 0, 0, 50, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        p2 = Child(panel, 21, 0, 30, 50, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        e2 = Child(dialog, 15, 0, 120, 50, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        // Returning nullopt leaves a message to its normal handling. The hook captures this and
        // reads wantsTab at each call, so a test can create that control after SetUp and still
        // have it answer.
        Recorder::Get().SetHook([this](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (msg != WM_GETDLGCODE)
                return std::nullopt;
            if (hwnd == e1)
                return DLGC_HASSETSEL | DLGC_WANTCHARS;
            if (hwnd == wantsTab)
                return DLGC_WANTTAB | DLGC_WANTCHARS;
            return 0;
        });
        // Drains what creating the windows queued, so that tests start with their own input.
        Pump();
    }

    // Shift is pressed before Tab and released after it, and the dialog is pumped once all the key
    // events have been issued.
    void Tab(bool shift)
    {
        if (shift)
            driver_->PressKey(VK_SHIFT);
        driver_->TypeKey(VK_TAB);
        if (shift)
            driver_->ReleaseKey(VK_SHIFT);
        Pump(dialog);
    }

    HWND dialog = nullptr, e1 = nullptr, label = nullptr, disabled = nullptr, hidden = nullptr;
    HWND panel = nullptr, p1 = nullptr, p2 = nullptr, e2 = nullptr, wantsTab = nullptr;
};

} // namespace

TEST_F(DialogNavigation, TabAndShiftTabWalkTheTabStopsInOppositeDirections)
{
    SetFocus(e1);
    std::vector<HWND> forward;
    for (int i = 0; i < 4; ++i) {
        // Starting on e1, the fourth step wraps from e2 back to e1.
        Tab(false);
        forward.push_back(GetFocus());
    }
    // Skipped: the label (no tab stop), the disabled and the hidden control; the
    // control parent stands for its children.
    EXPECT_EQ(forward, (std::vector<HWND>{p1, p2, e2, e1}));
    std::vector<HWND> backward;
    // The forward walk ended on e1, so the first backward step wraps to e2.
    for (int i = 0; i < 4; ++i) {
        Tab(true);
        backward.push_back(GetFocus());
    }
    EXPECT_EQ(backward, (std::vector<HWND>{e2, p2, p1, e1}));
    // A control that has a selection gets all its text selected when tabbed to.
    auto selections = Recorder::Get().Of({EM_SETSEL}, e1);
    // One for each walk's arrival at e1; the SetFocus at the start adds none. The values 0 and -1
    // select from the start to the end of the text.
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0].wParam, 0u);
    EXPECT_EQ(selections[0].lParam, -1);
    // Tab keys were consumed: no control saw them.
    EXPECT_TRUE(Recorder::Get().Of({WM_CHAR}).empty());
}

TEST_F(DialogNavigation, AControlAskingForTabReceivesIt)
{
    // Set before the focus and the key, so the hook already claims Tab for this control when the
    // dialog asks.
    wantsTab = Child(dialog, 30, 0, 150, 50, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    SetFocus(wantsTab);
    Recorder::Get().Clear();
    Tab(false);
    EXPECT_EQ(GetFocus(), wantsTab);
    auto keys = Recorder::Get().Of({WM_KEYDOWN, WM_CHAR}, wantsTab);
    // The unclaimed key would move the focus. Here it is translated and dispatched instead, so
    // WM_CHAR follows WM_KEYDOWN.
    ASSERT_EQ(Kinds(keys), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
    EXPECT_EQ(keys[0].wParam, VK_TAB);
    EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>(u'\t'));
    // The dialog code question carries the key and the message itself.
    auto asked = Recorder::Get().Of({WM_GETDLGCODE}, wantsTab);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].wParam, VK_TAB);
    EXPECT_NE(asked[0].lParam, 0);
}

TEST_F(DialogNavigation, NextTabItemFromNothingFromTheDialogAndWithoutStops)
{
    struct Case
    {
        HWND from;
        BOOL previous;
        HWND expected;
    };
    // A null start gives the first stop, or the last one backwards. A start that is no stop itself
    // still marks a place: from the label the search passes the disabled and hidden controls and
    // reaches p1. From the panel it goes inside, to p1 forwards and p2 backwards.
    const Case cases[] = {
        {nullptr, FALSE, e1}, {nullptr, TRUE, e2}, {dialog, FALSE, e1}, {e2, FALSE, e1}, {e1, TRUE, e2},
        {label, FALSE, p1},   {panel, FALSE, p1},  {panel, TRUE, p2},   {p2, TRUE, p1},  {hidden, FALSE, p1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetNextDlgTabItem(dialog, c.from, c.previous), c.expected)
            << "from " << c.from << (c.previous ? " backwards" : " forwards");
    }
    HWND bare = TopLevel(0, 0, 10, 10, WS_POPUP);
    Child(bare, 1, 0, 0, 5, 5);
    // With no tab stop to find, the search ends with null instead of circling forever.
    EXPECT_EQ(GetNextDlgTabItem(bare, nullptr, FALSE), nullptr);
    // The only tab stop comes back to itself.
    HWND single = TopLevel(0, 0, 10, 10, WS_POPUP);
    HWND only = Child(single, 1, 0, 0, 5, 5, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    EXPECT_EQ(GetNextDlgTabItem(single, only, FALSE), only);
}

TEST_F(DialogNavigation, EnterAndEscapeBecomeCommands)
{
    // The fixture's hook answers 0 for e2, so that control claims neither Enter nor Escape and the
    // dialog may turn them into commands.
    SetFocus(e2);
    Recorder::Get().Clear();
    driver_->TypeKey(VK_RETURN);
    driver_->TypeKey(VK_ESCAPE);
    Pump(dialog);
    auto commands = Recorder::Get().Of({WM_COMMAND}, dialog);
    ASSERT_EQ(commands.size(), 2u);
    // Without a default button Enter is IDOK with no control window.
    EXPECT_EQ(LOWORD(commands[0].wParam), IDOK);
    EXPECT_EQ(commands[0].lParam, 0);
    EXPECT_EQ(LOWORD(commands[1].wParam), IDCANCEL);

    // With a default button, Enter names it.
    Recorder::Get().SetHook([this](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The low word 15 is the id given to e2 in SetUp and the high word says that a default
        // exists. The command below therefore carries 15 and e2's handle.
        if (hwnd == dialog && msg == DM_GETDEFID)
            return MAKELRESULT(15, DC_HASDEFID);
        return std::nullopt;
    });
    Recorder::Get().Clear();
    driver_->TypeKey(VK_RETURN);
    Pump(dialog);
    commands = Recorder::Get().Of({WM_COMMAND}, dialog);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 15);
    EXPECT_EQ(reinterpret_cast<HWND>(commands[0].lParam), e2);
}

TEST_F(DialogNavigation, ArrowsMoveWithinAGroup)
{
    HWND box = TopLevel(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
    // WS_GROUP opens a group that runs up to the next control with that style, so r1, r2 and r3
    // belong together and other stands alone.
    HWND r1 = Child(box, 1, 0, 0, 10, 10, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP);
    HWND r2 = Child(box, 2, 0, 10, 10, 10);
    HWND r3 = Child(box, 3, 0, 20, 10, 10);
    HWND other = Child(box, 4, 0, 30, 10, 10, WS_CHILD | WS_VISIBLE | WS_GROUP);
    EXPECT_EQ(GetNextDlgGroupItem(box, r1, FALSE), r2);
    EXPECT_EQ(GetNextDlgGroupItem(box, r3, FALSE), r1);
    EXPECT_EQ(GetNextDlgGroupItem(box, r1, TRUE), r3);
    EXPECT_EQ(GetNextDlgGroupItem(box, other, FALSE), other);
    // r3 is the last of its group, so Down wraps to r1 and does not go on to other.
    SetFocus(r3);
    driver_->TypeKey(VK_DOWN);
    Pump(box);
    EXPECT_EQ(GetFocus(), r1);
}

TEST_F(DialogNavigation, MessagesOfOtherWindowsAreNotTheDialogs)
{
    HWND elsewhere = TopLevel(0, 0, 10, 10, WS_POPUP);
    MSG msg{elsewhere, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_FALSE(IsDialogMessageW(dialog, &msg));
    // Not a navigation key, yet IsDialogMessageW dispatches it itself and returns TRUE. A message
    // loop must not dispatch it again, or the control would get it twice.
    MSG mine{e1, WM_USER, 0, 0, 0, {}};
    Recorder::Get().Clear();
    EXPECT_TRUE(IsDialogMessageW(dialog, &mine));
    EXPECT_EQ(Recorder::Get().Of({WM_USER}, e1).size(), 1u);
}
