/*
 * Creates single system controls and keeps each in step with its element. Most settings are stored
 * in the element and passed on if a window exists, while a check box's tick lives in the window
 * alone. Clicks and selection changes come back as WM_COMMAND, are matched by IsOwnCommand and
 * leave as "click". The pop-up button also maps list rows to menu items, and the progress bar
 * funnels its setters through one Update. Check boxes and static texts share CageStaticColours,
 * each with its own brush.
 */
#include "controls/UISimpleControls.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "Win32Controls.h"
#include "Win32Gdi.h"
#include "draw/CageGraf.h"
#include "labels/UIDivider.h"
#include "log/ZelLogChannel.h"
#include "shell/CXMenu.h"
#include "shell/CageShellServices.h"
#include "shell/CageText.h"

namespace {

void InitClassesOnce(DWORD classes)
{
    static DWORD done = 0;
    // One overlapping bit is enough to return, so each call should name a single class.
    if (done & classes)
        return;
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), classes};
    InitCommonControlsEx(&init);
    done |= classes;
}

COLORREF ToColorRef(const CXColor& c)
{
    // Values outside 0 to 1 are clamped before scaling, so they cannot spill into another channel:
    // 1.7 gives 255, and 0.5 gives 127.5, rounded to 128.
    auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return RGB(channel(c.r), channel(c.g), channel(c.b));
}

// "\n" as "\r\n" for a native control.
std::u16string NativeLines(const CXString& text)
{
    // Expects bare "\n" breaks, since each one gets a "\r" whatever stands before it.
    std::string out;
    for (const char* p = text.Text(); p && *p; ++p) {
        if (*p == '\n')
            out += '\r';
        out += *p;
    }
    return CageWide(CXString(out.c_str()));
}

bool IsOwnCommand(HWND own, UINT msg, LPARAM lParam)
{
    // The test of own matters: a menu command carries a zero lParam and would otherwise match a
    // control that has no window.
    return msg == WM_COMMAND && own && reinterpret_cast<HWND>(lParam) == own;
}

} // namespace

LRESULT CageStaticColours(UIControl* control, HDC dc, HBRUSH* brush, bool staticText)
{
    // A static text takes the colour of a divider it sits in; scroll panoramas
    // will lend theirs to both kinds. Otherwise, or without alpha, standard colour 0.
    CXColor background;
    if (auto* divider = staticText ? dynamic_cast<UIDivider*>(control->GetParent()) : nullptr)
        background = divider->GetColour();
    if (background.a <= 0)
        background = CageGraf::GetStandardColour(0);
    SetTextColor(dc, ToColorRef(control->GetFont().GetColour()));
    SetBkColor(dc, ToColorRef(background));
    // The system uses the returned brush after this call and does not free it. Keeping it in the
    // caller's field avoids creating a new GDI object at each repaint.
    if (!*brush)
        *brush = CreateSolidBrush(ToColorRef(background));
    return reinterpret_cast<LRESULT>(*brush);
}

// --- UICheckbox

void UICheckbox::SetText(const CXString& text)
{
    if (text.EqualsText(GetText().Text()))
        return;
    UIControl::SetText(text);
    // The caption is fetched after UIControl::SetText so that it is built from the new text.
    if (m_hwnd)
        SetWindowTextW(m_hwnd, CageWide(GetMnemonicSafeText()).c_str());
}

void UICheckbox::CreateControlWindow()
{
    CreateSystemWindow(WC_BUTTONW, WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0, CageWide(GetMnemonicSafeText()));
}

LRESULT UICheckbox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // BS_AUTOCHECKBOX flips the tick before it sends BN_CLICKED, so a listener to "click" already
    // reads the new state from IsChecked.
    if (IsOwnCommand(m_hwnd, msg, lParam) && HIWORD(wParam) == BN_CLICKED) {
        RaiseMessage("click");
        return 0;
    }
    if (msg == WM_CTLCOLORSTATIC && m_hwnd && reinterpret_cast<HWND>(lParam) == m_hwnd)
        return CageStaticColours(this, reinterpret_cast<HDC>(wParam), &m_backgroundBrush, false);
    return UIControl::WndProc(msg, wParam, lParam);
}

