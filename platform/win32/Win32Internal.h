#pragma once
// Helpers shared by the units of the window layer; not for callers outside it.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "DisplayDriver.h"
#include "MessageQueue.h"
#include "Win32.h"
#include "WindowManager.h"

namespace win32::detail {

constexpr uint64_t kInfinite = UINT64_MAX;
// Bit 48 of a key message's lParam: the key's printable text comes apart, as
// typed text, so TranslateMessage leaves it out.
constexpr uint64_t kTextApart = uint64_t(1) << 48;

// Calls a window procedure; the lock must not be held.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends to a window of any thread and waits for the answer, serving messages
// sent to the calling thread meanwhile. Lock not held. False when the window
// is gone, the wait timed out or the receiving thread ended.
bool SendCore(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT smtoFlags, uint64_t timeoutMs, LRESULT* result);
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Appends a posted message. Lock held.
void PostLocked(MessageQueue* queue, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// SetWindowPos without argument checks. Lock not held.
BOOL SetWindowPosCore(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Activation of a top-level window of the calling thread (null deactivates). Lock not held.
void ActivateCore(HWND hwnd, WORD how);
// SetFocus on a window of the calling thread (or null). Lock not held.
HWND SetFocusCore(HWND hwnd);
// Moves focus, activation and capture off a window that was hidden or
// disabled or is being destroyed. Lock not held.
void LeaveWindow(HWND hwnd, bool destroying);
// Activates the next window of the calling thread after hwnd lost activation.
void ActivateNext(HWND hwnd);

// Turns queued hardware input into its window message (hit test, mouse
// activation, cursor, double clicks, focus routing). Lock held; released while
// procedures run. False when the input is dropped.
bool CookInput(std::unique_lock<std::mutex>& lock, MessageQueue* queue, uint64_t serial);
// The window that takes the mouse at a screen point, and its WM_NCHITTEST
// answer. Windows are asked top down, the deepest first; one that answers
// HTTRANSPARENT hands the point on to the siblings below it and then to its
// parent, among the windows of the queue (any queue when null). False when
// every window there is transparent. Called without the window manager's lock.
bool HitTestAt(POINT screen, const MessageQueue* queue, HWND* target, LRESULT* hit);

// WM_PARENTNOTIFY up the chain of parents of a child window, as far as
// windows without WS_EX_NOPARENTNOTIFY go. For button events screenPt gives
// the click, passed to each parent in its own client coordinates. Lock not held.
void NotifyParents(HWND child, UINT event, WORD extra, LPARAM lParam, const POINT* screenPt);
// The default MINMAXINFO of a window. Lock held.
MINMAXINFO DefaultMinMax(const WindowRecord* w);

// The move (SC_MOVE) or size (SC_SIZE plus a WMSZ_ edge) loop of a window,
// from a press at start (screen). Returns when the drag ends. Lock not held.
void RunSizeMoveLoop(HWND hwnd, WPARAM command, POINT start);

// Marks a window's non-client area and paints it now (WM_NCPAINT). Lock not held.
void RedrawFrame(HWND hwnd);
// The default WM_NCPAINT: frame, caption and its boxes, menu bar. Lock not held.
void PaintNonClient(HWND hwnd);

// Tells the display driver about a top-level window. Lock not held.
void NotifyDriver(HWND hwnd, WindowChange change);

DWORD Now32();
// The IDC_ id of a stock cursor handle, 0 for any other.
WORD StockCursorId(HCURSOR cursor);
std::string ToUtf8(std::u16string_view text);
// Invalid sequences become U+FFFD, one for each byte that starts none.
std::u16string FromUtf8(std::string_view text);
// The class name argument as text ("#49152" for an atom), for log lines.
std::string ClassArgText(LPCWSTR name);
size_t Length16(LPCWSTR text);

inline bool IsRealHandle(HWND hwnd)
{
    auto v = reinterpret_cast<uintptr_t>(hwnd);
    return v > 2 && v < UINTPTR_MAX - 4;
}

inline bool InRange(UINT msg, UINT lo, UINT hi)
{
    if (lo == 0 && hi == 0)
        return true;
    if (lo <= hi)
        return msg >= lo && msg <= hi;
    return msg >= lo || msg <= hi;
}

} // namespace win32::detail
