// The menu bar of a top-level window: its items' places, its painting in
// the non-client area, and its menu loop over the pop-ups of its items.

#include <algorithm>

#include "NonClientLayout.h"
#include "Win32Internal.h"
#include "WindowManager.h"
#include "menus/MenuLocal.h"

using namespace win32::menus;

namespace {

constexpr int kBarItemMargin = 8; // each side of an item's text

// The bar whose loop runs on this thread, and its open item.
thread_local HWND t_barWindow = nullptr;
// Index into the bar's items, -1 for none. t_barWindow also keeps a second loop from starting:
// TrackMenuBar returns at once while it is set.
thread_local int t_barHot = -1;

// Finds the window's menu and its bar in screen coordinates under the window manager's lock. False
// for an unknown window, one without a menu, a child window, or a bar of no height.
bool BarGeometry(HWND hwnd, HMENU* menu, RECT* barOnScreen)
{
    win32::WindowManager& wm = win32::WindowManager::Get();
    auto lock = wm.Lock();
    win32::WindowRecord* w = wm.Find(hwnd);
    if (!w || !w->menu || (w->style & WS_CHILD))
        return false;
    const RECT wr = wm.WindowRectOnScreen(w);
    const win32::NonClientLayout l =
        win32::NonClientLayout::Of(w->style, w->exStyle, true, wr.right - wr.left, wr.bottom - wr.top);
    *menu = w->menu;
    *barOnScreen = l.menuBar;
    // The layout was computed from the window's size alone, so its rectangles count from the
    // window's corner and must be moved to the screen.
    OffsetRect(barOnScreen, wr.left, wr.top);
    return barOnScreen->bottom > barOnScreen->top;
}

// A negative index clears both variables. They are set before the redraw because PaintMenuBar
// reads them to place the highlight, and an unchanged item costs no redraw.
void SetBarHot(HWND hwnd, int index)
{
    if (t_barWindow == hwnd && t_barHot == index)
        return;
    t_barWindow = index >= 0 ? hwnd : nullptr;
    t_barHot = index;
    win32::detail::RedrawFrame(hwnd);
}

// Separators count here, unlike in BarItemAt. PtInRect leaves out the right and bottom edges, so a
// point on a shared edge belongs to the right-hand item only.
int ItemOfBar(const std::vector<RECT>& items, POINT screen)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (PtInRect(&items[i], screen))
            return int(i);
    }
    return -1;
}

// Stays on an item without a pop-up, reached from a neighbour: Enter or a
// click chooses it, Left and Right or the mouse move on. Answers the item to
// open next, or -1.
int HoldItem(HWND hwnd, const std::vector<RECT>& items, int index, bool* choose)
{
    *choose = false;
    const int n = int(items.size());
    // With the capture, mouse messages arrive here even when the pointer is outside the window.
    SetCapture(hwnd);
    int next = -1;
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // This inner loop has swallowed WM_QUIT, so it is posted again for the outer message
            // loop to end as well.
            if (got == 0)
                PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            if (msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT) {
                // Wraps at both ends. With n = 3, Left from 0 gives -1 % 3 = -1, then (-1 + 3) % 3
                // = 2; Right from 2 gives 0. Adding n is needed because % keeps the sign.
                next = ((index + (msg.wParam == VK_LEFT ? -1 : 1)) % n + n) % n;
                break;
            }
            if (msg.wParam == VK_RETURN)
                *choose = true;
            if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)
                break;
            continue;
        }
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_CHAR ||
            msg.message == WM_SYSCHAR || msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP) {
            // Swallowed, so that releasing the key or button that led here does not reach the
            // window as input.
            continue;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
            // msg.pt is in screen coordinates, as the item rectangles are.
            const int at = ItemOfBar(items, msg.pt);
            if (at >= 0 && at != index) {
                next = at;
                break;
            }
            // A press on the item itself chooses it; a press off the bar gives at = -1 and leaves
            // without a choice. Presses on another item were handled above.
            if (msg.message == WM_LBUTTONDOWN) {
                *choose = at == index;
                break;
            }
            if (msg.message == WM_RBUTTONDOWN)
                break;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (GetCapture() != hwnd)
            break; // another window took the mouse
    }
    // Released only if still held here; otherwise another window would lose its capture.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    return next;
}

