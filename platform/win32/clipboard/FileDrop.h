#pragma once
// Files dropped on a window from outside (the SDL driver's drop events, the
// headless driver's test drops): the window under the point, or its nearest
// ancestor with a drop target, gets them as CF_HDROP through its IDropTarget;
// a window with WS_EX_ACCEPTFILES and no target gets WM_DROPFILES.

#include <string>
#include <vector>

#include "Win32Types.h"

namespace win32 {

class FileDrop
{
public:
    // paths in UTF-8. Names that are not valid text or not absolute paths are
    // left out with a log line. Answers the effect the target chose
    // (DROPEFFECT_NONE when nothing took the drop). Runs on the calling thread.
    static DWORD Deliver(POINT screen, const std::vector<std::string>& paths);
    // A DROPFILES block of wide names in a new global memory block.
    static HANDLE MakeBlock(POINT client, const std::vector<std::u16string>& names);
};

} // namespace win32
