// Dialog navigation: tab stops and groups, and the keyboard handling of
// IsDialogMessage, for dialogs and for any window that holds controls.

#include <vector>

#include "Win32.h"
#include "Win32Internal.h"
#include "WindowManager.h"

using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::detail;

namespace {

// Tests only the window's own style bit, so a control inside a hidden parent still passes; Flatten
// makes up for that by not descending into hidden parents.
bool Visible(const WindowRecord* w)
{
    return (w->style & WS_VISIBLE) != 0;
}
bool Enabled(const WindowRecord* w)
{
    return (w->style & WS_DISABLED) == 0;
}

// The dialog's controls in navigation order (z-order), hidden ones included
// so that a search may start from one; a visible, enabled control parent with
// children stands for its children.
void Flatten(const WindowRecord* parent, std::vector<WindowRecord*>* out)
{
    for (WindowRecord* c : parent->children) {
        // A control parent that is hidden, disabled or childless goes in as one entry, which keeps
        // its children out of the tab order. Children A, P{B, C}, D give A, B, C, D; with P
        // disabled they give A, P, D, and the search then skips P.
        if ((c->exStyle & WS_EX_CONTROLPARENT) && !c->children.empty() && Enabled(c) && Visible(c)) {
            Flatten(c, out);
        } else {
            out->push_back(c);
        }
    }
}

void FocusControl(HWND control)
{
    // Selecting from 0 to -1 marks the whole text, so typing after tabbing into an edit field
    // replaces what was there.
    if (Send(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        Send(control, EM_SETSEL, 0, -1);
    SetFocus(control);
}

// Null means the focus is elsewhere, which GetNextDlgTabItem takes as a search without a starting
// control.
HWND FocusWithin(HWND dialog)
{
    HWND focus = GetFocus();
    return (focus && (focus == dialog || IsChild(dialog, focus))) ? focus : nullptr;
}

} // namespace

// Finds the start's index in the flattened list, then walks the list as a ring. The lock is held
// throughout because the list holds raw record pointers.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* d = wm.FindOrFail(dialog);
    if (!d)
        return nullptr;
    std::vector<WindowRecord*> list;
    Flatten(d, &list);
    const int n = static_cast<int>(list.size());
    if (n == 0)
        return nullptr;
    WindowRecord* c = control ? wm.Find(control) : nullptr;
    if (c == d)
        c = nullptr;
    // One step before the first entry or one past the last, so the first step lands on 0 or n - 1.
    int start = previous ? n : -1;
    if (c) {
        int exact = -1;
        int first = -1;
        int last = -1;
        for (int i = 0; i < n && exact < 0; ++i) {
            // An entry that contains the control stands for it, as when the focus is in an inner
            // window of a composite control.
            if (list[i] == c || wm.IsDescendant(list[i], c)) {
                exact = i;
            } else if (wm.IsDescendant(c, list[i])) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        // From a control parent the search enters its children at the near end.
        if (exact >= 0) {
            start = exact;
        } else if (first >= 0) {
            // With the children at entries 2 to 4, forward starts at 1 and tries 2 first; backward
            // starts at 5 and tries 4 first.
            start = previous ? last + 1 : first - 1;
        }
    }
    const int step = previous ? -1 : 1;
    // Running up to n inclusive tries the starting entry last, so a lone tab stop is its own
    // successor.
    for (int k = 1; k <= n; ++k) {
        // Adding n before the second remainder keeps the index from going negative: with n = 5,
        // start 0 and step -1, -1 becomes 4.
        WindowRecord* candidate = list[static_cast<size_t>(((start + step * k) % n + n) % n)];
        if ((candidate->style & WS_TABSTOP) && Enabled(candidate) && Visible(candidate))
            return candidate->hwnd;
    }
    return nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* d = wm.FindOrFail(dialog);
    if (!d)
        return nullptr;
    WindowRecord* c = control ? wm.Find(control) : nullptr;
    // An unknown start, or one outside the dialog, yields the dialog's first child, whatever that
    // child's state.
    if (!c || !c->parent || (c != d && !wm.IsDescendant(d, c))) {
        return d->children.empty() ? nullptr : d->children.front()->hwnd;
    }
    const auto& s = c->parent->children;
    const int n = static_cast<int>(s.size());
    int at = 0;
    while (at < n && s[static_cast<size_t>(at)] != c)
        ++at;
    // A group runs from a WS_GROUP control up to the next one.
    int begin = at;
    while (begin > 0 && !(s[static_cast<size_t>(begin)]->style & WS_GROUP))
        --begin;
    // The search for the end begins after the control, whose own WS_GROUP opens its group. With
    // WS_GROUP on siblings 0 and 3 of six, sibling 4 gives begin 3 and end 6.
    int end = at + 1;
    while (end < n && !(s[static_cast<size_t>(end)]->style & WS_GROUP))
        ++end;
    const int size = end - begin;
    const int step = previous ? -1 : 1;
    for (int k = 1; k < size; ++k) {
        WindowRecord* candidate = s[static_cast<size_t>(begin + (((at - begin) + step * k) % size + size) % size)];
        if (Visible(candidate) && Enabled(candidate))
            return candidate->hwnd;
    }
    // No other member qualifies; IsDialogMessageW sees the same handle come back and leaves the
    // focus alone.
    return control;
}

// TRUE means the message has been used up, dispatching included, so the caller must not dispatch
// it again. A break inside the switch leads to the ordinary dispatch at the end.
BOOL IsDialogMessageW(HWND dialog, MSG* msg)
{
    if (!msg || !dialog || !IsWindow(dialog))
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    const LPARAM self = reinterpret_cast<LPARAM>(msg);
    if (msg->message == WM_KEYDOWN) {
        const LRESULT code = Send(msg->hwnd, WM_GETDLGCODE, msg->wParam, self);
        if (!(code & DLGC_WANTMESSAGE)) {
            switch (msg->wParam) {
            case VK_TAB: {
                if (code & DLGC_WANTTAB)
                    break;
                // The high bit of the key state marks a key held down, which makes the value
                // negative.
                const bool back = GetKeyState(VK_SHIFT) < 0;
                HWND next = GetNextDlgTabItem(dialog, FocusWithin(dialog), back);
                if (next)
                    FocusControl(next);
                return TRUE;
            }
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (code & DLGC_WANTARROWS)
                    break;
                HWND focus = FocusWithin(dialog);
                if (!focus || focus == dialog)
                    return TRUE;
                HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
                if (next && next != focus)
                    FocusControl(next);
                return TRUE;
            }
            case VK_RETURN: {
                const LRESULT def = Send(dialog, DM_GETDEFID, 0, 0);
                int id =
                    HIWORD(static_cast<DWORD_PTR>(def)) == DC_HASDEFID ? LOWORD(static_cast<DWORD_PTR>(def)) : IDOK;
                HWND button = GetDlgItem(dialog, id);
                // Enter on a push button presses that button.
                if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                    button = msg->hwnd;
                    id = GetDlgCtrlID(button);
                }
                // A disabled button swallows Enter, whereas a missing one still lets the command
                // go out with a null handle.
                if (button && !IsWindowEnabled(button))
                    return TRUE;
                Send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            case VK_ESCAPE:
                Send(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                return TRUE;
            default:
                break;
            }
        }
    } else if (msg->message == WM_CHAR) {
        const LRESULT code = Send(msg->hwnd, WM_GETDLGCODE, msg->wParam, self);
        // A tab character nobody asked for is the navigation's, already done.
        if (msg->wParam == u'\t' && !(code & (DLGC_WANTTAB | DLGC_WANTCHARS | DLGC_WANTMESSAGE)))
            return TRUE;
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
