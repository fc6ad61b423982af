#pragma once
// The real message box of a desktop: a dialog of the layer's own windows.

#include <string_view>

#include "Win32.h"

namespace win32::dialogs {

// Shows the box and answers the id of the button pressed (0 when it could
// not be made). Enter presses the default button; Escape and the close box
// answer Cancel, or OK in a box with only OK, and do nothing in a box that
// has neither (Yes and No).
int RunMessageBoxDialog(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

// Makes desktop drivers show message boxes with this dialog.
void InstallMessageBoxDialog();

} // namespace win32::dialogs
