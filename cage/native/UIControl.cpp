/*
 * Keeps a child window in step with its element: parent, z-order, visibility, font, enabled state
 * and placement. State set before the window exists is only remembered, and CreateNative applies
 * it once CreateControlWindow has produced a handle. ApplyLayout turns the frame into window
 * coordinates and records in m_nativeOffset how far clamping moved the window, which subclasses
 * need to convert between client and element coordinates. Destruction unbinds the window first and
 * frees the GDI objects last.
 */
#include "native/UIControl.h"

#include <algorithm>

#include "Win32Controls.h"
#include "Win32Gdi.h"

namespace {

constexpr int32_t kLowest = -16384;
constexpr int32_t kHighest = 16383;
constexpr int32_t kParked = -32768;

} // namespace

void CageParentNativeChild(HWND parentWindow, UIElement* child, UIElement* before)
{
    HWND childWindow = GetNativeWindow(child);
    if (!parentWindow || !childWindow)
        return;
    SetParent(childWindow, parentWindow);
    HWND after = HWND_TOP;
    // Earlier siblings lie higher in the z-order: no "before" means the end of the list and the
    // bottom, while a "before" with no sibling ahead of it means the top.
    if (!before) {
        after = HWND_BOTTOM;
    } else if (UIElement* previous = before->GetParent() ? before->PreviousSibling() : nullptr) {
        if (HWND w = GetNativeWindow(previous))
            after = w;
    }
    SetWindowPos(childWindow, after, 0, 0, 0, 0,
                 SWP_NOOWNERZORDER | SWP_NOCOPYBITS | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

UIControl::UIControl() : m_font(10, 0, CXString("Tahoma")) {}

UIControl::~UIControl() = default;

void UIControl::InsertChild(UIElement* child, UIElement* before)
{
    if (child && before && before->GetParent() != this)
        before = nullptr;
    // Must precede the tree insertion: afterwards the sibling ahead of "before" would be the child
    // itself, and its window would be ordered after itself.
    CageParentNativeChild(m_hwnd, child, before);
    UIElement::InsertChild(child, before);
}

void UIControl::RemoveFromParent()
{
    // The window outlives its place in the tree, so it is parked under the holder. This has to
    // happen while GetParent still answers.
    if (m_hwnd && GetParent())
        SetParent(m_hwnd, GetHolderWindow());
    UIElement::RemoveFromParent();
}

void UIControl::SetVisible(bool visible)
{
    if (visible == IsVisible())
        return;
    UIElement::SetVisible(visible);
    if (m_hwnd)
        ShowWindow(m_hwnd, visible ? SW_SHOW : SW_HIDE);
}

void UIControl::Invalidate()
{
    if (m_hwnd)
        ::InvalidateRect(m_hwnd, nullptr, FALSE);
}

void UIControl::Focus()
{
    // A window parked under the holder is not shown to the user and must not take the keyboard.
    if (m_hwnd && ::GetParent(m_hwnd) != GetHolderWindow())
        SetFocus(m_hwnd);
}

bool UIControl::HasFocus() const
{
    return m_hwnd && GetFocus() == m_hwnd;
}

void UIControl::CreateNative()
{
    GetHolderWindow();
    CreateControlWindow();
    if (!m_hwnd)
        return;
    ApplyFont();
    EnableWindow(m_hwnd, m_enabled ? TRUE : FALSE);
    ShowWindow(m_hwnd, IsVisible() ? SW_SHOW : SW_HIDE);
}

void UIControl::DestroyNative()
{
    DestroyControlWindow();
    m_hwnd = nullptr;
}

void UIControl::DestroyControlWindow()
{
    if (m_hwnd) {
        // Nothing reaches the element while its window goes.
        UnbindElementWindow(m_hwnd);
        // The window is already unbound here, so this loss of focus does not reach FocusLost.
        if (GetFocus() == m_hwnd)
            SetFocus(nullptr);
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    // Freed only after the window is gone, since it was using the font until then. This also runs
    // when there never was a window.
    if (m_fontHandle)
        DeleteObject(m_fontHandle);
    if (m_backgroundBrush)
        DeleteObject(m_backgroundBrush);
    m_fontHandle = nullptr;
    m_backgroundBrush = nullptr;
}

void UIControl::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (m_hwnd)
        EnableWindow(m_hwnd, enabled ? TRUE : FALSE);
}

void UIControl::SetFont(const CXFontSpec& font)
{
    m_font = font;
    ApplyFont();
}

void UIControl::ApplyFont()
{
    if (!m_hwnd)
        return;
    HFONT old = m_fontHandle;
    m_fontHandle = m_font.TakeGDIFont();
    // The control switches to the new font before the old one is deleted, so it never draws with a
    // dead handle.
    SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_fontHandle), TRUE);
    if (old && old != m_fontHandle)
        DeleteObject(old);
}

