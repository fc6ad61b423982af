/*
 * Implements owner-drawn controls, which either paint a window of their own or are painted by the
 * parent as part of its surface. WndProc turns window messages into virtual calls such as
 * MouseEvent, Scroll, TextInput and Paint, and also raises an action event for key, button and
 * wheel input. Children drawn by the parent get painting, mouse input and context clicks through
 * the parent's code, and their invalidation climbs the tree until it meets a real window.
 * Coordinates pass between client and element space through m_nativeOffset and the content origin.
 * Since handlers may delete the control, several input paths hold a safe pointer and test it
 * before going on.
 */
#include "owner/UICustomControl.h"

#include <algorithm>

#include "Win32Gdi.h"
#include "draw/CageGraf.h"
#include "draw/CageOffscreenPaint.h"
#include "draw/CageRegion.h"
#include "log/ZelLogChannel.h"
#include "math/CXApproxLength.h"
#include "memory/CXSafePointer.h"
#include "owner/UIActionEvent.h"
#include "owner/UICustomControlDropTarget.h"
#include "system/CXDebugOutput.h"
#include "time/CXClock.h"
#include "toplevel/UIWindow.h"

namespace {

constexpr const char16_t* kClass = u"UICustomControl";
constexpr const char16_t* kNoPaintClass = u"UICustomControlNoPaint";
constexpr uint32_t kLeft = 1;
constexpr uint32_t kRight = 2;
constexpr int32_t kRecentreDistance = 40;

bool g_registrationTried = false;
bool g_registered = false;

bool RegisterClasses()
{
    // Registration is tried once. A failure is remembered too, and from then on
    // CreateControlWindow makes no windows.
    if (g_registrationTried)
        return g_registered;
    g_registrationTried = true;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &UIWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(nullptr, IDI_WINLOGO);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // CS_DBLCLKS is what makes Windows send the double-click messages that MouseButton handles;
    // without it a second click would come as a plain press.
    wc.style = CS_DBLCLKS | CS_PARENTDC;
    wc.lpszClassName = kClass;
    const bool buffered = RegisterClassW(&wc) != 0;
    wc.style = CS_DBLCLKS | CS_OWNDC;
    wc.lpszClassName = kNoPaintClass;
    const bool noPaint = RegisterClassW(&wc) != 0;
    g_registered = buffered && noPaint;
    return g_registered;
}

double Now()
{
    return static_cast<double>(CXClock::MonotonicNanos()) / 1e9;
}

} // namespace

UICustomControl::UICustomControl() = default;

UICustomControl::~UICustomControl()
{
    if (m_dropTarget) {
        // OLE may still hold the target during a drag: it must not reach us.
        m_dropTarget->ForgetControl();
        m_dropTarget->Release();
        m_dropTarget = nullptr;
    }
}

void UICustomControl::RegisterDropTarget()
{
    if (!m_hwnd) {
        Zel::LogWarning("UICustomControl::RegisterDropTarget> the control %s has no window yet", GetName().Text());
        return;
    }
    // The target is kept when the window goes and is reused for the next one, whereas the
    // registration belongs to one window and is dropped in DestroyControlWindow.
    if (!m_dropTarget)
        m_dropTarget = new UICustomControlDropTarget(this);
    if (m_dropRegistered)
        return;
    const HRESULT result = RegisterDragDrop(m_hwnd, m_dropTarget);
    // A failed registration leaves the flag false, so a later call tries again. RegisterDragDrop
    // needs OLE initialised on the calling thread.
    m_dropRegistered = result == S_OK;
    if (!m_dropRegistered)
        Zel::LogWarning("UICustomControl::RegisterDropTarget> RegisterDragDrop failed (0x%08X)",
                        static_cast<unsigned>(result));
}

bool UICustomControl::IsDrawnByParent(UIElement* element)
{
    auto* custom = dynamic_cast<UICustomControl*>(element);
    return custom && custom->m_drawingMode == kDrawnByParent;
}

void UICustomControl::HandleMessage(CXResult& result, const CXMessage& message)
{
    // The control raises its action events on itself, so this answers those that no override took
    // and keeps them from the base handler.
    if (message.Is("action-event")) {
        result = CXResultOK;
        return;
    }
    UIControl::HandleMessage(result, message);
}

