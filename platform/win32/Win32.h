#pragma once
// The Win32-shaped window layer: types, constants and calls of the window
// manager, declared under the names and numeric values that Windows code
// expects. Windows are always Unicode; wide text is UTF-16 in char16_t.
// This header gathers the topic headers; a unit that needs only one topic may
// include that one alone.

#include "Win32Base.h"
#include "Win32Types.h"
#include "Win32Messages.h"
#include "Win32Windows.h"
#include "Win32CommonControls.h"
#include "Win32Calls.h"
#include "Win32Gdi.h"
#include "Win32Clipboard.h"
#include "Win32Menus.h"
#include "Win32System.h"
