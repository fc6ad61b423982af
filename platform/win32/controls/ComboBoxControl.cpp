// "COMBOBOX": a drop-down list (CBS_DROPDOWNLIST), an edit box with a
// drop-down list (CBS_DROPDOWN) or with a list always shown below it
// (CBS_SIMPLE). A drop-down list opens as a pop-up window of class "ComboLBox"
// owned by the combo box, which holds the capture while open; the simple
// style's list is a child "ComboLBox" that reports to the combo box.
// Separator rows (CB_INSERTSEPARATOR) are lines in the list that are never
// the selection: keys and the wheel step over them, a press on one does nothing.

#include <algorithm>

#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"
#include "internal/ItemList.h"

namespace win32::controls {

namespace {

// Gives the combo box's items, separators as separators, to a list.
void FillListWindow(HWND list, const ItemList& items)
{
    for (int i = 0; i < items.Count(); ++i) {
        if (items.At(i).separator)
            SendMessageW(list, LB_INSERTSEPARATOR, static_cast<WPARAM>(-1), 0);
        else
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items.At(i).text.c_str()));
    }
}

constexpr int kEditId = 1001;
constexpr int kListId = 1000;
constexpr int kDefaultMinVisible = 30;

std::u16string TextOfWindow(HWND hwnd)
{
    const int n = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(hwnd, text.data(), n + 1))));
    return text;
}

class ComboBoxControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    bool HasEdit(HWND hwnd) const { return (StyleOf(hwnd) & 0x3) == CBS_DROPDOWN || Simple(hwnd); }
    bool Simple(HWND hwnd) const { return (StyleOf(hwnd) & 0x3) == CBS_SIMPLE; }
    // The simple style's list shows the items as they now are.
    void FillSimpleList();
    void ShowSelection(HWND hwnd);
    // A change of the selection by the user.
    void UserSelect(HWND hwnd, int index);
    void Drop(HWND hwnd);
    void CloseUp(HWND hwnd, bool choose);

    ItemList m_list;
    int m_minVisible = kDefaultMinVisible;
    int m_itemHeight = 0;
    HWND m_popup = nullptr;
    HWND m_edit = nullptr;
    HWND m_simpleList = nullptr;
    bool m_showing = false; // the edit is being given the selection's text
    bool m_focused = false;
    HFONT m_font = nullptr;
};

void ComboBoxControl::FillSimpleList()
{
    if (!m_simpleList)
        return;
    SendMessageW(m_simpleList, LB_RESETCONTENT, 0, 0);
    FillListWindow(m_simpleList, m_list);
    SendMessageW(m_simpleList, LB_SETCURSEL, static_cast<WPARAM>(m_list.selected), 0);
}

void ComboBoxControl::ShowSelection(HWND hwnd)
{
    const std::u16string text = m_list.Valid(m_list.selected) ? m_list.At(m_list.selected).text : std::u16string();
    if (m_edit) {
        m_showing = true;
        SetWindowTextW(m_edit, text.c_str());
        m_showing = false;
    }
    if (m_simpleList)
        SendMessageW(m_simpleList, LB_SETCURSEL, static_cast<WPARAM>(m_list.selected), 0);
    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(hwnd, nullptr, FALSE);
}

