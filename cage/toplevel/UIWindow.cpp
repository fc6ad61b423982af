/*
 * Implements the top-level window: it ties a Win32 window to an element tree, keeps the two in
 * step and decides when the application ends. Layout flows from the element's frame to the native
 * window in ApplyLayout, and user moves and resizes flow back through WndProc; suppressed
 * notifications keep the one from echoing into the other. Children without a native window are
 * painted by Paint and get their mouse input from RouteMouse. Placement code keeps windows on the
 * virtual screen, off each other's exact position, and stores their bounds when the native window
 * is destroyed. The window list and the flags at the top are shared by the whole process, and
 * hiding or destroying a window consults them through ApplyEndOfApplicationRule.
 */
#include "toplevel/UIWindow.h"

#include <algorithm>
#include <vector>

#include "Win32Gdi.h"
#include "datanode/DNData.h"
#include "draw/CageGraf.h"
#include "draw/CageOffscreenPaint.h"
#include "datanode/DNMemoryValue.h"
#include "math/Box2i.h"
#include "owner/UICustomControl.h"
#include "settings/CXApplicationSettings.h"
#include "shell/CageShellServices.h"
#include "shell/CageText.h"

namespace {

constexpr const char16_t* kClassName = u"cage.UIWindow";
// Pixels a window is moved right and down for each cascade step.
constexpr int32_t kCascade = 50;
// Margin in pixels that ClampToScreen uses for windows that may be partly off the screen.
constexpr int32_t kEdgeKeep = 10;
// Bounds the search loops, so that they end even when each candidate place is taken.
constexpr int kMaxCascadeSteps = 200;

// Every window, most recently created or activated first.
std::vector<UIWindow*>& Windows()
{
    // Holds plain pointers without owning them: the constructor adds a window and the destructor
    // removes it.
    static std::vector<UIWindow*> windows;
    return windows;
}

UIWindow* g_holder = nullptr;
// Set once a window has been shown. Without it, a program that destroys a hidden window during
// startup would be asked to quit.
bool g_shownBefore = false;
bool g_quitRequested = false;
size_t g_otherShown = 0;
bool g_classRegistered = false;

void MoveToFront(UIWindow* window)
{
    auto& list = Windows();
    auto it = std::find(list.begin(), list.end(), window);
    // A window that is not on the list is simply put at its front, and one that is there never
    // appears twice.
    if (it != list.end())
        list.erase(it);
    list.insert(list.begin(), window);
}

bool RegisterWindowClass()
{
    if (g_classRegistered)
        return true;
    g_classRegistered = true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &UIWindowProc;
    wc.cbWndExtra = 8;
    wc.hInstance = GetModuleHandleW(nullptr);
    // The program's icon resource stands for itself through the stock icon.
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
}

int32_t Modifiers(WPARAM wParam)
{
    // The result is a sum of bits: Shift and Control together give 2 + 16 = 18. Alt is not among
    // the key flags of a mouse message, so its state is asked for separately.
    int32_t m = 0;
    if (wParam & MK_SHIFT)
        m |= 2;
    if (wParam & MK_CONTROL)
        m |= 16;
    if (GetKeyState(VK_MENU) & 0x8000)
        m |= 8;
    return m;
}

DNValueHandle Child(const DNValueHandle& folder, const char* name)
{
    return folder->Find(DNData::FromText(name))->GetValue();
}

void NotifyActivation(UIElement* element, bool active)
{
    for (UIElement* c = element->FirstChild(); c; c = c->NextSibling()) {
        // The recursion also goes through elements that are not custom controls, since custom ones
        // may sit deeper. A control hears of the change before its descendants.
        if (auto* custom = dynamic_cast<UICustomControl*>(c))
            custom->ActivationChanged(active);
        NotifyActivation(c, active);
    }
}

} // namespace

UIWindow::UIWindow()
{
    StoreVisible(false);
    Windows().insert(Windows().begin(), this);
}

