/*
 * Keeps one process-wide atomic mask of the control classes the program has asked for and answers
 * queries from it.
 */
#include "CommonControls.h"

#include <atomic>

#include "Win32Log.h"

namespace win32 {

namespace {

// Every ICC_ class bit there is.
constexpr DWORD kKnownClasses = 0x0000FFFF;

std::atomic<DWORD> g_registered{0};

} // namespace

DWORD CommonControls::RegisteredClasses()
{
    return g_registered.load();
}

bool CommonControls::AreRegistered(DWORD classes)
{
    // All bits must be present; an empty request is true.
    return (g_registered.load() & classes) == classes;
}

} // namespace win32

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        win32::Log::Write("InitCommonControlsEx> %s", init ? "wrong structure size" : "no structure");
        return FALSE;
    }
    // Unknown bits are dropped without an error. The atomic or keeps bits that other threads add
    // meanwhile.
    win32::g_registered.fetch_or(init->dwICC & win32::kKnownClasses);
    return TRUE;
}
