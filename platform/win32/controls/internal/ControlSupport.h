#pragma once
// Pieces every control of this library shares: its state in the window's
// extra bytes, notifications to the parent, text measurement and the
// clipboard text the edit controls exchange.

#include <cstdint>
#include <string>
#include <string_view>

#include "Win32Controls.h"

namespace win32::controls {

// The window procedures, registered by RegisterControlClasses.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT AnimateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DateTimePickerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT MonthCalendarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Every control class keeps one pointer to its state at offset 0 of the
// window's extra bytes.
constexpr int kStateBytes = static_cast<int>(sizeof(LONG_PTR));

template <class State>
State* StateOf(HWND hwnd)
{
    return reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, 0));
}

// Makes the state on WM_NCCREATE and deletes it on WM_NCDESTROY; other
// messages find it through StateOf.
template <class State>
State* AttachState(HWND hwnd)
{
    auto* state = new State();
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
    return state;
}

template <class State>
void DetachState(HWND hwnd)
{
    delete StateOf<State>(hwnd);
    SetWindowLongPtrW(hwnd, 0, 0);
}

// The window procedure of a control class: its state is made on WM_NCCREATE,
// gets every message from then on and goes with WM_NCDESTROY.
template <class Control>
LRESULT DispatchToState(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        AttachState<Control>(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        DetachState<Control>(hwnd);
        return 0;
    }
    Control* state = StateOf<Control>(hwnd);
    if (!state)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    return state->Handle(hwnd, msg, wParam, lParam);
}

// Makes the window manager draw and track windows' own scroll bars by the
// scroll-bar control's rules (RegisterControlClasses calls it).
void InstallWindowScrollBars();

DWORD StyleOf(HWND hwnd);
// WM_COMMAND with the control's id and the code to the parent (its owner for a
// pop-up); the parent's answer.
LRESULT NotifyParent(HWND hwnd, WORD code);
// WM_NOTIFY with an NMHDR of the code to the parent.
LRESULT NotifyParentHeader(HWND hwnd, UINT code);
HWND ParentOf(HWND hwnd);

// The control's font, or the system's for a control without one.
HGDIOBJ ControlFont(HFONT font);
// Text measurement in a control's font (null for the system font).
int TextWidth(HFONT font, std::u16string_view text);
int LineHeight(HFONT font);

// Text exchanged by cut, copy and paste.
void ClipboardPutText(std::u16string_view text);
bool ClipboardGetText(std::u16string* text);

// The key's state is down.
bool KeyDown(int vk);

} // namespace win32::controls

namespace win32::controls {

// A combo box's drop-down list tells its combo box that the user chose the
// selected item (wParam TRUE) or left the list without choosing (FALSE).
constexpr UINT kComboListDone = WM_USER + 0x7F0;
// The class of that drop-down list.
inline LPCWSTR const kComboListClass = u"ComboLBox";
// A picker's drop-down calendar tells the picker it was left by a press
// outside it (wParam FALSE).
constexpr UINT kCalendarDone = WM_USER + 0x7F1;

} // namespace win32::controls
