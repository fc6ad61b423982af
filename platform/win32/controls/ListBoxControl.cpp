// "LISTBOX": a list of texts with one selected item, or several
// (LBS_MULTIPLESEL: each click toggles one; LBS_EXTENDEDSEL: a click selects
// one, Shift a range from the anchor, Ctrl one more), and the list of a combo
// box ("ComboLBox"), which reports to its combo box instead. A separator row
// (LB_INSERTSEPARATOR) is a line no key, press or message selects.

#include <algorithm>

#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"
#include "internal/ItemList.h"

namespace win32::controls {

namespace {

// Runs a list box on top of ItemList, which holds the rows, the selected row and the first visible
// one. A single-selection list uses m_list.selected and goes through UserSelect; a list of several
// uses each item's inSelection with m_caret and m_anchor, and goes through MultiChoose and
// MultiToggle. Changes by the user notify the parent or combo box, while changes by LB_ messages
// only repaint. SetTop is the way to scroll, as it keeps the position in range and the scroll bar
// in step.
class ListBoxControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    bool IsComboList(HWND hwnd) const;
    int VisibleRows(HWND hwnd) const;
    int RowAt(HWND hwnd, int y) const;
    void UpdateScrollBar(HWND hwnd);
    void SetTop(HWND hwnd, int top);
    void EnsureVisible(HWND hwnd, int index);
    // A change by the user: tells the parent when it asked to be told.
    void UserSelect(HWND hwnd, int index);
    void Notify(HWND hwnd, WORD code);

    // Lists of several selected items.
    bool Multi(HWND hwnd) const { return !m_combo && (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)); }
    bool Extended(HWND hwnd) const { return (StyleOf(hwnd) & LBS_EXTENDEDSEL) != 0; }
    // Sets the items first..last (either order) to on; with only, every other
    // item is cleared. Whether anything changed.
    bool SelectRange(int first, int last, bool on, bool only);
    void MoveCaret(HWND hwnd, int index);
    // A press, a drag or a key on item index, with Shift and Ctrl as held.
    void MultiChoose(HWND hwnd, int index, bool shift, bool ctrl, bool drag);
    void MultiToggle(HWND hwnd, int index);

    ItemList m_list;
    // Used only by lists of several items: the row with the keyboard focus, which need not be
    // selected.
    int m_caret = 0;
    // The fixed end of a range chosen with Shift or by dragging.
    int m_anchor = 0;
    HWND m_combo = nullptr; // the combo box a drop-down list belongs to
    // Never 0 once Handle has begun, as the row arithmetic divides by it.
    int m_itemHeight = 0;
    bool m_focused = false;
    // Set from a press in this list until the button is released or the capture is lost.
    bool m_tracking = false;
    HFONT m_font = nullptr;
};

bool ListBoxControl::IsComboList(HWND hwnd) const
{
    // A simple combo box's list is its child and behaves as a list of its own.
    return m_combo != nullptr && !(StyleOf(hwnd) & WS_CHILD);
}

int ListBoxControl::VisibleRows(HWND hwnd) const
{
    RECT client;
    GetClientRect(hwnd, &client);
    // Counts only rows that fit completely, and at least 1 even in a list lower than a row.
    return std::max(1, static_cast<int>(client.bottom - client.top) / m_itemHeight);
}

// The result may lie past the last row, so callers must check it. With the top at 3 and rows 16
// high, y 40 gives row 5.
int ListBoxControl::RowAt(HWND hwnd, int y) const
{
    (void)hwnd;
    // Without this, division towards zero would count points just above the list as the top row.
    if (y < 0)
        return -1;
    return m_list.top + y / m_itemHeight;
}

