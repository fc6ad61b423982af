/*
 * Ties Win32 windows to UIElement objects and carries messages between the two. A window is bound
 * either by BindWindow after its creation or by UIWindowProc at WM_CREATE; from then on its user
 * data and an entry in a locked map both name the element, and ElementFromWindow answers only when
 * the two agree. Notifications that reach a parent window are reflected to the element of the
 * child control they concern, and what is neither reflected nor a dispatched menu command gets
 * default processing. RouteNativeMessage works ahead of dispatch, and a holder window made on
 * demand parents windows whose element has no native parent.
 */
#include "native/NativeUIElement.h"

#include "Win32Controls.h"
#include "shell/CageShellServices.h"
#include "toplevel/UIWindow.h"
#include "tree/UIElement.h"

#include <mutex>
#include <unordered_map>

namespace {

// The windows bound to elements: other windows of this program (the game
// windows) keep other objects in their user data, which must never be read
// as an element. Windows are made and bound on the toolkit's thread, but a
// lookup may come from any.
std::mutex g_boundLock;
// Callers hold g_boundLock for as long as they use the map. It is never deleted, so a window
// unbound late, during static destruction, still finds it.
std::unordered_map<HWND, UIElement*>& BoundWindows()
{
    static auto* bound = new std::unordered_map<HWND, UIElement*>();
    return *bound;
}

UIWindow* g_holder = nullptr;
HWND g_holderWindow = nullptr;
// The Enter command handed to the focused control must not come back here.
thread_local bool t_forwardingEnter = false;

// A target without an element leaves *forwarded false, which sends WndProc on to default
// processing instead of returning the 0 from here.
LRESULT Forward(HWND target, UINT msg, WPARAM wParam, LPARAM lParam, bool* forwarded)
{
    NativeUIElement* native = NativeOf(ElementFromWindow(target));
    if (!native) {
        *forwarded = false;
        return 0;
    }
    *forwarded = true;
    return native->WndProc(msg, wParam, lParam);
}

} // namespace

NativeUIElement::~NativeUIElement() = default;

void NativeUIElement::BindWindow(HWND hwnd, UIElement* element)
{
    m_hwnd = hwnd;
    if (!hwnd)
        return;
    // User data is written before the map entry, so a lookup from another thread in between sees
    // the two disagree and returns null.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(element));
    std::lock_guard<std::mutex> hold(g_boundLock);
    if (element)
        BoundWindows()[hwnd] = element;
    else
        BoundWindows().erase(hwnd);
}

void UnbindElementWindow(HWND hwnd)
{
    if (!hwnd)
        return;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    std::lock_guard<std::mutex> hold(g_boundLock);
    BoundWindows().erase(hwnd);
}

LRESULT NativeUIElement::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    bool forwarded = false;
    LRESULT result = 0;
    const HWND control = reinterpret_cast<HWND>(lParam);
    switch (msg) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The child gets the same message with its own handle in hwndFrom, fails this test in its
        // turn and falls to default processing, so the reflection ends after one step.
        if (header && header->hwndFrom && header->hwndFrom != m_hwnd)
            result = Forward(header->hwndFrom, msg, wParam, lParam, &forwarded);
        break;
    }
    case WM_COMMAND:
        if (control && control != m_hwnd) {
            result = Forward(control, msg, wParam, lParam, &forwarded);
        } else if (wParam == 1 && !t_forwardingEnter) {
            // Command 1 goes to the focused control, not to the window it was sent to. While the
            // flag is up a nested one gets default processing, so it cannot bounce between
            // windows.
            HWND focus = GetFocus();
            if (focus && focus != m_hwnd) {
                t_forwardingEnter = true;
                result = Forward(focus, msg, wParam, lParam, &forwarded);
                t_forwardingEnter = false;
            }
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        if (control && control != m_hwnd)
            result = Forward(control, msg, wParam, lParam, &forwarded);
        break;
    case WM_MENUCOMMAND:
        if (CageShellServices::Get().DispatchMenuCommand(reinterpret_cast<HMENU>(lParam), static_cast<int>(wParam)))
            return 0;
        break;
    default:
        break;
    }
    if (forwarded)
        return result;
    return m_hwnd ? DefWindowProcW(m_hwnd, msg, wParam, lParam) : 0;
}

