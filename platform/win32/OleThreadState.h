#pragma once
// How often OLE has been initialised on the calling thread and not yet
// uninitialised; the clipboard and drag and drop need it above zero.

#include <cstdint>

namespace win32 {

class OleThreadState
{
public:
    static uint32_t InitCount();
    static bool IsInitialized() { return InitCount() > 0; }
};

} // namespace win32