void UICustomControl::InsertChild(UIElement* child, UIElement* before)
{
    // A child drawn by its parent skips the native parenting, so its window stays under the
    // holder. The drawing mode therefore has to be set before the child is inserted.
    if (IsDrawnByParent(child)) {
        if (before && before->GetParent() != this)
            before = nullptr;
        UIElement::InsertChild(child, before);
        child->Invalidate();
        return;
    }
    UIControl::InsertChild(child, before);
}

void UICustomControl::ForgetMouseTarget(UICustomControl* child)
{
    // Called as a child leaves, so that a drag in progress is not sent on to a removed and perhaps
    // deleted control.
    if (m_mouseTarget == child)
        m_mouseTarget = nullptr;
}

void UICustomControl::RemoveFromParent()
{
    UIElement* parent = GetParent();
    // All of this needs the parent link, which the base call below cuts: the parent drops its
    // mouse target and repaints the area the child covered.
    if (parent && m_drawingMode == kDrawnByParent) {
        if (auto* owner = dynamic_cast<UICustomControl*>(parent))
            owner->ForgetMouseTarget(this);
        else if (auto* window = dynamic_cast<UIWindow*>(parent))
            window->ForgetMouseTarget(this);
        parent->InvalidateRect(GetFrame());
    }
    UIControl::RemoveFromParent();
}

void UICustomControl::SetVisible(bool visible)
{
    if (visible == IsVisible())
        return;
    UIControl::SetVisible(visible);
    // The parent is invalidated directly because InvalidateRect on a control that has just been
    // hidden returns without doing anything.
    if (m_drawingMode == kDrawnByParent && GetParent())
        GetParent()->InvalidateRect(GetFrame());
}

void UICustomControl::SetAnchors(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t horizontalMode,
                                 int32_t verticalMode)
{
    // Decided before the move: a drawn child has no visible window for the system to move, so the
    // parent must repaint both the old frame and the new one.
    const bool drawn = m_drawingMode == kDrawnByParent && IsVisible() && GetParent();
    if (drawn)
        GetParent()->InvalidateRect(GetFrame());
    UIElement::SetAnchors(left, top, right, bottom, horizontalMode, verticalMode);
    if (drawn && GetParent())
        GetParent()->InvalidateRect(GetFrame());
}

// Finds the smallest size that holds the children at their preferred sizes, keeping the margins
// their anchor modes fix; hidden children count too. Take a control 200 wide and a child at x 10
// with right edge 180 that prefers a width of 50. Mode 1 keeps the right margin and needs 50 + 20
// = 70, mode 2 keeps both and needs 50 + 20 + 10 = 80, and the others need 50 + 10 = 60. Without
// children the result is 0 by 0.
void UICustomControl::GetPreferredSize(int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    for (UIElement* c = FirstChild(); c; c = c->NextSibling()) {
        const CagePoint at = c->GetPosition();
        const CageRect frame = c->GetFrame();
        int32_t w = 0;
        int32_t h = 0;
        c->GetPreferredSize(w, h);
        int32_t x = w + at.x;
        if (c->GetHorizontalMode() == 1)
            x = w + (GetWidth() - frame.right);
        else if (c->GetHorizontalMode() == 2)
            x = w + (GetWidth() - frame.right) + at.x;
        int32_t y = h + at.y;
        if (c->GetVerticalMode() == 1)
            y = h + (GetHeight() - frame.bottom);
        else if (c->GetVerticalMode() == 2)
            y = h + (GetHeight() - frame.bottom) + at.y;
        width = std::max(width, x);
        height = std::max(height, y);
    }
}

// Clips rect to this element and each ancestor in turn, then moves the rest back. With a zero
// content origin, a control 1000 high at y -200 in a parent 300 high becomes -200 to 800 there, is
// cut to 0 to 300, and comes back as 200 to 500. Returns false with visible untouched when nothing
// remains. Only sizes count here; whether an ancestor is hidden is not checked.
bool UICustomControl::ClipToVisible(const CageRect& rect, CageRect& visible) const
{
    // r is kept in the coordinates of the element being checked; (dx, dy)
    // takes this element's coordinates there.
    CageRect r = CageRect::Make(rect.left, rect.top, rect.right, rect.bottom);
    int32_t dx = 0;
    int32_t dy = 0;
    for (const UIElement* e = this; e;) {
        r = r.Intersect(CageRect::Make(0, 0, e->GetWidth(), e->GetHeight()));
        if (!r.HasArea())
            return false;
        const UIElement* parent = e->GetParent();
        if (!parent)
            break;
        const CagePoint at = e->GetPosition();
        const CagePoint origin = parent->GetContentOrigin();
        r = r.Offset(at.x + origin.x, at.y + origin.y);
        dx += at.x + origin.x;
        dy += at.y + origin.y;
        e = parent;
    }
    visible = r.Offset(-dx, -dy);
    return true;
}

