// "SysTabControl32": a row of tabs, one selected; the parent hears of a
// change the user makes through TCN_SELCHANGING (which may refuse it) and
// TCN_SELCHANGE.

#include <algorithm>
#include <cstring>

#include "CommonControls.h"
#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"

namespace win32::controls {

namespace {

// Added on both sides of a title's width, but once in all to the row's height.
constexpr int kTabPadding = 6;
constexpr int kBorder = 2;

// m_selected is -1 or the index of an existing tab, and every insertion or deletion adjusts it.
// Choices made by mouse or keyboard go through UserSelect and notify the parent; the TCM_ messages
// change the selection silently.
class TabControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    struct Item
    {
        std::u16string text;
        LPARAM data = 0;
    };
    int Count() const { return static_cast<int>(m_items.size()); }
    int RowHeight() const { return LineHeight(m_font) + kTabPadding; }
    std::vector<RECT> Rects() const;
    int HitTest(POINT p) const;
    // The user's choice, which the parent may refuse.
    void UserSelect(HWND hwnd, int index);

    std::vector<Item> m_items;
    int m_selected = -1;
    bool m_focused = false;
    HFONT m_font = nullptr;
};

// Places the tabs from left to right in client coordinates. Titles 30 and 40 wide give tabs from 2
// to 44 and from 44 to 96. Nothing is cached, so a new text or font counts at the next call.
std::vector<RECT> TabControl::Rects() const
{
    std::vector<RECT> rects;
    int x = kBorder;
    for (const Item& item : m_items) {
        const int w = TextWidth(m_font, item.text) + 2 * kTabPadding;
        rects.push_back(RECT{x, 0, x + w, RowHeight()});
        x += w;
    }
    return rects;
}

int TabControl::HitTest(POINT p) const
{
    const std::vector<RECT> rects = Rects();
    for (size_t i = 0; i < rects.size(); ++i) {
        // PtInRect excludes the right and bottom edges, so a point at x = 44 in that example
        // belongs to the second tab alone.
        if (PtInRect(&rects[i], p))
            return static_cast<int>(i);
    }
    return -1;
}

void TabControl::UserSelect(HWND hwnd, int index)
{
    // Catches a click beside the tabs (-1), an arrow key past either end and a click on the tab
    // already selected, so none of them notifies the parent.
    if (index < 0 || index >= Count() || index == m_selected)
        return;
    if (NotifyParentHeader(hwnd, TCN_SELCHANGING) != 0)
        return;
    // The parent's handler ran inside the notification and may have destroyed the control or
    // deleted tabs. IsWindow comes first, so the members are not read once the window is gone.
    if (!IsWindow(hwnd) || index >= Count())
        return;
    // Set between the two notifications: TCM_GETCURSEL gives the old tab during TCN_SELCHANGING
    // and the new one during TCN_SELCHANGE.
    m_selected = index;
    InvalidateRect(hwnd, nullptr, FALSE);
    NotifyParentHeader(hwnd, TCN_SELCHANGE);
}

LRESULT TabControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        // Returning -1 from WM_CREATE makes the creation of the window fail when the tab classes
        // are not registered.
        return win32::CommonControls::AreRegistered(ICC_TAB_CLASSES) ? 0 : -1;
    case TCM_INSERTITEMW: {
        auto* item = reinterpret_cast<const TCITEMW*>(lParam);
        const int index = static_cast<int>(wParam);
        if (!item || index < 0)
            return -1;
        // An index past the end appends: 10 with three tabs inserts at 3. That place is returned
        // to the caller.
        const int at = std::min(index, Count());
        Item entry;
        if ((item->mask & TCIF_TEXT) && item->pszText)
            entry.text = item->pszText;
        if (item->mask & TCIF_PARAM)
            entry.data = item->lParam;
        // Inserting at or before the selected tab moves it one place on, so its index is raised to
        // match: selected 1 becomes 2 after an insertion at 0.
        m_items.insert(m_items.begin() + at, std::move(entry));
        // The first tab is chosen by itself; later ones leave the choice alone.
        if (m_selected < 0)
            m_selected = 0;
        else if (at <= m_selected && Count() > 1)
            ++m_selected;
        InvalidateRect(hwnd, nullptr, FALSE);
        return at;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
        auto* item = reinterpret_cast<TCITEMW*>(lParam);
        const int index = static_cast<int>(wParam);
        if (!item || index < 0 || index >= Count())
            return FALSE;
        Item& entry = m_items[static_cast<size_t>(index)];
        if (msg == TCM_SETITEMW) {
            if ((item->mask & TCIF_TEXT) && item->pszText)
                entry.text = item->pszText;
            if (item->mask & TCIF_PARAM)
                entry.data = item->lParam;
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        }
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
            // cchTextMax counts the closing zero, so a buffer of 4 receives "Gen" from "General".
            const size_t n = std::min(entry.text.size(), static_cast<size_t>(item->cchTextMax - 1));
            std::memcpy(item->pszText, entry.text.data(), n * sizeof(char16_t));
            item->pszText[n] = 0;
        }
        if (item->mask & TCIF_PARAM)
            item->lParam = entry.data;
        return TRUE;
    }
    case TCM_DELETEITEM: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= Count())
            return FALSE;
        // Deleting the selected tab leaves none selected; deleting an earlier one lowers the
        // index, so 2 becomes 1 and still means the same tab.
        m_items.erase(m_items.begin() + index);
        if (m_selected == index)
            m_selected = -1;
        else if (m_selected > index)
            --m_selected;
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        m_items.clear();
        m_selected = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case TCM_GETITEMCOUNT:
        return Count();
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
        return m_selected;
    case TCM_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= Count())
            return -1;
        // The result is the former selection, so -1 means either that none was selected or that
        // the index was out of range.
        const int old = m_selected;
        m_selected = index;
        InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case TCM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        const int index = static_cast<int>(wParam);
        if (!rect || index < 0 || index >= Count())
            return FALSE;
        *rect = Rects()[static_cast<size_t>(index)];
        return TRUE;
    }
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        const int hit = HitTest(info->pt);
        info->flags = hit < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
        return hit;
    }
    case TCM_ADJUSTRECT: {
        // Between the window's rectangle and the display area below the tabs.
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect)
            return 0;
        // A zero wParam shrinks a window rectangle to its display area; any other value does the
        // reverse. With a row height of 20, (0, 0, 200, 100) becomes (2, 22, 198, 98), and back.
        const int sign = wParam ? -1 : 1;
        rect->left += sign * kBorder;
        rect->top += sign * (RowHeight() + kBorder);
        rect->right -= sign * kBorder;
        rect->bottom -= sign * kBorder;
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_NCHITTEST: {
        // Only the tabs are the control's own: its page area belongs to the
        // controls laid over it, which lie below it when made after it.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // WM_NCHITTEST carries screen coordinates, while Rects gives client ones.
        ScreenToClient(hwnd, &p);
        return HitTest(p) < 0 ? HTTRANSPARENT : DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const int hit = HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (hit >= 0 && !(StyleOf(hwnd) & TCS_FOCUSNEVER)) {
            SetFocus(hwnd);
            // SetFocus runs the focus handlers of both windows before it returns, and one of them
            // may destroy this control.
            if (!IsWindow(hwnd))
                return 0;
        }
        UserSelect(hwnd, hit);
        return 0;
    }
    // The arrows stop at the ends without wrapping. With no tab selected, right picks tab 0 (-1 +
    // 1), while left gives -2 and is ignored.
    case WM_KEYDOWN:
        if (wParam == VK_LEFT)
            UserSelect(hwnd, m_selected - 1);
        else if (wParam == VK_RIGHT)
            UserSelect(hwnd, m_selected + 1);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        m_focused = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        // The look holds pointers to these local lists, so they must live until PaintTabs returns.
        // Both follow the order of m_items, so one index serves title, rectangle and selection.
        std::vector<std::u16string> titles;
        for (const Item& item : m_items)
            titles.push_back(item.text);
        const std::vector<RECT> rects = Rects();
        TabLook look;
        look.titles = &titles;
        look.rects = &rects;
        look.selected = m_selected;
        look.focused = m_focused;
        look.font = m_font;
        PaintTabs(hwnd, look);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<TabControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
