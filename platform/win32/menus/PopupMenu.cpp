// TrackPopupMenu: a modal loop over pop-up windows of the layer's own, with
// keyboard navigation, mnemonics, submenus and mouse choice.

#include <algorithm>

#include "Win32Internal.h"
#include "Win32Log.h"
#include "menus/MenuLocal.h"
#include "menus/PopupLayout.h"

using namespace win32::menus;

namespace {

constexpr const char16_t* kPopupClass = u"VoskPopupMenu";

// One open pop-up window. Entry i of rects is the place of items.items[i]; Paint, ItemAt and
// Activate index both with the same number, so the two must stay the same length.
struct Level
{
    HMENU menu = nullptr;
    // A snapshot taken when the window opens; painting, hit testing and the final choice read it,
    // not the live menu.
    Menu items;
    HWND wnd = nullptr;
    // The whole window in screen coordinates; mouse points are tested against it before ItemAt
    // makes them relative to it.
    RECT screen{};
    std::vector<RECT> rects; // client coordinates
    // The highlighted item, -1 for none. A disabled item can be hot, a separator cannot.
    int hot = -1;
};

// The state of one modal run, living on the stack of Track. levels[0] is the menu first opened and
// levels.back() the deepest submenu. While the loop runs levels[0] stays open: Escape on it sets
// done instead of closing it, and the loop reads its window after dispatching a message.
struct Tracker
{
    std::vector<Level> levels;
    UINT flags = 0;
    HWND owner = nullptr;
    bool done = false;
    BarContext* bar = nullptr; // opened from a menu bar
    // Set by Activate together with chosenIndex; both stay -1 when the menu closes without a
    // choice.
    int chosenLevel = -1;
    int chosenIndex = -1;
};

// Non-null while a menu is open on this thread. Window messages carry no Tracker, so Paint finds
// its level through it.
thread_local Tracker* t_tracker = nullptr;

bool Selectable(const Item& it)
{
    return !(it.type & MFT_SEPARATOR) && !(it.state & (MF_GRAYED | MF_DISABLED));
}

Level* LevelOf(HWND hwnd)
{
    if (!t_tracker)
        return nullptr;
    for (Level& l : t_tracker->levels) {
        if (l.wnd == hwnd)
            return &l;
    }
    return nullptr;
}

} // namespace

// Made on the first call and shared from then on. Open measures with the same font that Paint
// draws with, so the widths agree. Callers select it out of their device context and must not
// delete it.
HFONT win32::menus::MenuFont()
{
    static HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, u"DejaVu Sans");
    return font;
}