UIWindow::~UIWindow()
{
    auto& list = Windows();
    // The window must be off the list before the end-of-application rule runs, because the rule
    // looks through that list for visible windows.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (g_holder == this)
        g_holder = nullptr;
    ApplyEndOfApplicationRule();
}

void UIWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    // Hiding comes before closing, so a modal window gives the others back and the
    // end-of-application rule runs while the native window still exists.
    if (message.Is("Close") || message.Is("ForceClose")) {
        SetVisible(false);
        Close();
        result = CXResultOK;
        return;
    }
    UIElement::HandleMessage(result, message);
}

void UIWindow::InsertChild(UIElement* child, UIElement* before)
{
    // A sibling that belongs to another parent can't serve as a position here, so it is dropped.
    if (child && before && before->GetParent() != this)
        before = nullptr;
    // A child drawn by its parent has no native window to attach; it appears only when this window
    // repaints, hence the Invalidate.
    if (UICustomControl::IsDrawnByParent(child)) {
        UIElement::InsertChild(child, before);
        child->Invalidate();
        return;
    }
    CageParentNativeChild(m_hwnd, child, before);
    UIElement::InsertChild(child, before);
}

void UIWindow::SetVisible(bool visible)
{
    // The element's own state changes first, because ShowNative may run the end-of-application
    // rule, which asks IsVisible of the listed windows.
    UIElement::SetVisible(visible);
    ShowNative(visible);
}

void UIWindow::ShowNative(bool visible)
{
    if (!m_hwnd)
        return;
    if (visible) {
        ShowWindow(m_hwnd, SW_SHOW);
        g_shownBefore = true;
        return;
    }
    // The other windows are enabled again before this one disappears, so that Windows finds an
    // enabled window of the program to activate next.
    if (m_modal)
        SetModal(false);
    ShowWindow(m_hwnd, SW_HIDE);
    ApplyEndOfApplicationRule();
}

bool UIWindow::IsShown() const
{
    return IsVisible();
}

void UIWindow::SetText(const CXString& text)
{
    UIElement::SetText(text);
    if (m_hwnd)
        SetWindowTextW(m_hwnd, CageWide(text).c_str());
}

void UIWindow::InvalidateRegion(const CageRegion&)
{
    // Until regions exist the window repaints whole.
    Invalidate();
}

void UIWindow::InvalidateRect(const CageRect& rect)
{
    if (!m_hwnd || rect.empty || rect.right < rect.left || rect.bottom < rect.top)
        return;
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    ::InvalidateRect(m_hwnd, &r, FALSE);
}

void UIWindow::Invalidate()
{
    if (m_hwnd)
        ::InvalidateRect(m_hwnd, nullptr, FALSE);
}

void UIWindow::Focus()
{
    if (m_hwnd)
        SetFocus(m_hwnd);
}

DWORD UIWindow::Style() const
{
    // Clipping the children keeps the window's own painting from drawing over native child
    // windows.
    DWORD style = WS_CLIPCHILDREN;
    if (!m_titled)
        return style | WS_POPUP;
    if (m_closable && m_resizable)
        return style | WS_OVERLAPPEDWINDOW;
    if (m_closable)
        return style | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (m_resizable)
        return style | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    return style | WS_CAPTION | WS_MINIMIZEBOX;
}

void UIWindow::CreateNative()
{
    // The size and position given here are provisional; ApplyLayout sets the real ones. The result
    // of CreateWindowExW is not used: m_hwnd has to be filled in during creation, for which the
    // last argument passes this object along.
    if (!RegisterWindowClass())
        return;
    const DWORD exStyle = DisablesComposition() ? 0 : WS_EX_COMPOSITED;
    CreateWindowExW(exStyle, kClassName, CageWide(GetText()).c_str(), Style(), 100, 100, 200, 200, GetOwnerWindow(),
                    nullptr, GetModuleHandleW(nullptr), this);
    if (!m_hwnd)
        return;
    SuppressNotifications(1);
    // The menu bar comes before ApplyLayout, which adds the height of a menu row only if the
    // window has a menu by then. Showing comes last, so the window first appears at its final
    // place.
    if (m_hasMenuBar)
        CageShellServices::Get().AttachMenuBar(m_hwnd);
    SuppressNotifications(-1);
    EnableWindow(m_hwnd, m_enabled ? TRUE : FALSE);
    ApplyLayout();
    ShowNative(IsVisible());
}