// Hands the rectangle to the parent in the parent's coordinates, cut to this control's frame. A
// parent that is itself drawn repeats the step, so the request climbs to a control or window with
// a surface of its own.
void UICustomControl::InvalidateInParent(const CageRect& rect)
{
    UIElement* parent = GetParent();
    if (!parent)
        return;
    const CagePoint at = GetPosition();
    const CagePoint origin = GetContentOrigin();
    const CageRect moved = rect.Offset(at.x + origin.x, at.y + origin.y).Intersect(GetFrame());
    if (moved.HasArea())
        parent->InvalidateRect(moved);
}

void UICustomControl::InvalidateRect(const CageRect& rect)
{
    if (rect.empty || rect.right < rect.left || rect.bottom < rect.top)
        return;
    CageRect visible;
    if (!ClipToVisible(rect, visible) || !IsVisible())
        return;
    // Tested before the handle, because a drawn child may have a window too, under the holder, and
    // invalidating that would repaint nothing the user sees.
    if (m_drawingMode == kDrawnByParent) {
        InvalidateInParent(rect);
        return;
    }
    if (!m_hwnd)
        return;
    const CagePoint origin = GetContentOrigin();
    // From element to client coordinates: with a zero origin and a native offset of 19000, a row
    // at y 20000 to 20020 becomes 1000 to 1020. The background is not erased, as Paint covers it.
    const RECT r{visible.left + origin.x - m_nativeOffset.x, visible.top + origin.y - m_nativeOffset.y,
                 visible.right + origin.x - m_nativeOffset.x, visible.bottom + origin.y - m_nativeOffset.y};
    ::InvalidateRect(m_hwnd, &r, FALSE);
}

void UICustomControl::InvalidateRegion(const CageRegion& region)
{
    if (!region.HasArea() || !IsVisible())
        return;
    const CagePoint origin = GetContentOrigin();
    if (m_hwnd && m_drawingMode != kDrawnByParent) {
        CageRegion moved = region.Offset(CagePoint{origin.x - m_nativeOffset.x, origin.y - m_nativeOffset.y});
        InvalidateRgn(m_hwnd, moved.GetHandle(), FALSE);
    }
    if (m_drawingMode == kDrawnByParent && GetParent()) {
        const CagePoint at = GetPosition();
        CageRegion moved = region.Offset(CagePoint{at.x + origin.x, at.y + origin.y}).Intersect(CageRegion(GetFrame()));
        if (moved.HasArea())
            GetParent()->InvalidateRegion(moved);
    }
}

void UICustomControl::Invalidate()
{
    const CagePoint origin = GetContentOrigin();
    // The inverse of the conversion in InvalidateRect, so the rectangle starts at client (0, 0)
    // even when the window was clamped: offset 3616 gives element x 3616, which maps back to
    // client 0.
    const int32_t x = m_nativeOffset.x - origin.x;
    const int32_t y = m_nativeOffset.y - origin.y;
    InvalidateRect(CageRect::Make(x, y, x + GetWidth(), y + GetHeight()));
}

CageGraf* UICustomControl::CreateGraf()
{
    HWND hwnd = GetHWND();
    if (!hwnd) {
        Zel::LogWarning("UICustomControl::CreateGraf> the control '%s' has no window", GetName().Text());
        return nullptr;
    }
    HDC dc = GetWindowDC(hwnd);
    if (!dc) {
        Zel::LogWarning("UICustomControl::CreateGraf> no device context for the control '%s'", GetName().Text());
        return nullptr;
    }
    // Nothing here keeps the new object, so the caller has to delete it.
    return new CageGraf(dc, hwnd);
}

