/*
 * Checks menus that stand apart from a bar, and accelerator tables. The first test edits a small
 * menu tree through the menu functions without any window. The fixture's tests open that tree with
 * TrackPopupMenu over a focused owner window; the call runs its own loop until the menu closes, so
 * mouse and key input has to be queued before it. The outcome is then read from the return value,
 * from a message posted to the owner, or from the recorder's list of what the owner received.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Win32TestSupport.h"
#include "menus/PopupLayout.h"

using win32test::Pump;
using win32test::Record;
using win32test::Recorder;
using win32test::Win32Test;

namespace {

constexpr UINT kOpen = 101, kSave = 102, kExit = 103, kAlpha = 201, kBeta = 202, kOff = 104;

struct TestMenu
{
    HMENU popup = nullptr;
    HMENU more = nullptr;
};

// Positions in the result are 0 Open, 1 Save, 2 the separator, 3 the grayed item, 4 the submenu
// and 5 Exit; the tests count on them. Once appended, the submenu belongs to the pop-up, so the
// caller destroys only the pop-up.
TestMenu Build()
{
    TestMenu m;
    m.more = CreatePopupMenu();
    AppendMenuW(m.more, MF_STRING, kAlpha, u"&Alpha");
    AppendMenuW(m.more, MF_STRING, kBeta, u"&Beta");
    m.popup = CreatePopupMenu();
    AppendMenuW(m.popup, MF_STRING, kOpen, u"&Open\tCtrl+O");
    // A doubled ampersand stands for a literal one, so this item has no mnemonic.
    AppendMenuW(m.popup, MF_STRING, kSave, u"Save && Quit");
    AppendMenuW(m.popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m.popup, MF_STRING | MF_GRAYED, kOff, u"&Disabled");
    AppendMenuW(m.popup, MF_POPUP, reinterpret_cast<UINT_PTR>(m.more), u"&More");
    AppendMenuW(m.popup, MF_STRING, kExit, u"E&xit");
    return m;
}

} // namespace

TEST(Menus, ItemsAreBuiltReadAndChanged)
{
    TestMenu m = Build();
    EXPECT_EQ(GetMenuItemCount(m.popup), 6);
    EXPECT_EQ(GetMenuItemID(m.popup, 1), kSave);
    EXPECT_EQ(GetSubMenu(m.popup, 4), m.more);
    // An entry that opens a submenu has no command identifier, and the call answers -1, which is
    // 0xFFFFFFFF as a UINT.
    EXPECT_EQ(GetMenuItemID(m.popup, 4), 0xFFFFFFFFu);
    WCHAR text[32];
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_FTYPE;
    info.dwTypeData = text;
    // The buffer's size in characters, not bytes.
    info.cch = 32;
    ASSERT_TRUE(GetMenuItemInfoW(m.popup, 3, TRUE, &info));
    EXPECT_EQ(std::u16string(text), u"&Disabled");
    EXPECT_EQ(info.wID, kOff);
    EXPECT_EQ(info.fState & MFS_GRAYED, MF_GRAYED);
    info.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(m.popup, 2, TRUE, &info));
    EXPECT_EQ(info.fType, MFT_SEPARATOR);
    // By command, even inside a submenu.
    info.fMask = MIIM_STATE;
    info.fState = MFS_CHECKED;
    // FALSE makes the second argument a command identifier, and the search goes down into
    // submenus: the check mark is set through the pop-up but read back from the submenu's position
    // 1.
    ASSERT_TRUE(SetMenuItemInfoW(m.popup, kBeta, FALSE, &info));
    EXPECT_EQ(GetMenuState(m.more, 1, MF_BYPOSITION) & MF_CHECKED, MF_CHECKED);
    // Inserting at a position.
    MENUITEMINFOW add{};
    add.cbSize = sizeof(add);
    add.fMask = MIIM_STRING | MIIM_ID;
    add.wID = 150;
    add.dwTypeData = const_cast<LPWSTR>(u"&New");
    // Inserting at 0 moves everything down by one, so the submenu entry goes from position 4 to 5,
    // where it is removed below.
    ASSERT_TRUE(InsertMenuItemW(m.popup, 0, TRUE, &add));
    EXPECT_EQ(GetMenuItemID(m.popup, 0), 150u);
    EXPECT_EQ(GetMenuItemCount(m.popup), 7);
    // RemoveMenu keeps the submenu; DeleteMenu destroys it.
    ASSERT_TRUE(RemoveMenu(m.popup, 5, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(m.more));
    AppendMenuW(m.popup, MF_POPUP, reinterpret_cast<UINT_PTR>(m.more), u"&More");
    // Seven entries less the removed one plus the appended one are seven again, so the last
    // position, 6, holds the submenu.
    ASSERT_TRUE(DeleteMenu(m.popup, GetMenuItemCount(m.popup) - 1, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(m.more));
    EXPECT_FALSE(DeleteMenu(m.popup, 99, MF_BYPOSITION));
    MENUINFO mi{sizeof(MENUINFO), MIM_STYLE, MNS_NOTIFYBYPOS, 0, nullptr, 0, 0};
    EXPECT_TRUE(SetMenuInfo(m.popup, &mi));
    // Wiped so that the style found afterwards can only have come from GetMenuInfo.
    mi.dwStyle = 0;
    EXPECT_TRUE(GetMenuInfo(m.popup, &mi));
    EXPECT_EQ(mi.dwStyle, MNS_NOTIFYBYPOS);
    EXPECT_TRUE(DestroyMenu(m.popup));
    EXPECT_FALSE(IsMenu(m.popup));
}

// The owner covers (0, 0) to (400, 300) and has the focus, and its start-up messages are cleared
// before a test begins.
class MenuTrackTest : public Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        owner_ = TopLevel(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
        SetForegroundWindow(owner_);
        SetFocus(owner_);
        Pump();
        Recorder::Get().Clear();
    }
    HWND owner_ = nullptr;
};

// Runs each input twice, once for each way TrackPopupMenu reports a choice. The input is queued
// anew the second time because the first menu has used it up.
TEST_F(MenuTrackTest, KeysAndMnemonicsChooseTheCommandBeforeTheCallReturns)
{
    struct Case
    {
        const char* name;
        std::function<void(win32::HeadlessDriver*)> input;
        UINT command; // 0: closed without a choice
    };
    // "m" opens the submenu with Alpha already selected, so one Down gives Beta. After Left the
    // selection is back on the submenu's entry, and Down moves on to Exit. The grayed item's
    // mnemonic neither chooses nor closes, which is why that case needs Escape to end the loop.
    const Case cases[] = {
        {"down enter", [](auto* d) { d->TypeKey(VK_DOWN), d->TypeKey(VK_RETURN); }, kOpen},
        {"down down enter", [](auto* d) { d->TypeKey(VK_DOWN), d->TypeKey(VK_DOWN), d->TypeKey(VK_RETURN); }, kSave},
        {"up wraps", [](auto* d) { d->TypeKey(VK_UP), d->TypeKey(VK_RETURN); }, kExit},
        {"disabled stays", [](auto* d) { d->TypeText(u"d"), d->TypeKey(VK_ESCAPE); }, 0},
        {"mnemonic", [](auto* d) { d->TypeText(u"X"); }, kExit},
        {"submenu", [](auto* d) { d->TypeText(u"m"), d->TypeKey(VK_DOWN), d->TypeKey(VK_RETURN); }, kBeta},
        {"submenu left back",
         [](auto* d) { d->TypeText(u"m"), d->TypeKey(VK_LEFT), d->TypeKey(VK_DOWN), d->TypeKey(VK_RETURN); }, kExit},
        {"escape", [](auto* d) { d->TypeKey(VK_ESCAPE); }, 0},
    };
    for (const Case& c : cases) {
        TestMenu m = Build();
        // Return the command.
        c.input(driver_);
        // With TPM_RETURNCMD the return value is the identifier itself, 0 for none, and no
        // WM_COMMAND may be posted.
        const BOOL got = TrackPopupMenu(m.popup, TPM_LEFTBUTTON | TPM_RETURNCMD, 50, 50, 0, owner_, nullptr);
        EXPECT_EQ(UINT(got), c.command) << c.name;
        MSG msg;
        EXPECT_FALSE(PeekMessageW(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << c.name;
        // Post it as WM_COMMAND.
        c.input(driver_);
        // Without that flag the return value only tells whether something was chosen, and the
        // identifier travels in the posted message.
        const BOOL posted = TrackPopupMenu(m.popup, TPM_LEFTBUTTON, 50, 50, 0, owner_, nullptr);
        EXPECT_EQ(posted != FALSE, c.command != 0) << c.name;
        const bool has = PeekMessageW(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE);
        EXPECT_EQ(has, c.command != 0) << c.name;
        if (has) {
            EXPECT_EQ(LOWORD(msg.wParam), c.command) << c.name;
        }
        DestroyMenu(m.popup);
        Pump();
    }
    // The owner heard of the menu.
    EXPECT_FALSE(Recorder::Get().Of({WM_INITMENUPOPUP}, owner_).empty());
    EXPECT_FALSE(Recorder::Get().Of({WM_ENTERMENULOOP}, owner_).empty());
    EXPECT_FALSE(Recorder::Get().Of({WM_EXITMENULOOP}, owner_).empty());
}

TEST_F(MenuTrackTest, NotifyByPositionPostsMenuCommandAndAClickChooses)
{
    TestMenu m = Build();
    MENUINFO mi{sizeof(MENUINFO), MIM_STYLE, MNS_NOTIFYBYPOS, 0, nullptr, 0, 0};
    SetMenuInfo(m.popup, &mi);
    using namespace win32::menus;
    // A click on the second item: the menu opens at (60, 40).
    const int y = 40 + kBorder + kItemHeight + kItemHeight / 2;
    driver_->MoveMouse(100, y);
    driver_->PressButton();
    driver_->ReleaseButton();
    ASSERT_TRUE(TrackPopupMenu(m.popup, TPM_LEFTBUTTON, 60, 40, 0, owner_, nullptr));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, owner_, WM_MENUCOMMAND, WM_MENUCOMMAND, PM_REMOVE));
    // With MNS_NOTIFYBYPOS wParam is the item's position, not its identifier, and lParam is the
    // menu it lies in.
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(reinterpret_cast<HMENU>(msg.lParam), m.popup);
    EXPECT_FALSE(PeekMessageW(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    // A press outside closes it without a choice.
    driver_->MoveMouse(390, 290);
    driver_->PressButton();
    driver_->ReleaseButton();
    EXPECT_FALSE(TrackPopupMenu(m.popup, TPM_LEFTBUTTON | TPM_RETURNCMD, 60, 40, 0, owner_, nullptr));
    DestroyMenu(m.popup);
}

TEST_F(MenuTrackTest, AcceleratorsSendCommandsForTheirKeysOnly)
{
    // FVIRTKEY entries are matched by key, with exactly the modifiers given; the last entry is
    // matched by character, so its case counts.
    const ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'S', 500}, {FVIRTKEY, VK_F5, 501}, {0, 'q', 502}};
    HACCEL table = CreateAcceleratorTableW(entries, 3);
    ASSERT_NE(table, nullptr);
    std::vector<WORD> commands;
    auto run = [&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A message turned into a command must go no further, or the window would get the
            // keystroke as well. Others pass through TranslateMessage, which makes the WM_CHAR
            // that a character entry is compared with.
            if (TranslateAcceleratorW(owner_, table, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        for (const Record& r : Recorder::Get().Of({WM_COMMAND}, owner_))
            commands.push_back(LOWORD(r.wParam));
        // Keeps the second run from counting the first run's 500 again.
        Recorder::Get().Clear();
    };
    driver_->PressKey(VK_CONTROL);
    driver_->TypeKey('S');
    driver_->ReleaseKey(VK_CONTROL);
    run();
    driver_->TypeKey('S'); // no Control: no command
    driver_->TypeKey(VK_F5);
    driver_->TypeText(u"q");
    driver_->TypeText(u"Q");
    run();
    // 500 comes from the first run, 501 and 502 from the second; the bare S and the capital Q add
    // nothing.
    EXPECT_EQ(commands, (std::vector<WORD>{500, 501, 502}));
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));
}
