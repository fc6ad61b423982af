// The menu bar in the non-client area: where its items lie and how they are
// painted with the frame and caption, and its menu loop driven by clicks and
// keys (the command arrives before the loop returns).

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "NonClientLayout.h"
#include "Win32TestSupport.h"
#include "gdi/WindowSurfaces.h"
#include "menus/MenuLocal.h"
#include "menus/PopupLayout.h"

using win32test::Pump;
using win32test::Recorder;
using win32test::Win32Test;

namespace {

constexpr UINT kOpen = 101, kQuit = 102, kCopy = 201, kHelp = 301;

// A COLORREF keeps red in its lowest byte, while the surface's pixels are compared as 0xRRGGBB, so
// red and blue change places here. Red 0x11, green 0x22, blue 0x33 is the COLORREF 0x332211 and
// comes out as 0x112233.
uint32_t Rgb(COLORREF c)
{
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Gives each test a shown, active window whose bar has two pop-ups, File at 0 and Edit at 1, and a
// plain command, Help, at 2. The cases' lambdas reach the fixture through a MenuBarTest reference,
// which a derived test may not use for protected members, so what they call has to be public.
class MenuBarTest : public Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        file_ = CreatePopupMenu();
        AppendMenuW(file_, MF_STRING, kOpen, u"&Open");
        AppendMenuW(file_, MF_STRING, kQuit, u"&Quit");
        edit_ = CreatePopupMenu();
        AppendMenuW(edit_, MF_STRING, kCopy, u"&Copy");
        bar_ = CreateMenu();
        AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), u"&File");
        AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(edit_), u"&Edit");
        AppendMenuW(bar_, MF_STRING, kHelp, u"&Help");
        // The size and style must agree with the 400, 300 and WS_OVERLAPPEDWINDOW that the tests
        // hand to NonClientLayout::Of, or the computed places miss the painted ones.
        top_ = TopLevel(40, 30, 400, 300, WS_OVERLAPPEDWINDOW);
        ASSERT_TRUE(SetMenu(top_, bar_));
        ShowWindow(top_, SW_SHOW);
        SetForegroundWindow(top_);
        UpdateWindow(top_);
        Pump();
        // Showing and activating the window sends messages of its own; they are pumped and dropped
        // here so that a test finds only what it caused.
        Recorder::Get().Clear();
    }

public:
    void TearDown() override
    {
        DestroyWindow(top_);
        // The bar takes its pop-ups with it, so file_ and edit_ need no call of their own.
        DestroyMenu(bar_);
        Win32Test::TearDown();
    }

    // The middle of a bar item on the screen.
    POINT BarItem(int index)
    {
        RECT wr;
        GetWindowRect(top_, &wr);
        // The layout counts from the window's top left corner, so the bar is moved by the window's
        // place before the items are laid out in it. With the window at (40, 30), a bar corner at
        // (x, y) becomes (x + 40, y + 30) on the screen.
        const win32::NonClientLayout l = win32::NonClientLayout::Of(WS_OVERLAPPEDWINDOW, 0, true, 400, 300);
        win32::menus::Menu snapshot;
        win32::menus::Snapshot(bar_, &snapshot);
        RECT bar = l.menuBar;
        OffsetRect(&bar, wr.left, wr.top);
        const RECT r = win32::menus::BarItemRects(snapshot, bar)[size_t(index)];
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // The commands the window has had since the recorder was cleared.
    std::vector<UINT> Commands()
    {
        std::vector<UINT> out;
        // For a menu command the low word of wParam is the item's identifier.
        for (const win32test::Record& r : Recorder::Get().Of({WM_COMMAND}, top_))
            out.push_back(LOWORD(r.wParam));
        return out;
    }

    HMENU bar_ = nullptr, file_ = nullptr, edit_ = nullptr;
    HWND top_ = nullptr;
};

} // namespace

