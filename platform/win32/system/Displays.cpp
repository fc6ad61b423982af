// The one display the layer knows: the display driver's screen.

#include <algorithm>
#include <cstring>

#include "DisplayDriver.h"
#include "Win32.h"
#include "Win32Log.h"

namespace {

constexpr const char16_t* kDevice = u"\\\\.\\DISPLAY1";
HMONITOR const kMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x12340));

template <size_t N>
void Copy(WCHAR (&out)[N], const char16_t* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i)
        out[i] = text[i];
    out[i] = 0;
}

bool IsDevice(LPCWSTR device)
{
    if (!device)
        return true;
    return std::u16string_view(device) == std::u16string_view(kDevice);
}

RECT Screen()
{
    return win32::DisplayDriver::Current().GetScreenRect();
}

} // namespace

BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* info, DWORD)
{
    if (!info || info->cb < sizeof(DISPLAY_DEVICEW) || index != 0 || (device && !IsDevice(device)))
        return FALSE;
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
    if (mode != ENUM_CURRENT_SETTINGS && mode != ENUM_REGISTRY_SETTINGS && mode != 0)
        return FALSE;
    const RECT s = Screen();
    std::memset(info, 0, sizeof(DEVMODEW));
    Copy(info->dmDeviceName, kDevice);
    info->dmSize = sizeof(DEVMODEW);
    info->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    info->dmBitsPerPel = 32;
    info->dmPelsWidth = DWORD(s.right - s.left);
    info->dmPelsHeight = DWORD(s.bottom - s.top);
    info->dmDisplayFrequency = 60;
    return TRUE;
}

BOOL EnumDisplayMonitors(HDC__*, const RECT* clip, MONITORENUMPROC proc, LPARAM data)
{
    if (!proc)
        return FALSE;
    RECT s = Screen();
    if (clip) {
        RECT cut;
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
    if (!PtInRect(&s, point) && flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    return kMonitor;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    if (monitor != kMonitor || !info || info->cbSize < sizeof(MONITORINFO))
        return FALSE;
    info->rcMonitor = Screen();
    info->rcWork = info->rcMonitor;
    info->dwFlags = MONITORINFOF_PRIMARY;
    if (info->cbSize >= sizeof(MONITORINFOEXW))
        Copy(static_cast<MONITORINFOEXW*>(info)->szDevice, kDevice);
    return TRUE;
}

LONG ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND, DWORD flags, void*)
{
    if (!IsDevice(device))
        return DISP_CHANGE_BADPARAM;
    if (!mode)
        return DISP_CHANGE_SUCCESSFUL; // back to the registry's mode: the desktop's own
    if (mode->dmSize < offsetof(DEVMODEW, dmPanningWidth))
        return DISP_CHANGE_BADPARAM;
    const RECT s = Screen();
    const bool same = (!(mode->dmFields & DM_PELSWIDTH) || mode->dmPelsWidth == DWORD(s.right - s.left)) &&
                      (!(mode->dmFields & DM_PELSHEIGHT) || mode->dmPelsHeight == DWORD(s.bottom - s.top));
    if (!same) {
        win32::Log::Write("ChangeDisplaySettingsExW> the display keeps its mode; only its own size is available");
        return DISP_CHANGE_BADMODE;
    }
    (void)flags;
    return DISP_CHANGE_SUCCESSFUL;
}

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags)
{
    return ChangeDisplaySettingsExW(nullptr, mode, nullptr, flags, nullptr);
}
