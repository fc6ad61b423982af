#pragma once

#include "Win32.h"

class UIElement;
struct MSG;

// The native side of an element that owns a window (top-level windows,
// native and owner-drawn controls). The window's GWLP_USERDATA holds the
// element; the default window procedure reflects the notifications of child
// controls back to the controls' own elements, whatever window they sit in.
class NativeUIElement
{
public:
    virtual ~NativeUIElement();

    // Reflection of WM_NOTIFY, WM_COMMAND, the scroll and colour messages
    // and menu commands; default processing for the rest.
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The message loop's chance to take a message first; false lets it go on.
    virtual bool PreTranslateMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND GetHWND() const { return m_hwnd; }

protected:
    friend LRESULT UIWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Binds a window made by CreateWindowExW of a system class to the element.
    void BindWindow(HWND hwnd, UIElement* element);
    void ForgetWindow() { m_hwnd = nullptr; }

    HWND m_hwnd = nullptr;
};

// The one window procedure of the toolkit's own classes ("cage.UIWindow",
// "UICustomControl", "UICustomControlNoPaint").
LRESULT UIWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The element of a toolkit window (bound to an element), or null: another
// window of the program (a game window) is no element whatever its user data.
UIElement* ElementFromWindow(HWND hwnd);
// The window no longer reaches its element (it is going).
void UnbindElementWindow(HWND hwnd);
NativeUIElement* NativeOf(UIElement* element);
// The element's window, or null.
HWND GetNativeWindow(const UIElement* element);
// The top-level ancestor of the element's window, or null.
HWND GetRootWindow(const UIElement* element);
// The message loop's hook: the toolkit element of the message's window may
// pre-translate it; true when it took the message.
bool RouteNativeMessage(const MSG& message);
// The element owning the focused window, when it is element or below it.
UIElement* GetFocusedElementWithin(UIElement* element);

// The hidden top-level window that parents native windows of elements not
// yet in a tree; made and opened on first need.
HWND GetHolderWindow();
// Once at shutdown: forgets the holder's handle and closes the holder.
void DestroyHolderWindow();
