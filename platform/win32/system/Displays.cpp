// The one display the layer knows: the display driver's screen.

#include <algorithm>
#include <cstring>
#include <vector>

#include "DisplayDriver.h"
#include "Win32.h"
#include "Win32Log.h"

namespace {

constexpr const char16_t* kDevice = u"\\\\.\\DISPLAY1";
// A made-up handle that is only compared by value and never dereferenced.
HMONITOR const kMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x12340));

// N comes from the array itself, so the copy cannot run past it: a 32-element field takes at most
// 31 characters, and longer text is cut. The terminator is written in either case.
template <size_t N>
void Copy(WCHAR (&out)[N], const char16_t* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// A null name stands for the default display, which is the same one.
bool IsDevice(LPCWSTR device)
{
    if (!device)
        return true;
    return std::u16string_view(device) == std::u16string_view(kDevice);
}

// The driver is asked on each call and nothing is kept here, so a changed screen size shows at
// once.
RECT Screen()
{
    return win32::DisplayDriver::Current().GetScreenRect();
}

} // namespace

// Callers count the index up until FALSE, so index 0 gives the display and index 1 ends the
// enumeration.
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* info, DWORD)
{
    if (!info || info->cb < sizeof(DISPLAY_DEVICEW) || index != 0 || (device && !IsDevice(device)))
        return FALSE;
    // The caller's size has to be saved, since the clearing below wipes it.
    const DWORD cb = info->cb;
    std::memset(info, 0, sizeof(DISPLAY_DEVICEW));
    info->cb = cb;
    Copy(info->DeviceName, kDevice);
    Copy(info->DeviceString, u"Vosk display");
    info->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
    return TRUE;
}

BOOL EnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* info)
{
    if (!info || !IsDevice(device))
        return FALSE;
    const win32::DisplayDriver& d = win32::DisplayDriver::Current();
    win32::DisplayMode m;
    // Both special values give the driver's current mode; any other value is an index into the
    // driver's list, and the first index past its end returns FALSE, which ends a caller's loop.
    if (mode == ENUM_CURRENT_SETTINGS || mode == ENUM_REGISTRY_SETTINGS) {
        m = d.GetCurrentDisplayMode();
    } else {
        const std::vector<win32::DisplayMode> modes = d.GetDisplayModes();
        if (mode >= modes.size())
            return FALSE;
        m = modes[mode];
    }
    std::memset(info, 0, sizeof(DEVMODEW));
    Copy(info->dmDeviceName, kDevice);
    info->dmSize = sizeof(DEVMODEW);
    info->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    info->dmBitsPerPel = DWORD(m.bitsPerPixel);
    info->dmPelsWidth = DWORD(m.width);
    info->dmPelsHeight = DWORD(m.height);
    info->dmDisplayFrequency = DWORD(m.refreshRate);
    return TRUE;
}

BOOL EnumDisplayMonitors(HDC__*, const RECT* clip, MONITORENUMPROC proc, LPARAM data)
{
    if (!proc)
        return FALSE;
    RECT s = Screen();
    if (clip) {
        RECT cut;
        // A clip that misses the screen is still a success, just without a callback. Otherwise the
        // callback gets the overlap: a 1024x768 screen and a clip of (1000, 700, 1200, 900) give
        // (1000, 700, 1024, 768).
        if (!IntersectRect(&cut, &s, clip))
            return TRUE;
        s = cut;
    }
    proc(kMonitor, nullptr, &s, data);
    return TRUE;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    RECT r;
    // An invalid window still gets the monitor unless the caller asked for null.
    if (!GetWindowRect(hwnd, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : kMonitor;
    const RECT s = Screen();
    RECT cut;
    if (!IntersectRect(&cut, &r, &s) && flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    return kMonitor;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    const RECT s = Screen();
    // PtInRect leaves out the right and bottom edges: on a screen 1024 wide from 0, x = 1023 is
    // inside and x = 1024 is not.
    if (!PtInRect(&s, point) && flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    return kMonitor;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    if (monitor != kMonitor || !info || info->cbSize < sizeof(MONITORINFO))
        return FALSE;
    info->rcMonitor = Screen();
    // No strip is reserved for a task bar, so maximized windows may use the whole screen.
    info->rcWork = info->rcMonitor;
    info->dwFlags = MONITORINFOF_PRIMARY;
    // The size the caller filled in tells which structure it passed; the device name exists only
    // in the larger one, so the cast depends on this check.
    if (info->cbSize >= sizeof(MONITORINFOEXW))
        Copy(static_cast<MONITORINFOEXW*>(info)->szDevice, kDevice);
    return TRUE;
}

LONG ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND, DWORD flags, void*)
{
    if (!IsDevice(device))
        return DISP_CHANGE_BADPARAM;
    win32::DisplayDriver& d = win32::DisplayDriver::Current();
    const bool test = (flags & CDS_TEST) != 0;
    if (!mode)
        return d.SetDisplayMode(nullptr, test); // back to the registry's mode: the desktop's own
    // The structure must reach at least to the end of dmDisplayFrequency, the last field read
    // below; shorter ones are refused before any read.
    if (mode->dmSize < offsetof(DEVMODEW, dmPanningWidth))
        return DISP_CHANGE_BADPARAM;
    // Fields the caller leaves out keep the current mode's values.
    win32::DisplayMode want = d.GetCurrentDisplayMode();
    // With only width and height flagged as 800 and 600, for example, the colour depth and refresh
    // rate stay those of the current mode.
    if (mode->dmFields & DM_PELSWIDTH)
        want.width = int(mode->dmPelsWidth);
    if (mode->dmFields & DM_PELSHEIGHT)
        want.height = int(mode->dmPelsHeight);
    if (mode->dmFields & DM_BITSPERPEL)
        want.bitsPerPixel = int(mode->dmBitsPerPel);
    if (mode->dmFields & DM_DISPLAYFREQUENCY)
        want.refreshRate = int(mode->dmDisplayFrequency);
    // Checked after the merge, so an explicit zero is caught here; whether the display offers the
    // mode is left to the driver.
    if (want.width <= 0 || want.height <= 0)
        return DISP_CHANGE_BADMODE;
    return d.SetDisplayMode(&want, test);
}

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags)
{
    return ChangeDisplaySettingsExW(nullptr, mode, nullptr, flags, nullptr);
}