bool NativeUIElement::PreTranslateMessage(UINT, WPARAM, LPARAM)
{
    return false;
}

LRESULT UIWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    UIElement* element = ElementFromWindow(hwnd);
    if (!element) {
        // Messages that come before WM_CREATE, such as WM_NCCREATE, find no element and get
        // default processing; WM_CREATE binds the window and is the first one the element sees.
        if (msg == WM_CREATE) {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            auto* created = cs ? static_cast<UIElement*>(cs->lpCreateParams) : nullptr;
            if (NativeUIElement* native = NativeOf(created)) {
                native->BindWindow(hwnd, created);
                return native->WndProc(msg, wParam, lParam);
            }
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        UnbindElementWindow(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // The element is not told of WM_DESTROY, yet the binding lasts until WM_NCDESTROY, the last
    // message a window receives.
    if (msg == WM_DESTROY)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    NativeUIElement* native = NativeOf(element);
    // Rejects a window whose element has meanwhile forgotten it or taken another handle.
    if (!native || native->GetHWND() != hwnd)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    return native->WndProc(msg, wParam, lParam);
}

UIElement* ElementFromWindow(HWND hwnd)
{
    if (!hwnd || !IsWindow(hwnd))
        return nullptr;
    if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)) != GetModuleHandleW(nullptr))
        return nullptr;
    auto* element = reinterpret_cast<UIElement*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    std::lock_guard<std::mutex> hold(g_boundLock);
    const auto found = BoundWindows().find(hwnd);
    return found != BoundWindows().end() && found->second == element ? element : nullptr;
}

NativeUIElement* NativeOf(UIElement* element)
{
    return dynamic_cast<NativeUIElement*>(element);
}

HWND GetNativeWindow(const UIElement* element)
{
    const auto* native = dynamic_cast<const NativeUIElement*>(element);
    return native ? native->GetHWND() : nullptr;
}

HWND GetRootWindow(const UIElement* element)
{
    HWND hwnd = GetNativeWindow(element);
    if (!hwnd)
        return nullptr;
    // Win32 GetParent also returns the owner of a popup, so the climb continues through owned
    // windows.
    while (HWND parent = GetParent(hwnd))
        hwnd = parent;
    return hwnd;
}

bool RouteNativeMessage(const MSG& message)
{
    if (message.message == WM_MOUSEWHEEL || message.message == WM_MOUSEHWHEEL) {
        // The wheel turns what is under the pointer, not whatever last took
        // the focus (a drop-down once used would keep it from the list).
        const POINT at{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
        HWND under = WindowFromPoint(at);
        // Both windows must belong to elements, so the wheel over or for any other window keeps
        // its usual route. The nested call starts from the window under the pointer and so finds
        // nothing further to redirect.
        if (under && under != message.hwnd && ElementFromWindow(message.hwnd) && ElementFromWindow(under)) {
            MSG moved = message;
            moved.hwnd = under;
            // When pre-translation declines, the message is sent directly; returning true then
            // keeps the loop from dispatching it to the focused window as well.
            if (!RouteNativeMessage(moved))
                SendMessageW(under, message.message, message.wParam, message.lParam);
            return true;
        }
    }
    NativeUIElement* native = NativeOf(ElementFromWindow(message.hwnd));
    if (!native || native->GetHWND() != message.hwnd)
        return false;
    return native->PreTranslateMessage(message.message, message.wParam, message.lParam);
}

UIElement* GetFocusedElementWithin(UIElement* element)
{
    UIElement* focused = ElementFromWindow(GetFocus());
    for (UIElement* e = focused; e; e = e->GetParent()) {
        if (e == element)
            return focused;
    }
    return nullptr;
}

HWND GetHolderWindow()
{
    if (!g_holderWindow) {
        g_holder = new UIWindow();
        g_holder->SetName(CXString("UIWindow::Holder"));
        g_holder->Open();
        g_holderWindow = g_holder->GetHWND();
        UIWindow::SetHolder(g_holder);
    }
    return g_holderWindow;
}

void DestroyHolderWindow()
{
    UIWindow* holder = g_holder;
    // Cleared before Close, so that GetHolderWindow cannot hand out the handle of a closing
    // window. A second call finds no holder and closes nothing.
    g_holder = nullptr;
    g_holderWindow = nullptr;
    UIWindow::SetHolder(nullptr);
    if (holder)
        holder->Close();
}