void ListBoxControl::UpdateScrollBar(HWND hwnd)
{
    if (!(StyleOf(hwnd) & WS_VSCROLL))
        return;
    // Windows lets the thumb go no further than the range's end less the page plus one. For 20
    // rows with 5 visible that is 19 - 5 + 1 = 15, the same largest top that SetTop allows.
    SCROLLINFO si{sizeof(si),
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, m_list.Count() - 1),
                  static_cast<UINT>(VisibleRows(hwnd)),
                  m_list.top,
                  0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void ListBoxControl::SetTop(HWND hwnd, int top)
{
    // Stops where the last row reaches the bottom, or at 0 if all rows fit. Callers may therefore
    // pass values beyond either end.
    top = std::clamp(top, 0, std::max(0, m_list.Count() - VisibleRows(hwnd)));
    if (top == m_list.top)
        return;
    m_list.top = top;
    UpdateScrollBar(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Scrolls as little as possible: with 5 rows visible from 0, row 9 moves the top to 5. A negative
// index, meaning no selection, leaves the list where it is.
void ListBoxControl::EnsureVisible(HWND hwnd, int index)
{
    if (index < 0)
        return;
    if (index < m_list.top)
        SetTop(hwnd, index);
    else if (index >= m_list.top + VisibleRows(hwnd))
        SetTop(hwnd, index - VisibleRows(hwnd) + 1);
}

void ListBoxControl::Notify(HWND hwnd, WORD code)
{
    // A combo box is told of everything, whatever the list's style; another parent must have asked
    // with LBS_NOTIFY.
    if (m_combo)
        SendMessageW(m_combo, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
    else if (StyleOf(hwnd) & LBS_NOTIFY)
        NotifyParent(hwnd, code);
}

void ListBoxControl::UserSelect(HWND hwnd, int index)
{
    // Choosing the selected row again sends nothing, so moving the mouse within a row does not
    // repeat LBN_SELCHANGE.
    if (!m_list.Selectable(index) || index == m_list.selected)
        return;
    m_list.selected = index;
    EnsureVisible(hwnd, index);
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, LBN_SELCHANGE);
}

bool ListBoxControl::SelectRange(int first, int last, bool on, bool only)
{
    if (first > last)
        std::swap(first, last);
    bool changed = false;
    for (int i = 0; i < m_list.Count(); ++i) {
        // A separator is always cleared, even inside the range. Other rows in the range take the
        // value of on; those outside keep theirs unless only is set.
        const bool want = m_list.At(i).separator
                              ? false
                              : ((i >= first && i <= last) ? on : (only ? false : m_list.At(i).inSelection));
        if (m_list.At(i).inSelection != want) {
            m_list.At(i).inSelection = want;
            changed = true;
        }
    }
    return changed;
}

// Moves the focus row without touching the selection or the anchor, and tells nobody.
void ListBoxControl::MoveCaret(HWND hwnd, int index)
{
    if (!m_list.Selectable(index))
        return;
    m_caret = index;
    EnsureVisible(hwnd, index);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void ListBoxControl::MultiToggle(HWND hwnd, int index)
{
    if (!m_list.Selectable(index))
        return;
    m_list.At(index).inSelection = !m_list.At(index).inSelection;
    // The toggled row becomes the anchor, so a following Shift choice starts its range here.
    m_anchor = index;
    MoveCaret(hwnd, index);
    Notify(hwnd, LBN_SELCHANGE);
}

void ListBoxControl::MultiChoose(HWND hwnd, int index, bool shift, bool ctrl, bool drag)
{
    if (!m_list.Selectable(index))
        return;
    bool changed = false;
    if (!Extended(hwnd)) {
        // Each press toggles its item; keys only move the caret.
        MoveCaret(hwnd, index);
        return;
    }
    if (shift || drag) {
        // The anchor does not move, so the range can grow and shrink around it. From anchor 2, row
        // 5 selects 2 to 5 and then row 3 leaves 2 and 3. Ctrl keeps the items outside the range.
        changed = SelectRange(m_anchor, index, true, !ctrl);
    } else if (ctrl) {
        // Ctrl with an arrow key moves the caret alone; Ctrl with a press goes to MultiToggle
        // instead.
        MoveCaret(hwnd, index);
        return;
    } else {
        changed = SelectRange(index, index, true, true);
        m_anchor = index;
    }
    MoveCaret(hwnd, index);
    // The caret may have moved without the selection changing, and then the parent hears nothing.
    if (changed)
        Notify(hwnd, LBN_SELCHANGE);
}

LRESULT ListBoxControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The first message finds no height yet. It must be set before any handler works out rows.
    if (m_itemHeight == 0)
        m_itemHeight = LineHeight(m_font);
    const DWORD style = StyleOf(hwnd);
    auto text = reinterpret_cast<const char16_t*>(lParam);
    switch (msg) {
    case WM_CREATE: {
        // A combo box makes its drop-down list with itself as the creation parameter.
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        char16_t name[16] = {};
        GetClassNameW(hwnd, name, 16);
        // Only the drop-down list's class passes its combo box this way. For an ordinary list box
        // the creation parameter belongs to the program and must not be taken for a window.
        if (cs && std::u16string_view(name) == kComboListClass)
            m_combo = static_cast<HWND>(cs->lpCreateParams);
        return 0;
    }
    case LB_ADDSTRING: {
        const int at = m_list.Add(text, (style & LBS_SORT) != 0);
        UpdateScrollBar(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return at;
    }
    case LB_INSERTSTRING: {
        const int at = m_list.Insert(static_cast<int>(wParam), text);
        UpdateScrollBar(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return at;
    }
    case LB_INSERTSEPARATOR: {
        const int at = m_list.InsertSeparator(static_cast<int>(wParam));
        UpdateScrollBar(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return at;
    }
    case LB_DELETESTRING: {
        const int left = m_list.Delete(static_cast<int>(wParam));
        // The rows have moved up, so the caret and anchor are brought back inside the list, or to
        // 0 when it is empty.
        m_caret = std::clamp(m_caret, 0, std::max(0, m_list.Count() - 1));
        m_anchor = std::clamp(m_anchor, 0, std::max(0, m_list.Count() - 1));
        UpdateScrollBar(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return left;
    }
    case LB_RESETCONTENT:
        m_list.Clear();
        m_caret = m_anchor = 0;
        UpdateScrollBar(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case LB_GETCOUNT:
        return m_list.Count();
    case LB_SETSEL: {
        if (!Multi(hwnd))
            return LB_ERR;
        const int index = static_cast<int>(lParam);
        // An index of -1 sets or clears all rows and leaves the caret and anchor alone.
        if (index == -1) {
            SelectRange(0, m_list.Count() - 1, wParam != 0, false);
        } else {
            if (!m_list.Valid(index))
                return LB_ERR;
            m_list.At(index).inSelection = wParam != 0;
            if (wParam)
                m_anchor = m_caret = index;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!Multi(hwnd))
            return LB_ERR;
        int first = msg == LB_SELITEMRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
        int last = msg == LB_SELITEMRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
        // In the extended message the order of the ends carries the meaning: 2 and 5 select, 5 and
        // 2 clear. It must be read before clamping, since in a list of ten 12 and 9 both become 9
        // and the order is lost.
        bool on = msg == LB_SELITEMRANGE ? wParam != 0 : first <= last;
        if (m_list.Count() == 0)
            return 0;
        first = std::clamp(first, 0, m_list.Count() - 1);
        last = std::clamp(last, 0, m_list.Count() - 1);
        SelectRange(first, last, on, false);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case LB_GETSELCOUNT:
        return Multi(hwnd) ? m_list.SelectionCount() : LB_ERR;
    case LB_GETSELITEMS: {
        auto* out = reinterpret_cast<int*>(lParam);
        if (!Multi(hwnd) || !out)
            return LB_ERR;
        int n = 0;
        // Stops when the caller's array, whose size is in wParam, is full.
        for (int i = 0; i < m_list.Count() && n < static_cast<int>(wParam); ++i) {
            if (m_list.At(i).inSelection)
                out[n++] = i;
        }
        return n;
    }
    case LB_SETANCHORINDEX:
        if (!m_list.Valid(static_cast<int>(wParam)))
            return LB_ERR;
        m_anchor = static_cast<int>(wParam);
        return 0;
    case LB_GETANCHORINDEX:
        return Multi(hwnd) ? m_anchor : m_list.selected;
    case LB_SETCARETINDEX:
        if (!m_list.Valid(static_cast<int>(wParam)))
            return LB_ERR;
        if (Multi(hwnd))
            MoveCaret(hwnd, static_cast<int>(wParam));
        else
            EnsureVisible(hwnd, static_cast<int>(wParam));
        return 0;
    case LB_GETCARETINDEX:
        return Multi(hwnd) ? m_caret : (m_list.selected < 0 ? 0 : m_list.selected);
    case LB_SETCURSEL: {
        // Lists of several items are set item by item (LB_SETSEL).
        if (Multi(hwnd))
            return LB_ERR;
        const int index = static_cast<int>(wParam);
        // An index that cannot be selected clears the selection. The answer is then LB_ERR, also
        // when the caller passed -1 to do just that.
        m_list.selected = m_list.Selectable(index) ? index : -1;
        EnsureVisible(hwnd, m_list.selected);
        InvalidateRect(hwnd, nullptr, FALSE);
        return m_list.selected < 0 ? LB_ERR : m_list.selected;
    }
    case LB_GETCURSEL:
        // Where several items may be selected, the item with the focus.
        if (Multi(hwnd))
            return m_list.Count() > 0 ? m_caret : LB_ERR;
        return m_list.selected < 0 ? LB_ERR : m_list.selected;
    case LB_GETSEL: {
        const int index = static_cast<int>(wParam);
        if (!m_list.Valid(index))
            return LB_ERR;
        return (Multi(hwnd) ? m_list.At(index).inSelection : index == m_list.selected) ? 1 : 0;
    }
    case LB_GETTEXT:
        return m_list.CopyText(static_cast<int>(wParam), reinterpret_cast<char16_t*>(lParam));
    case LB_GETTEXTLEN:
        return m_list.Valid(static_cast<int>(wParam))
                   ? static_cast<LRESULT>(m_list.At(static_cast<int>(wParam)).text.size())
                   : LB_ERR;
    case LB_SETITEMDATA:
        if (!m_list.Valid(static_cast<int>(wParam)))
            return LB_ERR;
        m_list.At(static_cast<int>(wParam)).data = lParam;
        return TRUE;
    case LB_GETITEMDATA:
        return m_list.Valid(static_cast<int>(wParam)) ? m_list.At(static_cast<int>(wParam)).data : LB_ERR;
    case LB_GETTOPINDEX:
        return m_list.top;
    case LB_SETTOPINDEX:
        // An empty list accepts any index, and SetTop turns it into 0.
        if (!m_list.Valid(static_cast<int>(wParam)) && m_list.Count() > 0)
            return LB_ERR;
        SetTop(hwnd, static_cast<int>(wParam));
        return 0;
    case LB_GETITEMHEIGHT:
        return m_itemHeight;
    case LB_SETITEMHEIGHT:
        // Refusing 0 protects the divisions by the row height.
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
            return LB_ERR;
        m_itemHeight = LOWORD(lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return m_list.Find(static_cast<int>(wParam), text, msg == LB_FINDSTRINGEXACT);
    case LB_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect || !m_list.Valid(static_cast<int>(wParam)))
            return LB_ERR;
        RECT client;
        GetClientRect(hwnd, &client);
        // Rows above the top have a negative position: with the top at 3 and rows 16 high, row 1
        // starts at -32.
        const int y = (static_cast<int>(wParam) - m_list.top) * m_itemHeight;
        *rect = RECT{0, y, client.right, y + m_itemHeight};
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        const int row = RowAt(hwnd, GET_Y_LPARAM(lParam));
        RECT client;
        GetClientRect(hwnd, &client);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const bool outside = !PtInRect(&client, p) || !m_list.Valid(row);
        // A point below the last row names the last row, with 1 in the high word to say that it
        // lies outside.
        const int index = m_list.Valid(row) ? row : std::max(0, m_list.Count() - 1);
        return MAKELRESULT(index, outside ? 1 : 0);
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client;
        GetClientRect(hwnd, &client);
        if (IsComboList(hwnd)) {
            // A press outside the open list closes it without a choice.
            if (!PtInRect(&client, p)) {
                SendMessageW(m_combo, kComboListDone, FALSE, 0);
                return 0;
            }
        } else {
            // An open drop-down list does not take the focus; any other list does, and a focus
            // handler may destroy the window meanwhile.
            SetFocus(hwnd);
            if (!IsWindow(hwnd))
                return 0;
        }
        // A press on a separator does nothing (an open drop-down stays open).
        if (m_list.Valid(RowAt(hwnd, p.y)) && !m_list.Selectable(RowAt(hwnd, p.y)))
            return 0;
        // Set before the selection changes, so that the moves that follow count as a drag.
        m_tracking = true;
        SetCapture(hwnd);
        if (Multi(hwnd)) {
            const int row = RowAt(hwnd, p.y);
            if (!Extended(hwnd))
                MultiToggle(hwnd, row);
            else if ((wParam & MK_CONTROL) && !(wParam & MK_SHIFT))
                MultiToggle(hwnd, row);
            else
                MultiChoose(hwnd, row, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, false);
            return 0;
        }
        UserSelect(hwnd, RowAt(hwnd, p.y));
        return 0;
    }
    case WM_MOUSEMOVE:
        // An open drop-down list follows the mouse even with no button down; other lists only
        // during a drag.
        if (m_tracking || IsComboList(hwnd)) {
            RECT client;
            GetClientRect(hwnd, &client);
            const int y = GET_Y_LPARAM(lParam);
            if (Multi(hwnd)) {
                // A drag stretches the range from the anchor, as Shift does.
                if (Extended(hwnd) && y >= 0 && y < client.bottom && RowAt(hwnd, y) != m_caret)
                    MultiChoose(hwnd, RowAt(hwnd, y), false, (wParam & MK_CONTROL) != 0, true);
                return 0;
            }
            // Positions above or below the list are ignored, so dragging out of it keeps the last
            // choice.
            if (y >= 0 && y < client.bottom)
                UserSelect(hwnd, RowAt(hwnd, y));
        }
        return 0;
    case WM_LBUTTONUP:
        // A release whose press was not in this list is ignored, and so does not close a drop-down
        // list.
        if (!m_tracking)
            return 0;
        m_tracking = false;
        if (IsComboList(hwnd)) {
            // Let go over a separator, the list stays open for a choice.
            const int row = RowAt(hwnd, GET_Y_LPARAM(lParam));
            if (m_list.Valid(row) && !m_list.Selectable(row))
                return 0;
            // TRUE ends the drop-down with a choice. The row itself was already selected by the
            // press or the moves before it.
            SendMessageW(m_combo, kComboListDone, TRUE, 0);
            return 0;
        }
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_LBUTTONDBLCLK:
        if (m_list.Selectable(RowAt(hwnd, GET_Y_LPARAM(lParam))))
            Notify(hwnd, LBN_DBLCLK);
        return 0;
    case WM_CAPTURECHANGED:
        m_tracking = false;
        return 0;
    case WM_KEYDOWN: {
        const bool multi = Multi(hwnd);
        if (multi && wParam == VK_SPACE) {
            // Space toggles the caret's item (Ctrl+Space in an extended list).
            if (!Extended(hwnd) || KeyDown(VK_CONTROL))
                MultiToggle(hwnd, m_caret);
            else
                MultiChoose(hwnd, m_caret, false, false, false);
            return 0;
        }
        // With nothing selected the single-selection target starts at -1, and both Up and Down
        // then lead to row 0.
        int target = multi ? m_caret : m_list.selected;
        const int page = VisibleRows(hwnd);
        int direction = 1; // separators are stepped over this way
        switch (wParam) {
        case VK_UP:
            target = std::max(0, target - 1);
            direction = -1;
            break;
        case VK_DOWN:
            target = std::min(m_list.Count() - 1, target + 1);
            break;
        case VK_PRIOR:
            // A page moves by one row less than is visible, so one row stays in view as a guide:
            // with 5 visible, row 7 goes to 3, and Page Down from 3 goes to 7.
            target = std::max(0, target - page + 1);
            direction = -1;
            break;
        case VK_NEXT:
            target = std::min(m_list.Count() - 1, std::max(0, target) + page - 1);
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = m_list.Count() - 1;
            // A separator at the very end is passed upwards to the last row that can be selected.
            direction = -1;
            break;
        default:
            return 0;
        }
        // Moves the target off a separator. An empty list gives -1.
        target = m_list.NearestSelectable(target, direction);
        if (multi) {
            MultiChoose(hwnd, target, KeyDown(VK_SHIFT), KeyDown(VK_CONTROL), false);
            return 0;
        }
        UserSelect(hwnd, target);
        return 0;
    }
    case WM_CHAR: {
        // Space was already handled as a key press and must not start a search as well.
        if (wParam == u' ' && Multi(hwnd))
            return 0;
        // Both searches begin after the current row, so pressing a letter repeatedly goes through
        // the matching rows and starts again at the top.
        const int found = Multi(hwnd)
                              ? m_list.Find(m_caret, std::u16string(1, static_cast<char16_t>(wParam)).c_str(), false)
                              : m_list.FindByInitial(static_cast<char16_t>(wParam));
        if (found >= 0) {
            if (Multi(hwnd))
                MultiChoose(hwnd, found, false, false, false);
            else
                UserSelect(hwnd, found);
        }
        return 0;
    }
    case WM_VSCROLL: {
        const int page = VisibleRows(hwnd);
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            SetTop(hwnd, m_list.top - 1);
            break;
        case SB_LINEDOWN:
            SetTop(hwnd, m_list.top + 1);
            break;
        case SB_PAGEUP:
            SetTop(hwnd, m_list.top - page);
            break;
        case SB_PAGEDOWN:
            SetTop(hwnd, m_list.top + page);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            SetTop(hwnd, HIWORD(wParam));
            break;
        case SB_TOP:
            SetTop(hwnd, 0);
            break;
        case SB_BOTTOM:
            // One past the last row is too far on purpose; SetTop reduces it to the last full
            // page.
            SetTop(hwnd, m_list.Count());
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        // One notch away from the user is a delta of 120, which gives 120 / 120 * 3 and moves the
        // top up by 3 rows.
        SetTop(hwnd, m_list.top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        return 0;
    case WM_SETFOCUS:
        m_focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_SIZE:
        // A taller list may show rows beyond the end, so the top is limited again. The scroll bar
        // needs its own update, because SetTop returns early when the top stays the same while the
        // page size has changed.
        SetTop(hwnd, m_list.top);
        UpdateScrollBar(hwnd);
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        // A new font sets the row height again, replacing one given by LB_SETITEMHEIGHT.
        m_itemHeight = LineHeight(m_font);
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        // ListLook only points to these copies, so they must live until PaintList returns.
        const std::vector<std::u16string> texts = m_list.Texts();
        const std::vector<bool> selection = m_list.Selection();
        const std::vector<bool> separators = m_list.Separators();
        ListLook look;
        look.items = &texts;
        look.separators = &separators;
        // The selection flags and the caret are handed over only for lists of several items; a
        // single-selection list is described by selected alone.
        if (Multi(hwnd)) {
            look.selection = &selection;
            look.caret = m_caret;
        }
        look.selected = m_list.selected;
        look.top = m_list.top;
        look.itemHeight = m_itemHeight;
        look.focused = m_focused;
        look.font = m_font;
        PaintList(hwnd, look);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<ListBoxControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