void UIWindow::DestroyNative()
{
    if (!m_hwnd)
        return;
    // Saving needs the live window for its placement, style and menu, so it must come before
    // anything is taken down.
    SavePlacement();
    if (m_memoryDC) {
        DeleteDC(m_memoryDC);
        m_memoryDC = nullptr;
    }
    SuppressNotifications(1);
    if (m_hasMenuBar)
        CageShellServices::Get().DetachMenuBar(m_hwnd);
    SuppressNotifications(-1);
    HWND hwnd = m_hwnd;
    // The stored user data is cleared first, so the messages that DestroyWindow sends find no
    // object pointer there.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    m_hwnd = nullptr;
}

void UIWindow::ApplyLayout()
{
    UIElement::ApplyLayout();
    if (!m_hwnd)
        return;
    const CageRect frame = GetFrame();
    RECT outer{frame.left, frame.top, frame.right, frame.bottom};
    // The frame describes the client area while MoveWindow wants outer bounds, so the borders are
    // added here. The menu is left out of this call and its single row is taken off the top
    // separately.
    AdjustWindowRect(&outer, static_cast<DWORD>(GetWindowLongW(m_hwnd, GWL_STYLE)), FALSE);
    if (GetMenu(m_hwnd))
        outer.top -= GetSystemMetrics(SM_CYMENU);
    // The resulting WM_SIZE must not come back into the anchors.
    SuppressNotifications(1);
    MoveWindow(m_hwnd, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, TRUE);
    SuppressNotifications(-1);
}

void UIWindow::SetWindowBounds(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (m_hwnd)
        MoveWindow(m_hwnd, x, y, width, height, TRUE);
}

void UIWindow::Restyle()
{
    if (!m_hwnd)
        return;
    // Starting from the current bits preserves those not handled here, such as the visible and
    // disabled states.
    DWORD style = static_cast<DWORD>(GetWindowLongW(m_hwnd, GWL_STYLE));
    if (m_titled) {
        style |= WS_OVERLAPPEDWINDOW;
        if (!m_resizable)
            style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
        if (m_closable)
            style |= WS_SYSMENU;
        else
            style &= ~WS_SYSMENU;
    } else {
        style |= WS_POPUP;
    }
    SetWindowLongW(m_hwnd, GWL_STYLE, static_cast<LONG>(style));
    // Windows keeps using the old frame after a style change until SWP_FRAMECHANGED makes it
    // recalculate; the other flags leave position, size and stacking alone.
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

void UIWindow::SetClosable(bool closable)
{
    m_closable = closable;
    Restyle();
}

void UIWindow::SetResizable(bool resizable)
{
    m_resizable = resizable;
    Restyle();
}

void UIWindow::SetMinimumSize(int32_t width, int32_t height)
{
    m_minWidth = width;
    m_minHeight = height;
}

void UIWindow::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_hwnd)
        EnableWindow(m_hwnd, enabled ? TRUE : FALSE);
}

CXResult UIWindow::RequestClose()
{
    return RaiseMessage("Close");
}

void UIWindow::SetHasMenuBar(bool hasMenuBar)
{
    if (hasMenuBar == m_hasMenuBar)
        return;
    m_hasMenuBar = hasMenuBar;
    if (m_hwnd) {
        if (hasMenuBar)
            CageShellServices::Get().AttachMenuBar(m_hwnd);
        else
            CageShellServices::Get().DetachMenuBar(m_hwnd);
    }
    FrameChanged();
}