bool UICheckbox::IsChecked() const
{
    // Without a window the box reads as unchecked.
    return m_hwnd && SendMessageW(m_hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void UICheckbox::SetChecked(bool checked)
{
    // BM_SETCHECK sends no BN_CLICKED, so a change made by the program raises no "click". Without
    // a window the value is not kept.
    if (m_hwnd)
        SendMessageW(m_hwnd, BM_SETCHECK, checked ? 1 : 0, 0);
}

// --- UIPushButton

void UIPushButton::SetText(const CXString& text)
{
    if (text.EqualsText(GetText().Text()))
        return;
    UIControl::SetText(text);
    if (m_hwnd)
        SetWindowTextW(m_hwnd, CageWide(GetMnemonicSafeText()).c_str());
}

void UIPushButton::SetFont(const CXFontSpec& font)
{
    UIControl::SetFont(font);
    ApplyTextAlignment();
}

void UIPushButton::ApplyTextAlignment()
{
    if (!m_hwnd)
        return;
    DWORD bits = 0;
    switch (m_font.GetAlignment()) {
    case 0:
        bits = BS_LEFT;
        break;
    case 1:
        bits = BS_CENTER;
        break;
    case 2:
        bits = BS_RIGHT;
        break;
    default:
        return;
    }
    const LONG style = GetWindowLongW(m_hwnd, GWL_STYLE);
    // BS_CENTER is BS_LEFT and BS_RIGHT combined, so clearing it removes whichever horizontal
    // alignment was set before the new one goes in.
    SetWindowLongW(m_hwnd, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(style) & ~BS_CENTER) | bits));
}

void UIPushButton::CreateControlWindow()
{
    const DWORD style = WS_CHILD | WS_TABSTOP | (m_default == 1 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    CreateSystemWindow(WC_BUTTONW, style, 0, CageWide(GetMnemonicSafeText()));
}

LRESULT UIPushButton::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (IsOwnCommand(m_hwnd, msg, lParam) && HIWORD(wParam) == BN_CLICKED) {
        RaiseMessage("click");
        return 0;
    }
    return UIControl::WndProc(msg, wParam, lParam);
}

// --- UIPopupMenuButton

UIPopupMenuButton::UIPopupMenuButton() : m_menu(std::make_unique<CXMenu>(this))
{
    m_menu->SetStyle(2);
}

// Defined here, where CXMenu is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
UIPopupMenuButton::~UIPopupMenuButton() = default;

int32_t UIPopupMenuButton::VisibleCountFor(int32_t count)
{
    // Cuts a quarter, rounding down, until count plus 5 fits in 40. 100 goes 75, 56, 42, 31; 35
    // stays as it is, and 36 drops to 27.
    while (count + 5 > 40)
        count = static_cast<int32_t>(count * 0.75);
    return count;
}

