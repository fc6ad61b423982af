// "BUTTON": push buttons, check boxes, radio buttons and group boxes.

#include <vector>

#include "internal/ControlPaint.h"
#include "internal/ControlSupport.h"

namespace win32::controls {

namespace {

class ButtonControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    static DWORD Type(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }
    static bool IsCheckType(DWORD type)
    {
        return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
               type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    }
    static bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

    void SetPushed(HWND hwnd, bool pushed);
    // The user's click: the automatic kinds change their check first.
    void Click(HWND hwnd);
    void UncheckGroupSiblings(HWND hwnd);
    void Paint(HWND hwnd);

    LRESULT m_check = BST_UNCHECKED;
    bool m_pushed = false;
    bool m_focused = false;
    bool m_tracking = false;
    bool m_spaceDown = false;
    bool m_hideFocus = false;
    HFONT m_font = nullptr;
};

void ButtonControl::SetPushed(HWND hwnd, bool pushed)
{
    if (m_pushed == pushed)
        return;
    m_pushed = pushed;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void ButtonControl::UncheckGroupSiblings(HWND hwnd)
{
    // A group runs from a WS_GROUP control up to the next one, in z-order.
    HWND first = hwnd;
    while (!(StyleOf(first) & WS_GROUP)) {
        HWND previous = GetWindow(first, GW_HWNDPREV);
        if (!previous)
            break;
        first = previous;
    }
    std::vector<HWND> group;
    for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w != first && (StyleOf(w) & WS_GROUP))
            break;
        group.push_back(w);
    }
    for (HWND w : group) {
        if (w == hwnd)
            continue;
        if ((StyleOf(w) & BS_TYPEMASK) == BS_AUTORADIOBUTTON && SendMessageW(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
            SendMessageW(w, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void ButtonControl::Click(HWND hwnd)
{
    switch (Type(hwnd)) {
    case BS_AUTOCHECKBOX:
        SendMessageW(hwnd, BM_SETCHECK, m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        SendMessageW(hwnd, BM_SETCHECK, (m_check + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroupSiblings(hwnd);
        break;
    default:
        break;
    }
    NotifyParent(hwnd, BN_CLICKED);
}

void ButtonControl::Paint(HWND hwnd)
{
    ButtonLook look;
    look.type = Type(hwnd);
    look.style = StyleOf(hwnd);
    look.check = static_cast<int>(m_check);
    look.pushed = m_pushed;
    look.focused = m_focused && !m_hideFocus;
    look.font = m_font;
    PaintButton(hwnd, look);
}

LRESULT ButtonControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const DWORD type = Type(hwnd);
    switch (msg) {
    case WM_GETDLGCODE:
        switch (type) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    case BM_GETCHECK:
        return IsCheckType(type) ? m_check : BST_UNCHECKED;
    case BM_SETCHECK: {
        if (!IsCheckType(type))
            return 0;
        LRESULT value = static_cast<LRESULT>(wParam);
        const bool threeState = type == BS_3STATE || type == BS_AUTO3STATE;
        if (value == BST_INDETERMINATE && !threeState)
            value = BST_CHECKED;
        if (value != BST_CHECKED && value != BST_INDETERMINATE)
            value = BST_UNCHECKED;
        if (value != m_check) {
            m_check = value;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case BM_GETSTATE:
        return (IsCheckType(type) ? m_check : 0) | (m_pushed ? BST_PUSHED : 0) | (m_focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(hwnd, wParam != 0);
        return 0;
    case BM_SETSTYLE:
        SetWindowLongW(hwnd, GWL_STYLE,
                       static_cast<LONG>((StyleOf(hwnd) & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK)));
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled(hwnd) && type != BS_GROUPBOX)
            Click(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX)
            return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
        m_tracking = true;
        SetPushed(hwnd, true);
        return 0;
    case WM_MOUSEMOVE:
        if (m_tracking) {
            RECT client;
            GetClientRect(hwnd, &client);
            SetPushed(hwnd, PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!m_tracking)
            return 0;
        const bool pushed = m_pushed;
        m_tracking = false;
        SetPushed(hwnd, false);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        RECT client;
        GetClientRect(hwnd, &client);
        if (pushed && PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            Click(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (m_tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
            m_tracking = false;
            SetPushed(hwnd, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !m_tracking && type != BS_GROUPBOX) {
            m_spaceDown = true;
            SetPushed(hwnd, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && m_spaceDown) {
            m_spaceDown = false;
            SetPushed(hwnd, false);
            Click(hwnd);
        }
        return 0;
    case WM_CHAR:
        return 0;
    case WM_SETFOCUS:
        m_focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (StyleOf(hwnd) & BS_NOTIFY)
            NotifyParent(hwnd, BN_SETFOCUS);
        // An automatic radio button reached by the keyboard is chosen.
        if (type == BS_AUTORADIOBUTTON && m_check != BST_CHECKED && !KeyDown(VK_LBUTTON))
            Click(hwnd);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        m_spaceDown = false;
        if (m_tracking && GetCapture() == hwnd)
            ReleaseCapture();
        m_tracking = false;
        SetPushed(hwnd, false);
        InvalidateRect(hwnd, nullptr, FALSE);
        if (StyleOf(hwnd) & BS_NOTIFY)
            NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_UPDATEUISTATE:
        if (HIWORD(wParam) & UISF_HIDEFOCUS) {
            m_hideFocus = LOWORD(wParam) == UIS_SET;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_NCHITTEST:
        if (type == BS_GROUPBOX)
            return HTTRANSPARENT;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<ButtonControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