void UIWindow::SetModal(bool modal)
{
    if (modal == m_modal)
        return;
    m_modal = modal;
    // The loop runs over a copy, because enabling and disabling windows can cause activation,
    // which reorders the shared list. Windows with a parent element are left as they are.
    for (UIWindow* w : std::vector<UIWindow*>(Windows())) {
        if (w != this && !w->GetParent())
            w->SetEnabled(!modal);
    }
}

void UIWindow::BringToFront()
{
    if (m_hwnd)
        BringWindowToTop(m_hwnd);
}

RECT UIWindow::FrameBorders() const
{
    if (!m_hwnd)
        return RECT{};
    RECT window;
    RECT client;
    GetWindowRect(m_hwnd, &window);
    GetClientRect(m_hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(m_hwnd, &origin);
    // Each side is the distance between the outer and the client edge. An outer rectangle of 100,
    // 100, 516, 539 with a 400 by 400 client area at 108, 131 gives 8, 31, 8 and 8.
    return RECT{origin.x - window.left, origin.y - window.top, window.right - (origin.x + client.right),
                window.bottom - (origin.y + client.bottom)};
}

CageRect UIWindow::ClampToScreen(CageRect rect, bool whollyVisible)
{
    const RECT b = FrameBorders();
    // The limits apply to the outer bounds, so the borders are added here and taken off again in
    // the result. The shifts move opposite edges together, so the size never changes.
    int32_t l = rect.left - b.left;
    int32_t t = rect.top - b.top;
    int32_t r = rect.right + b.right;
    int32_t bo = rect.bottom + b.bottom;
    const int32_t sl = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int32_t st = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int32_t sr = sl + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int32_t sb = st + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    auto shift = [&](int32_t dx, int32_t dy) {
        l += dx;
        r += dx;
        t += dy;
        bo += dy;
    };
    // The bottom is handled before the top and the right before the left, so a window larger than
    // the screen keeps its top left corner visible. On a 1920 by 1080 screen without borders,
    // 1800, 900, 2200, 1200 becomes 1520, 780, 1920, 1080.
    if (whollyVisible) {
        if (bo > sb)
            shift(0, sb - bo);
        if (t < st)
            shift(0, st - t);
        if (r > sr)
            shift(sr - r, 0);
        if (l < sl)
            shift(sl - l, 0);
    }
    // A window is moved here only if it has nearly or wholly left the screen, and then it is
    // brought back in full width or height. With a right screen edge of 1920, a left edge of 1915
    // puts the right edge at 1910, while a left edge of 1800 stays.
    if (t > sb - kEdgeKeep)
        shift(0, (sb - kEdgeKeep) - bo);
    if (t < st)
        shift(0, st - t);
    if (l > sr - kEdgeKeep)
        shift((sr - kEdgeKeep) - r, 0);
    if (r < sl + kEdgeKeep)
        shift((sl + kEdgeKeep) - l, 0);
    return CageRect::Make(l + b.left, t + b.top, r - b.right, bo - b.bottom);
}

CageRect UIWindow::SlideWhileOnScreen(CageRect rect, int32_t dx, int32_t dy)
{
    for (int i = 0; i < kMaxCascadeSteps; ++i) {
        const CageRect moved = rect.Offset(dx, dy);
        // A position counts as on screen if clamping would not change it. From 120, 170 in steps
        // of -50, -50 on a screen starting at 0, 0 a borderless window stops at 20, 70, since the
        // next step would go past the left edge.
        if (!ClampToScreen(moved, true).SameAs(moved))
            break;
        rect = moved;
    }
    return rect;
}

bool UIWindow::CoversAnotherWindow(const CageRect& rect) const
{
    for (UIWindow* w : Windows()) {
        if (w == this || w == g_holder || !w->IsVisible())
            continue;
        const CageRect f = w->GetFrame();
        // Only an identical rectangle counts, as it would hide the other window completely;
        // partial overlap is accepted.
        if (f.left == rect.left && f.top == rect.top && f.right == rect.right && f.bottom == rect.bottom)
            return true;
    }
    return false;
}

CageRect UIWindow::FindFreePlacement(CageRect rect)
{
    // The gentlest change is tried first: a place that may be partly off the screen, then a wholly
    // visible one, and only then the cascade.
    rect = ClampToScreen(rect, false);
    if (!CoversAnotherWindow(rect))
        return rect;
    const CageRect remembered = rect;
    rect = ClampToScreen(rect, true);
    if (!CoversAnotherWindow(rect))
        return rect;
    int steps = 0;
    for (; steps < kMaxCascadeSteps && CoversAnotherWindow(rect); ++steps) {
        // A taken place at 100, 100 leads to 150, 150, then 200, 200, as long as the whole window
        // stays on the screen.
        const CageRect moved = rect.Offset(kCascade, kCascade);
        if (ClampToScreen(moved, true).SameAs(moved)) {
            rect = moved;
            continue;
        }
        // Off the screen: back to the top left of this diagonal, one row down.
        CageRect back = SlideWhileOnScreen(rect, -kCascade, -kCascade).Offset(0, kCascade);
        // If one row down doesn't fit either, as with a window almost as tall as the screen, the
        // search restarts from as far up and then as far left as whole steps allow.
        if (!ClampToScreen(back, true).SameAs(back)) {
            back = SlideWhileOnScreen(SlideWhileOnScreen(rect, 0, -kCascade), -kCascade, 0);
        }
        rect = back;
    }
    // When the steps run out, the first clamped place is used and the overlap accepted.
    return steps >= kMaxCascadeSteps ? remembered : rect;
}

void UIWindow::PlaceAvoidingOverlap()
{
    const CageRect frame = GetFrame();
    const CageRect placed = FindFreePlacement(frame);
    // The anchors are left untouched when the window may stay where it is.
    if (!placed.SameAs(CageRect::Make(frame.left, frame.top, frame.right, frame.bottom)))
        SetAnchors(placed.left, placed.top, placed.right, placed.bottom, 0, 0);
}

void UIWindow::CenterOver(UIWindow* other)
{
    if (!other)
        return;
    const CageRect o = other->GetFrame();
    // Half the size difference is the offset from the other window's corner, negative if this
    // window is the larger. A window 201 wide over one 400 wide at 40 gets d = 99 and spans 139 to
    // 340.
    const int32_t d = (o.Width() - GetWidth()) / 2;
    const int32_t e = (o.Height() - GetHeight()) / 2;
    // The window keeps its size: with an odd difference, right - d would add a pixel.
    const CageRect placed = ClampToScreen(
        CageRect::Make(o.left + d, o.top + e, o.left + d + GetWidth(), o.top + e + GetHeight()), false);
    SetAnchors(placed.left, placed.top, placed.right, placed.bottom, 0, 0);
}

void UIWindow::RestorePlacement(const CXString& key, const CXAutoReference<CXApplicationSettings>& store)
{
    // Repeating the call with the same key and store does nothing, so a window the user has moved
    // since is not put back.
    if (key.Equals(m_placementKey) && store.Get() == m_placementStore.Get())
        return;
    // Key and store are kept even if there is no usable record yet, because SavePlacement needs
    // them to write one later.
    m_placementKey = key;
    m_placementStore = store;
    if (!store)
        return;
    DNValueHandle record = store->GetValue(key);
    const int32_t version = Child(record, "version")->GetInt(-1);
    // Only version 0, the one SavePlacement writes, is read; with any other value the window stays
    // near its current place and merely avoids covering another.
    if (version != 0) {
        PlaceAvoidingOverlap();
        return;
    }
    Box2i box;
    box.empty = false;
    // The box starts out as the current frame before the stored bounds are read into it.
    const CageRect frame = GetFrame();
    box.values[0] = frame.left;
    box.values[1] = frame.top;
    box.values[2] = frame.right;
    box.values[3] = frame.bottom;
    DNData::GetBox2i(box, Child(record, "bounds")->GetData());
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    GetMinSize(minWidth, minHeight);
    // Stored bounds below the minimum size grow to the right and downwards: 100 to 150 with a
    // minimum width of 200 becomes 100 to 300.
    const int32_t right = std::max(box.values[2], box.values[0] + minWidth);
    const int32_t bottom = std::max(box.values[3], box.values[1] + minHeight);
    const CageRect placed = FindFreePlacement(CageRect::Make(box.values[0], box.values[1], right, bottom));
    SetAnchors(placed.left, placed.top, placed.right, placed.bottom, 0, 0);
    // Maximising comes after the anchors, so the restored bounds are already in place as the size
    // to return to.
    if (Child(record, "is-maximised")->GetBool(false) && m_hwnd)
        ShowWindow(m_hwnd, SW_SHOWMAXIMIZED);
}

void UIWindow::SavePlacement()
{
    // Without a key and a store from RestorePlacement nothing is saved.
    if (m_placementKey.IsEmpty() || !m_placementStore || !m_hwnd)
        return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    // The normal position is the unmaximised one, so a maximised or minimised window still saves
    // the bounds it would return to.
    GetWindowPlacement(m_hwnd, &placement);
    RECT borders{0, 0, 0, 0};
    AdjustWindowRect(&borders, static_cast<DWORD>(GetWindowLongW(m_hwnd, GWL_STYLE)), FALSE);
    if (GetMenu(m_hwnd))
        borders.top -= GetSystemMetrics(SM_CYMENU);
    const RECT& n = placement.rcNormalPosition;
    Box2i box;
    // This reverses the border arithmetic of ApplyLayout to get the client area back. With borders
    // of -8, -31, 8, 8 an outer left of 92 becomes 100 and an outer right of 516 becomes 508.
    box.values[0] = n.left - borders.left;
    box.values[1] = n.top - borders.top;
    box.values[2] = n.right - borders.right;
    box.values[3] = n.bottom - borders.bottom;
    box.empty = box.values[0] >= box.values[2] || box.values[1] >= box.values[3];
    DNData bounds;
    DNData::SetBox2i(bounds, box);
    DNValueHandle record = DNValueHandle::Adopt(new DNMemoryValue());
    record->SetChild(DNData::FromText("version"), DNData::FromInt(0));
    record->SetChild(DNData::FromText("bounds"), bounds);
    if (IsZoomed(m_hwnd))
        record->SetChild(DNData::FromText("is-maximised"), DNData::FromBool(true));
    m_placementStore->SetValue(m_placementKey, record);
}

void UIWindow::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    const RECT& pr = ps.rcPaint;
    // EndPaint is needed even when there is nothing to draw, as each BeginPaint must be matched by
    // one.
    if (!dc || pr.right <= pr.left || pr.bottom <= pr.top) {
        EndPaint(m_hwnd, &ps);
        return;
    }
    // Double-buffered: only the paint rectangle is drawn off screen and copied.
    {
        // The inner block ends the buffer's life before EndPaint, while the target dc is still
        // valid.
        CageOffscreenPaint buffer(dc, pr, m_memoryDC);
        CageGraf graf(buffer.DC());
        graf.FillRect(CageRect::Make(0, 0, GetWidth(), GetHeight()), CageGraf::GetStandardColour(0));
        UICustomControl::PaintChildrenOf(this, graf);
    }
    EndPaint(m_hwnd, &ps);
}