void UICustomControl::CreateControlWindow()
{
    if (!RegisterClasses())
        return;
    DWORD exStyle = m_controlParent ? WS_EX_CONTROLPARENT : 0;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    // A transparent control is painted after the siblings beneath it and may draw over them, hence
    // no clipping against siblings.
    if (m_drawingMode == kTransparent) {
        exStyle |= WS_EX_TRANSPARENT;
        style &= ~WS_CLIPSIBLINGS;
    }
    // A child drawn by its parent keeps its window under the holder.
    HWND parent = m_drawingMode == kDrawnByParent ? GetHolderWindow() : ParentWindowForCreation();
    const CageRect frame = GetFrame();
    // The returned handle is not needed: UIWindowProc binds the window during WM_CREATE, which
    // sets m_hwnd before this call returns. If creation fails m_hwnd stays null and NativeCreated
    // is not called.
    CreateWindowExW(exStyle, m_drawingMode == kNoPaint ? kNoPaintClass : kClass, u"", style, frame.left, frame.top,
                    frame.Width(), frame.Height(), parent, nullptr, GetModuleHandleW(nullptr), this);
    if (m_hwnd)
        NativeCreated();
}

// Undoes what depends on a live window before the base class destroys it: mouse capture, low-level
// input and the drop registration. NativeDestroying still finds the window valid and bound to the
// element. Skipping the low-level step would leave the cursor hidden and confined after the
// control has gone.
void UICustomControl::DestroyControlWindow()
{
    if (m_hwnd) {
        if (m_pressedButtons && GetCapture() == m_hwnd)
            ReleaseCapture();
        m_pressedButtons = 0;
        if (m_lowLevelActive)
            DeactivateLowLevelInputMethod();
        NativeDestroying();
        if (m_dropRegistered)
            RevokeDragDrop(m_hwnd);
        m_dropRegistered = false;
    }
    if (m_memoryDC) {
        DeleteDC(m_memoryDC);
        m_memoryDC = nullptr;
    }
    UIControl::DestroyControlWindow();
}

// The window class, the transparent style and the native parent are chosen from the mode in
// CreateControlWindow, so set it before the window is made. The memory DC is dropped because only
// the buffered way of painting uses it.
void UICustomControl::SetDrawingMode(int32_t mode)
{
    m_drawingMode = mode;
    if (m_memoryDC) {
        DeleteDC(m_memoryDC);
        m_memoryDC = nullptr;
    }
}

void UICustomControl::SetInputMode(int32_t mode)
{
    if (mode == m_inputMode)
        return;
    if (m_hwnd) {
        // Mode 1 is in force only while the control has the focus. Without the focus just the
        // number changes, and WM_SETFOCUS switches the input on later.
        if (m_inputMode == 1 && HasFocus())
            DeactivateLowLevelInputMethod();
        if (mode == 1 && HasFocus()) {
            m_inputMode = mode;
            ActivateLowLevelInputMethod();
            return;
        }
    }
    m_inputMode = mode;
}

void UICustomControl::ActivateLowLevelInputMethod()
{
    if (!m_hwnd)
        return;
    RECT r;
    GetWindowRect(m_hwnd, &r);
    // ShowCursor keeps a counter, and this method runs again on WM_SIZE while active, so the
    // cursor is hidden only the first time.
    if (!m_lowLevelActive)
        ShowCursor(FALSE);
    SetCapture(m_hwnd);
    ClipCursor(&r);
    const int32_t cx = (r.left + r.right) / 2;
    const int32_t cy = (r.top + r.bottom) / 2;
    SetCursorPos(cx, cy);
    // The centre becomes the reference for the next relative motion, so the jump there is not
    // measured from the old cursor position.
    m_lastMotion = CagePoint{cx, cy};
    m_lowLevelActive = true;
    CXDebugPrint("ActivateLowLevelInputMethod()\n");
}

void UICustomControl::DeactivateLowLevelInputMethod()
{
    ClipCursor(nullptr);
    // Raises the display counter until the cursor shows, however often it was hidden: from -2 the
    // calls return -1 and then 0, which ends the loop.
    while (ShowCursor(TRUE) < 0) {
    }
    ReleaseCapture();
    m_lowLevelActive = false;
    CXDebugPrint("DeactivateLowLevelInputMethod()\n");
}