void UIPopupMenuButton::FillList()
{
    if (!m_hwnd)
        return;
    // The list and m_listItems are emptied and refilled together, as a row number indexes both.
    // The reset also drops the window's selection, so callers set it again afterwards.
    SendMessageW(m_hwnd, CB_RESETCONTENT, 0, 0);
    m_listItems.clear();
    if (!m_menu)
        return;
    const int32_t count = m_menu->GetItemCount();
    for (int32_t i = 0; i < count; ++i) {
        // A "-" item is a separator line in the list, never a choice.
        if (CXMenuIsSeparatorLabel(m_menu->GetItemText(i), m_menu->GetItemAccelerator(i))) {
            SendMessageW(m_hwnd, CB_INSERTSEPARATOR, static_cast<WPARAM>(-1), 0);
            // The separator still takes up a row: a menu of A, "-", B gives 0, -1, 2.
            m_listItems.push_back(-1);
            continue;
        }
        const std::u16string text = CageWide(m_menu->GetItemText(i));
        SendMessageW(m_hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        m_listItems.push_back(i);
    }
    SendMessageW(m_hwnd, CB_SETMINVISIBLE, static_cast<WPARAM>(VisibleCountFor(int32_t(m_listItems.size()))), 0);
}

void UIPopupMenuButton::CreateControlWindow()
{
    CreateSystemWindow(WC_COMBOBOXW, WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_HASSTRINGS | CBS_DROPDOWNLIST, 0,
                       CageWide(GetMnemonicSafeText()));
    // The rows must exist before CB_SETCURSEL can select one. A selection stored before the window
    // was made takes effect here.
    FillList();
    if (m_hwnd)
        SendMessageW(m_hwnd, CB_SETCURSEL, static_cast<WPARAM>(ListIndexOf(m_selection)), 0);
}

int32_t UIPopupMenuButton::ListIndexOf(int32_t item) const
{
    // Without this check, item -1 would match the first separator row, which is also stored as -1.
    if (item < 0)
        return -1;
    for (size_t i = 0; i < m_listItems.size(); ++i) {
        if (m_listItems[i] == item)
            return static_cast<int32_t>(i);
    }
    return -1;
}

LRESULT UIPopupMenuButton::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL)
        return 0;
    if (IsOwnCommand(m_hwnd, msg, lParam) && HIWORD(wParam) == CBN_SELCHANGE) {
        // Called for its side effect: m_selection is brought up to date before listeners hear
        // "click".
        GetSelection();
        RaiseMessage("click");
        return 0;
    }
    return UIControl::WndProc(msg, wParam, lParam);
}

bool UIPopupMenuButton::PreTranslateMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL)
        return true;
    return UIControl::PreTranslateMessage(msg, wParam, lParam);
}

void UIPopupMenuButton::SetSelection(int32_t index)
{
    // Refilling first picks up menu items changed since the last fill. CB_SETCURSEL sends no
    // CBN_SELCHANGE, so no "click" follows.
    FillList();
    m_selection = index;
    if (m_hwnd)
        SendMessageW(m_hwnd, CB_SETCURSEL, static_cast<WPARAM>(ListIndexOf(index)), 0);
}

int32_t UIPopupMenuButton::GetSelection()
{
    if (m_hwnd) {
        const auto row = static_cast<int32_t>(SendMessageW(m_hwnd, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives -1 when nothing is selected, and the range check turns that into no
        // item.
        m_selection = row >= 0 && row < static_cast<int32_t>(m_listItems.size()) ? m_listItems[size_t(row)] : -1;
    }
    return m_selection;
}

// --- UIStaticTextControl

namespace {

DWORD StaticAlignment(int32_t alignment)
{
    return alignment == 1 ? SS_CENTER : (alignment == 2 ? SS_RIGHT : 0);
}

} // namespace

void UIStaticTextControl::CreateControlWindow()
{
    // SS_NOPREFIX shows "&" as written instead of underlining the next character.
    CreateSystemWindow(WC_STATICW, WS_CHILD | SS_NOPREFIX | StaticAlignment(m_font.GetAlignment()), 0,
                       NativeLines(m_label));
}

void UIStaticTextControl::ApplyFont()
{
    if (m_hwnd) {
        const DWORD style = static_cast<DWORD>(GetWindowLongW(m_hwnd, GWL_STYLE));
        // Alignment sits in the low two bits as 0, 1 or 2. They are cleared first, because centre
        // (1) combined with right (2) would give 3, which is SS_ICON.
        SetWindowLongW(m_hwnd, GWL_STYLE, static_cast<LONG>((style & ~DWORD{3}) | StaticAlignment(m_font.GetAlignment())));
        Invalidate();
    }
    UIControl::ApplyFont();
}

LRESULT UIStaticTextControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CTLCOLORSTATIC)
        return CageStaticColours(this, reinterpret_cast<HDC>(wParam), &m_backgroundBrush, true);
    return UIControl::WndProc(msg, wParam, lParam);
}

void UIStaticTextControl::SetLabel(const CXString& label)
{
    if (label.EqualsText(m_label.Text()))
        return;
    m_label = label;
    if (m_hwnd)
        SetWindowTextW(m_hwnd, NativeLines(m_label).c_str());
}