void UIControl::ApplyLayout()
{
    UIElement::ApplyLayout();
    if (!m_hwnd)
        return;
    const CagePoint origin = GetParent() ? GetParent()->GetContentOrigin() : CagePoint{};
    // The old placement in the parent window's coordinates.
    RECT old;
    GetClientRect(m_hwnd, &old);
    MapWindowPoints(m_hwnd, ::GetParent(m_hwnd), reinterpret_cast<POINT*>(&old), 2);
    const CageRect frame = GetFrame();
    CageRect target =
        CageRect::Make(frame.left + origin.x, frame.top + origin.y, frame.right + origin.x, frame.bottom + origin.y);
    CageRect placed = target;
    if (target.HasArea()) {
        // Clamps each edge to the range. A target from -20000 to 1000 is placed from -16384 to
        // 1000, giving an offset of 3616: client x 0 then shows element x 3616.
        placed = CageRect::Make(std::max(target.left, kLowest), std::max(target.top, kLowest),
                                std::min(target.right, kHighest), std::min(target.bottom, kHighest));
        // Entirely out of range, as with 20000 to 20100, where the clamped right edge 16383 falls
        // left of the left edge. The window becomes one pixel at the parking position.
        if (!placed.HasArea())
            placed = CageRect::Make(kParked, kParked, kParked + 1, kParked + 1);
    }
    m_nativeOffset = CagePoint{placed.left - target.left, placed.top - target.top};
    SetWindowPos(m_hwnd, nullptr, placed.left, placed.top, placed.Width(), placed.Height(),
                 SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER);
    RECT now;
    GetClientRect(m_hwnd, &now);
    MapWindowPoints(m_hwnd, ::GetParent(m_hwnd), reinterpret_cast<POINT*>(&now), 2);
    // SWP_NOREDRAW suppressed the system's repainting, so a real change of place or size has to be
    // invalidated by hand.
    if (!EqualRect(&now, &old)) {
        Invalidate();
        if (UIElement* parent = GetParent()) {
            const CageRect before = CageRect::Make(old.left - m_nativeOffset.x, old.top - m_nativeOffset.y,
                                                   old.right - m_nativeOffset.x, old.bottom - m_nativeOffset.y);
            if (before.HasArea())
                parent->InvalidateRect(before);
        }
    }
}

LRESULT UIControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFOCUS:
        FocusGained();
        return 0;
    case WM_KILLFOCUS:
        FocusLost();
        return 0;
    case WM_COMMAND:
        // System controls handle WM_SETFOCUS in their own procedure; an edit control's focus
        // changes arrive here instead, as notifications reflected by the parent window.
        if (m_hwnd && reinterpret_cast<HWND>(lParam) == m_hwnd) {
            if (HIWORD(wParam) == EN_SETFOCUS) {
                FocusGained();
                return 0;
            }
            if (HIWORD(wParam) == EN_KILLFOCUS) {
                FocusLost();
                return 0;
            }
        }
        break;
    default:
        break;
    }
    return NativeUIElement::WndProc(msg, wParam, lParam);
}

CXString UIControl::GetMnemonicSafeText() const
{
    const CXString& text = GetText();
    std::string out;
    // "Save & Exit" becomes "Save && Exit"; a null text gives an empty string.
    for (const char* p = text.Text(); p && *p; ++p) {
        out += *p;
        if (*p == '&')
            out += '&';
    }
    return CXString(out.c_str());
}

HWND UIControl::ParentWindowForCreation()
{
    HWND parent = GetNativeWindow(GetParent());
    return parent ? parent : GetHolderWindow();
}

HWND UIControl::CreateSystemWindow(LPCWSTR className, DWORD style, DWORD exStyle, const std::u16string& text)
{
    const CageRect frame = GetFrame();
    HWND hwnd =
        CreateWindowExW(exStyle, className, text.c_str(), style | WS_CHILD, frame.left, frame.top, frame.Width(),
                        frame.Height(), ParentWindowForCreation(), nullptr, GetModuleHandleW(nullptr), this);
    // Binding follows creation, so notifications sent while the window is being made find no
    // element. On failure this stores a null handle, which makes CreateNative stop.
    BindWindow(hwnd, this);
    return hwnd;
}