CageRegion UICustomControl::GetRegion(int32_t kind)
{
    if (kind == 1)
        return CageRegion();
    return CageRegion(CageRect::Make(0, 0, GetWidth(), GetHeight()));
}

void UICustomControl::Paint(CageGraf& graf)
{
    // A transparent control leaves what lies beneath it in place; other modes start from a filled
    // background.
    if (m_drawingMode != kTransparent)
        graf.FillRect(CageRect::Make(0, 0, GetWidth(), GetHeight()), CageGraf::GetStandardColour(0));
    PaintChildren(graf);
}

void UICustomControl::PaintChildren(CageGraf& graf)
{
    PaintChildrenOf(this, graf);
}

void UICustomControl::PaintChildrenOf(UIElement* parent, CageGraf& graf)
{
    const CagePoint o = parent->GetContentOrigin();
    const CageRect area =
        graf.GetVisibleRect(CageRect::Make(o.x, o.y, o.x + parent->GetWidth(), o.y + parent->GetHeight()));
    if (area.empty)
        return;
    // Goes from last child to first, so earlier children end up on top, matching the order in
    // which DrawnChildAt searches. Children with visible windows of their own are skipped, as they
    // paint themselves.
    for (UIElement* c = parent->LastChild(); c; c = c->PreviousSibling()) {
        auto* child = dynamic_cast<UICustomControl*>(c);
        if (!child || child->m_drawingMode != kDrawnByParent || !child->IsVisible())
            continue;
        const CageRect frame = child->GetFrame().Offset(2 * o.x, 2 * o.y);
        if (!frame.Intersect(area).HasArea())
            continue;
        const CagePoint at = child->GetPosition();
        // The clip confines the child to its frame. Each push needs its pop, or the siblings
        // painted next would inherit this child's clip.
        graf.PushClip(CageRegion(frame), CagePoint{at.x + 2 * o.x, at.y + 2 * o.y});
        child->Paint(graf);
        graf.PopClip();
    }
}

// Expects a point with the parent's content origin already taken off. The first match in sibling
// order wins, which is the child painted topmost.
UICustomControl* UICustomControl::DrawnChildAt(UIElement* parent, CagePoint point)
{
    for (UIElement* c = parent->FirstChild(); c; c = c->NextSibling()) {
        auto* child = dynamic_cast<UICustomControl*>(c);
        if (!child || child->m_drawingMode != kDrawnByParent || !child->IsVisible())
            continue;
        const CageRect frame = child->GetFrame();
        if (frame.HasArea() && frame.Contains(point))
            return child;
    }
    return nullptr;
}

void UICustomControl::RouteContextClick(UIElement* parent, CagePoint point, CagePoint screenPoint)
{
    // The child's ContextClick calls this again for its own children, so the click sinks to the
    // innermost drawn child; the screen point stays unchanged on the way.
    if (UICustomControl* child = DrawnChildAt(parent, point)) {
        const CagePoint at = child->GetPosition();
        child->ContextClick(CagePoint{point.x - at.x, point.y - at.y}, screenPoint);
    }
}

void UICustomControl::MouseEvent(CagePoint point, int32_t modifiers, int32_t kind)
{
    const CagePoint o = GetContentOrigin();
    point = CagePoint{point.x - o.x, point.y - o.y};
    // A press or double click picks the child, which then keeps the drag and the release even when
    // the pointer has left it. Hovering picks no child, so outside a press it goes no further than
    // this method.
    if (kind == kPress || kind == kDoubleClick)
        m_mouseTarget = DrawnChildAt(this, point);
    if (UICustomControl* target = m_mouseTarget) {
        // A point at (35, 50) over a child at (30, 40) reaches the child as (5, 10).
        const CagePoint at = target->GetPosition();
        target->MouseEvent(CagePoint{point.x - at.x, point.y - at.y}, modifiers, kind);
    }
    if (kind == kRelease)
        m_mouseTarget = nullptr;
}

void UICustomControl::ContextClick(CagePoint point, CagePoint screenPoint)
{
    const CagePoint o = GetContentOrigin();
    RouteContextClick(this, CagePoint{point.x - o.x, point.y - o.y}, screenPoint);
}

// The base has nothing to scroll and passes the request up. It ends at the first parent that is
// not a custom control.
void UICustomControl::Scroll(CagePoint lines)
{
    if (auto* parent = dynamic_cast<UICustomControl*>(GetParent()))
        parent->Scroll(lines);
}

