#pragma once
// What every common dialog shares: its window class, the modal loop that
// runs it over the thread's queue, the observer tests drive it through, and
// text conversion at the dialogs' edges.

#include <string>
#include <string_view>

#include "Win32.h"

namespace win32::dialogs {

// A dialog's own handling; the class procedure calls it first. Answers true
// with *result set when it handled the message.
class DialogHandler
{
public:
    virtual bool Handle(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

protected:
    ~DialogHandler() = default;
};

// Creates a dialog window of the common class with a client area of the
// given size, centred on the owner (or the screen), hidden; the handler
// sees every message from WM_NCCREATE on.
HWND CreateCommonDialog(DialogHandler* handler, HWND owner, std::u16string_view title, int clientWidth,
                        int clientHeight);

// A child control by class name.
HWND AddControl(HWND dialog, LPCWSTR cls, std::u16string_view text, DWORD style, int x, int y, int w, int h, int id);

// Shows the dialog, disables its owner, tells the observer and pumps the
// thread's messages until *done holds or the dialog goes; WM_QUIT ends the
// loop too and is posted again. The owner comes back enabled and active.
// Answers false when the loop ended without *done.
bool RunModal(HWND dialog, HWND owner, HWND focus, const bool* done);

std::string Narrow(std::u16string_view text);
std::u16string Wide(std::string_view text);
std::u16string WindowText(HWND hwnd);

} // namespace win32::dialogs