namespace {

void Paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Level* l = LevelOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
    // A window without a level still gets its background and edge: Open pushes the level only
    // after the window has been made.
    if (l) {
        HGDIOBJ old = SelectObject(dc, MenuFont());
        SetBkMode(dc, TRANSPARENT);
        for (size_t i = 0; i < l->items.items.size(); ++i) {
            const Item& it = l->items.items[i];
            RECT r = l->rects[i];
            if (it.type & MFT_SEPARATOR) {
                RECT line{r.left + 2, (r.top + r.bottom) / 2 - 1, r.right - 2, (r.top + r.bottom) / 2 + 1};
                DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
                continue;
            }
            // The grey colour wins over the highlight colour: a hot disabled item shows the bar
            // with grey text on it.
            const bool hot = int(i) == l->hot;
            if (hot)
                FillRect(dc, &r, GetSysColorBrush(COLOR_MENUHILIGHT));
            const bool grey = (it.state & (MF_GRAYED | MF_DISABLED)) != 0;
            SetTextColor(dc, GetSysColor(grey ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
            if (it.state & MF_CHECKED) {
                RECT c{r.left, r.top, r.left + kCheckMargin, r.bottom};
                DrawTextW(dc, u"\u2713", 1, &c, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
            }
            // A tab divides the label from its shortcut, and both are drawn into the same
            // rectangle, one left and one right. "Open\tCtrl+O" has its tab at 4: four characters
            // go left, the six after the tab go right. DT_NOPREFIX is missing for the label, so
            // that its & shows as an underline.
            const size_t tab = it.text.find(u'\t');
            RECT t{r.left + kCheckMargin, r.top, r.right - kArrowMargin, r.bottom};
            DrawTextW(dc, it.text.c_str(), int(tab == std::u16string::npos ? it.text.size() : tab), &t,
                      DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            if (tab != std::u16string::npos) {
                DrawTextW(dc, it.text.c_str() + tab + 1, int(it.text.size() - tab - 1), &t,
                          DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
            }
            if (it.submenu) {
                RECT a{r.right - kArrowMargin, r.top, r.right, r.bottom};
                DrawTextW(dc, u"\u25B8", 1, &a, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
            }
        }
        SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}

LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_MOUSEACTIVATE:
        // A click must not activate the pop-up; the owner keeps the activation while the menu is
        // open.
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        // Claims the background is erased: Paint fills the whole client area itself, and a
        // separate erase would flicker.
        return 1;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void RegisterPopupClass()
{
    // The initialiser of a static local runs once per process, so later menus skip the
    // registration.
    static bool done = [] {
        WNDCLASSW wc{};
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = PopupProc;
        wc.lpszClassName = kPopupClass;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        return RegisterClassW(&wc) != 0;
    }();
    (void)done;
}

// Adds one level on top of t.levels, or leaves it unchanged when the snapshot fails; callers
// compare the size to find out. The push may move the vector's elements, so a Level reference
// taken before this call must not be used after it.
void Open(Tracker& t, HMENU menu, int x, int y, UINT flags, int parentIndex)
{
    // Sent, not posted, and before the snapshot: the owner may fill or change the menu in its
    // handler, and the items copied below must include that.
    if (!(t.flags & TPM_NONOTIFY))
        SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(parentIndex, 0));
    Level l;
    l.menu = menu;
    if (!Snapshot(menu, &l.items))
        return;
    // Measure the items.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    // width is the room for items without the borders, at least 80. A text measured at 100 gives
    // 100 + 24 + 24 + 16 = 164, and a window 168 wide.
    int width = 80, top = kBorder;
    for (const Item& it : l.items.items) {
        const int h = (it.type & MFT_SEPARATOR) ? kSeparatorHeight : kItemHeight;
        RECT m{0, 0, 0, 0};
        if (!(it.type & MFT_SEPARATOR)) {
            std::u16string text = it.text;
            const size_t tab = text.find(u'\t');
            // Measured with a space in place of the tab, so that label and shortcut count as one
            // line with a gap between them.
            if (tab != std::u16string::npos)
                text[tab] = u' ';
            DrawTextW(dc, text.c_str(), int(text.size()), &m, DT_SINGLELINE | DT_CALCRECT);
        }
        width = std::max(width, int(m.right) + kCheckMargin + kArrowMargin + 16);
        // The right edge is not known until the widest item has been measured; the loop after this
        // one fills it in. Text, separator, text start at 2, 24 and 32, and leave top at 54.
        l.rects.push_back(RECT{kBorder, top, 0, top + h});
        top += h;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    for (RECT& r : l.rects)
        r.right = width + kBorder;
    // top already holds the upper border, so the height adds only the lower one.
    const int w = width + 2 * kBorder, h = top + kBorder;
    if ((flags & TPM_CENTERALIGN) == TPM_CENTERALIGN)
        x -= w / 2;
    else if (flags & TPM_RIGHTALIGN)
        x -= w;
    if (flags & TPM_BOTTOMALIGN)
        y -= h;
    else if (flags & TPM_VCENTERALIGN)
        y -= h / 2;
    // Kept on the screen.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The outer max wins: a menu larger than the screen starts at 0 and runs off the far edge. On
    // a screen 1920 wide, a menu 168 wide asked for at 1900 opens at 1752.
    x = std::max(0, std::min(x, sw - w));
    y = std::max(0, std::min(y, sh - h));
    l.screen = RECT{x, y, x + w, y + h};
    l.wnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPopupClass, u"", WS_POPUP, x, y, w, h,
                            nullptr, nullptr, nullptr, nullptr);
    // Pushed before the window is shown, because UpdateWindow paints at once and Paint must find
    // the level. l is moved from here, hence levels.back() below.
    t.levels.push_back(std::move(l));
    ShowWindow(t.levels.back().wnd, SW_SHOWNOACTIVATE);
    UpdateWindow(t.levels.back().wnd);
}

// Closes from the deepest level down until keep are left, telling the owner about each one; 0
// closes the whole menu.
void CloseAbove(Tracker& t, size_t keep)
{
    while (t.levels.size() > keep) {
        Level& l = t.levels.back();
        DestroyWindow(l.wnd);
        if (!(t.flags & TPM_NONOTIFY))
            SendMessageW(t.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(l.menu), 0);
        t.levels.pop_back();
    }
}

void SetHot(Level& l, int index)
{
    // Mouse moves within one item end here and cause no repaint.
    if (l.hot == index)
        return;
    l.hot = index;
    InvalidateRect(l.wnd, nullptr, FALSE);
}

// Acts on an item as a click or Enter does: one with a submenu opens it as level + 1, another is
// recorded as the choice and ends the loop. An index out of range, a separator or a disabled item
// does nothing.
void Activate(Tracker& t, size_t level, int index)
{
    if (level >= t.levels.size() || index < 0 || size_t(index) >= t.levels[level].items.items.size())
        return;
    // A copy, as is the rectangle below: Open may move the levels while it adds the new one.
    const Item it = t.levels[level].items.items[size_t(index)];
    if (!Selectable(it))
        return;
    SetHot(t.levels[level], index);
    if (it.submenu) {
        CloseAbove(t, level + 1);
        const RECT r = t.levels[level].rects[size_t(index)];
        Open(t, it.submenu, t.levels[level].screen.left + r.right, t.levels[level].screen.top + r.top, 0, index);
        // Open may have failed. When it worked, the first selectable item is made hot, so that the
        // arrow keys and Enter have a place to start.
        if (t.levels.size() > level + 1) {
            Level& sub = t.levels.back();
            for (size_t i = 0; i < sub.items.items.size(); ++i) {
                if (Selectable(sub.items.items[i])) {
                    SetHot(sub, int(i));
                    break;
                }
            }
        }
        return;
    }
    // Only noted here. Track reads the id and sends the command once the loop is over.
    t.chosenLevel = int(level);
    t.chosenIndex = index;
    t.done = true;
}

// Moves the highlight past separators and round the ends; disabled items are stopped at. With no
// items the loop does not run, so the remainder by n is never taken of zero.
void Step(Level& l, int direction)
{
    const int n = int(l.items.items.size());
    for (int k = 1; k <= n; ++k) {
        // With nothing hot, down starts from -1 and reaches 0, up starts from 0 and reaches the
        // last. Adding 2n keeps the sum from going negative: with n = 5, hot = 0 and direction -1
        // it is 0 - 1 + 10 = 9, which gives item 4.
        const int i = ((l.hot < 0 ? (direction > 0 ? -1 : 0) : l.hot) + direction * k + n * 2) % n;
        if (!(l.items.items[size_t(i)].type & MFT_SEPARATOR)) {
            SetHot(l, i);
            return;
        }
    }
}

// Finds the letter after the first single &, with A to Z made lower case, or 0 when there is none.
// A double & is a literal one and is skipped whole: "Cut && &Paste" gives p. A trailing & has no
// letter and is ignored.
char16_t Mnemonic(const std::u16string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] == u'&') {
                ++i;
                continue;
            }
            char16_t c = text[i + 1];
            return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        }
    }
    return 0;
}

int ItemAt(const Level& l, POINT screen)
{
    // The pop-up has no frame outside its client area, so subtracting the window's corner gives
    // client coordinates. A point on the border is in no item and gives -1.
    const POINT p{screen.x - l.screen.left, screen.y - l.screen.top};
    for (size_t i = 0; i < l.rects.size(); ++i) {
        if (PtInRect(&l.rects[i], p))
            return int(i);
    }
    return -1;
}

// Closes this pop-up so that the bar opens its neighbour's (wrapping round).
void LeaveForBar(Tracker& t, int index)
{
    const int n = int(t.bar->items.size());
    // The second remainder brings -1 into range: with four items, index -1 gives (-1 + 4) % 4 = 3.
    // Callers make sure that the bar has items, as n must not be 0.
    t.bar->next = ((index % n) + n) % n;
    t.done = true;
}

void HandleKey(Tracker& t, WPARAM vk)
{
    Level& top = t.levels.back();
    switch (vk) {
    case VK_ESCAPE:
        if (t.levels.size() > 1)
            CloseAbove(t, t.levels.size() - 1);
        else
            t.done = true;
        break;
    case VK_UP:
        Step(top, -1);
        break;
    case VK_DOWN:
        Step(top, 1);
        break;
    case VK_RIGHT:
        // Right opens the hot submenu; without one it moves on along the bar, from any depth. Left
        // differs: it first closes submenus one at a time.
        if (top.hot >= 0 && top.items.items[size_t(top.hot)].submenu)
            Activate(t, t.levels.size() - 1, top.hot);
        else if (t.bar && !t.bar->items.empty())
            LeaveForBar(t, t.bar->index + 1);
        break;
    case VK_LEFT:
        if (t.levels.size() > 1)
            CloseAbove(t, t.levels.size() - 1);
        else if (t.bar && !t.bar->items.empty())
            LeaveForBar(t, t.bar->index - 1);
        break;
    case VK_RETURN:
        if (top.hot >= 0)
            Activate(t, t.levels.size() - 1, top.hot);
        else
            t.done = true;
        break;
    default:
        break;
    }
}

void HandleChar(Tracker& t, char16_t c)
{
    Level& top = t.levels.back();
    const char16_t want = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    for (size_t i = 0; i < top.items.items.size(); ++i) {
        // The first match ends the search, even if it is disabled and Activate ignores it. Only
        // the deepest level is searched.
        if (Mnemonic(top.items.items[i].text) == want) {
            Activate(t, t.levels.size() - 1, int(i));
            return;
        }
    }
}

void HandleMouse(Tracker& t, const MSG& msg)
{
    // Deepest first: a submenu can lie over its parent, and the point belongs to the one on top.
    for (size_t k = t.levels.size(); k-- > 0;) {
        Level& l = t.levels[k];
        if (!PtInRect(&l.screen, msg.pt))
            continue;
        const int i = ItemAt(l, msg.pt);
        const bool release =
            msg.message == WM_LBUTTONUP || (msg.message == WM_RBUTTONUP && (t.flags & TPM_RIGHTBUTTON));
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
            // Over a separator or the border nothing changes, so an open submenu stays while the
            // mouse crosses them.
            if (i >= 0 && !(l.items.items[size_t(i)].type & MFT_SEPARATOR)) {
                // Closes only levels deeper than k, so l stays valid until Activate.
                CloseAbove(t, k + 1);
                SetHot(t.levels[k], i);
                if (l.items.items[size_t(i)].submenu && Selectable(l.items.items[size_t(i)]))
                    Activate(t, k, i);
            }
        } else if (release && i >= 0) {
            Activate(t, k, i);
        }
        return;
    }
    if (t.bar) {
        // Over the bar: another item takes over; a press on the open one closes it.
        for (size_t j = 0; j < t.bar->items.size(); ++j) {
            if (!PtInRect(&t.bar->items[j], msg.pt))
                continue;
            if (int(j) != t.bar->index && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONDOWN)) {
                t.bar->next = int(j);
                t.done = true;
            } else if (int(j) == t.bar->index && msg.message == WM_LBUTTONDOWN) {
                t.done = true;
            }
            return;
        }
    }
    // A press outside every level closes the menu.
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN)
        t.done = true;
}