void UICustomControl::RaiseAction(UIActionEvent& event)
{
    event.time = Now();
    RaiseMessage(event);
}

int32_t UICustomControl::KeyModifiers() const
{
    int32_t m = 0;
    // The high bit tells whether the key is down. Shift and Control together give 2 + 16 = 18.
    if (GetKeyState(VK_SHIFT) & 0x8000)
        m |= UIActionEvent::kShift;
    if (GetKeyState(VK_MENU) & 0x8000)
        m |= UIActionEvent::kAlt;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        m |= UIActionEvent::kControl;
    return m;
}

int32_t UICustomControl::MouseModifiers(WPARAM wParam) const
{
    int32_t m = 0;
    if (wParam & MK_SHIFT)
        m |= UIActionEvent::kShift;
    if (wParam & MK_CONTROL)
        m |= UIActionEvent::kControl;
    // Mouse messages carry no flag for Alt in wParam, so its state is asked for separately.
    if (GetKeyState(VK_MENU) & 0x8000)
        m |= UIActionEvent::kAlt;
    return m;
}

CagePoint UICustomControl::ElementPoint(LPARAM lParam) const
{
    // The signed macros matter: during capture the pointer may lie left of or above the window,
    // with negative coordinates.
    return CagePoint{GET_X_LPARAM(lParam) + m_nativeOffset.x, GET_Y_LPARAM(lParam) + m_nativeOffset.y};
}

void UICustomControl::MouseButton(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Focus, mouse and context handlers may delete this control. After each of them no member is
    // touched until self has been checked.
    CXSafePointer<UICustomControl> self(this);
    const bool left = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_LBUTTONUP;
    const bool down = msg != WM_LBUTTONUP && msg != WM_RBUTTONUP;
    const CagePoint point = ElementPoint(lParam);
    const CagePoint client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (down && m_takesFocusOnClick) {
        SetFocus(m_hwnd);
        if (!self.Get())
            return;
    }
    UIActionEvent event(this);
    event.code = left ? 0 : 1;
    if (left && down) {
        if (!m_lowLevelActive) {
            // Capture spans all held buttons. Left down gives 1, right down 3, left up 2 with the
            // capture kept, and right up 0, which releases it.
            if (!m_pressedButtons)
                SetCapture(m_hwnd);
            m_pressedButtons |= kLeft;
            MouseEvent(point, MouseModifiers(wParam), msg == WM_LBUTTONDBLCLK ? kDoubleClick : kPress);
        }
        event.kind = UIActionEvent::kButtonPressed;
        event.position = point;
    } else if (left) {
        // A release whose press did not come to this control causes no MouseEvent, though the
        // action event is still raised.
        if (!m_lowLevelActive && (m_pressedButtons & kLeft)) {
            m_pressedButtons &= ~kLeft;
            if (!m_pressedButtons)
                ReleaseCapture();
            MouseEvent(point, MouseModifiers(wParam), kRelease);
        }
        event.kind = UIActionEvent::kButtonReleased;
        event.position = point;
    } else if (down) {
        if (!m_pressedButtons)
            SetCapture(m_hwnd);
        m_pressedButtons |= kRight;
        POINT screen{client.x, client.y};
        ClientToScreen(m_hwnd, &screen);
        ContextClick(point, CagePoint{screen.x, screen.y});
        event.kind = UIActionEvent::kButtonPressed;
        event.position = client;
    } else {
        // The pressed state guards the release, so a right button let go here after being pressed
        // elsewhere does not give up a capture this control never took.
        if (m_pressedButtons) {
            m_pressedButtons &= ~kRight;
            if (!m_pressedButtons)
                ReleaseCapture();
        }
        event.kind = UIActionEvent::kButtonReleased;
        event.position = client;
    }
    if (self.Get())
        RaiseAction(event);
}