void UIWindow::ForgetMouseTarget(UICustomControl* child)
{
    // Both pointers are plain ones, so a child that goes away must be cleared here or RouteMouse
    // would call into it later.
    if (m_pressedTarget == child)
        m_pressedTarget = nullptr;
    if (m_hoverTarget == child)
        m_hoverTarget = nullptr;
}

void UIWindow::RouteMouse(LPARAM lParam, int32_t modifiers, int32_t kind)
{
    const CagePoint origin = GetContentOrigin();
    const CagePoint p{GET_X_LPARAM(lParam) - origin.x, GET_Y_LPARAM(lParam) - origin.y};
    UICustomControl* hit = UICustomControl::DrawnChildAt(this, p);
    // The old target is told of the exit before it is replaced, but not during a press, when the
    // pressed control keeps the mouse.
    if (!m_pressedTarget && m_hoverTarget && m_hoverTarget->TracksHover() && m_hoverTarget != hit)
        m_hoverTarget->MouseExited();
    m_hoverTarget = hit;
    if (kind == UICustomControl::kPress || kind == UICustomControl::kDoubleClick)
        m_pressedTarget = hit;
    // From press to release the events go to the pressed control, even with the pointer outside
    // it, in coordinates relative to that control. With the content origin at 0, 0, a press at
    // 250, 120 on a child at 240, 110 arrives as 10, 10.
    if (m_pressedTarget) {
        const CagePoint at = m_pressedTarget->GetPosition();
        m_pressedTarget->MouseEvent(CagePoint{p.x - at.x, p.y - at.y}, modifiers, kind);
    } else if (hit && hit->TracksHover() && kind == UICustomControl::kHover) {
        const CagePoint at = hit->GetPosition();
        hit->MouseEvent(CagePoint{p.x - at.x, p.y - at.y}, 0, kind);
    }
    // Cleared only after the event was delivered, so the pressed control still receives its own
    // release.
    if (kind == UICustomControl::kRelease)
        m_pressedTarget = nullptr;
}