// Posted, so the command waits in the queue while TrackMenuBar finishes, instead of running inside
// the menu loop. The index must be valid for items.
void Choose(HWND hwnd, HMENU menu, const Menu& items, int index)
{
    if (items.style & MNS_NOTIFYBYPOS)
        PostMessageW(hwnd, WM_MENUCOMMAND, WPARAM(index), reinterpret_cast<LPARAM>(menu));
    else
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(items.items[size_t(index)].id, 0), 0);
}

} // namespace

// Gives one rectangle for every item, separators included, so its indexes match menu.items. A text
// 30 pixels wide makes an item of 30 + 2 * 8 = 46, a separator takes 8. Widths are cut at the
// bar's right edge; items beyond it get zero width and cannot be hit.
std::vector<RECT> win32::menus::BarItemRects(const Menu& menu, const RECT& bar)
{
    std::vector<RECT> out;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int x = bar.left;
    for (const Item& it : menu.items) {
        int width = kBarItemMargin;
        if (!(it.type & MFT_SEPARATOR)) {
            RECT m{0, 0, 0, 0};
            DrawTextW(dc, it.text.c_str(), int(it.text.size()), &m, DT_SINGLELINE | DT_CALCRECT);
            width = m.right + 2 * kBarItemMargin;
        }
        out.push_back(RECT{x, bar.top, std::min(x + width, int(bar.right)), bar.bottom});
        x = std::min(x + width, int(bar.right));
    }
    // The old font goes back before the context is released, so that the menu font does not stay
    // selected in it.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return out;
}

// Measures the items afresh on each call. A disabled item is still reported; only separators and
// empty space give -1.
int win32::menus::BarItemAt(HWND hwnd, POINT screen)
{
    HMENU menu = nullptr;
    RECT bar{};
    Menu items;
    if (!BarGeometry(hwnd, &menu, &bar) || !Snapshot(menu, &items))
        return -1;
    const std::vector<RECT> rects = BarItemRects(items, bar);
    for (size_t i = 0; i < rects.size(); ++i) {
        if (PtInRect(&rects[i], screen) && !(items.items[i].type & MFT_SEPARATOR))
            return int(i);
    }
    return -1;
}

int win32::menus::BarItemByMnemonic(HWND hwnd, char16_t ch)
{
    HMENU menu = nullptr;
    RECT bar{};
    Menu items;
    if (!BarGeometry(hwnd, &menu, &bar) || !Snapshot(menu, &items))
        return -1;
    // Folds only A to Z; other letters must match exactly.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (size_t i = 0; i < items.items.size(); ++i) {
        const Item& it = items.items[i];
        if ((it.type & MFT_SEPARATOR) || (it.state & (MF_GRAYED | MF_DISABLED)))
            continue;
        const std::u16string& text = it.text;
        // Stops one short of the end, so a trailing "&" marks nothing. In "A&&B&C" the pair at 1
        // is skipped whole, and the "&" at 4 makes C the mnemonic.
        for (size_t k = 0; k + 1 < text.size(); ++k) {
            if (text[k] != u'&')
                continue;
            if (text[k + 1] == u'&') {
                ++k;
                continue;
            }
            if (lower(text[k + 1]) == lower(ch))
                return int(i);
            // Only the first mnemonic of a text counts.
            break;
        }
    }
    return -1;
}