void UICustomControl::MouseMove(WPARAM wParam, LPARAM lParam)
{
    if (m_lowLevelActive) {
        // Low-level input works from the cursor's screen position and reports differences;
        // MouseEvent is not called in this mode.
        POINT cursor;
        GetCursorPos(&cursor);
        const CagePoint now{cursor.x + m_nativeOffset.x, cursor.y + m_nativeOffset.y};
        UIActionEvent event(this);
        event.kind = UIActionEvent::kRelativeMotion;
        event.motion = CagePoint{now.x - m_lastMotion.x, now.y - m_lastMotion.y};
        event.position = now;
        m_lastMotion = now;
        RECT r;
        GetWindowRect(m_hwnd, &r);
        const CagePoint centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // Keeps the cursor off the edge of the clip rectangle, where motion would stop. With the
        // centre at (300, 250), no native offset and the cursor at (345, 250), the event reports a
        // motion of 45 and the cursor returns to the centre. Resetting m_lastMotion keeps that
        // jump out of the next difference.
        if (static_cast<int32_t>(CXApproxLength(centre.x - m_lastMotion.x, centre.y - m_lastMotion.y)) >
            kRecentreDistance) {
            SetCursorPos(centre.x, centre.y);
            m_lastMotion = centre;
        }
        RaiseAction(event);
        return;
    }
    const CagePoint point = ElementPoint(lParam);
    if (wParam & (MK_LBUTTON | MK_RBUTTON)) {
        // A held button counts as a drag only if its press was taken here; one pressed elsewhere
        // and moved over this control is plain hovering.
        if (m_pressedButtons & kLeft)
            MouseEvent(point, 0, kDrag);
        else if (m_tracksHover)
            MouseEvent(point, 0, kHover);
        return;
    }
    // Relative motion replaces hovering in this mode: with no button held, MouseEvent is not
    // called even when hover tracking is on.
    if (m_inputMode == 2) {
        UIActionEvent event(this);
        event.kind = UIActionEvent::kRelativeMotion;
        event.motion = CagePoint{point.x - m_lastMotion.x, point.y - m_lastMotion.y};
        event.position = point;
        m_lastMotion = point;
        RaiseAction(event);
    } else if (m_tracksHover) {
        MouseEvent(point, 0, kHover);
    }
}

void UICustomControl::Wheel(UINT msg, WPARAM wParam)
{
    const int32_t delta = GET_WHEEL_DELTA_WPARAM(wParam);
    // One wheel notch is 120 and gives 16 lines. Fine steps are cut to whole lines, so a delta of
    // 30 scrolls 4 and a delta of 7 scrolls 0, while the event below carries the exact fraction.
    const int32_t lines = delta * 16 / 120;
    const bool vertical = msg == WM_MOUSEWHEEL;
    CXSafePointer<UICustomControl> self(this);
    Scroll(vertical ? CagePoint{0, lines} : CagePoint{lines, 0});
    if (!self.Get())
        return;
    UIActionEvent event(this);
    event.kind = UIActionEvent::kWheel;
    event.code = vertical ? 1 : 0;
    event.wheel = delta * 16.0 / 120.0;
    RaiseAction(event);
}

void UICustomControl::Key(UINT msg, WPARAM wParam)
{
    const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    CXSafePointer<UICustomControl> self(this);
    UIActionEvent event(this);
    event.kind = down ? UIActionEvent::kKeyPressed : UIActionEvent::kKeyReleased;
    event.code = static_cast<int32_t>(wParam);
    event.modifiers = KeyModifiers();
    RaiseAction(event);
    // Only presses go on to produce text codes, and only if the control survived its own key
    // event.
    if (!down || !self.Get())
        return;
    // The arrows and Delete never come as characters; owner-drawn views take
    // them as the codes 28 to 31 and 127.
    char16_t code = 0;
    switch (wParam) {
    case VK_LEFT:
        code = 28;
        break;
    case VK_RIGHT:
        code = 29;
        break;
    case VK_UP:
        code = 30;
        break;
    case VK_DOWN:
        code = 31;
        break;
    case VK_DELETE:
        code = 127;
        break;
    default:
        return;
    }
    TextInput(&code, 2, KeyModifiers());
}

