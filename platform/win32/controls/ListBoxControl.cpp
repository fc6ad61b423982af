// "LISTBOX": a list of texts with one selected item, and the drop-down list
// of a combo box ("ComboLBox"), which reports to its combo box instead.

#include <algorithm>

#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"
#include "internal/ItemList.h"

namespace win32::controls {

namespace {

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

    ItemList m_list;
    HWND m_combo = nullptr; // the combo box a drop-down list belongs to
    int m_itemHeight = 0;
    bool m_focused = false;
    bool m_tracking = false;
    HFONT m_font = nullptr;
};

bool ListBoxControl::IsComboList(HWND) const
{
    return m_combo != nullptr;
}

int ListBoxControl::VisibleRows(HWND hwnd) const
{
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, static_cast<int>(client.bottom - client.top) / m_itemHeight);
}

int ListBoxControl::RowAt(HWND hwnd, int y) const
{
    (void)hwnd;
    if (y < 0)
        return -1;
    return m_list.top + y / m_itemHeight;
}

void ListBoxControl::UpdateScrollBar(HWND hwnd)
{
    if (!(StyleOf(hwnd) & WS_VSCROLL))
        return;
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
    top = std::clamp(top, 0, std::max(0, m_list.Count() - VisibleRows(hwnd)));
    if (top == m_list.top)
        return;
    m_list.top = top;
    UpdateScrollBar(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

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
    if (m_combo)
        SendMessageW(m_combo, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
    else if (StyleOf(hwnd) & LBS_NOTIFY)
        NotifyParent(hwnd, code);
}

void ListBoxControl::UserSelect(HWND hwnd, int index)
{
    if (!m_list.Valid(index) || index == m_list.selected)
        return;
    m_list.selected = index;
    EnsureVisible(hwnd, index);
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, LBN_SELCHANGE);
}

LRESULT ListBoxControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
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
    case LB_DELETESTRING: {
        const int left = m_list.Delete(static_cast<int>(wParam));
        UpdateScrollBar(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return left;
    }
    case LB_RESETCONTENT:
        m_list.Clear();
        UpdateScrollBar(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case LB_GETCOUNT:
        return m_list.Count();
    case LB_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        m_list.selected = m_list.Valid(index) ? index : -1;
        EnsureVisible(hwnd, m_list.selected);
        InvalidateRect(hwnd, nullptr, FALSE);
        return m_list.selected < 0 ? LB_ERR : m_list.selected;
    }
    case LB_GETCURSEL:
        return m_list.selected < 0 ? LB_ERR : m_list.selected;
    case LB_GETSEL:
        return m_list.Valid(static_cast<int>(wParam)) ? (static_cast<int>(wParam) == m_list.selected ? 1 : 0) : LB_ERR;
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
        if (!m_list.Valid(static_cast<int>(wParam)) && m_list.Count() > 0)
            return LB_ERR;
        SetTop(hwnd, static_cast<int>(wParam));
        return 0;
    case LB_GETITEMHEIGHT:
        return m_itemHeight;
    case LB_SETITEMHEIGHT:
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
            SetFocus(hwnd);
            if (!IsWindow(hwnd))
                return 0;
        }
        m_tracking = true;
        SetCapture(hwnd);
        UserSelect(hwnd, RowAt(hwnd, p.y));
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_tracking || IsComboList(hwnd)) {
            RECT client;
            GetClientRect(hwnd, &client);
            const int y = GET_Y_LPARAM(lParam);
            if (y >= 0 && y < client.bottom)
                UserSelect(hwnd, RowAt(hwnd, y));
        }
        return 0;
    case WM_LBUTTONUP:
        if (!m_tracking)
            return 0;
        m_tracking = false;
        if (IsComboList(hwnd)) {
            SendMessageW(m_combo, kComboListDone, TRUE, 0);
            return 0;
        }
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_LBUTTONDBLCLK:
        if (m_list.Valid(RowAt(hwnd, GET_Y_LPARAM(lParam))))
            Notify(hwnd, LBN_DBLCLK);
        return 0;
    case WM_CAPTURECHANGED:
        m_tracking = false;
        return 0;
    case WM_KEYDOWN: {
        int target = m_list.selected;
        const int page = VisibleRows(hwnd);
        switch (wParam) {
        case VK_UP:
            target = std::max(0, target - 1);
            break;
        case VK_DOWN:
            target = std::min(m_list.Count() - 1, target + 1);
            break;
        case VK_PRIOR:
            target = std::max(0, target - page + 1);
            break;
        case VK_NEXT:
            target = std::min(m_list.Count() - 1, std::max(0, target) + page - 1);
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = m_list.Count() - 1;
            break;
        default:
            return 0;
        }
        UserSelect(hwnd, target);
        return 0;
    }
    case WM_CHAR: {
        const int found = m_list.FindByInitial(static_cast<char16_t>(wParam));
        if (found >= 0)
            UserSelect(hwnd, found);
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
            SetTop(hwnd, m_list.Count());
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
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
        SetTop(hwnd, m_list.top);
        UpdateScrollBar(hwnd);
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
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
        const std::vector<std::u16string> texts = m_list.Texts();
        ListLook look;
        look.items = &texts;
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