// Samples single pixels of the window's surface at points taken from the layout, first while the
// window is active and again after another has taken the foreground.
TEST_F(MenuBarTest, TheFrameCaptionAndBarArePaintedWhereTheLayoutPutsThem)
{
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(win32::WindowSurfaces::Read(top_, &w, &h, &px));
    ASSERT_EQ(w, 400);
    const win32::NonClientLayout l = win32::NonClientLayout::Of(WS_OVERLAPPEDWINDOW, 0, true, 400, 300);
    // Captures by reference, so after the second Read it looks at the new picture. The top byte is
    // masked off because Rgb leaves it zero.
    auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0x00FFFFFF; };
    // The caption's colour left of its text, and the bar's right of its items.
    EXPECT_EQ(at(l.caption.left + 2, l.caption.top + 2), Rgb(GetSysColor(COLOR_ACTIVECAPTION)));
    EXPECT_EQ(at(l.menuBar.right - 3, l.menuBar.top + 3), Rgb(GetSysColor(COLOR_MENUBAR)));
    // Halfway into the left border, and halfway down a window 300 high, well away from the corners
    // and the caption.
    EXPECT_EQ(at(l.border / 2, 150), Rgb(GetSysColor(COLOR_ACTIVEBORDER)));
    // The close box is drawn: its face differs from the caption around it.
    EXPECT_EQ(at((l.closeButton.left + l.closeButton.right) / 2 - 6, l.closeButton.top + 4),
              Rgb(GetSysColor(COLOR_BTNFACE)));
    // The item's text is drawn in the bar: some pixel of "File" is not the bar's colour.
    const POINT file = BarItem(0);
    RECT wr;
    GetWindowRect(top_, &wr);
    bool ink = false;
    // Walks 20 pixels along the middle row of the item. BarItem gives screen coordinates and the
    // surface starts at the window's corner, hence the subtraction of wr.
    for (int x = file.x - 10; x < file.x + 10; ++x)
        ink = ink || at(x - wr.left, file.y - wr.top) != Rgb(GetSysColor(COLOR_MENUBAR));
    EXPECT_TRUE(ink);

    // Losing activation repaints the caption in the inactive colour.
    HWND other = TopLevel(500, 400, 50, 50, WS_POPUP | WS_VISIBLE);
    // The other window starts at (500, 400), clear of this one, which ends at (440, 330), so only
    // the change of activation can alter the sampled pixel.
    SetForegroundWindow(other);
    Pump();
    // px is a copy of the surface, so the repainted caption shows only after reading again.
    ASSERT_TRUE(win32::WindowSurfaces::Read(top_, &w, &h, &px));
    EXPECT_EQ(at(l.caption.left + 2, l.caption.top + 2), Rgb(GetSysColor(COLOR_INACTIVECAPTION)));
    DestroyWindow(other);
}

// Each case clicks a bar item, adds its further input and only then pumps, so the menu loop has
// the whole input before it. An empty command list means the loop must end without a choice.
TEST_F(MenuBarTest, ClicksAndKeysChooseFromTheBarsPopups)
{
    struct Case
    {
        const char* name;
        int item; // clicked first
        std::function<void(MenuBarTest&, win32::HeadlessDriver*)> then;
        std::vector<UINT> commands;
    };
    // The bar is a ring of 0 File, 1 Edit, 2 Help. From File, one Left lands on Help, which has no
    // pop-up and is chosen by Enter; a second Left reaches Edit, whose pop-up opens and takes "c"
    // as Copy.
    const Case cases[] = {
        {"down enter", 0, [](auto&, auto* d) { d->TypeKey(VK_DOWN), d->TypeKey(VK_RETURN); }, {kOpen}},
        {"mnemonic", 0, [](auto&, auto* d) { d->TypeText(u"q"); }, {kQuit}},
        {"right opens the next", 0, [](auto&, auto* d) { d->TypeKey(VK_RIGHT), d->TypeText(u"c"); }, {kCopy}},
        {"left wraps to a command item, enter chooses it", 0,
         [](auto&, auto* d) { d->TypeKey(VK_LEFT), d->TypeKey(VK_RETURN); }, {kHelp}},
        {"left then left again opens the one before", 0,
         [](auto&, auto* d) { d->TypeKey(VK_LEFT), d->TypeKey(VK_LEFT), d->TypeText(u"c"); }, {kCopy}},
        {"moving onto the next item opens its pop-up", 0,
         [](MenuBarTest& t, auto* d) {
             const POINT p = t.BarItem(1);
             d->MoveMouse(p.x, p.y);
             d->TypeKey(VK_DOWN), d->TypeKey(VK_RETURN);
         },
         {kCopy}},
        {"a command item is chosen by its click", 2, [](auto&, auto*) {}, {kHelp}},
        {"escape closes", 0, [](auto&, auto* d) { d->TypeKey(VK_ESCAPE); }, {}},
        {"a second click on the item closes", 0,
         [](MenuBarTest& t, auto* d) {
             const POINT p = t.BarItem(0);
             d->Click(p.x, p.y);
         },
         {}},
    };
    win32::ManualClock& clock = UseManualClock();
    for (const Case& c : cases) {
        // Clearing on every pass also means that the checks after the loop see the last case
        // alone, which opens and closes File.
        Recorder::Get().Clear();
        clock.Advance(5000); // no click makes a double click with the last case's
        const POINT p = BarItem(c.item);
        driver_->Click(p.x, p.y);
        c.then(*this, driver_);
        Pump();
        EXPECT_EQ(Commands(), c.commands) << c.name;
        // A capture left behind by the loop would draw the following clicks away from the window
        // under the mouse.
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
    }
    // The window heard of the bar's loop, and of each pop-up with its item's place.
    EXPECT_FALSE(Recorder::Get().Of({WM_INITMENU}, top_).empty());
    const auto popups = Recorder::Get().Of({WM_INITMENUPOPUP}, top_);
    ASSERT_FALSE(popups.empty());
    // wParam is the pop-up's handle and the low word of lParam its position in the bar, 0 for
    // File.
    EXPECT_EQ(reinterpret_cast<HMENU>(popups[0].wParam), file_);
    EXPECT_EQ(LOWORD(popups[0].lParam), 0);
    const auto loops = Recorder::Get().Of({WM_ENTERMENULOOP, WM_EXITMENULOOP}, top_);
    ASSERT_EQ(loops.size(), 2u) << "the last case's loop";
    EXPECT_EQ(loops[0].wParam, WPARAM(FALSE)) << "a bar's loop is not a pop-up's";
}

