/*
 * Runs the main thread's messages until a quit is asked for, then helps to close what is still
 * open. Both WM_QUIT and the quit flag in AppState end the loop; the flag is tested again before
 * the extra paint, because a handler or task may have set it during the turn. AppForceCloseWindows
 * calls the windows' handlers directly, so it needs no running loop.
 */
#include "AppMessageLoop.h"

#include "services/AppApplicationService.h"
#include "services/AppToolkitService.h"
#include "AppState.h"
#include "AppStopSignals.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessageTarget.h"
#include "tasks/CXTaskHost.h"
#include "log/ZelLogChannel.h"

#include <set>

namespace {

constexpr UINT kLoopTimerMillis = 16;

HWND RootOf(HWND window)
{
    if (!window)
        return nullptr;
    for (HWND parent = GetParent(window); parent; parent = GetParent(window))
        window = parent;
    return window;
}

LRESULT DialogCode(HWND window, const MSG& message)
{
    return SendMessageW(window, WM_GETDLGCODE, message.wParam, reinterpret_cast<LPARAM>(&message));
}

} // namespace

bool AppRouteTabKey(HWND root, const MSG& message)
{
    if (!root)
        return false;
    // The control that received the key is asked first; if it wants Tab for itself, false sends
    // the message on through the normal routing.
    if (DialogCode(message.hwnd, message) & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
        return false;
    HWND focus = GetFocus();
    // The root is not one of its own tab stops, so the search starts afresh with null.
    if (focus == root)
        focus = nullptr;
    const BOOL backward = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    HWND next = GetNextDlgTabItem(root, focus, backward);
    if (!next)
        return false;
    if (DialogCode(next, message) & DLGC_HASSETSEL)
        SendMessageW(next, EM_SETSEL, 0, SendMessageW(next, WM_GETTEXTLENGTH, 0, 0));
    SetFocus(next);
    return true;
}

bool AppMessageLoopTurn(UINT_PTR& timerId, MSG& last)
{
    AppState& state = AppState::Get();

    // A known id re-arms the same timer instead of adding another. SetTimer gives 0 on failure,
    // and the old id is then kept for the next try and for KillTimer.
    if (const UINT_PTR armed = SetTimer(nullptr, timerId, kLoopTimerMillis, nullptr))
        timerId = armed;

    MSG message{};
    GetMessageA(&message, nullptr, 0, 0); // an error is taken like any message
    last = message;
    // A stop signal is a quit request like any other; the timer brings the
    // loop here within one period of it.
    if (const int signal = AppTakeStopSignal()) {
        Zel::LogProgress("AppMessageLoop> %s received; the program ends", AppStopSignalName(signal));
        AppToolkitService::Get().RequestQuit();
    }
    // The message taken in this turn is not dispatched when the loop ends here, but last already
    // holds it.
    if (message.message == WM_QUIT || state.IsQuitRequested())
        return false;

    const HWND root = RootOf(message.hwnd);
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && AppRouteTabKey(root, message))
        return true;

    // The order matters: each handler sees the message only if those before it declined, and
    // dispatching is what remains.
    if (!AppToolkitService::Get().RouteKey(message) && !AppApplicationService::Get().TranslateAccelerator(message) &&
        !(root && IsDialogMessageW(root, &message))) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CXMainTaskHost().Pump();

    MSG paint{};
    if (PeekMessageA(&paint, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE | PM_NOYIELD)) {
        last = paint;
        if (state.IsQuitRequested())
            return false;
        TranslateMessage(&paint);
        DispatchMessageW(&paint);
    }
    return true;
}

WPARAM AppMessageLoop()
{
    // The first arming asks for a new timer: here thread timers are numbered
    // from 1, so a fixed first id could take over another thread timer.
    UINT_PTR timerId = 0;
    MSG last{};
    while (AppMessageLoopTurn(timerId, last)) {
    }
    KillTimer(nullptr, timerId);
    return last.wParam;
}

void AppForceCloseWindows()
{
    std::set<CXMessageTarget*> closed;
    while (CXMessageTarget* window = AppToolkitService::Get().FrontmostWindow(true)) {
        // A window seen twice did not go away; without this test the loop would never end.
        if (!closed.insert(window).second) {
            Zel::LogWarning("AppForceCloseWindows> window '%s' is still open after ForceClose",
                            window->GetName().Text());
            return;
        }
        CXResult result = 0;
        window->HandleMessage(result, CXMessage("ForceClose", window));
    }
}