// Set by EndMenu and tested by the loop in Track on the same thread.
thread_local bool t_endMenu = false;

BOOL Track(HMENU menu, UINT flags, int x, int y, HWND owner, BarContext* bar)
{
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (t_tracker) {
        win32::Log::Write("TrackPopupMenu> a pop-up menu is already open on this thread");
        return FALSE;
    }
    RegisterPopupClass();
    Tracker t;
    t.flags = flags;
    t.owner = owner;
    t.bar = bar;
    t_tracker = &t;
    // EndMenu called from a handler while the previous menu was closing may have left it set; the
    // new menu would then close at once.
    t_endMenu = false;
    if (!(flags & TPM_NONOTIFY) && !bar) {
        SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageW(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    }
    Open(t, menu, x, y, flags, bar ? bar->index : 0);
    if (t.levels.empty()) {
        t_tracker = nullptr;
        return FALSE;
    }
    // With the capture on the first window, mouse input outside the pop-ups comes to this loop
    // too; HandleMouse finds the level by screen position, not by the message's window.
    SetCapture(t.levels[0].wnd);
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    while (!t.done && !t_endMenu) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // 0 means WM_QUIT, which is kept for the outer loop; -1 is an error and just ends the
            // menu.
            quit = got == 0;
            quitCode = int(msg.wParam);
            break;
        }
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Posts the WM_CHAR that HandleChar later matches with the mnemonics. Keyboard and
            // mouse messages are not dispatched, so the program's windows see none of them while
            // the menu is open.
            TranslateMessage(&msg);
            HandleKey(t, msg.wParam);
            continue;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            continue;
        case WM_CHAR:
        case WM_SYSCHAR:
            HandleChar(t, char16_t(msg.wParam));
            continue;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_LBUTTONDBLCLK:
            HandleMouse(t, msg);
            continue;
        default:
            DispatchMessageW(&msg);
            break;
        }
        if (GetCapture() != t.levels[0].wnd)
            break; // another window took the mouse: the menu closes
    }
    // Copied out before CloseAbove destroys the levels that hold them.
    const int level = t.chosenLevel, index = t.chosenIndex;
    UINT id = 0;
    HMENU chosenMenu = nullptr;
    DWORD style = 0;
    if (level >= 0) {
        id = t.levels[size_t(level)].items.items[size_t(index)].id;
        chosenMenu = t.levels[size_t(level)].menu;
        style = t.levels[size_t(level)].items.style;
    }
    if (GetCapture() == t.levels[0].wnd)
        ReleaseCapture();
    // t_tracker is still set while the owner gets its closing messages, so a menu opened from
    // those handlers is refused.
    CloseAbove(t, 0);
    t_tracker = nullptr;
    if (!(flags & TPM_NONOTIFY) && !bar)
        SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    if (quit) {
        // The loop took WM_QUIT off the queue; it is posted again so that the program's own loop
        // ends too. The bar must then open no neighbour.
        PostQuitMessage(quitCode);
        if (bar)
            bar->next = -1;
    }
    if (level < 0)
        return 0;
    if (flags & TPM_RETURNCMD)
        return BOOL(id);
    // Posted, so the command is handled after this call has returned. With MNS_NOTIFYBYPOS the
    // owner gets position and menu instead of the id.
    if (style & MNS_NOTIFYBYPOS)
        PostMessageW(owner, WM_MENUCOMMAND, WPARAM(index), reinterpret_cast<LPARAM>(chosenMenu));
    else
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return TRUE;
}

} // namespace

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS*)
{
    return Track(menu, flags, x, y, owner, nullptr);
}

BOOL win32::menus::TrackBarPopup(HMENU menu, int x, int y, HWND owner, BarContext* bar)
{
    return Track(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, x, y, owner, bar);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu()
{
    if (!t_tracker)
        return FALSE;
    t_endMenu = true;
    // Wakes GetMessageW, which could otherwise wait on; the loop then sees the flag.
    PostMessageW(nullptr, WM_NULL, 0, 0);
    return TRUE;
}