// --- UIProgressBar

void UIProgressBar::CreateControlWindow()
{
    InitClassesOnce(ICC_PROGRESS_CLASS);
    CreateSystemWindow(PROGRESS_CLASSW, WS_CHILD, 0, u"");
    if (!m_hwnd)
        return;
    // A new window starts determinate with the default range.
    m_inDeterminateDisplay = true;
    // These must describe the new window, not an earlier one. If they still held 0 and 50 from
    // before, Update would see no change for that range and the bar would stay at 0 to 100.
    m_lastLow = 0;
    m_lastHigh = 100;
    Update();
}

void UIProgressBar::SetMinimum(int32_t value)
{
    if (value == m_minimum)
        return;
    m_minimum = value;
    Update();
}

void UIProgressBar::SetMaximum(int32_t value)
{
    if (value == m_maximum)
        return;
    m_maximum = value;
    Update();
}

void UIProgressBar::SetValue(int32_t value)
{
    if (value == m_value)
        return;
    m_value = value;
    Update();
}

void UIProgressBar::SetDeterminate(bool determinate)
{
    if (determinate == m_determinate)
        return;
    m_determinate = determinate;
    Update();
}

// Brings the window to the stored state and sends the range or a mode switch only when it differs
// from what the window last got. Setters may therefore call it freely, in any order, even before
// the window exists.
void UIProgressBar::Update()
{
    if (!m_hwnd)
        return;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(m_hwnd, GWL_STYLE));
    if (m_determinate) {
        if (!m_inDeterminateDisplay || (style & PBS_MARQUEE)) {
            SendMessageW(m_hwnd, PBM_SETMARQUEE, 0, 0);
            SetWindowLongW(m_hwnd, GWL_STYLE, static_cast<LONG>(style & ~PBS_MARQUEE));
            m_inDeterminateDisplay = true;
        }
        // Leaves room for low + 1 without overflow. With minimum 10, maximum 5 and value 50, the
        // range becomes 10 to 11 and the position 11.
        const int32_t low = std::min(m_minimum, INT32_MAX - 1);
        const int32_t high = std::max(low + 1, m_maximum);
        const int32_t position = std::max(low, std::min(m_value, high));
        if (low != m_lastLow || high != m_lastHigh) {
            SendMessageW(m_hwnd, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
            m_lastLow = low;
            m_lastHigh = high;
        }
        // Sent after the range, since the control clamps a position to the range it has at that
        // moment.
        SendMessageW(m_hwnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    } else if (m_inDeterminateDisplay) {
        // The style has to be in place before PBM_SETMARQUEE, which works only on a bar that has
        // PBS_MARQUEE.
        SetWindowLongW(m_hwnd, GWL_STYLE, static_cast<LONG>(style | PBS_MARQUEE));
        SendMessageW(m_hwnd, PBM_SETMARQUEE, 1, 0);
        m_inDeterminateDisplay = false;
    }
}

// --- UIProgressSpinner

void UIProgressSpinner::CreateControlWindow()
{
    // The class must be registered before CreateWindowExW can find it.
    InitClassesOnce(ICC_ANIMATE_CLASS);
    const CageRect frame = GetFrame();
    HWND hwnd = CreateWindowExW(0, ANIMATE_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY,
                                frame.left, frame.top, frame.Width(), frame.Height(), ParentWindowForCreation(), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    m_hwnd = hwnd;
    if (!hwnd)
        return;
    // Found in the installation's resources folder, not the working folder, whose name and case vary.
    CXString path = CageShellServices::Get().GetResourcesFolder();
    path.AppendPathComponent("images");
    path.AppendPathComponent("spinner.avi");
    const std::u16string wide = CageWide(path);
    // ACS_AUTOPLAY starts the clip once it opens, so no play message is needed. On failure the
    // window stays, empty, and a warning is logged.
    if (!SendMessageW(hwnd, ACM_OPENW, 0, reinterpret_cast<LPARAM>(wide.c_str())))
        Zel::LogWarning("UIProgressSpinner::CreateControlWindow> cannot open the clip '%s'", path.Text());
}