void UIWindow::Activated(bool active)
{
    // Deactivation moves the window to the front too. Between windows of one thread Windows sends
    // it before the activation, so the new window ends up first and the previous one second.
    MoveToFront(this);
    CXSafePointer<UIWindow> self(this);
    RaiseMessage(active ? "activate" : "deactivate");
    // A handler of the message may destroy this window, so the children are visited only if the
    // safe pointer still holds it.
    if (self.Get())
        NotifyActivation(this, active);
}

LRESULT UIWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_MOVE:
        // The message carries the client area's screen position, which is also what the frame
        // holds, so no borders are involved.
        MoveTo(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_SIZE:
        // Minimising reports a size of zero, which must not reach the element. Sizes set by
        // ApplyLayout itself are held off by the suppression.
        if (!AreNotificationsSuppressed() && wParam != SIZE_MINIMIZED)
            SetSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        return 0;
    case WM_ACTIVATE:
        Activated(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_CLOSE:
        RaiseMessage("Close");
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased; Paint fills it in the off-screen buffer, and erasing
        // here would flicker.
        return 1;
    case WM_MOUSEACTIVATE:
        if (GetForegroundWindow() == m_hwnd)
            return 0;
        // A click on a window in the background only activates it and does not reach a control;
        // the close button is excepted, so it works at the first click.
        return LOWORD(lParam) == HTCLOSE ? MA_ACTIVATE : MA_ACTIVATEANDEAT;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // The minimum is a client size while Windows expects an outer one, so borders and menu are
        // added. A negative value leaves the system's limits in place.
        if (info && m_minWidth >= 0 && m_minHeight >= 0) {
            RECT r{0, 0, m_minWidth, m_minHeight};
            AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLongW(m_hwnd, GWL_STYLE)), GetMenu(m_hwnd) != nullptr);
            info->ptMinTrackSize = POINT{r.right - r.left, r.bottom - r.top};
        }
        return 0;
    }
    case WM_ENTERSIZEMOVE:
        RaiseMessage("UIWindow::BeginResizeMove");
        return 0;
    case WM_EXITSIZEMOVE:
        RaiseMessage("UIWindow::EndResizeMove");
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(m_hwnd);
        m_buttonHeld = true;
        // Capturing the mouse brings the drag and the release here even when the pointer leaves
        // the window.
        SetCapture(m_hwnd);
        RouteMouse(lParam, Modifiers(wParam), UICustomControl::kPress);
        return 0;
    case WM_LBUTTONUP:
        // A release without a press seen by this window is ignored, for example when the press was
        // used up by activation.
        if (m_buttonHeld) {
            m_buttonHeld = false;
            ReleaseCapture();
            RouteMouse(lParam, Modifiers(wParam), UICustomControl::kRelease);
        }
        return 0;
    case WM_MOUSEMOVE:
        // A move with a button down never counts as hovering, and it is a drag only if the left
        // press began in this window.
        if (wParam & (MK_LBUTTON | MK_RBUTTON)) {
            if (m_buttonHeld)
                RouteMouse(lParam, 0, UICustomControl::kDrag);
        } else {
            RouteMouse(lParam, 0, UICustomControl::kHover);
        }
        return 0;
    case WM_RBUTTONDOWN: {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The message gives client coordinates; the screen position is passed along as well.
        ClientToScreen(m_hwnd, &screen);
        UICustomControl::RouteContextClick(this, CagePoint{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                                           CagePoint{screen.x, screen.y});
        return 0;
    }
    default:
        return NativeUIElement::WndProc(msg, wParam, lParam);
    }
}