int win32::menus::BarFirstItem(HWND hwnd)
{
    HMENU menu = nullptr;
    RECT bar{};
    Menu items;
    if (!BarGeometry(hwnd, &menu, &bar) || !Snapshot(menu, &items))
        return -1;
    for (size_t i = 0; i < items.items.size(); ++i) {
        const Item& it = items.items[i];
        if (!(it.type & MFT_SEPARATOR) && !(it.state & (MF_GRAYED | MF_DISABLED)))
            return int(i);
    }
    return -1;
}

void win32::menus::PaintMenuBar(HDC dc, HWND hwnd, HMENU menu, const RECT& bar)
{
    Menu items;
    FillRect(dc, &bar, GetSysColorBrush(COLOR_MENUBAR));
    if (!Snapshot(menu, &items))
        return;
    const std::vector<RECT> rects = BarItemRects(items, bar);
    // The highlight belongs to one window; bars of other windows are painted without it.
    const int hot = t_barWindow == hwnd ? t_barHot : -1;
    HGDIOBJ old = SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < items.items.size(); ++i) {
        const Item& it = items.items[i];
        if (it.type & MFT_SEPARATOR)
            continue;
        RECT r = rects[i];
        if (int(i) == hot)
            FillRect(dc, &r, GetSysColorBrush(COLOR_MENUHILIGHT));
        const bool grey = (it.state & (MF_GRAYED | MF_DISABLED)) != 0;
        // Grey wins over the highlight colour for a disabled item.
        SetTextColor(dc, GetSysColor(grey ? COLOR_GRAYTEXT : int(i) == hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        DrawTextW(dc, it.text.c_str(), int(it.text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, old);
}

// Each turn of the loop handles one item and learns the next one from the pop-up's context or from
// HoldItem; -1 ends it. Does nothing while another bar loop runs on this thread or when the index
// is out of range.
void win32::menus::TrackMenuBar(HWND hwnd, int index)
{
    HMENU menu = nullptr;
    RECT bar{};
    Menu items;
    if (t_barWindow || !BarGeometry(hwnd, &menu, &bar) || !Snapshot(menu, &items))
        return;
    if (index < 0 || size_t(index) >= items.items.size())
        return;
    // Both notices are sent before anything opens, so the window can still update its menu; the
    // loop then takes a new snapshot.
    SendMessageW(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    BarContext context;
    context.items = BarItemRects(items, bar);
    bool first = true;
    while (index >= 0 && IsWindow(hwnd)) {
        // Menus may change while their pop-ups open: read the bar afresh each time.
        if (!Snapshot(menu, &items) || size_t(index) >= items.items.size())
            break;
        context.items = BarItemRects(items, bar);
        const Item it = items.items[size_t(index)];
        if ((it.type & MFT_SEPARATOR) || (it.state & (MF_GRAYED | MF_DISABLED))) {
            break;
        }
        SetBarHot(hwnd, index);
        if (!it.submenu) {
            // Clicked, it is chosen; reached from a neighbour, it waits for a choice.
            bool choose = first;
            // A clicked item without a pop-up is chosen with next = -1, which ends the loop.
            // Reached from a neighbour, it goes to HoldItem, which answers both the choice and the
            // next item.
            const int next = first ? -1 : HoldItem(hwnd, context.items, index, &choose);
            if (choose)
                Choose(hwnd, menu, items, index);
            index = next;
            first = false;
            continue;
        }
        first = false;
        context.index = index;
        // Reset for each pop-up, so that closing one without moving to a neighbour ends the loop.
        context.next = -1;
        const RECT& r = context.items[size_t(index)];
        TrackBarPopup(it.submenu, r.left, r.bottom, hwnd, &context);
        index = context.next;
    }
    // A handler may have destroyed the window during the loop. The thread's variables are cleared
    // below in either case, or no bar could be tracked on this thread again.
    if (IsWindow(hwnd)) {
        SetBarHot(hwnd, -1);
        SendMessageW(hwnd, WM_EXITMENULOOP, FALSE, 0);
    }
    t_barWindow = nullptr;
    t_barHot = -1;
}