void UICustomControl::PaintWindow()
{
    if (m_drawingMode == kNoPaint) {
        // Without validation Windows would go on sending WM_PAINT for the same area.
        ValidateRect(m_hwnd, nullptr);
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT& pr = ps.rcPaint;
    // A control larger than what its ancestors show (a long list in its
    // scrolled canvas) paints only the part that can be seen.
    CageRect seen;
    if (ClipToVisible(CageRect::Make(0, 0, GetWidth(), GetHeight()), seen)) {
        // The visible part is in element coordinates and the paint rectangle in client ones, so
        // the native offset is taken off before the two are intersected.
        pr.left = std::max<LONG>(pr.left, seen.left - m_nativeOffset.x);
        pr.top = std::max<LONG>(pr.top, seen.top - m_nativeOffset.y);
        pr.right = std::min<LONG>(pr.right, seen.right - m_nativeOffset.x);
        pr.bottom = std::min<LONG>(pr.bottom, seen.bottom - m_nativeOffset.y);
    } else if (GetParent()) {
        // Nothing can be seen through the ancestors, so the rectangle is emptied and the test
        // below ends the painting.
        pr = RECT{0, 0, 0, 0};
    }
    if (!dc || pr.right <= pr.left || pr.bottom <= pr.top) {
        // BeginPaint has to be matched by EndPaint on this early way out as well.
        EndPaint(m_hwnd, &ps);
        return;
    }
    if (m_drawingMode == kDirect || m_drawingMode == kTransparent) {
        POINT old;
        // Shifts drawing so that Paint can work in element coordinates: with an offset of 3616,
        // element x 3616 lands on client x 0. The old origin is put back before the DC is
        // returned.
        SetViewportOrgEx(dc, -m_nativeOffset.x, -m_nativeOffset.y, &old);
        // After the control's own origin, so a control can move it further.
        PrepareDC(dc);
        CageGraf graf(dc);
        Paint(graf);
        SetViewportOrgEx(dc, old.x, old.y, nullptr);
        EndPaint(m_hwnd, &ps);
        return;
    }
    {
        // The inner block destroys the graf and the buffer before EndPaint, while the window DC
        // they depend on is still valid.
        CageOffscreenPaint buffer(dc, pr, m_memoryDC);
        buffer.ShiftOrigin(m_nativeOffset.x, m_nativeOffset.y);
        PrepareDC(buffer.DC());
        CageGraf graf(buffer.DC());
        Paint(graf);
    }
    EndPaint(m_hwnd, &ps);
}

LRESULT UICustomControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        // The window rectangle has changed, so the cursor's clip area and centre are worked out
        // again.
        if (m_lowLevelActive)
            ActivateLowLevelInputMethod();
        return 0;
    case WM_ACTIVATE:
        m_active = LOWORD(wParam) != 0;
        ActivationChanged(m_active);
        // ActivationChanged may have destroyed the window, hence the test.
        if (m_hwnd)
            PostMessageW(m_hwnd, WM_UPDATEUISTATE, 1, 3);
        return 0;
    case WM_SETFOCUS:
        if (m_inputMode == 1)
            ActivateLowLevelInputMethod();
        FocusGained();
        return 0;
    case WM_KILLFOCUS:
        if (m_inputMode == 1 && m_lowLevelActive)
            DeactivateLowLevelInputMethod();
        FocusLost();
        return 0;
    case WM_PAINT:
        PaintWindow();
        return 0;
    case WM_SETCURSOR:
        // TRUE tells Windows that a handler has set the cursor. Otherwise default processing puts
        // back the arrow of the window class.
        if (RaiseMessage("set-mouse-cursor") == CXResultOK)
            return TRUE;
        return DefWindowProcW(m_hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
        // 133: the arrows, every key (Tab included) and the characters.
        return DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        Key(msg, wParam);
        // System keys also get default processing, which keeps Alt+F4 and the menu keys working.
        // The key handler may have destroyed the window, so the handle is tested first.
        if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP)
            return m_hwnd ? DefWindowProcW(m_hwnd, msg, wParam, lParam) : 0;
        return 0;
    case WM_CHAR: {
        const char16_t unit = static_cast<char16_t>(wParam);
        // Text arrives one UTF-16 unit at a time, so a character outside the basic plane comes as
        // two calls.
        TextInput(&unit, 2, KeyModifiers());
        return 0;
    }
    case WM_MOUSEMOVE:
        MouseMove(wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
        MouseButton(msg, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // Default processing would pass the wheel on to the parent window. Returning 0 prevents
        // that, since Scroll already climbs the element tree.
        Wheel(msg, wParam);
        return 0;
    default:
        return UIControl::WndProc(msg, wParam, lParam);
    }
}