UIWindow* UIWindow::GetFrontWindow(bool includeHidden)
{
    for (UIWindow* w : Windows()) {
        if (w == g_holder)
            continue;
        if (includeHidden || w->IsVisible())
            return w;
    }
    return nullptr;
}

UIWindow* UIWindow::FindByNativeWindow(HWND window)
{
    if (!window)
        return nullptr;
    for (UIWindow* w : Windows())
        if (w->GetHWND() == window)
            return w;
    return nullptr;
}

bool UIWindow::CloseFrontWindow()
{
    UIWindow* front = GetFrontWindow(false);
    if (!front)
        return true;
    if (!front->m_closable)
        return false;
    front->RequestClose();
    return true;
}

void UIWindow::QuitApplication()
{
    // The flag is set before the shell is called, so windows closing as a result don't ask to quit
    // again.
    g_quitRequested = true;
    CageShellServices::Get().QuitApplication();
}

bool UIWindow::IsQuitRequested()
{
    return g_quitRequested;
}

void UIWindow::ResetApplicationState()
{
    // The window list, the holder and the class registration are not reset.
    g_quitRequested = false;
    g_shownBefore = false;
    g_otherShown = 0;
}

UIWindow* UIWindow::GetWindowOf(UIElement* element)
{
    for (UIElement* e = element ? element->GetParent() : nullptr; e; e = e->GetParent()) {
        if (auto* w = dynamic_cast<UIWindow*>(e))
            return w;
    }
    return nullptr;
}

void UIWindow::SetHolder(UIWindow* holder)
{
    g_holder = holder;
}

void UIWindow::SetOtherShownWindows(size_t count)
{
    g_otherShown = count;
    // A program that has shown only such other windows must also end when their count falls to 0,
    // so they set the flag like the toolkit's own.
    if (count)
        g_shownBefore = true;
    else
        ApplyEndOfApplicationRule();
}

bool UIWindow::IsAnyWindowShown()
{
    return g_otherShown > 0 || GetFrontWindow(false) != nullptr;
}

void UIWindow::ApplyEndOfApplicationRule()
{
    if (IsAnyWindowShown()) {
        g_shownBefore = true;
        return;
    }
    // Hiding the last window asks to quit, and destroying it afterwards comes here again but finds
    // the flag set, so the request goes out once.
    if (g_shownBefore && !g_quitRequested)
        QuitApplication();
}