void ComboBoxControl::UserSelect(HWND hwnd, int index)
{
    if (!m_list.Selectable(index) || index == m_list.selected)
        return;
    m_list.selected = index;
    ShowSelection(hwnd);
    if (m_popup)
        SendMessageW(m_popup, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

void ComboBoxControl::Drop(HWND hwnd)
{
    if (m_popup || Simple(hwnd))
        return;
    NotifyParent(hwnd, CBN_DROPDOWN);
    if (!IsWindow(hwnd))
        return;
    RECT frame;
    GetWindowRect(hwnd, &frame);
    const int rows = std::max(1, std::min(m_list.Count(), m_minVisible));
    const DWORD style = WS_POPUP | WS_BORDER | (m_list.Count() > rows ? WS_VSCROLL : 0);
    m_popup = CreateWindowExW(WS_EX_TOOLWINDOW, kComboListClass, u"", style, frame.left, frame.bottom,
                              frame.right - frame.left, rows * m_itemHeight + 2, hwnd, nullptr, nullptr, hwnd);
    if (!m_popup)
        return;
    SendMessageW(m_popup, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    FillListWindow(m_popup, m_list);
    SendMessageW(m_popup, LB_SETCURSEL, static_cast<WPARAM>(m_list.selected), 0);
    ShowWindow(m_popup, SW_SHOWNA);
    // Presses anywhere reach the list, which closes itself on one outside.
    SetCapture(m_popup);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void ComboBoxControl::CloseUp(HWND hwnd, bool choose)
{
    if (!m_popup)
        return;
    HWND popup = m_popup;
    const int chosen = static_cast<int>(SendMessageW(popup, LB_GETCURSEL, 0, 0));
    m_popup = nullptr;
    if (GetCapture() == popup)
        ReleaseCapture();
    DestroyWindow(popup);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (choose) {
        UserSelect(hwnd, chosen);
        if (IsWindow(hwnd))
            NotifyParent(hwnd, CBN_SELENDOK);
    } else {
        NotifyParent(hwnd, CBN_SELENDCANCEL);
    }
    if (IsWindow(hwnd))
        NotifyParent(hwnd, CBN_CLOSEUP);
}

LRESULT ComboBoxControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_itemHeight == 0)
        m_itemHeight = LineHeight(m_font);
    const DWORD style = StyleOf(hwnd);
    auto text = reinterpret_cast<const char16_t*>(lParam);
    switch (msg) {
    case WM_CREATE:
        if (Simple(hwnd)) {
            RECT client;
            GetClientRect(hwnd, &client);
            const int editHeight = std::min(static_cast<int>(client.bottom), m_itemHeight + 6);
            m_edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0,
                                     client.right, editHeight, hwnd,
                                     reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)), nullptr, nullptr);
            m_simpleList = CreateWindowExW(0, kComboListClass, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 0,
                                           editHeight, client.right, std::max(0, client.bottom - editHeight), hwnd,
                                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(kListId)), nullptr, hwnd);
            return 0;
        }
        if (HasEdit(hwnd)) {
            RECT client;
            GetClientRect(hwnd, &client);
            const int arrow = GetSystemMetrics(SM_CXVSCROLL);
            m_edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0,
                                     std::max(0, static_cast<int>(client.right) - arrow), client.bottom, hwnd,
                                     reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)), nullptr, nullptr);
        }
        return 0;
    case WM_DESTROY:
        if (m_popup) {
            DestroyWindow(m_popup);
            m_popup = nullptr;
        }
        return 0;
    case CB_ADDSTRING: {
        const int at = m_list.Add(text, (style & CBS_SORT) != 0);
        FillSimpleList();
        return at;
    }
    case CB_INSERTSTRING: {
        const int at = m_list.Insert(static_cast<int>(wParam), text);
        FillSimpleList();
        return at;
    }
    case CB_INSERTSEPARATOR: {
        const int at = m_list.InsertSeparator(static_cast<int>(wParam));
        FillSimpleList();
        return at;
    }
    case CB_DELETESTRING: {
        const int before = m_list.selected;
        const int left = m_list.Delete(static_cast<int>(wParam));
        FillSimpleList();
        if (before != m_list.selected)
            ShowSelection(hwnd);
        return left;
    }
    case CB_RESETCONTENT:
        m_list.Clear();
        FillSimpleList();
        ShowSelection(hwnd);
        return CB_OKAY;
    case CB_GETCOUNT:
        return m_list.Count();
    case CB_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        m_list.selected = m_list.Selectable(index) ? index : -1;
        ShowSelection(hwnd);
        if (m_popup)
            SendMessageW(m_popup, LB_SETCURSEL, static_cast<WPARAM>(m_list.selected), 0);
        return m_list.selected < 0 ? CB_ERR : m_list.selected;
    }
    case CB_GETCURSEL:
        return m_list.selected < 0 ? CB_ERR : m_list.selected;
    case CB_GETLBTEXT:
        return m_list.CopyText(static_cast<int>(wParam), reinterpret_cast<char16_t*>(lParam));
    case CB_GETLBTEXTLEN:
        return m_list.Valid(static_cast<int>(wParam))
                   ? static_cast<LRESULT>(m_list.At(static_cast<int>(wParam)).text.size())
                   : CB_ERR;
    case CB_SETITEMDATA:
        if (!m_list.Valid(static_cast<int>(wParam)))
            return CB_ERR;
        m_list.At(static_cast<int>(wParam)).data = lParam;
        return CB_OKAY;
    case CB_GETITEMDATA:
        return m_list.Valid(static_cast<int>(wParam)) ? m_list.At(static_cast<int>(wParam)).data : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return m_list.Find(static_cast<int>(wParam), text, msg == CB_FINDSTRINGEXACT);
    case CB_SETMINVISIBLE:
        if (static_cast<int>(wParam) < 1)
            return FALSE;
        m_minVisible = static_cast<int>(wParam);
        return TRUE;
    case CB_GETMINVISIBLE:
        return m_minVisible;
    case CB_GETITEMHEIGHT:
        return m_itemHeight;
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(hwnd);
        else
            CloseUp(hwnd, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return m_popup ? TRUE : FALSE;
    case CB_LIMITTEXT:
        return m_edit ? SendMessageW(m_edit, EM_LIMITTEXT, wParam, 0) : CB_ERR;
    case CB_GETEDITSEL:
        return m_edit ? SendMessageW(m_edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        return m_edit ? SendMessageW(m_edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                                     static_cast<SHORT>(HIWORD(lParam)))
                      : CB_ERR;
    case kComboListDone:
        CloseUp(hwnd, wParam != 0);
        return 0;
    case WM_SETTEXT: {
        if (m_edit)
            return SendMessageW(m_edit, WM_SETTEXT, wParam, lParam);
        const int found = text ? m_list.Find(-1, text, true) : -1;
        if (found < 0)
            return CB_ERR;
        m_list.selected = found;
        ShowSelection(hwnd);
        return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        if (m_edit)
            return SendMessageW(m_edit, msg, wParam, lParam);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == m_simpleList && m_simpleList) {
            // The shown list chooses as the user moves in it.
            if (HIWORD(wParam) == LBN_SELCHANGE)
                UserSelect(hwnd, static_cast<int>(SendMessageW(m_simpleList, LB_GETCURSEL, 0, 0)));
            else if (HIWORD(wParam) == LBN_DBLCLK)
                NotifyParent(hwnd, CBN_DBLCLK);
            return 0;
        }
        if (reinterpret_cast<HWND>(lParam) == m_edit && m_edit) {
            // The selection's text put into the edit is no edit of the user's.
            if (m_showing)
                return 0;
            if (HIWORD(wParam) == EN_CHANGE && m_simpleList) {
                // Typing picks the first item the text begins; the parent hears of the edit only.
                const std::u16string typed = TextOfWindow(m_edit);
                const int found = typed.empty() ? -1 : m_list.Find(-1, typed.c_str(), false);
                if (found >= 0) {
                    m_list.selected = found;
                    SendMessageW(m_simpleList, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
                }
            }
            if (HIWORD(wParam) == EN_CHANGE)
                NotifyParent(hwnd, CBN_EDITCHANGE);
            else if (HIWORD(wParam) == EN_UPDATE)
                NotifyParent(hwnd, CBN_EDITUPDATE);
        }
        // The open list's highlight follows the mouse; the choice comes with kComboListDone.
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m_popup && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!m_edit)
            SetFocus(hwnd);
        else
            SetFocus(m_edit);
        if (!IsWindow(hwnd))
            return 0;
        if (m_popup)
            CloseUp(hwnd, false);
        else
            Drop(hwnd);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const bool alt = msg == WM_SYSKEYDOWN;
        if (wParam == VK_F4 || (alt && (wParam == VK_DOWN || wParam == VK_UP))) {
            if (m_popup)
                CloseUp(hwnd, true);
            else
                Drop(hwnd);
            return 0;
        }
        if (alt)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        if (m_popup && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            CloseUp(hwnd, wParam == VK_RETURN);
            return 0;
        }
        int target = m_list.selected;
        int direction = 1; // separators are stepped over this way
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
            target = std::max(0, target - 1);
            direction = -1;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            target = std::min(m_list.Count() - 1, target + 1);
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = m_list.Count() - 1;
            direction = -1;
            break;
        default:
            return 0;
        }
        UserSelect(hwnd, m_list.NearestSelectable(target, direction));
        return 0;
    }
    case WM_CHAR:
        if (!m_edit) {
            const int found = m_list.FindByInitial(static_cast<char16_t>(wParam));
            if (found >= 0)
                UserSelect(hwnd, found);
        }
        return 0;
    case WM_MOUSEWHEEL:
        if (!m_popup) {
            const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
            if (delta != 0) {
                const int direction = delta > 0 ? -1 : 1;
                UserSelect(hwnd, m_list.NearestSelectable(m_list.selected + direction, direction));
            }
        }
        return 0;
    case WM_SETFOCUS:
        if (m_edit) {
            SetFocus(m_edit);
            SendMessageW(m_edit, EM_SETSEL, 0, -1);
            return 0;
        }
        m_focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        CloseUp(hwnd, false);
        if (IsWindow(hwnd)) {
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyParent(hwnd, CBN_KILLFOCUS);
        }
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        m_itemHeight = LineHeight(m_font);
        if (m_edit)
            SendMessageW(m_edit, WM_SETFONT, wParam, lParam);
        if (m_simpleList)
            SendMessageW(m_simpleList, WM_SETFONT, wParam, lParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_ENABLE:
        if (m_edit)
            EnableWindow(m_edit, wParam ? TRUE : FALSE);
        if (m_simpleList)
            EnableWindow(m_simpleList, wParam ? TRUE : FALSE);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        if (Simple(hwnd)) {
            // The edit and the list cover it all.
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        ComboLook look;
        look.text = m_list.Valid(m_list.selected) ? m_list.At(m_list.selected).text : std::u16string();
        look.focused = m_focused;
        look.dropped = m_popup != nullptr;
        look.font = m_font;
        PaintCombo(hwnd, look);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A combo box's scroll-bar styles are its list's: the field itself never
    // shows a scroll bar (the list gets one when its items do not fit).
    if (msg == WM_NCCREATE) {
        const DWORD style = StyleOf(hwnd);
        if (style & (WS_VSCROLL | WS_HSCROLL))
            SetWindowLongW(hwnd, GWL_STYLE, LONG(style & ~(WS_VSCROLL | WS_HSCROLL)));
    }
    return DispatchToState<ComboBoxControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