TEST_F(MenuBarTest, AltAndAMnemonicOpenTheEntryWithIt)
{
    struct Case
    {
        const char* name;
        BYTE letter;
        std::vector<BYTE> then;
        std::vector<UINT> commands;
    };
    const Case cases[] = {
        {"alt e opens edit", 'E', {VK_DOWN, VK_RETURN}, {kCopy}},
        {"alt f then a mnemonic of the pop-up", 'F', {'Q'}, {kQuit}},
        {"an entry without pop-up is chosen at once", 'H', {}, {kHelp}},
        {"no entry has the letter", 'X', {}, {}},
    };
    // F10 opens the first entry.
    Recorder::Get().Clear();
    driver_->TypeKey(VK_F10);
    driver_->TypeKey(VK_DOWN);
    driver_->TypeKey(VK_RETURN);
    Pump();
    EXPECT_EQ(Commands(), (std::vector<UINT>{kOpen})) << "F10";
    for (const Case& c : cases) {
        Recorder::Get().Clear();
        // Alt is down while the letter is typed and up again before the pop-up's own keys, so that
        // the Q in the second case arrives as a plain key. A letter's virtual-key code is its
        // capital's character code, so 'E' serves as the key.
        driver_->PressKey(VK_MENU);
        driver_->TypeKey(c.letter);
        driver_->ReleaseKey(VK_MENU);
        for (const BYTE key : c.then)
            driver_->TypeKey(key);
        Pump();
        EXPECT_EQ(Commands(), c.commands) << c.name;
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
    }
    // A disabled entry does not open by its mnemonic either.
    EnableMenuItem(bar_, 1, MF_BYPOSITION | MF_GRAYED);
    Recorder::Get().Clear();
    driver_->PressKey(VK_MENU);
    driver_->TypeKey('E');
    driver_->ReleaseKey(VK_MENU);
    Pump();
    // Looks for the pop-up's opening and not for a command, since a pop-up that opened and waited
    // would leave no command either.
    EXPECT_TRUE(Recorder::Get().Of({WM_INITMENUPOPUP}, top_).empty());
}

TEST_F(MenuBarTest, TheBarHitTestsAndADisabledItemOpensNothing)
{
    const POINT p = BarItem(1);
    // WM_NCHITTEST carries screen coordinates in lParam, which is what BarItem returns.
    EXPECT_EQ(SendMessageW(top_, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTMENU);
    EXPECT_EQ(win32::menus::BarItemAt(top_, p), 1);
    EnableMenuItem(bar_, 1, MF_BYPOSITION | MF_GRAYED);
    DrawMenuBar(top_);
    driver_->Click(p.x, p.y);
    // Had the click opened Edit, these two keys would choose Copy and the command list would not
    // be empty.
    driver_->TypeKey(VK_DOWN);
    driver_->TypeKey(VK_RETURN);
    Pump();
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Recorder::Get().Of({WM_INITMENUPOPUP}, top_).empty());
    EXPECT_FALSE(DrawMenuBar(reinterpret_cast<HWND>(0x1234)));
}
