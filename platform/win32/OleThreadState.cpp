#include "OleThreadState.h"

#include "Win32.h"
#include "Win32Log.h"

namespace win32 {

namespace {

thread_local uint32_t t_initCount = 0;

} // namespace

uint32_t OleThreadState::InitCount()
{
    return t_initCount;
}

} // namespace win32

HRESULT OleInitialize(void*)
{
    return win32::t_initCount++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize()
{
    if (win32::t_initCount == 0) {
        win32::Log::Write("OleUninitialize> OLE is not initialised on this thread");
        return;
    }
    --win32::t_initCount;
}
