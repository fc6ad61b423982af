#pragma once
// A window's backing surface written to an image file, for tests and bug
// reports: PNG for a ".png" path, BMP otherwise. Written to a temporary name
// and renamed over, so a reader never sees half a file.

#include <string>

#include "Win32Types.h"

namespace win32 {

class Screenshot
{
public:
    // The top-level window's pixels (alpha ignored); false with a log line
    // when the window has no surface or the file cannot be written.
    static bool SaveWindow(HWND root, const std::string& path);
};

} // namespace win32
