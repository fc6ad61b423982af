/*
 * Drives buttons and static controls through simulated mouse and key input or direct messages,
 * then reads back their state and the notifications a recorder kept for the parent. Driver input
 * takes effect when messages are pumped, while SendMessageW has acted by the time it returns. The
 * recorder is shared, so several tests clear it just before the steps whose notifications they
 * count.
 */
#include <gtest/gtest.h>

#include "ControlTestSupport.h"

using controltest::ControlTest;
using win32test::Pump;
using win32test::Recorder;

namespace {

class Buttons : public ControlTest
{};

TEST_F(Buttons, ClicksToggleTheAutomaticKindsAndNotifyTheParent)
{
    struct Case
    {
        DWORD style;
        std::vector<LRESULT> checks; // after each of three clicks
    };
    // Every kind here reports each click with BN_CLICKED, but only the automatic ones change their
    // own check. BS_CHECKBOX therefore stays at 0, and a radio button stays at 1 once chosen.
    const Case cases[] = {
        {BS_PUSHBUTTON, {0, 0, 0}}, {BS_CHECKBOX, {0, 0, 0}},        {BS_AUTOCHECKBOX, {1, 0, 1}},
        {BS_AUTO3STATE, {1, 2, 0}}, {BS_AUTORADIOBUTTON, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        HWND button = Make(WC_BUTTONW, c.style | WS_TABSTOP, u"Press");
        Recorder::Get().Clear();
        for (int i = 0; i < 3; ++i) {
            ClickAt(button, 10, 10);
            EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), c.checks[static_cast<size_t>(i)]) << c.style;
        }
        EXPECT_EQ(Commands(button), (std::vector<WORD>{BN_CLICKED, BN_CLICKED, BN_CLICKED})) << c.style;
        EXPECT_EQ(GetCapture(), nullptr);
        // The next button is made at the same default place, so this one has to go before the next
        // click.
        DestroyWindow(button);
    }
}

TEST_F(Buttons, APressReleasedOutsideTheButtonIsNoClick)
{
    HWND button = Make(WC_BUTTONW, BS_AUTOCHECKBOX, u"Box", 10, 10, 100, 20);
    const POINT inside = OnScreen(button, 5, 5);
    driver_->MoveMouse(inside.x, inside.y);
    driver_->PressButton();
    Pump();
    // The capture keeps mouse messages coming to the button after the pointer has left it.
    EXPECT_EQ(GetCapture(), button);
    EXPECT_TRUE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The button is 100 by 20, so this point is well outside it. The pushed state drops while the
    // mouse button is still held.
    driver_->MoveMouse(inside.x + 300, inside.y + 100);
    Pump();
    EXPECT_FALSE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    driver_->ReleaseButton();
    Pump();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(Commands(button).empty());
    EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(Buttons, SpaceClicksTheFocusedButtonAndEnterPressesTheDefaultOne)
{
    HWND box = Make(WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP, u"Box", 10, 10);
    HWND ok = Make(WC_BUTTONW, BS_DEFPUSHBUTTON | WS_TABSTOP, u"OK", 10, 40, 80, 24, IDOK);
    SetFocus(box);
    Recorder::Get().Clear();
    driver_->TypeKey(VK_SPACE);
    Pump(parent);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(Commands(box), std::vector<WORD>{BN_CLICKED});
    // Enter in the dialog goes to the default push button's id.
    driver_->TypeKey(VK_RETURN);
    Pump(parent);
    // The focus is still on the check box; ok gets this command because it is the default button.
    EXPECT_EQ(Commands(ok), std::vector<WORD>{BN_CLICKED});
    EXPECT_EQ(SendMessageW(ok, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
}

TEST_F(Buttons, AutomaticRadioButtonsOfOneGroupExcludeEachOther)
{
    HWND a = Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, u"A", 10, 10);
    HWND b = Make(WC_BUTTONW, BS_AUTORADIOBUTTON, u"B", 10, 40);
    HWND c = Make(WC_BUTTONW, BS_AUTORADIOBUTTON, u"C", 10, 70);
    // WS_GROUP starts a second group here, so D is still checked at the end although A and C were
    // clicked.
    HWND other = Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, u"D", 10, 100);
    SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
    ClickAt(a, 5, 5);
    ClickAt(c, 5, 5);
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Arrows move within the group and choose the button they reach.
    SetFocus(c);
    // Up goes from C to B, the button before it in creation order, and moves both the focus and
    // the check.
    driver_->TypeKey(VK_UP);
    Pump(parent);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(Buttons, CheckStatesStylesAndDialogCodes)
{
    HWND two = Make(WC_BUTTONW, BS_CHECKBOX);
    // A two-state box turns the third state into checked; the push button further down ignores the
    // check altogether.
    SendMessageW(two, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessageW(two, BM_GETCHECK, 0, 0), BST_CHECKED);
    HWND three = Make(WC_BUTTONW, BS_3STATE);
    SendMessageW(three, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessageW(three, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    HWND push = Make(WC_BUTTONW, BS_PUSHBUTTON);
    SendMessageW(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    // A dialog learns from this code which button Enter presses, so the answer has to change with
    // the style.
    SendMessageW(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    HWND group = Make(WC_BUTTONW, BS_GROUPBOX, u"Group");
    EXPECT_EQ(SendMessageW(group, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    // HTTRANSPARENT passes the mouse to the window beneath, so a group box does not take clicks
    // meant for the controls inside it.
    EXPECT_EQ(SendMessageW(group, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    // A disabled button takes no click message.
    EnableWindow(push, FALSE);
    Recorder::Get().Clear();
    SendMessageW(push, BM_CLICK, 0, 0);
    EXPECT_TRUE(Commands(push).empty());
    EnableWindow(push, TRUE);
    // The same message works once the button is enabled, which shows that the silence before came
    // from the disabled state.
    SendMessageW(push, BM_CLICK, 0, 0);
    EXPECT_EQ(Commands(push), std::vector<WORD>{BN_CLICKED});
}

TEST_F(Buttons, FontAndOwnerDrawing)
{
    HWND button = Make(WC_BUTTONW, BS_OWNERDRAW, u"Own");
    HFONT font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(0x1234));
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)), font);
    Recorder::Get().Clear();
    InvalidateRect(button, nullptr, FALSE);
    UpdateWindow(button);
    auto draws = Recorder::Get().Of({WM_DRAWITEM}, parent);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].wParam, 7u);
}

TEST_F(Buttons, StaticTextsPassClicksThroughUnlessTheyNotify)
{
    HWND label = Make(WC_STATICW, SS_LEFT, u"Label");
    HWND notifying = Make(WC_STATICW, SS_NOTIFY, u"Click me", 10, 50);
    EXPECT_EQ(SendMessageW(label, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(SendMessageW(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    EXPECT_EQ(Text(label), u"Label");
    SetWindowTextW(label, u"Changed");
    EXPECT_EQ(Text(label), u"Changed");
    ClickAt(notifying, 3, 3);
    EXPECT_EQ(Commands(notifying), std::vector<WORD>{STN_CLICKED});
    HWND picture = Make(WC_STATICW, SS_BITMAP);
    HANDLE image = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x4321));
    // STM_SETIMAGE answers with the image held before, which is none for a new control.
    EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, 0, reinterpret_cast<LPARAM>(image)), 0);
    EXPECT_EQ(reinterpret_cast<HANDLE>(SendMessageW(picture, STM_GETIMAGE, 0, 0)), image);
}

} // namespace
